// Sequential LDLᵀ of Cauchy-like matrices and the two block kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cauchy_kernels/cauchy_data.hpp"
#include "support/test_support.hpp"
#include "symtoep/cauchy_kernels/cauchy.hpp"
#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;

// Checks the blocked LDLᵀ of Cauchy-like matrices against two references, a dense factorization
// and the generator recurrence run one pivot at a time, and then exercises the block kernels
// directly. The dense reference is compared within a tolerance, the recurrence bit for bit.
// Factoring overwrites the pivots and generators it is given, so a dense matrix or a copy has to
// be taken before the call. Factor arrays start out filled with a sentinel, so that a write
// outside the lower triangle shows up.
constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double sentinel = -7777.0;

std::vector<double> factor_seq(cauchy_data& c) { return seq_factor(c, sentinel); }

// The generator recurrence one pivot at a time over all rows, unblocked.
std::vector<double> factor_unblocked(cauchy_data& c) {
  // With nodes {0, 1}, g1 {1, 2}, g2 {1, 1} and diagonal {4, 3}, the first pivot gives w = (2·1 −
  // 1·1)/(1 − 0) = 1 and x = 1/4. Row 1 then has d = 3 − 1/4 = 2.75, g1 = 1.75 and g2 = 0.75.
  const index_t m = c.size();
  std::vector<double> l(static_cast<std::size_t>(m * m), sentinel);
  auto& g1 = c.g1;
  auto& g2 = c.g2;
  auto& d = c.diagc;
  for (index_t i = 0; i < m; ++i) {
    l[i + i * m] = d[i];
    for (index_t j = i + 1; j < m; ++j) {
      // w must be formed before g1[j] and g2[j] are reduced below. Row i itself is final here,
      // because all earlier pivots have already been applied to it. The results are compared bit
      // for bit, so regrouping this arithmetic could change the last bits and fail the test.
      const double w = (g1[j] * g2[i] - g2[j] * g1[i]) / (c.lambda[j] - c.lambda[i]);
      const double x = w / d[i];
      l[j + i * m] = x;
      d[j] = d[j] - w * x;
      g1[j] = g1[j] - g1[i] * x;
      g2[j] = g2[j] - g2[i] * x;
    }
  }
  return l;
}

// Plain right-looking LDLᵀ without pivoting of a dense matrix; same layout
// as the factor (diagonal = D, strictly lower = multipliers).
std::vector<double> dense_ldlt(std::vector<double> a, index_t m) {
  // Only the lower triangle is read and updated; the strict upper one keeps the input values. For
  // the lower entries 4, 1, 3 the multiplier is 1/4 and the second pivot is 3 − 1/4·4·1/4 = 2.75.
  for (index_t i = 0; i < m; ++i) {
    const double d = a[i + i * m];
    // The column is divided by the pivot first, so the update below multiplies by d again to
    // recover the unscaled entry.
    for (index_t j = i + 1; j < m; ++j) a[j + i * m] /= d;
    for (index_t k = i + 1; k < m; ++k)
      for (index_t j = k; j < m; ++j) a[j + k * m] -= a[j + i * m] * d * a[k + i * m];
  }
  return a;
}

class SeqFactor : public ::testing::TestWithParam<index_t> {};

TEST_P(SeqFactor, MatchesDenseLdltAndReproducesK) {
  const index_t m = GetParam();
  cauchy_data c = random_dominant_cauchy(m, 100 + static_cast<std::uint64_t>(m));
  // Taken now because factor_seq replaces the diagonal and the generators in c.
  const auto k = dense_cauchy(c);
  const auto ref = dense_ldlt(k, m);
  const auto l = factor_seq(c);

  double scale = 0;
  for (double x : k) scale = std::max(scale, std::abs(x));
  // Grows with the order: about 2.2e-14 for m = 1 and 3.3e-12 for m = 300.
  const double tol = 50.0 * static_cast<double>(m + 1) * eps;
  for (index_t j = 0; j < m; ++j) {
    // Each pivot is stored twice, in diagc and on the diagonal of the factor, and both copies must
    // be identical. The matrix is positive definite, so all pivots are positive.
    EXPECT_EQ(c.diagc[j], l[j + j * m]) << "pivot " << j;
    EXPECT_GT(l[j + j * m], 0.0);
    for (index_t i = j; i < m; ++i) {
      const double r = ref[i + j * m];
      // The tolerance is absolute for entries up to 1 in size and relative above that.
      ASSERT_NEAR(l[i + j * m], r, tol * std::max(1.0, std::abs(r))) << i << "," << j;
    }
    for (index_t i = 0; i < j; ++i) ASSERT_EQ(l[i + j * m], sentinel) << "upper " << i << "," << j;
  }
  // L̃·D·L̃ᵀ = K, entry by entry of the lower triangle.
  double worst = 0;
  for (index_t j = 0; j < m; ++j)
    for (index_t i = j; i < m; ++i) {
      double s = 0;
      // Since i ≥ j, terms with p > j vanish. The unit diagonal of L̃ is not stored, its place
      // holds D, so the 1.0 is put in by hand.
      for (index_t p = 0; p <= j; ++p) {
        const double li = p == i ? 1.0 : l[i + p * m];
        const double lj = p == j ? 1.0 : l[j + p * m];
        s += li * l[p + p * m] * lj;
      }
      worst = std::max(worst, std::abs(s - k[i + j * m]));
    }
  EXPECT_LE(worst, tol * scale);
}

