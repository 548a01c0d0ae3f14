#include "symtoep/slicing/balance.hpp"

#include <algorithm>
#include <cmath>

#include "symtoep/common/library_lock.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::balance {

namespace {

progress_fn observer = nullptr;

using toeplitz_cauchy::count_report;
using toeplitz_cauchy::on_breakdown;

// Eigenvalues of T below sigma (or a negative status of the counting
// routines).
using counter = std::int32_t (*)(cdvec t, double sigma, on_breakdown mode,
                                 count_report* report);

std::int32_t count_cauchy(cdvec t, double sigma, on_breakdown mode, count_report* report) {
  return toeplitz_cauchy::dtsysv_neg_below(t, sigma, mode, report);
}
std::int32_t count_levinson(cdvec t, double sigma, on_breakdown mode, count_report* report) {
  return eigen_toep::dtsy_neg_lev_below(static_cast<std::int32_t>(t.size()), t, sigma, mode,
                                        report);
}

// Where a split moves when the count at the midpoint cannot be trusted: a
// little inside the interval, at a fraction of its width that no dyadic end
// points reproduce (√2 − 1), so that the special shift that made the count
// at the midpoint fail (t(1), the (1,1) entry of a half) is left behind.
// One move: when it fails too, the shifts near the midpoint are near
// eigenvalues of leading submatrices all alike, and more moves seldom help.
constexpr double moved_fraction = 0.41421356237309503;

std::int32_t balance(counter count, interval_node& head, std::int32_t n, cdvec t, double a,
                     double b, std::int32_t n_max, std::optional<std::int32_t> n_below_a,
                     std::optional<std::int32_t> n_in_ab, std::optional<std::int32_t> n_above_b,
                     balance_report* report) {
  balance_report local;
  balance_report& rep = report != nullptr ? *report : local;
  rep = balance_report{};
  // Infinite or NaN ends would make the bisection run forever.
  if (!std::isfinite(a) || !std::isfinite(b)) return status_bad_ends;
  if (n < 0 || t.size() < n) return status_bad_order;
  if (a > b) return status_bad_interval;
  const cdvec tn = t.segment(0, n);
  double nu = 0.0;  // row sum of |T|
  for (index_t k = 0; k < n; ++k) {
    if (!std::isfinite(tn[k])) return status_bad_column;
    nu += std::fabs(tn[k]);
  }
  // Narrowest interval divided: relative to the matrix, so that a scaled
  // matrix gives the same pieces (absolute for T = 0; an overflowing sum
  // leaves only the midpoint test).
  const double narrow = min_width * (nu > 0.0 ? nu : 1.0);

  const progress_fn report_progress = observer;
  // One count at sigma: the number below it, count_untrusted (mode report
  // only) or count_failed.
  auto below = [&](double sigma, on_breakdown mode) -> std::int32_t {
    if (n == 0) return 0;  // no eigenvalues; the counting routines need n ≥ 1
    ++rep.counts;
    count_report how;
    const std::int32_t k = count(tn, sigma, mode, &how);
    if (how.breakdown) ++rep.breakdowns;
    if (how.breakdown && mode == on_breakdown::recount) ++rep.second_method;
    return k;
  };

  // The ends cannot move: a count there that breaks down is made again by
  // the counting routine's second method.
  const std::int32_t nb =
      n_below_a.has_value() ? *n_below_a : below(a, on_breakdown::recount);
  if (nb < 0) return status_count_failed;
  std::int32_t na = 0;
  if (n_above_b.has_value()) {
    na = *n_above_b;
  } else {
    const std::int32_t k = below(b, on_breakdown::recount);
    if (k < 0) return status_count_failed;
    na = n - k;
  }
  std::int32_t nin = n_in_ab.has_value() ? *n_in_ab : n - na - nb;
  ll_intervals::ll_init(head, a, b, nin, nb, na);

  std::int32_t settled = 0;
  if (report_progress != nullptr) report_progress(settled, nin, rep.counts);
  std::int32_t i = 1;
  while (ll_intervals::ll_length(head) >= i) {
    double ai = 0, bi = 0;
    std::int32_t ci = 0;
    if (ll_intervals::ll_i_node(head, i, ai, bi, ci) < 0) return status_read_failed;
    const double mid = ll_intervals::ll_midpoint(ai, bi);
    if (ci <= n_max || bi - ai < narrow || !(ai < mid && mid < bi)) {
      // Final, or too narrow to divide (over-full).
      ++i;
      settled += ci;
      if (report_progress != nullptr) report_progress(settled, nin, rep.counts);
      continue;
    }
    // Any point inside the interval serves the bisection: when the count at
    // the midpoint cannot be trusted, the split moves a little and counts
    // again, and only when that fails too is the count made again by the
    // second method.
    double x = mid;
    std::int32_t k = below(x, on_breakdown::report);
    if (k == toeplitz_cauchy::count_untrusted) {
      const double y = ai * (1.0 - moved_fraction) + bi * moved_fraction;
      if (ai < y && y < bi) {
        x = y;
        k = below(x, on_breakdown::report);
      }
      if (k == toeplitz_cauchy::count_untrusted) {
        x = mid;
        k = below(x, on_breakdown::recount);
      } else if (k >= 0) {
        ++rep.moved_splits;
      }
    }
    if (k < 0) return status_count_failed;
    // The counts of interval i bound any sound count inside it.
    const interval_node* node = head.next;
    for (std::int32_t q = 1; q < i; ++q) node = node->next;
    const std::int32_t lo = node->n_below;
    const std::int32_t hi = std::max(lo, n - node->n_above);
    k = std::clamp(k, lo, hi);
    if (ll_intervals::ll_split_node_at(head, i, x, k, n - k) < 0) return status_split_failed;
    if (report_progress != nullptr) report_progress(settled, nin, rep.counts);
  }
  return status_ok;
}

}  // namespace

progress_fn set_progress(progress_fn fn) noexcept {
  const library_guard hold;
  const progress_fn previous = observer;
  observer = fn;
  return previous;
}

std::int32_t seq_balance(interval_node& head, std::int32_t n, cdvec t, double a, double b,
                         std::int32_t n_max, std::optional<std::int32_t> n_below_a,
                         std::optional<std::int32_t> n_in_ab,
                         std::optional<std::int32_t> n_above_b, balance_report* report) {
  const library_guard hold;  // the observer and the counts' state
  return balance(&count_cauchy, head, n, t, a, b, n_max, n_below_a, n_in_ab, n_above_b, report);
}

std::int32_t seq_balance_levdur(interval_node& head, std::int32_t n, cdvec t, double a,
                                double b, std::int32_t n_max,
                                std::optional<std::int32_t> n_below_a,
                                std::optional<std::int32_t> n_in_ab,
                                std::optional<std::int32_t> n_above_b,
                                balance_report* report) {
  const library_guard hold;  // the observer and the counts' state
  return balance(&count_levinson, head, n, t, a, b, n_max, n_below_a, n_in_ab, n_above_b,
                 report);
}

}  // namespace symtoep::balance
