// Counts from a plan: what depends on σ, on scratch made once.
//
// A Cauchy-like count, for the column w = 2⁻ᵉ·(T − σ·I) (never stored):
//   1. the Gershgorin bounds, which decide shifts on or beyond them;
//   2. the generators of both halves: the first generator's sine transform
//      and the diagonal's cosine sums, the second generator's sines and the
//      diagonal's weights (below order 2¹⁶ by a worker meanwhile);
//   3. both halves eliminated at once on the lane's workers, each pivot
//      tested as it is made; a half stops at its first pivot that fails;
//   4. a half that failed counted again with pivoting from fresh
//      generators.
// The lane remembers the halves of its last two eliminations without
// pivoting, so that the count with pivoting at a shift just counted in
// mode report (the slicing's second method) does not eliminate again the
// halves that passed.
#include "symtoep/toeplitz_solvers/count_plan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/cauchy_kernels/pivoted_half.hpp"
#include "symtoep/cauchy_kernels/sine_cauchy.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/workers.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/toeplitz_solvers/bordered_solve.hpp"
#include "symtoep/toeplitz_solvers/count_bounds.hpp"
#include "symtoep/toeplitz_solvers/count_generators.hpp"
#include "symtoep/toeplitz_solvers/diagcauchy.hpp"
#include "symtoep/toeplitz_solvers/levinson_count.hpp"
#include "symtoep/transforms/cosine_sums.hpp"
#include "symtoep/transforms/dst_lib.hpp"

namespace symtoep::count_plan {

using toeplitz_cauchy::count_failed;
using toeplitz_cauchy::count_refused;
using toeplitz_cauchy::count_untrusted;
using toeplitz_detail::column_kind;
using toeplitz_detail::scaled_shift;

namespace {

// Below this order a worker makes a count's sines and weights while its
// own thread transforms (some 2n doubles more).
constexpr index_t parallel_generators_below = index_t{1} << 16;

index_t odd_order(index_t n) { return (n + 1) / 2; }

// Largest |v(i)|; NaN when an entry is NaN (as the trust test's scales).
double max_abs(const double* v, index_t m) {
  double big = 0.0;
  for (index_t i = 0; i < m; ++i) {
    const double a = std::fabs(v[i]);
    if (std::isnan(a)) return a;
    big = std::max(big, a);
  }
  return big;
}

}  // namespace

std::int32_t useful_threads(index_t n) noexcept {
  const index_t k = (n + 499) / 500;
  return static_cast<std::int32_t>(std::clamp<index_t>(k, 1, 1 << 20));
}

// ---- The plan ----

struct plan::table {
  workspace<double> s;
};

plan::plan(cdvec t, std::int32_t threads, method how) : t_(t), how_(how) {
  if (threads < 1) fail_line(failure_kind::argument, "Num threads not valid = ", threads);
  threads_ = threads;
  for (index_t k = 0; k < t.size(); ++k) {
    finite_ = finite_ && std::isfinite(t[k]);
    row_sum_ += std::fabs(t[k]);
  }
  if (how_ == method::cauchy) make_cauchy_parts();
}

plan::~plan() = default;

void plan::make_cauchy_parts() {
  std::call_once(cauchy_once_, [this] {
    const index_t n = order();
    if (n < 4 || n > std::numeric_limits<std::int32_t>::max()) return;
    const library_guard hold;  // the transform's plan list is process-wide
    // A new plan of the sine transform is made before the counts' arrays
    // exist: the trial of its two routes holds both routes' tables for a
    // moment, which would otherwise be most of a count's peak memory at
    // large n.  The arrays are tried first, so that a count without memory
    // for them still ends with its own line, and a plan that cannot be
    // made as the transform would end.
    const auto n32 = static_cast<std::int32_t>(n);
    if (!is_true(dst_lib::ll_dst_exists_n(dst_lib::ll_init_sizes, n32))) {
      {
        workspace<double> arrays;
        arrays.allocate_sparse(6 * n);
        if (!arrays.ok()) fail_line(failure_kind::memory, "Error allocating memory in dtsysv_neg");
      }
      if (dst_lib::plan_for(n32) == nullptr) stop(failure_kind::memory, "Error initializing dst()");
    }
    sine_ = dst_lib::plan_for(n32);
    if (sine_ == nullptr) stop(failure_kind::memory, "Error initializing dst()");
    table_ = std::make_unique<table>();
    if (!table_->s.allocate_uninitialized(n)) fail_line(failure_kind::memory, "Error allocating memory in dtsysv_neg");
    sine_cauchy::inverse_sines(n, table_->s.view());
  });
}

// ---- A lane: the scratch and the workers of one count at a time ----

struct lane::state {
  plan& p;
  std::int32_t threads = 1;  // the team's size
  std::int32_t active = 1;   // the workers of the next counts
  bool shared_buffer = false;
  std::unique_ptr<workers::team> team;