TEST_P(SeqFactor, BitwiseEqualToUnblockedRecurrence) {
  const index_t m = GetParam();
  std::int32_t negative = 0;
  cauchy_data a = random_indefinite_cauchy(m, 200 + static_cast<std::uint64_t>(m), &negative);
  cauchy_data b = a;
  const auto la = factor_seq(a);
  const auto lb = factor_unblocked(b);
  EXPECT_TRUE(same_bits(la, lb));
  EXPECT_TRUE(same_data(a, b));
  // By Sylvester's law of inertia the negative pivots are as many as the negative eigenvalues,
  // which were counted from the dense spectrum.
  EXPECT_EQ(count_at_most(a.diagc, cauchy_inertia::pivot_threshold), negative);
}

// The kernels take blocks of at most 92, so 91, 92 and 93 lie around one full block, 185 is two
// blocks and one row, and 300 ends in a partial block of 24.
INSTANTIATE_TEST_SUITE_P(Orders, SeqFactor, ::testing::Values(1, 2, 5, 91, 92, 93, 185, 300));

TEST(SeqFactor, EmptyAndOrderOne) {
  std::vector<double> none;
  cauchy::cauchy_ldlt_seq(none, none, none, none, dmat(none, 0, 0));

  // The fields are nodes, diagonal, g1, g2. With no row below the only pivot, nothing is reduced
  // and the inputs come back unchanged.
  cauchy_data c{{0.5}, {3.0}, {0.25}, {-2.0}};
  std::vector<double> l{sentinel};
  cauchy::cauchy_ldlt_seq(c.lambda, c.diagc, c.g1, c.g2, dmat(l, 1, 1));
  EXPECT_EQ(l[0], 3.0);
  EXPECT_EQ(c.diagc[0], 3.0);
  EXPECT_EQ(c.g1[0], 0.25);
  EXPECT_EQ(c.g2[0], -2.0);
}

// The factor written into a section of a larger array, the generators
// taken with a stride and reversed: the same numbers, nothing written
// outside the section's lower triangle.
TEST(SeqFactor, StridedVectorsAndSectionOfLargerArray) {
  const index_t m = 150, rows = m + 5, cols = m + 3;
  cauchy_data c = random_indefinite_cauchy(m, 77);
  cauchy_data ref = c;
  const auto lref = factor_seq(ref);

  // Vectors interleaved with foreign entries, stored back to front.
  std::vector<double> store(static_cast<std::size_t>(4 * 2 * m), 99.0);
  // Each vector owns 2·m slots of the store and uses the even ones, so index i of the returned
  // view reads v[i].
  auto put = [&](int which, const std::vector<double>& v) {
    dvec s = dvec(store.data() + which * 2 * m, 2 * m).sub(0, m, 2).reversed();
    for (index_t i = 0; i < m; ++i) s[i] = v[static_cast<std::size_t>(m - 1 - i)];
    return s.reversed();
  };
  dvec lam = put(0, c.lambda), d = put(1, c.diagc), g1 = put(2, c.g1), g2 = put(3, c.g2);
  std::vector<double> big(static_cast<std::size_t>(rows * cols), sentinel);
  // The section leaves two rows above, three below, one column to the left and two to the right as
  // a margin to check.
  dmat l = dmat(big, rows, cols).block(2, 1, m, m);
  cauchy::cauchy_ldlt_seq(lam, d, g1, g2, l);

  for (index_t i = 0; i < m; ++i) {
    ASSERT_EQ(d[i], ref.diagc[i]);
    ASSERT_EQ(g1[i], ref.g1[i]);
    ASSERT_EQ(g2[i], ref.g2[i]);
  }
  for (index_t j = 0; j < cols; ++j)
    for (index_t i = 0; i < rows; ++i) {
      // The last condition is row ≥ column in the section's own indices, so its strict upper
      // triangle must keep the sentinel too.
      const bool inside = i >= 2 && i < 2 + m && j >= 1 && j < 1 + m && i - 2 >= j - 1;
      const double v = big[i + j * rows];
      if (inside)
        ASSERT_EQ(v, lref[(i - 2) + (j - 1) * m]) << i << "," << j;
      else
        ASSERT_EQ(v, sentinel) << i << "," << j;
    }
  // The odd slots lie between the vector entries and must not be touched.
  for (std::size_t i = 1; i < store.size(); i += 2) ASSERT_EQ(store[i], 99.0);
}

