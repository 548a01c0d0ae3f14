// Count plans: a plan's counts are those of the routines they stand for
// (dtsysv_neg_below, dtsy_neg_lev_below), count, status and report, for any
// thread count and from several lanes at once; its solve at a shift is the
// dense solve of T − σ·I.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/cauchy_kernels/task_pool.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/toeplitz_solvers/count_plan.hpp"
#include "symtoep/toeplitz_solvers/diagcauchy.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using toeplitz_cauchy::count_report;
using toeplitz_cauchy::on_breakdown;
using vec = std::vector<double>;

struct restore_threads {
  std::int32_t saved = threadsnumber::num_threads;
  ~restore_threads() { threadsnumber::num_threads = saved; }
};

struct column_case {
  std::string name;
  vec t;
};

// Columns whose counts take every road: passed, moved by the bounds, failed
// and recounted with pivoting (random, the near-multiple eigenvalue of
// I + J, the clusters of prolate), refused (prolate at its clusters).
std::vector<column_case> columns() {
  std::vector<column_case> c;
  for (const char* f : {"kms:300:0.5", "random:301", "prolate:200:0.3", "laplace:150"})
    c.push_back({f, matrices::family(f)});
  vec ipj(120, 1.0);
  ipj[0] = 2.0;
  c.push_back({"I + J", ipj});
  return c;
}

// Shifts across the Gershgorin interval, on and beyond its ends, at t(1)
// (the first pivot of the recursion vanishes) and within rounding of the
// clusters at 0 and 1.
vec shifts(const vec& t) {
  double r = 0.0;
  for (std::size_t k = 1; k < t.size(); ++k) r += std::fabs(t[k]);
  vec s;
  for (int k = -1; k <= 21; ++k) s.push_back(t[0] - r + 2.0 * r * k / 20.0);
  for (double x : {t[0], 0.0, 1.0, 1e-13, 1.0 - 1e-13, 1.0 + 2.2e-16}) s.push_back(x);
  return s;
}

bool same(const count_report& a, const count_report& b) {
  return a.breakdown == b.breakdown && a.pivoted_halves == b.pivoted_halves &&
         a.within_rounding == b.within_rounding;
}

// plan.below(σ) equals dtsysv_neg_below(t, σ) (or dtsy_neg_lev_below), in
// both modes, for shifts × thread counts; a recount at the shift just
// counted in mode report (the plan keeps that elimination) equals a fresh
// recount.
TEST(CountPlan, CountsAsTheRoutines) {
  const restore_threads restore;
  for (const column_case& c : columns()) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<std::int32_t>(c.t.size());
    const vec sig = shifts(c.t);
    std::vector<std::int32_t> expected[2][2];
    std::vector<count_report> expected_how[2][2];
    threadsnumber::num_threads = 1;
    for (double s : sig)
      for (int m = 0; m < 2; ++m) {
        const on_breakdown mode = m == 0 ? on_breakdown::recount : on_breakdown::report;
        count_report how;
        expected[0][m].push_back(toeplitz_cauchy::dtsysv_neg_below(c.t, s, mode, &how));
        expected_how[0][m].push_back(how);
        expected[1][m].push_back(eigen_toep::dtsy_neg_lev_below(n, c.t, s, mode, &how));
        expected_how[1][m].push_back(how);
      }
    for (std::int32_t threads : {1, 2, 5, 15}) {
      for (int h = 0; h < 2; ++h) {
        SCOPED_TRACE("threads " + std::to_string(threads) + (h == 0 ? ", cauchy" : ", levinson"));
        count_plan::plan p(c.t, threads,
                           h == 0 ? count_plan::method::cauchy : count_plan::method::levinson);
        for (std::size_t i = 0; i < sig.size(); ++i) {
          count_report how;
          EXPECT_EQ(p.below(sig[i], on_breakdown::report, &how), expected[h][1][i]) << sig[i];
          EXPECT_TRUE(same(how, expected_how[h][1][i])) << sig[i];
          EXPECT_EQ(p.below(sig[i], on_breakdown::recount, &how), expected[h][0][i]) << sig[i];
          EXPECT_TRUE(same(how, expected_how[h][0][i])) << sig[i];
        }
      }
    }
  }
}

