// The operator (T − σI)⁻¹ with refinement, its backward error and the true
// residuals of eigenpairs; see the header for why.
#include "symtoep/eigensolvers/shifted_operator.hpp"

#include <cmath>
#include <limits>

#include "symtoep/eigensolvers/gs_operator.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::eigen_toep::detail {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// y = T·x by the symmetric convolution; NaN in y when conv cannot run (it
// then leaves y untouched), so that a failure never passes for a product.
void product(cdvec t, cdvec x, dvec y) {
  for (index_t i = 0; i < y.size(); ++i) y[i] = nan;
  conv_lib::conv(t, x, y);
}

// op.r = b − (T − σI)·x.
void residual(const shifted_operator& op, cdvec b, cdvec x) {
  product(op.column, x, op.r);
  for (index_t i = 0; i < op.r.size(); ++i) op.r[i] = b[i] - op.r[i];
}

}  // namespace

std::int32_t apply(const shifted_operator& op, cdvec b, dvec x) {
  if (op.gs != nullptr) return gs_apply(*op.gs, b, x, op.target, op.refine);
  toeplitz_cauchy::dtsysv(op.factor, x, b, std::nullopt, std::nullopt, nullptr, op.threads);
  for (std::int32_t s = 0; s < op.refine; ++s) {
    residual(op, b, x);
    toeplitz_cauchy::dtsysv(op.factor, op.d, op.r, std::nullopt, std::nullopt, nullptr,
                            op.threads);
    for (index_t i = 0; i < x.size(); ++i) x[i] = x[i] + op.d[i];
  }
  return 1 + op.refine;
}

double backward_error(const shifted_operator& op, cdvec b, cdvec x) {
  if (op.gs != nullptr) return gs_backward_error(*op.gs, b, x);
  residual(op, b, x);
  double nu = 0.0, rn = 0.0, xn = 0.0, bn = 0.0;
  for (index_t i = 0; i < op.column.size(); ++i) nu += std::fabs(op.column[i]);
  for (index_t i = 0; i < x.size(); ++i) {
    rn = std::fmax(rn, std::fabs(op.r[i]));
    xn = std::fmax(xn, std::fabs(x[i]));
    bn = std::fmax(bn, std::fabs(b[i]));
  }
  const double den = nu * xn + bn;
  const double e = den > 0.0 ? rn / den : rn;
  // fmax skips NaN: a NaN residual or solution must not look small.
  for (index_t i = 0; i < x.size(); ++i)
    if (!std::isfinite(op.r[i]) || !std::isfinite(x[i]))
      return std::numeric_limits<double>::infinity();
  return std::isfinite(e) ? e : std::numeric_limits<double>::infinity();
}

refinement_choice choose_refinement(const shifted_operator& op, cdvec b, dvec x, double trigger,
                                    double target, std::int32_t min_steps) {
  refinement_choice c;
  double e = backward_error(op, b, x);
  c.initial = e;
  c.reached = e;
  if (e <= trigger && min_steps == 0) {
    c.usable = true;
    return c;
  }
  for (std::int32_t s = 1; s <= max_refinement && (e > target || s <= min_steps); ++s) {
    toeplitz_cauchy::dtsysv(op.factor, op.d, op.r, std::nullopt, std::nullopt, nullptr,
                            op.threads);
    for (index_t i = 0; i < x.size(); ++i) x[i] = x[i] + op.d[i];
    const double next = backward_error(op, b, x);
    if (next < e) {
      c.steps = s;
    } else {
      // No better: back to the previous iterate, and no more steps.
      for (index_t i = 0; i < x.size(); ++i) x[i] = x[i] - op.d[i];
      break;
    }
    const bool halved = next <= 0.5 * e;
    e = next;
    if (!halved) break;
  }
  c.reached = e;
  c.usable = e <= target && c.steps >= min_steps;
  return c;
}

double pair_residual(cdvec t, double lambda, cdvec v, dvec work) {
  product(t, v, work);
  double rr = 0.0, vv = 0.0;
  for (index_t i = 0; i < v.size(); ++i) {
    const double d = work[i] - lambda * v[i];
    rr += d * d;
    vv += v[i] * v[i];
  }
  const double res = std::sqrt(rr) / std::sqrt(vv);
  return std::isfinite(res) ? res : nan;
}

}  // namespace symtoep::eigen_toep::detail