// Non-finite data runs through without a crash; what it gives is what the
// recurrence gives.
TEST(SeqFactor, NonFiniteDataRunsThrough) {
  for (int variant = 0; variant < 3; ++variant) {
    // Order 120 spans two blocks, so row 10 is in the first and row 100 in the second.
    cauchy_data c = random_dominant_cauchy(120, 5);
    if (variant == 0) c.diagc[10] = std::numeric_limits<double>::quiet_NaN();
    if (variant == 1) c.diagc[100] = 0.0;  // zero pivot in the second block
    if (variant == 2) c.lambda[7] = c.lambda[3];  // equal nodes
    cauchy_data b = c;
    const auto la = factor_seq(c);
    const auto lb = factor_unblocked(b);
    // The comparison is of bytes, so a NaN matches a NaN of the same bits, which == would reject.
    EXPECT_TRUE(same_bits(la, lb)) << variant;
    EXPECT_TRUE(same_bits(c.diagc, b.diagc)) << variant;
  }
}

// Each failing call writes its one line and ends the process.
TEST(Kernels, DimensionErrorsEndTheProcess) {
  // The lengths are chosen to differ by one from what a call needs; 93 is one more than the
  // largest block.
  std::vector<double> v93(93, 1.0), v5(5, 1.0), v4(4, 1.0), v3(3, 1.0);
  std::vector<double> lbuf(93 * 93, 0.0);
  // All these views share one buffer, which is enough because the calls are expected to stop at
  // their checks.
  dmat l93(lbuf, 93, 93), l5(lbuf, 5, 5), l4x5(lbuf, 4, 5), l4x3(lbuf, 4, 3), l5x3(lbuf, 5, 3);
  struct failing_call {
    const char* message;
    std::function<void()> call;
  };
  const std::vector<failing_call> cases = {
      {"Error in triang (nb>BLK_ITANIUM_SIZE)", [&] { cauchy::triang(v93, v93, v93, v93, l93); }},
      {"Error in dimensions in triang", [&] { cauchy::triang(v5, v4, v5, v5, l5); }},
      {"Error in dimensions in triang", [&] { cauchy::triang(v5, v5, v5, v5, l4x5); }},
      {"Error in dimensions in square",
       [&] { cauchy::square(v4, v4, v4, v4, v4, v4, v4, v3, l4x3); }},
      {"Error in dimensions in square",
       [&] { cauchy::square(v4, v4, v4, v4, v3, v3, v3, v3, l5x3); }},
      {"Error in dimensions in square",
       [&] { cauchy::square(v5, v4, v4, v4, v3, v3, v3, v3, l4x3); }},
      {"Error in triang (nb>BLK_ITANIUM_SIZE)",
       [&] { cauchy_inertia::triang(v93, v93, v93, v93); }},
      {"Error in dimensions in triang", [&] { cauchy_inertia::triang(v5, v5, v4, v5); }},
      {"Error in square (nb>BLK_ITANIUM_SIZE)",
       [&] { cauchy_inertia::square(v93, v93, v93, v93, v3, v3, v3, v3); }},
      {"Error in dimensions in square",
       [&] { cauchy_inertia::square(v4, v4, v4, v4, v4, v4, v4, v3); }},
      {"Error in dimensions in square",
       [&] { cauchy_inertia::square(v4, v4, v4, v3, v3, v3, v3, v3); }},
      // Arrays too short for the order reach the kernels' checks.
      {"Error in dimensions in square",
       [&] {
         // g99 is one entry short for order 100 and square reports it; in the next case the factor
         // lacks its last column and triang reports it.
         std::vector<double> lam(100, 1.0), d(100, 1.0), g(100, 0.0), g99(99, 0.0);
         std::vector<double> l(100 * 100);
         cauchy::cauchy_ldlt_seq(lam, d, g, g99, dmat(l, 100, 100));
       }},
      {"Error in dimensions in triang",
       [&] {
         std::vector<double> lam(100, 1.0), d(100, 1.0), g(100, 0.0);
         std::vector<double> l(100 * 99);
         cauchy::cauchy_ldlt_seq(lam, d, g, g, dmat(l, 100, 99));
       }},
  };
  // Under this guard the end of the process arrives as a process_end exception, so one test can
  // run through all the cases.
  end_handler_guard guard;
  for (const auto& fc : cases) {
    const std::string out = capture_stdout([&] {
      // The exception is caught inside the captured call, which leaves the written line to be
      // compared afterwards.
      try {
        fc.call();
        ADD_FAILURE() << "returned: " << fc.message;
      } catch (const process_end& e) {
        EXPECT_EQ(e.kind(), end_kind::after_line);
        EXPECT_EQ(std::string(e.what()), fc.message);
      }
    });
    EXPECT_EQ(out, std::string(" ") + fc.message + "\n");
  }
}

