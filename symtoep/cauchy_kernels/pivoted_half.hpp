// Internal: the count with pivoting of one half of S·T·S, its node
// differences from the table of inverse sines and its pivots tested as they
// are made (the second method of the eigenvalue counts).
#pragma once

#include <cstdint>

#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"

namespace symtoep::cauchy_inertia {

/// What the count with pivoting of a half says about itself.
enum class pivoted_trust {
  /// Every pivot clears the margin: the exact count of the half.
  sure,
  /// Some pivot does not, but the generators grew by at most
  /// rounding_growth: the count is the exact one of a matrix within about
  /// pivoted_margin·rounding_growth²·scale = 2⁻⁴² of the scaled one, the
  /// reach of pivot_threshold, so it is right up to an eigenvalue within
  /// rounding of the shift, which may fall on either side.
  within_rounding,
  /// Some pivot does not, and the generators grew more (or a number is not
  /// finite): no count can be given.
  refused,
};

/// Growth of the generators up to which a count whose pivots are not all
/// sure is still right to rounding (see pivoted_trust).
inline constexpr double rounding_growth = 16.0;

/// cauchy_neg_pivoted on one half of S·T·S (sine_cauchy.hpp), whose nodes
/// are known in closed form: each node difference is taken from the table
/// of inverse sines instead of subtracting two nodes (which near the ends
/// of the spectrum keeps only a relative ε·(n+1)²/(4π²) of its digits), and
/// every pivot passes through the trust test as it is made.
///   first   (in) node index of row 0: 1 for the odd half, 2 for the even.
///   s       (in) the table sine_cauchy::inverse_sines(n) of the order n
///                of T (n entries).
///   diagc, g1, g2 (in/out) m entries each: the half's diagonal and
///                generators before; the pivots in pivot order and the
///                permuted, reduced generators after.
///   scale   (in) the row sum of the column the half came from (> 0).
///   verdict (out) sure when every 1×1 pivot, and the off-diagonal entry
///                of every 2×2 block, clears pivoted_margin·γ²·scale (γ the
///                growth of the pivot rows' generators so far, those hidden
///                by a rebalancing included) and every number is finite;
///                else within_rounding or refused (see pivoted_trust).
///   worst   (out, optional) the smallest of those sizes over γ²·scale
///                (the test asks ≥ pivoted_margin; +∞ for m = 0).
/// Result: the number of 1×1 pivots ≤ 0 plus one for every 2×2 block (a
/// sure count has no pivot near zero, so no threshold applies), or −1 when
/// a number is not finite.  Sizes that differ or a `first` other than 1 or
/// 2: "Error in dimensions in cauchy_neg_pivoted" and the end of the
/// process; no memory for its 5m doubles and m indices: "Error in
/// cauchy_neg_pivoted allocation( status = 1)" and the end of the process.
/// Reentrant.
std::int32_t cauchy_neg_pivoted_half(index_t first, const double* s, dvec diagc, dvec g1,
                                     dvec g2, double scale, pivoted_trust& verdict,
                                     double* worst = nullptr);

}  // namespace symtoep::cauchy_inertia
