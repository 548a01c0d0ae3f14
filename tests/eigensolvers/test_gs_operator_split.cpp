// The Gohberg–Semencul operator at an order whose transforms are cut in
// pieces (m ≥ 2¹⁸): its applications reach their target and give the same
// bits on one thread and on several.  One order and one column only: the
// column is an O(n²) elimination (some seconds).
#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/eigensolvers/gs_operator.hpp"
#include "symtoep/transforms/split_fft.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::eigen_toep::detail;
using vec = std::vector<double>;

TEST(GsOperatorSplit, CutTransformsGiveTheSameBitsOnAnyTeam) {
  const index_t n = 131100;
  const vec t = matrices::family("kms:131100:0.5");
  const double target = 0.25 * 2.220446049250313e-14;
  ASSERT_TRUE(split_fft::splits(gs_length(n))) << gs_length(n);
  const vec b = symtoep::testing::random_vector(n, 5, -1.0, 1.0);
  // One column (its elimination on two threads), its spectra made by a
  // team of one, applied by teams of one and of four.
  const std::int32_t saved = threadsnumber::num_threads;
  threadsnumber::num_threads = 2;
  gs_operator op;
  const gs_refusal made = gs_make(op, t, 1.7, 1);
  threadsnumber::num_threads = saved;
  ASSERT_EQ(made, gs_refusal::none);
  ASSERT_TRUE(op.split != nullptr);
  std::vector<vec> ys;
  for (std::int32_t threads : {1, 4}) {
    op.team = std::make_unique<thread_team>(threads);
    vec y(n);
    double reached = 0;
    gs_apply(op, b, y, target, 0, &reached);
    EXPECT_LE(reached, target);
    ys.push_back(y);
  }
  EXPECT_EQ(ys[0], ys[1]);
}

}  // namespace
