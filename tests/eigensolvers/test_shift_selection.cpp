// Where the eigensolvers take their shifts from: the range that holds the
// spectrum (against dense spectra), and the scale the iterations run at.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/eigensolvers/shift_selection.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using vec = std::vector<double>;

// The range holds every eigenvalue, and for smooth columns it is about the
// symbol's range (kms:n:ρ: ((1 − ρ)/(1 + ρ), (1 + ρ)/(1 − ρ)), the
// (2, −1) matrix: (0, 4)), where the Gershgorin bounds are not (kms:n:0.5:
// [−1, 3]).  The all-ones matrix reaches its Gershgorin bound n, a
// multiple of I is its own range.
TEST(ShiftSelection, SpectrumRangeHoldsTheSpectrum) {
  struct range_case {
    std::string name;
    vec t;
    double symbol_lo = 0, symbol_hi = 0, slack = -1;  // slack < 0: no symbol to compare with
  };
  vec ramp(200), ones(6, 1.0), twos(9, 0.0);
  for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = double(k + 1);
  twos[0] = 2.0;
  const std::vector<range_case> cases = {
      {"kms:1000:0.5", matrices::family("kms:1000:0.5"), 1.0 / 3.0, 3.0, 1e-4},
      {"kms:300:0.9", matrices::family("kms:300:0.9"), 1.0 / 19.0, 19.0, 1e-3},
      {"laplace:300", matrices::family("laplace:300"), 0.0, 4.0, 1e-12},
      {"prolate:200:0.25", matrices::family("prolate:200:0.25")},
      {"random indefinite of order 500", random_vector(500, 3, -1.0, 1.0)},
      {"t(k) = k, order 200", ramp},
      {"all ones, order 6", ones},
      {"2·I of order 9", twos},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<index_t>(c.t.size());
    const vec w = sym_eigenvalues(dense_toeplitz(c.t), n);
    double lo = 0, hi = 0, glo = 0, ghi = 0;
    eigen_toep::detail::spectrum_range(c.t, lo, hi);
    eigen_toep::dtsy_eigen_bounds(c.t, glo, ghi);
    const double norm = eigen_toep::dtsy_norminf(c.t);
    EXPECT_LE(lo, w.front() + 1e-14 * norm);
    EXPECT_GE(hi, w.back() - 1e-14 * norm);
    EXPECT_GE(lo, glo);
    EXPECT_LE(hi, ghi);
    if (c.slack >= 0) {
      EXPECT_GE(lo, c.symbol_lo - c.slack * norm);
      EXPECT_LE(hi, c.symbol_hi + c.slack * norm);
    }
  }
  double lo = 0, hi = 0;
  eigen_toep::detail::spectrum_range(twos, lo, hi);
  EXPECT_EQ(lo, 2.0);
  EXPECT_EQ(hi, 2.0);
}

// The eigenvalue n of the all-ones matrix lies on the range's upper end:
// both solvers still find it, the interval closed on it or reaching beyond
// it (the shift then from the range widened a little beyond that end).
TEST(ShiftSelection, AnEigenvalueOnTheRangesEnd) {
  const vec ones(6, 1.0);
  vec val(6, 0.0), v(36, 0.0);
  std::int32_t count = 0;
  eigen_toep::dtsyeig(6, ones, 5.5, 6.0, dmat(v, 6, 6), val, count);
  ASSERT_EQ(count, 1);
  EXPECT_NEAR(val[0], 6.0, 1e-13);
  eigen_toep::dtsyeig(6, ones, 6.0 - 1e-9, 7.0, dmat(v, 6, 6), val, count);
  ASSERT_EQ(count, 1);
  EXPECT_NEAR(val[0], 6.0, 1e-13);
  ASSERT_EQ(eigen_toep::dtsyeig_nlanc(6, ones, 5.5, 7.0, 1, 1e-13, val, dmat(v, 6, 1)), 1);
  EXPECT_NEAR(val[0], 6.0, 1e-13);
}

// The unit scale is a power of two with Σ|t| in [1, 2); ends that would
// overflow when scaled become missing ends.
TEST(ShiftSelection, UnitScale) {
  struct scale_case {
    vec t;
    int e;
  };
  const std::vector<scale_case> cases = {
      {{1.0, 0.0}, 0}, {{2.0, -1.0}, 1}, {{0.75, 0.25, 0.5}, 0}, {{0x1p-1000, 0x1p-1001}, -1000},
      {{0.0, 0.0}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(eigen_toep::detail::unit_scale_exponent(c.t), c.e);
  EXPECT_EQ(eigen_toep::detail::scale_end(1e300, -100, false), eigen_toep::no_upper_end);
  EXPECT_EQ(eigen_toep::detail::scale_end(-1e300, -100, true), eigen_toep::no_lower_end);
  EXPECT_EQ(eigen_toep::detail::scale_end(3.0, 1, true), 1.5);
}

}  // namespace
