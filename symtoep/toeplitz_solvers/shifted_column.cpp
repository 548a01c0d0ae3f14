#include "symtoep/toeplitz_solvers/shifted_column.hpp"

#include <algorithm>
#include <cmath>

namespace symtoep::toeplitz_detail {

namespace {

// Multiplies w by 2^-e in place (exact unless an entry falls below the
// smallest normal number, correctly rounded there): by one multiplication
// when 2^-e is a normal double, as scalbn otherwise.
void scale_down(dvec w, int e) noexcept {
  if (e > -1000 && e < 1000) {
    const double f = std::ldexp(1.0, -e);
    for (index_t k = 0; k < w.size(); ++k) w[k] = w[k] * f;
  } else {
    for (index_t k = 0; k < w.size(); ++k) w[k] = std::scalbn(w[k], -e);
  }
}

}  // namespace

column_kind shifted_column(cdvec t, double sigma, dvec w, double& scale) noexcept {
  scale = 0.0;
  const index_t n = t.size();
  if (!std::isfinite(sigma)) return column_kind::not_finite;
  double big = std::fabs(sigma);
  for (index_t k = 0; k < n; ++k) {
    if (!std::isfinite(t[k])) return column_kind::not_finite;
    big = std::max(big, std::fabs(t[k]));
  }
  if (n == 0) return column_kind::zero;
  if (big == 0.0) {
    for (index_t k = 0; k < n; ++k) w[k] = 0.0;
    return column_kind::zero;
  }
  // First to the largest magnitude, so that t(1) − σ and the row sum stay
  // finite; then to the row sum itself.
  const int e1 = std::ilogb(big);
  for (index_t k = 1; k < n; ++k) w[k] = t[k];
  w[0] = t[0];
  scale_down(w, e1);
  w[0] = w[0] - std::scalbn(sigma, -e1);
  double sum = 0.0;
  for (index_t k = 0; k < n; ++k) sum += std::fabs(w[k]);
  if (sum == 0.0) return column_kind::zero;
  const int e2 = std::ilogb(sum);
  scale_down(w, e2);
  scale = std::scalbn(sum, -e2);
  return column_kind::usable;
}

}  // namespace symtoep::toeplitz_detail
