// dtsyeig against dense LAPACK on matrices with known or dense-checked
// spectra; the shift test; the argument checks; pieces of a sliced
// spectrum with an eigenvalue on their common end; the factor's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/eigensolvers/arnoldi_locking.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"
#include "transforms/memory_limit.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using vec = std::vector<double>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double sentinel = -4321.0;

// 2 − 2·cos(kπ/(n+1)), k = 1 … n: the eigenvalues of the (2, −1) matrix.
vec laplace_spectrum(index_t n) {
  vec w(static_cast<std::size_t>(n));
  for (index_t k = 1; k <= n; ++k)
    w[k - 1] = 2.0 - 2.0 * std::cos(std::numbers::pi * double(k) / double(n + 1));
  return w;
}

struct eig_result {
  std::int32_t count = 0;
  vec values, vectors;  // ncv entries, n × ncv (sentinels beyond the pairs)
  std::string out;      // standard output of the call
};

eig_result run(const vec& t, double a, double b, std::optional<std::int32_t> ncv = {},
               std::optional<std::int32_t> maxit = {}, std::optional<double> tol = {},
               eigen_toep::shift_operator op = eigen_toep::shift_operator::gs) {
  const auto n = static_cast<index_t>(t.size());
  const index_t k = std::min<index_t>(ncv.value_or(std::min<index_t>(n, 100)), n);
  eig_result r;
  r.values.assign(static_cast<std::size_t>(k), sentinel);
  r.vectors.assign(static_cast<std::size_t>(n * k), sentinel);
  r.count = 99;
  r.out = capture_stdout([&] {
    eigen_toep::dtsyeig(static_cast<std::int32_t>(n), t, a, b, dmat(r.vectors, n, k), r.values,
                        r.count, tol, ncv, maxit, nullptr, op);
  });
  return r;
}

// The pairs returned: ascending, inside (a, b], each eigenvalue within
// 1e-12·‖T‖ of a dense one, residuals ≤ 1e-12·‖T‖, orthonormal to 1e-12,
// the entries beyond the pairs untouched.  Returns the dense eigenvalues
// matched, in order.
vec check_pairs(const vec& t, const vec& dense, double a, double b, const eig_result& r) {
  const auto n = static_cast<index_t>(t.size());
  const index_t k = std::abs(r.count);
  const double norm = eigen_toep::dtsy_norminf(t), tol = 1e-12 * norm;
  vec matched;
  for (index_t i = 0; i < k; ++i) {
    const double lam = r.values[i];
    EXPECT_TRUE(a < lam && lam <= b) << "eigenvalue " << lam << " outside (a, b]";
    if (i > 0) {
      EXPECT_LE(r.values[i - 1], lam) << "not ascending at " << i;
    }
    const auto near = std::min_element(dense.begin(), dense.end(), [&](double x, double y) {
      return std::abs(x - lam) < std::abs(y - lam);
    });
    EXPECT_LE(std::abs(*near - lam), tol) << "eigenvalue " << lam;
    matched.push_back(*near);
    vec v(r.vectors.begin() + i * n, r.vectors.begin() + (i + 1) * n), tv(n);
    conv_lib::conv(t, v, tv);
    double res = 0;
    for (index_t j = 0; j < n; ++j) res += (tv[j] - lam * v[j]) * (tv[j] - lam * v[j]);
    EXPECT_LE(std::sqrt(res), tol) << "residual of " << lam;
    for (index_t l = 0; l <= i; ++l) {
      double d = 0;
      for (index_t j = 0; j < n; ++j) d += r.vectors[j + l * n] * v[j];
      EXPECT_NEAR(d, l == i ? 1.0 : 0.0, 1e-12) << "columns " << l << ", " << i;
    }
  }
  for (std::size_t i = static_cast<std::size_t>(k); i < r.values.size(); ++i)
    EXPECT_EQ(r.values[i], sentinel);
  EXPECT_TRUE(std::all_of(r.vectors.begin() + k * n, r.vectors.end(),
                          [](double x) { return x == sentinel; }));
  return matched;
}

vec dense_in(const vec& dense, double a, double b) {
  vec w;
  for (double x : dense)
    if (a < x && x <= b) w.push_back(x);
  return w;
}

// A random indefinite column (entries of both signs, not dominant).
vec indefinite_column(index_t n) { return random_vector(n, 2024, -1.0, 1.0); }

// The columns of the interval tests with their dense spectra, made once:
// laplace:200, kms:300:0.6, a random indefinite column of order 150, and an
// indefinite column of order 1000 decaying as 1/√k, whose eigenvalues lie
// close together in the middle of its spectrum, where the pairs must stay
// orthogonal on plain solves (no breakdown at that midpoint).
struct matrix_set {
  vec lap, lw, kms, kw, rnd, rw, root, qw;
};
const matrix_set& test_matrices() {
  static const matrix_set m = [] {
    matrix_set s;
    s.lap = matrices::family("laplace:200");
    s.lw = laplace_spectrum(200);
    s.kms = matrices::family("kms:300:0.6");
    s.kw = sym_eigenvalues(dense_toeplitz(s.kms), 300);
    s.rnd = indefinite_column(150);
    s.rw = sym_eigenvalues(dense_toeplitz(s.rnd), 150);
    s.root = random_vector(1000, 1, -1.0, 1.0);
    for (index_t k = 1; k < 1000; ++k) s.root[k] /= std::sqrt(double(k));
    s.qw = sym_eigenvalues(dense_toeplitz(s.root), 1000);
    return s;
  }();
  return m;
}