  // The Cauchy-like count: g1 | g2 | d, each the odd half then the even
  // half; below parallel_generators_below two vectors more, for the first
  // transform and the diagonal's weights.
  bool cauchy_ready = false;
  workspace<double> halves;
  workspace<double> first_vector, weights;
  std::unique_ptr<dst_lib::borrowed_plan> scratch;
  // The Durbin recursion: the column and two columns of coefficients.
  workspace<double> durbin;

  // The halves of the last eliminations without pivoting.
  struct result {
    bool valid = false;
    const double* data = nullptr;
    index_t size = 0, stride = 0;
    double sigma = 0.0;
    std::int32_t count[2] = {0, 0};
    bool sure[2] = {false, false};
  };
  result last[2];
  int next = 0;

  state(plan& owner, std::int32_t workers, bool shared)
      : p(owner),
        threads(std::max(1, std::min(workers, useful_threads(owner.order())))),
        active(threads),
        shared_buffer(shared) {}

  index_t n() const { return p.order(); }
  double* g1() const { return halves.data(); }
  double* g2() const { return halves.data() + n(); }
  double* d() const { return halves.data() + 2 * n(); }
  // Whether the generators' work is shared with a worker: by the team's
  // size, not by the workers of the moment, so that the scratch is made
  // once.
  bool overlapped() const { return n() < parallel_generators_below && threads >= 2; }

  workers::team& workers() {
    if (!team) team = std::make_unique<workers::team>(threads);
    return *team;
  }

  void prepare_cauchy() {
    if (cauchy_ready) return;
    p.make_cauchy_parts();
    const index_t n = this->n();
    if (!halves.allocate_uninitialized(3 * n)) fail_line(failure_kind::memory, "Error allocating memory in dtsysv_neg");
    if ((!shared_buffer || overlapped()) && p.sine_ != nullptr) {
      scratch = std::make_unique<dst_lib::borrowed_plan>(p.sine_, false);
      if (!scratch->ok()) fail_line(failure_kind::memory, "Error allocating memory in dtsysv_neg");
    }
    if (overlapped() &&
        (!first_vector.allocate_uninitialized(n) || !weights.allocate_uninitialized(n)))
      fail_line(failure_kind::memory, "Error allocating memory in dtsysv_neg");
    cauchy_ready = true;
  }

  // The sine transform and the cosine sums of x (length n), on the lane's
  // scratch or, without one, on the transform plan's own buffer under the
  // lock.  Always in the lane's own thread: a transform may try the room
  // it needs (dfti.hpp), and a worker's first allocation would take a
  // malloc arena of its own, tens of megabytes of address space.
  void transform(dvec x) {
    if (scratch)
      scratch->transform(x);
    else
      dst_lib::dst(x);
  }
  void cosines(dvec x) {
    if (scratch)
      scratch->cosine(x);
    else
      dst_lib::cosine_sums(x);
  }

  // The first generator of both halves from the column w, its transform
  // made in x (n entries, not g1).
  void first_generator(const scaled_shift& w, dvec x) {
    toeplitz_detail::first_generator_input(w, x);
    transform(x);
    const index_t nodd = odd_order(n());
    toeplitz_detail::take_part(x, 0, dvec(g1(), nodd));
    toeplitz_detail::take_part(x, 1, dvec(g1() + nodd, n() - nodd));
  }
  // The diagonal of both halves from its weights c0, x (the first part of
  // toeplitz_detail::count_diagonal), its cosine sums made in x.
  void diagonal(const scaled_shift& w, dvec x, double c0) {
    cosines(x);
    toeplitz_detail::count_diagonal_finish(w, x, c0);
    const index_t nodd = odd_order(n());
    toeplitz_detail::take_part(x, 0, dvec(d(), nodd));
    toeplitz_detail::take_part(x, 1, dvec(d() + nodd, n() - nodd));
  }
  void second_generator() {
    const index_t n = this->n(), nodd = odd_order(n);
    for (index_t i = 0; i < nodd; ++i) g2()[i] = toeplitz_detail::second_generator(n, 2 * i);
    for (index_t i = 0; i < n - nodd; ++i)
      g2()[nodd + i] = toeplitz_detail::second_generator(n, 2 * i + 1);
  }

