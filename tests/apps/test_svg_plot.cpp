// The SVG pictures of --plot: round ticks, labels that tell the ticks
// apart, escaped text, and documents that draw what they were given.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "svg_plot.hpp"

namespace {

namespace svg = symtoep_apps::svg;

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

struct tick_case {
  const char* name;
  double lo, hi;
};

class Ticks : public ::testing::TestWithParam<tick_case> {};

// Inside the range, evenly spaced by 1, 2 or 5 times a power of ten, a
// readable number of them, and labels that differ.
TEST_P(Ticks, AreRoundEvenAndLabelledApart) {
  const auto [name, lo, hi] = GetParam();
  const std::vector<double> t = svg::linear_ticks(lo, hi);
  ASSERT_GE(t.size(), 3u);
  ASSERT_LE(t.size(), 13u);
  const double step = t[1] - t[0];
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 ||
              std::fabs(mantissa - 5) < 1e-6)
      << step;
  for (std::size_t i = 0; i < t.size(); ++i) {
    EXPECT_GE(t[i], lo - 1e-9 * step);
    EXPECT_LE(t[i], hi + 1e-9 * step);
    if (i > 0) {
      EXPECT_NEAR(t[i] - t[i - 1], step, 1e-6 * step);
      EXPECT_NE(svg::tick_label(t[i], step), svg::tick_label(t[i - 1], step));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, Ticks,
    ::testing::Values(tick_case{"unit", 0, 1}, tick_case{"narrow", 1.2, 1.3},
                      tick_case{"spectrum_bounds", -1.0000028, 3.0625},
                      tick_case{"counts", 0, 8000}, tick_case{"tiny", 1 - 3e-9, 1 + 5e-9},
                      tick_case{"large", -2.5e7, 4e7}, tick_case{"small", 1e-14, 9e-14}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Ticks, LabelsAndEscapes) {
  EXPECT_EQ(svg::tick_label(1.25, 0.05), "1.25");
  EXPECT_EQ(svg::tick_label(0.0, 0.5), "0.0");
  EXPECT_EQ(svg::tick_label(4000, 1000), "4000");
  EXPECT_EQ(svg::tick_label(1.5e7, 5e6), "1.5e+07");
  EXPECT_EQ(svg::xml_escape("a&b <c> \"d\" 'e'\x01\x1f\tf"),
            "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;\tf");
  EXPECT_TRUE(svg::linear_ticks(1, 1).empty());
}

// One band per piece, one staircase joining the counts at their ends (from
// a to b, flat over a gap), each count written where the band is wide
// enough.
TEST(Pictures, CountDrawsEveryPieceAndTheStaircase) {
  svg::count_picture p;
  p.title = "symtoep slice: column a&b.txt";
  p.a = 0;
  p.b = 10;
  p.n = 40;
  p.max_per_piece = 20;
  p.pieces = {{1, 3, 12, 0}, {3, 5, 20, 12}, {7, 9, 8, 32}};  // a gap in [5, 7)
  const std::string doc = svg::render(p);
  EXPECT_EQ(occurrences(doc, "class=\"piece\""), 3u);
  EXPECT_EQ(occurrences(doc, "class=\"piece-count\""), 3u);
  EXPECT_NE(doc.find(">12</text>"), std::string::npos);
  EXPECT_NE(doc.find("column a&amp;b.txt"), std::string::npos);
  EXPECT_NE(doc.find("40 in [0, 10)"), std::string::npos);
  // (0, 0), the six ends, (10, 40): seven horizontal moves.
  const std::size_t at = doc.find("class=\"staircase\" d=\"");
  ASSERT_NE(at, std::string::npos);
  const std::string path = doc.substr(at, doc.find('"', at + 22) - at);
  EXPECT_EQ(occurrences(path, " H"), 7u);
  EXPECT_EQ(occurrences(doc, "<circle"), 8u);
}

TEST(Pictures, EigenDrawsEveryPairAndTheEnds) {
  svg::eigen_picture p;
  p.title = "symtoep eig: kms:100:0.5";
  p.has_a = p.has_b = true;
  p.a = 1.0;
  p.b = 2.0;
  p.interval_text = "(1, 2]";
  p.n = 100;
  p.in_interval = 4;
  p.eigenvalues = {1.1, 1.4, 1.9};
  p.residuals = {1e-15, 0.0, 3e-9};  // an exact zero too
  const std::string doc = svg::render(p);
  EXPECT_EQ(occurrences(doc, "class=\"pair\""), 3u);
  EXPECT_NE(doc.find("3 eigenpairs found in (1, 2], 4 counted in it"), std::string::npos);
  // Decades from 10⁻¹⁷ (below ε/16) to 10⁻⁸ (above the largest residual).
  EXPECT_NE(doc.find(">10⁻¹⁷</text>"), std::string::npos);
  EXPECT_NE(doc.find(">10⁻⁸</text>"), std::string::npos);
  EXPECT_EQ(doc.find("nan"), std::string::npos);
  EXPECT_EQ(doc.find("inf"), std::string::npos);
}

}  // namespace
