/*
 * Builds two kinds of SVG picture as strings: a staircase of eigenvalue counts, and eigenvalues
 * against their residuals on a log scale. Each render works out its data ranges, makes an axis for
 * each direction to map data to canvas coordinates, and appends elements to a document, whose
 * constructor opens the svg element and whose finish closes it. SVG paints later elements over
 * earlier ones, so the order of the drawing calls decides what covers what. The tick helpers
 * choose round positions and labels that tell neighbouring ticks apart.
 */
#include "svg_plot.hpp"

#include "eig_support.hpp"
#include "text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace symtoep_apps::svg {

namespace {

// The canvas: 860 × 480 user units, the plot area inside the margins.
constexpr double width = 860, height = 480;
constexpr double left_margin = 78, right_margin = 24, top_margin = 58, bottom_margin = 56;
// With these margins the plot area is 758 × 366 units, from (78, 58) to (836, 424).
constexpr double plot_w = width - left_margin - right_margin;
constexpr double plot_h = height - top_margin - bottom_margin;

const char* const font = "font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\"";

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// An axis maps data values to canvas coordinates, linearly or by log10.
struct axis {
  double lo = 0, hi = 1;
  bool log = false;
  double from = 0, to = 1;  // canvas coordinates of lo and hi

  // Needs lo < hi, and on a log axis positive lo and v. Nothing is clamped: a value outside [lo,
  // hi] lands outside the plot area. SVG's y grows downwards, so the y axes pass the bottom edge
  // as from: on a log axis from 1e-16 to 1e-12, 1e-13 has f = 0.75 and lands at 424 - 0.75 · 366 =
  // 149.5.
  double operator()(double v) const {
    const double f = log ? (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo))
                         : (v - lo) / (hi - lo);
    return from + f * (to - from);
  }
};

// Widens [lo, hi] when it is empty or not finite, so that an axis exists.
void usable_range(double& lo, double& hi) {
  // One end that is not finite discards both.
  if (!std::isfinite(lo) || !std::isfinite(hi)) lo = 0, hi = 1;
  if (!(lo < hi)) {
    // Equal ends are spread by 5% of their size, 4 becoming [3.8, 4.2]; at 0 that would add
    // nothing, so [-1, 1] is used.
    const double pad = lo == 0 ? 1.0 : std::fabs(lo) * 0.05;
    lo -= pad;
    hi += pad;
  }
}

// Superscript digits and minus sign for 10ⁿ labels.
std::string superscript(int e) {
  // Strings, not characters, because each superscript takes several bytes in UTF-8.
  static const char* const digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string out = e < 0 ? "⁻" : "";
  const std::string d = std::to_string(e < 0 ? -e : e);
  for (char c : d) out += digits[c - '0'];
  return out;
}

// The SVG text under construction. The renders also append elements of their own straight to s, so
// whatever goes there has to be complete, escaped markup.
struct document {
  std::string s;

