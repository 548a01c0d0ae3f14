// Division of a spectral interval into pieces of few eigenvalues.
//
// Bisection on eigenvalue counts: the number of eigenvalues of T below σ is
// the number of negative eigenvalues of T − σ·I, which one inertia count
// delivers without any eigenvalue being computed.  Each split costs one
// count (more where the trust test fails), and the list stays ordered along
// the real line, so the pieces can be handed to separate workers.  Every
// split depends on its interval alone, so the pieces are those of the
// bisection made left to right whatever order the splits are made in:
// they are made as threads become free, several at once (balance.cpp).
#pragma once

#include <cstdint>
#include <optional>

#include "symtoep/common/views.hpp"
#include "symtoep/slicing/ll_intervals.hpp"

namespace symtoep::count_plan {
class plan;
}

namespace symtoep::balance {

using ll_intervals::interval_node;

/// Narrowest interval that is still divided, relative to the matrix:
/// 100000·2⁻⁵² times the row sum ν = |t(1)| + … + |t(n)| of |T| (within a
/// factor 2 of ‖T‖∞; ν = 1 when t = 0).  Eigenvalue counts resolve shifts to
/// a few units of rounding of ‖T‖, so narrower intervals are not divided,
/// and a scaled matrix is divided into the same pieces.
inline constexpr double min_width = 2.220446049250313e-11;

/// Statuses of the balancing routines.
inline constexpr std::int32_t status_ok = 0;
inline constexpr std::int32_t status_read_failed = -1;   ///< ll_i_node failed
inline constexpr std::int32_t status_split_failed = -2;  ///< ll_split_node failed
inline constexpr std::int32_t status_bad_ends = -3;      ///< a or b not finite
inline constexpr std::int32_t status_bad_order = -4;     ///< n < 0 or t shorter than n
inline constexpr std::int32_t status_bad_interval = -5;  ///< a > b
inline constexpr std::int32_t status_bad_column = -6;    ///< an entry of t not finite
inline constexpr std::int32_t status_count_failed = -7;  ///< no count could be made or trusted

/// What a balancing did to get counts it can trust (optional output): the
/// same for any thread count, since every split depends on its interval
/// alone.
struct balance_report {
  /// Eigenvalue counts made: the end counts and every attempt.
  std::int32_t counts = 0;
  /// Counts whose elimination without pivoting (or recursion) failed the
  /// trust test of the counting routine.
  std::int32_t breakdowns = 0;
  /// Splits made at a moved point because the count at the midpoint was
  /// not trusted (one count more each).
  std::int32_t moved_splits = 0;
  /// Counts made again by the counting routine's second method (pivoting;
  /// for the recursion the Cauchy-like count): the ends, and splits whose
  /// moves failed too.
  std::int32_t second_method = 0;
  /// Intervals left whole, over-full, because their split found no count
  /// it could trust at the midpoint or the moved point, even with the
  /// second method (both within rounding of eigenvalues).
  std::int32_t refused_splits = 0;
  /// Of `counts`, those made for a split that was never made.  None are:
  /// the splits no longer wait for each other in rounds, so threads a round
  /// left idle no longer count ahead (0; kept for the callers that print it).
  std::int32_t wasted = 0;
};

/// Observer of a refinement in progress, for programs that show it:
/// `settled` eigenvalues lie in pieces already final, of `total` in the
/// starting interval, after `counts` inertia counts (the end counts
/// included).  Called after every count and whenever a piece becomes final,
/// in the caller's thread; it must not touch the list.
using progress_fn = void (*)(std::int32_t settled, std::int32_t total, std::int32_t counts);

/// Installs `fn` (null: none, the initial state) for later calls of the
/// balancing routines and returns the previous observer.  Process-wide;
/// holds the library lock, so it waits for a balancing in progress.
progress_fn set_progress(progress_fn fn) noexcept;

/// seq_balance: divides [a, b) into pieces of at most n_max eigenvalues of
/// the symmetric Toeplitz matrix T by bisection on eigenvalue counts.
///
///   head      (in/out) receives the list; it is started afresh with ll_init
///                      (a list head already held is not released: finalize
///                      it first).
///   n         (in)  order of T.
///   t         (in)  at least n entries, first column of T; only the first n
///                   are read.  Any stride.
///   a, b      (in)  ends of the interval; both must be finite.
///   n_max     (in)  largest count allowed in one piece.
///   n_below_a (in, optional) eigenvalues below a (else counted at a).
///   n_in_ab   (in, optional) eigenvalues in [a, b) (else n − n_above_b −
///                   n_below_a).
///   n_above_b (in, optional) eigenvalues at or above b (else n − count at b).
///
/// An over-full interval is split at its midpoint after one count there,
/// unless it is narrower than min_width·ν or its midpoint does not fall
/// strictly inside it (an interval one unit in the last place wide, which
/// only ends far outside the spectrum can give); such an interval stays
/// over-full.  The midpoint is ll_midpoint (no overflow for
/// ends near the largest doubles).  Every count is checked by the counting
/// routine's trust test; when the count at the midpoint fails it, the split
/// moves inside the interval (to (√2 − 1) of its width) and counts there,
/// and when that fails too, the count at the midpoint is made by the
/// counting routine's second method (pivoting), and when that count is
/// refused (its own trust test fails), at the moved point: any split point
/// serves the bisection, so only counts that were not trusted cost more,
/// and no piece is ever made from a count that was refused.  An interval
/// whose split finds no count it can trust at either point stays whole and
/// over-full (its own counts are sure), and report->refused_splits says
/// how many.  The end
/// counts (at a and b, which cannot move) are made with the second method
/// when they fail the test.  Shifts on or beyond the Gershgorin bounds of T
/// are counted from the bounds, as the counting routines do.  An eigenvalue of multiplicity
/// above n_max therefore ends in one over-full piece narrower than
/// min_width·ν that holds all of it (T = c·I: one piece around c with all n
/// eigenvalues; T − σ·I = 0 counts no eigenvalue below σ).  A count at a
/// split point that contradicts the interval's own counts (possible only
/// with optional counts that are wrong) is clamped to them, so that every
/// piece keeps n_below + n_in + n_above equal to the interval's total and
/// the refinement ends.  b = a gives the single empty interval, never
/// divided; n_max ≤ 0 isolates each eigenvalue in a piece narrower than
/// min_width·ν.
///
/// On num_threads > 1 the splits run at once: a few slots, each a thread
/// with a count lane of its own (count_plan::lane), take the interval still
/// to divide that holds the most eigenvalues as soon as threads are free,
/// each count taking the free threads shared among the intervals waiting
/// and never more than count_plan::useful_threads(n); the two end counts
/// are the first such jobs.  The pieces and the report are always those of
/// the bisection on one thread.
///
///   report (out, optional) the counts made and what the trust tests cost;
///          see balance_report.
///
/// Result: 0 done; −1 reading an interval back failed; −2 a split failed
/// (the list keeps the pieces made so far); −3 a or b not finite, −4 n < 0
/// or t shorter than n, −5 a > b, −6 an entry of t not finite (nothing
/// counted, head untouched in all four); −7 a count could not be made, or
/// an end count was refused, even by the second method (head untouched
/// when it was an end count, else the list keeps the pieces made so far).  n = 0 gives the single interval
/// [a, b) with zero counts, no count made.  Failures inside dtsysv_neg_below
/// are its own (orders 1 to 3 end the process after the xerbla report
/// "DDIAGCX").
/// Counts with toeplitz_cauchy::dtsysv_neg_below.
/// Holds the library lock for the whole call (the observer, the counts'
/// pools and plan lists are process-wide): balancings started from several
/// threads run one after the other.
std::int32_t seq_balance(interval_node& head, std::int32_t n, cdvec t, double a, double b,
                         std::int32_t n_max,
                         std::optional<std::int32_t> n_below_a = std::nullopt,
                         std::optional<std::int32_t> n_in_ab = std::nullopt,
                         std::optional<std::int32_t> n_above_b = std::nullopt,
                         balance_report* report = nullptr);

/// slice: seq_balance (method cauchy) or seq_balance_levdur (method
/// levinson) with the counts of a plan made by the caller, on the plan's
/// threads instead of num_threads: the same pieces, report and statuses
/// for the plan's column (the ends and the column checked as there; n is
/// the plan's order).  For callers that slice one matrix several times,
/// count around a slicing, or carry a thread count of their own (the
/// program, the MPI driver, Python).  Holds the library lock.
std::int32_t slice(count_plan::plan& p, interval_node& head, double a, double b,
                   std::int32_t n_max, std::optional<std::int32_t> n_below_a = std::nullopt,
                   std::optional<std::int32_t> n_in_ab = std::nullopt,
                   std::optional<std::int32_t> n_above_b = std::nullopt,
                   balance_report* report = nullptr);

/// seq_balance_levdur: as seq_balance, counting with the Durbin recursion
/// eigen_toep::dtsy_neg_lev_below (O(n²) per count, no transform; any order
/// n ≥ 1), whose second method is the Cauchy-like count (the closed form
/// below order 4).  Its counts run one per thread, num_threads of them at
/// once (the recursion is sequential).
/// t may have any stride.  Same arguments and statuses; holds the library
/// lock in the same way.
std::int32_t seq_balance_levdur(interval_node& head, std::int32_t n, cdvec t, double a,
                                double b, std::int32_t n_max,
                                std::optional<std::int32_t> n_below_a = std::nullopt,
                                std::optional<std::int32_t> n_in_ab = std::nullopt,
                                std::optional<std::int32_t> n_above_b = std::nullopt,
                                balance_report* report = nullptr);

}  // namespace symtoep::balance
