// Internal: the diagonal of S·T·S exact to a few units of rounding of
// Σ|t(k)| at every j, for the eigenvalue counts.
//
// diagcauchy::diagc writes the diagonal as one sine series divided by
// sin(jπ/(n+1)) at the end, which magnifies its rounding by up to n/π for
// the first and last j: 3e-14 of Σ|t| at order 200, 2e-10 at order 10⁶,
// where the smallest eigenvalue of the (2, −1) matrix is 1e-11 and a count
// at 0 came out 2.  diagcauchy::diagc_accurate sums the same diagonal as a
// cosine series with no division, by a real transform whose plan list
// takes the library lock; the counts run in threads that borrow the sine
// transform's plan (the slicing) and may not take it, so they sum that
// series with the sine transform's plan instead.
#pragma once

#include "symtoep/common/views.hpp"

namespace symtoep::toeplitz_detail {

/// d = diagonal of S·T·S for the symmetric T of t: the cosine series of
/// diagc_accurate by dst_lib::cosine_sums (in a thread that borrowed the
/// sine transform's plan of length n, without any lock).
///   t (in) n ≥ 1 entries (any stride);  d (out) n entries (any stride,
///          not aliasing t).
/// The failures are those of dst_lib::cosine_sums.
void diagonal_by_cosines(cdvec t, dvec d);

}  // namespace symtoep::toeplitz_detail
