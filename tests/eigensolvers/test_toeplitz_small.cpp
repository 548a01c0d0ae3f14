// Norm, spectrum bounds, dense form and the unblocked pivot count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/eigensolvers/toeplitz_small.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::eigen_toep;
using symtoep::testing::dense_toeplitz;
using symtoep::testing::sym_eigenvalues;

// Largest row sum of abs(T), formed densely.
double dense_norminf(const std::vector<double>& t) {
  const auto n = static_cast<index_t>(t.size());
  double best = 0;
  for (index_t i = 0; i < n; ++i) {
    double r = 0;
    // Entry (i, j) of a symmetric Toeplitz matrix is t[abs(i − j)], so the first column gives each
    // row: {1, −2, 3} has row sums 6, 5 and 6.
    for (index_t j = 0; j < n; ++j) r += std::fabs(t[static_cast<std::size_t>(i > j ? i - j : j - i)]);
    best = std::max(best, r);
  }
  return best;
}

TEST(EigenToepNorm, WorkedValues) {
  struct norm_case {
    std::vector<double> t;
    double norm;
  };
  // Small whole numbers make the sums exact, so EXPECT_EQ needs no tolerance. In the last case the
  // end row sums to 1 + 5 = 6, but the row below it to 5 + 1 + 5 = 11.
  const std::vector<norm_case> cases = {
      {{}, 0.0},
      {{-5.0}, -5.0},  // order 1 keeps the sign
      {{1.0, -2.0, 3.0}, 6.0},
      {{2.0, 1.0}, 3.0},
      {{0.0, 0.0, 0.0, 7.0}, 7.0},
      {{1.0, 5.0, 0.0, 0.0, 0.0}, 11.0},  // a middle row is the largest
  };
  for (const auto& c : cases) EXPECT_EQ(dtsy_norminf(c.t), c.norm);
}

TEST(EigenToepNorm, AgreesWithDenseRowSums) {
  // Orders start at 2 because dense_norminf takes absolute values, while the norm under test
  // returns a single entry with its sign.
  for (index_t n : {2, 3, 4, 7, 10, 31, 64}) {
    const auto t = symtoep::testing::random_vector(n, 100 + static_cast<std::uint64_t>(n));
    const double want = dense_norminf(t);
    EXPECT_NEAR(dtsy_norminf(t), want, 8 * n * std::numeric_limits<double>::epsilon() * want)
        << n;
  }
  // Any stride: a reversed view of a reversed column is the column.
  std::vector<double> t{1.0, -2.0, 3.0, 0.5};
  EXPECT_EQ(dtsy_norminf(cdvec(t).reversed().reversed()), dense_norminf(t));
  // The 99s sit in the slots a stride of 2 skips; reading 1, 99, −2 instead would give 99 + 1 + 99
  // = 199.
  std::vector<double> spaced{1.0, 99, -2.0, 99, 3.0};
  EXPECT_EQ(dtsy_norminf(cdvec(spaced.data(), 3, 2)), 6.0);
}

TEST(EigenToepNorm, NaNRowSumDoesNotReplaceMaximum) {
  const double inf = std::numeric_limits<double>::infinity();
  // Row 1 sums to inf, the next sliding sum is inf − inf = NaN.
  std::vector<double> t{1.0, 0.0, inf};
  // Comparisons with NaN are false, so a maximum replaced only by a greater sum stays at inf.
  EXPECT_EQ(dtsy_norminf(t), inf);
}

TEST(EigenToepBounds, WorkedValuesAndEmpty) {
  struct bounds_case {
    std::vector<double> t;
    double lo, hi;
  };
  // The expected ends fit hi = norm and lo = 2·t[0] − norm: {−2, 1} has norm 3, hence [−7, 3],
  // although its eigenvalues are −3 and −1. The signed norm of order 1 is what closes {−3} to a
  // point; with abs it would be [−9, 3].
  const std::vector<bounds_case> cases = {
      {{2.0, 1.0}, 1.0, 3.0},
      {{-2.0, 1.0}, -7.0, 3.0},
      {{4.0}, 4.0, 4.0},
      {{-3.0}, -3.0, -3.0},
      {{}, 0.0, 0.0},  // no eigenvalues: a finite empty-width interval
  };
  for (const auto& c : cases) {
    // Starting at −1 shows that the empty column has its zeros written, not just left alone.
    double lo = -1, hi = -1;
    dtsy_eigen_bounds(c.t, lo, hi);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
  }
}

TEST(EigenToepBounds, ContainTheSpectrum) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    const index_t n = 5 + static_cast<index_t>(seed) * 7;
    auto t = symtoep::testing::random_vector(n, seed, -2.0, 2.0);
    if (seed % 2 == 0) t[0] = -std::fabs(t[0]);  // negative diagonal too
    double lo = 0, hi = 0;
    dtsy_eigen_bounds(t, lo, hi);
    // The checks below rely on ascending order: front is the smallest eigenvalue, back the
    // largest.
    const auto w = sym_eigenvalues(dense_toeplitz(t), n);
    EXPECT_LE(lo, w.front()) << seed;
    EXPECT_GE(hi, w.back()) << seed;
  }
}

