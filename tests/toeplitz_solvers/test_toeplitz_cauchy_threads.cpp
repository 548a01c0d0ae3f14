// The eigenvalue count of dtsysv_neg does not depend on the number of worker
// threads.  No dense LAPACK oracle here (its own threads are invisible to the
// thread sanitizer): the (2, −1) matrix has a known spectrum and the Durbin
// recursion gives an independent count of a random matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using vec = std::vector<double>;

// Restores one worker thread whatever the test did.
struct thread_count {
  explicit thread_count(std::int32_t k) { threadsnumber::num_threads = k; }
  ~thread_count() { threadsnumber::num_threads = 1; }
};

TEST(EigenvalueCountThreads, SameCountForEveryThreadCount) {
  // Orders spanning several blocks of 92 rows per half.
  for (index_t n : {200, 401}) {
    SCOPED_TRACE(n);
    vec tri(n, 0.0);
    tri[0] = 2.0;
    tri[1] = -1.0;
    const index_t j = n / 3;
    const double lo = 2.0 - 2.0 * std::cos(std::numbers::pi * double(j) / double(n + 1));
    const double hi = 2.0 - 2.0 * std::cos(std::numbers::pi * double(j + 1) / double(n + 1));
    tri[0] -= lo + 0.4 * (hi - lo);

    vec rnd = random_vector(n, 40 + n);
    const std::int32_t expected_rnd =
        eigen_toep::dtsy_neg_lev(static_cast<std::int32_t>(n), rnd);
    for (std::int32_t k : {1, 2, 4}) {
      thread_count guard(k);
      EXPECT_EQ(toeplitz_cauchy::dtsysv_neg(tri), j) << "threads " << k;
      EXPECT_EQ(toeplitz_cauchy::dtsysv_neg(rnd), expected_rnd) << "threads " << k;
    }
    EXPECT_EQ(threadsnumber::num_threads, 1);
  }
}

}  // namespace
