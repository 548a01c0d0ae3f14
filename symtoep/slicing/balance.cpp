#include "symtoep/slicing/balance.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "symtoep/cauchy_kernels/sine_cauchy.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/toeplitz_solvers/count_below.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/transforms/dst_lib.hpp"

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

// A count at a shift as the rounds below make it.
using counter_fn = std::function<std::int32_t(double, on_breakdown, count_report*)>;

std::int32_t balance(counter count, bool concurrent, interval_node& head, std::int32_t n, cdvec t, double a,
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

  // Where the counts of a round run: one after the other through `count`,
  // or — for the Cauchy-like counts with more than one thread — together,
  // num_threads divided between them, each group of counts in a thread of
  // its own with the sine transform's plan borrowed (the caller holds the
  // library lock throughout, so the plan stays) and one table of inverse
  // sines for all.
  const std::int32_t nt = threadsnumber::num_threads;
  const bool together = concurrent && nt > 1 && n >= 4;
  const dst_lib::dst_node* plan = together ? dst_lib::plan_for(n) : nullptr;
  std::vector<double> table;
  if (plan != nullptr) {
    table.resize(static_cast<std::size_t>(n));
    sine_cauchy::inverse_sines(n, dvec(table));
  }
  auto run_splits = [&](std::size_t count_jobs, const auto& body) {
    if (plan == nullptr || count_jobs == 1) {
      const counter_fn at = [&](double sigma, on_breakdown mode, count_report* how) {
        return count(tn, sigma, mode, how);
      };
      for (std::size_t q = 0; q < count_jobs; ++q) body(q, at);
      return;
    }
    const std::size_t groups = std::min<std::size_t>(count_jobs, static_cast<std::size_t>(nt));
    const std::int32_t per = std::max<std::int32_t>(1, nt / static_cast<std::int32_t>(groups));
    std::vector<std::exception_ptr> failure(groups);
    auto group = [&](std::size_t g) {
      try {
        dst_lib::borrowed_plan borrowed(plan);
        if (!borrowed.ok()) fail_line("Error allocating memory in dtsysv_neg");
        const counter_fn at = [&](double sigma, on_breakdown mode, count_report* how) {
          return toeplitz_detail::count_below(tn, sigma, mode, *how, per, table.data());
        };
        for (std::size_t q = g; q < count_jobs; q += groups) body(q, at);
      } catch (...) {
        failure[g] = std::current_exception();
      }
    };
    std::vector<std::thread> helpers;
    std::size_t made = 1;
    for (; made < groups; ++made) {
      try {
        helpers.emplace_back(group, made);
      } catch (...) {  // no thread: this thread takes the rest
        break;
      }
    }
    group(0);
    for (std::size_t g = made; g < groups; ++g) group(g);
    for (std::thread& h : helpers) h.join();
    for (const std::exception_ptr& f : failure)
      if (f) std::rethrow_exception(f);
  };

  // Rounds: every interval that must still be divided is split at once,
  // its split point and count found by split() below; the counts of a
  // round are independent and run together (concurrent counters only).
  // Each interval is split exactly as a left-to-right refinement would
  // split it, so the pieces are the same; only the order of the counts
  // differs.
  struct split_job {
    std::int32_t index;  // interval in the list
    double ai, bi;
    double x = 0.0;
    std::int32_t k = 0;
    balance_report rep;  // the counts made for it
  };
  // One interval: the count at its midpoint, or where the split moves.
  auto split = [&](split_job& sj, const counter_fn& at) {
    const double mid = ll_intervals::ll_midpoint(sj.ai, sj.bi);
    auto below_at = [&](double sigma, on_breakdown mode) -> std::int32_t {
      if (n == 0) return 0;  // no eigenvalues; the counting routines need n ≥ 1
      ++sj.rep.counts;
      count_report how;
      const std::int32_t k = at(sigma, mode, &how);
      if (how.breakdown) ++sj.rep.breakdowns;
      if (how.breakdown && mode == on_breakdown::recount) ++sj.rep.second_method;
      return k;
    };
    // Any point inside the interval serves the bisection: when the count at
    // the midpoint cannot be trusted, the split moves a little and counts
    // again, and only when that fails too is the count made again by the
    // second method.
    double x = mid;
    std::int32_t k = below_at(x, on_breakdown::report);
    if (k == toeplitz_cauchy::count_untrusted) {
      const double y = sj.ai * (1.0 - moved_fraction) + sj.bi * moved_fraction;
      if (sj.ai < y && y < sj.bi) {
        x = y;
        k = below_at(x, on_breakdown::report);
      }
      if (k == toeplitz_cauchy::count_untrusted) {
        x = mid;
        k = below_at(x, on_breakdown::recount);
      } else if (k >= 0) {
        ++sj.rep.moved_splits;
      }
    }
    sj.x = x;
    sj.k = k;
  };

  std::int32_t settled = 0;
  if (report_progress != nullptr) report_progress(settled, nin, rep.counts);
  std::vector<split_job> jobs;
  for (;;) {
    // The intervals to divide in this round, and the pieces now final.
    jobs.clear();
    std::int32_t final_count = 0;
    std::int32_t i = 0;
    for (const interval_node* node = head.next; node != nullptr; node = node->next) {
      ++i;
      const double ai = node->left, bi = node->right;
      const double mid = ll_intervals::ll_midpoint(ai, bi);
      if (node->n_in <= n_max || bi - ai < narrow || !(ai < mid && mid < bi))
        final_count += node->n_in;  // final, or too narrow to divide (over-full)
      else
        jobs.push_back(split_job{i, ai, bi, 0.0, 0, balance_report{}});
    }
    if (final_count != settled) {
      settled = final_count;
      if (report_progress != nullptr) report_progress(settled, nin, rep.counts);
    }
    if (jobs.empty()) break;
    run_splits(jobs.size(), [&](std::size_t q, const counter_fn& at) { split(jobs[q], at); });
    // Splits from the last interval back, so that the indices of the ones
    // before stay valid.
    for (const split_job& sj : jobs) {
      rep.counts += sj.rep.counts;
      rep.breakdowns += sj.rep.breakdowns;
      rep.moved_splits += sj.rep.moved_splits;
      rep.second_method += sj.rep.second_method;
      // The observer sees every count, after the round.
      if (report_progress != nullptr)
        for (std::int32_t c = sj.rep.counts - 1; c >= 0; --c)
          report_progress(settled, nin, rep.counts - c);
    }
    for (const split_job& sj : jobs)
      if (sj.k < 0) return status_count_failed;
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
      // The counts of the interval bound any sound count inside it.
      const interval_node* node = head.next;
      for (std::int32_t q = 1; q < it->index; ++q) node = node->next;
      const std::int32_t lo = node->n_below;
      const std::int32_t hi = std::max(lo, n - node->n_above);
      const std::int32_t k = std::clamp(it->k, lo, hi);
      if (ll_intervals::ll_split_node_at(head, it->index, it->x, k, n - k) < 0)
        return status_split_failed;
    }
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
  return balance(&count_cauchy, true, head, n, t, a, b, n_max, n_below_a, n_in_ab, n_above_b, report);
}

std::int32_t seq_balance_levdur(interval_node& head, std::int32_t n, cdvec t, double a,
                                double b, std::int32_t n_max,
                                std::optional<std::int32_t> n_below_a,
                                std::optional<std::int32_t> n_in_ab,
                                std::optional<std::int32_t> n_above_b,
                                balance_report* report) {
  const library_guard hold;  // the observer and the counts' state
  return balance(&count_levinson, false, head, n, t, a, b, n_max, n_below_a, n_in_ab, n_above_b,
                 report);
}

}  // namespace symtoep::balance
