// Eigenvalue counts below a shift: dtsysv_neg (Cauchy-like pivots on worker
// threads) and dtsy_neg_lev (Durbin recursion), against the known spectrum
// of the (2, −1) matrix and dense LAPACK counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/toeplitz_solvers/count_bounds.hpp"
#include "symtoep/toeplitz_solvers/count_diagonal.hpp"
#include "symtoep/toeplitz_solvers/diagcauchy.hpp"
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

// Both methods at sigma, with the report.
std::int32_t cauchy_below(const vec& t, double sigma) {
  return toeplitz_cauchy::dtsysv_neg_below(t, sigma);
}
std::int32_t levinson_below(const vec& t, double sigma) {
  return eigen_toep::dtsy_neg_lev_below(static_cast<std::int32_t>(t.size()), t, sigma);
}

// On or beyond the Gershgorin bounds t(1) ± R the count is known: 0 at or
// below the lower one, n at or above the upper one (where I + J has its
// eigenvalue n + 1, which counts as below as a zero pivot does); c·I keeps
// 0 at σ = c.  σ = 3 for kms 0.5 of order 2000 lies 2⁻¹⁰⁷³ above the bound
// (its entries vanish from 2⁻¹⁰⁷⁴ on), which only the exact sums decide.
TEST(EigenvalueCounts, GershgorinBoundsDecideWithoutElimination) {
  const index_t n = 2000;
  const vec lap = matrices::family("laplace:2000");
  const vec kms = matrices::family("kms:2000:0.5");
  vec ipj(50, 1.0);
  ipj[0] = 2.0;  // I + J: 1 (49 times) and 51; R = 49
  vec ci(40, 0.0);
  ci[0] = 2.5;
  // Row sums beyond the largest double (2e308) and of subnormals (2⁻¹⁰⁷³):
  // only the exact sums can place σ against t(1) ± R there.
  const vec huge = {1e308, -1e308, 0.0, 0.0, 0.0};
  const double tiny = 0x1.0p-1074;
  const vec sub = {0.0, tiny, 0.0, 0.0, 0.0};
  const std::optional<std::int32_t> inside;
  const struct {
    const char* name;
    const vec* t;
    double sigma;
    std::optional<std::int32_t> known;
  } cases[] = {
      {"(2, -1) at its lower bound 0", &lap, 0.0, 0},
      {"(2, -1) below it", &lap, -1e-300, 0},
      {"(2, -1) just inside", &lap, 1e-300, inside},
      {"(2, -1) at its upper bound 4", &lap, 4.0, std::int32_t{2000}},
      {"(2, -1) just inside 4", &lap, std::nextafter(4.0, 0.0), inside},
      {"kms at 3, above its bound", &kms, 3.0, std::int32_t{2000}},
      {"kms just below 3", &kms, std::nextafter(3.0, 0.0), inside},
      {"kms at its lower bound", &kms, -1.0 + 0x1.0p-1073, 0},
      {"I + J at n + 1", &ipj, 51.0, std::int32_t{50}},
      {"I + J below n + 1", &ipj, std::nextafter(51.0, 0.0), inside},
      {"I + J at its lower bound", &ipj, -47.0, 0},
      {"2.5·I at 2.5", &ci, 2.5, 0},
      {"2.5·I above", &ci, std::nextafter(2.5, 3.0), std::int32_t{40}},
      {"huge entries at t(1) − R = −1e308", &huge, -1e308, 0},
      {"huge entries just inside", &huge, std::nextafter(-1e308, 0.0), inside},
      {"huge entries, t(1) + R = 3e308 beyond every double", &huge,
       std::numeric_limits<double>::max(), inside},
      {"subnormal entries at t(1) + R", &sub, 2 * tiny, std::int32_t{5}},
      {"subnormal entries inside", &sub, tiny, inside},
      {"subnormal entries at t(1) − R", &sub, -2 * tiny, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toeplitz_detail::count_by_bounds(*c.t, c.sigma), c.known);
    if (!c.known) continue;
    EXPECT_EQ(cauchy_below(*c.t, c.sigma), *c.known);
    EXPECT_EQ(levinson_below(*c.t, c.sigma), *c.known);
  }
  (void)n;
}

// Order 10⁶ on the extremes of the symbol: T positive definite, its
// smallest eigenvalue 1e-11 (the count at 0 was 2), and every eigenvalue
// of kms 0.5 below 3 (the count was 999 999), both decided by the bounds.
TEST(EigenvalueCounts, OrderOneMillionOnTheExtremesOfTheSymbol) {
  const vec lap = matrices::family("laplace:1000000");
  EXPECT_EQ(cauchy_below(lap, 0.0), 0);
  EXPECT_EQ(levinson_below(lap, 0.0), 0);
  const vec kms = matrices::family("kms:1000000:0.5");
  EXPECT_EQ(cauchy_below(kms, 3.0), 1000000);
  EXPECT_EQ(levinson_below(kms, 3.0), 1000000);
}

