// Orthogonalization of a vector against an orthonormal basis: classical
// Gram–Schmidt with repeated passes, the Arnoldi step of dtsyeig.
#pragma once

#include <cstdint>

#include "symtoep/common/views.hpp"

namespace symtoep::eigen_toep {

/// pdegrmsc: orthogonalizes v against the first k columns of w and returns
/// the normalized remainder q with the projection coefficients and the
/// remainder's norm, so that
///     v = w(:, 1:k)·h(1:k) + h(k+1)·q,   q ⟂ w(:, 1:k)   (up to rounding).
///
///   v (in)  at least n entries, the vector; not changed.  Any stride.
///   w (in)  at least n rows and k columns; its first k columns (rows
///           1..n) are orthonormal.  Any leading dimension.
///   n (in)  length of the vectors, ≥ 0.
///   k (in)  number of columns of w to orthogonalize against, ≥ 0.
///   q (out) at least n entries: the normalized remainder, entries 1..n.
///   h (out) at least k + 1 entries: h(1:k) the accumulated coefficients
///           of all passes, h(k+1) the two-norm of the remainder.
///
/// Passes (at most 4 when k ≥ 1): s = wᵀ·y, h += s, y ← y − w·s; a pass
/// whose result keeps more than 0.7 of the norm before it is the last.
/// When k = 0, h(1) = ‖v‖₂ and q = v/h(1).
///
/// A remainder of norm 0 (v = 0, or v in the span of the k columns to the
/// last bit) has no direction: then h(k+1) = 0 and q = 0, and a caller
/// tells it from h(k+1) (the Arnoldi iteration sees a breakdown).  A tiny
/// norm whose reciprocal overflows divides entry by entry instead.
///
/// Failures: n or k negative, or v, q, w or h smaller than n and k say:
/// the line "pdegrmsc error: Dimension error." and a return with q and h
/// untouched.  A failed allocation of the scratch (2(k + 1) + n doubles)
/// ends the process with the stop message "Error assignant memoria a
/// l'entrar".
void pdegrmsc(cdvec v, cdmat w, std::int32_t n, std::int32_t k, dvec q, dvec h);

}  // namespace symtoep::eigen_toep