  // The generators of both halves of the column w, in g2's room one after
  // the other; below order 2¹⁶ a worker makes the second generator's sines
  // and the diagonal's weights while this thread makes the first
  // transform (in a vector of its own), then the second.
  void generators(const scaled_shift& w) {
    if (!overlapped() || active < 2) {
      const dvec x(g2(), n());
      first_generator(w, x);
      const double c0 = toeplitz_detail::count_diagonal_weights(w, x);
      diagonal(w, x, c0);
      second_generator();
      return;
    }
    struct work {
      state* s;
      const scaled_shift* w;
      double c0;
    } job{this, &w, 0.0};
    workers().parallel(
        [](void* c, std::int32_t id, std::int32_t workers) {
          // A team that could not start its workers runs this alone.
          work& j = *static_cast<work*>(c);
          state& s = *j.s;
          if (id == 1 || workers == 1) {
            j.c0 = toeplitz_detail::count_diagonal_weights(*j.w, s.weights.view());
            s.second_generator();
          }
          if (id == 0) s.first_generator(*j.w, s.first_vector.view());
          if (!s.team->sync() || id != 0) return;
          s.diagonal(*j.w, s.weights.view(), j.c0);
        },
        &job, 2);
  }

  // Both halves eliminated without pivoting, each tested as it goes.
  void eliminate(double scale, std::int32_t count[2], bool sure[2]) {
    const index_t n = this->n(), nodd = odd_order(n);
    sine_cauchy::half h[2];
    sine_cauchy::half::trust_test tt[2];
    for (int c = 0; c < 2; ++c) {
      const index_t off = c == 0 ? 0 : nodd;
      h[c].m = c == 0 ? nodd : n - nodd;
      h[c].first = c == 0 ? 1 : 2;
      h[c].g1 = g1() + off;
      h[c].g2 = g2() + off;
      h[c].d = d() + off;
      const double s1 = max_abs(h[c].g1, h[c].m), s2 = max_abs(h[c].g2, h[c].m);
      tt[c].unit = cauchy_inertia::trust_margin * scale;
      tt[c].inv1 = s1 > 0.0 ? 1.0 / s1 : 0.0;
      tt[c].inv2 = s2 > 0.0 ? 1.0 / s2 : 0.0;
      tt[c].stop = true;
      h[c].trust = &tt[c];
      h[c].trusted = &sure[c];
    }
    sine_cauchy::eliminate(n, p.table_->s.data(), h, cauchy_inertia::pivot_threshold, count,
                           active, sine_cauchy::default_block, &workers());
  }

  result* remembered(cdvec source, double sigma) {
    for (result& r : last)
      if (r.valid && r.data == source.data() && r.size == source.size() &&
          r.stride == source.stride() && r.sigma == sigma)
        return &r;
    return nullptr;
  }

