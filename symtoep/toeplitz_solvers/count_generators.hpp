// Internal: the numbers a count is made of, one entry at a time.
//
// A count works on 2⁻ᵉ·(T − σ·I) (shifted_column.hpp).  Its generators
// need that column only entry by entry: the first generator is the sine
// transform of √2·(0, w(3), …, w(n), 0), the diagonal a cosine series in
// weights summed from w(2), …, w(n), plus w(1).  So the column is not
// stored: scaled_shift gives w(k) from t(k) and two powers of two, the same
// double shifted_column writes, and the count keeps no array of n for it
// (at n = 10⁶ that is 8 MB of a count's 40).
#pragma once

#include <cmath>
#include <numbers>

#include "symtoep/common/views.hpp"
#include "symtoep/toeplitz_solvers/shifted_column.hpp"

namespace symtoep::toeplitz_detail {

/// w = 2⁻ᵉ·(t(1) − σ, t(2), …, t(n)) of shifted_column, an entry at a time.
struct scaled_shift {
  cdvec t;
  double sigma = 0.0;
  int e1 = 0, e2 = 0;  // the two powers of two, as shifted_column takes them
  double w0 = 0.0;     // w(1), the shifted diagonal
  double scale = 0.0;  // Σ|w(k)|, in [1, 2) when usable

  /// As shifted_column(t, sigma, w, scale): one pass over t, no array.
  column_kind make(cdvec column, double shift) noexcept;

  /// w(k + 1) (0-based; k = 0 is w0): bitwise shifted_column's.
  double operator()(index_t k) const noexcept {
    return k == 0 ? w0 : down(down(t[k], e1, f1), e2, f2);
  }
  index_t size() const noexcept { return t.size(); }

  /// x·2^−e as shifted_column scales: by one multiplication with f = 2^−e
  /// when that is a normal double, by scalbn otherwise.
  static bool plain(int e) noexcept { return e > -1000 && e < 1000; }
  static double down(double x, int e, double f) noexcept {
    return plain(e) ? x * f : std::scalbn(x, -e);
  }

 private:
  double f1 = 1.0, f2 = 1.0;  // 2^−e1, 2^−e2 when plain
  void set(int a, int b) noexcept {
    e1 = a;
    e2 = b;
    f1 = plain(a) ? std::ldexp(1.0, -a) : 1.0;
    f2 = plain(b) ? std::ldexp(1.0, -b) : 1.0;
  }
};

/// Leading entries of the odd (first = 0) or even (first = 1) part of full.
inline void take_part(cdvec full, index_t first, dvec out) noexcept {
  const index_t avail = (full.size() - first + 1) / 2;
  const index_t m = out.size() < avail ? out.size() : avail;
  for (index_t i = 0; i < m; ++i) out[i] = full[first + 2 * i];
}

/// v = √2·(0, w(3), …, w(n), 0): the vector whose sine transform is the
/// first generator (n ≥ 1 entries).
template <class Column>
void first_generator_input(const Column& w, dvec v) noexcept {
  const index_t n = v.size();
  const double sqrt2 = std::numbers::sqrt2;
  for (index_t k = 1; k < n - 1; ++k) v[k] = sqrt2 * w(k + 1);
  v[0] = 0.0;
  v[n - 1] = 0.0;
}

/// Entry k (0-based) of the second generator of order n, 2√2·sin(π(k+1)/(n+1)),
/// symmetric about the middle (each sine from the smaller argument).
inline double second_generator(index_t n, index_t k) noexcept {
  const index_t half = n / 2;
  if (n % 2 == 1 && k == half) return 2.8284271247461903;
  const index_t j = k < half ? k + 1 : n - k;
  const double step = std::numbers::pi / static_cast<double>(n + 1);
  return 2.0 * std::numbers::sqrt2 * std::sin(static_cast<double>(j) * step);
}

/// The weights of the diagonal's cosine series (diagcauchy::diagc_accurate)
/// of the column w (w(1) not used): Q(p) by the same-parity recurrence
/// from the end, then (n − p)·w(p) + 2·Q(p); n = out.size().
template <class Column>
void cosine_weights(const Column& w, dvec out) noexcept {
  const index_t n = out.size();
  for (index_t p = n - 1; p >= 1; --p) out[p] = w(p) + (p + 2 <= n - 1 ? out[p + 2] : 0.0);
  out[0] = n >= 3 ? out[2] : 0.0;
  for (index_t p = 1; p < n; ++p) out[p] = static_cast<double>(n - p) * w(p) + 2.0 * out[p];
}

/// The first part: d = the weights the cosine sums take; returns the
/// weight of p = 0, which the second part adds.
template <class Column>
double count_diagonal_weights(const Column& w, dvec d) noexcept {
  const index_t n = d.size();
  cosine_weights(w, d);
  const double c0 = d[0];
  for (index_t p = 1; p < n; ++p) d[p - 1] = d[p];
  d[n - 1] = 0.0;
  return c0;
}

/// The second part, on the cosine sums of the weights.
template <class Column>
void count_diagonal_finish(const Column& w, dvec d, double c0) noexcept {
  const index_t n = d.size();
  const double h = static_cast<double>(n + 1);
  const double first = w(0);
  for (index_t j = 0; j < n; ++j) d[j] = first + (2.0 * c0 + d[j]) / h;
}

/// d = diagonal of S·T·S for the column w, exact to a few units of
/// rounding of Σ|w| at every j: the cosine series of
/// diagcauchy::diagc_accurate, its sums 2·Σ_{p≥1} c(p)·cos(πjp/(n+1))
/// by cosine_sums(d) (the sine transform's plan); n = d.size() ≥ 1.
/// In two parts (the weights, then their sums finished), for a caller
/// that makes the weights in another thread than the transform.
template <class Column, class Cosines>
void count_diagonal(const Column& w, dvec d, Cosines&& cosine_sums) {
  const double c0 = count_diagonal_weights(w, d);
  cosine_sums(d);
  count_diagonal_finish(w, d, c0);
}

}  // namespace symtoep::toeplitz_detail