// Lanes of one plan count at once in several threads, each with workers of
// its own, and give the plan's counts.
TEST(CountPlan, LanesCountAtOnce) {
  const vec t = matrices::family("random:700");
  const vec sig = shifts(t);
  count_plan::plan p(t, 6);
  std::vector<std::int32_t> expected;
  for (double s : sig) expected.push_back(p.below(s));
  std::vector<std::vector<std::int32_t>> got(3);
  std::vector<std::thread> threads;
  for (int l = 0; l < 3; ++l)
    threads.emplace_back([&, l] {
      count_plan::lane lane(p, 2);
      for (std::size_t i = 0; i < sig.size(); ++i)
        got[l].push_back(lane.below(sig[(i + 7 * static_cast<std::size_t>(l)) % sig.size()]));
    });
  for (std::thread& th : threads) th.join();
  for (int l = 0; l < 3; ++l)
    for (std::size_t i = 0; i < sig.size(); ++i)
      EXPECT_EQ(got[l][i], expected[(i + 7 * static_cast<std::size_t>(l)) % sig.size()]);
}

// A plan whose workers cannot be started counts alone, and right (every
// part of a count that a worker would make, the generators' included): one
// line per worker that did not start, and the counts of a plan with them.
TEST(CountPlan, CountsRightWhenNoWorkerStarts) {
  const vec t = matrices::family("random:2001");
  const vec sig = shifts(t);
  count_plan::plan with(t, 4);
  std::vector<std::int32_t> expected;
  for (double s : sig) expected.push_back(with.below(s));
  struct no_threads {
    task_pool::create_function saved = task_pool::thread_create;
    no_threads() {
      task_pool::thread_create = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
        return 11;  // EAGAIN
      };
    }
    ~no_threads() { task_pool::thread_create = saved; }
  };
  std::vector<std::int32_t> got;
  const std::string out = capture_stdout([&] {
    const no_threads guard;
    count_plan::plan without(t, 4);
    for (double s : sig) got.push_back(without.below(s));
  });
  EXPECT_EQ(got, expected);
  std::string lines;  // the three workers of the team beside the caller
  for (int k = 0; k < 3; ++k) lines += " Error in creating threads ( rc = 11)\n";
  EXPECT_EQ(out, lines);
}

// The plan's solve at a shift: (T − σ·I)·x = b against the dense solve, at
// a shift inside the spectrum (indefinite) and with x over b.
TEST(CountPlan, SolvesAtAShift) {
  const vec t = matrices::family("kms:200:0.5");
  const index_t n = static_cast<index_t>(t.size());
  const vec b = random_vector(n, 5);
  count_plan::plan p(t, 3);
  for (double sigma : {0.0, 1.234567, -2.5}) {
    SCOPED_TRACE(sigma);
    vec shifted = t;
    shifted[0] -= sigma;
    const vec want = dense_solve(dense_toeplitz(shifted), n, b);
    vec x(static_cast<std::size_t>(n));
    toeplitz_cauchy::solve_report how;
    p.solve(sigma, b, x, 2, &how);
    EXPECT_LT(rel_err(x, want), 1e-12);
    EXPECT_LT(how.backward_error, 1e-15);
    vec y = b;
    p.solve(sigma, y, y);
    EXPECT_LT(rel_err(y, want), 1e-12);
  }
}