TEST(Dtsyeig, IntervalsAgainstDenseSpectra) {
  struct eig_case {
    std::string name;
    vec t;
    double a, b;              // ends placed in gaps of the spectrum
    std::int32_t ncv = 0;     // 0: default
    bool all = true;          // every eigenvalue of (a, b] must come back
  };
  const auto& [lap, lw, kms, kw, rnd, rw, root, qw] = test_matrices();
  auto gap = [](const vec& w, index_t k) { return 0.5 * (w[k - 1] + w[k]); };  // between λk, λk+1
  const std::vector<eig_case> cases = {
      {"laplace finite", lap, gap(lw, 60), gap(lw, 67)},
      {"laplace no lower end", lap, eigen_toep::no_lower_end, gap(lw, 6)},
      {"laplace no upper end", lap, gap(lw, 195), eigen_toep::no_upper_end},
      {"laplace infinite ends as missing ends", lap, -inf, gap(lw, 4)},
      {"kms finite", kms, gap(kw, 140), gap(kw, 152)},
      {"kms no upper end", kms, gap(kw, 290), inf},
      {"random indefinite finite, across 0", rnd, gap(rw, 70), gap(rw, 80)},
      {"random indefinite no lower end", rnd, eigen_toep::no_lower_end, gap(rw, 5)},
      {"1/sqrt(k) column of order 1000, close pairs in the middle", root, gap(qw, 490),
       gap(qw, 510)},
      {"laplace whole line, ncv = n", matrices::family("laplace:30"), eigen_toep::no_lower_end,
       eigen_toep::no_upper_end, 30},
      {"ncv above n is reduced to n", matrices::family("laplace:20"), -inf, inf, 25},
  };
  using eigen_toep::shift_operator;
  for (const auto& c : cases)
    for (const shift_operator op : {shift_operator::gs, shift_operator::factor}) {
      SCOPED_TRACE(c.name + ", operator " + eigen_toep::shift_operator_name(op));
      random_seed(11);
      const auto n = static_cast<index_t>(c.t.size());
      const vec dense = sym_eigenvalues(dense_toeplitz(c.t), n);
      const eig_result r = run(c.t, c.a, c.b,
                               c.ncv > 0 ? std::optional<std::int32_t>(c.ncv) : std::nullopt, {},
                               {}, op);
      EXPECT_EQ(r.out, "");
      EXPECT_GT(r.count, 0);
      const vec matched = check_pairs(c.t, dense, c.a, c.b, r);
      const vec want = dense_in(dense, std::max(c.a, -1e308), std::min(c.b, 1e308));
      EXPECT_EQ(matched, want) << "missing or repeated eigenvalues";
      const auto& info = eigen_toep::dtsyeig_last_info();
      EXPECT_TRUE(info.finished);
      EXPECT_EQ(info.op.used, op);
      EXPECT_FALSE(info.op.fallback);
      // The form moves a shift where x(1) vanishes (the middle of the
      // (2, −1) matrix's spectrum, 2, for even orders): every other shift
      // is accepted at once.
      std::int32_t refused = 0;
      for (std::int32_t k : info.op.refused) refused += k;
      EXPECT_EQ(info.shift_attempts, 1 + refused);
      EXPECT_EQ(refused, info.op.refused[std::int32_t(eigen_toep::form_refusal::first_entry)]);
      EXPECT_GE(info.locked, r.count);
      EXPECT_GT(info.solves, 0);
    }
}

// The record of the iterations the tests below run without dtsyeig.
eigen_toep::dtsyeig_info direct_record;

// Nothing the solver does depends on the scale of T: the (2, −1) matrix
// times 1e-300 … 1e100 on the whole line (order 40, ncv 40: every pair), a
// half line and a finite interval (order 100), every pair within 1e-12 of
// ‖T‖ of its closed form.  The whole line used to take its shift from
// [0, 1): at 1e-8 eigenvalue errors of 1e-7·‖T‖, at 1e-200 noise beside
// residuals of 1e185, all reported complete.  T = c·I (the zero matrix
// too) is answered exactly: 2.5·I on (2, 2.5] gave 34 of its 40 copies,
// the others rounded above 2.5.
TEST(Dtsyeig, TheScaleOfTheMatrixChangesNothing) {
  auto scaled = [](const char* family_text, index_t n, double scale, vec& t, vec& w) {
    t = matrices::family(family_text);
    w = laplace_spectrum(n);
    for (double& x : t) x *= scale;
    for (double& x : w) x *= scale;
  };
  const vec w1 = laplace_spectrum(100);
  auto gap = [&](index_t k) { return 0.5 * (w1[k - 1] + w1[k]); };
  for (double scale : {1e-300, 1e-200, 1e-12, 1e-8, 1.0, 1e8, 1e100}) {
    struct range_case {
      const char* name;
      const char* family_text;
      index_t n;
      double a, b;
    };
    const std::vector<range_case> cases = {
        {"whole line", "laplace:40", 40, eigen_toep::no_lower_end, eigen_toep::no_upper_end},
        {"half line", "laplace:100", 100, -inf, scale * gap(10)},
        {"finite", "laplace:100", 100, scale * gap(40), scale * gap(50)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " at scale " << scale);
      vec t, w;
      scaled(c.family_text, c.n, scale, t, w);
      random_seed(7);
      const eig_result r = run(t, c.a, c.b, static_cast<std::int32_t>(c.n));
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(check_pairs(t, w, c.a, c.b, r), dense_in(w, std::max(c.a, -1e308), c.b));
    }
  }
  for (const double c : {2.5, 0.0}) {
    SCOPED_TRACE(c);
    vec t(40, 0.0);
    t[0] = c;
    const eig_result r = run(t, c - 0.5, c, 40);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.count, 40);
    EXPECT_EQ(check_pairs(t, vec(40, c), c - 0.5, c, r), vec(40, c));
    EXPECT_EQ(run(t, c, c + 1.0, 40).count, 0);
  }
}