TEST(EigenToepDense, WritesExactlyTheLeadingBlock) {
  // The fourth entry lies beyond order 3, so 99 must not turn up in the result.
  std::vector<double> t{1.0, 2.0, 3.0, 99.0};
  std::vector<double> a(4 * 5, -1.0);  // leading dimension 4, 5 columns
  dtsy_sp2dns(3, t, dmat(a.data(), 4, 5, 4));
  // Storage runs by columns, four slots each: the last slot of each column and the whole of
  // columns 4 and 5 must keep their −1.
  const std::vector<double> want = {1, 2, 3, -1, 2, 1, 2, -1, 3, 2, 1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(a, want);

  std::vector<double> untouched(16, -1.0);
  for (std::int32_t n : {0, -2}) dtsy_sp2dns(n, t, dmat(untouched.data(), 4, 4));
  dtsy_sp2dns(5, t, dmat(untouched.data(), 4, 4));  // t and dense too small
  EXPECT_EQ(untouched, std::vector<double>(16, -1.0));

  auto spd = symtoep::testing::random_spd_column(9, 4);
  std::vector<double> d(81);
  dtsy_sp2dns(9, spd, dmat(d.data(), 9, 9));
  EXPECT_EQ(d, dense_toeplitz(spd));
}

// A symmetric Cauchy-like matrix with given nodes and generators, densely.
std::vector<double> dense_cauchy(const std::vector<double>& g1, const std::vector<double>& g2,
                                 const std::vector<double>& lambda,
                                 const std::vector<double>& d) {
  const std::size_t n = d.size();
  std::vector<double> c(n * n);
  // Swapping i and l negates both numerator and denominator, so c is symmetric. On the diagonal
  // the quotient would be 0/0, so d supplies those entries; elsewhere the nodes must differ.
  for (std::size_t l = 0; l < n; ++l)
    for (std::size_t i = 0; i < n; ++i)
      c[i + l * n] = i == l ? d[i]
                            : (g1[i] * g2[l] - g2[i] * g1[l]) / (lambda[i] - lambda[l]);
  return c;
}

TEST(EigenToepCauchyNegOld, OrderOneAndEmpty) {
  for (double d0 : {2.220446049250313e-13, 0.0, -1.0, 2.3e-13, 1.0}) {
    std::vector<double> g{0.5, -0.25}, lambda{3.0}, d{d0};
    // The threshold itself counts, and so does a zero pivot; 2.3e-13 lies just above and does not.
    const std::int32_t want = d0 <= 2.220446049250313e-13 ? 1 : 0;
    EXPECT_EQ(cauchy_neg_old(1, dmat(g.data(), 1, 2), lambda, d), want) << d0;
    // With order 1 there is nothing to eliminate, so generators and diagonal must come back
    // unchanged.
    EXPECT_EQ(g, (std::vector<double>{0.5, -0.25}));
    EXPECT_EQ(d[0], d0);
  }
  std::vector<double> d{std::numeric_limits<double>::quiet_NaN()}, g{1, 1}, lambda{0};
  EXPECT_EQ(cauchy_neg_old(1, dmat(g.data(), 1, 2), lambda, d), 0);  // NaN does not count
  EXPECT_EQ(cauchy_neg_old(0, dmat(g.data(), 1, 2), lambda, d), 0);
  // Arrays too short end the process: no status can pass for a count.
  symtoep::testing::end_handler_guard guard;
  EXPECT_EQ(symtoep::testing::capture_stdout([&] {
              EXPECT_THROW(cauchy_neg_old(2, dmat(g.data(), 1, 2), lambda, d),
                           symtoep::process_end);
            }),
            " cauchy_neg_old error: Dimension error.\n");
}

TEST(EigenToepCauchyNegOld, CountsNegativeEigenvaluesAndLeavesPivots) {
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    const std::size_t n = 3 + 4 * seed;
    const auto g1 = symtoep::testing::random_vector(static_cast<index_t>(n), seed);
    const auto g2 = symtoep::testing::random_vector(static_cast<index_t>(n), seed + 50);
    std::vector<double> lambda(n), d = symtoep::testing::random_vector(
                                        static_cast<index_t>(n), seed + 90, -3.0, 3.0);
    // Neighbouring nodes lie 1 apart, so dense_cauchy never divides by zero off the diagonal.
    for (std::size_t i = 0; i < n; ++i) lambda[i] = static_cast<double>(i) + 0.1 * static_cast<double>(seed);
    const auto c = dense_cauchy(g1, g2, lambda, d);
    // By Sylvester's law of inertia, elimination without row exchanges yields as many negative
    // pivots as c has negative eigenvalues, so a dense count is a valid reference.
    const std::int32_t want = symtoep::testing::count_below(c, static_cast<index_t>(n), 0.0);

    std::vector<double> g(2 * n);
    std::copy(g1.begin(), g1.end(), g.begin());
    std::copy(g2.begin(), g2.end(), g.begin() + static_cast<std::ptrdiff_t>(n));
    // The call overwrites the diagonal with the pivots, so it gets a copy; d is still needed for
    // the checks below.
    std::vector<double> dd = d;
    EXPECT_EQ(cauchy_neg_old(static_cast<std::int32_t>(n),
                             dmat(g.data(), static_cast<index_t>(n), 2), lambda, dd),
              want)
        << seed;
    // Product of the pivots = determinant: check the first two by hand.
    EXPECT_EQ(dd[0], d[0]);
    // Slot 1 is row 1 of column 0. Eliminating the first unknown leaves d[1] − c10²/d[0] as the
    // second pivot, which grows large when d[0] is small, hence the tolerance scaled by dd[1].
    const double c10 = c[1];
    EXPECT_NEAR(dd[1], d[1] - c10 * c10 / d[0], 1e-12 * (1 + std::fabs(dd[1])));
  }
}

}  // namespace