// log|det(T − σ·I)| and its sign from the plan, against closed forms
// (kms: (1 − ρ²)^(n−1); the (2, −1) matrix: n + 1; a power of two beyond
// the largest double) and the dense spectrum (indefinite shifts, and one
// where the first pivot of a half nearly vanishes, which the count with
// pivoting takes), to the rounding the pivots carry: ε·ν on each diagonal
// entry of S·T·S moves log det by up to ε·ν·tr|T⁻¹|; refused, not wrong,
// within rounding of a multiple eigenvalue.
TEST(CountPlan, LogDeterminantAgainstClosedFormsAndDense) {
  constexpr double eps = 2.220446049250313e-16;
  const struct {
    std::string column;
    double rho;  // kms ρ, or 0 for (2, −1)
  } closed[] = {{"kms:300:0.5", 0.5}, {"kms:1001:0.9", 0.9}, {"kms:5000:0.3", 0.3},
                {"laplace:400", 0.0}, {"laplace:2001", 0.0}};
  for (const auto& c : closed) {
    SCOPED_TRACE(c.column);
    const vec t = matrices::family(c.column);
    const index_t n = static_cast<index_t>(t.size());
    const double nn = static_cast<double>(n);
    const double want = c.rho > 0 ? (nn - 1) * std::log1p(-c.rho * c.rho) : std::log(nn + 1);
    // ν·tr|T⁻¹|: kms's eigenvalues lie above (1 − ρ)/(1 + ρ); the (2, −1)
    // matrix's are 2 − 2cos(πj/(n+1)).
    double nu = 0, trace = 0;
    for (double x : t) nu += std::fabs(x);
    if (c.rho > 0) {
      trace = nn * (1 + c.rho) / (1 - c.rho);
    } else {
      for (index_t j = 1; j <= n; ++j)
        trace += 1 / (2 - 2 * std::cos(M_PI * double(j) / (nn + 1)));
    }
    const double tol = 16 * eps * (nn * std::max(1.0, std::fabs(want) / nn) + nu * trace);
    for (std::int32_t threads : {1, 4}) {
      count_plan::plan p(t, threads);
      double sign = 0, logabs = 0;
      ASSERT_EQ(p.slogdet(0.0, sign, logabs), 0);
      EXPECT_EQ(sign, 1.0);
      EXPECT_NEAR(logabs, want, tol);
      // 2¹⁰⁰⁰·T: the determinant far beyond the largest double.
      vec big = t;
      for (double& x : big) x = std::ldexp(x, 1000);
      count_plan::plan q(big, threads);
      ASSERT_EQ(q.slogdet(0.0, sign, logabs), 0);
      EXPECT_NEAR(logabs, want + 1000 * nn * std::log(2.0), tol + 4 * eps * 1000 * nn);
    }
  }
  // Indefinite: random and kms shifted into the spectrum; random at the
  // (1,1) entry of the odd half of S·T·S, whose first pivot then nearly
  // vanishes (the half is counted again with pivoting).
  const vec rnd = matrices::family("random:301");
  vec diag(rnd.size());
  diagcauchy::diagc(rnd, diag);
  const struct {
    const char* name;
    vec t;
    double sigma;
    bool pivoted;
  } shifted[] = {{"random at t(1)", rnd, rnd[0], false},
                 {"kms at 1.3", matrices::family("kms:300:0.5"), 1.3, false},
                 {"random at the odd half's first diagonal entry", rnd, diag[0], true},
                 {"prolate between its clusters", matrices::family("prolate:200:0.25"), 0.5,
                  false}};
  for (const auto& c : shifted) {
    SCOPED_TRACE(c.name);
    const index_t n = static_cast<index_t>(c.t.size());
    vec shifted_t = c.t;
    shifted_t[0] -= c.sigma;
    const vec w = sym_eigenvalues(dense_toeplitz(shifted_t), n);
    double want = 0, want_sign = 1, nu = 0, trace = 0;
    for (double x : shifted_t) nu += std::fabs(x);
    for (double x : w) {
      want += std::log(std::fabs(x));
      trace += 1 / std::fabs(x);
      if (x < 0) want_sign = -want_sign;
    }
    count_plan::plan p(c.t, 3);
    double sign = 0, logabs = 0;
    toeplitz_cauchy::count_report how;
    ASSERT_EQ(p.slogdet(c.sigma, sign, logabs, &how), 0);
    EXPECT_EQ(how.pivoted_halves > 0, c.pivoted);
    EXPECT_EQ(sign, want_sign);
    // The dense eigenvalues carry ε·ν as much as the pivots.
    EXPECT_NEAR(logabs, want, 32 * eps * (double(n) + nu * trace));
  }
  // I + J at its (n−1)-fold eigenvalue 1: no determinant can be vouched for.
  vec ipj(200, 1.0);
  ipj[0] = 2.0;
  count_plan::plan p(ipj, 2);
  double sign = 0, logabs = 0;
  const std::int32_t st = p.slogdet(1.0, sign, logabs);
  EXPECT_TRUE(st == toeplitz_cauchy::count_refused || (st == 0 && sign == 0.0)) << st;
}

// What a plan refuses: a thread count below 1 ends the process with the
// line of the threaded routines; a column that is not finite counts
// nothing (count_failed); order 0 counts 0.
TEST(CountPlan, RefusesWhatItCannotCount) {
  end_handler_guard guard;
  const vec t = matrices::family("kms:50:0.5");
  std::string message;
  const std::string out = capture_stdout([&] {
    try {
      count_plan::plan p(t, 0);
      ADD_FAILURE() << "made";
    } catch (const process_end& e) {
      message = e.what();
    }
  });
  EXPECT_EQ(message, "Num threads not valid = 0");
  EXPECT_EQ(out, " Num threads not valid = 0\n");
  vec bad = t;
  bad[7] = std::nan("");
  for (auto how : {count_plan::method::cauchy, count_plan::method::levinson}) {
    count_plan::plan p(bad, 2, how);
    EXPECT_FALSE(p.finite());
    EXPECT_EQ(p.below(0.5), toeplitz_cauchy::count_failed);
  }
  count_plan::plan empty(cdvec(), 2, count_plan::method::levinson);
  EXPECT_EQ(empty.below(1.0), 0);
}

}  // namespace
