// Blocked LDLᵀ of a symmetric Cauchy-like matrix on its generators.
//
// The diagonal block and the trailing rows are separate kernels so that the
// same two kernels serve the sequential factorization (one block column at
// a time over all trailing rows) and the threaded one (one block of 92
// trailing rows per task).  Both call the elimination loops of
// elimination.hpp, so the result does not depend on the blocking.
#include "symtoep/cauchy_kernels/cauchy.hpp"

#include <algorithm>

#include "symtoep/cauchy_kernels/elimination.hpp"
#include "symtoep/cauchy_kernels/module_state.hpp"
#include "symtoep/cauchy_kernels/task_pool.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/common/workspace.hpp"

namespace symtoep::cauchy {

namespace {


// Entries first … first+count−1 of v, cut short where v ends, so that an
// array too short for the problem reaches a kernel's dimension check.
template <class T>
vec_view<T> clipped(vec_view<T> v, index_t first, index_t count) {
  const index_t avail = std::max<index_t>(0, std::min(count, v.size() - first));
  return avail == 0 ? vec_view<T>() : v.segment(first, avail);
}
dmat clipped(dmat l, index_t i0, index_t j0, index_t r, index_t c) {
  const index_t rr = std::max<index_t>(0, std::min(r, l.rows() - i0));
  const index_t cc = std::max<index_t>(0, std::min(c, l.cols() - j0));
  if (rr == 0 || cc == 0) return dmat(l.data(), rr, cc, l.ld());
  return l.block(i0, j0, rr, cc);
}
}  // namespace

cdvec lambda_pointer;
dvec diagc_pointer;
dvec g1_pointer;
dvec g2_pointer;
dmat l_pointer;
std::int32_t n = 0;
std::int32_t blocks = 0;
logical* task_available = nullptr;
double tiempo_cauchy = 0.0;

void triang(dvec g1, dvec g2, dvec diagc, cdvec lambda, dmat l) {
  const index_t nb = lambda.size();
  if (g1.size() != nb || g2.size() != nb || diagc.size() != nb || l.rows() != nb ||
      l.cols() < nb)
    fail_line(failure_kind::argument, "Error in dimensions in triang");
  if (nb > BLK_ITANIUM_SIZE)
    fail_line(failure_kind::argument, "Error in triang (nb>BLK_ITANIUM_SIZE)");
  if (nb == 0) return;
  // The block's generators, private to this call like square's: nothing
  // of a kernel is shared between calls, whichever threads make them.
  double work_g1[BLK_ITANIUM_SIZE];
  double work_g2[BLK_ITANIUM_SIZE];
  cauchy_detail::factor_block_views(g1, g2, diagc, lambda, work_g1, work_g2, 0.0, l.data(),
                                    l.ld());
}

void square(dvec g1t, dvec g2t, dvec diagct, cdvec lambdat, cdvec g1b, cdvec g2b,
            cdvec diagcb, cdvec lambdab, dmat l) {
  const index_t mt = g1t.size();
  const index_t nb = g1b.size();
  if (g2t.size() != mt || diagct.size() != mt || lambdat.size() != mt || l.rows() != mt ||
      g2b.size() != nb || diagcb.size() != nb || lambdab.size() != nb || l.cols() != nb)
    fail_line(failure_kind::argument, "Error in dimensions in square");
  if (mt == 0 || nb == 0) return;
  workspace<double> work;  // every entry is written before it is read
  if (!work.allocate_uninitialized(cauchy_detail::scratch_size(mt, lambdat)))
    fail_line(failure_kind::memory, "Error in square allocation( status = ", work.status(), ")");
  cauchy_detail::eliminate_rows_views(g1t, g2t, diagct, lambdat, g1b, g2b, diagcb, lambdab,
                                      work.data(), l.data(), l.ld());
}

void cauchy_ldlt_seq(cdvec lambda, dvec diagc, dvec g1, dvec g2, dmat l) {
  const index_t m = lambda.size();
  if (m < 1) return;
  for (index_t k = 0; k < m; k += BLK_ITANIUM_SIZE) {
    const index_t nb = std::min<index_t>(BLK_ITANIUM_SIZE, m - k);
    const index_t e = k + nb;
    triang(clipped(g1, k, nb), clipped(g2, k, nb), clipped(diagc, k, nb),
           clipped(lambda, k, nb), clipped(l, k, k, nb, nb));
    square(clipped(g1, e, m - e), clipped(g2, e, m - e), clipped(diagc, e, m - e),
           clipped(lambda, e, m - e), clipped(g1, k, nb), clipped(g2, k, nb),
           clipped(diagc, k, nb), clipped(lambda, k, nb), clipped(l, e, k, m - e, nb));
  }
}

void process_task(std::int32_t i, std::int32_t k) {
  const index_t e = static_cast<index_t>(i - 1) * BLK_ITANIUM_SIZE;
  const index_t nb = i == blocks ? n - e : BLK_ITANIUM_SIZE;
  if (i == k) {
    triang(g1_pointer.segment(e, nb), g2_pointer.segment(e, nb),
           diagc_pointer.segment(e, nb), lambda_pointer.segment(e, nb),
           l_pointer.block(e, e, nb, nb));
    return;
  }
  const index_t b = static_cast<index_t>(k - 1) * BLK_ITANIUM_SIZE;
  const index_t nk = BLK_ITANIUM_SIZE;
  square(g1_pointer.segment(e, nb), g2_pointer.segment(e, nb), diagc_pointer.segment(e, nb),
         lambda_pointer.segment(e, nb), g1_pointer.segment(b, nk), g2_pointer.segment(b, nk),
         diagc_pointer.segment(b, nk), lambda_pointer.segment(b, nk),
         l_pointer.block(e, b, nb, nk));
}

void cauchy_ldlt_threaded(cdvec lambda, dvec diagc, dvec g1, dvec g2, dmat l) {
  const library_guard hold;  // the module's pool is process-wide
  const std::int32_t threads = threadsnumber::checked_num_threads();
  const index_t m = lambda.size();
  // Also l of fewer than m columns: the factor would be written past its end.
  // A mismatch is the caller's error; an untouched l would pass for a factor.
  if (diagc.size() != m || g1.size() != m || g2.size() != m || l.rows() != m || l.cols() < m)
    fail_line(failure_kind::argument, "Error in dimensions in cauchy_ldlt_threaded");
  lambda_pointer = lambda;
  diagc_pointer = diagc;
  g1_pointer = g1;
  g2_pointer = g2;
  l_pointer = l;
  task_pool::run_module(m, &process_task, n, blocks, task_available, threads);
}

double cauchy_time() { return tiempo_cauchy; }

}  // namespace symtoep::cauchy
