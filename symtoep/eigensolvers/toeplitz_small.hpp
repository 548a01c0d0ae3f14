// Small routines on a symmetric Toeplitz matrix given by its first column t,
// T(i, j) = t(|i − j| + 1), and on a symmetric Cauchy-like matrix given by
// its generators: the infinity norm, an interval holding the spectrum, the
// dense form, and the unblocked sequential pivot count.
//
// The norm slides one row sum into the next in O(n) and stops at the middle
// row, because T is persymmetric.  The pivot count is the plain elimination
// on the generators, kept as the simple reference beside the blocked and
// threaded count.  None of these routines allocates memory; the only
// message is the pivot count's refusal of arrays too short.
#pragma once

#include <cstdint>

#include "symtoep/common/views.hpp"

namespace symtoep::eigen_toep {

/// dtsy_norminf: the infinity norm of T (largest row sum of abs(T)).
///   t (in) n entries, any stride.
/// Result: 0 for n = 0; t(1) itself, with its sign, for n = 1; otherwise the
/// largest row sum (a NaN row sum never replaces a number already found).
double dtsy_norminf(cdvec t);

/// dtsy_eigen_bounds: an interval [lo, hi] that contains every eigenvalue
/// of T.  With R = dtsy_norminf(t): lo = t(1) − (R − t(1)),
/// hi = t(1) + (R − t(1)) (the Gershgorin bounds for t(1) ≥ 0, a wider
/// interval for t(1) < 0; for n = 1 both are t(1)).
///   t      (in)  n entries, any stride.
///   lo, hi (out) the bounds.  For an empty t (no eigenvalues) both are 0.
void dtsy_eigen_bounds(cdvec t, double& lo, double& hi);

/// dtsy_sp2dns: T written out densely, dense(i, j) = t(|i − j| + 1) for
/// i, j = 1..n.
///   n     (in)  order; nothing is written when n ≤ 0.
///   t     (in)  at least n entries, any stride.
///   dense (out) at least n rows and n columns; rows and columns beyond n
///               are left as they were.
/// Nothing is written either when t or dense is smaller than n says.
void dtsy_sp2dns(std::int32_t n, cdvec t, dmat dense);

/// cauchy_neg_old: number of pivots ≤ 1000·2⁻⁵² (= 2.220446049250313e-13)
/// of the LDLᵀ elimination without pivoting of the symmetric Cauchy-like
/// matrix C(i, l) = (g(i,1)·g(l,2) − g(i,2)·g(l,1)) / (lambda(i) − lambda(l)),
/// C(i, i) = d(i): every negative or zero pivot and any tiny positive one
/// (a NaN pivot does not count).
///   n      (in)     order; n ≤ 0 gives 0.
///   g      (in/out) n × 2 (at least n rows, 2 columns): the generators; on
///                   return those of the last Schur complements.
///   lambda (in)     n distinct nodes (equal nodes divide by zero).
///   d      (in/out) n diagonal entries; on return the pivots.
/// Result: the count.  g, lambda or d holding fewer entries than n says:
/// writes "cauchy_neg_old error: Dimension error." and ends the process,
/// nothing changed.
std::int32_t cauchy_neg_old(std::int32_t n, dmat g, cdvec lambda, dvec d);

}  // namespace symtoep::eigen_toep
