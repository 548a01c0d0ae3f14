#include "symtoep/slicing/balance.hpp"

#include <algorithm>
#include <cmath>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::balance {

namespace {

progress_fn observer = nullptr;

// Eigenvalues of T below sigma, with the column of T − σ·I in w.
using counter = std::int32_t (*)(dvec w);

std::int32_t count_cauchy(dvec w) { return toeplitz_cauchy::dtsysv_neg(w); }
std::int32_t count_levinson(dvec w) {
  return eigen_toep::dtsy_neg_lev(static_cast<std::int32_t>(w.size()), w);
}

std::int32_t balance(counter count, interval_node& head, std::int32_t n, cdvec t, double a,
                     double b, std::int32_t n_max, std::optional<std::int32_t> n_below_a,
                     std::optional<std::int32_t> n_in_ab,
                     std::optional<std::int32_t> n_above_b) {
  // Infinite or NaN ends would make the bisection run forever.
  if (!std::isfinite(a) || !std::isfinite(b)) return status_bad_ends;
  if (n < 0 || t.size() < n) return status_bad_order;

  // One work vector for the whole call, refilled from t before every count.
  workspace<double> ws(n);
  if (!ws.ok()) stop("balance: out of memory allocating the work vector");
  const dvec w = ws.view();
  const cdvec tn = t.segment(0, n);
  const progress_fn report = observer;
  std::int32_t counts = 0;
  auto below = [&](double sigma) -> std::int32_t {
    if (n == 0) return 0;  // no eigenvalues; the counting routines need n ≥ 1
    ++counts;
    copy(tn, w);
    w[0] = tn[0] - sigma;
    return count(w);
  };

  std::int32_t nb = n_below_a.has_value() ? *n_below_a : below(a);
  std::int32_t na = n_above_b.has_value() ? *n_above_b : n - below(b);
  std::int32_t nin = n_in_ab.has_value() ? *n_in_ab : n - na - nb;
  ll_intervals::ll_init(head, a, b, nin, nb, na);

  std::int32_t settled = 0;
  if (report != nullptr) report(settled, nin, counts);
  std::int32_t i = 1;
  while (ll_intervals::ll_length(head) >= i) {
    double ai = 0, bi = 0;
    std::int32_t ci = 0;
    if (ll_intervals::ll_i_node(head, i, ai, bi, ci) < 0) return status_read_failed;
    const double mid = (ai + bi) * 0.5;
    if (ci <= n_max || bi - ai < min_width || !(ai < mid && mid < bi)) {
      // Final, or too narrow to divide (over-full).
      ++i;
      settled += ci;
      if (report != nullptr) report(settled, nin, counts);
      continue;
    }
    // The counts of interval i bound any sound count at its midpoint.
    const interval_node* node = head.next;
    for (std::int32_t k = 1; k < i; ++k) node = node->next;
    const std::int32_t lo = node->n_below;
    const std::int32_t hi = std::max(lo, n - node->n_above);
    const std::int32_t k = std::clamp(below(mid), lo, hi);
    if (ll_intervals::ll_split_node(head, i, k, n - k) < 0) return status_split_failed;
    if (report != nullptr) report(settled, nin, counts);
  }
  return status_ok;
}

}  // namespace

progress_fn set_progress(progress_fn fn) noexcept {
  const progress_fn previous = observer;
  observer = fn;
  return previous;
}

std::int32_t seq_balance(interval_node& head, std::int32_t n, cdvec t, double a, double b,
                         std::int32_t n_max, std::optional<std::int32_t> n_below_a,
                         std::optional<std::int32_t> n_in_ab,
                         std::optional<std::int32_t> n_above_b) {
  return balance(&count_cauchy, head, n, t, a, b, n_max, n_below_a, n_in_ab, n_above_b);
}

std::int32_t seq_balance_levdur(interval_node& head, std::int32_t n, cdvec t, double a,
                                double b, std::int32_t n_max,
                                std::optional<std::int32_t> n_below_a,
                                std::optional<std::int32_t> n_in_ab,
                                std::optional<std::int32_t> n_above_b) {
  return balance(&count_levinson, head, n, t, a, b, n_max, n_below_a, n_in_ab, n_above_b);
}

}  // namespace symtoep::balance
