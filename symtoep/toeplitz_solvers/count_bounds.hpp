// Internal: the eigenvalue counts that the Gershgorin bounds decide without
// any elimination.
//
// Every eigenvalue of T lies in [t(1) − R, t(1) + R], R the largest
// off-diagonal row sum of |T| (Gershgorin).  So no eigenvalue lies below a
// shift at or below t(1) − R, and every one lies below a shift above
// t(1) + R.  At t(1) + R itself an eigenvalue may sit on the bound (T = I + J
// has n + 1); it counts as below, as a zero eigenvalue of T − σ·I does in the
// counts by elimination.  There the counts are the hardest to get right:
// T − σ·I is semidefinite, its pivots run to zero (the (2, −1) matrix of
// order 10⁶ at σ = 0, whose smallest eigenvalue is 10⁻¹¹), so the bounds
// answer first.
//
// The decision is exact for the doubles given: the row sums are formed in
// floating point with a bound on their error, and only when σ lies within
// that bound of t(1) ± R are they formed again exactly (every double is an
// integer multiple of 2⁻¹⁰⁷⁴, summed in integer arithmetic), so that
// σ = 3 for kms:10⁶:0.5, whose bound lies 2⁻¹⁰⁷³ below 3, is decided too.
#pragma once

#include <cstdint>
#include <optional>

#include "symtoep/common/views.hpp"

namespace symtoep::toeplitz_detail {

/// The number of eigenvalues of T below sigma when the Gershgorin bounds
/// decide it: 0 for σ ≤ t(1) − R, n for σ ≥ t(1) + R (T = c·I, R = 0: 0 for
/// σ ≤ c, n above); nothing when σ lies strictly inside.
///   t     (in) n ≥ 1 finite entries, first column of T (any stride).
///   sigma (in) finite.
/// O(n) operations, no allocation; O(n) more with about 35 integer
/// additions each when σ lies within rounding of a bound.
std::optional<std::int32_t> count_by_bounds(cdvec t, double sigma) noexcept;

}  // namespace symtoep::toeplitz_detail
