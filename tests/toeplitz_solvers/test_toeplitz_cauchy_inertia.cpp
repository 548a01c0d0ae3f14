// Eigenvalue counts below a shift: dtsysv_neg (Cauchy-like pivots on worker
// threads) and dtsy_neg_lev (Durbin recursion), against the known spectrum
// of the (2, −1) matrix and dense LAPACK counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <limits>
#include <numbers>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using eigen_toep::dtsy_neg_lev;
using toeplitz_cauchy::dtsysv_neg;
using vec = std::vector<double>;

vec shifted(vec t, double sigma) {
  t[0] -= sigma;
  return t;
}

std::int32_t lev(const vec& t) { return dtsy_neg_lev(static_cast<std::int32_t>(t.size()), t); }

// Eigenvalue j (1-based) of the (2, −1) matrix of order n.
double tridiag_eig(index_t n, index_t j) {
  return 2.0 - 2.0 * std::cos(std::numbers::pi * double(j) / double(n + 1));
}

TEST(EigenvalueCounts, TridiagonalBetweenNeighbouringEigenvalues) {
  for (index_t n : {5, 92, 185, 1000}) {
    SCOPED_TRACE(n);
    vec t(n, 0.0);
    t[0] = 2.0;
    t[1] = -1.0;
    // Every gap for the smaller orders; a sample, ends included, for 1000.
    std::vector<index_t> js;
    if (n < 1000)
      for (index_t j = 0; j <= n; ++j) js.push_back(j);
    else
      js = {0, 1, 2, 17, 250, 499, 500, 501, 777, 998, 999, 1000};
    for (index_t j : js) {
      const double lo = j == 0 ? -1.0 : tridiag_eig(n, j);
      const double hi = j == n ? 5.0 : tridiag_eig(n, j + 1);
      // Not the midpoint: around σ = 2 the midpoint would make every odd
      // leading minor of T − σI singular, which the recursion cannot pass.
      const vec w = shifted(t, lo + 0.37 * (hi - lo));
      EXPECT_EQ(dtsysv_neg(w), j) << "j=" << j;
      EXPECT_EQ(lev(w), j) << "j=" << j;
    }
  }
}

TEST(EigenvalueCounts, AgreeWithDenseCountsOnRandomMatrices) {
  for (index_t n : {4, 5, 8, 13, 40, 91, 92, 93, 150, 199}) {
    SCOPED_TRACE(n);
    for (int kind = 0; kind < 2; ++kind) {
      // An SPD column and a general random one (indefinite).
      const vec t = kind == 0 ? random_spd_column(n, 300 + n) : random_vector(n, 700 + n);
      const vec a = dense_toeplitz(cdvec(t));
      const vec w = sym_eigenvalues(a, n);
      // Shifts halfway between neighbouring eigenvalues, and outside.
      for (index_t j : {index_t{0}, n / 3, n / 2, n - 1, n}) {
        const double sigma = j == 0   ? w[0] - 1.0
                             : j == n ? w[n - 1] + 1.0
                                      : 0.5 * (w[j - 1] + w[j]);
        const vec ws = shifted(t, sigma);
        EXPECT_EQ(dtsysv_neg(ws), j) << "kind " << kind << " sigma " << sigma;
        EXPECT_EQ(lev(ws), j) << "kind " << kind << " sigma " << sigma;
      }
    }
  }
}

TEST(EigenvalueCounts, IdentityAndExactZeroPivot) {
  const index_t n = 10;
  vec t(n, 0.0);
  t[0] = 1.0;
  EXPECT_EQ(dtsysv_neg(shifted(t, 0.5)), 0);
  EXPECT_EQ(dtsysv_neg(shifted(t, 1.5)), n);
  EXPECT_EQ(lev(shifted(t, 0.5)), 0);
  EXPECT_EQ(lev(shifted(t, 1.5)), n);
  // σ = 1 leaves the zero matrix: every eigenvalue equals σ, none lies
  // below it.
  EXPECT_EQ(dtsysv_neg(shifted(t, 1.0)), 0);
  EXPECT_EQ(lev(shifted(t, 1.0)), 0);
  // Input column untouched.
  const vec keep = random_spd_column(n, 3);
  vec copy = keep;
  dtsysv_neg(copy);
  EXPECT_EQ(copy, keep);
}

TEST(EigenvalueCounts, NonFiniteInputIsRefusedWithAStatus) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const index_t n = 100;
  for (double bad : {nan, inf, -inf}) {
    for (index_t pos : {index_t{0}, index_t{1}, n - 1}) {
      vec t = random_spd_column(n, 9);
      t[pos] = bad;
      std::int32_t c = 0, d = 0;
      EXPECT_EQ(capture_stdout([&] { c = dtsysv_neg(t); }),
                " dtsysv_neg error: an entry of t is not finite.\n");
      EXPECT_EQ(c, toeplitz_cauchy::count_failed);
      EXPECT_EQ(capture_stdout([&] { d = lev(t); }),
                " dtsy_neg_lev error: an entry of t is not finite.\n");
      EXPECT_EQ(d, toeplitz_cauchy::count_failed);
    }
    // A shift that is not a number cannot be counted either (no line).
    const vec t = random_spd_column(n, 9);
    EXPECT_EQ(toeplitz_cauchy::dtsysv_neg_below(t, bad), toeplitz_cauchy::count_failed);
    EXPECT_EQ(eigen_toep::dtsy_neg_lev_below(n, t, bad), toeplitz_cauchy::count_failed);
  }
}