  document() {
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" +
         num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\">\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  }

  // Only t is escaped. What comes in extra goes into the tag as it stands, so it must be finished
  // attributes with a leading blank.
  void text(double x, double y, const std::string& t, const char* anchor = "middle",
            double size = 12, const std::string& extra = "") {
    s += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" " + font + " font-size=\"" +
         num(size) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" + xml_escape(t) +
         "</text>\n";
  }

  void line(double x1, double y1, double x2, double y2, const char* stroke, double w = 1,
            const char* dash = nullptr) {
    s += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
         num(y2) + "\" stroke=\"" + stroke + "\" stroke-width=\"" + num(w) + "\"" +
         (dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") + "/>\n";
  }

  // Both baselines lie inside the top margin of 58 units, clear of the plot area.
  void title(const std::string& first, const std::string& second) {
    text(width / 2, 24, first, "middle", 15, " font-weight=\"bold\"");
    text(width / 2, 44, second, "middle", 12);
  }

  // The frame, the grid and the ticks of both axes, and their labels.
  void axes(const axis& x, const std::vector<double>& xticks, double xstep, const axis& y,
            const std::vector<double>& yticks, double ystep, const std::string& xlabel,
            const std::string& ylabel) {
    // The step serves the labels alone, as the measure of how many digits they need; the positions
    // come from the tick values.
    for (double v : xticks) {
      const double px = x(v);
      line(px, top_margin, px, top_margin + plot_h, "#e4e4e4");
      line(px, top_margin + plot_h, px, top_margin + plot_h + 5, "black");
      text(px, top_margin + plot_h + 19, tick_label(v, xstep));
    }
    for (double v : yticks) {
      const double py = y(v);
      line(left_margin, py, left_margin + plot_w, py, "#e4e4e4");
      line(left_margin - 5, py, left_margin, py, "black");
      std::string label;
      // The ticks of a log axis are powers of ten. Rounding log10 to the nearest whole number
      // recovers the exponent even when it comes out slightly off; ystep is not used here.
      if (y.log) {
        label = "10" + superscript(static_cast<int>(std::lround(std::log10(v))));
      } else {
        label = tick_label(v, ystep);
      }
      text(left_margin - 8, py + 4, label, "end");
    }
    s += "<rect x=\"" + num(left_margin) + "\" y=\"" + num(top_margin) + "\" width=\"" +
         num(plot_w) + "\" height=\"" + num(plot_h) + "\" fill=\"none\" stroke=\"black\"/>\n";
    text(left_margin + plot_w / 2, height - 14, xlabel, "middle", 13);
    // Turned about its own anchor point, so the label stays centred beside the axis.
    text(18, top_margin + plot_h / 2, ylabel, "middle", 13,
         " transform=\"rotate(-90 18 " + num(top_margin + plot_h / 2) + ")\"");
  }

  // Legend entries, each a swatch (an SVG fragment drawn at the origin) and
  // its text, on a white box in the top left corner of the plot area, or in
  // the bottom right one (where an increasing staircase leaves room).
  void legend(const std::vector<std::pair<std::string, std::string>>& entries,
              bool bottom_right = false) {
    constexpr double row = 17, box_w = 330;
    // Two entries give 2 · 17 + 8 = 42 units; in the bottom right corner the box then starts at
    // (498, 374).
    const double box_h = row * static_cast<double>(entries.size()) + 8;
    const double x0 = bottom_right ? left_margin + plot_w - box_w - 8 : left_margin + 8;
    double y0 = bottom_right ? top_margin + plot_h - box_h - 8 : top_margin + 8;
    s += "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(box_w) +
         "\" height=\"" + num(box_h) + "\" fill=\"white\" fill-opacity=\"0.85\" stroke=\"#bbbbbb\"/>\n";
    // From here y0 is the middle line of a row, with 4 of the 8 spare units left above the first
    // one. Swatches are drawn around it, and the text baseline sits 4 units lower to look centred.
    y0 += row / 2 + 4;
    for (const auto& [swatch, label] : entries) {
      // The swatch is markup and goes in unescaped, while the label is escaped by text().
      s += "<g transform=\"translate(" + num(x0 + 6) + " " + num(y0) + ")\">" + swatch + "</g>\n";
      text(x0 + 30, y0 + 4, label, "start", 11);
      y0 += row;
    }
  }

  std::string finish() {
    s += "</svg>\n";
    // s is a member, so without the move it would be copied. The document is used up after this
    // call.
    return std::move(s);
  }
};

// Needs positive ends. The slack of 1e-9 in the exponent keeps an end that is itself a power of
// ten from being lost to rounding: 1e-17 to 1e-13 gives five ticks.
std::vector<double> decade_ticks(double lo, double hi) {
  std::vector<double> out;
  for (int e = static_cast<int>(std::ceil(std::log10(lo) - 1e-9));
       e <= static_cast<int>(std::floor(std::log10(hi) + 1e-9)); ++e)
    out.push_back(std::pow(10.0, e));
  return out;
}

double tick_step(const std::vector<double>& ticks, double lo, double hi) {
  // With fewer than two ticks the whole range stands in for the step, so that tick_label, which
  // takes its logarithm, gets a positive number.
  return ticks.size() >= 2 ? ticks[1] - ticks[0] : hi - lo;
}

}  // namespace

std::string matrix_subject(const std::string& column_file, const std::string& matrix_spec) {
  // The built-in matrix wins when its text is not empty; otherwise the subject is the column file.
  return matrix_spec.empty() ? "column " + printable(column_file) : printable(matrix_spec);
}

std::string xml_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the characters, so the ampersand of an escape just written is not escaped again.
  // With both kinds of quotes replaced, the result also fits inside an attribute value.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // XML 1.0 has no place for the other control characters.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

// The step is the smallest of 1, 2, 5 or 10 times a power of ten that needs no more than target
// steps for the range. For 0 to 7 and a target of 5, raw is 1.4, mag is 1 and the step 2, giving
// 0, 2, 4, 6. An empty or infinite range gives no ticks.
std::vector<double> linear_ticks(double lo, double hi, int target) {
  std::vector<double> out;
  if (!(lo < hi) || !std::isfinite(hi - lo)) return out;
  const double raw = (hi - lo) / std::max(target, 1);
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (m * mag >= raw) {
      step = m * mag;
      break;
    }
  // Multiples of step, computed from their index so that no error builds
  // up; a tick within rounding of an end counts as on it.
  const double first = std::ceil(lo / step - 1e-9);
  for (double k = first;; k += 1) {
    const double v = k * step;
    if (v > hi + 1e-9 * step) break;
    // Also turns a negative zero, which ceil returns for a lo just below 0, into plain 0, so that
    // no label reads "-0".
    out.push_back(std::fabs(v) < 1e-12 * step ? 0.0 : v);
  }
  return out;
}

std::string tick_label(double v, double step) {
  char buf[48];
  // The step takes part so that the tick at 0 gets the same notation as a tick one step away.
  const double big = std::max(std::fabs(v), step);
  if (big >= 1e6 || big < 1e-4) {
    // Enough significant digits for the ticks to differ.
    const int digits = std::clamp(
        static_cast<int>(std::ceil(std::log10(big / step) - 1e-9)) + 1, 1, 15);
    // For 2500000 with step 500000, big / step is 5, which gives 2 digits and the label "2.5e+06".
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  } else {
    // As many decimals as the step's leading digit needs: 1 for a step of 0.5, 2 for 0.02, none
    // for 20. The 1e-9 keeps a step such as 0.1 from gaining a decimal through rounding.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 15);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  }
  return buf;
}

// Expects the pieces in order from left to right, since the first and the last one are taken as
// the ends of the staircase.
std::string render(const count_picture& p) {
  document d;
  const double a = p.a, b = p.b;
  // The staircase from the counts made at the ends of the pieces: N stays
  // constant over a gap between pieces (the slicing drops empty halves),
  // from a to the first piece and from the last piece to b.  Without
  // pieces there is no count to draw, only the axes.
  std::vector<std::pair<double, double>> steps;
  if (!p.pieces.empty() && p.pieces.front().left > a)
    steps.emplace_back(a, static_cast<double>(p.pieces.front().n_below));
  for (const piece& q : p.pieces) {
    // A piece gives two points: one with 3 eigenvalues below it and 2 inside, over [0, 1), gives
    // (0, 3) and (1, 5).
    steps.emplace_back(q.left, static_cast<double>(q.n_below));
    steps.emplace_back(q.right, static_cast<double>(q.n_below + q.n_in));
  }
  if (!steps.empty() && steps.back().first < b) steps.emplace_back(b, steps.back().second);
  // Counts do not fall from left to right, so the first and last points hold the extremes.
  double ylo = steps.empty() ? 0 : steps.front().second;
  double yhi = steps.empty() ? 1 : steps.back().second;
  usable_range(ylo, yhi);
  const std::vector<double> yt = linear_ticks(ylo, yhi);
  double xlo = a, xhi = b;
  usable_range(xlo, xhi);
  const axis x{xlo, xhi, false, left_margin, left_margin + plot_w};
  // The added 12% puts the highest step about 39 units below the frame, clear of the piece counts
  // written along the top. The ticks are made from the range without it.
  const axis y{ylo, yhi + (yhi - ylo) * 0.12, false, top_margin + plot_h, top_margin};
  std::int64_t total = 0;
  for (const piece& q : p.pieces) total += q.n_in;

  d.title(p.title, std::to_string(p.pieces.size()) +
                       (p.pieces.size() == 1 ? " piece of at most " : " pieces of at most ") +
                       std::to_string(p.max_per_piece) + " eigenvalues, " +
                       std::to_string(total) + " in [" + show_end(a) + ", " + show_end(b) +
                       "), order " + std::to_string(p.n));
  // Bands first, under the grid lines' labels and the staircase.
  for (std::size_t k = 0; k < p.pieces.size(); ++k) {
    const piece& q = p.pieces[k];
    const double x0 = x(q.left), x1 = x(q.right);
    // At least half a unit wide, so that a very narrow piece still shows; the two colours
    // alternate to separate pieces that touch.
    d.s += "<rect class=\"piece\" x=\"" + num(x0) + "\" y=\"" + num(top_margin) + "\" width=\"" +
           num(std::max(x1 - x0, 0.5)) + "\" height=\"" + num(plot_h) + "\" fill=\"" +
           (k % 2 ? "#f6d7b0" : "#c9e3c3") + "\" fill-opacity=\"0.6\"/>\n";
  }
  d.axes(x, linear_ticks(xlo, xhi), tick_step(linear_ticks(xlo, xhi), xlo, xhi), y, yt,
         tick_step(yt, ylo, yhi), "σ", "N(σ): eigenvalues below σ");
  // Each piece's count, on top of its band where it fits.
  for (const piece& q : p.pieces) {
    const double x0 = x(q.left), x1 = x(q.right);
    // Allows 7 units a digit: a count of 12 is written only on a band at least 14 units wide.
    if (x1 - x0 >= 7.0 * static_cast<double>(std::to_string(q.n_in).size()))
      d.text((x0 + x1) / 2, top_margin + 14, std::to_string(q.n_in), "middle", 10,
             " class=\"piece-count\"");
  }
  if (!steps.empty()) {
    std::string path = "M" + num(x(steps[0].first)) + " " + num(y(steps[0].second));
    // Across first, then up: the old count holds until the next point and the jump is drawn there.
    // Inside a piece the rise thus appears at its right end, since no count was made in between.
    for (std::size_t i = 1; i < steps.size(); ++i)
      path += " H" + num(x(steps[i].first)) + " V" + num(y(steps[i].second));
    d.s += "<path class=\"staircase\" d=\"" + path +
           "\" fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"2\"/>\n";
    for (const auto& [sx, sy] : steps)
      d.s += "<circle cx=\"" + num(x(sx)) + "\" cy=\"" + num(y(sy)) +
             "\" r=\"2.5\" fill=\"#1f5fa8\"/>\n";
  }
  d.legend({{"<line x1=\"0\" y1=\"0\" x2=\"18\" y2=\"0\" stroke=\"#1f5fa8\" stroke-width=\"2\"/>",
             "N(σ) from the counts made at the ends of the pieces"},
            {"<rect x=\"2\" y=\"-6\" width=\"14\" height=\"12\" fill=\"#c9e3c3\"/>",
             "pieces, with their counts on top"}},
           true);
  return d.finish();
}

// Draws each eigenpair as a circle at its eigenvalue and relative residual. All residuals pass
// through shown(), for the range and for the circles alike, so that both agree and the log scale
// gets positive, finite values; one that is not finite appears at 1.
std::string render(const eigen_picture& p) {
  document d;
  // The shorter list decides, so that every index below k is valid in both.
  const std::size_t k = std::min(p.eigenvalues.size(), p.residuals.size());
  constexpr double eps = std::numeric_limits<double>::epsilon();
  // An exact zero residual has no place on a log scale: drawn at ε/16.
  auto shown = [&](double r) { return std::isfinite(r) ? std::max(r, eps / 16) : 1.0; };
  // A missing end starts at the opposite infinity and gives way to the first eigenvalue. With no
  // end and no eigenvalue the infinities remain, and usable_range turns them into [0, 1].
  double xlo = p.has_a ? p.a : std::numeric_limits<double>::infinity();
  double xhi = p.has_b ? p.b : -std::numeric_limits<double>::infinity();
  // Starting both at ε keeps the dashed reference line inside the plot whatever the residuals are.
  double rlo = eps, rhi = eps;
  for (std::size_t i = 0; i < k; ++i) {
    xlo = std::min(xlo, p.eigenvalues[i]);
    xhi = std::max(xhi, p.eigenvalues[i]);
    rlo = std::min(rlo, shown(p.residuals[i]));
    rhi = std::max(rhi, shown(p.residuals[i]));
  }
  usable_range(xlo, xhi);
  // The 3% on each side keeps the outermost circles and the interval's end lines off the frame.
  const double pad = 0.03 * (xhi - xlo);
  xlo -= pad;
  xhi += pad;
  // Whole decades, four at least, so that the scale reads at a glance.
  double ylo = std::pow(10.0, std::floor(std::log10(rlo)) - 1);
  double yhi = std::pow(10.0, std::ceil(std::log10(rhi)) + 1);
  // With no eigenpairs both residual ends are ε, about 2.2e-16: the decades run from 1e-17 to
  // 1e-14, three in all, and the top moves up to 1e-13.
  if (std::log10(yhi / ylo) < 4) yhi = ylo * 1e4;
  const axis x{xlo, xhi, false, left_margin, left_margin + plot_w};
  const axis y{ylo, yhi, true, top_margin + plot_h, top_margin};

  d.title(p.title, std::to_string(k) + " eigenpairs found in " + p.interval_text + ", " +
                       std::to_string(p.in_interval) + " counted in it (order " +
                       std::to_string(p.n) + ")");
  const std::vector<double> xt = linear_ticks(xlo, xhi);
  // The step of 0 for y is harmless, because a log axis labels its ticks by exponent.
  d.axes(x, xt, tick_step(xt, xlo, xhi), y, decade_ticks(ylo, yhi), 0, "eigenvalue λ",
         "‖T·v − λ·v‖₂ / ‖T‖∞");
  d.line(left_margin, y(eps), left_margin + plot_w, y(eps), "#777777", 1, "3 3");
  // An end the interval does not have gets no line.
  for (const auto& [has, v] : {std::pair{p.has_a, p.a}, std::pair{p.has_b, p.b}})
    if (has) d.line(x(v), top_margin, x(v), top_margin + plot_h, "#c0392b", 1.5);
  // Drawn after the lines, so that a circle on an end of the interval or on the ε line stays
  // visible.
  for (std::size_t i = 0; i < k; ++i)
    d.s += "<circle class=\"pair\" cx=\"" + num(x(p.eigenvalues[i])) + "\" cy=\"" +
           num(y(shown(p.residuals[i]))) + "\" r=\"3.5\" fill=\"#1f5fa8\"/>\n";
  d.legend({{"<circle cx=\"9\" cy=\"0\" r=\"3.5\" fill=\"#1f5fa8\"/>",
             "eigenpairs found: eigenvalue, relative residual"},
            {"<line x1=\"0\" y1=\"0\" x2=\"18\" y2=\"0\" stroke=\"#c0392b\" stroke-width=\"1.5\"/>",
             "ends of the interval"},
            {"<line x1=\"0\" y1=\"0\" x2=\"18\" y2=\"0\" stroke=\"#777777\" "
             "stroke-dasharray=\"3 3\"/>",
             "ε (2⁻⁵²)"}});
  return d.finish();
}

}  // namespace symtoep_apps::svg
