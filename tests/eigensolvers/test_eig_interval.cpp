// The interval driver against dense LAPACK and closed forms: answers that
// agree with the interval's count (ends on eigenvalues, clusters on an end,
// a count that is wrong next to an eigenvalue), whole spectra of small
// orders, neighbouring intervals that share an end, the same bits on every
// run, the incomplete answers with their pairs and statuses, bad requests,
// and the choice of a window's pairs by value or by number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/eigensolvers/eig_interval.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/eigensolvers/split_lanczos.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
namespace ei = symtoep::eig_interval;
using vec = std::vector<double>;

constexpr double inf = std::numeric_limits<double>::infinity();

// 2 − 2·cos(kπ/(n+1)), k = 1 … n: the eigenvalues of the (2, −1) matrix.
vec laplace_spectrum(index_t n) {
  vec w(static_cast<std::size_t>(n));
  for (index_t k = 1; k <= n; ++k)
    w[k - 1] = 2.0 - 2.0 * std::cos(std::numbers::pi * double(k) / double(n + 1));
  return w;
}

ei::result solve(const vec& t, double a, double b, ei::method how,
                 std::optional<std::int64_t> wanted = {}, std::int32_t threads = 0) {
  ei::request rq;
  rq.t = t;
  rq.a = a;
  rq.b = b;
  rq.how = how;
  rq.wanted = wanted;
  rq.threads = threads;
  return ei::solve(rq);
}

// The pairs of a result: ascending, each value within 1e-12·‖T‖ of the
// dense eigenvalue its number names (eigenvalue first_index + j when the
// pairs are numbered, else the nearest one), residuals as reported and
// ≤ 1e-12, unit and orthogonal columns.
void check_pairs(const vec& t, const vec& dense, const ei::result& r) {
  const auto n = static_cast<index_t>(t.size());
  const double norm = std::fabs(eigen_toep::dtsy_norminf(t));  // t(1) itself at order 1
  ASSERT_EQ(r.vectors.size(), r.values.size() * static_cast<std::size_t>(n));
  ASSERT_EQ(r.residuals.size(), r.values.size());
  const vec tt = dense_toeplitz(t);
  for (std::size_t j = 0; j < r.values.size(); ++j) {
    const double lam = r.values[j];
    if (j > 0) {
      EXPECT_LE(r.values[j - 1], lam);
    }
    double want = 0;
    if (r.first_index > 0) {
      want = dense[static_cast<std::size_t>(r.first_index - 1) + j];
    } else {
      want = *std::min_element(dense.begin(), dense.end(), [&](double x, double y) {
        return std::fabs(x - lam) < std::fabs(y - lam);
      });
    }
    EXPECT_NEAR(lam, want, 1e-12 * norm) << "pair " << j;
    const vec v(r.vectors.begin() + static_cast<std::ptrdiff_t>(j * n),
                r.vectors.begin() + static_cast<std::ptrdiff_t>((j + 1) * n));
    const vec tv = dense_matvec(tt, n, v);
    double res = 0;
    for (index_t i = 0; i < n; ++i) res += (tv[i] - lam * v[i]) * (tv[i] - lam * v[i]);
    const double rel = norm > 0 ? std::sqrt(res) / norm : std::sqrt(res);
    EXPECT_LE(rel, 1e-12) << "pair " << j;
    EXPECT_NEAR(r.residuals[j], rel, 1e-14) << "pair " << j;
    for (std::size_t l = 0; l <= j; ++l) {
      double d = 0;
      for (index_t i = 0; i < n; ++i) d += r.vectors[l * n + i] * v[i];
      EXPECT_NEAR(d, l == j ? 1.0 : 0.0, 1e-12) << "columns " << l << ", " << j;
    }
  }
}