// A kernel pair on one block reproduces the first block column of the
// factor; square with no trailing rows does nothing.
TEST(Kernels, TriangThenSquareGiveTheFirstBlockColumn) {
  const index_t m = 130, nb = 92, mt = m - nb;
  cauchy_data c = random_indefinite_cauchy(m, 31);
  cauchy_data ref = c;
  const auto lref = factor_seq(ref);

  std::vector<double> l(static_cast<std::size_t>(m * nb), sentinel);
  dmat lm(l, m, nb);
  dvec g1(c.g1), g2(c.g2), d(c.diagc);
  cdvec lam(c.lambda);
  // triang has to come first: square reduces the 38 trailing rows with the pivots and reduced
  // generators that triang leaves in the first 92.
  cauchy::triang(g1.segment(0, nb), g2.segment(0, nb), d.segment(0, nb), lam.segment(0, nb),
                 lm.block(0, 0, nb, nb));
  cauchy::square(g1.segment(nb, mt), g2.segment(nb, mt), d.segment(nb, mt),
                 lam.segment(nb, mt), g1.segment(0, nb), g2.segment(0, nb), d.segment(0, nb),
                 lam.segment(0, nb), lm.block(nb, 0, mt, nb));
  // No trailing rows: the comparisons below would reveal a write into the factor.
  cauchy::square(g1.segment(m, 0), g2.segment(m, 0), d.segment(m, 0), lam.segment(m, 0),
                 g1.segment(0, nb), g2.segment(0, nb), d.segment(0, nb), lam.segment(0, nb),
                 dmat(l.data(), 0, nb, m));
  for (index_t j = 0; j < nb; ++j)
    for (index_t i = 0; i < m; ++i)
      ASSERT_EQ(l[i + j * m], i >= j ? lref[i + j * m] : sentinel) << i << "," << j;
  // Only the first 92 pivots can be compared, since the later rows of c have been reduced by one
  // block while ref is factored completely.
  for (index_t i = 0; i < nb; ++i) ASSERT_EQ(c.diagc[i], ref.diagc[i]);

  // The count kernels leave the same numbers behind.
  cauchy_data e = random_indefinite_cauchy(m, 31);
  dvec e1(e.g1), e2(e.g2), ed(e.diagc);
  cdvec el(e.lambda);
  std::int32_t count = cauchy_inertia::triang(e1.segment(0, nb), e2.segment(0, nb),
                                              ed.segment(0, nb), el.segment(0, nb));
  cauchy_inertia::square(e1.segment(nb, mt), e2.segment(nb, mt), ed.segment(nb, mt),
                         el.segment(nb, mt), e1.segment(0, nb), e2.segment(0, nb),
                         ed.segment(0, nb), el.segment(0, nb));
  // This covers the partly reduced trailing rows as well as the first block.
  EXPECT_TRUE(same_data(e, c));
  EXPECT_EQ(count, count_at_most(ref.diagc, cauchy_inertia::pivot_threshold, 0, nb));
}

}  // namespace
