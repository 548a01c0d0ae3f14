// The split Lanczos eigensolver against dense LAPACK on even orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/eigensolvers/dtsyeig_nlanc.hpp"
#include "symtoep/eigensolvers/split_lanczos.hpp"
#include "symtoep/eigensolvers/toeplitz_small.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::eigen_toep;
using symtoep::testing::capture_stdout;
using symtoep::testing::dense_matvec;
using symtoep::testing::dense_toeplitz;
using symtoep::testing::sym_eigenvalues;

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double sentinel = -12345.0;

struct run_result {
  std::int32_t status = 0;
  std::vector<double> values;  // the returned ones
  std::vector<double> vectors; // n × status, column-major
  std::string out;
};

// dtsyeig_nlanc with outputs sized for `wanted` pairs plus a guard column
// and a guard value, which must survive.
run_result solve(const std::vector<double>& t, double a, double b, std::int32_t wanted,
                 double tol, shift_operator op = shift_operator::gs) {
  const auto n = static_cast<std::int32_t>(t.size());
  const index_t cols = std::max(wanted, 0);
  std::vector<double> val(static_cast<std::size_t>(cols + 1), sentinel);
  std::vector<double> vec(static_cast<std::size_t>(n * (cols + 1)), sentinel);
  run_result r;
  r.out = capture_stdout([&] {
    r.status = dtsyeig_nlanc(n, t, a, b, wanted, tol, dvec(val.data(), cols),
                             dmat(vec.data(), n, cols, n), nullptr, op);
  });
  EXPECT_EQ(val[cols], sentinel);
  for (index_t i = 0; i < n; ++i) EXPECT_EQ(vec[cols * n + i], sentinel);
  if (r.status > 0) {
    r.values.assign(val.begin(), val.begin() + r.status);
    r.vectors.assign(vec.begin(), vec.begin() + index_t{r.status} * n);
  }
  return r;
}

std::vector<double> eigenvalues_in(const std::vector<double>& t, double a, double b) {
  const auto w = sym_eigenvalues(dense_toeplitz(t), static_cast<index_t>(t.size()));
  std::vector<double> in;
  for (double x : w)
    if (a <= x && x < b) in.push_back(x);
  return in;
}

// Every returned pair: an eigenvalue in [a, b) of the dense spectrum, a
// residual ≤ bound·‖T‖, the symmetry of its group, orthonormal columns; the
// symmetric group first, each group in ascending 1/(λ − σ), σ the shift
// used.
void check_pairs(const std::vector<double>& t, double a, double b, const run_result& r,
                 double bound = 1e-12) {
  const auto n = static_cast<index_t>(t.size());
  const auto dense = dense_toeplitz(t);
  const double norm = dtsy_norminf(t), sigma = dtsyeig_nlanc_last_info().sigma;
  const auto all = sym_eigenvalues(dense, n);
  int group = +1;  // +1 while the columns are symmetric
  for (index_t c = 0; c < r.status; ++c) {
    const double lambda = r.values[c];
    EXPECT_LE(a, lambda);
    EXPECT_LT(lambda, b);
    const double nearest = *std::min_element(all.begin(), all.end(), [&](double x, double y) {
      return std::fabs(x - lambda) < std::fabs(y - lambda);
    });
    EXPECT_NEAR(lambda, nearest, 1e-10 * norm) << c;
    std::vector<double> x(r.vectors.begin() + c * n, r.vectors.begin() + (c + 1) * n);
    const auto tx = dense_matvec(dense, n, x);
    double res = 0;
    for (index_t i = 0; i < n; ++i) res += (tx[i] - lambda * x[i]) * (tx[i] - lambda * x[i]);
    EXPECT_LE(std::sqrt(res), bound * norm) << "pair " << c << " lambda " << lambda;
    const bool sym = std::fabs(x[0] - x[n - 1]) <= std::fabs(x[0] + x[n - 1]);
    if (!sym) group = -1;
    EXPECT_EQ(sym ? +1 : -1, group) << "antisymmetric column before a symmetric one: " << c;
    for (index_t i = 0; i < n; ++i) ASSERT_EQ(x[n - 1 - i], group * x[i]) << c << ", " << i;
    const bool prev_sym = c > 0 && std::fabs(r.vectors[(c - 1) * n] - r.vectors[c * n - 1]) <=
                                       std::fabs(r.vectors[(c - 1) * n] + r.vectors[c * n - 1]);
    if (c > 0 && prev_sym == sym) {
      EXPECT_LE(1 / (r.values[c - 1] - sigma), 1 / (lambda - sigma)) << c;
    }
    for (index_t d = 0; d <= c; ++d) {
      double dot = 0;
      for (index_t i = 0; i < n; ++i) dot += x[i] * r.vectors[d * n + i];
      EXPECT_NEAR(dot, c == d ? 1.0 : 0.0, 1e-12) << c << ", " << d;
    }
  }
}

