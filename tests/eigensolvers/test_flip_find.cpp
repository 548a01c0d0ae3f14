// Reversal of vectors and matrix rows, and the positions of true flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "symtoep/eigensolvers/flip_find.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::eigen_toep;

TEST(FlipudV, ReversesAndRefusesLengthMismatch) {
  std::vector<double> x{1, 2, 3}, y(3, 0.0);
  EXPECT_EQ(flipud_v(x, y), 0);
  EXPECT_EQ(y, (std::vector<double>{3, 2, 1}));

  std::vector<double> y4(4, -7.0);
  EXPECT_EQ(flipud_v(x, y4), -1);
  EXPECT_EQ(y4, std::vector<double>(4, -7.0));

  std::vector<double> none;
  EXPECT_EQ(flipud_v(none, dvec(none)), 0);

  // Sections: the lower half of a vector into every other slot of another.
  std::vector<double> z{9, 9, 9, 4, 5, 6}, spaced(6, 0.0);
  EXPECT_EQ(flipud_v(cdvec(z).segment(3, 3), dvec(spaced.data(), 3, 2)), 0);
  EXPECT_EQ(spaced, (std::vector<double>{6, 0, 5, 0, 4, 0}));
}

TEST(FlipudM, ReversesRowsKeepsColumns) {
  std::vector<double> a{1, 2, 3, 4, 5, 6}, bm(6, 0.0);
  EXPECT_EQ(flipud_m(cdmat(a.data(), 3, 2), dmat(bm.data(), 3, 2)), 0);
  EXPECT_EQ(bm, (std::vector<double>{3, 2, 1, 6, 5, 4}));

  std::vector<double> untouched(6, -1.0);
  EXPECT_EQ(flipud_m(cdmat(a.data(), 3, 2), dmat(untouched.data(), 2, 3)), -1);
  EXPECT_EQ(flipud_m(cdmat(a.data(), 3, 2), dmat(untouched.data(), 3, 1)), -1);
  EXPECT_EQ(untouched, std::vector<double>(6, -1.0));
  EXPECT_EQ(flipud_m(cdmat(a.data(), 0, 2), dmat(untouched.data(), 0, 2)), 0);

  // Upper half of a 4 × 2 block into its lower half, in place in one array.
  std::vector<double> m{1, 2, 0, 0, 3, 4, 0, 0};
  dmat whole(m.data(), 4, 2);
  EXPECT_EQ(flipud_m(whole.block(0, 0, 2, 2), whole.block(2, 0, 2, 2)), 0);
  EXPECT_EQ(m, (std::vector<double>{1, 2, 2, 1, 3, 4, 4, 3}));
}

TEST(Find, PositionsOfTrueFlags) {
  struct find_case {
    std::vector<logical> mask;
    std::size_t idx_size;
    std::int32_t status;
    std::vector<std::int32_t> idx;  // idx after the call, from all −9
  };
  const std::vector<find_case> cases = {
      {{0, 1, 1, 0, 1}, 3, 0, {2, 3, 5}},
      {{0, 1, 1, 0, 1}, 5, 0, {2, 3, 5, -9, -9}},
      {{0, 1, 1, 0, 1}, 2, -1, {-9, -9}},
      {{0, 0, 0}, 2, 0, {-9, -9}},
      {{}, 0, 0, {}},
      // Only the lowest bit counts: 2 is false, 3 and −1 are true.
      {{2, 3, -1, 4}, 2, 0, {2, 3}},
  };
  for (const auto& c : cases) {
    std::vector<std::int32_t> idx(c.idx_size, -9);
    EXPECT_EQ(find(c.mask, idx), c.status);
    EXPECT_EQ(idx, c.idx);
  }
}

}  // namespace
