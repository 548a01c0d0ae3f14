// Eigenvalue counts of one matrix at many shifts: a plan made once, then
// counts below any σ.
//
// What a count needs besides its shift is the same every time: the column
// checked (finite, its row sum), the sine transform's plan of its length,
// the table of inverse sines of the structured elimination, the scratch of
// the generators and the worker threads.  A plan makes them once for a
// column and a thread count, as a transform library plans once and then
// executes many times, and a count from it does only what depends on σ:
// the generators of 2⁻ᵉ·(T − σ·I) (two sine transforms), the elimination
// of both halves, the trust test (made as the pivots are made, stopping a
// half at its first pivot that fails), and for a half that fails it the
// count with pivoting.  The slicing makes all its counts from one plan;
// dtsysv_neg, dtsysv_neg_below and dtsy_neg_lev_below make a plan for
// their one count.
//
// Threads: the plan's count runs on the plan's own team of workers, kept
// from count to count, never more than a count of its order can use
// (useful_threads); several counts at once come from lanes, each with its
// scratch and its team.  The results never depend on the thread count.
//
// The column t is the caller's and must stay unchanged while the plan
// lives.  The sine plan is the process-wide one of the transform module
// (made if missing): dst_lib::dst_finalize (or removing that plan) while a
// count plan lives is the caller's error, as destroying a transform's
// tables under a plan that uses them is.  A plan keeps no other
// process-wide state and takes no lock for its counts, so plans, and the
// lanes of one plan, count in several threads at once.
//
// Memory: the table of n doubles; per count (the plan's own, or a lane's)
// the generators and pivots of both halves, 3n doubles (the column is not
// stored: count_generators.hpp), and the sine transform's scratch of 2n + 2
// (none when the count is the plan's own and the thread holds the library
// lock: the plan of the transform then lends its own buffer).  Below order
// 2¹⁶ each count has 2n doubles more, for the worker that makes the second
// generator and the diagonal's weights while the count's own thread makes
// the transforms.
//
// Where a solve at σ would go: an O(n)-memory solve of (T − σ·I)·x = b
// needs the same checked column and sine plan, and the elimination with
// bordered rows of toeplitz_detail::bordered_solve; plan::solve is that
// route, on the plan's threads (its work space its own, some 12n doubles).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "symtoep/common/views.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::dst_lib {
struct dst_node;
}

namespace symtoep::count_plan {

using toeplitz_cauchy::count_report;
using toeplitz_cauchy::on_breakdown;

/// The counting routine of a plan.
enum class method {
  cauchy,    ///< the Cauchy-like halves of S·T·S (dtsysv_neg_below)
  levinson,  ///< the Durbin recursion (dtsy_neg_lev_below), its second
             ///< method the Cauchy-like count
};

/// Workers one count of order n can use: more make it no faster.  Measured
/// on 15 processors (best of interleaved runs, kms and random columns): a
/// count of order 2000 took 0.29 ms on 4 threads and 0.4 ms on 8, one of
/// 4000 0.70 ms on 8 and 1.0 ms on 15, one of 8000 about the same on 8 and
/// 15; from 16 000 on every thread helps.  So ⌈n/500⌉, at least 1.
std::int32_t useful_threads(index_t n) noexcept;

class lane;

/// One column, its checks and everything its counts share.
class plan {
 public:
  /// t (in) n entries, the first column of T (any stride; kept by
  ///        reference, unchanged while the plan lives).
  /// threads (in) ≥ 1: the workers of the plan's own count (capped by
  ///        useful_threads(n)) and of its solves; the lanes' threads are
  ///        taken from it (see lane).  Below 1: writes "Num threads not
  ///        valid = " and the value, and ends the process.
  /// how    (in) the counting routine.
  /// Nothing is counted here.  A column that is not finite makes every
  /// count count_failed; orders below 4 reach the failures of
  /// dtsysv_neg_below at the first Cauchy-like count.  Making the sine
  /// plan and the table takes the library lock (the transform's plan list
  /// is process-wide): "Error initializing dst()" and the end of the
  /// process when the sine plan cannot be made; no memory for the table:
  /// "Error allocating memory in dtsysv_neg" and the end of the process.
  plan(cdvec t, std::int32_t threads, method how = method::cauchy);
  ~plan();
  plan(const plan&) = delete;
  plan& operator=(const plan&) = delete;

  /// Order n of T.
  index_t order() const noexcept { return t_.size(); }
  /// The plan's thread count, as given.
  std::int32_t threads() const noexcept { return threads_; }
  method how() const noexcept { return how_; }
  /// The column.
  cdvec column() const noexcept { return t_; }
  /// Every entry of t is finite.
  bool finite() const noexcept { return finite_; }
  /// ν = |t(1)| + … + |t(n)|, within a factor 2 of ‖T‖∞ (0 for t = 0; not
  /// finite when t is not).
  double row_sum() const noexcept { return row_sum_; }

  /// Number of eigenvalues of T below sigma, as dtsysv_neg_below (method
  /// cauchy) or dtsy_neg_lev_below (method levinson) gives it for t: the
  /// same count, status and report, bit for bit, for any thread count.
  ///   sigma  (in) the shift.
  ///   mode   (in) what a failed trust test leads to (default recount).
  ///   report (out, optional) how the count was made.
  /// Result and failures: those of dtsysv_neg_below (dtsy_neg_lev_below),
  /// without its lock.  One count at a time per plan (lanes for more).
  std::int32_t below(double sigma, on_breakdown mode = on_breakdown::recount,
                     count_report* report = nullptr);