// An interval reaching far beyond the spectrum takes its shift from the
// part where eigenvalues can lie: kms:600:0.5 on (−3, 0.4] (171 of its
// eigenvalues, all above 1/3) used to be shifted at −1.3, where the 171
// values of (T − σI)⁻¹ lie within 3 % of each other, and 20 cycles (6000
// solves) locked none; the half line (−∞, b] of laplace:600 was shifted at
// b.  From the middle of what they hold, one cycle finds them all.
TEST(Dtsyeig, AnIntervalBeyondTheSpectrumTakesItsShiftInside) {
  struct beyond_case {
    std::string name;
    vec t;
    double a, b;
  };
  const std::vector<beyond_case> cases = {
      {"kms:600:0.5 on (-3, 0.4]", matrices::family("kms:600:0.5"), -3.0, 0.4},
      {"laplace:600 on (-inf, 0.59]", matrices::family("laplace:600"), -inf, 0.59},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<index_t>(c.t.size());
    const vec dense = sym_eigenvalues(dense_toeplitz(c.t), n);
    const vec want = dense_in(dense, std::max(c.a, -1e308), c.b);
    ASSERT_GE(want.size(), 150u);
    random_seed(29);
    const eig_result r = run(c.t, c.a, c.b, 300, 20);
    const auto& info = eigen_toep::dtsyeig_last_info();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(check_pairs(c.t, dense, c.a, c.b, r), want);
    EXPECT_EQ(r.count, static_cast<std::int32_t>(want.size()));
    EXPECT_GT(info.sigma, dense.front());
    EXPECT_LT(info.sigma, c.b);
    EXPECT_EQ(info.cycles, 1);
    EXPECT_FALSE(info.restart_limit_reached);
  }
}

// The iteration's problem on the operator `op` for (a, b] at sigma, with
// ncv, maxit, the residual bound and the work vectors (n, n, n + 1 and n
// entries) the caller keeps; its record is direct_record.
eigen_toep::detail::arnoldi_problem problem_for(const vec& t, double a, double b, double sigma,
                                                index_t ncv, std::int32_t maxit,
                                                const eigen_toep::detail::shifted_operator& op,
                                                double residual_bound, vec& v, vec& q, vec& h,
                                                vec& x) {
  eigen_toep::detail::arnoldi_problem pb;
  pb.n = static_cast<index_t>(t.size());
  pb.a = a;
  pb.b = b;
  pb.sigma = sigma;
  pb.tol = 2.220446049250313e-14;
  pb.ncv = ncv;
  pb.maxit = maxit;
  pb.op = &op;
  pb.t = t;
  pb.residual_bound = residual_bound;
  pb.v = v;
  pb.w = q;
  pb.h = h;
  pb.x = x;
  pb.info = &direct_record;
  return pb;
}
// The iteration on the factor of T − σI at the shift dtsyeig takes first
// (midpoint, or the given end of a half line), with the count dtsyeig makes
// or with none: the same operator and random numbers, so the two runs agree
// up to the cycle at which the count ends the first.
struct direct_run {
  eig_result r;
  std::int64_t solves = 0;
  std::int32_t cycles = 0, counted = -1;
  bool stopped = false;
};

direct_run run_direct(const vec& t, double a, double b, bool with_count, std::uint64_t seed) {
  const auto n = static_cast<index_t>(t.size()), nodd = (n + 1) / 2;
  const index_t k = std::min<index_t>(n, 100);
  const double sigma = a == eigen_toep::no_lower_end ? b
                       : b == eigen_toep::no_upper_end ? a
                                                        : std::midpoint(a, b);
  vec s = t;
  s[0] -= sigma;
  vec f(static_cast<std::size_t>(n * nodd)), rr(n), d(n), v(n), q(n), h(n + 1), x(n);
  toeplitz_cauchy::dtsyldl(s, dmat(f, n, nodd));
  eigen_toep::detail::shifted_operator op{cdmat(f, n, nodd), s, 0, rr, d};
  const double scale = std::max(eigen_toep::dtsy_norminf(t), eigen_toep::dtsy_norminf(s));
  eigen_toep::detail::arnoldi_problem pb =
      problem_for(t, a, b, sigma, k, static_cast<std::int32_t>(n), op,
                  10 * 2.220446049250313e-14 * scale, v, q, h, x);
  if (with_count) eigen_toep::detail::count_interval(t, a, b, k, pb.maxit, scale, pb);
  direct_run out;
  out.counted = pb.counted;
  out.r.values.assign(static_cast<std::size_t>(k), sentinel);
  out.r.vectors.assign(static_cast<std::size_t>(n * k), sentinel);
  random_seed(seed);
  EXPECT_EQ(eigen_toep::detail::misptarn(pb, dmat(out.r.vectors, n, k), out.r.values, out.r.count),
            0);
  const auto& info = direct_record;
  out.solves = info.solves;
  out.cycles = info.cycles;
  out.stopped = info.stopped_by_count;
  return out;
}

