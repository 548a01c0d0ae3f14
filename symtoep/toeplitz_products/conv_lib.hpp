// Product of a symmetric Toeplitz matrix with a vector by circulant embedding.
//
// T of order n is the leading block of a symmetric circulant of power-of-two
// order e ≥ 2n − 1, whose eigenvalues are the (real) spectrum of its first
// column.  Two forward and one backward real FFT of length e give T·x in
// O(e log e), which is what refining a Toeplitz solve needs.
#pragma once

#include <optional>

#include "symtoep/common/views.hpp"

namespace symtoep::conv_lib {

/// y = leading entries of T·x, T(i, j) = t(|i − j| + 1).
///
///   t     (in)  n entries, first column of T (any stride).
///   x     (in)  at least n entries, the first n are read (any stride).
///   y     (out) m ≤ n entries: receives entries 1..m of T·x (any stride).
///   t_row (in, optional) first row of a non-symmetric Toeplitz matrix: then
///               nothing is computed and y is untouched; the line
///               "conv: Dimensions error" is written when the size of x
///               differs from that of t_row or that of t from that of y,
///               otherwise "conv: Non symmetric convolution still not
///               implemented".  The call returns.
///
/// n = 0 does nothing.  Failures: x with fewer than n entries or y with more
/// than n writes "conv: Dimensions error" and returns, y untouched (T·x would
/// read past x).  If the two work vectors of e doubles cannot be allocated, the
/// line "Error allocating memory in conv" is written and y is untouched.
/// Back-end failures of the transforms are those of rft_mkl.
void conv(cdvec t, cdvec x, dvec y, std::optional<cdvec> t_row = std::nullopt);

}  // namespace symtoep::conv_lib
