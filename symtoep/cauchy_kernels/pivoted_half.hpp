// Internal: the count with pivoting of one half of S·T·S, its node
// differences from the table of inverse sines and its pivots tested as they
// are made (the second method of the eigenvalue counts).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"

namespace symtoep::workers {
class team;
}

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
/// Reentrant.  In the calling thread (cauchy_neg_pivoted_halves on one
/// worker).
std::int32_t cauchy_neg_pivoted_half(index_t first, const double* s, dvec diagc, dvec g1,
                                     dvec g2, double scale, pivoted_trust& verdict,
                                     double* worst = nullptr);

/// The product of many pivots as a mantissa in [1/2, 1) and a power of
/// two, for log|det|: no overflow or underflow where the product itself
/// would, and a rounding of a unit per factor.
struct pivot_product {
  double mantissa = 1.0;
  std::int64_t exponent = 0;
  bool zero = false;
  std::int64_t negative = 0;  // factors below 0
  void times(double x) noexcept {
    if (x < 0.0) ++negative;
    if (x == 0.0 || !std::isfinite(x)) {
      zero = zero || x == 0.0;
      if (!std::isfinite(x)) mantissa = std::numeric_limits<double>::quiet_NaN();
      return;
    }
    int k = 0, j = 0;
    mantissa = std::frexp(mantissa * std::frexp(std::fabs(x), &k), &j);
    exponent += k + j;
  }
  /// log of the product's magnitude (−∞ for a zero factor).
  double log() const noexcept {
    if (zero) return -std::numeric_limits<double>::infinity();
    return std::log(mantissa) + static_cast<double>(exponent) * std::numbers::ln2;
  }
};

/// One half for cauchy_neg_pivoted_halves: in, the arguments of
/// cauchy_neg_pivoted_half; out, its result and verdict, and with
/// want_det the determinant of the half as the product of its 1×1 pivots
/// and 2×2 blocks (P·K·Pᵀ = L·D·Lᵀ: det K = det D).
struct pivoted_half_job {
  index_t first = 1;
  dvec diagc, g1, g2;
  double* worst = nullptr;
  bool want_det = false;
  std::int32_t count = 0;
  pivoted_trust verdict = pivoted_trust::refused;
  pivot_product det;
};

/// Rows of a half per worker of its count with pivoting.  Every pivot is a
/// meeting of the half's workers: microseconds on a quiet machine, up to a
/// scheduler's time slice on a busy one, where a pivot step's work (some
/// 20 flops a row) is microseconds too.  Measured under a load of 40–70 on
/// 15 processors, both halves of prolate 0.25 at its middle: order 4000,
/// 0.012 s on one worker, 0.006 s on two (one a half), 0.015 s on 4 and 8,
/// 0.80 s on 15; order 16 000, 0.18, 0.15, 1.1, 0.62, 4.5 s; order 65 536,
/// 3.1, 1.7, 1.7, 1.2, 16 s.
inline constexpr index_t pivoted_rows_per_worker = 8192;

/// Workers worth giving the count with pivoting of halves of m0 and m1
/// rows (m1 = 0 for one half): one per half, and one per
/// pivoted_rows_per_worker rows of a half beyond that.
inline std::int32_t pivoted_workers(index_t m0, index_t m1) noexcept {
  const auto of = [](index_t m) -> std::int32_t {
    if (m <= 0) return 0;
    const index_t k = m / pivoted_rows_per_worker;
    return k < 1 ? 1 : k > (index_t{1} << 20) ? (1 << 20) : static_cast<std::int32_t>(k);
  };
  return of(m0) + of(m1);
}

/// cauchy_neg_pivoted_half of one or two halves of one order at once, on
/// `workers` workers of the team (null: the calling thread alone): the
/// choice of every pivot in one worker per half, the passes over the rows
/// it needs shared among the others, two halves by two groups of workers
/// (in proportion to their rows).  The rebalancing's sums are made in
/// chunks of rows in a fixed order, so every result is bitwise the same on
/// any number of workers.  A count that can only be refused stops at the
/// pivot that settles it (a pivot that fails with the generators grown
/// beyond rounding_growth: refused; a number that is not finite: −1),
/// unless `worst` is asked for: a count refused there that would also have
/// broken down further on is refused instead of −1.
///   s      (in) the table of inverse sines of the order of T.
///   scale  (in) the row sum of the column the halves came from.
///   jobs   (in/out) `halves` (1 or 2) halves.
/// Failures as cauchy_neg_pivoted_half's, and a worker's exception raised
/// again here once all returned.
void cauchy_neg_pivoted_halves(const double* s, double scale, pivoted_half_job* jobs, int halves,
                               workers::team* team, std::int32_t workers);

}  // namespace symtoep::cauchy_inertia