  std::int32_t cauchy(cdvec source, double sigma, on_breakdown mode, count_report& rep);
  std::int32_t levinson(double sigma, on_breakdown mode, count_report& rep);
  std::int32_t determinant(double sigma, double& sign, double& logabs, count_report& rep);
  // Counts the halves listed again with pivoting (fresh generators of w).
  void pivoted(const scaled_shift& w, cauchy_inertia::pivoted_half_job jobs[2], const bool sure[2],
               int& halves, bool want_det);
};

void lane::state::pivoted(const scaled_shift& w, cauchy_inertia::pivoted_half_job jobs[2],
                          const bool sure[2], int& halves, bool want_det) {
  generators(w);
  const index_t n = this->n(), nodd = odd_order(n);
  halves = 0;
  for (int c = 0; c < 2; ++c) {
    if (sure[c]) continue;
    const index_t off = c == 0 ? 0 : nodd, m = c == 0 ? nodd : n - nodd;
    cauchy_inertia::pivoted_half_job& j = jobs[halves++];
    j.first = c == 0 ? 1 : 2;
    j.diagc = dvec(d() + off, m);
    j.g1 = dvec(g1() + off, m);
    j.g2 = dvec(g2() + off, m);
    j.want_det = want_det;
  }
  // Both halves at once when both need it, on the lane's workers, as many
  // as halves of their order can use.
  const std::int32_t useful = cauchy_inertia::pivoted_workers(
      halves > 0 ? jobs[0].diagc.size() : 0, halves > 1 ? jobs[1].diagc.size() : 0);
  cauchy_inertia::cauchy_neg_pivoted_halves(p.table_->s.data(), w.scale, jobs, halves,
                                            &workers(), std::min(active, useful));
}

std::int32_t lane::state::cauchy(cdvec source, double sigma, on_breakdown mode,
                                 count_report& rep) {
  rep = count_report{};
  prepare_cauchy();
  const index_t n = source.size();
  if (n < 4) {
    // Below order 4 the diagonal routine reports through xerbla and leaves
    // no diagonal.  The reference xerbla ends the process there; one that
    // returns would let a count of undefined pivots pass for an answer.
    workspace<double> v(n);
    diagcauchy::diagc(source, v.view());
    fail_line(failure_kind::argument, "dtsysv_neg error: dimension must be greater than 4.");
  }
  scaled_shift w;
  switch (w.make(source, sigma)) {
    case column_kind::not_finite: return count_failed;
    case column_kind::zero: return 0;
    case column_kind::usable: break;
  }
  if (const std::optional<std::int32_t> known = toeplitz_detail::count_by_bounds(source, sigma))
    return *known;
  // Only the plan's own column is remembered: the recursion's second
  // method counts a column of its scratch, another at every shift.
  const cdvec own = p.column();
  const bool keep = source.data() == own.data() && source.size() == own.size() &&
                    source.stride() == own.stride();
  const result* seen = keep ? remembered(source, sigma) : nullptr;
  result now;
  if (seen == nullptr) {
    generators(w);
    eliminate(w.scale, now.count, now.sure);
    if (keep) {
      now.valid = true;
      now.data = source.data();
      now.size = source.size();
      now.stride = source.stride();
      now.sigma = sigma;
      last[next] = now;
      next = 1 - next;
    }
    seen = &now;
  }
  if (seen->sure[0] && seen->sure[1]) return seen->count[0] + seen->count[1];
  rep.breakdown = true;
  if (mode == on_breakdown::report) return count_untrusted;
  // The half that broke down is counted with symmetric pivoting from fresh
  // generators, its node differences from the table, and tested pivot by
  // pivot.  A count that fails that test with grown generators is refused:
  // the sign of some pivot is not sure, and the matrix it would be the
  // count of lies beyond rounding.
  const result r = *seen;
  cauchy_inertia::pivoted_half_job jobs[2];
  int halves = 0;
  pivoted(w, jobs, r.sure, halves, false);
  std::int32_t count = (r.sure[0] ? r.count[0] : 0) + (r.sure[1] ? r.count[1] : 0);
  bool refused = false;
  for (int h = 0; h < halves; ++h) {
    ++rep.pivoted_halves;
    if (jobs[h].count < 0) return count_failed;
    count += jobs[h].count;
    refused = refused || jobs[h].verdict == cauchy_inertia::pivoted_trust::refused;
    if (jobs[h].verdict == cauchy_inertia::pivoted_trust::within_rounding)
      rep.within_rounding = true;
  }
  if (refused) return count_refused;
  return count;
}

std::int32_t lane::state::levinson(double sigma, on_breakdown mode, count_report& rep) {
  const index_t n = this->n();
  if (n > 0 && !durbin.allocate(3 * n)) stop(failure_kind::memory, "Error reservant memoria en dtsy_neg_lev. Aborte");
  return toeplitz_detail::levinson_count(
      p.column(), sigma, mode, rep, durbin.data(),
      [](void* c, cdvec column, count_report& second) {
        return static_cast<state*>(c)->cauchy(column, 0.0, on_breakdown::recount, second);
      },
      this);
}

std::int32_t lane::state::determinant(double sigma, double& sign, double& logabs,
                                      count_report& rep) {
  rep = count_report{};
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  sign = logabs = nan;
  prepare_cauchy();
  const cdvec t = p.column();
  const index_t n = t.size();
  if (n < 4) {
    workspace<double> v(n);
    diagcauchy::diagc(t, v.view());
    fail_line(failure_kind::argument, "dtsysv_neg error: dimension must be greater than 4.");
  }
  scaled_shift w;
  switch (w.make(t, sigma)) {
    case column_kind::not_finite: return count_failed;
    case column_kind::zero:
      sign = 0.0;
      logabs = -std::numeric_limits<double>::infinity();
      return 0;
    case column_kind::usable: break;
  }
  generators(w);
  std::int32_t count[2];
  bool sure[2];
  eliminate(w.scale, count, sure);
  cauchy_inertia::pivot_product det;
  const index_t nodd = odd_order(n);
  for (int c = 0; c < 2; ++c) {
    if (!sure[c]) continue;
    const index_t off = c == 0 ? 0 : nodd, m = c == 0 ? nodd : n - nodd;
    for (index_t i = 0; i < m; ++i) det.times(d()[off + i]);
  }
  if (!sure[0] || !sure[1]) {
    rep.breakdown = true;
    cauchy_inertia::pivoted_half_job jobs[2];
    int halves = 0;
    pivoted(w, jobs, sure, halves, true);
    for (int h = 0; h < halves; ++h) {
      ++rep.pivoted_halves;
      if (jobs[h].count < 0) return count_failed;
      if (jobs[h].verdict != cauchy_inertia::pivoted_trust::sure) return count_refused;
      const cauchy_inertia::pivot_product& q = jobs[h].det;
      det.negative += q.negative;
      det.zero = det.zero || q.zero;
      det.times(q.mantissa);
      det.exponent += q.exponent;
    }
  }
  if (std::isnan(det.mantissa)) return count_failed;
  // 2⁻ᵉ·(T − σ·I), e = e1 + e2: its determinant is 2^(−n·e) that of T − σ·I.
  const double shift = static_cast<double>(w.e1 + w.e2) * static_cast<double>(n);
  sign = det.zero ? 0.0 : (det.negative % 2 == 0 ? 1.0 : -1.0);
  logabs = det.log() + shift * std::numbers::ln2;
  return 0;
}

lane::lane(plan& p, std::int32_t threads, bool shared_buffer)
    : s_(std::make_unique<state>(p, threads, shared_buffer)) {}

lane::~lane() = default;

std::int32_t lane::threads() const noexcept { return s_->threads; }

void lane::use_threads(std::int32_t k) noexcept { s_->active = std::clamp(k, 1, s_->threads); }

std::int32_t lane::below(double sigma, on_breakdown mode, count_report* report) {
  count_report local;
  count_report& rep = report != nullptr ? *report : local;
  if (s_->p.how() == method::levinson) return s_->levinson(sigma, mode, rep);
  return s_->cauchy(s_->p.column(), sigma, mode, rep);
}

void plan::solve(double sigma, cdvec b, dvec x, std::int32_t nref,
                 toeplitz_cauchy::solve_report* report) {
  const library_guard hold;  // the refinement's transforms
  const index_t n = order();
  if (n == 0) return;
  if (n < 4) {
    write_line(failure_kind::argument, "stoepsv error: dimension must be greater than 4.");
    return;
  }
  if (b.size() != n || x.size() != n) {
    write_line(failure_kind::argument, "stoepsv error: Dimension error.");
    return;
  }
  toeplitz_detail::shifted_solve(t_, sigma, b, x, nref, threads_, report);
}

std::int32_t lane::slogdet(double sigma, double& sign, double& logabs, count_report* report) {
  count_report local;
  return s_->determinant(sigma, sign, logabs, report != nullptr ? *report : local);
}

std::int32_t plan::slogdet(double sigma, double& sign, double& logabs, count_report* report) {
  if (!own_) own_ = std::make_unique<lane>(*this, threads_, true);
  return own_->slogdet(sigma, sign, logabs, report);
}

std::int32_t plan::below(double sigma, on_breakdown mode, count_report* report) {
  if (!own_) own_ = std::make_unique<lane>(*this, threads_, true);
  return own_->below(sigma, mode, report);
}

}  // namespace symtoep::count_plan
