// Reversal of arrays and the positions of true flags, for the split Lanczos
// eigensolver.
//
// A half-length vector u becomes the lower half of the symmetric vector
// [u; J·u] or of the antisymmetric [u; −J·u] by reversal (J reverses the
// order of the elements); the accepted Ritz pairs are picked out of a flag
// vector by their positions.  Each routine returns a status instead of
// stopping, prints nothing, and leaves its output untouched on failure: the
// caller says what went wrong.  Sources and targets are distinct storage
// (these are not in-place reversals).
#pragma once

#include <cstdint>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep::eigen_toep {

/// flipud_v: y(i) = x(k − i + 1), i = 1 … k, k the length of x.
///   x (in)  k entries, any stride (a section such as the lower half of a
///           vector is a view).
///   y (out) k entries, any stride; distinct from x.
/// Result: 0, or −1 (y untouched) when x and y differ in length.  Two empty
/// views succeed and write nothing.
std::int32_t flipud_v(cdvec x, dvec y);

/// flipud_m: B(i, j) = A(p − i + 1, j) for i = 1 … p, j = 1 … q: the rows
/// in reverse order, the columns in their own.
///   A (in)  p × q, any leading dimension (rows k+1 … n of a matrix are a
///           section of it).
///   B (out) p × q, any leading dimension; distinct from A.
/// Result: 0, or −1 (B untouched) when the row counts or the column counts
/// differ.  p or q zero succeeds and writes nothing.
std::int32_t flipud_m(cdmat A, dmat B);

/// find: the positions, from 1, of the true entries of mask, increasing,
/// into idx(1), idx(2), …; the rest of idx is left as it was.  A flag is
/// true when the lowest bit of its 32-bit storage is set.
///   mask (in)  any length and stride.
///   idx  (out) at least as many entries as mask has true flags.
/// Result: 0, or −1 (idx untouched) when idx is too short.  Positions are
/// 32-bit: a mask longer than 2³¹ − 1 entries gives −1 as well.
std::int32_t find(vec_view<const logical> mask, vec_view<std::int32_t> idx);

}  // namespace symtoep::eigen_toep
