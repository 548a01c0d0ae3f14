// Internal to dtsyeig: the restarted shift-and-invert Arnoldi iteration
// with locking (misptarn) and its final stage, the eigenpairs from the
// locked Schur form.
#pragma once

#include <cstdint>

#include "symtoep/common/views.hpp"
#include "symtoep/eigensolvers/dtsyeig.hpp"
#include "symtoep/eigensolvers/shift_selection.hpp"
#include "symtoep/eigensolvers/shifted_operator.hpp"

namespace symtoep::eigen_toep::detail {

/// What misptarn works with; all of it owned by dtsyeig.
struct arnoldi_problem {
  index_t n = 0;
  double a = 0, b = 0;       ///< the interval (a, b], ends already resolved
  double sigma = 0;          ///< the accepted shift
  double tol = 0;
  index_t ncv = 0;           ///< 1 ≤ ncv ≤ n
  std::int32_t maxit = 0;
  const shifted_operator* op = nullptr;  ///< (T − σ·I)⁻¹, refined as the shift test chose
  cdvec t;                   ///< n entries: the first column of T
  double residual_bound = 0; ///< largest ‖T·v − λ·v‖₂ of a pair returned
  bool retry = false;        ///< pairs above the bound: write nothing (a rerun follows)
  /// The count that can end the iteration early (dtsyeig.cpp says how the
  /// ends and the margins are chosen): T has exactly `counted` eigenvalues
  /// in (count_lo, count_hi), −∞ / +∞ for a side not counted; −1: no count
  /// (the iteration runs as if there were none).
  std::int32_t counted = -1;
  double count_lo = 0, count_hi = 0;
  /// Locked values within `margin` of a counted end are not counted; a
  /// proof needs the error bound of the counted values at most value_budget.
  double margin = 0, value_budget = 0;
  dvec v;                    ///< n entries: start vector (overwritten)
  dvec w;                    ///< n entries: normalized remainders
  dvec h;                    ///< n + 1 entries: Gram–Schmidt coefficients
  dvec x;                    ///< n entries: solutions, then the residual checks' work
  dtsyeig_info* info = nullptr;  ///< the call's record, filled in as it goes
  iteration_observer progress;   ///< told at the end of every cycle (may be empty)
};

/// misptarn: runs the iteration on (T − σ·I)⁻¹ and writes the eigenpairs
/// in (a, b] into autovec, autoval and n_autov as dtsyeig documents them
/// (its failures are those listed there, told by info->failure: misptarn
/// writes no line of its own): only the pairs whose residual
/// ‖T·v − λ·v‖₂, formed with t, is at most residual_bound; leaving one out
/// negates the count.  Returns the number of pairs above the bound (0 after
/// a failure); with `retry` set and that number above 0, nothing is
/// written and n_autov is 0.  With a count (counted ≥ 0) the iteration
/// also ends, before any cycle when counted is 0, as soon as the locked
/// block is proved to hold every eigenvalue of (count_lo, count_hi): the
/// pairs whose values lie in (count_lo + margin, count_hi − margin) number
/// exactly `counted`, each has its residual within residual_bound, and
/// their values are within value_budget of as many distinct eigenvalues.
std::int32_t misptarn(const arnoldi_problem& pb, dmat autovec, dvec autoval,
                      std::int32_t& n_autov);

/// Sets pb's count (counted, count_lo, count_hi, margin, value_budget)
/// for (a, b] (ends as misptarn takes them) from pb.residual_bound, the
/// largest Krylov dimension ncv and scale = max(‖T‖∞, ‖T − σI‖∞), as
/// dtsyeig does (dtsyeig.cpp says why); no count when cycles < 1.  Writes
/// counted, widening and time_count of pb.info.  The counts run on
/// `threads` (0: num_threads).
void count_interval(cdvec t, double a, double b, index_t ncv, std::int32_t cycles, double scale,
                    arnoldi_problem& pb, std::int32_t threads = 0);

/// dtsyeig after its checks: T (n ≥ 4 finite entries), a < b with missing
/// ends as no_lower_end / no_upper_end, 1 ≤ ncv ≤ n, tol > 0 finite,
/// autovec and autoval sized for ncv pairs.  Writes the pairs and n_autov
/// as dtsyeig does and fills `rec` (reset first), but writes no line: what
/// dtsyeig would write, rec.failure and rec.rejected tell.  The allocation
/// failures that end the process are dtsyeig's.  `progress` is told of
/// every cycle.  `threads`: those of its counts, factors, solves and
/// products (0: num_threads as it is); the results are the same bits for
/// any number.
void run_dtsyeig(cdvec t, double a, double b, index_t ncv, double tol, std::int32_t maxit,
                 dmat autovec, dvec autoval, std::int32_t& n_autov, dtsyeig_info& rec,
                 const iteration_observer& progress, shift_operator kind = shift_operator::gs,
                 std::int32_t threads = 0);

}  // namespace symtoep::eigen_toep::detail
