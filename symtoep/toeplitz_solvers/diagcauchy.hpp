// Diagonal of S·T·S for a Toeplitz matrix T, S the orthonormal DST-I matrix.
//
// The displacement equation of the Cauchy-like halves fixes every entry but
// the diagonal.  (S·T·S)(j, j) is a sine series in the weighted same-parity
// partial sums of the first column, so one sine transform of length n gives
// the whole diagonal in O(n log n) instead of the O(n²) of n quadratic forms.
#pragma once

#include <cstdint>
#include <optional>

#include "symtoep/common/views.hpp"

namespace symtoep::diagcauchy {

/// d = diagonal of S·T·S.
///
///   t (in)  n entries, first column of T (any stride).
///   d (out) n entries (any stride).
///   r (in, optional) n entries, first row of a general Toeplitz T (r(1) is
///         read as given); absent: T is the symmetric matrix of t.
///
/// Without r this is ddiagcx with job "Y"; with r a work vector of n doubles
/// is allocated for ddiagcx with job "N".  Failures: n < 4 is reported by
/// xerbla "DDIAGCX" (d untouched); a failed work allocation writes the line
/// "Error allocating memory in diagc" and returns with d untouched; r of a
/// size other than n writes "diagc error: Dimension error." and returns.
void diagc(cdvec t, dvec d, std::optional<cdvec> r = std::nullopt);

/// d = diagonal of S·T·S for the symmetric T of t, to a few ε·Σ|t(k)| at
/// every j, by one real Fourier transform of length 2(n + 1).
///
/// The sine series of diagc divides by sin(πj/(n+1)) at the end, which
/// magnifies its rounding by up to n/π for the first and last j (errors of
/// 1e-13 of the norm at n = 8000, 1e-12 at 32 000, growing linearly):
/// enough to lift the backward error of a solve, the pivots behind a
/// log-determinant and the counts near the ends of the spectrum.  Written
/// as a cosine series instead,
///   (S·T·S)(j, j) = t(1) + 2/(n+1)·Σ_{p=0}^{n−1} w(p)·cos(πjp/(n+1)),
///   w(p) = (n − p)·t(p+1) + 2·Q(p) (p ≥ 1),  w(0) = Q(0),
///   Q(p) = t(p+1) + t(p+3) + … (the same-parity tail, from t(2) on),
/// it needs no division (2 sin(a)·sin(a(k+p)) summed over k gives the
/// weights (n − p)·cos(ap) and the Chebyshev sums sin(a(p+1))/sin(a), whose
/// expansion in cosines gives Q).
///   t    (in)  n ≥ 1 entries (any stride);  d (out) n entries (any stride).
///   work (in/out, optional) contiguous scratch of at least 2(n+1) doubles;
///        without it the routine allocates its own.
/// Returns false, d untouched, when its 2(n+1) doubles of work cannot be
/// allocated (the caller may use diagc).  Takes the library lock through
/// the real transform's plan list: not for a worker thread.
bool diagc_accurate(cdvec t, dvec d, dvec work = {});

/// diagc through explicit sizes.
///
///   job (in) first character "Y"/"y": symmetric (r not read, may be null);
///            "N"/"n": general, first row r.
///   n   (in) order.
///   c   (in) n doubles, first column.   r (in) n doubles, first row.
///   d   (out) n doubles.
///
/// For job "N"/"n" a work vector of n doubles is allocated for the call (a
/// failed allocation writes "Error allocating memory in diagcx" and returns,
/// d untouched).  Then ddiagcx, with its checks.
void diagcx(const char* job, std::int32_t n, const double* c, const double* r, double* d);

/// Diagonal of S·T·S with caller's workspace.
///
///   job  (in) "Y"/"y" symmetric (only c used), "N"/"n" general; compared
///             without regard to case by lsame.
///   n    (in) order, n ≥ 4.
///   c    (in) n doubles, first column.  r (in) n doubles, first row (job N).
///   d    (out) n doubles, the diagonal.
///   work (workspace) n doubles (job N; may be null for job Y).
///
/// Failures: an unknown job letter or n < 4 calls xerbla("DDIAGCX", −1) and
/// returns without touching d.  For a general T the result is the diagonal
/// of the symmetric Toeplitz matrix with first column (c + r)/2.
void ddiagcx(const char* job, std::int32_t n, const double* c, const double* r, double* d,
             double* work);

/// The kernel: d(j) = ((S·T_u·S)(j, j) + u(1)) / 2, T_u the symmetric
/// Toeplitz matrix of first column u.
///
///   n (in) order, n ≥ 4.   u (in) n doubles.   d (out) n doubles.
///
/// Failures: n < 4 calls xerbla("DDIAGC", −1) and returns, d untouched.
void ddiagc(std::int32_t n, const double* u, double* d);

}  // namespace symtoep::diagcauchy