// Answers that agree with the interval's count, where the count is hard:
//  - laplace:100 on [λ11 − 9e-14, 0.2436): the count below the left end
//    called λ11 below it, and Lanczos, asked for that many, returned the
//    other 5 (exit 0, complete); the pair near the end, 90 times its error
//    inside, now settles the count;
//  - 2.5·I on [2, 2.5) (none) and [2, 3) (all 40): the copies of 2.5 came
//    back split (34 of 40 on (2, 2.5]);
//  - t = (2, 0, …, 0, 1) of order 50 (48 copies of 2, with 1 and 3) on
//    [2, 3), where Lanczos gave 4 of the copies and 3, and on [1.5, 2.5);
//  - ends exactly on eigenvalues of laplace:120 and kms:64:0.5 (1 is one):
//    in or out as the counts say (within rounding either is right);
//  - an interval reaching below the spectrum of kms:300:0.5.
// Every case: the pairs are numbered from the count below a, each value is
// its numbered dense eigenvalue, and a cluster of numerically equal
// eigenvalues comes back whole or not at all.
TEST(EigInterval, AnswersAgreeWithTheIntervalsCount) {
  struct count_case {
    std::string name;
    vec t;
    double a, b;
    std::int64_t count = -1, first_index = 0;  // −1: as the library's counts say
  };
  vec i25(40, 0.0), corner(50, 0.0), gc(200);
  for (std::size_t k = 0; k < gc.size(); ++k) {
    const double x = double(k) / 20.0;
    gc[k] = std::exp(-x * x) * std::cos(0.3 * double(k));
  }
  i25[0] = 2.5;
  corner[0] = 2.0;
  corner[49] = 1.0;
  const vec w100 = laplace_spectrum(100), w120 = laplace_spectrum(120);
  const vec lap100 = matrices::family("laplace:100");
  const double d100 = ei::window_margin(lap100, ei::method::arnoldi);
  const std::vector<count_case> cases = {
      {"laplace:100 on [λ11 − 9e-14, 0.2436)", matrices::family("laplace:100"),
       0.11593147305992174, 0.2436, 6, 11},
      {"2.5·I on [2, 2.5)", i25, 2.0, 2.5, 0, 0},
      {"2.5·I on [2, 3)", i25, 2.0, 3.0, 40, 1},
      {"(2, 0, …, 0, 1) of order 50 on [2, 3)", corner, 2.0, 3.0},
      {"(2, 0, …, 0, 1) of order 50 on [1.5, 2.5)", corner, 1.5, 2.5, 48, 2},
      {"laplace:120 on [λ31, λ40)", matrices::family("laplace:120"), w120[30], w120[39]},
      // Ends δ (the window's margin) beyond eigenvalues: the window's own
      // ends on them, whose counts the solver's values may contradict
      // within rounding ("found 4 of the 4: the solver returned 6 pairs,
      // the window holds 5").
      {"laplace:100 on [λ11 + δ, λ16 − δ)", lap100, w100[10] + d100, w100[15] - d100, 4, 12},
      {"laplace:100 on [λ51 + δ, λ56 − δ)", lap100, w100[50] + d100, w100[55] - d100, 4, 52},
      // … and δ/2 or δ on the other side: the window's end on an
      // eigenvalue the solver may not return, its count not at that end.
      {"laplace:100 on [λ95 + δ/2, λ100 − δ)", lap100, w100[94] + 0.5 * d100, w100[99] - d100, 4,
       96},
      {"laplace:100 on [λ11 + δ, λ16 + δ)", lap100, w100[10] + d100, w100[15] + d100, 5, 12},
      {"laplace:100 on [λ1 − δ/2, λ6 − δ)", lap100, w100[0] - 0.5 * d100, w100[5] - d100, 5, 1},
      {"kms:64:0.5 on [0.5, 1)", matrices::family("kms:64:0.5"), 0.5, 1.0},
      {"kms:300:0.5 on [0.30, 0.3345)", matrices::family("kms:300:0.5"), 0.30, 0.3345, 11, 1},
      // A Gaussian-windowed cosine of order 200 (positive semidefinite: 150
      // eigenvalues within rounding of 0), its end in that cluster: the
      // window holds more than Arnoldi's space could return, and none came
      // back ("found 0 of the 48").
      {"Gaussian cosine of order 200 on [-0.23, -1.67e-16)", gc, -0.2258716971330419,
       -1.6703858934351344e-16},
  };
  ASSERT_LT(w100[10] - 0.11593147305992174, 1e-13);
  for (const auto& c : cases) {
    const auto n = static_cast<index_t>(c.t.size());
    const vec dense = sym_eigenvalues(dense_toeplitz(c.t), n);
    const double norm = eigen_toep::dtsy_norminf(c.t);
    for (const ei::method how : {ei::method::arnoldi, ei::method::lanczos}) {
      SCOPED_TRACE(c.name + (how == ei::method::arnoldi ? ", arnoldi" : ", lanczos"));
      const ei::result r = solve(c.t, c.a, c.b, how);
      EXPECT_EQ(r.what, ei::status::complete) << r.message;
      EXPECT_EQ(static_cast<std::int64_t>(r.values.size()), r.count);
      if (r.count > 0) {
        EXPECT_EQ(r.first_index, r.below + 1);
      }
      if (c.count >= 0) {
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.first_index, c.first_index);
      }
      check_pairs(c.t, dense, r);
      for (const double v : r.values) {
        auto near = [&](const vec& w) {
          return std::count_if(w.begin(), w.end(),
                               [&](double x) { return std::fabs(x - v) <= 1e-10 * norm; });
        };
        EXPECT_EQ(near(r.values), near(dense)) << "a cluster at " << v << " split";
      }
    }
  }
}

