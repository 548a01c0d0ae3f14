#include "symtoep/toeplitz_solvers/shifted_column.hpp"

#include <algorithm>
#include <cmath>

#include "symtoep/toeplitz_solvers/count_generators.hpp"

namespace symtoep::toeplitz_detail {

column_kind scaled_shift::make(cdvec column, double shift) noexcept {
  t = column;
  sigma = shift;
  set(0, 0);
  w0 = scale = 0.0;
  const index_t n = t.size();
  if (!std::isfinite(sigma)) return column_kind::not_finite;
  // Starting from |σ| bounds both terms of the later subtraction by 2 in magnitude.
  double big = std::fabs(sigma);
  for (index_t k = 0; k < n; ++k) {
    if (!std::isfinite(t[k])) return column_kind::not_finite;
    big = std::max(big, std::fabs(t[k]));
  }
  if (n == 0 || big == 0.0) return column_kind::zero;
  // First to the largest magnitude, so that t(1) − σ and the row sum stay
  // finite; then to the row sum itself.
  set(std::ilogb(big), 0);
  const double first = down(t[0], e1, f1) - std::scalbn(sigma, -e1);
  double sum = std::fabs(first);
  for (index_t k = 1; k < n; ++k) sum += std::fabs(down(t[k], e1, f1));
  // Reached when t(1) equals σ and the other entries vanish.
  if (sum == 0.0) return column_kind::zero;
  set(e1, std::ilogb(sum));
  // For t = (5, 1), σ = 4: e1 = 2, first = 0.25, sum = 0.5, e2 = −1, scale = 1.
  w0 = down(first, e2, f2);
  scale = std::scalbn(sum, -e2);
  return column_kind::usable;
}

column_kind shifted_column(cdvec t, double sigma, dvec w, double& scale) noexcept {
  scaled_shift c;
  const column_kind kind = c.make(t, sigma);
  scale = c.scale;
  // Here w stays unwritten, whereas the zero kind clears it.
  if (kind == column_kind::not_finite) return kind;
  for (index_t k = 0; k < t.size(); ++k) w[k] = kind == column_kind::usable ? c(k) : 0.0;
  return kind;
}

}  // namespace symtoep::toeplitz_detail
