// The balancing as a queue of intervals.
//
// Every interval that holds too many eigenvalues is split at a point that
// depends on the interval alone (its midpoint, or the moved point when the
// count there is not trusted, or no point at all when neither can be
// counted), so the pieces do not depend on the order in which intervals
// are split.  The splits are therefore made as soon as threads are free: a
// few slots (each a thread with a count lane of its own) take the waiting
// interval that holds the most eigenvalues, count, and put back the halves
// that need dividing, while the others go on.  There are no rounds, and no
// split waits for the slowest count of its level.  A count gets the threads
// the others leave, shared among the intervals waiting, and never more than
// a count of its order can use; the end counts are the first two jobs.
#include "symtoep/slicing/balance.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/common/workers.hpp"
#include "symtoep/toeplitz_solvers/count_plan.hpp"

namespace symtoep::balance {

namespace {

progress_fn observer = nullptr;

using toeplitz_cauchy::count_refused;
using toeplitz_cauchy::count_report;
using toeplitz_cauchy::count_untrusted;
using toeplitz_cauchy::on_breakdown;

// Where a split moves when the count at the midpoint cannot be trusted: a
// little inside the interval, at a fraction of its width that no dyadic end
// points reproduce (√2 − 1), so that the special shift that made the count
// at the midpoint fail (t(1), the (1,1) entry of a half) is left behind.
// One move: when it fails too, the shifts near the midpoint are near
// eigenvalues of leading submatrices all alike, and more moves seldom help.
constexpr double moved_fraction = 0.41421356237309503;

// One piece of work: an end count, or the split of an interval.
struct job {
  bool end = false;
  int which = 0;       // an end count's end: 0 for a, 1 for b
  double sigma = 0.0;  // an end count's shift
  interval_node* node = nullptr;  // a split's interval
  double left = 0.0, right = 0.0;
  std::int32_t n_in = 0;
  // What the job found: the count at sigma, or the split point x and the
  // count there (count_refused: none could be trusted); the counts made.
  double x = 0.0;
  std::int32_t k = 0;
  balance_report rep;
};

// A count for a job, its cost added to the job's report.
std::int32_t count_at(count_plan::lane& l, job& jb, double sigma, on_breakdown mode) {
  ++jb.rep.counts;
  count_report how;
  const std::int32_t k = l.below(sigma, mode, &how);
  if (how.breakdown) ++jb.rep.breakdowns;
  if (how.breakdown && mode == on_breakdown::recount) ++jb.rep.second_method;
  return k;
}

// Where an interval splits.  Any point inside it serves the bisection: when
// the count at the midpoint cannot be trusted, the split moves a little and
// counts again, and only when that fails too is the count made again by the
// second method (pivoting); a second method's count that fails its own test
// is refused (the point lies within rounding of an eigenvalue), and the
// moved point is tried with it before the split gives up.
void find_split(count_plan::lane& l, job& jb) {
  const double mid = ll_intervals::ll_midpoint(jb.left, jb.right);
  double x = mid;
  std::int32_t k = count_at(l, jb, x, on_breakdown::report);
  if (k == count_untrusted) {
    const double y = jb.left * (1.0 - moved_fraction) + jb.right * moved_fraction;
    const bool inside = jb.left < y && y < jb.right;
    if (inside) {
      x = y;
      k = count_at(l, jb, x, on_breakdown::report);
    }
    if (k == count_untrusted) {
      x = mid;
      k = count_at(l, jb, x, on_breakdown::recount);
      if (k == count_refused && inside) {
        x = y;
        k = count_at(l, jb, x, on_breakdown::recount);
        if (k >= 0) ++jb.rep.moved_splits;
      }
    } else if (k >= 0) {
      ++jb.rep.moved_splits;
    }
  }
  jb.x = x;
  jb.k = k;
}

void add_costs(balance_report& to, const balance_report& from) {
  to.counts += from.counts;
  to.breakdowns += from.breakdowns;
  to.moved_splits += from.moved_splits;
  to.second_method += from.second_method;
}

// The slots: how many counts run at once, and the most threads one of
// them takes.  A count of order n gains from up to count_plan::
// useful_threads(n) of them, but uses half that number much better; so
// there are enough slots for every count to have that half, each with a
// team of the useful size for when it runs alone.  The recursion counts
// on one thread.
struct slot_shape {
  std::int32_t slots = 1;
  std::int32_t team = 1;
};

slot_shape shape_for(const count_plan::plan& p) {
  const std::int32_t threads = p.threads();
  if (p.how() == count_plan::method::levinson) return {threads, 1};
  const std::int32_t useful = std::min(threads, count_plan::useful_threads(p.order()));
  const std::int32_t share = std::max(1, (useful + 1) / 2);
  return {std::clamp((threads + share - 1) / share, 1, threads), useful};
}

// One call of the balancing.
class refinement {
 public:
  refinement(count_plan::plan& p, interval_node& head, double a, double b, std::int32_t n_max,
             std::optional<std::int32_t> n_below_a, std::optional<std::int32_t> n_in_ab,
             std::optional<std::int32_t> n_above_b, balance_report& rep)
      : p_(p), head_(head), a_(a), b_(b), n_max_(n_max), n_(static_cast<std::int32_t>(p.order())),
        given_below_(n_below_a), given_in_(n_in_ab), given_above_(n_above_b), rep_(rep),
        report_(observer) {
    // Narrowest interval divided: relative to the matrix, so that a scaled
    // matrix gives the same pieces (absolute for T = 0; an overflowing sum
    // leaves only the midpoint test).
    const double nu = p.row_sum();
    narrow_ = min_width * (nu > 0.0 ? nu : 1.0);
    shape_ = shape_for(p);
  }