  /// log|det(T − σ·I)| and its sign in O(n) memory, from the pivots of the
  /// count's elimination: det(T − σ·I) = 2^(n·e)·det K_odd·det K_even for
  /// the halves of the scaled matrix 2⁻ᵉ·(T − σ·I), each half's
  /// determinant the product of its pivots (a half that fails the trust
  /// test eliminated again with pivoting: its 1×1 pivots and the
  /// determinants of its 2×2 blocks), kept as a mantissa and a power of two
  /// (no overflow where det itself would).  Accurate to some units of
  /// rounding of n·max|log pivot| where the pivots are (a well-conditioned
  /// T); a pivot the trust test cannot vouch for is no determinant.
  ///   sigma  (in) the shift.
  ///   sign   (out) ±1, or 0 when T − σ·I is singular to its pivots (then
  ///               logabs = −∞).
  ///   logabs (out) log|det(T − σ·I)|.
  ///   report (out, optional) as below()'s (within_rounding: false).
  /// Result: 0; count_failed when t or σ is not finite or the elimination
  /// with pivoting broke down; count_refused when a pivot with pivoting is
  /// not sure (σ near an eigenvalue, for the accuracy reached there: no
  /// determinant is given, sign and logabs are NaN).  T − σ·I = 0: sign 0,
  /// logabs −∞, result 0.  Failures (orders below 4, memory) as below()'s.
  std::int32_t slogdet(double sigma, double& sign, double& logabs,
                       count_report* report = nullptr);

  /// (T − σ·I)·x = b in O(n) memory, as stoepsv solves T·x = b (both halves
  /// with their bordered rows, a half that fails the trust test solved
  /// again with pivoting, refined against T − σ·I by the symmetric
  /// convolution while each step halves the backward error, at most nref
  /// steps), on the plan's threads.
  ///   b (in) n entries; x (out) n entries (may alias b).
  ///   report (out, optional) as stoepsv's.
  /// Failures: sizes other than n write "stoepsv error: Dimension error."
  /// and return, x untouched; n < 4 writes "stoepsv error: dimension must
  /// be greater than 4." and returns; a column or shift that is not finite,
  /// or T − σ·I = 0, gives NaN in x; no work space: "Error in tasks
  /// allocation( status = 1)" and the end of the process.  Holds the
  /// library lock (the transforms of the refinement).
  void solve(double sigma, cdvec b, dvec x, std::int32_t nref = 0,
             toeplitz_cauchy::solve_report* report = nullptr);

  /// Makes now, in this thread, what the plan's counts would make at their
  /// first need under the library lock: the sine plan and the table of a
  /// levinson plan, for its second method (the slicing's threads must not
  /// take the lock its caller holds).  Failures as the constructor's.
  void prepare() { make_cauchy_parts(); }

 private:
  friend class lane;
  // Makes (once, under the library lock) what the Cauchy-like counts
  // share: the sine plan and the table.
  void make_cauchy_parts();

  cdvec t_;
  std::int32_t threads_ = 1;
  method how_ = method::cauchy;
  bool finite_ = true;
  double row_sum_ = 0.0;
  // The Cauchy-like counts' parts: made at once for method cauchy, at the
  // first second method for levinson.
  std::once_flag cauchy_once_;
  const dst_lib::dst_node* sine_ = nullptr;
  struct table;
  std::unique_ptr<table> table_;
  std::unique_ptr<lane> own_;
};

/// One count at a time from a plan, with scratch and workers of its own:
/// several lanes of one plan count at once in different threads.
class lane {
 public:
  /// threads (in) ≥ 1 workers for this lane's counts (capped by
  ///        useful_threads(n)); the lane's own thread is one of them.
  /// shared_buffer (in) let the counts borrow the transform plan's own
  ///        buffer under the library lock instead of keeping 2n + 2
  ///        doubles of their own (a lane that counts while no other uses
  ///        that buffer: the plan's own).
  /// No memory for the scratch: "Error allocating memory in dtsysv_neg"
  /// (the Durbin recursion's: the stop message "Error reservant memoria en
  /// dtsy_neg_lev. Aborte"), made at the first count.
  lane(plan& p, std::int32_t threads, bool shared_buffer = false);
  ~lane();
  lane(const lane&) = delete;
  lane& operator=(const lane&) = delete;

  /// plan::below on this lane's scratch and workers.
  std::int32_t below(double sigma, on_breakdown mode = on_breakdown::recount,
                     count_report* report = nullptr);

  /// plan::slogdet on this lane's scratch and workers.
  std::int32_t slogdet(double sigma, double& sign, double& logabs,
                       count_report* report = nullptr);

  /// Workers this lane's counts run on.
  std::int32_t threads() const noexcept;

  /// The workers of the counts from now on: k of threads() (1 ≤ k; more
  /// are taken as threads()).  The counts do not depend on it.
  void use_threads(std::int32_t k) noexcept;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace symtoep::count_plan
