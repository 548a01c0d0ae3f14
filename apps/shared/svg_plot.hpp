// Pictures of the spectrum as SVG documents, for the programs' --plot:
// the eigenvalue count N(σ) over an interval as a staircase with the pieces
// of a slicing as bands, and eigenpairs with their residuals on a log scale.
// Plain text out, no dependency: axes with ticks at round numbers (1, 2 or
// 5 times a power of ten; decades on a log axis), labels, a title, a
// legend.  The data are drawn as they are given; the pictures compute
// nothing about the matrix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace symtoep_apps::svg {

/// One piece of a slicing: [left, right) holding n_in eigenvalues, n_below
/// below left.
struct piece {
  double left = 0, right = 0;
  std::int64_t n_in = 0, n_below = 0;
};

/// What `slice --plot` draws.
struct count_picture {
  std::string title;          // first line of the title (UTF-8 text, escaped here)
  double a = 0, b = 1;        // the interval [a, b)
  std::int64_t n = 0;         // order of T
  std::int64_t max_per_piece = 0;
  std::vector<piece> pieces;  // left to right; gaps between them hold no eigenvalue
};

/// What `eig --plot` draws.
struct eigen_picture {
  std::string title;
  bool has_a = false, has_b = false;  // a missing end is not drawn
  double a = 0, b = 0;
  std::string interval_text;          // the interval as the program shows it, "(a, b]"
  std::int64_t n = 0;
  std::int64_t in_interval = 0;       // the interval's count
  std::vector<double> eigenvalues;    // the pairs found, any order
  std::vector<double> residuals;      // ‖T·v − λ·v‖₂/‖T‖∞ of each
};

/// The SVG document of each picture.  A count picture needs a < b, both
/// finite; an eigen picture without pairs and without ends shows its title
/// and empty axes.
std::string render(const count_picture& p);
std::string render(const eigen_picture& p);

/// The matrix a picture is of, for its title: the --matrix text, or
/// "column FILE" (shown as printable() shows it).
std::string matrix_subject(const std::string& column_file, const std::string& matrix_spec);

/// Round tick values in [lo, hi] (lo < hi): multiples of 1, 2 or 5 times a
/// power of ten, about `target` of them.
std::vector<double> linear_ticks(double lo, double hi, int target = 6);

/// Tick label of v on an axis whose ticks are `step` apart: as few digits
/// as tell the ticks apart (1.25, 0.003, 1.5e+06).
std::string tick_label(double v, double step);

/// Text with the characters XML reserves (& < > " ') written as entities
/// and control characters other than tab and newline left out.
std::string xml_escape(const std::string& text);

}  // namespace symtoep_apps::svg
