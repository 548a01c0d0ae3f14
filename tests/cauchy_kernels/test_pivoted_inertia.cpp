// The trust test of a count without pivoting, and the count and factor with
// symmetric pivoting on the generators, against dense LAPACK.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cauchy_kernels/cauchy_data.hpp"
#include "support/test_support.hpp"
#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/common/blas_lapack.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using vec = std::vector<double>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Gives 0 for an empty vector. A NaN entry is skipped, since std::max keeps its first argument
// when the comparison with NaN is false.
double max_abs(const vec& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

// Negative eigenvalues of the dense matrix, and the distance from 0 to its
// spectrum.
std::int32_t dense_negative(const cauchy_data& c, double& gap) {
  const auto w = sym_eigenvalues(dense_cauchy(c), c.size());
  std::int32_t neg = 0;
  // Starting from infinity leaves an empty spectrum with an infinite gap. Eigenvalues -0.5 and 0.2
  // would give a count of 1 and a gap of 0.2.
  gap = std::numeric_limits<double>::infinity();
  for (double x : w) {
    if (x < 0) ++neg;
    gap = std::min(gap, std::abs(x));
  }
  return neg;
}

// A named recipe rather than a stored matrix: each call of make builds the same data again from a
// fixed seed, so a test may overwrite what it gets. The name matters too, because the trust test
// below reads from its first word whether a breakdown is expected.
struct pivot_case {
  const char* name;
  std::function<cauchy_data()> make;
};

// Matrices whose leading minors vanish or nearly do, so that the
// elimination without pivoting breaks down, beside ordinary ones.
std::vector<pivot_case> pivot_cases() {
  return {
      {"indefinite 1", [] { return random_indefinite_cauchy(1, 3); }},
      {"indefinite 2", [] { return random_indefinite_cauchy(2, 4); }},
      {"indefinite 3", [] { return random_indefinite_cauchy(3, 5); }},
      {"indefinite 185", [] { return random_indefinite_cauchy(185, 6); }},
      {"zero diagonal 120", [] {  // every pivot choice is a 2×2 block at first
         cauchy_data c = random_dominant_cauchy(120, 7);
         std::fill(c.diagc.begin(), c.diagc.end(), 0.0);
         return c;
       }},
      {"first pivot 1e-15 of 150", [] {
         cauchy_data c = random_indefinite_cauchy(150, 8);
         // Elimination without pivoting divides the first column by this value, so the multipliers
         // become huge and the update swamps the remaining diagonal and generators.
         c.diagc[0] = 1e-15;
         return c;
       }},
      {"definite 93", [] { return random_dominant_cauchy(93, 9); }},
  };
}

TEST(PivotedCount, EqualsDenseInertiaWhereTheUnpivotedCountBreaksDown) {
  for (const auto& pc : pivot_cases()) {
    SCOPED_TRACE(pc.name);
    const cauchy_data c = pc.make();
    double gap = 0;
    const std::int32_t negative = dense_negative(c, gap);
    // An eigenvalue too close to zero could get either sign from rounding in the dense solver,
    // which would make the reference count meaningless.
    ASSERT_GT(gap, 1e-9);
    cauchy_data w = c;
    EXPECT_EQ(cauchy_inertia::cauchy_neg_pivoted(w.lambda, w.diagc, w.g1, w.g2), negative);

    // The factor in dsytrf's form solves with dsytrs.
    const index_t m = c.size();
    // A fresh copy, so the factorization starts from the original generators and c stays intact
    // for the residual below.
    cauchy_data f = c;
    vec l(static_cast<std::size_t>(m * m), 0.0);
    std::vector<blas::fint> ipiv(static_cast<std::size_t>(m));
    EXPECT_EQ(cauchy_inertia::cauchy_ldlt_pivoted(f.lambda, f.diagc, f.g1, f.g2, dmat(l, m, m),
                                                  ipiv.data()),
              negative);
    const vec b = random_vector(m, 40);
    vec x = b;
    const blas::fint mm = static_cast<blas::fint>(m), one = 1;
    blas::fint info = 0;
    // The solve overwrites x, which enters as the right-hand side b. The final 1 is the length of
    // the string "L", passed as Fortran's hidden argument.
    dsytrs_("L", &mm, &one, l.data(), &mm, ipiv.data(), x.data(), &mm, &info, 1);
    ASSERT_EQ(info, 0);
    // Multiplying the original dense matrix by the solution checks the factor and the pivot
    // indices together; a wrong interchange or 2×2 block could leave the count right but not this
    // residual.
    const vec r = dense_matvec(dense_cauchy(c), m, x);
    EXPECT_LT(rel_err(r, b), 1e-11);
  }
}

// The unpivoted pivots of the matrices above that break down fail the
// trust test; those of ordinary matrices pass it.
TEST(TrustTest, FailsWhereTheEliminationBrokeDown) {
  for (const auto& pc : pivot_cases()) {
    SCOPED_TRACE(pc.name);
    cauchy_data c = pc.make();
    // The scales must be taken before seq_factor, which overwrites the generators with their
    // reduced values; growth is measured against the sizes at the start.
    const double s1 = max_abs(c.g1), s2 = max_abs(c.g2);
    seq_factor(c);
    const std::string name = pc.name;
    // rfind with position 0 is a prefix test, so only the "zero diagonal" and "first pivot" cases
    // are expected to fail. Renaming a case or adding one that breaks down needs a matching change
    // here.
    const bool broken = name.rfind("zero", 0) == 0 || name.rfind("first", 0) == 0;
    EXPECT_EQ(cauchy_inertia::pivots_trusted(c.diagc, c.g1, c.g2, s1, s2, 1.0), !broken);
  }
}

// The test itself on hand-made pivots: |d| ≥ 2⁻²⁹·γ²·scale.
TEST(TrustTest, Fixture) {
  const double u = cauchy_inertia::trust_margin;
  // γ is the largest growth of a generator over its starting scale s1 or s2 so far. With growth
  // 1e4 the bound is 1e8·2⁻²⁹ ≈ 0.19, which a pivot of 1 passes; with 1e5 it is about 19 and the
  // pivot fails. In the "later pivots" rows the 20 clears that bound, but the following 1 fails
  // because γ carries forward.
  const struct {
    const char* name;
    vec d, g1, g2;
    double s1, s2, scale;
    bool sure;
    // Left empty, it means no recorded growth and the test uses the generators alone. Otherwise it
    // needs one entry per pivot, and an entry of 1e5 counts just like a generator that large.
    vec history = {};  // growth the reduced generators no longer show
  } cases[] = {
      {"plain", {1, -1, 0.5}, {1, 1, 1}, {1, 1, 1}, 1, 1, 1, true},
      {"pivot at the margin", {1, 1.0001 * u}, {1, 1}, {1, 1}, 1, 1, 1, true},
      {"pivot below it", {1, 0.9999 * u}, {1, 1}, {1, 1}, 1, 1, 1, false},
      {"margin scales", {1, 1e6 * u}, {1, 1}, {1, 1}, 1, 1, 1e6 * 1.0001, false},
      {"zero pivot", {1, 0.0, 1}, {1, 1, 1}, {1, 1, 1}, 1, 1, 1, false},
      {"growth 1e4 of g1", {1, 1}, {1, 1e4}, {1, 1}, 1, 1, 1, true},   // bound 0.19
      {"growth 1e5 of g2", {1, 1}, {1, 1}, {1, 1e5}, 1, 1, 1, false},  // bound 19
      {"growth seen by later pivots", {1, 20, 1}, {1, 1e5, 1}, {1, 1, 1}, 1, 1, 1, false},
      {"zero generator scale", {1, 1}, {0, 0}, {1, 1}, 0, 1, 1, true},
      {"NaN pivot", {1, nan}, {1, 1}, {1, 1}, 1, 1, 1, false},
      {"NaN generator", {1, 1}, {1, nan}, {1, 1}, 1, 1, 1, false},
      {"zero scale", {1, 1}, {1, 1}, {1, 1}, 1, 1, 0, false},
      {"sizes differ", {1, 1}, {1}, {1, 1}, 1, 1, 1, false},
      {"history within the bound", {1, 1}, {1, 1}, {1, 1}, 1, 1, 1, true, {0, 1e4}},
      {"history 1e5 fails", {1, 1}, {1, 1}, {1, 1}, 1, 1, 1, false, {0, 1e5}},
      {"history seen by later pivots", {1, 20, 1}, {1, 1, 1}, {1, 1, 1}, 1, 1, 1, false,
       {0, 1e5, 0}},
      {"NaN history", {1, 1}, {1, 1}, {1, 1}, 1, 1, 1, false, {0, nan}},
      {"history of another size", {1, 1}, {1, 1}, {1, 1}, 1, 1, 1, false, {0}},
  };
  for (const auto& tc : cases)
    EXPECT_EQ(cauchy_inertia::pivots_trusted(tc.d, tc.g1, tc.g2, tc.s1, tc.s2, tc.scale,
                                             tc.history),
              tc.sure)
        << tc.name;
}

TEST(PivotedCount, NonFiniteInputGivesMinusOneAndZeroMatrixCountsItsZeroPivots) {
  cauchy_data c = random_indefinite_cauchy(60, 11);
  c.g1[30] = nan;
  // A NaN in one generator entry must surface as -1, which cannot be mistaken for a count.
  EXPECT_EQ(cauchy_inertia::cauchy_neg_pivoted(c.lambda, c.diagc, c.g1, c.g2), -1);
  // Zero columns with zero pivots: nothing to eliminate, each pivot counts
  // as non-positive (the threshold of cauchy_neg).
  cauchy_data z = random_dominant_cauchy(7, 12);
  std::fill(z.diagc.begin(), z.diagc.end(), 0.0);
  // Off-diagonal entries are built from g1[j]·g2[i] - g2[j]·g1[i], so clearing g1 alone makes them
  // all zero, whatever g2 holds. With the diagonal cleared as well, all 7 pivots are zero and the
  // count is 7.
  std::fill(z.g1.begin(), z.g1.end(), 0.0);
  EXPECT_EQ(cauchy_inertia::cauchy_neg_pivoted(z.lambda, z.diagc, z.g1, z.g2), 7);
  // Order zero is valid input and gives the count 0, not an error.
  vec empty;
  EXPECT_EQ(cauchy_inertia::cauchy_neg_pivoted(empty, empty, empty, empty), 0);
}

TEST(PivotedCount, MismatchedSizesEndTheProcess) {
  end_handler_guard guard;
  cauchy_data c = random_indefinite_cauchy(5, 13);
  cauchy_data shorter = c;
  shorter.g2.pop_back();
  // The first array fits order 5 exactly. The second holds a 4×4 factor, which disagrees with the
  // order-5 data in the last row even though those vectors match each other.
  vec l(25), small_l(16);
  std::vector<blas::fint> ipiv(5);
  const struct {
    const char* line;
    // The calls capture the local vectors by reference and run only in the loop below, so the
    // vectors must outlive the table.
    std::function<void()> call;
  } rows[] = {
      {" Error in dimensions in cauchy_neg_pivoted\n",
       [&] {
         cauchy_inertia::cauchy_neg_pivoted(shorter.lambda, shorter.diagc, shorter.g1,
                                            shorter.g2);
       }},
      {" Error in dimensions in cauchy_ldlt_pivoted\n",
       [&] {
         cauchy_inertia::cauchy_ldlt_pivoted(shorter.lambda, shorter.diagc, shorter.g1,
                                             shorter.g2, dmat(l, 5, 5), ipiv.data());
       }},
      {" Error in dimensions in cauchy_ldlt_pivoted\n",
       [&] {
         cauchy_inertia::cauchy_ldlt_pivoted(c.lambda, c.diagc, c.g1, c.g2, dmat(small_l, 4, 4),
                                             ipiv.data());
       }},
  };
  // The throw is caught inside the capture, so the text printed before it is still returned and
  // compared in full, leading space and newline included.
  for (const auto& row : rows)
    EXPECT_EQ(capture_stdout([&] { EXPECT_THROW(row.call(), process_end); }), row.line);
}

}  // namespace
