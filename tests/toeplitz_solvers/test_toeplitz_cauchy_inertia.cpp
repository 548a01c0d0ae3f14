// Eigenvalue counts below a shift: dtsysv_neg (Cauchy-like pivots on worker
// threads) and dtsy_neg_lev (Durbin recursion), against the known spectrum
// of the (2, −1) matrix and dense LAPACK counts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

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
  // σ = 1 leaves the zero matrix: the first pivot of each half is exactly 0
  // and counts; the 0/0 multipliers after it make the later pivots NaN,
  // which do not.
  EXPECT_EQ(dtsysv_neg(shifted(t, 1.0)), 2);
  // Input column untouched.
  const vec keep = random_spd_column(n, 3);
  vec copy = keep;
  dtsysv_neg(copy);
  EXPECT_EQ(copy, keep);
}

TEST(EigenvalueCounts, NonFiniteInputGivesACountNotACrash) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const index_t n = 100;
  for (double bad : {nan, inf, -inf}) {
    for (index_t pos : {index_t{0}, index_t{1}, n - 1}) {
      vec t = random_spd_column(n, 9);
      t[pos] = bad;
      const std::int32_t c = dtsysv_neg(t);
      EXPECT_GE(c, 0);
      EXPECT_LE(c, n);
      const std::int32_t d = lev(t);
      EXPECT_GE(d, 0);
      EXPECT_LE(d, n);
    }
  }
  // A NaN shift leaves every pivot NaN: none is negative.
  EXPECT_EQ(lev(shifted(random_spd_column(n, 9), nan)), 0);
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