struct matrix_case {
  const char* name;
  std::vector<double> t;
  double a, b;
  double residual = 1e-12;  // bound on ‖T·x − λ·x‖ / ‖T‖
};

std::vector<matrix_case> matrices() {
  std::vector<double> indefinite = symtoep::testing::random_vector(240, 77, -1.0, 1.0);
  return {
      {"kms", symtoep::matrices::family("kms:200:0.5"), 1.0, 1.4},
      {"laplace", symtoep::matrices::family("laplace:300"), 0.5, 0.6},
      // The solves of this indefinite T − σI have a backward error of a few
      // hundred ε (no pivoting inside the halves), and the residuals of the
      // pairs follow it: up to 2e-12·‖T‖ here.
      {"random indefinite", indefinite, -0.4, 0.3, 4e-12},
      {"order 4", {3.0, 1.0, 0.5, 0.25}, 0.0, 10.0},
  };
}

TEST(DtsyeigNlanc, AllEigenpairsOfTheIntervalAgainstDenseLapack) {
  for (const auto& m : matrices()) {
    random_seed(5);
    const auto want = eigenvalues_in(m.t, m.a, m.b);
    ASSERT_GE(want.size(), 3u) << m.name;
    const auto r = solve(m.t, m.a, m.b, static_cast<std::int32_t>(want.size()), 1e-14);
    ASSERT_EQ(r.status, static_cast<std::int32_t>(want.size())) << m.name << r.out;
    EXPECT_EQ(r.out, "") << m.name;
    check_pairs(m.t, m.a, m.b, r, m.residual);
    auto got = r.values;
    std::sort(got.begin(), got.end());
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(got[i], want[i], 1e-10 * dtsy_norminf(m.t)) << m.name << " " << i;
    // Steps are taken in whole tests: 10, 15, … or the last one allowed.
    const std::int32_t steps = dtsyeig_nlanc_steps();
    EXPECT_TRUE(steps == static_cast<std::int32_t>(m.t.size() / 2) || (steps >= 10 && steps % 5 == 0))
        << m.name << " " << steps;
  }
  EXPECT_EQ(eigen_toep_time(), 0.0);
}

