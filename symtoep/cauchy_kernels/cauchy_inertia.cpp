// Inertia of a symmetric Cauchy-like matrix by a threaded blocked
// elimination on its generators.
//
// Counting needs only the pivots, so no factor is kept and the memory is
// that of the input.  The task pool deals block rows of 92 to the worker
// threads; the elimination loops are those of the factorization
// (elimination.hpp), so the count equals that of the pivots of
// cauchy::cauchy_ldlt_seq whatever the number of threads.
#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"

#include "symtoep/cauchy_kernels/elimination.hpp"
#include "symtoep/cauchy_kernels/module_state.hpp"
#include "symtoep/cauchy_kernels/task_pool.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/threadsnumber.hpp"

namespace symtoep::cauchy_inertia {

namespace {

}  // namespace

cdvec lambda_pointer;
dvec diagc_pointer;
dvec g1_pointer;
dvec g2_pointer;
std::int32_t n = 0;
std::int32_t blocks = 0;
logical* task_available = nullptr;
std::int32_t neg = 0;
double tiempo_inertia = 0.0;

std::int32_t triang(dvec g1, dvec g2, dvec diagc, cdvec lambda) {
  const index_t nb = lambda.size();
  if (g1.size() != nb || g2.size() != nb || diagc.size() != nb)
    fail_line(failure_kind::argument, "Error in dimensions in triang");
  if (nb > BLK_ITANIUM_SIZE)
    fail_line(failure_kind::argument, "Error in triang (nb>BLK_ITANIUM_SIZE)");
  if (nb == 0) return 0;
  // The block's generators, private to this call like square's: nothing
  // of a kernel is shared between calls, whichever threads make them.
  double work_g1[BLK_ITANIUM_SIZE];
  double work_g2[BLK_ITANIUM_SIZE];
  return cauchy_detail::factor_block_views(g1, g2, diagc, lambda, work_g1, work_g2,
                                           pivot_threshold, nullptr, 0);
}

void square(dvec g1t, dvec g2t, dvec diagct, cdvec lambdat, cdvec g1b, cdvec g2b,
            cdvec diagcb, cdvec lambdab) {
  const index_t mt = g1t.size();
  const index_t nb = g1b.size();
  if (g2t.size() != mt || diagct.size() != mt || lambdat.size() != mt ||
      g2b.size() != nb || diagcb.size() != nb || lambdab.size() != nb)
    fail_line(failure_kind::argument, "Error in dimensions in square");
  if (mt > BLK_ITANIUM_SIZE)
    fail_line(failure_kind::argument, "Error in square (nb>BLK_ITANIUM_SIZE)");
  // Private to this call: squares of different block rows run concurrently.
  double scratch[4 * BLK_ITANIUM_SIZE];
  cauchy_detail::eliminate_rows_views(g1t, g2t, diagct, lambdat, g1b, g2b, diagcb, lambdab,
                                      scratch, nullptr, 0);
}

void process_task(std::int32_t i, std::int32_t k) {
  const index_t e = static_cast<index_t>(i - 1) * BLK_ITANIUM_SIZE;
  const index_t nb = i == blocks ? n - e : BLK_ITANIUM_SIZE;
  if (i == k) {
    // Unlocked: the dependency chain orders the diagonal blocks.
    neg += triang(g1_pointer.segment(e, nb), g2_pointer.segment(e, nb),
                  diagc_pointer.segment(e, nb), lambda_pointer.segment(e, nb));
    return;
  }
  const index_t b = static_cast<index_t>(k - 1) * BLK_ITANIUM_SIZE;
  const index_t nk = BLK_ITANIUM_SIZE;
  square(g1_pointer.segment(e, nb), g2_pointer.segment(e, nb), diagc_pointer.segment(e, nb),
         lambda_pointer.segment(e, nb), g1_pointer.segment(b, nk), g2_pointer.segment(b, nk),
         diagc_pointer.segment(b, nk), lambda_pointer.segment(b, nk));
}

std::int32_t cauchy_neg(cdvec lambda, dvec diagc, dvec g1, dvec g2) {
  const library_guard hold;  // the module's pool is process-wide
  neg = 0;
  const std::int32_t threads = threadsnumber::checked_num_threads();
  const index_t m = lambda.size();
  // A mismatch is the caller's error: returning 0 would pass for a count.
  if (diagc.size() != m || g1.size() != m || g2.size() != m)
    fail_line(failure_kind::argument, "Error in dimensions in cauchy_neg");
  lambda_pointer = lambda;
  diagc_pointer = diagc;
  g1_pointer = g1;
  g2_pointer = g2;
  task_pool::run_module(m, &process_task, n, blocks, task_available, threads);
  return neg;
}

double inertia_time() { return tiempo_inertia; }

}  // namespace symtoep::cauchy_inertia
