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
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::eigen_toep {

/// Number of eigenvalues of T below sigma by the Durbin recursion on
/// T − σ·I: the strictly negative pivots e(1..n), e(k) = det T_k / det
/// T_{k−1}, checked by a trust test.  The recursion runs on 2⁻ᵉ·(T − σ·I),
/// its row sum in [1, 2), the shift subtracted after the scaling (counts do
/// not change when T is scaled, and nothing overflows).  A pivot e(k) is
/// sure when |e(k)| ≥ 2⁻³⁷·Y²·(row sum), Y the largest of 1 and the
/// coefficients |φ| computed before it; a zero or tiny pivot (t(1) = σ, or
/// σ at an eigenvalue of a leading submatrix) fails it, as does any NaN.
/// When a pivot fails, the count is made by a second method (mode recount):
/// toeplitz_cauchy::dtsysv_neg_below for n ≥ 4, the closed form of the
/// eigenvalues for n ≤ 3.  A shift on or beyond the Gershgorin bounds of T
/// is counted from them without the recursion, as dtsysv_neg_below does.
///
///   n      (in) order; n ≤ 0 gives 0.
///   t      (in) at least n entries, first column of T (any stride).
///   sigma  (in) the shift.
///   mode   (in) recount (default), or report: return count_untrusted.
///   report (out, optional) breakdown: the recursion failed the test;
///               pivoted_halves: halves the second method counted with
///               pivoting; within_rounding: as dtsysv_neg_below's.
///
/// Result: the count; toeplitz_cauchy::count_failed (−1) when an entry of t
/// or sigma is not finite, or the second method failed;
/// toeplitz_cauchy::count_refused (−3) when the second method's count was
/// not trusted either;
/// toeplitz_cauchy::count_untrusted (−2) in mode report.  No line is
/// written.  t with fewer than n entries writes "dtsy_neg_lev error:
/// Dimension error." and ends the process; if the work storage cannot be
/// allocated, the process ends with the stop message "Error reservant
/// memoria en dtsy_neg_lev. Aborte".  T = σ·I gives 0.
std::int32_t dtsy_neg_lev_below(
    std::int32_t n, cdvec t, double sigma,
    toeplitz_cauchy::on_breakdown mode = toeplitz_cauchy::on_breakdown::recount,
    toeplitz_cauchy::count_report* report = nullptr);

/// Number of negative eigenvalues of T (pass the column of T − σ·I for the
/// number below σ): dtsy_neg_lev_below(n, t, 0).  The count of the
/// recursion is used when every pivot passes the trust test; otherwise the
/// second method's.
///
///   n (in) order; n ≤ 0 gives 0.  For n = 1 the single pivot is t(1).
///   t (in) at least n entries, first column of T (any stride).
///
/// Result: the count, or toeplitz_cauchy::count_failed (−1) after one of
/// the lines "dtsy_neg_lev error: an entry of t is not finite." or
/// "dtsy_neg_lev error: the count with pivoting broke down.", or
/// toeplitz_cauchy::count_refused (−3) after "dtsy_neg_lev error: the count
/// with pivoting was not trusted.".  Other
/// failures as dtsy_neg_lev_below.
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
