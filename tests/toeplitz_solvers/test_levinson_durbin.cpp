// Durbin recursion: worked values, the vector identity (T − σI)·v = (−f, 0…),
// the derivative against a difference quotient, small orders and strides.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using eigen_toep::dtsy_levdur;
using eigen_toep::dtsy_neg_lev;
using vec = std::vector<double>;

// The result is the number of negative pivots met while the recursion runs over the leading n-by-n
// Toeplitz matrix, so each case can be checked by elimination on paper.
TEST(DtsyNegLev, WorkedValuesAndSmallOrders) {
  EXPECT_EQ(dtsy_neg_lev(2, vec{1.0, 2.0}), 1);  // pivots 1, −3
  // The pivots are 2, 3/2 and 4/3, so none is counted.
  EXPECT_EQ(dtsy_neg_lev(3, vec{2.0, 1.0, 0.0}), 0);
  EXPECT_EQ(dtsy_neg_lev(1, vec{-0.5}), 1);  // the single pivot is t(1)
  EXPECT_EQ(dtsy_neg_lev(1, vec{0.5}), 0);
  // A pivot of exactly zero does not count as negative.
  EXPECT_EQ(dtsy_neg_lev(1, vec{0.0}), 0);
  EXPECT_EQ(dtsy_neg_lev(0, vec{}), 0);
  // An order of zero or less gives 0, even when the column has entries.
  EXPECT_EQ(dtsy_neg_lev(-3, vec{1.0}), 0);
  // Only the first n entries are read.
  EXPECT_EQ(dtsy_neg_lev(2, vec{1.0, 2.0, 1e300}), 1);
}

TEST(DtsyNegLev, StridedColumnAndShortColumn) {
  const index_t n = 60;
  const vec t = random_vector(n, 5);
  // The gaps hold 1e300, so a read that ignores the stride would meet huge values instead of t.
  vec wide(3 * n, 1e300);
  for (index_t i = 0; i < n; ++i) wide[3 * i] = t[i];
  vec rev(t.rbegin(), t.rend());
  const std::int32_t c = dtsy_neg_lev(n, t);
  EXPECT_EQ(dtsy_neg_lev(n, cdvec(wide.data(), n, 3)), c);
  EXPECT_EQ(dtsy_neg_lev(n, cdvec(rev).reversed()), c);
  // By Sylvester's law of inertia, a symmetric matrix with nonzero pivots has as many negative
  // pivots as negative eigenvalues, which makes the dense matrix an independent check.
  EXPECT_EQ(c, count_below(dense_toeplitz(cdvec(t)), n, 0.0));

  // A short column ends the process: no status can pass for a count.
  symtoep::testing::end_handler_guard guard;
  // EXPECT_THROW sits inside the captured call so that the exception stops there and the printed
  // line can still be compared.
  EXPECT_EQ(capture_stdout([&] { EXPECT_THROW(dtsy_neg_lev(n + 1, t), symtoep::process_end); }),
            " dtsy_neg_lev error: Dimension error.\n");
}

TEST(DtsyLevdur, WorkedValues) {
  double f = 0, df = 0;
  vec v(3, 0.0);
  // The leading determinants of orders 3 and 2 are 4 and 3, hence f = 4/3. The derivative is −v·v
  // = −(1 + 4/9 + 1/9) = −14/9.
  dtsy_levdur(3, vec{2.0, 1.0, 0.0}, 0.0, f, df, v);
  EXPECT_NEAR(f, 4.0 / 3.0, 1e-15);
  EXPECT_NEAR(df, -1.0 - 5.0 / 9.0, 1e-15);
  // A tolerance of zero demands exactly −1, the fixed first entry of v.
  EXPECT_NEAR(v[0], -1.0, 0.0);
  EXPECT_NEAR(v[1], 2.0 / 3.0, 1e-15);
  EXPECT_NEAR(v[2], -1.0 / 3.0, 1e-15);

  dtsy_levdur(3, vec{1.0, 0.0, 0.0}, 0.5, f, df, v);
  EXPECT_EQ(f, 0.5);
  EXPECT_EQ(df, -1.0);
  EXPECT_EQ(v, (vec{-1.0, 0.0, 0.0}));

  // σ = 2 gives d = 0: no report, non-finite outputs.
  std::string out = capture_stdout([&] { dtsy_levdur(3, vec{2.0, 1.0, 0.0}, 2.0, f, df, v); });
  EXPECT_EQ(out, "");
  EXPECT_FALSE(std::isfinite(f));
  EXPECT_FALSE(std::isfinite(v[1]));
}