// t(k) = Σ a_j·cos(2π b_j·(k − 1)): positive semidefinite of rank 2m.
vec cosine_sum(index_t n, int m, std::uint64_t seed) {
  std::mt19937_64 r(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  vec a(m), b(m), t(static_cast<std::size_t>(n), 0.0);
  for (int j = 0; j < m; ++j) {
    a[j] = 0.5 + u(r);
    b[j] = 0.5 * u(r);
  }
  for (index_t k = 0; k < n; ++k)
    for (int j = 0; j < m; ++j) t[k] += a[j] * std::cos(2.0 * std::numbers::pi * b[j] * double(k));
  return t;
}

// Counts near a multiple eigenvalue and at rank-deficient semidefinite
// columns, where the count with pivoting used to be taken untested and was
// wrong (its node differences cancelled near the ends of the spectrum, and
// pivots just above zero counted as non-positive): right, or refused —
// never another number.  The (2, −1) shift lies 1e-14 below λ11 (the count
// was 11, the closed form 10); I + J of order 10⁴ 2.2e-7 above its
// eigenvalue 1 of multiplicity n − 1 (9998 for 9999); the cosine sums of
// rank 80 at ±ν·1e-10 and −ν·1e-8 (9917 for 9920 at 1e-10).
TEST(EigenvalueCounts, RightOrRefusedNearMultipleAndSemidefinite) {
  const vec lap = matrices::family("laplace:100");
  vec ipj(10000, 1.0);
  ipj[0] = 2.0;
  const vec psd = cosine_sum(10000, 40, 1);
  double nu = 0.0;
  for (double x : psd) nu += std::fabs(x);
  const struct {
    const char* name;
    const vec* t;
    double sigma;
    std::int32_t truth;
    bool may_refuse;
  } cases[] = {
      {"(2, -1) 1e-14 below an eigenvalue", &lap, 0.11593147306001174, 10, true},
      {"I + J 2.2e-7 above its multiple eigenvalue", &ipj, 1.0000002220668094, 9999, false},
      {"I + J 1e-4 below it", &ipj, 1.0 - 1e-4, 0, false},
      {"rank 80 at 1e-10·ν", &psd, 1e-10 * nu, 9920, true},
      {"rank 80 at -1e-10·ν", &psd, -1e-10 * nu, 0, true},
      {"rank 80 at -1e-8·ν", &psd, -1e-8 * nu, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool levinson : {false, true}) {
      const std::int32_t k = levinson ? levinson_below(*c.t, c.sigma) : cauchy_below(*c.t, c.sigma);
      if (c.may_refuse && k == toeplitz_cauchy::count_refused) continue;
      EXPECT_EQ(k, c.truth) << (levinson ? "levinson" : "cauchy");
    }
  }
  // The lines of the plain routines when a count is refused.
  const vec shifted_psd = shifted(psd, 1e-10 * nu);
  std::int32_t k = 0;
  const std::string out = capture_stdout([&] { k = dtsysv_neg(shifted_psd); });
  if (k == toeplitz_cauchy::count_refused)
    EXPECT_EQ(out, " dtsysv_neg error: the count with pivoting was not trusted.\n");
  else
    EXPECT_EQ(k, 9920);
}

// The counts' diagonal of S·T·S to a few units of rounding of Σ|t| at every
// j, the first and last ones too, where diagc's sine series divided by
// sin(jπ/(n+1)) magnifies its rounding by up to n/π.  The (2, −1) matrix
// has S·T·S = diag(2 − 2cos(jπ/(n+1))); orders below and above the sine
// transform's trial length take both of its routes.
TEST(EigenvalueCounts, DiagonalExactToRoundingAtTheEndsOfTheSpectrum) {
  for (index_t n : {index_t{30}, index_t{200}, index_t{4097}, index_t{20000}}) {
    vec t(static_cast<std::size_t>(n), 0.0);
    t[0] = 2.0;
    t[1] = -1.0;
    vec d(static_cast<std::size_t>(n)), plain(static_cast<std::size_t>(n));
    toeplitz_detail::diagonal_by_cosines(t, d);
    diagcauchy::diagc(t, plain);
    const long double pi = std::numbers::pi_v<long double>;
    double worst = 0.0, worst_plain = 0.0;
    for (index_t j = 1; j <= n; ++j) {
      const long double exact = 2.0L - 2.0L * std::cos(pi * j / static_cast<long double>(n + 1));
      worst = std::max(worst, static_cast<double>(std::fabs(d[j - 1] - exact)));
      worst_plain = std::max(worst_plain, static_cast<double>(std::fabs(plain[j - 1] - exact)));
    }
    const double eps = std::numeric_limits<double>::epsilon();
    EXPECT_LT(worst, 4 * 3.0 * eps) << "order " << n;  // Σ|t| = 3
    // A random column against the same sums in long double.
    const vec r = random_vector(n, 17);
    vec dr(static_cast<std::size_t>(n));
    toeplitz_detail::diagonal_by_cosines(r, dr);
    double nu = 0.0;
    for (double x : r) nu += std::fabs(x);
    if (n <= 4097) {
      double err = 0.0;
      for (index_t j = 1; j <= n; j += (n > 300 ? 37 : 1)) {
        long double s = r[0];
        for (index_t p = 1; p < n; ++p) {
          const long double a = pi * j / static_cast<long double>(n + 1);
          s += 2.0L / (n + 1) * r[p] *
               ((n - p) * std::cos(a * p) + std::sin(a * (p + 1)) / std::sin(a));
        }
        err = std::max(err, static_cast<double>(std::fabs(dr[j - 1] - s)));
      }
      EXPECT_LT(err, 8 * eps * nu) << "random, order " << n;
    }
    if (n >= 200) EXPECT_GT(worst_plain, worst) << "order " << n;
  }
}

}  // namespace