// A count that is sure of its sides is the answer's, however near an
// eigenvalue lies to the end, and even when the solver's values there
// cannot be trusted one by one (a cluster within rounding of 0 that no
// shift-and-invert space resolves).  The driver used to settle every end
// with a value within δ from the values and dropped an eigenvalue lying
// 48 to 455·ε·‖T‖∞ inside the closed end, complete:
//  - prolate:200:0.3 on [3e-14, 0.5): λ64 = 6.0e-14 lies inside, 62
//    eigenvalues within rounding of 0 below it (16 pairs, numbers 65 …);
//  - a Gaussian-windowed cosine of order 400 whose ends lie 3.7e-14 and
//    1.0e-13·‖T‖∞ below an eigenvalue (Arnoldi lost one or two of them).
// Both methods agree with the dense count.  At a = 1e-20, inside that
// cluster, the count is right to rounding only and is settled from the
// values: both methods the same answer, the cluster whole.
TEST(EigInterval, ASureCountIsNeverOverridden) {
  vec gc(400);
  for (std::size_t k = 0; k < gc.size(); ++k) {
    const double x = double(k) / 20.0;
    gc[k] = std::exp(-x * x) * std::cos(0.3 * double(k));
  }
  const vec prolate = matrices::family("prolate:200:0.3");
  struct sure_case {
    std::string name;
    const vec* t;
    double a, b;
    std::int64_t count, first_index;
  };
  const std::vector<sure_case> cases = {
      {"prolate:200:0.3 on [3e-14, 0.5)", &prolate, 3e-14, 0.5, 17, 64},
      {"Gaussian cosine on [2.85e-12, 17.85)", &gc, 2.8455972300573798e-12, 17.85065813177094,
       114, 287},
      {"Gaussian cosine on [1.67e-12, 17.85)", &gc, 1.6689956335905174e-12, 17.85065813177094,
       115, 286},
  };
  for (const auto& c : cases) {
    const auto n = static_cast<index_t>(c.t->size());
    const vec dense = sym_eigenvalues(dense_toeplitz(*c.t), n);
    const auto inside = std::count_if(dense.begin(), dense.end(),
                                      [&](double x) { return c.a <= x && x < c.b; });
    ASSERT_EQ(inside, c.count) << c.name;
    for (const ei::method how : {ei::method::arnoldi, ei::method::lanczos}) {
      SCOPED_TRACE(c.name + (how == ei::method::arnoldi ? ", arnoldi" : ", lanczos"));
      const ei::result r = solve(*c.t, c.a, c.b, how);
      ASSERT_EQ(r.what, ei::status::complete) << r.message;
      EXPECT_EQ(r.ends_settled, 0);
      EXPECT_EQ(r.count, c.count);
      EXPECT_EQ(r.first_index, c.first_index);
      check_pairs(*c.t, dense, r);
    }
  }
  const ei::result arnoldi = solve(prolate, 1e-20, 0.5, ei::method::arnoldi);
  const ei::result lanczos = solve(prolate, 1e-20, 0.5, ei::method::lanczos);
  ASSERT_EQ(arnoldi.what, ei::status::complete) << arnoldi.message;
  ASSERT_EQ(lanczos.what, ei::status::complete) << lanczos.message;
  EXPECT_EQ(arnoldi.below, lanczos.below);
  EXPECT_EQ(arnoldi.count, lanczos.count);
  EXPECT_EQ(arnoldi.first_index, 64);
  EXPECT_EQ(static_cast<std::int64_t>(arnoldi.values.size()), arnoldi.count);
}

