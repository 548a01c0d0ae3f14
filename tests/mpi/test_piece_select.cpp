// Which pairs of a solver's answer belong to a piece: by value when no
// value lies near an end, else by their numbers in the spectrum from the
// window's counts.  A table of answers around the piece [1, 2) holding 3
// eigenvalues, 10 below it, with the margin 0.01.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "piece.hpp"

namespace {

using symtoep_mpi::piece;
using symtoep_mpi::select_pairs;
using symtoep_mpi::selection;
using symtoep_mpi::window_counts;
using verdict = selection::verdict;

struct select_case {
  const char* name;
  std::vector<double> values;
  std::optional<window_counts> counts;
  double residual;  // of every pair
  verdict what;
  std::size_t first, count;
  std::int64_t first_index;
  const char* reason;  // part of the reason of a failure
};

TEST(PieceSelect, ByValueOrByNumber) {
  piece p;
  p.left = 1.0;
  p.right = 2.0;
  p.n_below = 10;
  p.n_in = 3;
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
       window_counts{9, 4}, 1e-9, verdict::keep, 1, 3, 11, ""},
      {"by number: a value below the end can be the piece's", {0.999, 1.5, 1.998, 2.001},
       window_counts{10, 4}, 1e-9, verdict::keep, 0, 3, 11, ""},
      {"by number: fewer pairs than the window holds", {1.2, 1.5, 1.8}, window_counts{9, 4}, 1e-9,
       verdict::fail, 0, 0, 0, "returned 3 pairs, the window holds 4"},
      {"by number: counts that miss the piece", {1.2, 1.5, 1.8}, window_counts{11, 3}, 1e-9,
       verdict::fail, 0, 0, 0, "do not cover"},
      {"residuals above half the margin", {1.2, 1.5, 1.8}, std::nullopt, 0.004, verdict::fail, 0,
       0, 0, "exceed half the margin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> res(c.values.size(), c.residual);
    const selection s = select_pairs(c.values, res, p, delta, c.counts);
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
