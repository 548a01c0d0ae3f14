// The solves that store no factor: stoepsv and the first column of the
// inverse, against dense LAPACK solves and spectra, on every kind of
// matrix the elimination meets (positive definite, indefinite, a half that
// fails the trust test, n + 1 prime, the smallest orders), bitwise the same
// for every thread count, far below the memory a factor would take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/toeplitz_products/gokh_sement_lib.hpp"
#include "symtoep/toeplitz_solvers/bordered_solve.hpp"
#include "symtoep/toeplitz_solvers/inverse_column.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"
#include "transforms/memory_limit.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using toeplitz_cauchy::solve_report;
using toeplitz_cauchy::stoepsv;
using vec = std::vector<double>;
constexpr double eps = std::numeric_limits<double>::epsilon();

struct threads_guard {
  explicit threads_guard(std::int32_t k) : saved(threadsnumber::num_threads) {
    threadsnumber::num_threads = k;
  }
  ~threads_guard() { threadsnumber::num_threads = saved; }
  std::int32_t saved;
};

// Random symmetric column with a dominant-free diagonal: indefinite.
vec indefinite_column(index_t n, std::uint64_t seed) { return random_vector(n, seed, -1.0, 1.0); }

// T − σ·I with σ the (1,1) entry of the odd half of S·T·S: the first pivot
// of that half vanishes, the elimination without pivoting breaks down.
vec first_odd_pivot_zero(vec t) {
  const index_t n = static_cast<index_t>(t.size());
  vec lo((n + 1) / 2), le(n / 2), dox((n + 1) / 2), de(n / 2), g1o((n + 1) / 2),
      g2o((n + 1) / 2), g1e(n / 2), g2e(n / 2);
  toeplitz_cauchy::cauchy_toep_generators(cdvec(t), lo, le, dox, de, g1o, g2o, g1e, g2e);
  t[0] -= dox[0];
  return t;
}

// The same with the first pivots of both halves vanishing: t(2) moved so
// that the halves' (1,1) entries agree (both are linear in t), then the
// shift by that entry.
vec both_first_pivots_zero(vec t) {
  const index_t n = static_cast<index_t>(t.size());
  const auto gap = [n](const vec& c) {
    vec lo((n + 1) / 2), le(n / 2), dox((n + 1) / 2), de(n / 2), g1o((n + 1) / 2),
        g2o((n + 1) / 2), g1e(n / 2), g2e(n / 2);
    toeplitz_cauchy::cauchy_toep_generators(cdvec(c), lo, le, dox, de, g1o, g2o, g1e, g2e);
    return dox[0] - de[0];
  };
  vec unit(n, 0.0);
  unit[1] = 1.0;
  t[1] -= gap(t) / gap(unit);
  return first_odd_pivot_zero(t);
}

double abs_sum(const vec& t) {
  double s = 0;
  for (double v : t) s += std::abs(v);
  return s;
}

// ‖b − T·x‖∞ / (ν·‖x‖∞ + ‖b‖∞) by the dense matrix, ν = Σ|t(k)|.
double backward_error(const vec& t, const vec& x, const vec& b) {
  const index_t n = static_cast<index_t>(t.size());
  const vec tx = dense_matvec(dense_toeplitz(cdvec(t)), n, x);
  double r = 0, xn = 0, bn = 0;
  for (index_t i = 0; i < n; ++i) {
    r = std::max(r, std::abs(b[i] - tx[i]));
    xn = std::max(xn, std::abs(x[i]));
    bn = std::max(bn, std::abs(b[i]));
  }
  return r / (abs_sum(t) * xn + bn);
}

// ‖T⁻¹‖₂ from the dense spectrum.
double inverse_norm(const vec& t) {
  const index_t n = static_cast<index_t>(t.size());
  double smallest = std::numeric_limits<double>::infinity();
  for (double v : sym_eigenvalues(dense_toeplitz(cdvec(t)), n))
    smallest = std::min(smallest, std::abs(v));
  return 1.0 / smallest;
}

vec laplace(index_t n) {
  vec t(n, 0.0);
  t[0] = 2.0;
  t[1] = -1.0;
  return t;
}

