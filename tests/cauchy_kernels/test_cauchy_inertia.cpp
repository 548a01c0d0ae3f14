// Threaded count of the non-positive pivots of Cauchy-like matrices.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cauchy_kernels/cauchy_data.hpp"
#include "support/test_support.hpp"
#include "symtoep/cauchy_kernels/cauchy.hpp"
#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/cauchy_kernels/module_state.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::int32_t count_with(std::int32_t threads, cauchy_data& c) {
  threads_guard t(threads);
  return cauchy_inertia::cauchy_neg(c.lambda, c.diagc, c.g1, c.g2);
}

// Pivots and reduced generators of the sequential factorization.
cauchy_data factored(cauchy_data c) {
  seq_factor(c);
  return c;
}

class CountOrders : public ::testing::TestWithParam<index_t> {};

// The count is that of the dense matrix's negative eigenvalues for every
// thread count (more threads than blocks included), and the pivots left
// behind are those of the sequential factorization, bit for bit.
TEST_P(CountOrders, EqualsDenseInertiaForEveryThreadCount) {
  const index_t m = GetParam();
  std::int32_t negative = -1;
  double gap = 0;
  const cauchy_data c = random_indefinite_cauchy(m, 500 + static_cast<std::uint64_t>(m),
                                                 &negative, &gap);
  ASSERT_GT(gap, 1e-6);
  const cauchy_data f = factored(c);
  for (std::int32_t threads : {1, 2, 3, 7, 16}) {
    cauchy_data w = c;
    EXPECT_EQ(count_with(threads, w), negative) << "threads " << threads;
    EXPECT_EQ(cauchy_inertia::neg, negative);
    EXPECT_TRUE(same_data(w, f)) << "threads " << threads;
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, CountOrders,
                         ::testing::Values(1, 2, 91, 92, 93, 184, 185, 300));

TEST(Count, DefiniteMatrices) {
  for (index_t m : {0, 185}) {
    cauchy_data c = random_dominant_cauchy(m, 9);
    cauchy_data minus = c;
    for (auto& d : minus.diagc) d = -d;
    for (auto& g : minus.g1) g = -g;  // negates every off-diagonal entry
    EXPECT_EQ(count_with(3, c), 0);
    EXPECT_EQ(count_with(3, minus), m);
  }
}

// A diagonal matrix (zero generators) has its diagonal as pivots, exactly;
// the tested value is the last pivot, in the second block.
TEST(Count, PivotThreshold) {
  const struct {
    double pivot;
    std::int32_t counted;
  } cases[] = {
      {0.0, 1},
      {-0.0, 1},
      {1e-13, 1},
      {2.220446049250313e-13, 1},
      {std::nextafter(2.220446049250313e-13, 1.0), 0},
      {1e-12, 0},
      {-1e-300, 1},
      {-inf, 1},
      {inf, 0},
      {nan, 0},
  };
  for (const auto& tc : cases) {
    for (std::int32_t threads : {1, 2}) {
      const index_t m = 150;
      cauchy_data c = random_dominant_cauchy(m, 3);
      std::fill(c.g1.begin(), c.g1.end(), 0.0);
      std::fill(c.g2.begin(), c.g2.end(), 0.0);
      c.diagc.back() = tc.pivot;
      EXPECT_EQ(count_with(threads, c), tc.counted) << tc.pivot << " threads " << threads;
    }
  }
}

// Non-finite input runs to the end on every path and gives one answer for
// every thread count.
TEST(Count, NonFiniteInputNeitherCrashesNorHangs) {
  for (int variant = 0; variant < 4; ++variant) {
    cauchy_data c = random_indefinite_cauchy(200, 8);
    if (variant == 0) c.diagc[3] = 0.0;  // zero pivot: the rest turns non-finite
    if (variant == 1) c.g1[100] = nan;
    if (variant == 2) c.lambda[150] = inf;
    if (variant == 3) c.lambda[20] = c.lambda[120];  // equal nodes
    cauchy_data a = c, b = c;
    const std::int32_t one = count_with(1, a);
    EXPECT_EQ(count_with(4, b), one) << variant;
    EXPECT_TRUE(same_bits(a.diagc, b.diagc)) << variant;
    EXPECT_TRUE(same_bits(a.diagc, factored(c).diagc)) << variant;
    if (variant == 0) {
      EXPECT_GE(one, 1);
    }
  }
}

// Creation counter / failure injection for the pool's thread creation.
std::atomic<int> creations{0};
unsigned fail_mask = 0;  // bit i: creating worker i fails

int counting_create(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg) {
  ++creations;
  const std::int32_t id = *static_cast<const std::int32_t*>(arg);
  if ((fail_mask >> id) & 1u) return EAGAIN;
  return pthread_create(t, a, f, arg);
}

// Vectors of different lengths are the caller's error: the process ends
// (a 0 would pass for a count), nothing changed, no thread started.
TEST(Count, MismatchedSizesEndTheProcessWithoutThreads) {
  create_guard cg(&counting_create);
  fail_mask = 0;
  end_handler_guard guard;
  const cauchy_data c = random_indefinite_cauchy(100, 4);
  for (int which = 0; which < 3; ++which) {
    cauchy_data w = c;
    (which == 0 ? w.diagc : which == 1 ? w.g1 : w.g2).pop_back();
    creations = 0;
    std::string out = capture_stdout([&] { EXPECT_THROW(count_with(2, w), process_end); });
    EXPECT_EQ(creations.load(), 0);
    EXPECT_EQ(out, " Error in dimensions in cauchy_neg\n");
    EXPECT_TRUE(same_bits(w.lambda, c.lambda));
    EXPECT_EQ(w.diagc[0], c.diagc[0]);
    EXPECT_EQ(w.g1[5], c.g1[5]);
  }
}

TEST(Count, InvalidThreadCountEndsTheProcess) {
  end_handler_guard guard;
  for (std::int32_t bad : {0, -3}) {
    cauchy_data c = random_indefinite_cauchy(10, 4);
    const std::string expected = "Num threads not valid = " + std::to_string(bad);
    const std::string out = capture_stdout([&] {
      try {
        count_with(bad, c);
        ADD_FAILURE() << "returned";
      } catch (const process_end& e) {
        EXPECT_EQ(std::string(e.what()), expected);
      }
    });
    EXPECT_EQ(out, " " + expected + "\n");
  }
}

// Workers that cannot be created are reported; the calling thread takes
// their block rows and the count is still right.
TEST(Count, FailedThreadCreationStillCompletes) {
  create_guard cg(&counting_create);
  std::int32_t negative = 0;
  const cauchy_data c = random_indefinite_cauchy(400, 12, &negative);  // 5 blocks
  const cauchy_data f = factored(c);
  const struct {
    std::int32_t threads;
    unsigned mask;
    int failures;
  } cases[] = {{1, 0x1, 1}, {3, 0x2, 1}, {3, 0x5, 2}, {4, 0xF, 4}, {7, 0x42, 2}};
  for (const auto& tc : cases) {
    fail_mask = tc.mask;
    creations = 0;
    cauchy_data w = c;
    std::int32_t got = -1;
    const std::string out = capture_stdout([&] { got = count_with(tc.threads, w); });
    EXPECT_EQ(got, negative) << "mask " << tc.mask;
    EXPECT_TRUE(same_bits(w.diagc, f.diagc)) << "mask " << tc.mask;
    EXPECT_EQ(creations.load(), tc.threads);
    std::string lines;
    for (int i = 0; i < tc.failures; ++i)
      lines += " Error in creating threads ( rc = " + std::to_string(EAGAIN) + ")\n";
    EXPECT_EQ(out, lines);
  }
  fail_mask = 0;
}

// Vectors with a stride and reversed give the count and pivots of
// contiguous ones.
TEST(Count, StridedVectors) {
  const index_t m = 187;
  std::int32_t negative = 0;
  const cauchy_data c = random_indefinite_cauchy(m, 21, &negative);
  const cauchy_data f = factored(c);
  std::vector<double> store(static_cast<std::size_t>(8 * m), 55.0);
  dvec lam(store.data(), m, 2), d(store.data() + 1, m, 2);
  dvec g1 = dvec(store.data() + 2 * m, 2 * m).sub(0, m, 2).reversed();
  dvec g2 = dvec(store.data() + 4 * m, m);
  for (index_t i = 0; i < m; ++i) {
    lam[i] = c.lambda[i];
    d[i] = c.diagc[i];
    g1[i] = c.g1[i];
    g2[i] = c.g2[i];
  }
  threads_guard t(3);
  EXPECT_EQ(cauchy_inertia::cauchy_neg(lam, d, g1, g2), negative);
  for (index_t i = 0; i < m; ++i) {
    ASSERT_EQ(d[i], f.diagc[i]);
    ASSERT_EQ(g1[i], f.g1[i]);
    ASSERT_EQ(g2[i], f.g2[i]);
  }
  EXPECT_EQ(cauchy_inertia::inertia_time(), 0.0);
}

}  // namespace

