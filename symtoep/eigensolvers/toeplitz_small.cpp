#include "symtoep/eigensolvers/toeplitz_small.hpp"

#include <cmath>

#include "symtoep/common/failure.hpp"

namespace symtoep::eigen_toep {

double dtsy_norminf(cdvec t) {
  const index_t n = t.size();
  if (n == 0) return 0.0;
  if (n == 1) return t[0];
  // R_1 is row 1; row i+1 gains |t(i+1)| and loses |t(n−i+1)|.  Rows past
  // the middle repeat earlier ones (T is persymmetric).
  double r = 0.0;
  for (index_t i = 0; i < n; ++i) r += std::fabs(t[i]);
  double best = r;
  const index_t half = (n + 1) / 2;
  for (index_t i = 1; i <= half; ++i) {
    r = r - std::fabs(t[n - i]) + std::fabs(t[i]);
    if (r > best) best = r;
  }
  return best;
}

void dtsy_eigen_bounds(cdvec t, double& lo, double& hi) {
  if (t.size() == 0) {
    lo = 0.0;
    hi = 0.0;
    return;
  }
  const double d = t[0];
  const double radius = dtsy_norminf(t) - d;
  lo = d - radius;
  hi = d + radius;
}

void dtsy_sp2dns(std::int32_t n, cdvec t, dmat dense) {
  if (n <= 0 || t.size() < n || dense.rows() < n || dense.cols() < n) return;
  for (index_t j = 0; j < n; ++j)
    for (index_t i = 0; i < n; ++i) dense(i, j) = t[i > j ? i - j : j - i];
}

std::int32_t cauchy_neg_old(std::int32_t n, dmat g, cdvec lambda, dvec d) {
  if (n <= 0) return 0;
  // Arrays too short are the caller's error; a status would pass for a count.
  if (g.rows() < n || g.cols() < 2 || lambda.size() < n || d.size() < n)
    fail_line(failure_kind::argument, "cauchy_neg_old error: Dimension error.");
  constexpr double tiny = 2.220446049250313e-13;
  std::int32_t count = 0;
  for (index_t l = 0; l < n; ++l) {
    if (d[l] <= tiny) ++count;
    const double gl1 = g(l, 0), gl2 = g(l, 1), dl = d[l];
    for (index_t i = l + 1; i < n; ++i) {
      const double c = (gl2 * g(i, 0) - gl1 * g(i, 1)) / (lambda[i] - lambda[l]);
      const double f = c / dl;
      g(i, 0) = g(i, 0) - gl1 * f;
      d[i] = d[i] - c * f;
      g(i, 1) = g(i, 1) - gl2 * f;
    }
  }
  return count;
}

}  // namespace symtoep::eigen_toep