// Whole spectra of small orders in one call, as dense eigh returns them:
// the (2, −1) matrix of order 80 and KMS of order 200 raised "eigenpair(s)
// left out" (shift-and-invert in a Krylov space of the whole order loses
// the eigenvalues far from its shift), and so did t(k) = k of orders 100
// to 200; orders 1 to 3 too.  The order-80 case came out right or not by
// the state the random generator was left in: every run now gives the same
// bits, for any thread count, and the caller's generator goes on as if
// nothing had drawn.
TEST(EigInterval, WholeSpectraOfSmallOrdersAndTheSameBitsEveryRun) {
  vec ramp(150);
  for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = double(k + 1);
  const std::vector<std::pair<std::string, vec>> cases = {
      {"laplace:80", matrices::family("laplace:80")},
      {"kms:200:0.5", matrices::family("kms:200:0.5")},
      {"t(k) = k of order 150", ramp},
      {"order 3", {2.0, -1.0, 0.5}},
      {"order 1", {-3.0}},
  };
  for (const auto& [name, t] : cases) {
    const auto n = static_cast<index_t>(t.size());
    const vec dense = sym_eigenvalues(dense_toeplitz(t), n);
    for (const ei::method how : {ei::method::arnoldi, ei::method::lanczos}) {
      if (how == ei::method::lanczos && n % 2 != 0) continue;
      SCOPED_TRACE(name);
      const ei::result r = solve(t, -inf, inf, how);
      EXPECT_EQ(r.what, ei::status::complete) << r.message;
      EXPECT_EQ(r.count, n);
      EXPECT_EQ(r.first_index, 1);
      check_pairs(t, dense, r);
    }
  }
  // Iterations with random start vectors: two runs and two thread counts,
  // the same bits; the caller's random sequence is untouched.
  const vec t = matrices::family("kms:300:0.6");
  for (const ei::method how : {ei::method::arnoldi, ei::method::lanczos}) {
    random_seed(99);
    const double plain = random_double();
    random_seed(99);
    const ei::result r1 = solve(t, 1.0, 1.5, how, {}, 1);
    EXPECT_EQ(random_double(), plain);
    // The request's threads reach the solvers without the process-wide
    // count: a C caller's num_threads is neither changed nor used.
    const std::int32_t saved = threadsnumber::num_threads;
    threadsnumber::num_threads = 1;
    std::int32_t seen = 1;
    ei::request rq;
    rq.t = t;
    rq.a = 1.0;
    rq.b = 1.5;
    rq.how = how;
    rq.threads = 3;
    rq.progress = [&](std::int32_t, std::int32_t, std::int64_t) {
      seen = std::max(seen, threadsnumber::num_threads);
    };
    const ei::result r3 = ei::solve(rq);
    threadsnumber::num_threads = saved;
    EXPECT_EQ(seen, 1);
    ASSERT_EQ(r1.what, ei::status::complete) << r1.message;
    EXPECT_GT(r1.count, 10);
    EXPECT_NE(r1.used, ei::route::dense);
    EXPECT_EQ(r1.values, r3.values);
    EXPECT_EQ(r1.vectors, r3.vectors);
  }
}

// The scale of T changes nothing but the scale of the answer: 1e170 · the
// column 0.5^k failed every request (the absolute residuals' squares
// overflowed in the check against the margin: "the residuals (2-norm inf)
// exceed half the margin"), with right pairs.  The whole line of order 60
// (the dense route) and an interval of order 300 (the iterations), both
// methods, against the spectrum of the unit column scaled.
TEST(EigInterval, AnyScaleUpToTheLargest) {
  struct scale_case {
    index_t n;
    double lo, hi;  // of the unit column's spectrum (±∞: a missing end)
  };
  const std::vector<scale_case> cases = {{60, -inf, inf}, {300, 0.5, 1.5}, {300, -inf, 0.4}};
  for (const scale_case& c : cases) {
    vec unit(static_cast<std::size_t>(c.n));
    for (index_t k = 0; k < c.n; ++k) unit[k] = std::ldexp(1.0, -static_cast<int>(k));
    const vec dense = sym_eigenvalues(dense_toeplitz(unit), c.n);
    for (const double scale : {1e170, 1e250, 1e305}) {
      vec t = unit;
      for (double& x : t) x *= scale;
      const double a = std::isinf(c.lo) ? c.lo : c.lo * scale;
      const double b = std::isinf(c.hi) ? c.hi : c.hi * scale;
      for (const ei::method how : {ei::method::arnoldi, ei::method::lanczos}) {
        SCOPED_TRACE("order " + std::to_string(c.n) + " at " + std::to_string(scale) +
                     (how == ei::method::arnoldi ? ", arnoldi" : ", lanczos"));
        const ei::result r = solve(t, a, b, how);
        ASSERT_EQ(r.what, ei::status::complete) << r.message;
        const auto want = std::count_if(dense.begin(), dense.end(), [&](double x) {
          return c.lo <= x && x < c.hi;
        });
        ASSERT_EQ(static_cast<std::int64_t>(r.values.size()), want);
        const auto first = std::count_if(dense.begin(), dense.end(),
                                         [&](double x) { return x < c.lo; });
        EXPECT_EQ(r.first_index, first + 1);
        for (std::size_t j = 0; j < r.values.size(); ++j) {
          EXPECT_NEAR(r.values[j] / scale, dense[static_cast<std::size_t>(first) + j], 1e-13);
          EXPECT_LE(r.residuals[j], 1e-12);
        }
      }
    }
  }
}

