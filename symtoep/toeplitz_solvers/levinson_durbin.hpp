// Durbin recursion over the leading principal submatrices of a symmetric
// Toeplitz matrix.
//
// O(n²) operations, O(n) memory and no transform: the classical route to the
// inertia of T and to the last pivot f(σ) = det(Tₙ − σI)/det(Tₙ₋₁ − σI) with
// its derivative, beside the Cauchy-like machinery of toeplitz_cauchy.  Only
// the previous column of reflection coefficients is kept.
#pragma once

#include <cstdint>

#include "symtoep/common/views.hpp"

namespace symtoep::eigen_toep {

/// Number of strictly negative pivots e(1..n) of the Durbin recursion on T,
/// e(k) = det T_k / det T_{k−1}; the number of negative eigenvalues of T when
/// no leading minor vanishes.
///
///   n (in) order; n ≤ 0 gives 0.  For n = 1 the single pivot is t(1).
///   t (in) at least n entries, first column of T (any stride); pass the
///          column of T − σ·I for the number of eigenvalues of T below σ.
///
/// No pivot is tested: a zero pivot gives infinities/NaNs that propagate;
/// NaN pivots are not counted.  Failures: t with fewer than n entries writes
/// the line "dtsy_neg_lev error: Dimension error." and ends the process (the
/// result is always a count); if the work storage cannot be allocated, the
/// process ends with the stop message
/// "Error reservant memoria en dtsy_neg_lev. Aborte".
std::int32_t dtsy_neg_lev(std::int32_t n, cdvec t);

/// Last pivot of T − σ·I, its derivative in σ, and the vector v with
/// (T − σI)·v = (−f, 0, …, 0)ᵀ.
///
///   n     (in) order.
///   t     (in) at least n entries, first column of T (any stride); the shift
///              enters only through the diagonal d = t(1) − sigma.
///   sigma (in) the shift σ.
///   f     (out) e(n) = det(Tₙ − σI)/det(Tₙ₋₁ − σI).
///   df    (out) −1 − ‖y‖², y = (φ(1,n−1), …, φ(n−1,n−1)) the solution of
///              (T_{n−1} − σI)·y = (t(2), …, t(n))ᵀ.
///   v     (out) n entries (any stride): v(1) = −1, v(i+1) = y(i).
///
/// Small orders: n = 1 gives f = d, df = −1, v = (−1) (the pivot of T₁ − σI
/// over the empty determinant 1); n ≤ 0 has no pivot: f = df = NaN and
/// nothing is written into v.  No pivot is tested (d = 0 gives
/// non-finite outputs, no report).  Failures: t or v with fewer than n
/// entries writes the line "dtsy_levdur error: Dimension error." and returns
/// with f, df and v untouched; if the work storage cannot be
/// allocated, the process ends with the stop message
/// "Error reservant memoria. Aborte".
void dtsy_levdur(std::int32_t n, cdvec t, double sigma, double& f, double& df, dvec v);

}  // namespace symtoep::eigen_toep
