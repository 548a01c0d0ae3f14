// The solve with symmetric pivoting and bordered rows, against dense LAPACK,
// on matrices whose elimination without pivoting breaks down (zero and tiny
// leading minors, every first choice a 2×2 block) beside ordinary ones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "cauchy_kernels/cauchy_data.hpp"
#include "support/test_support.hpp"
#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/cauchy_kernels/pivoted_solve.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using vec = std::vector<double>;

TEST(PivotedSolve, MatchesDenseSolveCountAndProbe) {
  const struct {
    const char* name;
    std::function<cauchy_data()> make;
  } cases[] = {
      {"indefinite 1", [] { return random_indefinite_cauchy(1, 3); }},
      {"indefinite 2", [] { return random_indefinite_cauchy(2, 4); }},
      {"indefinite 9", [] { return random_indefinite_cauchy(9, 5); }},
      {"indefinite 185", [] { return random_indefinite_cauchy(185, 6); }},
      {"zero diagonal 120", [] {
         cauchy_data c = random_dominant_cauchy(120, 7);
         std::fill(c.diagc.begin(), c.diagc.end(), 0.0);
         return c;
       }},
      {"first pivot 1e-15 of 150", [] {
         cauchy_data c = random_indefinite_cauchy(150, 8);
         c.diagc[0] = 1e-15;
         return c;
       }},
      {"definite 93", [] { return random_dominant_cauchy(93, 9); }},
  };
  for (const auto& pc : cases) {
    SCOPED_TRACE(pc.name);
    const cauchy_data c = pc.make();
    const index_t m = c.size();
    const vec k = dense_cauchy(c);
    std::int32_t negative = 0;
    double smallest = std::numeric_limits<double>::infinity();
    for (double v : sym_eigenvalues(k, m)) {
      negative += v < 0 ? 1 : 0;
      smallest = std::min(smallest, std::abs(v));
    }
    const vec b = random_vector(m, 40);
    cauchy_data w = c;
    vec y = b, probe(m, 0.0);
    EXPECT_EQ(cauchy_inertia::cauchy_solve_pivoted(w.lambda, w.diagc, w.g1, w.g2, y, probe),
              negative);
    EXPECT_LT(rel_err(y, dense_solve(k, m, b)), 1e-11);
    // The probe is K⁻¹·e for e of ±1: ‖probe‖₂/√m ≤ ‖K⁻¹‖₂, and near it.
    double sum = 0;
    for (double v : probe) sum += v * v;
    const double estimate = std::sqrt(sum / double(m));
    EXPECT_LE(estimate, (1 + 1e-9) / smallest);
    EXPECT_GE(estimate, 0.01 / smallest);
    // Without the probe: the same y.
    cauchy_data w2 = c;
    vec y2 = b;
    cauchy_inertia::cauchy_solve_pivoted(w2.lambda, w2.diagc, w2.g1, w2.g2, y2);
    EXPECT_EQ(y2, y);
  }
}

TEST(PivotedSolve, SingularAndMismatchedInput) {
  // A zero matrix: no pivot to take, the solution is not finite.
  cauchy_data c = random_dominant_cauchy(10, 11);
  std::fill(c.diagc.begin(), c.diagc.end(), 0.0);
  std::fill(c.g1.begin(), c.g1.end(), 0.0);
  vec y(10, 1.0);
  EXPECT_EQ(cauchy_inertia::cauchy_solve_pivoted(c.lambda, c.diagc, c.g1, c.g2, y), -1);
  end_handler_guard guard;
  vec short_c(9, 1.0), probe(8, 0.0);
  EXPECT_EQ(capture_stdout([&] {
              EXPECT_THROW(
                  cauchy_inertia::cauchy_solve_pivoted(c.lambda, c.diagc, c.g1, c.g2, short_c),
                  process_end);
            }),
            " Error in dimensions in cauchy_solve_pivoted\n");
  EXPECT_EQ(capture_stdout([&] {
              EXPECT_THROW(
                  cauchy_inertia::cauchy_solve_pivoted(c.lambda, c.diagc, c.g1, c.g2, y, probe),
                  process_end);
            }),
            " Error in dimensions in cauchy_solve_pivoted\n");
}

}  // namespace