  std::int32_t run();

 private:
  bool divisible(double l, double r) const {
    const double mid = ll_intervals::ll_midpoint(l, r);
    return !(r - l < narrow_) && l < mid && mid < r;
  }
  // An interval of the list, final or to be divided (under the lock).
  void place(interval_node* node) {
    if (node->n_in <= n_max_ || !divisible(node->left, node->right)) {
      settled_ += node->n_in;
      return;
    }
    job jb;
    jb.node = node;
    jb.left = node->left;
    jb.right = node->right;
    jb.n_in = node->n_in;
    waiting_.push_back(jb);
  }
  void start_list(std::int32_t below_a, std::int32_t below_b);
  void finish(job& jb);
  void finish_split(job& jb);
  bool take(job& jb, std::int32_t& threads, bool caller);
  void slot(std::int32_t id, bool caller);
  void show_progress(std::unique_lock<std::mutex>& lk);

  count_plan::plan& p_;
  interval_node& head_;
  const double a_, b_;
  const std::int32_t n_max_, n_;
  const std::optional<std::int32_t> given_below_, given_in_, given_above_;
  balance_report& rep_;
  const progress_fn report_;
  double narrow_ = 0.0;
  slot_shape shape_;

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<job> waiting_;
  std::int32_t running_ = 0;       // jobs being worked
  std::int32_t busy_threads_ = 0;  // threads their counts use
  std::int32_t ends_left_ = 0;     // end counts not yet made
  std::int32_t end_count_[2] = {0, 0};
  std::int32_t status_ = status_ok;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::int32_t settled_ = 0, nin_ = 0;
  bool listed_ = false;
  std::int32_t shown_counts_ = -1, shown_settled_ = -1;
  std::vector<std::unique_ptr<count_plan::lane>> lanes_;
};

void refinement::start_list(std::int32_t below_a, std::int32_t below_b) {
  const std::int32_t nb = below_a;
  const std::int32_t na = given_above_.has_value() ? *given_above_ : n_ - below_b;
  nin_ = given_in_.has_value() ? *given_in_ : n_ - na - nb;
  ll_intervals::ll_init(head_, a_, b_, nin_, nb, na);
  listed_ = true;
  place(head_.next);
}

// A finished job's results into the list and the queue (under the lock).
void refinement::finish(job& jb) {
  add_costs(rep_, jb.rep);
  if (!jb.end) {
    finish_split(jb);
    return;
  }
  end_count_[jb.which] = jb.k;
  if (--ends_left_ > 0) return;
  const std::int32_t below_a = given_below_.has_value() ? *given_below_ : end_count_[0];
  const std::int32_t below_b = end_count_[1];
  if (below_a < 0 || (!given_above_.has_value() && below_b < 0)) {
    status_ = status_count_failed;
    stopping_ = true;
    return;
  }
  start_list(below_a, below_b);
}

void refinement::finish_split(job& jb) {
  if (jb.k == count_refused) {
    // No count inside could be trusted: the interval stays whole and
    // over-full, since no piece may rest on a refused count.
    ++rep_.refused_splits;
    settled_ += jb.n_in;
    return;
  }
  if (jb.k < 0) {
    status_ = status_count_failed;
    stopping_ = true;
    return;
  }
  std::int32_t index = 1;
  interval_node* before = &head_;
  while (before->next != jb.node) {
    before = before->next;
    ++index;
  }
  // The counts of the interval bound any sound count inside it.
  const std::int32_t lo = jb.node->n_below;
  const std::int32_t hi = std::max(lo, n_ - jb.node->n_above);
  const std::int32_t k = std::clamp(jb.k, lo, hi);
  const bool left_kept = k > lo;
  const bool right_kept = static_cast<std::int64_t>(n_) - k - jb.node->n_above > 0;
  if (ll_intervals::ll_split_node_at(head_, index, jb.x, k, n_ - k) < 0) {
    status_ = status_split_failed;
    stopping_ = true;
    return;
  }
  interval_node* node = before->next;
  if (left_kept) {
    place(node);
    node = node->next;
  }
  if (right_kept) place(node);
}

// The next job for a slot and the threads its counts take: an end count
// first, then the waiting interval that holds the most eigenvalues (the
// leftmost of equals).  False when there is nothing more to do.
bool refinement::take(job& jb, std::int32_t& threads, bool caller) {
  std::unique_lock<std::mutex> lk(lock_);
  for (;;) {
    if (caller) show_progress(lk);
    if (stopping_ || (waiting_.empty() && running_ == 0 && ends_left_ == 0)) return false;
    const std::int32_t free = p_.threads() - busy_threads_;
    if (!waiting_.empty() && free >= 1) break;
    changed_.wait(lk);
  }
  auto pick = waiting_.begin();
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
    if (it->end != pick->end ? it->end
                             : it->n_in != pick->n_in ? it->n_in > pick->n_in : it->left < pick->left)
      pick = it;
  jb = *pick;
  waiting_.erase(pick);
  // The free threads shared among the intervals that could start now.
  const std::int32_t idle_slots = shape_.slots - running_;
  const std::int32_t starting =
      std::max<std::int32_t>(1, std::min<std::int32_t>(idle_slots,
                                                       static_cast<std::int32_t>(waiting_.size()) + 1));
  const std::int32_t free = p_.threads() - busy_threads_;
  threads = std::clamp(free / starting, 1, shape_.team);
  busy_threads_ += threads;
  ++running_;
  return true;
}

// What the observer sees, in the caller's thread once the list exists: the
// counts made so far (the end counts in one call), then every count, and
// the pieces final so far whenever they change.
void refinement::show_progress(std::unique_lock<std::mutex>& lk) {
  if (report_ == nullptr || !listed_) return;
  for (;;) {
    std::int32_t c = rep_.counts;
    if (shown_counts_ >= 0) {
      if (shown_counts_ >= rep_.counts && shown_settled_ == settled_) return;
      c = std::min(shown_counts_ + 1, rep_.counts);
    }
    shown_counts_ = c;
    shown_settled_ = settled_;
    const std::int32_t settled = settled_, total = nin_;
    lk.unlock();
    report_(settled, total, c);
    lk.lock();
  }
}

void refinement::slot(std::int32_t id, bool caller) {
  count_plan::lane& l = *lanes_[static_cast<std::size_t>(id)];
  job jb;
  std::int32_t threads = 1;
  while (take(jb, threads, caller)) {
    std::exception_ptr failed;
    try {
      l.use_threads(threads);
      if (jb.end)
        jb.k = count_at(l, jb, jb.sigma, on_breakdown::recount);
      else
        find_split(l, jb);
    } catch (...) {
      failed = std::current_exception();
    }
    const std::lock_guard<std::mutex> hold(lock_);
    busy_threads_ -= threads;
    --running_;
    if (!failed && !stopping_) {
      try {
        finish(jb);
      } catch (...) {
        failed = std::current_exception();
      }
    }
    if (failed) {
      if (!failure_) failure_ = failed;
      stopping_ = true;
    }
    changed_.notify_all();
    if (failed) return;
  }
}

std::int32_t refinement::run() {
  if (given_below_.has_value() && *given_below_ < 0) return status_count_failed;
  if (n_ == 0) {
    // No eigenvalues and nothing to count: the single interval [a, b).
    start_list(0, 0);
    waiting_.clear();
    settled_ = nin_;
    std::unique_lock<std::mutex> lk(lock_);
    show_progress(lk);
    return status_ok;
  }
  // The end counts are the first jobs; without them the list starts now.
  for (int e = 0; e < 2; ++e) {
    if (e == 0 ? given_below_.has_value() : given_above_.has_value()) continue;
    job jb;
    jb.end = true;
    jb.which = e;
    jb.sigma = e == 0 ? a_ : b_;
    waiting_.push_back(jb);
    ++ends_left_;
  }
  if (ends_left_ == 0) start_list(*given_below_, 0);
  // The slots' lanes: the caller's may lend the transform plan's own buffer
  // (its thread holds the library lock, which the others must not take).
  lanes_.reserve(static_cast<std::size_t>(shape_.slots));
  for (std::int32_t s = 0; s < shape_.slots; ++s)
    lanes_.push_back(std::make_unique<count_plan::lane>(p_, shape_.team, s == 0));
  // The slots' threads: a team (small stacks; a slot that could not be
  // started leaves its work to the others), this thread the first slot.
  workers::team drivers(shape_.slots);
  drivers.parallel(
      [](void* c, std::int32_t s, std::int32_t) {
        refinement& r = *static_cast<refinement*>(c);
        r.slot(s, s == 0);
        if (s == 0) {
          // Nothing more to take: the other slots end their jobs.
          const std::lock_guard<std::mutex> hold(r.lock_);
          r.stopping_ = true;
          r.changed_.notify_all();
        }
      },
      this, drivers.size());
  if (failure_) std::rethrow_exception(failure_);
  std::unique_lock<std::mutex> lk(lock_);
  show_progress(lk);
  return status_;
}

// The checks of both balancing routines before anything is counted; 0 when
// they pass.
std::int32_t check_arguments(std::int32_t n, cdvec t, double a, double b) {
  // Infinite or NaN ends would make the bisection run forever.
  if (!std::isfinite(a) || !std::isfinite(b)) return status_bad_ends;
  if (n < 0 || t.size() < n) return status_bad_order;
  if (a > b) return status_bad_interval;
  for (index_t k = 0; k < n; ++k)
    if (!std::isfinite(t[k])) return status_bad_column;
  return status_ok;
}

std::int32_t balance_with(count_plan::method how, interval_node& head, std::int32_t n, cdvec t,
                          double a, double b, std::int32_t n_max,
                          std::optional<std::int32_t> n_below_a,
                          std::optional<std::int32_t> n_in_ab,
                          std::optional<std::int32_t> n_above_b, balance_report* report) {
  const library_guard hold;  // the observer and the counts' state
  if (report != nullptr) *report = balance_report{};
  const std::int32_t st = check_arguments(n, t, a, b);
  if (st != status_ok) return st;
  const std::int32_t threads = n > 0 ? threadsnumber::checked_num_threads() : 1;
  count_plan::plan p(t.segment(0, n), threads, how);
  return slice(p, head, a, b, n_max, n_below_a, n_in_ab, n_above_b, report);
}

}  // namespace

progress_fn set_progress(progress_fn fn) noexcept {
  const library_guard hold;
  const progress_fn previous = observer;
  observer = fn;
  return previous;
}

std::int32_t slice(count_plan::plan& p, interval_node& head, double a, double b,
                   std::int32_t n_max, std::optional<std::int32_t> n_below_a,
                   std::optional<std::int32_t> n_in_ab, std::optional<std::int32_t> n_above_b,
                   balance_report* report) {
  const library_guard hold;  // the observer, and the transform plan's own buffer
  balance_report local;
  balance_report& rep = report != nullptr ? *report : local;
  rep = balance_report{};
  if (!std::isfinite(a) || !std::isfinite(b)) return status_bad_ends;
  if (a > b) return status_bad_interval;
  if (!p.finite()) return status_bad_column;
  // The recursion's second method makes the Cauchy-like plan's parts
  // under the lock: made here, before any slot could need them.
  p.prepare();
  refinement r(p, head, a, b, n_max, n_below_a, n_in_ab, n_above_b, rep);
  return r.run();
}

std::int32_t seq_balance(interval_node& head, std::int32_t n, cdvec t, double a, double b,
                         std::int32_t n_max, std::optional<std::int32_t> n_below_a,
                         std::optional<std::int32_t> n_in_ab,
                         std::optional<std::int32_t> n_above_b, balance_report* report) {
  return balance_with(count_plan::method::cauchy, head, n, t, a, b, n_max, n_below_a, n_in_ab,
                      n_above_b, report);
}

std::int32_t seq_balance_levdur(interval_node& head, std::int32_t n, cdvec t, double a,
                                double b, std::int32_t n_max,
                                std::optional<std::int32_t> n_below_a,
                                std::optional<std::int32_t> n_in_ab,
                                std::optional<std::int32_t> n_above_b,
                                balance_report* report) {
  return balance_with(count_plan::method::levinson, head, n, t, a, b, n_max, n_below_a, n_in_ab,
                      n_above_b, report);
}

}  // namespace symtoep::balance