TEST(StoepsvBordered, MatchesDenseOnEveryKind) {
  const struct {
    const char* name;
    vec t;
    int pivoted;  // halves that fail the trust test and are solved with pivoting
  } cases[] = {
      {"spd 64", random_spd_column(64, 81), 0},
      {"kms 1001", matrices::family("kms:1001:0.5"), 0},
      {"indefinite 65", indefinite_column(65, 82), 0},
      {"indefinite 300", indefinite_column(300, 83), 0},
      {"n + 1 = 101 prime", indefinite_column(100, 84), 0},
      {"n + 1 = 103 prime", indefinite_column(102, 85), 0},
      {"order 4", {4.0, 1.0, -0.5, 0.25}, 0},
      {"order 5", {1.0, 2.0, 0.5, -1.0, 0.25}, 0},
      {"first odd pivot zero, 120", first_odd_pivot_zero(random_spd_column(120, 86)), 1},
      {"first odd pivot zero, kms 201", first_odd_pivot_zero(matrices::family("kms:201:0.9")),
       1},
      {"both first pivots zero, 150", both_first_pivots_zero(random_spd_column(150, 88)), 2},
      {"both first pivots zero, 151", both_first_pivots_zero(indefinite_column(151, 89)), 2},
      {"(2, -1) of order 1000", laplace(1000), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const index_t n = static_cast<index_t>(c.t.size());
    const vec b = random_vector(n, 87);
    const vec ref = dense_solve(dense_toeplitz(cdvec(c.t)), n, b);
    const double kappa = abs_sum(c.t) * inverse_norm(c.t);
    // Refined (the first column of the inverse carried as a third
    // right-hand side, the corrections through the Gohberg–Semencul form)
    // and not.
    for (std::int32_t nref : {0, 2}) {
    vec first;
    for (std::int32_t threads : {1, 3, 7}) {
      threads_guard k(threads);
      vec bb = b, x(n, 0.0);
      solve_report rep;
      stoepsv(cdvec(c.t), bb, dvec(x), nref, &rep);
      EXPECT_EQ(bb, b);  // with x given, b is left alone
      if (first.empty()) first = x;
      EXPECT_TRUE(x == first) << "threads " << threads << " nref " << nref;  // bitwise
      EXPECT_EQ(rep.breakdown, c.pivoted > 0);
      EXPECT_EQ(rep.pivoted_halves, c.pivoted);
      EXPECT_LE(backward_error(c.t, x, b), 8.0 * eps * std::sqrt(double(n)));
      EXPECT_LE(rel_err(x, ref), 1e2 * eps * kappa + 1e-15);
      // The estimate lies below ν·‖T⁻¹‖₂ and not far below it.
      EXPECT_LE(rep.condition, kappa * (1 + 1e-8));
      EXPECT_GE(rep.condition, kappa / 50);
    }
    }
  }
}

// The exact solution 1, 2, …, n of the (2, −1) matrix: the right-hand side
// is (0, …, 0, n + 1); refinement takes the error to what the condition
// number allows (SciPy's recursion is 1.1e-10 off at order 10 000).
TEST(StoepsvBordered, SecondDifferenceWithExactSolution) {
  for (index_t n : {index_t{1000}, index_t{10000}}) {
    const vec t = laplace(n);
    vec b(n, 0.0), x(n);
    b[n - 1] = double(n + 1);
    solve_report rep;
    stoepsv(cdvec(t), b, dvec(x), 2, &rep);
    double err = 0;
    for (index_t i = 0; i < n; ++i) err = std::max(err, std::abs(x[i] - double(i + 1)));
    // κ∞ of the (2, −1) matrix is about n²/2: the error bound n²·ε·n.
    EXPECT_LT(err / double(n), 4.0 * double(n) * double(n) * eps) << n;
    EXPECT_LE(rep.backward_error, 4 * eps) << n;
  }
}

// The singular column (2, 2, 1, 0, …) of SciPy's tests: an estimate above
// 1/(n·ε), which the fronts turn into a warning.
TEST(StoepsvBordered, SingularColumnHasAHugeConditionEstimate) {
  for (index_t n : {index_t{6}, index_t{102}, index_t{1002}}) {
    vec t(n, 0.0), b(n, 1.0), x(n);
    t[0] = 2.0;
    t[1] = 2.0;
    t[2] = 1.0;
    solve_report rep;
    stoepsv(cdvec(t), b, dvec(x), 0, &rep);
    EXPECT_GT(rep.condition, 1.0 / (double(n) * eps)) << n;
  }
}

// A solve of order 20 000 (a factor would take 800 MB) with 96 MB to spare
// (400 MB under AddressSanitizer, whose quarantine keeps freed blocks).
TEST(StoepsvBordered, FarBelowTheMemoryOfAFactor) {
  const index_t n = 20000;
  const vec t = matrices::family("kms:20000:0.5");
  vec b(n, 1.0), x(n, 0.0);
  threads_guard k(1);  // no thread stacks inside the limit
  solve_report rep;
  // The transforms' plans of this order, which live on, made first.
  stoepsv(cdvec(t), b, dvec(x), 0, &rep);
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::uint64_t headroom = std::uint64_t{400} << 20;
#else
  constexpr std::uint64_t headroom = std::uint64_t{96} << 20;
#endif
  rep = solve_report{};
  {
    address_space_limit limit(headroom);
    if (!limit.ok()) GTEST_SKIP() << "the address space limit cannot be set here";
    stoepsv(cdvec(t), b, dvec(x), 0, &rep);
  }
  EXPECT_LE(rep.backward_error, 1e-14);
  EXPECT_LT(rep.condition, 10.0);
}

TEST(InverseColumn, MatchesDenseAndServesTheGohbergSemenculForm) {
  const struct {
    const char* name;
    vec t;
    double sigma;
  } cases[] = {
      {"kms 300 below its spectrum", matrices::family("kms:300:0.5"), 0.2},
      {"kms 301 inside its spectrum", matrices::family("kms:301:0.5"), 1.2},
      {"indefinite 257", indefinite_column(257, 91), 0.05},
      {"order 4", {4.0, 1.0, -0.5, 0.25}, 1.0},
      {"first odd pivot zero, 120", first_odd_pivot_zero(random_spd_column(120, 92)), 0.0},
      {"both first pivots zero, 121", both_first_pivots_zero(random_spd_column(121, 94)), 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const index_t n = static_cast<index_t>(c.t.size());
    vec shifted = c.t;
    shifted[0] -= c.sigma;
    vec e1(n, 0.0);
    e1[0] = 1.0;
    const vec ref = dense_solve(dense_toeplitz(cdvec(shifted)), n, e1);
    const double norm_inv = inverse_norm(shifted);
    vec first;
    for (std::int32_t threads : {1, 4}) {
      threads_guard k(threads);
      vec x(n, 0.0);
      toeplitz_cauchy::inverse_column_report rep;
      EXPECT_EQ(toeplitz_cauchy::dtsy_inverse_column(cdvec(c.t), c.sigma, dvec(x), &rep), 0);
      if (first.empty()) first = x;
      EXPECT_TRUE(x == first) << "threads " << threads;
      EXPECT_LE(rep.refinement_steps, 2);
      EXPECT_LE(rep.backward_error, 4 * eps);
      EXPECT_LE(backward_error(shifted, x, e1), 8 * eps);  // the dense residual's own rounding
      EXPECT_LE(rel_err(x, ref), 1e3 * eps * abs_sum(shifted) * norm_inv);
      EXPECT_LE(rep.inverse_norm, norm_inv * (1 + 1e-8));
      EXPECT_GE(rep.inverse_norm, norm_inv / 50);
      EXPECT_NEAR(rep.condition, abs_sum(shifted) * rep.inverse_norm, 1e-12 * rep.condition);
      // Without the condition probe (the eigensolvers' column): the same
      // bits and the same way through the elimination, the estimate ‖x‖₂
      // (a lower bound still, below the probe's).
      vec bare(n, 0.0);
      toeplitz_cauchy::inverse_column_report brep;
      EXPECT_EQ(toeplitz_detail::inverse_column(cdvec(c.t), c.sigma, dvec(bare), &brep, 0, false),
                0);
      EXPECT_TRUE(bare == x) << "threads " << threads;
      EXPECT_EQ(brep.breakdown, rep.breakdown);
      EXPECT_EQ(brep.pivoted_halves, rep.pivoted_halves);
      EXPECT_EQ(brep.refinement_steps, rep.refinement_steps);
      EXPECT_LE(brep.inverse_norm, rep.inverse_norm);
    }
    // The form of T⁻¹ from the column solves another system.
    const vec b = random_vector(n, 93);
    vec bb = b, y(n, 0.0);
    gokh_sement_lib::gokh_sement(first, bb, std::nullopt, dvec(y), logical_true);
    const vec want = dense_solve(dense_toeplitz(cdvec(shifted)), n, b);
    EXPECT_LE(rel_err(y, want), 1e4 * eps * abs_sum(shifted) * norm_inv);
  }
}

TEST(InverseColumn, BadArgumentsAndSingularMatrices) {
  const vec t = matrices::family("kms:40:0.5");
  vec x(40, 7.0), short_x(39, 7.0), small(3, 7.0);
  EXPECT_EQ(capture_stdout([&] {
              EXPECT_EQ(toeplitz_cauchy::dtsy_inverse_column(cdvec(t), 0.0, dvec(short_x)), -3);
            }),
            " dtsy_inverse_column error: Dimension error.\n");
  EXPECT_EQ(short_x, vec(39, 7.0));
  EXPECT_EQ(capture_stdout([&] {
              EXPECT_EQ(toeplitz_cauchy::dtsy_inverse_column(cdvec(vec(3, 1.0)), 0.0,
                                                             dvec(small)),
                        -3);
            }),
            " dtsy_inverse_column error: dimension must be greater than 4.\n");
  EXPECT_EQ(small, vec(3, 7.0));
  toeplitz_cauchy::inverse_column_report rep;
  EXPECT_EQ(toeplitz_cauchy::dtsy_inverse_column(
                cdvec(t), std::numeric_limits<double>::quiet_NaN(), dvec(x), &rep),
            -1);
  EXPECT_TRUE(std::isnan(x[0]));
  // T − σ·I = 0: nothing to invert.
  vec identity(40, 0.0);
  identity[0] = 2.5;
  EXPECT_EQ(toeplitz_cauchy::dtsy_inverse_column(cdvec(identity), 2.5, dvec(x), &rep), -1);
  EXPECT_EQ(rep.condition, std::numeric_limits<double>::infinity());
}

}  // namespace