// Once the locked pairs are as many as the widened interval holds, the
// iteration ends: a cycle fewer than without the count (the one that only
// found nothing more inside), fewer solves, the same pairs.
TEST(Dtsyeig, CountEndsTheIterationWithoutAConfirmationCycle) {
  struct count_case {
    std::string name;
    vec t;
    double a, b;
  };
  auto gap = [](const vec& w, index_t k) { return 0.5 * (w[k - 1] + w[k]); };
  const auto& [lap, lw, kms, kw, rnd, rw, root, qw] = test_matrices();
  const std::vector<count_case> cases = {
      {"laplace, 7 pairs", lap, gap(lw, 60), gap(lw, 67)},
      {"laplace, 40 pairs", lap, gap(lw, 49), gap(lw, 89)},
      {"kms, 12 pairs", kms, gap(kw, 140), gap(kw, 152)},
      {"kms no upper end", kms, gap(kw, 290), eigen_toep::no_upper_end},
      {"laplace no lower end", lap, eigen_toep::no_lower_end, gap(lw, 6)},
      {"random indefinite, across 0", rnd, gap(rw, 70), gap(rw, 80)},
      {"1/sqrt(k) column, close pairs", root, gap(qw, 490), gap(qw, 510)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<index_t>(c.t.size());
    const vec dense = sym_eigenvalues(dense_toeplitz(c.t), n);
    const vec want = dense_in(dense, c.a, c.b);

    random_seed(31);
    const eig_result r = run(c.t, c.a, c.b);
    const auto& info = eigen_toep::dtsyeig_last_info();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(check_pairs(c.t, dense, c.a, c.b, r), want);
    EXPECT_EQ(r.count, static_cast<std::int32_t>(want.size()));
    EXPECT_TRUE(info.stopped_by_count);
    EXPECT_TRUE(info.finished);
    // The widening holds no eigenvalue beside those of (a, b].
    EXPECT_GT(info.widening, 0.0);
    EXPECT_LT(info.widening, 1e-8 * eigen_toep::dtsy_norminf(c.t));
    EXPECT_EQ(info.counted, r.count);

    const direct_run with = run_direct(c.t, c.a, c.b, true, 37);
    const direct_run without = run_direct(c.t, c.a, c.b, false, 37);
    EXPECT_TRUE(with.stopped);
    EXPECT_FALSE(without.stopped);
    EXPECT_EQ(with.counted, static_cast<std::int32_t>(want.size()));
    EXPECT_LT(with.cycles, without.cycles);
    EXPECT_LT(with.solves, without.solves);
    ASSERT_EQ(with.r.count, without.r.count);
    EXPECT_EQ(check_pairs(c.t, dense, c.a, c.b, with.r), want);
    for (index_t i = 0; i < with.r.count; ++i)
      EXPECT_NEAR(with.r.values[i], without.r.values[i], 1e-13 * eigen_toep::dtsy_norminf(c.t));
  }
}

// Eigenvalues on or next to an end of (a, b] (the end a few units of
// rounding from it, or 1e-11 inside or outside, or inside the widening of
// the counts only): the count includes each of them, so the iteration
// cannot end before it is locked, and the pairs returned are exactly those
// whose values lie in (a, b].  An interval whose widening holds no
// eigenvalue ends before any cycle.
TEST(Dtsyeig, EigenvaluesNearAnEndAreLockedBeforeTheCountEndsTheIteration) {
  const index_t n = 120;
  const vec t = matrices::family("laplace:120");
  const vec w = laplace_spectrum(n);
  const vec kms = matrices::family("kms:300:0.6");
  const vec kw = sym_eigenvalues(dense_toeplitz(kms), 300);
  auto ulps = [](double x, int k) {
    for (int i = 0; i < std::abs(k); ++i) x = std::nextafter(x, k < 0 ? -inf : inf);
    return x;
  };
  struct end_case {
    std::string name;
    const vec* t;
    const vec* dense;
    double a, b;
    bool sure;  // every value lies clear of the ends: the exact set comes back
    bool stops = true;  // the count ends the iteration (seeded)
  };
  const std::vector<end_case> cases = {
      {"ends 1e-11 outside λ31 and λ40", &t, &w, w[30] - 1e-11, w[39] + 1e-11, true},
      {"ends 1e-11 inside λ31 and λ40", &t, &w, w[30] + 1e-11, w[39] - 1e-11, true},
      {"b on λ40, a on λ30", &t, &w, w[29], w[39], false},
      {"ends 3 ulps below λ31 and above λ40", &t, &w, ulps(w[30], -3), ulps(w[39], 3), false},
      {"ends 3 ulps above λ31 and below λ40", &t, &w, ulps(w[30], 3), ulps(w[39], -3), false},
      // Counted, but locked only if the iteration meets it: here it does not,
      // and the iteration ends as without the count.
      {"λ30 within the widening below a", &t, &w, w[29] + 1e-9, 0.5 * (w[39] + w[40]), true,
       false},
      {"kms, ends on dense eigenvalues ± 2 ulps", &kms, &kw, ulps(kw[140], -2), ulps(kw[151], 2),
       false},
      {"kms, b 1e-11 above a dense eigenvalue", &kms, &kw, 0.5 * (kw[1] + kw[2]), kw[7] + 1e-11,
       true},
      // The shift b is refused (on an eigenvalue) and moves far below the
      // spectrum; λ8's Ritz value stays above b until it has converged, and
      // the iteration used to end with 7 pairs as if complete.
      {"kms, no lower end, b 1e-11 above λ8", &kms, &kw, eigen_toep::no_lower_end, kw[7] + 1e-11,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    random_seed(41);
    const eig_result r = run(*c.t, c.a, c.b);
    const auto& info = eigen_toep::dtsyeig_last_info();
    EXPECT_EQ(r.out, "");
    EXPECT_GT(r.count, 0);
    EXPECT_EQ(info.stopped_by_count, c.stops);
    EXPECT_FALSE(info.short_of_count);
    const vec got = check_pairs(*c.t, *c.dense, c.a, c.b, r);
    const double norm = eigen_toep::dtsy_norminf(*c.t);
    if (c.sure) {
      EXPECT_EQ(got, dense_in(*c.dense, std::max(c.a, -1e308), c.b));
    } else {
      // An eigenvalue within rounding of an end may come out on either
      // side; every other one of (a, b] comes back.
      vec clear;
      for (double x : dense_in(*c.dense, std::max(c.a, -1e308), c.b))
        if (x - c.a > 1e-12 * norm && c.b - x > 1e-12 * norm) clear.push_back(x);
      for (double x : clear)
        EXPECT_NE(std::find(got.begin(), got.end(), x), got.end()) << "missing " << x;
      EXPECT_LE(got.size(), clear.size() + 2);
    }
  }

  // Between λ50 and λ51, 1e-6 from each: nothing to look for.
  random_seed(43);
  const eig_result none = run(t, w[49] + 1e-6, w[50] - 1e-6);
  const auto& info = eigen_toep::dtsyeig_last_info();
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(info.counted, 0);
  EXPECT_TRUE(info.stopped_by_count);
  EXPECT_TRUE(info.finished);
  EXPECT_EQ(info.cycles, 0);
  EXPECT_EQ(info.solves, 0);
  check_pairs(t, w, w[49] + 1e-6, w[50] - 1e-6, none);
}

TEST(Dtsyeig, MoreThanNcvEigenvaluesAndRestartLimit) {
  const index_t n = 200;
  const vec t = matrices::family("laplace:200");
  const vec w = laplace_spectrum(n);
  const double a = 0.5 * (w[49] + w[50]), b = 0.5 * (w[89] + w[90]);  // 40 eigenvalues
  random_seed(5);
  // ncv = 12: the solver stops when 12 vectors are locked, or when a cycle
  // finds no Ritz value inside; every pair it returns is a genuine,
  // distinct eigenpair of (a, b].  Fewer than 12 against a count of 40 is
  // an answer that may be incomplete: a negative count.
  const eig_result full = run(t, a, b, 12);
  EXPECT_NE(full.count, 0);
  EXPECT_LE(std::abs(full.count), 12);
  EXPECT_EQ(eigen_toep::dtsyeig_last_info().counted, 40);
  EXPECT_EQ(full.count < 0, std::abs(full.count) < 12);
  EXPECT_EQ(eigen_toep::dtsyeig_last_info().short_of_count, std::abs(full.count) < 12);
  const vec got = check_pairs(t, w, a, b, full);
  EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());

  // One restart cycle cannot lock the 40 pairs: a negative count of valid
  // pairs.
  random_seed(5);
  const eig_result cut = run(t, a, b, {}, 1);
  EXPECT_LT(cut.count, 0);
  check_pairs(t, w, a, b, cut);
  EXPECT_FALSE(eigen_toep::dtsyeig_last_info().finished);
  EXPECT_TRUE(eigen_toep::dtsyeig_last_info().restart_limit_reached);
  // One cycle locks the 7 pairs of (λ61, λ68] (and others beside them), and
  // the count proves that nothing else lies inside: complete in one cycle.
  random_seed(5);
  const double a7 = 0.5 * (w[60] + w[61]), b7 = 0.5 * (w[67] + w[68]);
  const eig_result one = run(t, a7, b7, {}, 1);
  EXPECT_EQ(one.count, 7);
  EXPECT_EQ(check_pairs(t, w, a7, b7, one), dense_in(w, a7, b7));
  EXPECT_TRUE(eigen_toep::dtsyeig_last_info().finished);
  EXPECT_TRUE(eigen_toep::dtsyeig_last_info().stopped_by_count);
  EXPECT_FALSE(eigen_toep::dtsyeig_last_info().restart_limit_reached);

  // No cycle at all, and an empty interval: nothing, and no line.
  for (const auto& [lo, hi, maxit] : {std::tuple{a, b, 0}, std::tuple{1.0, 1.0, 100}}) {
    const eig_result none = run(t, lo, hi, {}, maxit);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.out, "");
    check_pairs(t, w, lo, hi, none);
  }
}