// A looser tolerance never costs more nor fails: the margin grew with the
// tolerance (1000·τ·‖T‖∞) and took in the spectrum, so that kms:300:0.5 on
// [1.2, 1.3) (6 eigenvalues) cost 2493 solves at 1e-4 and failed on the
// restart limit at 0.1 (0 of 6 at 0.5).  The margin stays at most
// 1e-6·‖T‖∞, and every answer is the default's.
TEST(EigInterval, ALooseToleranceCostsNoMore) {
  const vec t = matrices::family("kms:300:0.5");
  const vec dense = sym_eigenvalues(dense_toeplitz(t), 300);
  const double norm = eigen_toep::dtsy_norminf(t);
  for (const ei::method how : {ei::method::arnoldi, ei::method::lanczos}) {
    const ei::result plain = solve(t, 1.2, 1.3, how);
    ASSERT_EQ(plain.what, ei::status::complete) << plain.message;
    for (const double tol : {1e-9, 1e-4, 0.1, 0.5}) {
      SCOPED_TRACE(std::to_string(tol) + (how == ei::method::arnoldi ? ", arnoldi" : ", lanczos"));
      ei::request rq;
      rq.t = t;
      rq.a = 1.2;
      rq.b = 1.3;
      rq.how = how;
      rq.tol = tol;
      const ei::result r = ei::solve(rq);
      ASSERT_EQ(r.what, ei::status::complete) << r.message;
      EXPECT_EQ(r.count, 6);
      EXPECT_EQ(r.first_index, plain.first_index);
      EXPECT_LE(r.margin, 1.000001e-6 * norm);
      EXPECT_LE(r.solves, plain.solves);
      // Pairs as accurate as a tolerance of 1e-9 makes them.
      for (std::size_t j = 0; j < r.values.size(); ++j) {
        EXPECT_NEAR(r.values[j], dense[static_cast<std::size_t>(r.first_index - 1) + j],
                    1e-9 * norm);
        EXPECT_LE(r.residuals[j], 1e-8);
      }
    }
  }
}

// A half line costs about what the same pairs cost on a finite interval:
// for an indefinite random column the symbol's range reaches 3.5 times
// past the spectrum, and the shift, the middle of the interval's part
// inside it, lay far beyond the extreme eigenvalue (random column of order
// 300, its 20 lowest: 1809 solves on the half line, 63 on [λ1 − 2, b)).
TEST(EigInterval, AHalfLineTakesItsShiftWhereItsEigenvaluesAre) {
  vec t(300);
  std::uint64_t state = 12345;
  for (double& x : t) {  // uniform in [−1, 1), a fixed sequence
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    x = std::ldexp(static_cast<double>(state >> 11), -52) - 1.0;
  }
  const vec dense = sym_eigenvalues(dense_toeplitz(t), 300);
  const double low = 0.5 * (dense[19] + dense[20]), high = 0.5 * (dense[279] + dense[280]);
  const double pad = 0.05 * (dense.back() - dense.front());
  struct half_case {
    std::string name;
    double a, b;        // the half line
    double fa, fb;      // the finite interval with the same eigenvalues
    std::int64_t first;
  };
  const std::vector<half_case> cases = {
      {"(-inf, b)", -inf, low, dense.front() - pad, low, 1},
      {"[a, inf)", high, inf, high, dense.back() + pad, 281},
  };
  for (const auto& c : cases) {
    for (const ei::method how : {ei::method::arnoldi, ei::method::lanczos}) {
      SCOPED_TRACE(c.name + (how == ei::method::arnoldi ? ", arnoldi" : ", lanczos"));
      const ei::result half = solve(t, c.a, c.b, how), finite = solve(t, c.fa, c.fb, how);
      ASSERT_EQ(half.what, ei::status::complete) << half.message;
      ASSERT_EQ(finite.what, ei::status::complete) << finite.message;
      EXPECT_EQ(half.count, 20);
      EXPECT_EQ(half.first_index, c.first);
      check_pairs(t, dense, half);
      EXPECT_LE(half.solves, 2 * finite.solves + 20)
          << "finite interval: " << finite.solves << " solves";
    }
  }
}

