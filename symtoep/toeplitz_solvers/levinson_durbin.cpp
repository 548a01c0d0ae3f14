// Durbin recursion: the pivots e(1..n) of the leading submatrices of a
// symmetric Toeplitz matrix in O(n²) operations and O(n) memory.
//
// Only the previous column of the coefficient table φ is needed, so two
// columns are kept and swapped.  The inner step both updates the column and
// accumulates the dot product of the next step, in the same order as the
// plain recursion (i = 1, 2, …), so the memory is read once per order.
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"

#include <limits>
#include <utility>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/workspace.hpp"

namespace symtoep::eigen_toep {

namespace {

// Runs the recursion on the column tc (contiguous, n ≥ 2 entries) with d in
// place of tc[0].  a and b are two columns of n entries.  Returns the number
// of strictly negative pivots; `last` receives e(n).  With keep_column the
// coefficients of order n − 1 are left in the array that `column` points to
// on return; otherwise the final update, which no pivot needs, is skipped.
std::int32_t durbin(index_t n, const double* tc, double d, double* a, double* b,
                    bool keep_column, double& last, double*& column) {
  double* prev = a;
  double* cur = b;
  std::int32_t neg = 0;
  double e = d;
  if (e < 0) ++neg;
  prev[0] = tc[1] / d;
  // Dot product of order 2: t(2)·φ(1,1).
  double s = tc[1] * prev[0];
  for (index_t k = 2; k <= n - 1; ++k) {
    const double p = prev[k - 2];
    e = (1.0 - p * p) * e;
    if (e < 0) ++neg;
    const double r = (tc[k] - s) / e;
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
  if (e < 0) ++neg;
  last = e;
  column = prev;
  return neg;
}

// Copies the first n entries of t into w (with room for the two columns)
// and runs the recursion with d on the diagonal; `message` is the stop
// message of a failed allocation.
std::int32_t run_durbin(std::int32_t n, cdvec t, double d, bool keep_column,
                        const char* message, workspace<double>& w, double& last,
                        double*& column) {
  if (!w.allocate(3 * index_t{n})) stop(message);
  double* tc = w.data();
  copy(t.segment(0, n), dvec(tc, n));
  return durbin(n, tc, d, tc + n, tc + 2 * index_t{n}, keep_column, last, column);
}

}  // namespace

std::int32_t dtsy_neg_lev(std::int32_t n, cdvec t) {
  if (n <= 0) return 0;
  // A short column is the caller's error; a status would be summed as a count.
  if (t.size() < n) fail_line("dtsy_neg_lev error: Dimension error.");
  if (n == 1) return t[0] < 0 ? 1 : 0;
  workspace<double> w;
  double last = 0;
  double* column = nullptr;
  return run_durbin(n, t, t[0], false, "Error reservant memoria en dtsy_neg_lev. Aborte", w,
                    last, column);
}

void dtsy_levdur(std::int32_t n, cdvec t, double sigma, double& f, double& df, dvec v) {
  if (n <= 0) {  // no pivot exists: nothing a Newton step could use
    f = std::numeric_limits<double>::quiet_NaN();
    df = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  if (t.size() < n || v.size() < n) {
    write_line("dtsy_levdur error: Dimension error.");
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