// t(1) = 2u₀ − 1, t(k+1) = (2u_k − 1)/k^power: an indefinite column that
// decays slowly, on which the factor of T − σI without pivoting inside its
// halves is often inaccurate or breaks down.
vec decaying_column(index_t n, std::uint64_t seed, double power = 1.0) {
  vec t = random_vector(n, seed, -1.0, 1.0);
  for (index_t k = 1; k < n; ++k) t[k] /= std::pow(double(k), power);
  return t;
}

// The (1,1) entry of the odd half of S·T·S for kms:1200:0.9: the first
// pivot of that half vanishes there, and every shift within about 1e-12 of
// it spoils the elimination without pivoting (its plain solves have a
// backward error of 3e-3), although it lies 1.6e-4 from every eigenvalue.
constexpr double kms_half_entry = 18.988490927387936;

// Intervals whose midpoint gives a factor of T − σI that broke down or
// whose plain solves are inaccurate (backward error 5e-13, 25 times what
// the default tol needs).  The pairs of such solves have had residuals of
// 1.3e-11 (a decaying column of order 300) and 3.5e-3 (KMS) of ‖T‖.  Now
// the shift moves (breakdown), or the pairs of the plain solves fail the
// residual check and the iteration runs again with refined solves, or a
// tolerance whose trigger the test's backward error passes refines them
// from the start; every pair of the interval comes back right.  Where
// every shift tried breaks down (the 1/√k column of order 1000: three of
// three), the third is kept and its solves are refined.  An interval too
// narrow to leave the breakdown is refused, not answered.
TEST(Dtsyeig, BrokenDownOrInaccurateFactorsAreMovedOrRefined) {
  enum class expect { moved, rerun, refined, kept_refined, refused };
  struct factor_case {
    std::string name;
    vec t;
    double a, b;
    std::optional<double> tol;
    expect what;
  };
  const vec lin21 = decaying_column(300, 21), lin84 = decaying_column(300, 84);
  const vec root1 = decaying_column(1000, 9, 0.5);
  const vec kms = matrices::family("kms:1200:0.9");
  // The 20 eigenvalues around the middle of the spectrum, the ends in gaps.
  auto middle20 = [](const vec& t, double& a, double& b) {
    const auto n = static_cast<index_t>(t.size());
    const vec w = sym_eigenvalues(dense_toeplitz(t), n);
    a = 0.5 * (w[n / 2 - 11] + w[n / 2 - 10]);
    b = 0.5 * (w[n / 2 + 9] + w[n / 2 + 10]);
  };
  double a21 = 0, b21 = 0, a84 = 0, b84 = 0, a1 = 0, b1 = 0;
  middle20(lin21, a21, b21);
  middle20(lin84, a84, b84);
  middle20(root1, a1, b1);
  const double h = 0x1p-7;  // the midpoint of (σ − h, σ + h] is σ exactly
  const std::vector<factor_case> cases = {
      {"decaying column, seed 21: breakdown at the midpoint", lin21, a21, b21, {}, expect::moved},
      {"decaying column, seed 84: inaccurate factor", lin84, a84, b84, {}, expect::rerun},
      {"the same with tol 1e-15: refined from the start", lin84, a84, b84, 1e-15,
       expect::refined},
      {"1/sqrt(k) column of order 1000: every shift breaks down", root1, a1, b1, {},
       expect::kept_refined},
      {"kms:1200:0.9 at the (1,1) entry of the odd half", kms, kms_half_entry - h,
       kms_half_entry + h, {}, expect::moved},
      {"kms:1200:0.9, an interval of 2e-13 around that entry", kms, kms_half_entry - 1e-13,
       kms_half_entry + 1e-13, {}, expect::refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<index_t>(c.t.size());
    const double mid = 0.5 * (c.a + c.b);
    // The fault: the factor at the midpoint breaks down or solves poorly.
    vec s = c.t, f(static_cast<std::size_t>(n * ((n + 1) / 2))), x(n);
    s[0] -= mid;
    bool broke = false;
    toeplitz_cauchy::dtsyldl(s, dmat(f, n, (n + 1) / 2), &broke);
    toeplitz_cauchy::solve_report plain;
    toeplitz_cauchy::dtsysv(cdmat(f, n, (n + 1) / 2), x, random_vector(n, 9, 0.0, 1.0), cdvec(s),
                            0, &plain);
    EXPECT_TRUE(broke || plain.backward_error > 1e-13) << plain.backward_error;
    EXPECT_EQ(broke, c.what == expect::moved || c.what == expect::kept_refined ||
                         c.what == expect::refused);

    // The form at the same interval: no factor to break down, every pair
    // of the interval right at once (the narrow one holds none).
    random_seed(13);
    const eig_result g = run(c.t, c.a, c.b, {}, {}, c.tol);
    const auto& info = eigen_toep::dtsyeig_last_info();
    EXPECT_EQ(g.out, "");
    EXPECT_EQ(info.op.used, eigen_toep::shift_operator::gs);
    EXPECT_EQ(info.reruns, 0);
    const vec dense_g = sym_eigenvalues(dense_toeplitz(c.t), n);
    EXPECT_EQ(check_pairs(c.t, dense_g, c.a, c.b, g), dense_in(dense_g, c.a, c.b));

    random_seed(13);
    const eig_result r = run(c.t, c.a, c.b, {}, {}, c.tol, eigen_toep::shift_operator::factor);
    if (c.what == expect::refused) {
      EXPECT_EQ(r.out,
                " Suitable eigenvalue shift could not be found. Try a different range.\n");
      EXPECT_EQ(r.count, 0);
      EXPECT_EQ(info.breakdowns, 3);
      continue;
    }
    EXPECT_EQ(r.out, "");
    const vec dense = sym_eigenvalues(dense_toeplitz(c.t), n);
    EXPECT_EQ(check_pairs(c.t, dense, c.a, c.b, r), dense_in(dense, c.a, c.b));
    EXPECT_EQ(info.rejected, 0);
    EXPECT_LE(info.worst_residual, info.residual_bound);
    EXPECT_EQ(info.reruns, c.what == expect::rerun ? 1 : 0);
    if (c.what == expect::moved) {
      EXPECT_GE(info.breakdowns, 1);
      EXPECT_LT(info.breakdowns, info.shift_attempts);
      EXPECT_NE(info.sigma, mid);
    } else if (c.what == expect::kept_refined) {
      EXPECT_EQ(info.breakdowns, 3);
      EXPECT_EQ(info.shift_attempts, 3);
      EXPECT_NE(info.sigma, mid);
      EXPECT_GE(info.refinement_steps, 1);
      EXPECT_LT(info.refined_backward_error, 1e-15);
    } else {
      EXPECT_EQ(info.sigma, mid);
      EXPECT_EQ(info.refinement_steps, 1);
      EXPECT_GT(info.backward_error, 1e-13);
    }
    if (c.what == expect::refined) {
      EXPECT_LT(info.refined_backward_error, 1e-15);
    }
  }
}

// The residual check at the end of the iteration, on an operator wrong on
// purpose: the factor is that of T with t(2) raised by 1e-9, the column the
// refinement and the check use is T's own.  The Ritz estimates measure the
// operator and converge; the pairs are those of the other matrix, with
// residuals of about 1e-10 for T, far above the bound, and none may come
// back.  One refinement step against T's column makes every pair right.
TEST(Dtsyeig, PairsAboveTheResidualBoundAreLeftOut) {
  const index_t n = 120, nodd = 60;
  const vec t = matrices::family("laplace:120");
  const vec w = laplace_spectrum(n);
  const double a = 0.5 * (w[39] + w[40]), b = 0.5 * (w[47] + w[48]), sigma = 0.5 * (a + b);
  vec s = t, wrong = t;
  s[0] -= sigma;
  wrong[0] -= sigma;
  wrong[1] += 1e-9;
  vec f(static_cast<std::size_t>(n * nodd)), r(n), d(n), v(n), q(n), h(n + 1), x(n);
  toeplitz_cauchy::dtsyldl(wrong, dmat(f, n, nodd));
  eigen_toep::detail::shifted_operator op{cdmat(f, n, nodd), s, 0, r, d};
  eigen_toep::detail::arnoldi_problem pb =
      problem_for(t, a, b, sigma, 40, n, op, 10 * 2.220446049250313e-14 * 4.0,  // 10·tol·‖T‖∞
                  v, q, h, x);
  const auto& info = direct_record;
  eig_result r0;
  auto solve = [&](std::int32_t refine, bool retry) {
    op.refine = refine;
    pb.retry = retry;
    r0.values.assign(40, sentinel);
    r0.vectors.assign(static_cast<std::size_t>(n * 40), sentinel);
    random_seed(19);
    return eigen_toep::detail::misptarn(pb, dmat(r0.vectors, n, 40), r0.values, r0.count);
  };
  // A rerun to follow: nothing is written.
  EXPECT_EQ(solve(0, true), 8);
  EXPECT_EQ(r0.count, 0);
  EXPECT_EQ(r0.values, vec(40, sentinel));
  EXPECT_EQ(r0.vectors, vec(r0.vectors.size(), sentinel));
  // The last word: every pair left out, an incomplete (empty) answer.
  EXPECT_EQ(solve(0, false), 8);
  EXPECT_EQ(info.rejected, 8);
  EXPECT_EQ(r0.count, 0);
  EXPECT_EQ(r0.values, vec(40, sentinel));
  // Refined against T: the eight pairs of (a, b], each within the bound.
  EXPECT_EQ(solve(1, false), 0);
  EXPECT_EQ(info.rejected, 0);
  EXPECT_LE(info.worst_residual, pb.residual_bound);
  EXPECT_EQ(check_pairs(t, w, a, b, r0), dense_in(w, a, b));
}

// A shift on an eigenvalue makes T − σI numerically singular, and one
// near it costs the other pairs their accuracy: the test refuses both and
// the next attempt moves the shift.  An interval too narrow to hold an
// acceptable shift gives three refusals and the line.
TEST(Dtsyeig, ShiftOnOrNearAnEigenvalueIsRefused) {
  const index_t n = 100;
  const vec t = matrices::family("laplace:100");
  const vec w = laplace_spectrum(n);
  using eigen_toep::shift_operator;
  for (const shift_operator op : {shift_operator::gs, shift_operator::factor}) {
  SCOPED_TRACE(eigen_toep::shift_operator_name(op));
  auto run = [op](const vec& t, double a, double b) { return ::run(t, a, b, {}, {}, {}, op); };
  random_seed(3);
  const double h = 0x1p-8;  // the midpoint of (λ10 − h, λ10 + h] is λ10 itself
  const eig_result r = run(t, w[9] - h, w[9] + h);
  const auto& info = eigen_toep::dtsyeig_last_info();
  EXPECT_EQ(info.shift_attempts, 2);
  EXPECT_NE(info.sigma, w[9]);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(check_pairs(t, w, w[9] - h, w[9] + h, r), dense_in(w, w[9] - h, w[9] + h));

  // A midpoint 1e-11 from λ41 passed the estimate's old limit of 2⁵²/100
  // and gave residuals of 1e-8·‖T‖; it is refused and moved now.
  const double mid = w[40] + 1e-11;
  const eig_result moved = run(t, mid - 0.1, mid + 0.1);
  EXPECT_EQ(eigen_toep::dtsyeig_last_info().shift_attempts, 2);
  EXPECT_NE(eigen_toep::dtsyeig_last_info().sigma, mid);
  EXPECT_EQ(check_pairs(t, w, mid - 0.1, mid + 0.1, moved), dense_in(w, mid - 0.1, mid + 0.1));

  const double hr = 0x1p-40;
  const eig_result refused = run(t, w[40] - hr, w[40] + hr);
  EXPECT_EQ(eigen_toep::dtsyeig_last_info().shift_attempts, 3);
  EXPECT_EQ(refused.out,
            " Suitable eigenvalue shift could not be found. Try a different range.\n");
  EXPECT_EQ(refused.count, 0);
  EXPECT_EQ(refused.values, vec(refused.values.size(), sentinel));
  EXPECT_EQ(refused.vectors, vec(refused.vectors.size(), sentinel));
  // The form's refusals were the factor's own reasons: no fallback.
  EXPECT_FALSE(eigen_toep::dtsyeig_last_info().op.fallback);
  }
}

TEST(Dtsyeig, BadArgumentsWriteTheirLineAndTouchNothing) {
  const index_t n = 12;
  const vec t = matrices::family("laplace:12");
  vec with_nan = t, with_inf = t;
  with_nan[5] = nan;
  with_inf[0] = inf;
  struct bad {
    std::string name;
    std::int32_t n;
    const vec* t;
    index_t t_size, rows, cols, nval;
    double a, b;
    std::optional<std::int32_t> ncv;
    std::optional<double> tol;
    std::string line;
  };
  const std::string dim = " dtsyeig error: Dimension error.\n";
  const std::vector<bad> cases = {
      {"order 3", 3, &t, 3, 3, 3, 3, 0, 1, {}, {}, " dtsyeig error: dimension must be at least 4.\n"},
      {"t shorter than n", 12, &t, 11, n, n, n, 0, 1, {}, {}, dim},
      {"autovec with fewer than n rows", 12, &t, n, n - 1, n, n, 0, 1, {}, {}, dim},
      {"autovec with fewer than ncv columns", 12, &t, n, n, 4, n, 0, 1, 5, {}, dim},
      {"autoval shorter than ncv", 12, &t, n, n, n, 4, 0, 1, 5, {}, dim},
      {"ncv 0", 12, &t, n, n, n, n, 0, 1, 0, {}, " dtsyeig error: ncv must be at least 1.\n"},
      {"tol 0", 12, &t, n, n, n, n, 0, 1, {}, 0.0, " dtsyeig error: tol must be positive and finite.\n"},
      {"tol NaN", 12, &t, n, n, n, n, 0, 1, {}, nan, " dtsyeig error: tol must be positive and finite.\n"},
      {"a NaN", 12, &t, n, n, n, n, nan, 1, {}, {}, " dtsyeig error: an end of the interval is NaN.\n"},
      {"b NaN", 12, &t, n, n, n, n, 0, nan, {}, {}, " dtsyeig error: an end of the interval is NaN.\n"},
      {"a > b", 12, &t, n, n, n, n, 2, 1, {}, {}, " dtsyeig error: the interval (a, b] needs a <= b.\n"},
      {"a = +inf", 12, &t, n, n, n, n, inf, 1, {}, {}, " dtsyeig error: the interval (a, b] needs a <= b.\n"},
      {"NaN in t", 12, &with_nan, n, n, n, n, 0, 1, {}, {}, " dtsyeig error: t has a non-finite entry.\n"},
      {"inf in t", 12, &with_inf, n, n, n, n, 0, 1, {}, {}, " dtsyeig error: t has a non-finite entry.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vec vals(static_cast<std::size_t>(c.nval), sentinel);
    vec vecs(static_cast<std::size_t>(c.rows * c.cols), sentinel);
    std::int32_t count = 99;
    const std::string out = capture_stdout([&] {
      eigen_toep::dtsyeig(c.n, cdvec(c.t->data(), c.t_size), c.a, c.b,
                          dmat(vecs.data(), c.rows, c.cols, std::max<index_t>(c.rows, 1)), vals,
                          count, c.tol, c.ncv);
    });
    EXPECT_EQ(out, c.line);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(vals, vec(vals.size(), sentinel));
    EXPECT_EQ(vecs, vec(vecs.size(), sentinel));
  }
}

// Two neighbouring pieces [l, x) and [x, r) of a sliced spectrum with an
// eigenvalue on x.  Selecting by value (a = nextafter(left, −∞),
// b = nextafter(right, −∞)) keeps exactly the computed values in [left,
// right); selecting by index, with the slicing's counts, keeps every
// eigenvalue in exactly one piece.
TEST(Dtsyeig, PiecesOfASlicedSpectrumShareTheirEndByIndex) {
  const index_t n = 120;
  const vec t = matrices::family("laplace:120");
  const vec w = laplace_spectrum(n);
  auto count_below = [&](double x) {
    vec s = t;
    s[0] -= x;
    return toeplitz_cauchy::dtsysv_neg(s);
  };
  const double l = 0.5 * (w[29] + w[30]), x = w[34], r = 0.5 * (w[39] + w[40]);
  const double lo[2] = {l, x}, hi[2] = {x, r};

  vec kept;
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    // By value: the computed values in [left, right).
    random_seed(17 + p);
    const double a = std::nextafter(lo[p], -inf), b = std::nextafter(hi[p], -inf);
    const eig_result by_value = run(t, a, b);
    for (index_t i = 0; i < by_value.count; ++i) {
      EXPECT_GE(by_value.values[i], lo[p]);
      EXPECT_LT(by_value.values[i], hi[p]);
    }
    // By index: a widened run, numbered from the count below its lower end.
    const std::int32_t n_below = count_below(lo[p]), n_in = count_below(hi[p]) - n_below;
    const double delta = 1e-10 * eigen_toep::dtsy_norminf(t);
    const std::int32_t c0 = count_below(lo[p] - delta);
    random_seed(23 + p);
    const eig_result wide = run(t, lo[p] - delta, hi[p] + delta);
    ASSERT_EQ(wide.count, count_below(hi[p] + delta) - c0) << "the widened run is complete";
    for (std::int32_t k = 1; k <= wide.count; ++k)
      if (c0 + k > n_below && c0 + k <= n_below + n_in) kept.push_back(wide.values[k - 1]);
  }
  // λ31 … λ40, each once, whichever piece the one on x went to.
  ASSERT_EQ(kept.size(), 10u);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_NEAR(kept[i], w[30 + i], 1e-13);
}

// The factor needs n·⌈n/2⌉ doubles, a product that leaves 32 bits from
// n = 92 682 on; at n = 600 000 it is 1.44 TB, refused by any allocator
// (and by the lowered address-space limit).  The call ends with the stop
// message; nothing of the (never touched) outputs is written.
TEST(Dtsyeig, FactorSizeIsCountedIn64BitsAndAFailedAllocationStops) {
  address_space_limit limit(std::uint64_t{512} << 20);
  if (!limit.ok()) GTEST_SKIP() << "cannot lower the address-space limit";
  end_handler_guard guard;
  const std::int32_t n = 600000;
  const double one = 2.0;
  vec small(16, sentinel);
  std::int32_t count = 99;
  try {
    eigen_toep::dtsyeig(n, cdvec(&one, n, 0), 0.0, 1.0, dmat(small.data(), n, 100, n),
                        dvec(small.data(), 100, 0), count, std::nullopt, std::nullopt,
                        std::nullopt, nullptr, eigen_toep::shift_operator::factor);
    ADD_FAILURE() << "the call returned";
  } catch (const process_end& e) {
    EXPECT_EQ(e.kind(), end_kind::stop_message);
    EXPECT_STREQ(e.what(), "Error assignant memoria en dtsyeig");
  }
  EXPECT_EQ(small, vec(16, sentinel));
}

// A count whose elimination without pivoting breaks down is made again with
// pivoting, and still ends the iteration.  The upper count of (a, b] is
// made at the (1,1) entry of the odd half of kms:1200:0.9, where the
// elimination of that half breaks down; (a, b] holds the ten eigenvalues
// below it.  (The iteration without any count, as when a count fails even
// with pivoting, is the one CountEndsTheIterationWithoutAConfirmationCycle
// compares with.)
TEST(Dtsyeig, CountThatBreaksDownIsMadeAgainWithPivoting) {
  const vec t = matrices::family("kms:1200:0.9");
  const auto n = static_cast<index_t>(t.size());
  const vec dense = sym_eigenvalues(dense_toeplitz(t), n);
  const auto& info = eigen_toep::dtsyeig_last_info();
  const auto below = std::lower_bound(dense.begin(), dense.end(), kms_half_entry);
  ASSERT_GE(below - dense.begin(), 11);
  const double a = 0.5 * (below[-11] + below[-10]);
  // b is placed w below the entry (w from a first run: it depends on the
  // scale, which moves by far less than the breakdown's reach).
  random_seed(47);
  run(t, a, kms_half_entry - 1e-7);
  const double b = kms_half_entry - info.widening;
  random_seed(47);
  const eig_result r = run(t, a, b);
  // The fault: the count at b + w breaks down.
  EXPECT_EQ(toeplitz_cauchy::dtsysv_neg_below(t, b + info.widening,
                                              toeplitz_cauchy::on_breakdown::report),
            toeplitz_cauchy::count_untrusted);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(info.counted, 10);
  EXPECT_TRUE(info.stopped_by_count);
  EXPECT_EQ(check_pairs(t, dense, a, b, r), dense_in(dense, a, b));
  EXPECT_EQ(r.count, 10);
}

}  // namespace