// The bottom of a smooth column's spectrum: the gaps shrink with the
// square of the distance to its end, and every shift among laplace:4000's
// 4 eigenvalues below 1e-5 has a condition estimate above 2²⁰ (no shift
// accepted: 0 pairs, on the finite interval and the half line alike).
// The last shift lies beyond the spectrum's end, and a window that does
// not reach that end is widened to it once.
TEST(EigInterval, TheBottomOfASmoothSpectrum) {
  const vec t = matrices::family("laplace:4000");
  const vec w = laplace_spectrum(4000);
  for (const auto& [a, b] : {std::pair{0.0, 1e-5}, std::pair{-inf, 1e-5}, std::pair{-inf, 2e-6},
                             std::pair{w[1] - 1e-7, 1e-5}}) {
    const auto first = std::count_if(w.begin(), w.end(), [&](double x) { return x < a; });
    const auto count =
        std::count_if(w.begin(), w.end(), [&](double x) { return a <= x && x < b; });
    for (const ei::method how : {ei::method::arnoldi, ei::method::lanczos}) {
      SCOPED_TRACE(::testing::Message() << "[" << a << ", " << b << "), "
                                        << (how == ei::method::arnoldi ? "arnoldi" : "lanczos"));
      const ei::result r = solve(t, a, b, how);
      ASSERT_EQ(r.what, ei::status::complete) << r.message;
      ASSERT_EQ(static_cast<std::int64_t>(r.values.size()), count);
      EXPECT_EQ(r.first_index, first + 1);
      for (std::size_t j = 0; j < r.values.size(); ++j) {
        EXPECT_NEAR(r.values[j], w[static_cast<std::size_t>(first) + j], 1e-13);
        EXPECT_LE(r.residuals[j], 1e-12);
      }
    }
  }
}

// Neighbouring intervals [l, x), [x, r) whose common end is an eigenvalue
// (and one a few rounding units off it) share it out exactly once.
TEST(EigInterval, NeighbouringIntervalsShareTheirEnd) {
  const vec t = matrices::family("laplace:120");
  const vec w = laplace_spectrum(120);
  const double l = 0.5 * (w[29] + w[30]), r = 0.5 * (w[49] + w[50]);
  for (const double x : {w[39], std::nextafter(w[39], inf), std::nextafter(w[39], -inf)}) {
    for (const ei::method how : {ei::method::arnoldi, ei::method::lanczos}) {
      const ei::result left = solve(t, l, x, how), right = solve(t, x, r, how);
      ASSERT_EQ(left.what, ei::status::complete) << left.message;
      ASSERT_EQ(right.what, ei::status::complete) << right.message;
      EXPECT_EQ(left.first_index + left.count, right.first_index);
      vec both = left.values;
      both.insert(both.end(), right.values.begin(), right.values.end());
      ASSERT_EQ(both.size(), 20u);
      for (std::size_t i = 0; i < both.size(); ++i) EXPECT_NEAR(both[i], w[30 + i], 1e-13);
    }
  }
}

