// Internal: the first column of T − σ·I brought to a unit scale for the
// eigenvalue counts.
//
// The number of eigenvalues below σ is the inertia of T − σ·I, which does
// not change when the matrix is multiplied by a positive number.  Scaling by
// a power of two is exact, so the counts work on 2⁻ᵉ·(T − σ·I) with its row
// sum in [1, 2): the pivot thresholds then act relative to the matrix, and
// entries near the overflow threshold (or a shift that would overflow when
// subtracted) no longer overflow in the transforms.  Entries below 2⁻¹⁰⁷⁴
// times the largest one become zero, a perturbation far below rounding.
#pragma once

#include "symtoep/common/views.hpp"

namespace symtoep::toeplitz_detail {

/// What the scaled column is.
enum class column_kind {
  usable,      ///< w holds the scaled column, its row sum in [1, 2)
  zero,        ///< T − σ·I = 0: every eigenvalue equals σ, none lies below
  not_finite,  ///< an entry of t, or σ, is not finite: nothing to count
};

/// w = 2⁻ᵉ·(t(1) − σ, t(2), …, t(n)) with Σ|w(k)| in [1, 2), the shift
/// subtracted after the scaling so that it cannot overflow.
///   t      (in)  n entries, any stride.
///   sigma  (in)  the shift.
///   w      (out) n entries, any stride (may not alias t).
///   scale  (out) Σ|w(k)| for usable, else 0.
column_kind shifted_column(cdvec t, double sigma, dvec w, double& scale) noexcept;

}  // namespace symtoep::toeplitz_detail
