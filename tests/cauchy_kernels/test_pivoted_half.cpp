// The count with pivoting of the Toeplitz halves on a team: bitwise the
// same count, verdict, worst pivot and rows on one worker and on many, a
// half alone or both at once, also where a refused count stops early;
// right where it is sure (dense LAPACK).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cauchy_kernels/cauchy_data.hpp"
#include "support/test_support.hpp"
#include "symtoep/cauchy_kernels/pivoted_half.hpp"
#include "symtoep/cauchy_kernels/sine_cauchy.hpp"
#include "symtoep/common/workers.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using cauchy_inertia::pivoted_half_job;
using cauchy_inertia::pivoted_trust;
using vec = std::vector<double>;

// The halves of S·T·S for the column of T − σ·I.
struct halves {
  index_t n, nodd;
  vec lam, d, g1, g2, table;
  double scale = 0;
  halves(vec t, double sigma) : n(static_cast<index_t>(t.size())), nodd((n + 1) / 2) {
    t[0] -= sigma;
    for (double x : t) scale += std::fabs(x);
    lam.resize(n);
    d.resize(n);
    g1.resize(n);
    g2.resize(n);
    toeplitz_cauchy::cauchy_toep_generators(
        cdvec(t), dvec(lam.data(), nodd), dvec(lam.data() + nodd, n - nodd),
        dvec(d.data(), nodd), dvec(d.data() + nodd, n - nodd), dvec(g1.data(), nodd),
        dvec(g2.data(), nodd), dvec(g1.data() + nodd, n - nodd), dvec(g2.data() + nodd, n - nodd));
    table.resize(n);
    sine_cauchy::inverse_sines(n, dvec(table));
  }
  index_t offset(int c) const { return c == 0 ? 0 : nodd; }
  index_t order(int c) const { return c == 0 ? nodd : n - nodd; }
};

struct result {
  std::int32_t count[2] = {0, 0};
  pivoted_trust verdict[2] = {pivoted_trust::refused, pivoted_trust::refused};
  double worst[2] = {0, 0};
  vec d, g1, g2;
};

// Both halves counted with pivoting: on `workers` of a team (0: the
// calling thread, one half after the other through the one-half routine),
// at once or one after the other.
result count(const halves& h, std::int32_t workers, bool together, bool want_worst) {
  result r;
  r.d = h.d;
  r.g1 = h.g1;
  r.g2 = h.g2;
  pivoted_half_job jobs[2];
  for (int c = 0; c < 2; ++c) {
    const index_t o = h.offset(c), m = h.order(c);
    jobs[c].first = c + 1;
    jobs[c].diagc = dvec(r.d.data() + o, m);
    jobs[c].g1 = dvec(r.g1.data() + o, m);
    jobs[c].g2 = dvec(r.g2.data() + o, m);
    jobs[c].worst = want_worst ? &r.worst[c] : nullptr;
  }
  if (workers == 0) {
    for (int c = 0; c < 2; ++c)
      r.count[c] = cauchy_inertia::cauchy_neg_pivoted_half(
          c + 1, h.table.data(), jobs[c].diagc, jobs[c].g1, jobs[c].g2, h.scale, r.verdict[c],
          jobs[c].worst);
    return r;
  }
  workers::team team(workers);
  if (together) {
    cauchy_inertia::cauchy_neg_pivoted_halves(h.table.data(), h.scale, jobs, 2, &team, workers);
  } else {
    for (int c = 0; c < 2; ++c)
      cauchy_inertia::cauchy_neg_pivoted_halves(h.table.data(), h.scale, &jobs[c], 1, &team,
                                                workers);
  }
  for (int c = 0; c < 2; ++c) {
    r.count[c] = jobs[c].count;
    r.verdict[c] = jobs[c].verdict;
  }
  return r;
}

TEST(PivotedHalf, SameOnAnyWorkersAndRightWhereSure) {
  vec ipj(500, 1.0);
  ipj[0] = 2.0;
  // A sum of five cosines: semidefinite of rank 10, whose generators grow
  // under pivoting until the count near 0 is refused.
  vec cos5(500, 0.0);
  double nu = 0;
  for (int k = 0; k < 500; ++k) {
    for (int j = 0; j < 5; ++j) cos5[k] += (0.7 + 0.1 * j) * std::cos(2.0 * M_PI * (0.05 + 0.09 * j) * k);
    nu += std::fabs(cos5[k]);
  }
  const vec rnd = matrices::family("random:601");
  const struct {
    const char* name;
    vec t;
    double sigma;
  } cases[] = {
      {"prolate in its cluster at 1", matrices::family("prolate:600:0.25"), 1.0 - 1e-9},
      {"prolate between its clusters", matrices::family("prolate:600:0.25"), 0.5},
      {"prolate at 1 (refused)", matrices::family("prolate:600:0.25"), 1.0},
      {"prolate at 0 (right to rounding)", matrices::family("prolate:600:0.25"), 0.0},
      {"random at its centre", rnd, rnd[0]},
      {"a sum of cosines just above 0", cos5, 1e-10 * nu},
      {"I + J at its multiple eigenvalue", ipj, 1.0 + 2.2e-16},
      {"kms 0.5", matrices::family("kms:400:0.5"), 1.3},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const halves h(tc.t, tc.sigma);
    for (bool want_worst : {true, false}) {
      SCOPED_TRACE(want_worst ? "with the worst pivot" : "stopping when refused");
      const result ref = count(h, 0, false, want_worst);
      for (std::int32_t workers : {1, 3, 7}) {
        for (bool together : {true, false}) {
          SCOPED_TRACE("workers " + std::to_string(workers) + (together ? ", at once" : ""));
          const result got = count(h, workers, together, want_worst);
          for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(got.count[c], ref.count[c]);
            EXPECT_EQ(got.verdict[c], ref.verdict[c]);
            if (want_worst) {
              EXPECT_EQ(got.worst[c], ref.worst[c]);
            }
          }
          EXPECT_EQ(got.d, ref.d);
          EXPECT_EQ(got.g1, ref.g1);
          EXPECT_EQ(got.g2, ref.g2);
        }
      }
      if (!want_worst) continue;
      for (int c = 0; c < 2; ++c) {
        if (ref.verdict[c] != pivoted_trust::sure) continue;
        cauchy_data half;
        const index_t o = h.offset(c), m = h.order(c);
        half.lambda.assign(h.lam.begin() + o, h.lam.begin() + o + m);
        half.diagc.assign(h.d.begin() + o, h.d.begin() + o + m);
        half.g1.assign(h.g1.begin() + o, h.g1.begin() + o + m);
        half.g2.assign(h.g2.begin() + o, h.g2.begin() + o + m);
        EXPECT_EQ(ref.count[c], count_below(dense_cauchy(half), m, 0.0)) << "half " << c;
      }
    }
  }
}

}  // namespace