// What the request asks for: Lanczos with more pairs wanted than the
// interval holds returns all of them, complete (it returned nothing and
// exit 1); with 3 of 21, those 3, complete (exit 1 before).  Answers that
// cannot be complete keep the pairs they found, each right, and say why.
TEST(EigInterval, WantedPairsAndIncompleteAnswers) {
  const vec t = matrices::family("laplace:200");
  const vec w = laplace_spectrum(200);
  const double a = 0.5 * (w[59] + w[60]), b = 0.5 * (w[80] + w[81]);  // 21 eigenvalues
  const ei::result more = solve(t, a, b, ei::method::lanczos, 500);
  EXPECT_EQ(more.what, ei::status::complete) << more.message;
  EXPECT_EQ(more.values.size(), 21u);
  EXPECT_EQ(more.first_index, 61);
  check_pairs(t, w, more);
  for (const ei::method how : {ei::method::arnoldi, ei::method::lanczos}) {
    const ei::result three = solve(t, a, b, how, 3);
    EXPECT_EQ(three.what, ei::status::complete) << three.message;
    EXPECT_EQ(three.values.size(), 3u);
    EXPECT_EQ(three.count, 21);
    EXPECT_EQ(three.first_index, 0);
    check_pairs(t, w, three);
  }

  struct short_case {
    std::string name;
    std::optional<std::int32_t> ncv, maxit;
    double a, b;
    ei::status what;
    failure_kind kind;
  };
  const double l41 = w[40];
  const std::vector<short_case> cases = {
      {"ncv 12 for 21 eigenvalues", 12, {}, a, b, ei::status::short_of_count,
       failure_kind::short_of_count},
      {"one restart cycle", 22, 1, a, b, ei::status::restart_limit, failure_kind::restart_limit},
      {"every shift on an eigenvalue", {}, {}, l41 - 0x1p-40, l41 + 0x1p-40, ei::status::no_shift,
       failure_kind::no_shift},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ei::request rq;
    rq.t = t;
    rq.a = c.a;
    rq.b = c.b;
    rq.ncv = c.ncv;
    rq.maxit = c.maxit;
    const ei::result r = ei::solve(rq);
    EXPECT_EQ(r.what, c.what) << ei::status_name(r.what) << ": " << r.message;
    EXPECT_EQ(r.kind, c.kind) << kind_name(r.kind);
    EXPECT_NE(r.message, "");
    EXPECT_LT(static_cast<std::int64_t>(r.values.size()), r.count);
    if (c.what != ei::status::no_shift) {
      EXPECT_GT(r.values.size(), 0u);
    }
    EXPECT_EQ(r.first_index, 0);
    check_pairs(t, w, r);
    if (c.what == ei::status::restart_limit) {
      EXPECT_TRUE(r.arnoldi.restart_limit_reached);
      EXPECT_EQ(r.arnoldi.cycles, 1);
    }
  }
  EXPECT_EQ(more.kind, failure_kind::none);

  // An end within rounding of a cluster of eigenvalues (the prolate
  // matrix's at 1): no count there can be trusted, and the request fails
  // with nothing, saying so.
  const vec prolate = matrices::family("prolate:200:0.3");
  const ei::result refused = solve(prolate, 0.5, 1.0, ei::method::arnoldi);
  EXPECT_EQ(refused.what, ei::status::failed);
  EXPECT_EQ(refused.kind, failure_kind::untrusted) << refused.message;
  EXPECT_NE(refused.message.find("within rounding of an eigenvalue"), std::string::npos);
  EXPECT_TRUE(refused.values.empty());
}

// The split Lanczos iteration keeps the pairs it accepted when its Krylov
// spaces run out (it dropped them, returning −3 with nothing): 10 steps
// for 20 pairs of kms:300:0.5.
TEST(EigInterval, LanczosKeepsItsPairsWhenItsSpacesRunOut) {
  const vec t = matrices::family("kms:300:0.5");
  const vec dense = sym_eigenvalues(dense_toeplitz(t), 300);
  vec val(20, 0.0), v(300 * 20, 0.0);
  eigen_toep::dtsyeig_nlanc_info rec;
  random_seed(3);
  const std::int32_t got = eigen_toep::detail::run_nlanc(
      t, 1.0, 1.4, 20, 20, 1e-13, 10, true, val, dmat(v, 300, 20), rec, {});
  EXPECT_EQ(rec.failure, eigen_toep::dtsyeig_nlanc_failure::exhausted);
  EXPECT_EQ(rec.steps, 10);
  ASSERT_GT(got, 0);
  EXPECT_LT(got, 20);
  EXPECT_EQ(got, rec.accepted);
  for (std::int32_t j = 0; j < got; ++j) {
    const double near = *std::min_element(dense.begin(), dense.end(), [&](double x, double y) {
      return std::fabs(x - val[j]) < std::fabs(y - val[j]);
    });
    EXPECT_NEAR(val[j], near, 1e-12);
  }
}

