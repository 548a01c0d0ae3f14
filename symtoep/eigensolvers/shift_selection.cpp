// The spectrum's range, the unit scale and the shift search; the header
// says why.
#include "symtoep/eigensolvers/shift_selection.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <unistd.h>

#include "symtoep/common/workspace.hpp"
#include "symtoep/eigensolvers/dtsyeig.hpp"
#include "symtoep/eigensolvers/toeplitz_small.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/transforms/rft_mkl.hpp"

namespace symtoep::eigen_toep::detail {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double eps = std::numeric_limits<double>::epsilon();

// The symbol's range [lo, hi] from its samples on m points (see the
// header); false when the work vectors cannot be allocated or the bound is
// not finite.
//
// The rft of (t(1), 2t(2), …, 2t(n), 0, …) holds f(θ_j) in its real parts,
// that of (0, 2·1·t(2), …, 2(n−1)·t(n), 0, …) holds f'(θ_j) in its
// imaginary parts (the forward transform's sines come negated, as f' has
// them).  Taylor's bound about the nearest sample, |θ − θ_j| ≤ h, with
// |f''| ≤ 2Σk²|t(k+1)|, gives the second-order term; the transforms'
// rounding is at most a few ε·log₂ m of Σ|coefficients|, charged eight
// times over.
bool symbol_range(cdvec t, double& lo, double& hi) {
  const index_t n = t.size();
  index_t m = 2;
  while (m < 2 * n - 1) m *= 2;
  workspace<double> f(m), d(m);
  if (!f.ok() || !d.ok()) return false;
  double nu = std::fabs(t[0]), nu1 = 0.0, k2 = 0.0;
  f[0] = t[0];
  for (index_t k = 1; k < n; ++k) {
    const double kk = static_cast<double>(k);
    f[k] = 2.0 * t[k];
    d[k] = 2.0 * kk * t[k];
    nu += 2.0 * std::fabs(t[k]);
    nu1 += std::fabs(d[k]);
    k2 += kk * kk * std::fabs(t[k]);
  }
  rft_mkl::rft(f.view());
  rft_mkl::rft(d.view());
  const double h = std::acos(-1.0) / static_cast<double>(m);
  const double rounding = 8.0 * eps * std::log2(static_cast<double>(m)) * (nu + h * nu1);
  const double second = h * h * k2;
  double low = inf, high = -inf;
  // Pack layout: f(0) first, then the pairs (re, im) for j = 1 … m/2 − 1,
  // then f(π), where f' vanishes.
  low = std::min({f[0], f[m - 1]});
  high = std::max({f[0], f[m - 1]});
  for (index_t j = 1; j < m / 2; ++j) {
    const double v = f[2 * j - 1], slope = h * std::fabs(d[2 * j]);
    low = std::min(low, v - slope);
    high = std::max(high, v + slope);
  }
  lo = low - second - rounding;
  hi = high + second + rounding;
  return std::isfinite(lo) && std::isfinite(hi);
}

}  // namespace

void spectrum_range(cdvec t, double& lo, double& hi) {
  dtsy_eigen_bounds(t, lo, hi);
  if (t.size() < 2 || multiple_of_identity(t)) return;
  double slo = 0.0, shi = 0.0;
  if (symbol_range(t, slo, shi)) {
    lo = std::max(lo, slo);
    hi = std::min(hi, shi);
  }
}

bool multiple_of_identity(cdvec t) noexcept {
  for (index_t k = 1; k < t.size(); ++k)
    if (t[k] != 0.0) return false;
  return true;
}

int unit_scale_exponent(cdvec t) noexcept {
  // Σ|t| halved or doubled term by term cannot overflow where the sum
  // itself would: 2⁻ᵉ is found from the largest entry first.
  double big = 0.0;
  for (index_t k = 0; k < t.size(); ++k) big = std::max(big, std::fabs(t[k]));
  if (!(big > 0.0) || !std::isfinite(big)) return 0;
  const int e0 = std::ilogb(big);
  double s = 0.0;
  for (index_t k = 0; k < t.size(); ++k) s += std::ldexp(std::fabs(t[k]), -e0);
  return e0 + std::ilogb(s);
}

