#include "symtoep/slicing/balance.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "symtoep/cauchy_kernels/sine_cauchy.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/slicing/balance_levels.hpp"
#include "symtoep/toeplitz_solvers/count_below.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/transforms/dst_lib.hpp"

namespace symtoep::balance_detail {

std::int32_t levels_per_round = 0;

}  // namespace symtoep::balance_detail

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
        if (!borrowed.ok())
          fail_line(failure_kind::memory, "Error allocating memory in dtsysv_neg");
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

  // The ends cannot move: a count there that breaks down is made again by
  // the counting routine's second method.  Both ends are counted together
  // when the counts run together.
  std::int32_t below_a = 0, below_b = 0;
  if (!n_below_a.has_value() && !n_above_b.has_value() && plan != nullptr) {
    balance_report ends[2];
    std::int32_t k[2] = {0, 0};
    const double sigma[2] = {a, b};
    run_splits(2, [&](std::size_t q, const counter_fn& at) {
      ++ends[q].counts;
      count_report how;
      k[q] = at(sigma[q], on_breakdown::recount, &how);
      if (how.breakdown) {
        ++ends[q].breakdowns;
        ++ends[q].second_method;
      }
    });
    for (const balance_report& e : ends) {
      rep.counts += e.counts;
      rep.breakdowns += e.breakdowns;
      rep.second_method += e.second_method;
    }
    below_a = k[0];
    below_b = k[1];
  } else {
    below_a = n_below_a.has_value() ? *n_below_a : below(a, on_breakdown::recount);
    if (below_a >= 0 && !n_above_b.has_value()) below_b = below(b, on_breakdown::recount);
  }
  if (below_a < 0 || below_b < 0) return status_count_failed;
  const std::int32_t nb = below_a;
  const std::int32_t na = n_above_b.has_value() ? *n_above_b : n - below_b;
  std::int32_t nin = n_in_ab.has_value() ? *n_in_ab : n - na - nb;
  ll_intervals::ll_init(head, a, b, nin, nb, na);

  // Rounds: every interval that must still be divided is split at once,
  // its split point and count found by split() below; the counts of a
  // round are independent and run together (concurrent counters only).
  // Each interval is split exactly as a left-to-right refinement would
  // split it, so the pieces are the same; only the order of the counts
  // differs.
  //
  // A round may also count ahead: for an interval to divide, the split
  // points its two halves would take in the next round (the midpoints of
  // its halves, found by the same split() from the same ends), and theirs
  // in turn, `levels` levels deep.  Once the interval's own count is known
  // the halves are known: a half that must be divided takes the split
  // already counted for it, exactly the one the next round would have
  // made.  When the interval's split moved (the count at its midpoint was
  // not trusted), its halves are other intervals than the ones counted
  // ahead; those counts are wasted and the halves wait for the next round,
  // as they would without counting ahead.  So are the counts for a half
  // that turns out not to need dividing.
  struct split_job {
    double ai, bi;
    bool ahead = false;  // counted ahead for a half
    double x = 0.0;
    std::int32_t k = 0;
    bool unfinished = false;  // ahead, and both attempts untrusted
    balance_report rep;       // the counts made for it
    std::int32_t left = -1;   // jobs counted ahead for the halves, or −1
    std::int32_t right = -1;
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
        // The second method costs as much as many counts (the pivoted
        // count runs on one thread): a job counted ahead leaves it to the
        // next round, which makes it only if the half does need dividing.
        // A second method's count that fails its own test is refused: the
        // point lies within rounding of an eigenvalue, and the moved point
        // is tried with it before the split gives up.
        if (sj.ahead) {
          sj.unfinished = true;
        } else {
          k = below_at(x, on_breakdown::recount);
          if (k == toeplitz_cauchy::count_refused && sj.ai < y && y < sj.bi) {
            x = y;
            k = below_at(x, on_breakdown::recount);
            if (k >= 0) ++sj.rep.moved_splits;
          }
        }
      } else if (k >= 0) {
        ++sj.rep.moved_splits;
      }
    }
    sj.x = x;
    sj.k = k;
  };

  // Whether [l, r) is wide enough to divide (and has a midpoint strictly
  // inside); an interval is divided when it also holds more than n_max.
  auto divisible = [&](double l, double r) {
    const double mid = ll_intervals::ll_midpoint(l, r);
    return !(r - l < narrow) && l < mid && mid < r;
  };

  // Levels counted in a round that divides `intervals` intervals.  A count
  // stops gaining from more threads at about n/1000 of them: one count on
  // 1, 3, 7 and 15 threads took 0.77, 0.53, 0.79 and 1.7 ms at order 2000,
  // 5.5, 3.0, 2.1 and 2.4 ms at 8000, 19, 11, 5.8 and 4.8 ms at 16000 (15
  // processors).  Counts made together on the threads one count cannot use
  // cost little more than one: at order 2000, 7 counts on 2 threads each
  // took 1.9 ms and 15 on one thread each 2.4 ms; but at 8000 three on 5
  // threads each took 4.3 ms, little less than two rounds (2 × 2.4 ms),
  // and at 16000 11.6 ms.  So a round counts ahead only when its counts
  // would get more than twice n/1000 threads each, and then as many levels
  // as leave every count about n/2000 threads: on 15 threads, at order 2000
  // four levels for one interval, three for two, two for three; at 8000
  // and above none.  Measured on the bisection (n_max = n/20 over the
  // spectrum bounds, runs of one against the other): kms, random and
  // prolate at order 2000 0.017–0.019, 0.014–0.015 and 0.155–0.16 s against
  // 0.034–0.036, 0.016–0.020 and 0.17–0.20 s level by level; at 8000, two
  // levels for one interval left kms the same to the noise of the machine
  // and made random 5–10 % slower (its first midpoint moves, which wastes
  // the counts made ahead and leaves the two counts of the move 5 threads
  // each).  With the counts one after the other (one thread, or the
  // recursion) a count ahead costs its whole time and is never made.
  constexpr std::int32_t most_levels = 8;  // 255 counts per interval
  auto levels_for = [&](std::size_t intervals) -> std::int32_t {
    const std::int32_t forced = balance_detail::levels_per_round;
    if (forced >= 1) return std::min(forced, most_levels);
    if (plan == nullptr) return 1;
    const auto order = static_cast<std::size_t>(n);
    const auto threads = static_cast<std::size_t>(nt);
    if (threads <= 2 * intervals * std::max<std::size_t>(1, order / 1000)) return 1;
    const std::size_t well = std::max<std::size_t>(1, order / 2000);
    std::int32_t levels = 1;
    while (levels < 4 && intervals * ((std::size_t{2} << levels) - 1) * well <= threads)
      ++levels;
    return levels;
  };

  std::vector<split_job> jobs;
  // The jobs of [l, r) and, `levels` − 1 levels deep, of the halves that
  // could be divided; returns the index of the interval's own job.
  auto plan_jobs = [&](auto& self, double l, double r, std::int32_t levels,
                       bool ahead) -> std::int32_t {
    const auto at = static_cast<std::int32_t>(jobs.size());
    jobs.push_back(split_job{l, r, ahead, 0.0, 0, false, balance_report{}, -1, -1});
    if (levels > 1) {
      const double mid = ll_intervals::ll_midpoint(l, r);
      if (divisible(l, mid)) {
        const std::int32_t c = self(self, l, mid, levels - 1, true);
        jobs[static_cast<std::size_t>(at)].left = c;
      }
      if (divisible(mid, r)) {
        const std::int32_t c = self(self, mid, r, levels - 1, true);
        jobs[static_cast<std::size_t>(at)].right = c;
      }
    }
    return at;
  };
  // The jobs whose splits the refinement makes: an interval's own, and a
  // half's counted ahead when the interval split at its midpoint and the
  // half holds more than n_max (the counts the halves get from the
  // interval's, as ll_split_node_at gives them; an empty half is dropped),
  // unless that job was left unfinished.
  std::vector<char> used;
  auto mark_used = [&](auto& self, std::int32_t q, std::int32_t nb, std::int32_t na) -> void {
    const split_job& sj = jobs[static_cast<std::size_t>(q)];
    used[static_cast<std::size_t>(q)] = 1;
    if (sj.k < 0 || sj.x != ll_intervals::ll_midpoint(sj.ai, sj.bi)) return;
    const std::int32_t k = std::clamp(sj.k, nb, std::max(nb, n - na));
    const std::int64_t d1 = std::int64_t{k} - nb, d2 = std::int64_t{n} - k - na;
    auto takes = [&](std::int32_t half, std::int64_t d) {
      return half >= 0 && d > 0 && d > n_max && !jobs[static_cast<std::size_t>(half)].unfinished;
    };
    if (takes(sj.left, d1)) self(self, sj.left, nb, n - k);
    if (takes(sj.right, d2)) self(self, sj.right, k, na);
  };
  // Makes the split of job q at interval `index`, then its halves' splits
  // (the right half first, so that the left half's index stays valid).
  auto make_splits = [&](auto& self, std::int32_t q, std::int32_t index) -> std::int32_t {
    const split_job& sj = jobs[static_cast<std::size_t>(q)];
    // The counts of the interval bound any sound count inside it.
    const interval_node* node = head.next;
    for (std::int32_t p = 1; p < index; ++p) node = node->next;
    const std::int32_t lo = node->n_below;
    const std::int32_t hi = std::max(lo, n - node->n_above);
    const std::int32_t k = std::clamp(sj.k, lo, hi);
    const bool left_kept = k > lo;
    if (ll_intervals::ll_split_node_at(head, index, sj.x, k, n - k) < 0)
      return status_split_failed;
    if (sj.right >= 0 && used[static_cast<std::size_t>(sj.right)] != 0) {
      const std::int32_t st = self(self, sj.right, index + (left_kept ? 1 : 0));
      if (st != status_ok) return st;
    }
    if (sj.left >= 0 && used[static_cast<std::size_t>(sj.left)] != 0) {
      const std::int32_t st = self(self, sj.left, index);
      if (st != status_ok) return st;
    }
    return status_ok;
  };

  std::int32_t settled = 0;
  if (report_progress != nullptr) report_progress(settled, nin, rep.counts);
  struct root_job {
    std::int32_t index;  // interval in the list
    std::int32_t job;
    std::int32_t n_below, n_above;
  };
  std::vector<root_job> roots;
  // Intervals whose split found no count it could trust at either point:
  // kept whole, over-full, since no piece may rest on a refused count.
  std::vector<std::pair<double, double>> kept_whole;
  auto is_kept_whole = [&](const interval_node* node) {
    for (const auto& w : kept_whole)
      if (w.first == node->left && w.second == node->right) return true;
    return false;
  };
  for (;;) {
    // The intervals to divide in this round, and the pieces now final.
    roots.clear();
    jobs.clear();
    std::int32_t final_count = 0;
    std::int32_t i = 0;
    for (const interval_node* node = head.next; node != nullptr; node = node->next) {
      ++i;
      if (node->n_in <= n_max || !divisible(node->left, node->right) || is_kept_whole(node))
        final_count += node->n_in;  // final, or too narrow to divide (over-full)
      else
        roots.push_back(root_job{i, 0, node->n_below, node->n_above});
    }
    if (final_count != settled) {
      settled = final_count;
      if (report_progress != nullptr) report_progress(settled, nin, rep.counts);
    }
    if (roots.empty()) break;
    const std::int32_t levels = levels_for(roots.size());
    {
      const interval_node* node = head.next;
      std::int32_t at = 1;
      for (root_job& r : roots) {
        for (; at < r.index; ++at) node = node->next;
        r.job = plan_jobs(plan_jobs, node->left, node->right, levels, false);
      }
    }
    run_splits(jobs.size(), [&](std::size_t q, const counter_fn& at) { split(jobs[q], at); });
    used.assign(jobs.size(), 0);
    for (const root_job& r : roots) mark_used(mark_used, r.job, r.n_below, r.n_above);
    const std::int32_t before = rep.counts;
    for (std::size_t q = 0; q < jobs.size(); ++q) {
      const balance_report& jr = jobs[q].rep;
      rep.counts += jr.counts;
      if (used[q] == 0) {
        rep.wasted += jr.counts;
        continue;
      }
      rep.breakdowns += jr.breakdowns;
      rep.moved_splits += jr.moved_splits;
      rep.second_method += jr.second_method;
    }
    // The observer sees every count, after the round.
    if (report_progress != nullptr)
      for (std::int32_t c = before + 1; c <= rep.counts; ++c) report_progress(settled, nin, c);
    for (std::size_t q = 0; q < jobs.size(); ++q)
      if (used[q] != 0 && jobs[q].k < 0 && jobs[q].k != toeplitz_cauchy::count_refused)
        return status_count_failed;
    // Splits from the last interval back, so that the indices of the ones
    // before stay valid.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
      const split_job& root = jobs[static_cast<std::size_t>(it->job)];
      if (root.k == toeplitz_cauchy::count_refused) {
        kept_whole.emplace_back(root.ai, root.bi);
        ++rep.refused_splits;
        continue;
      }
      const std::int32_t st = make_splits(make_splits, it->job, it->index);
      if (st != status_ok) return st;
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