TEST(EigInterval, BadRequestsAreRefusedWithTheirReason) {
  const vec t = matrices::family("laplace:12"), odd = matrices::family("laplace:11");
  vec with_nan = t;
  with_nan[3] = std::numeric_limits<double>::quiet_NaN();
  struct bad_case {
    std::string name;
    const vec* t;
    double a, b;
    ei::method how;
    std::optional<std::int32_t> ncv, maxit;
    std::optional<std::int64_t> wanted;
    std::optional<double> tol;
    std::string reason;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const vec empty;
  const auto A = ei::method::arnoldi, L = ei::method::lanczos;
  const std::vector<bad_case> cases = {
      {"empty column", &empty, 0, 1, A, {}, {}, {}, {}, "at least one entry"},
      {"NaN in t", &with_nan, 0, 1, A, {}, {}, {}, {}, "non-finite"},
      {"a NaN", &t, nan, 1, A, {}, {}, {}, {}, "NaN"},
      {"a > b", &t, 2, 1, A, {}, {}, {}, {}, "needs a <= b"},
      {"a = +inf", &t, inf, inf, A, {}, {}, {}, {}, "needs a <= b"},
      {"odd order for lanczos", &odd, 0, 1, L, {}, {}, {}, {}, "even order"},
      {"ncv 0", &t, 0, 1, A, 0, {}, {}, {}, "ncv"},
      {"maxit -1", &t, 0, 1, A, {}, -1, {}, {}, "maxit"},
      {"wanted 0", &t, 0, 1, A, {}, {}, 0, {}, "wanted"},
      {"tol 1", &t, 0, 1, A, {}, {}, {}, 1.0, "tol"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ei::request rq;
    rq.t = *c.t;
    rq.a = c.a;
    rq.b = c.b;
    rq.how = c.how;
    rq.ncv = c.ncv;
    rq.maxit = c.maxit;
    rq.wanted = c.wanted;
    rq.tol = c.tol;
    const std::string out = capture_stdout([&] {
      const ei::result r = ei::solve(rq);
      EXPECT_EQ(r.what, ei::status::bad_argument);
      EXPECT_EQ(r.kind, failure_kind::argument);
      EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
      EXPECT_TRUE(r.values.empty());
    });
    EXPECT_EQ(out, "");
  }
  // An empty interval, and one beyond the spectrum: complete, nothing, no line.
  const std::string out = capture_stdout([&] {
    for (const auto& [a, b] : {std::pair{1.0, 1.0}, std::pair{10.0, 11.0}})
      for (const ei::method how : {A, L}) {
        const ei::result r = solve(t, a, b, how);
        EXPECT_EQ(r.what, ei::status::complete);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.runs, 0);
      }
  });
  EXPECT_EQ(out, "");
}

// Which pairs of a solver's answer belong to an interval: by value when no
// value lies near an end, else by their numbers in the spectrum from the
// window's counts.  A table of answers around [1, 2) holding 3
// eigenvalues, 10 below it, with the margin 0.01.
TEST(EigInterval, SelectPairsByValueOrByNumber) {
  using verdict = ei::selection::verdict;
  struct select_case {
    const char* name;
    vec values;
    std::optional<ei::window_counts> counts;
    double residual;  // of every pair
    verdict what;
    std::size_t first, count;
    std::int64_t first_index;
    const char* reason;  // part of the reason of a failure
  };
  const double delta = 0.01;
  const std::vector<select_case> cases = {
      {"inside, clear of the ends", {1.2, 1.5, 1.8}, std::nullopt, 1e-9, verdict::keep, 0, 3, 11, ""},
      {"neighbours beyond the margin are left out", {0.5, 1.2, 1.5, 1.8, 2.5}, std::nullopt, 1e-9,
       verdict::keep, 1, 3, 11, ""},
      {"one missing", {1.2, 1.8}, std::nullopt, 1e-9, verdict::fail, 0, 0, 0, "found 2 of the 3"},
      {"a value just below the left end asks for counts", {0.995, 1.2, 1.5, 1.8}, std::nullopt,
       1e-9, verdict::need_counts, 0, 0, 0, ""},
      {"a value on the right end asks for counts", {1.2, 1.5, 2.0}, std::nullopt, 1e-9,
       verdict::need_counts, 0, 0, 0, ""},
      // Counts: 9 below the window, 4 inside: the first value is number 10,
      // the left neighbour's, even though it lies above the left end.
      {"by number: a value above the end can be the neighbour's", {1.001, 1.002, 1.5, 1.8},
       ei::window_counts{9, 4}, 1e-9, verdict::keep, 1, 3, 11, ""},
      {"by number: a value below the end can be the interval's", {0.999, 1.5, 1.998, 2.001},
       ei::window_counts{10, 4}, 1e-9, verdict::keep, 0, 3, 11, ""},
      {"by number: fewer pairs than the window holds", {1.2, 1.5, 1.8}, ei::window_counts{9, 4},
       1e-9, verdict::fail, 0, 0, 0, "returned 3 pairs, the window holds 4"},
      {"by number: counts that miss the interval", {1.2, 1.5, 1.8}, ei::window_counts{11, 3},
       1e-9, verdict::fail, 0, 0, 0, "do not cover"},
      {"residuals above half the margin", {1.2, 1.5, 1.8}, std::nullopt, 0.004, verdict::fail, 0,
       0, 0, "exceed half the margin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vec res(c.values.size(), c.residual);
    const ei::selection s = ei::select_pairs(c.values, res, 1.0, 2.0, 10, 3, delta, c.counts);
    EXPECT_EQ(s.what, c.what);
    if (c.what == verdict::keep) {
      EXPECT_EQ(s.first, c.first);
      EXPECT_EQ(s.count, c.count);
      EXPECT_EQ(s.first_index, c.first_index);
    }
    if (c.what == verdict::fail) {
      EXPECT_NE(s.reason.find(c.reason), std::string::npos) << s.reason;
    }
  }
}

}  // namespace