// Shifts at and around the (1,1) entry of each Cauchy-like half, where the
// first pivot of that half vanishes, and around t(1), where the first pivot
// of the recursion does: every count equals the dense one, and at the
// point itself the method says it broke down (and counted again).
TEST(EigenvalueCounts, SweepAroundTheFirstPivotOfEachHalfAndOfTheRecursion) {
  using toeplitz_cauchy::count_report;
  using toeplitz_cauchy::on_breakdown;
  for (const char* family_text : {"kms:300:0.9", "random:301:5"}) {
    SCOPED_TRACE(family_text);
    const vec t = matrices::family(family_text);
    const index_t n = static_cast<index_t>(t.size());
    const vec a = dense_toeplitz(cdvec(t));
    const vec w = sym_eigenvalues(a, n);
    vec lam(n), d(n), g(2 * n);
    toeplitz_cauchy::cauchy_toep_generators(
        t, dvec(lam.data(), (n + 1) / 2), dvec(lam.data() + (n + 1) / 2, n / 2),
        dvec(d.data(), (n + 1) / 2), dvec(d.data() + (n + 1) / 2, n / 2),
        dvec(g.data(), (n + 1) / 2), dvec(g.data() + n, (n + 1) / 2),
        dvec(g.data() + (n + 1) / 2, n / 2), dvec(g.data() + n + (n + 1) / 2, n / 2));
    const struct {
      const char* what;
      double point;
    } points[] = {{"odd half (1,1)", d[0]}, {"even half (1,1)", d[(n + 1) / 2]}, {"t(1)", t[0]}};
    for (const auto& p : points) {
      for (double rel : {0.0, 0x1.0p-52, -0x1.0p-52, 1e-14, -1e-14, 1e-12, -1e-12, 1e-10, -1e-10,
                         1e-8, -1e-8, 1e-6, -1e-6}) {
        const double sigma = p.point * (1.0 + rel);
        double gap = 1e300;
        for (double x : w) gap = std::min(gap, std::abs(x - sigma));
        ASSERT_GT(gap, 1e-9) << p.what << " " << rel;  // the dense count is sure
        const auto truth = static_cast<std::int32_t>(
            std::lower_bound(w.begin(), w.end(), sigma) - w.begin());
        count_report rc, rl;
        EXPECT_EQ(toeplitz_cauchy::dtsysv_neg_below(t, sigma, on_breakdown::recount, &rc), truth)
            << p.what << " " << rel;
        EXPECT_EQ(eigen_toep::dtsy_neg_lev_below(static_cast<std::int32_t>(n), t, sigma,
                                                 on_breakdown::recount, &rl),
                  truth)
            << p.what << " " << rel;
        if (rel == 0.0) {
          count_report& at = std::string(p.what) == "t(1)" ? rl : rc;
          EXPECT_TRUE(at.breakdown) << p.what;
        }
      }
    }
  }
}

// Below order 4 the recursion's second method is the closed form of the
// eigenvalues; each column makes the first pivot zero.
TEST(EigenvalueCounts, SmallOrdersWithAZeroFirstPivot) {
  const struct {
    vec t;
    std::int32_t below_zero;
  } cases[] = {
      {{0.0, 1.0}, 1},        // ±1
      {{0.0, 1.0, 0.5}, 2},   // −1/2, (1/2 ± √33/2)/2
      {{0.0, 1.0, 1.0}, 2},   // −1, (1 ± 3)/2
      {{0.0, -2.0, 3.0}, 2},  // −3, (3 ± √41)/2
  };
  for (const auto& c : cases) {
    const auto n = static_cast<std::int32_t>(c.t.size());
    toeplitz_cauchy::count_report how;
    EXPECT_EQ(eigen_toep::dtsy_neg_lev_below(n, c.t, 0.0, toeplitz_cauchy::on_breakdown::recount,
                                             &how),
              c.below_zero)
        << c.t[1] << " " << c.t.size();
    EXPECT_TRUE(how.breakdown);
    EXPECT_EQ(count_below(dense_toeplitz(cdvec(c.t)), n, 0.0), c.below_zero);
    EXPECT_EQ(eigen_toep::dtsy_neg_lev_below(n, c.t, 0.0, toeplitz_cauchy::on_breakdown::report),
              toeplitz_cauchy::count_untrusted);
  }
}

TEST(EigenvalueCounts, OrdersBelowFourEndTheProcessInsteadOfCounting) {
  end_handler_guard guard;
  for (index_t n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    vec t(n, 0.0);
    t[0] = 2.0;
    std::string out;
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(dtsysv_neg(t), process_end);
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" dtsysv_neg error: dimension must be greater than 4.\n"),
              std::string::npos);
  }
}

}  // namespace
