// Division of a spectral interval into pieces of few eigenvalues.
//
// Bisection on eigenvalue counts: the number of eigenvalues of T below σ is
// the number of negative eigenvalues of T − σ·I, which one inertia count
// delivers without any eigenvalue being computed.  Each split costs exactly
// one count, and the intervals are refined left to right, each completely
// before the next, so the list stays ordered along the real line and the
// pieces can be handed to separate workers.
#pragma once

#include <cstdint>
#include <optional>

#include "symtoep/common/views.hpp"
#include "symtoep/slicing/ll_intervals.hpp"

namespace symtoep::balance {

using ll_intervals::interval_node;

/// Narrowest interval that is still divided: 100000·2⁻⁵², an absolute width.
inline constexpr double min_width = 2.220446049250313e-11;

/// Statuses of the balancing routines.
inline constexpr std::int32_t status_ok = 0;
inline constexpr std::int32_t status_read_failed = -1;   ///< ll_i_node failed
inline constexpr std::int32_t status_split_failed = -2;  ///< ll_split_node failed
inline constexpr std::int32_t status_bad_ends = -3;      ///< a or b not finite
inline constexpr std::int32_t status_bad_order = -4;     ///< n < 0 or t shorter than n

/// Observer of a refinement in progress, for programs that show it:
/// `settled` eigenvalues lie in pieces already final, of `total` in the
/// starting interval, after `counts` inertia counts (the end counts
/// included).  Called after every count and whenever a piece becomes final,
/// in the caller's thread; it must not touch the list.
using progress_fn = void (*)(std::int32_t settled, std::int32_t total, std::int32_t counts);

/// Installs `fn` (null: none, the initial state) for later calls of the
/// balancing routines and returns the previous observer.  Process-wide.
progress_fn set_progress(progress_fn fn) noexcept;

/// seq_balance: divides [a, b) into pieces of at most n_max eigenvalues of
/// the symmetric Toeplitz matrix T, counting with toeplitz_cauchy::dtsysv_neg.
///
///   head      (in/out) receives the list; it is started afresh with ll_init
///                      (a list head already held is not released: finalize
///                      it first).
///   n         (in)  order of T.
///   t         (in)  at least n entries, first column of T; only the first n
///                   are read.  Any stride (copied into a contiguous work
///                   vector of n doubles before each count).
///   a, b      (in)  ends of the interval; both must be finite.
///   n_max     (in)  largest count allowed in one piece.
///   n_below_a (in, optional) eigenvalues below a (else counted at a).
///   n_in_ab   (in, optional) eigenvalues in [a, b) (else n − n_above_b −
///                   n_below_a).
///   n_above_b (in, optional) eigenvalues at or above b (else n − count at b).
///
/// An over-full interval is split at its midpoint after one count there,
/// unless it is narrower than min_width or its midpoint does not fall
/// strictly inside it (an interval one unit in the last place wide); such an
/// interval stays over-full.  A count at a midpoint that contradicts the
/// interval's own counts (possible only with non-finite entries in t, or
/// with optional counts that are wrong) is clamped to them, so that every
/// piece keeps n_below + n_in + n_above equal to the interval's total and
/// the refinement ends.  b ≤ a is never divided; n_max ≤ 0 isolates each
/// eigenvalue in a piece narrower than min_width.
///
/// Result: 0 done; −1 reading an interval back failed; −2 a split failed
/// (the list keeps the pieces made so far); −3 a or b not finite and −4
/// n < 0 or t shorter than n (nothing counted, head untouched).  n = 0
/// gives the single interval [a, b) with zero counts, no count made.
/// Failures inside dtsysv_neg are its own (orders 1 to 3 end the process
/// after the xerbla report "DDIAGCX").
std::int32_t seq_balance(interval_node& head, std::int32_t n, cdvec t, double a, double b,
                         std::int32_t n_max,
                         std::optional<std::int32_t> n_below_a = std::nullopt,
                         std::optional<std::int32_t> n_in_ab = std::nullopt,
                         std::optional<std::int32_t> n_above_b = std::nullopt);

/// seq_balance_levdur: as seq_balance, counting with the Durbin recursion
/// eigen_toep::dtsy_neg_lev (O(n²) per count, no transform; any order n ≥ 1).
/// t may have any stride.  Same arguments and statuses.
std::int32_t seq_balance_levdur(interval_node& head, std::int32_t n, cdvec t, double a,
                                double b, std::int32_t n_max,
                                std::optional<std::int32_t> n_below_a = std::nullopt,
                                std::optional<std::int32_t> n_in_ab = std::nullopt,
                                std::optional<std::int32_t> n_above_b = std::nullopt);

}  // namespace symtoep::balance