// The shift comes from the part of [a, b) where eigenvalues can lie: on
// kms:300:0.5, [0.30, 0.3345) holds the 11 lowest eigenvalues, all above
// 1/3, and its middle 0.317 saw them as 11 values of (T − σI)⁻¹ within
// 5 % of each other: the Krylov spaces ran out ("Restart needed!!!") after
// 52 steps.  And nothing depends on the scale of T: kms:200:0.5 times
// 1e-300 … 1e300 on a scaled interval gives the pairs of the unscaled one
// (the reorthogonalization's threshold is absolute inside the iteration,
// which runs on the column brought to a unit scale).
TEST(DtsyeigNlanc, ShiftInsideTheSpectrumAndAnyScale) {
  struct scaled_case {
    std::string name;
    const char* family_text;
    double scale, a, b;
    std::int32_t max_steps;
  };
  std::vector<scaled_case> cases = {
      {"kms:300:0.5 on [0.30, 0.3345)", "kms:300:0.5", 1.0, 0.30, 0.3345, 25}};
  for (double scale : {1e-300, 1e-200, 1e-8, 1e8, 1e200, 1e300})
    cases.push_back({"kms:200:0.5 scaled", "kms:200:0.5", scale, 1.0, 1.4, 200});
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " by " << c.scale);
    auto t = symtoep::matrices::family(c.family_text);
    auto want = eigenvalues_in(t, c.a, c.b);
    ASSERT_GE(want.size(), 10u);
    for (double& x : t) x *= c.scale;
    for (double& x : want) x *= c.scale;
    random_seed(5);
    const auto r =
        solve(t, c.a * c.scale, c.b * c.scale, static_cast<std::int32_t>(want.size()), 1e-13);
    ASSERT_EQ(r.status, static_cast<std::int32_t>(want.size())) << r.out;
    EXPECT_EQ(r.out, "");
    auto got = r.values;
    std::sort(got.begin(), got.end());
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(got[i] / c.scale, want[i] / c.scale, 1e-12) << i;
    // The residuals relative to ‖T‖ (formed on T/scale: no overflow).
    const auto n = static_cast<index_t>(t.size());
    std::vector<double> unit = t;
    for (double& x : unit) x /= c.scale;
    const auto dense = dense_toeplitz(unit);
    for (std::int32_t j = 0; j < r.status; ++j) {
      std::vector<double> x(r.vectors.begin() + j * n, r.vectors.begin() + (j + 1) * n);
      const auto tx = dense_matvec(dense, n, x);
      double res = 0;
      for (index_t i = 0; i < n; ++i) {
        const double d = tx[i] - r.values[j] / c.scale * x[i];
        res += d * d;
      }
      EXPECT_LE(std::sqrt(res), 1e-12 * dtsy_norminf(unit)) << j;
    }
    EXPECT_LE(dtsyeig_nlanc_steps(), c.max_steps);
  }
}

// t(1) = 2u₀ − 1, t(k+1) = (2u_k − 1)/k^power: an indefinite column that
// decays slowly, on which the factor of T − σI without pivoting inside its
// halves is often inaccurate or breaks down.
std::vector<double> decaying_column(index_t n, std::uint64_t seed, double power = 1.0) {
  auto t = symtoep::testing::random_vector(n, seed, -1.0, 1.0);
  for (index_t k = 1; k < n; ++k) t[k] /= std::pow(double(k), power);
  return t;
}

