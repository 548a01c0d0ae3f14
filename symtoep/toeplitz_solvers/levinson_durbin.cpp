// Durbin recursion: the pivots e(1..n) of the leading submatrices of a
// symmetric Toeplitz matrix in O(n²) operations and O(n) memory.
//
// Only the previous column of the coefficient table φ is needed, so two
// columns are kept and swapped.  The inner step both updates the column and
// accumulates the dot product of the next step, in the same order as the
// plain recursion (i = 1, 2, …), so the memory is read once per order.
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/toeplitz_solvers/count_bounds.hpp"
#include "symtoep/toeplitz_solvers/count_plan.hpp"
#include "symtoep/toeplitz_solvers/levinson_count.hpp"
#include "symtoep/toeplitz_solvers/shifted_column.hpp"

namespace symtoep::eigen_toep {

namespace {

// Margin of the recursion's trust test: a pivot e(k) counts as sure when
// |e(k)| ≥ lev_margin·Y(k)²·scale, Y(k) the largest of 1 and the
// coefficients |φ| computed before it (2⁻³⁷ ≈ 7.3e-12).  A pivot near zero
// makes the coefficients after it large, and the pivots computed from them
// lose digits as Y² grows; calibrated as the test of the Cauchy-like count
// (every wrong count of the usual test families failed it by a factor of at
// least 30).
constexpr double lev_margin = 0x1.0p-37;

// Runs the recursion on the column tc (contiguous, n ≥ 2 entries) with d in
// place of tc[0].  a and b are two columns of n entries.  Returns the number
// of strictly negative pivots; `last` receives e(n).  With keep_column the
// coefficients of order n − 1 are left in the array that `column` points to
// on return; otherwise the final update, which no pivot needs, is skipped.
// `sure` is cleared when a pivot fails the trust test for `unit` =
// lev_margin·scale (unit = 0 tests only that the pivots are numbers).
std::int32_t durbin(index_t n, const double* tc, double d, double* a, double* b,
                    bool keep_column, double& last, double*& column, double unit,
                    bool& sure) {
  double* prev = a;
  double* cur = b;
  std::int32_t neg = 0;
  double y = 1.0;  // largest |φ| so far
  auto see = [&](double e) {
    if (e < 0) ++neg;
    if (!(std::fabs(e) >= unit * y * y)) sure = false;
  };
  double e = d;
  see(e);
  prev[0] = tc[1] / d;
  y = std::max(y, std::fabs(prev[0]));
  // Dot product of order 2: t(2)·φ(1,1).
  double s = tc[1] * prev[0];
  for (index_t k = 2; k <= n - 1; ++k) {
    const double p = prev[k - 2];
    e = (1.0 - p * p) * e;
    see(e);
    const double r = (tc[k] - s) / e;
    y = std::max(y, std::fabs(r));
    if (k == n - 1 && !keep_column) {
      prev[k - 1] = r;  // the reflection coefficient is all e(n) needs
      break;
    }
    // φ(i,k) = φ(i,k−1) − r·φ(k−i,k−1); the sum of order k + 1 is
    // Σ_{i=1..k} t(k−i+2)·φ(i,k), built in the same ascending order.
    double acc = 0.0;
    const index_t m = k - 1;
    if (k < n - 1) {
      for (index_t i = 0; i < m; ++i) {
        const double c = prev[i] - r * prev[m - 1 - i];
        cur[i] = c;
        y = std::max(y, std::fabs(c));
        acc += tc[k - i] * c;
      }
      acc += tc[1] * r;
    } else {
      for (index_t i = 0; i < m; ++i) cur[i] = prev[i] - r * prev[m - 1 - i];
    }
    cur[m] = r;
    s = acc;
    std::swap(prev, cur);
  }
  const double p = prev[n - 2];
  e = (1.0 - p * p) * e;
  see(e);
  last = e;
  column = prev;
  return neg;
}

// Eigenvalues below 0 of the symmetric Toeplitz matrix of order n ≤ 3 with
// first column w, from their closed forms: a ± b for n = 2; for n = 3,
// a − c (the vector (1, 0, −1)) and the two eigenvalues of
// [[a + c, √2·b], [√2·b, a]] on (1, 0, 1)/√2 and (0, 1, 0).
std::int32_t small_count(index_t n, const double* w) {
  const double a = w[0];
  if (n == 1) return a < 0 ? 1 : 0;
  const double b = w[1];
  if (n == 2) return (a + b < 0 ? 1 : 0) + (a - b < 0 ? 1 : 0);
  const double c = w[2];
  const double tr = 2.0 * a + c;
  const double rad = std::hypot(c, std::sqrt(8.0) * b);
  return (a - c < 0 ? 1 : 0) + ((tr - rad) * 0.5 < 0 ? 1 : 0) + ((tr + rad) * 0.5 < 0 ? 1 : 0);
}

// Copies the first n entries of t into w (with room for the two columns)
// and runs the recursion with d on the diagonal; `message` is the stop
// message of a failed allocation.
std::int32_t run_durbin(std::int32_t n, cdvec t, double d, bool keep_column,
                        const char* message, workspace<double>& w, double& last,
                        double*& column) {
  if (!w.allocate(3 * index_t{n})) stop(failure_kind::memory, message);
  double* tc = w.data();
  copy(t.segment(0, n), dvec(tc, n));
  bool sure = true;
  return durbin(n, tc, d, tc + n, tc + 2 * index_t{n}, keep_column, last, column, 0.0, sure);
}

}  // namespace

std::int32_t dtsy_neg_lev_below(std::int32_t n, cdvec t, double sigma,
                                toeplitz_cauchy::on_breakdown mode,
                                toeplitz_cauchy::count_report* report) {
  if (report != nullptr) *report = toeplitz_cauchy::count_report{};
  if (n <= 0) return 0;
  // A short column is the caller's error; a status would be summed as a count.
  if (t.size() < n) fail_line(failure_kind::argument, "dtsy_neg_lev error: Dimension error.");
  // The second method's threads: the process-wide count (1 when it is not
  // valid: the recursion itself needs none).
  const std::int32_t threads = std::max<std::int32_t>(1, threadsnumber::num_threads);
  count_plan::plan p(t.segment(0, n), threads, count_plan::method::levinson);
  return p.below(sigma, mode, report);
}

std::int32_t dtsy_neg_lev(std::int32_t n, cdvec t) {
  const std::int32_t c = dtsy_neg_lev_below(n, t, 0.0);
  if (c == toeplitz_cauchy::count_refused)
    write_line(failure_kind::untrusted,
               "dtsy_neg_lev error: the count with pivoting was not trusted.");
  if (c == toeplitz_cauchy::count_failed) {
    bool finite = true;
    for (index_t i = 0; i < n && finite; ++i) finite = std::isfinite(t[i]);
    write_line(finite ? failure_kind::breakdown : failure_kind::argument,
               finite ? "dtsy_neg_lev error: the count with pivoting broke down."
                      : "dtsy_neg_lev error: an entry of t is not finite.");
  }
  return c;
}

void dtsy_levdur(std::int32_t n, cdvec t, double sigma, double& f, double& df, dvec v) {
  if (n <= 0) {  // no pivot exists: nothing a Newton step could use
    f = std::numeric_limits<double>::quiet_NaN();
    df = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  if (t.size() < n || v.size() < n) {
    write_line(failure_kind::argument, "dtsy_levdur error: Dimension error.");
    return;
  }
  const double d = t[0] - sigma;
  if (n == 1) {
    f = d;
    df = -1.0;
    v[0] = -1.0;
    return;
  }
  workspace<double> w;
  double last = 0;
  double* y = nullptr;
  run_durbin(n, t, d, true, "Error reservant memoria. Aborte", w, last, y);
  const blas::fint m = n - 1, one = 1;
  const double nrm = dnrm2_(&m, y, &one);
  f = last;
  df = -1.0 - nrm * nrm;
  v[0] = -1.0;
  for (index_t i = 0; i < m; ++i) v[i + 1] = y[i];
}

}  // namespace symtoep::eigen_toep

namespace symtoep::toeplitz_detail {

std::int32_t levinson_count(cdvec t, double sigma, toeplitz_cauchy::on_breakdown mode,
                            toeplitz_cauchy::count_report& rep, double* w, second_count second,
                            void* context) {
  rep = toeplitz_cauchy::count_report{};
  const index_t n = t.size();
  if (n <= 0) return 0;
  double* tc = w;
  const dvec column(tc, n);
  double scale = 0.0;
  switch (shifted_column(t, sigma, column, scale)) {
    case column_kind::not_finite: return toeplitz_cauchy::count_failed;
    case column_kind::zero: return 0;
    case column_kind::usable: break;
  }
  if (n == 1) return tc[0] < 0 ? 1 : 0;
  if (const std::optional<std::int32_t> known = count_by_bounds(t, sigma)) return *known;
  bool sure = true;
  double last = 0;
  double* phi = nullptr;
  const std::int32_t neg =
      eigen_toep::durbin(n, tc, tc[0], tc + n, tc + 2 * n, false, last, phi,
                         eigen_toep::lev_margin * scale, sure);
  if (sure) return neg;
  rep.breakdown = true;
  if (mode == toeplitz_cauchy::on_breakdown::report) return toeplitz_cauchy::count_untrusted;
  // The second method: the Cauchy-like count with its own recount, or the
  // closed form below order 4.  The recursion overwrote only the columns.
  if (n <= 3) return eigen_toep::small_count(n, tc);
  toeplitz_cauchy::count_report other;
  const std::int32_t c = second(context, column, other);
  rep.pivoted_halves = other.pivoted_halves;
  rep.within_rounding = other.within_rounding;
  return c;
}

}  // namespace symtoep::toeplitz_detail