TEST(DtsyLevdur, VectorIdentityAndDerivative) {
  for (index_t n : {2, 3, 10, 57}) {
    SCOPED_TRACE(n);
    const vec t = random_spd_column(n, 80 + n);
    const double sigma = 0.3;
    double f = 0, df = 0;
    // v strided in a larger array.
    vec vs(2 * n, 0.0);
    dtsy_levdur(static_cast<std::int32_t>(n), t, sigma, f, df, dvec(vs.data(), n, 2));
    vec v(n);
    for (index_t i = 0; i < n; ++i) v[i] = vs[2 * i];
    vec ts = t;
    // The whole diagonal of a Toeplitz matrix comes from t[0], so this one subtraction forms T −
    // σI.
    ts[0] -= sigma;
    const vec tv = dense_matvec(dense_toeplitz(cdvec(ts)), n, v);
    EXPECT_NEAR(tv[0], -f, 1e-12 * std::abs(t[0]));
    for (index_t i = 1; i < n; ++i) EXPECT_NEAR(tv[i], 0.0, 1e-12 * std::abs(t[0]));
    // f = det(Tₙ − σI)/det(Tₙ₋₁ − σI) and its derivative.
    const double h = 1e-6;
    double fp = 0, fm = 0, dummy = 0;
    vec w(n);
    dtsy_levdur(static_cast<std::int32_t>(n), t, sigma + h, fp, dummy, w);
    dtsy_levdur(static_cast<std::int32_t>(n), t, sigma - h, fm, dummy, w);
    // The central difference has a truncation error of order h² and a rounding error of order
    // eps·|f|/h, so the tolerance is far looser than for the identity above.
    EXPECT_NEAR(df, (fp - fm) / (2 * h), 1e-6 * (1.0 + std::abs(df)));
    // No negative pivot confirms that the shift by σ left the matrix positive definite.
    EXPECT_EQ(dtsy_neg_lev(static_cast<std::int32_t>(n), ts), 0);
  }
}

TEST(DtsyLevdur, SmallOrdersAndShortArrays) {
  double f = 7, df = 7;
  vec v{9.0, 9.0};
  // With one pivot, f = 3 − 1 = 2, and only the first entry of v is written; the 9 after it must
  // survive.
  dtsy_levdur(1, vec{3.0}, 1.0, f, df, v);
  EXPECT_EQ(f, 2.0);
  EXPECT_EQ(df, -1.0);
  EXPECT_EQ(v, (vec{-1.0, 9.0}));

  v = {9.0};
  dtsy_levdur(0, vec{}, 1.0, f, df, v);
  EXPECT_TRUE(std::isnan(f));  // no pivot exists
  EXPECT_TRUE(std::isnan(df));
  EXPECT_EQ(v, vec{9.0});

  // n = 2: φ(1,1) = t(2)/d, f = (1 − φ²)·d.
  v = {0.0, 0.0};
  // Here d = 1 and φ = 2, so f = (1 − 4)·1 = −3, v = (−1, 2) and df = −(1 + 4) = −5.
  dtsy_levdur(2, vec{1.0, 2.0}, 0.0, f, df, v);
  EXPECT_EQ(f, -3.0);
  EXPECT_EQ(df, -5.0);
  EXPECT_EQ(v, (vec{-1.0, 2.0}));

  // Two entries of v cannot hold order 3. Unlike dtsy_neg_lev, the routine prints its line and
  // returns, with f and v2 keeping these marker values.
  f = df = 7;
  vec v2(2, 9.0);
  EXPECT_EQ(capture_stdout([&] { dtsy_levdur(3, vec{2.0, 1.0, 0.0}, 0.0, f, df, v2); }),
            " dtsy_levdur error: Dimension error.\n");
  EXPECT_EQ(f, 7.0);
  EXPECT_EQ(v2, vec(2, 9.0));
}

}  // namespace