double scale_end(double end, int e, bool lower) noexcept {
  const double missing = lower ? no_lower_end : no_upper_end;
  if (end == missing || std::isinf(end)) return missing;
  const double v = std::ldexp(end, -e);
  return std::isinf(v) ? missing : v;
}

double shift_range::first() const noexcept { return std::midpoint(lo, hi); }

double shift_range::next(std::int32_t attempt, double u) const noexcept {
  const double quarter = hi / 4.0 - lo / 4.0;
  return attempt == 1 ? first() + u * quarter : first() - u * quarter;
}

shift_range range_for(cdvec t, double a, double b, bool closed_at_b) {
  double lo = 0.0, hi = 0.0;
  spectrum_range(t, lo, hi);
  const bool lower = a != no_lower_end && !std::isinf(a);
  const bool upper = b != no_upper_end && !std::isinf(b);
  shift_range r;
  // (a, b] meets [lo, hi] when a < hi and b ≥ lo; [a, b) when a ≤ hi and b > lo.
  r.holds_none = closed_at_b ? (lower && !(a < hi)) || (upper && !(b >= lo))
                             : (lower && !(a <= hi)) || (upper && !(b > lo));
  const double s = std::ldexp(hi, -20) - std::ldexp(lo, -20);
  r.lo = lower ? std::max(a, lo - s) : lo - s;
  r.hi = upper ? std::min(b, hi + s) : hi + s;
  const bool reaches_lo = !lower || a <= lo, reaches_hi = !upper || b >= hi;
  if (s > 0 && reaches_lo != reaches_hi) r.beyond = reaches_lo ? lo - 4.0 * s : hi + 4.0 * s;
  return r;
}

bool factor_at(cdvec t, double sigma, dvec s, dmat f, std::int32_t threads) {
  copy(t, s);
  s[0] = t[0] - sigma;
  bool broke = false;
  toeplitz_cauchy::dtsyldl(s, f, &broke, threads);
  return broke;
}

bool select_form_shift(cdvec t, const shift_range& range, gs_operator& op, std::int32_t threads,
                       double target, dvec rhs, dvec y, shift_trace& trace, operator_record& rec,
                       gs_test& test) {
  const index_t n = t.size();
  return search_shifts(range, trace, [&](std::int32_t, double sigma) {
    ++rec.form_attempts;
    test = gs_test{};
    gs_refusal why = gs_make(op, t, sigma, threads);
    if (why == gs_refusal::none) {
      for (index_t i = 0; i < n; ++i) rhs[i] = static_cast<double>(random_float());
      why = gs_judge(op, rhs, y, shift_condition_limit, target, test);
    }
    rec.first_entry = op.first_entry;
    if (why == gs_refusal::none) return true;
    ++rec.refused[static_cast<std::int32_t>(why)];
    rec.last_refusal = why;
    return false;
  });
}

void record_form(const gs_operator& op, operator_record& rec) noexcept {
  rec.threads = op.threads;
  rec.transform_length = op.m;
  rec.applications = op.counts.applications;
  rec.products = op.counts.products;
  rec.refined = op.counts.refined;
  rec.short_of_target = op.counts.short_of_target;
  rec.worst_backward_error = op.counts.worst_backward_error;
}

bool factor_may_serve(const operator_record& rec) noexcept {
  auto refused = [&](form_refusal why) { return rec.refused[static_cast<std::int32_t>(why)]; };
  return refused(form_refusal::first_entry) + refused(form_refusal::refinement) +
             refused(form_refusal::memory) >
         0;
}

bool factor_fits(index_t n) noexcept {
  const double nodd = static_cast<double>((n + 1) / 2), neven = static_cast<double>(n / 2);
  const double touched = 8.0 * (nodd * (nodd + 1.0) + neven * (neven + 1.0)) / 2.0;
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return true;  // unknown: let the allocation decide
  return touched <= 0.5 * static_cast<double>(pages) * static_cast<double>(size);
}

bool refine_more(shifted_operator& op, std::int32_t over, std::int32_t& reruns) noexcept {
  if (over <= 0 || reruns > 0 || op.refine >= max_refinement) return false;
  ++reruns;
  ++op.refine;
  return true;
}

}  // namespace symtoep::eigen_toep::detail