// Intervals whose middle gives a factor of T − σI that breaks down or whose
// plain solves are inaccurate.  The pairs of such solves have had residuals
// of 1.3e-11 (a decaying column of order 300) and 3.5e-3 (KMS, σ the (1,1)
// entry of the odd half of S·T·S, 1.6e-4 from every eigenvalue) of ‖T‖.
// Now σ moves inside [a, b), or the pairs of the plain solves fail the
// residual check and the iteration runs again with refined solves, or a
// tolerance whose trigger the first solve's backward error passes refines
// them from step 1.  Where every shift tried breaks down (the 1/√k column
// of order 1000), the third is kept and its solves are refined.
TEST(DtsyeigNlanc, BrokenDownOrInaccurateFactorsAreMovedOrRefined) {
  enum class expect { moved, rerun, refined, kept_refined };
  struct factor_case {
    const char* name;
    std::vector<double> t;
    double a, b, tol;
    expect what;
  };
  // The 20 eigenvalues around the middle of the spectrum, the ends in gaps.
  auto middle20 = [](const std::vector<double>& t, double& a, double& b) {
    const auto n = static_cast<index_t>(t.size());
    const auto w = sym_eigenvalues(dense_toeplitz(t), n);
    a = 0.5 * (w[n / 2 - 11] + w[n / 2 - 10]);
    b = 0.5 * (w[n / 2 + 9] + w[n / 2 + 10]);
  };
  const auto lin21 = decaying_column(300, 21), lin84 = decaying_column(300, 84);
  const auto root1 = decaying_column(1000, 9, 0.5);
  double a21 = 0, b21 = 0, a84 = 0, b84 = 0, a1 = 0, b1 = 0;
  middle20(lin21, a21, b21);
  middle20(lin84, a84, b84);
  middle20(root1, a1, b1);
  // (entry − h + entry + h)/2 = entry, the interval inside the spectrum's
  // range (1/19, 19), so that the middle is the shift.
  const double entry = 18.988490927387936, h = 0x1p-7;
  const std::vector<factor_case> cases = {
      {"decaying column, seed 21: breakdown at the middle", lin21, a21, b21, 1e-14, expect::moved},
      {"decaying column, seed 84: inaccurate factor", lin84, a84, b84, 1e-14, expect::rerun},
      {"the same with tol 1e-15: refined from step 1", lin84, a84, b84, 1e-15, expect::refined},
      {"1/sqrt(k) column of order 1000: every shift breaks down", root1, a1, b1, 1e-14,
       expect::kept_refined},
      {"kms:1200:0.9 at the (1,1) entry of the odd half", symtoep::matrices::family("kms:1200:0.9"),
       entry - h, entry + h, 1e-14, expect::moved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto want = eigenvalues_in(c.t, c.a, c.b);
    ASSERT_GE(want.size(), 1u);
    // The form at the same interval: no factor to break down, one run.
    random_seed(5);
    const auto g = solve(c.t, c.a, c.b, static_cast<std::int32_t>(want.size()), c.tol);
    ASSERT_EQ(g.status, static_cast<std::int32_t>(want.size())) << g.out;
    EXPECT_EQ(g.out, "");
    check_pairs(c.t, c.a, c.b, g);
    EXPECT_EQ(dtsyeig_nlanc_last_info().op.used, shift_operator::gs);
    EXPECT_EQ(dtsyeig_nlanc_last_info().reruns, 0);

    random_seed(5);
    const auto r = solve(c.t, c.a, c.b, static_cast<std::int32_t>(want.size()), c.tol,
                         shift_operator::factor);
    ASSERT_EQ(r.status, static_cast<std::int32_t>(want.size())) << r.out;
    EXPECT_EQ(r.out, "");
    check_pairs(c.t, c.a, c.b, r);
    const auto& info = dtsyeig_nlanc_last_info();
    EXPECT_EQ(info.rejected, 0);
    EXPECT_LE(info.worst_residual, 1e-12 * dtsy_norminf(c.t));
    EXPECT_EQ(info.reruns, c.what == expect::rerun ? 1 : 0);
    if (c.what == expect::moved) {
      EXPECT_GE(info.breakdowns, 1);
      EXPECT_GE(info.factorizations, 2);
      EXPECT_NE(info.sigma, (c.a + c.b) / 2);
      EXPECT_LE(c.a, info.sigma);
      EXPECT_LT(info.sigma, c.b);
      EXPECT_EQ(info.solves, info.steps);
    } else if (c.what == expect::kept_refined) {
      EXPECT_EQ(info.breakdowns, 3);
      EXPECT_EQ(info.factorizations, 3);
      EXPECT_NE(info.sigma, (c.a + c.b) / 2);
      EXPECT_GE(info.refinement_steps, 1);
      EXPECT_GE(info.solves, 2 * std::int64_t{info.steps});
    } else {
      EXPECT_EQ(info.factorizations, 1);
      EXPECT_EQ(info.sigma, (c.a + c.b) / 2);
      EXPECT_GT(info.backward_error, 1e-13);
      EXPECT_EQ(info.refinement_steps, 1);
      // Two solves a step, and for the rerun the plain steps of the first run before them.
      EXPECT_GE(info.solves, 2 * std::int64_t{info.steps});
    }
  }
}

// The residual check of the accepted pairs on one-step fixtures: a single
// basis vector, the upper half of an eigenvector of the (2, −1) matrix of
// order 8 (v_j(i) = sin(ijπ/9)·√(2/9); odd j symmetric, even j
// antisymmetric), with its eigenvalue or a value 1e-9 off.
TEST(DtsyeigNlanc, ResidualCheckOfTheAcceptedPairs) {
  const index_t n = 8, k = 4;
  const auto t = symtoep::matrices::family("laplace:8");
  auto eigenvalue = [](int j) { return 2.0 - 2.0 * std::cos(j * std::numbers::pi / 9.0); };
  struct check_case {
    const char* name;
    int j_s, j_a;         // eigenvectors of the two processes
    double off_s, off_a;  // added to their eigenvalues
    double theta_max;     // scale of the estimates: the bound grows with θmax·|λ − σ|
    std::int32_t over;
    bool keep_s, keep_a;
  };
  const double sigma = 1.0, bound = 1e-13;
  const std::vector<check_case> cases = {
      {"exact pairs are kept", 1, 2, 0, 0, 1.0, 0, true, true},
      {"a symmetric value off by 1e-9", 3, 2, 1e-9, 0, 1.0, 1, false, true},
      {"an antisymmetric value off by 1e-9", 3, 4, 0, 1e-9, 1.0, 1, true, false},
      {"both off, but far from sigma for the estimates' scale", 1, 2, 1e-9, 1e-9, 1e5, 0, true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> vs(k), va(k), zs{1.0}, za{1.0}, ths{eigenvalue(c.j_s) + c.off_s},
        tha{eigenvalue(c.j_a) + c.off_a}, y(n), z(n);
    for (index_t i = 0; i < k; ++i) {
      vs[i] = std::sin(double((i + 1) * c.j_s) * std::numbers::pi / 9.0) * std::sqrt(2.0 / 9.0);
      va[i] = std::sin(double((i + 1) * c.j_a) * std::numbers::pi / 9.0) * std::sqrt(2.0 / 9.0);
    }
    std::vector<logical> cs{logical_true}, ca{logical_true};
    split_lanczos::process ps, pa;
    ps.V = dmat(vs, k, 1);
    pa.V = dmat(va, k, 1);
    ps.Z = dmat(zs, 1, 1);
    pa.Z = dmat(za, 1, 1);
    ps.theta = ths;
    pa.theta = tha;
    ps.c = cs;
    pa.c = ca;
    ps.m = pa.m = 1;
    ps.theta_max = pa.theta_max = c.theta_max;
    double worst = -1;
    EXPECT_EQ(split_lanczos::check_pairs(ps, pa, 1, t, sigma, bound, y, z, worst), c.over);
    EXPECT_EQ(is_true(cs[0]), c.keep_s);
    EXPECT_EQ(is_true(ca[0]), c.keep_a);
    EXPECT_GE(worst, 0.0);
    EXPECT_LE(worst, c.theta_max > 1 ? 1e-8 : 1e-15);
  }
}

TEST(DtsyeigNlanc, SurplusPairsKeepTheNearestAndWriteNothingMore) {
  const auto t = symtoep::matrices::family("laplace:300");
  const double a = 0.2, b = 1.0, sigma = 0.6;
  const auto in = eigenvalues_in(t, a, b);  // about 40
  for (std::int32_t wanted : {1, 3, 6}) {
    random_seed(11);
    const auto r = solve(t, a, b, wanted, 1e-14);
    ASSERT_EQ(r.status, wanted) << r.out;
    check_pairs(t, a, b, r);
    // No returned value is farther from σ than a nearer eigenvalue left out
    // by more than one position: the kept ones are the nearest accepted.
    auto by_distance = in;
    std::sort(by_distance.begin(), by_distance.end(), [&](double x, double y) {
      return std::fabs(x - sigma) < std::fabs(y - sigma);
    });
    for (double v : r.values)
      EXPECT_LE(std::fabs(v - sigma), std::fabs(by_distance[2 * wanted] - sigma) + 1e-12);
  }
}

TEST(DtsyeigNlanc, MultipleEigenvalueAndInvariantStartSpaces) {
  // T = 3·I: every vector is an eigenvector, so each Krylov space is
  // invariant after one step.
  std::vector<double> t(40, 0.0);
  t[0] = 3.0;
  random_seed(3);
  const auto r = solve(t, 2.0, 5.0, 6, 1e-12);
  ASSERT_EQ(r.status, 6) << r.out;
  check_pairs(t, 2.0, 5.0, r);
  for (double v : r.values) EXPECT_NEAR(v, 3.0, 1e-13);
}

TEST(DtsyeigNlanc, OutcomesWithoutPairs) {
  const auto t = symtoep::matrices::family("kms:40:0.5");
  struct outcome_case {
    std::int32_t wanted;
    double a, b, tol;
    std::int32_t status;
    const char* line;
  };
  const std::vector<outcome_case> cases = {
      {1, 1.0, 1.4, 0.0, -3, " Restart needed!!!\n"},    // tol 0 accepts nothing
      {30, 1.0, 1.4, 1e-10, -3, " Restart needed!!!\n"}, // the whole half spaces hold fewer
      {0, 1.0, 1.4, 1e-10, 0, ""},
      {-14, 1.0, 1.4, 1e-10, 0, ""},
      {-15, 1.0, 1.4, 1e-10, 0, ""},  // no step at all
      // Outside the spectrum's range: nothing to look for, and no line.
      {4, 50.0, 60.0, 1e-10, 0, ""},
  };
  for (const auto& c : cases) {
    random_seed(1);
    const auto r = solve(t, c.a, c.b, c.wanted, c.tol);
    EXPECT_EQ(r.status, c.status) << c.wanted;
    EXPECT_EQ(r.out, c.line) << c.wanted;
  }
}

TEST(DtsyeigNlanc, ArgumentErrorsLeaveOutputsUntouched) {
  const auto t8 = symtoep::matrices::family("kms:8:0.5");
  const std::vector<double> t7(t8.begin(), t8.begin() + 7), t2{2.0, 1.0}, t0;
  std::vector<double> val(8, sentinel), vec(8 * 8, sentinel);
  const std::string sizes =
      " Arrays autoval and autovec must be, at least, of size n_autov_in and n*n_autov_in!\n";
  struct error_case {
    std::int32_t n;
    const std::vector<double>* t;
    index_t nval, rows, cols;
    std::int32_t wanted;
    std::string line;
  };
  const std::vector<error_case> cases = {
      {7, &t7, 2, 7, 2, 2, " Only problems with even n can be solved!\n"},
      {8, &t7, 2, 8, 2, 2, " Array T must be of size n!\n"},
      {6, &t8, 2, 6, 2, 2, " Array T must be of size n!\n"},
      {8, &t8, 1, 8, 2, 2, sizes},
      {8, &t8, 2, 8, 1, 2, sizes},
      {8, &t8, 2, 4, 4, 2, sizes},  // enough entries, but not n rows
      {2, &t2, 2, 2, 2, 1, " Only problems with n >= 4 can be solved!\n"},
      {0, &t0, 2, 0, 2, 1, " Only problems with n >= 4 can be solved!\n"},
  };
  for (const auto& c : cases) {
    std::int32_t status = 0;
    const std::string out = capture_stdout([&] {
      status = dtsyeig_nlanc(c.n, *c.t, 1.0, 2.0, c.wanted, 1e-10, dvec(val.data(), c.nval),
                             dmat(vec.data(), c.rows, c.cols, std::max<index_t>(c.rows, 1)));
    });
    EXPECT_EQ(status, -1) << c.line;
    EXPECT_EQ(out, c.line);
  }
  EXPECT_EQ(val, std::vector<double>(8, sentinel));
  EXPECT_EQ(vec, std::vector<double>(64, sentinel));
}

}  // namespace
