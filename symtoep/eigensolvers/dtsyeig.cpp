// dtsyeig: the checks, the workspace of the call and the choice of the
// shift; the iteration itself is in arnoldi_locking.cpp.
//
// The shift test solves (T − σI)·x = r with r random in [0, 1)ⁿ and
// compares the condition estimate ‖T − σI‖∞·max|x| with 2²⁰: a shift on
// (or near) an eigenvalue gives a huge x and is refused.  A solve with a
// nearly singular T − σI is accurate along the eigenvector nearest σ but
// loses digits in every other direction, and the Krylov space inherits
// that error: the residuals of the other pairs grow like the estimate
// (measured on the (2, −1) matrix: about 2e-18·estimate·‖T‖).  A limit of
// 2⁵²/100 let pairs through with residuals of 1e-8·‖T‖; 2²⁰ keeps them
// below 1e-12·‖T‖.  Non-finite solutions are refused too.
//
// A refused midpoint is moved, for the next attempt, by a random fraction
// of a quarter of the part of the interval the shifts are taken from
// (shift_selection.hpp): another right-hand side alone would almost always
// be refused again.
//
// A factorization that reports a breakdown is refused too while attempts
// are left: its solves are less accurate (by one to four orders of
// magnitude at shifts inside the spectrum, measured on random, smooth and
// KMS columns of orders 500 to 8000), and a new factorization costs about
// one solve, where refining every solve of the iteration doubles its cost.
// On slowly decaying indefinite columns many shifts break down (1/√k
// columns of order 1000: more than half of the shifts across the middle of
// the spectrum; 1/k columns of order 300: 3 %), so the third attempt
// accepts one and refines its solves.
//
// The test's solve also gives the backward error η of the factor's solves,
// from one convolution.  It predicts the pairs' residuals only roughly:
// they have been 0.06 (smooth column, n = 8000) to 80 (decaying random
// column, n = 300) times η·‖T‖, the error of a factor sitting in some
// directions more than others.  So η refines the solves from the start
// only where no pair could meet the bound (100 times the tolerance): 1e-11
// and up at orders of 20 000 and more.  Elsewhere the residual check of
// the pairs decides, and a rerun with refined solves costs the plain run
// once more only where the plain pairs failed — instead of doubling the
// cost of every iteration whose η is merely above the tolerance.
#include "symtoep/eigensolvers/dtsyeig.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/eigensolvers/arnoldi_locking.hpp"
#include "symtoep/eigensolvers/shift_selection.hpp"
#include "symtoep/eigensolvers/shifted_operator.hpp"
#include "symtoep/eigensolvers/toeplitz_small.hpp"
#include "symtoep/toeplitz_solvers/count_plan.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::eigen_toep {

namespace {

dtsyeig_info last_info;
dtsyeig_progress_fn observer = nullptr;

// A returned pair's residual is at most bound_factor·τ·max(‖T‖∞, ‖T − σI‖∞),
// τ = max(tol, 2ε).
constexpr double bound_factor = 10.0;
// Solves whose backward error is above trigger_factor·τ are refined from
// the start, until it is at most target_factor·τ; a shift whose solves
// cannot be brought there is refused.  Below the trigger the solves stay
// plain, and the residual check of the pairs decides (a rerun with
// refinement when they fail).
constexpr double target_factor = 2.0;
constexpr double trigger_factor = 100.0;

// Orders from which dtsyeig makes no count of its own with the form: the
// two counts are O(n²) (29 s together at order 10⁶ on this machine under a
// load of 10, 2·5.4 s idle), the cycle they save some 24 applications of
// the form (0.23 s each at 10⁶ on two threads): they cost as much from
// about 450 000 on.  The factor's solves are O(n²) like the counts, which
// always pay for themselves there.
constexpr index_t form_uncounted_order = 500000;

// The counts' error: a count below x is exact for the eigenvalues farther
// than count_error·scale from x.
constexpr double count_error = 1e-9;
// Least error budget of the locked values, relative to the scale.
constexpr double value_floor = 1e-10;

// T = c·I: the eigenvalue c with the first min(n, ncv) columns of I, when
// c lies in (a, b].
void identity_pairs(double c, double a, double b, index_t n, index_t ncv, dmat autovec,
                    dvec autoval, std::int32_t& n_autov, dtsyeig_info& rec) {
  rec.finished = true;
  rec.counted = a < c && c <= b ? static_cast<std::int32_t>(n) : 0;
  if (rec.counted == 0) return;
  const index_t k = std::min(n, ncv);
  for (index_t j = 0; j < k; ++j) {
    autoval[j] = c;
    dvec col = autovec.col(j);
    for (index_t i = 0; i < n; ++i) col[i] = i == j ? 1.0 : 0.0;
  }
  rec.locked = static_cast<std::int32_t>(k);
  n_autov = static_cast<std::int32_t>(k);
}

// The record's values in the units of T, from those of 2⁻ᵉ·T.
void scale_record(dtsyeig_info& rec, int e) {
  rec.sigma = std::ldexp(rec.sigma, e);
  rec.residual_bound = std::ldexp(rec.residual_bound, e);
  rec.worst_residual = std::ldexp(rec.worst_residual, e);
  rec.widening = std::ldexp(rec.widening, e);
}

}  // namespace

namespace detail {

// The count that lets the iteration stop without a confirmation cycle:
// the eigenvalues of T in (a − w, b + w), from at most two counts, and the
// margins misptarn judges the locked values with.
//
// The widening.  A count below x (the inertia of T − x·I) is exact for a
// matrix within its backward error of T: an eigenvalue within that error
// of x may be counted on either side.  The eliminations' backward errors
// are 1e-15 … 1e-12 up to order 8000 and up to 1e-10 at 40 000 (of ‖T‖),
// so d = 1e-9·scale leaves a factor of ten.  A locked value θ is judged by
// the residual of its pair, at most the bound β of the final stage: k
// orthonormal pairs with residuals ≤ β (taken as 1.5·β, for the rounding
// of the products that measured them) lie within 3·√k·β of k distinct
// eigenvalues (misptarn says why), so the budget e = max(4·√ncv·β,
// 1e-10·scale) holds for any k ≤ ncv, with room for the vectors' loss of
// orthogonality, which misptarn measures and charges too.  The locked
// values counted are those in (a − w + m, b + w − m), m = d + e: their
// eigenvalues lie more than d inside the counted ends, so the counts
// include them.  With w = 2m every value of
// (a, b] lies inside that range too (w − e > m), and every eigenvalue of
// (a, b] lies more than d inside the ends: counted, and so locked when
// the numbers agree — an eigenvalue on an end of (a, b] included.  At the
// default tolerance w is 2.2e-9 of the scale, far below the gaps of the
// spectra met in practice; an eigenvalue in the widening merely has to be
// locked too (or the iteration runs on as without the count).
//
// An end beyond ‖T‖∞ + w from 0 (or missing) bounds no eigenvalue: that
// side needs no count (0 below the lower end, n below the upper one).
// Elsewhere |a| and |b| are at most about ‖T‖, and a − w, b + w are
// formed to a rounding far below w.  A count whose elimination without
// pivoting breaks down is made again with pivoting (about three solves at
// n = 8000, where the cycle it can save costs twenty or more); one that
// fails even so leaves the iteration as it was: no count at all.  (On
// slowly decaying indefinite columns such as 1/√k, more than half of the
// shifts break down: refusing those counts would lose the shortcut there.)
void count_interval(cdvec t, double a, double b, index_t ncv, std::int32_t cycles, double scale,
                    arnoldi_problem& pb, std::int32_t threads) {
  const bool has_a = a != no_lower_end, has_b = b != no_upper_end;
  using clock_type = std::chrono::steady_clock;
  const auto t0 = clock_type::now();
  const double d = count_error * scale;
  const double e = std::max(4.0 * std::sqrt(static_cast<double>(ncv)) * pb.residual_bound,
                            value_floor * scale);
  const double m = d + e, w = 2.0 * m, reach = dtsy_norminf(t) + w;
  constexpr double inf = std::numeric_limits<double>::infinity();
  pb.counted = -1;
  pb.count_lo = -inf;
  pb.count_hi = inf;
  pb.margin = m;
  pb.value_budget = e;
  pb.info->widening = w;
  if (cycles < 1) return;  // no cycle to spare
  const auto n = static_cast<std::int32_t>(t.size());
  std::int32_t below_lo = 0, below_hi = n;
  // Both counts from one plan (the column checked, the table made once).
  std::optional<count_plan::plan> counts;
  const auto below = [&](double x) {
    if (!counts) counts.emplace(t, threadsnumber::checked_num_threads(threads));
    return counts->below(x);
  };
  if (has_a && a >= -reach) {
    pb.count_lo = a - w;
    below_lo = below(pb.count_lo);
  }
  if (below_lo >= 0 && has_b && b <= reach) {
    pb.count_hi = b + w;
    below_hi = below(pb.count_hi);
  }
  if (below_lo >= 0 && below_hi >= below_lo) pb.counted = below_hi - below_lo;
  pb.info->counted = pb.counted;
  pb.info->time_count = std::chrono::duration<double>(clock_type::now() - t0).count();
}

}  // namespace detail

const dtsyeig_info& dtsyeig_last_info() noexcept { return last_info; }

dtsyeig_progress_fn set_dtsyeig_progress(dtsyeig_progress_fn fn) noexcept {
  const library_guard hold;  // the observer is process-wide
  const dtsyeig_progress_fn old = observer;
  observer = fn;
  return old;
}

void dtsyeig(std::int32_t n, cdvec t, double a, double b, dmat autovec, dvec autoval,
             std::int32_t& n_autov, std::optional<double> tol, std::optional<std::int32_t> ncv,
             std::optional<std::int32_t> maxit, dtsyeig_info* info, shift_operator inverse) {
  const library_guard hold;  // the observer and the last figures are process-wide
  last_info = dtsyeig_info{};
  last_info.sigma = std::numeric_limits<double>::quiet_NaN();
  n_autov = 0;
  struct report_record {
    dtsyeig_info* to;
    ~report_record() {
      if (to != nullptr) *to = last_info;
    }
  } report{info};

  // Arguments first, before any work or allocation.
  if (n < 4) {
    write_line(failure_kind::argument, "dtsyeig error: dimension must be at least 4.");
    return;
  }
  const index_t nn = n;
  const index_t kv = std::min<index_t>(ncv.value_or(std::min(n, 100)), nn);
  if (ncv && *ncv < 1) {
    write_line(failure_kind::argument, "dtsyeig error: ncv must be at least 1.");
    return;
  }
  if (t.size() < nn || autovec.rows() < nn || autovec.cols() < kv || autoval.size() < kv) {
    write_line(failure_kind::argument, "dtsyeig error: Dimension error.");
    return;
  }
  if (tol && !(std::isfinite(*tol) && *tol > 0.0)) {
    write_line(failure_kind::argument, "dtsyeig error: tol must be positive and finite.");
    return;
  }
  if (std::isnan(a) || std::isnan(b)) {
    write_line(failure_kind::argument, "dtsyeig error: an end of the interval is NaN.");
    return;
  }
  if (a == b) return;  // (a, a] is empty
  if (a == -std::numeric_limits<double>::infinity()) a = no_lower_end;
  if (b == std::numeric_limits<double>::infinity()) b = no_upper_end;
  if (a > b) {
    write_line(failure_kind::argument, "dtsyeig error: the interval (a, b] needs a <= b.");
    return;
  }
  for (index_t i = 0; i < nn; ++i)
    if (!std::isfinite(t[i])) {
      write_line(failure_kind::argument, "dtsyeig error: t has a non-finite entry.");
      return;
    }

  const dtsyeig_progress_fn fn = observer;
  const detail::iteration_observer progress =
      fn != nullptr ? detail::iteration_observer(fn) : detail::iteration_observer();
  detail::run_dtsyeig(t.segment(0, nn), a, b, kv, tol.value_or(2.220446049250313e-14),
                      maxit.value_or(n), autovec, autoval, n_autov, last_info, progress,
                      inverse);
  switch (last_info.failure) {
    case dtsyeig_failure::none: break;
    case dtsyeig_failure::no_shift:
      write_line(failure_kind::no_shift,
                 "Suitable eigenvalue shift could not be found. Try a different range.");
      break;
    case dtsyeig_failure::no_memory_3:
      write_line(failure_kind::memory, "Error assignant memoria en misptarn()_3");
      break;
    case dtsyeig_failure::no_memory_4:
      write_line(failure_kind::memory, "Error assignant memoria en misptarn()_4");
      break;
    case dtsyeig_failure::no_memory_5:
      write_line(failure_kind::memory, "Error assignant memoria en misptarn()_5");
      break;
    case dtsyeig_failure::schur_failed:
      write_line(failure_kind::breakdown, "Error calculat factoritzacio de Schur en misptarn()");
      break;
  }
  if (last_info.rejected > 0)
    write_line(failure_kind::left_out, "dtsyeig: ", last_info.rejected,
               " eigenpair(s) left out, residual above ", last_info.residual_bound);
}

namespace detail {

void run_dtsyeig(cdvec t_in, double a_in, double b_in, index_t kv, double tolerance,
                 std::int32_t cycles, dmat autovec, dvec autoval, std::int32_t& n_autov,
                 dtsyeig_info& rec, const iteration_observer& progress, shift_operator kind,
                 std::int32_t threads_asked) {
  using clock_type = std::chrono::steady_clock;
  // The call's threads (0: the process-wide count as it is, unchecked).
  const std::int32_t threads = threads_asked != 0 ? threads_asked : threadsnumber::num_threads;
  rec = dtsyeig_info{};
  rec.sigma = std::numeric_limits<double>::quiet_NaN();
  n_autov = 0;
  const index_t nn = t_in.size();

  if (multiple_of_identity(t_in)) {
    identity_pairs(t_in[0], a_in, b_in, nn, kv, autovec, autoval, n_autov, rec);
    return;
  }
  // The iteration works on 2⁻ᵉ·T (exact); values come back scaled by 2ᵉ.
  const int e = unit_scale_exponent(t_in);
  workspace<double> ts(nn);
  if (!ts.ok()) stop(failure_kind::memory, "Error assignant memoria a l'entrar");
  for (index_t i = 0; i < nn; ++i) ts[i] = std::ldexp(t_in[i], -e);
  const cdvec t = ts.view();
  const double a = scale_end(a_in, e, true), b = scale_end(b_in, e, false);
  struct scale_back {
    dtsyeig_info& rec;
    dvec values;
    const std::int32_t& count;
    int e;
    ~scale_back() {
      scale_record(rec, e);
      for (index_t k = 0; k < std::abs(count); ++k) values[k] = std::ldexp(values[k], e);
    }
  } back{rec, autoval, n_autov, e};

  const shift_range range = range_for(t, a, b, true);
  if (range.holds_none) {
    // No eigenvalue can lie in (a, b]: nothing to look for, and no shift.
    rec.finished = true;
    rec.counted = 0;
    return;
  }

  const index_t nodd = (nn + 1) / 2;
  workspace<double> f, s(nn);
  workspace<float> r(nn);
  workspace<double> v(nn), w(nn), h(nn + 1), x(nn);
  if (!s.ok()) stop(failure_kind::memory, "Error assignant memoria en dtsyeig");
  if (!r.ok() || !v.ok() || !w.ok() || !h.ok() || !x.ok())
    stop(failure_kind::memory, "Error assignant memoria a l'entrar");
  // The operator's work vectors (residual and correction of a refinement).
  workspace<double> op_r(nn), op_d(nn);
  if (!op_r.ok() || !op_d.ok()) stop(failure_kind::memory, "Error assignant memoria a l'entrar");
  shifted_operator op{dmat(), s.view(), 0, op_r.view(), op_d.view()};
  op.threads = threads;
  // The tolerance that can be checked: the residuals are formed in
  // floating point, within a few ε of ‖T‖.
  const double checked_tol = std::max(tolerance, 2.0 * std::numeric_limits<double>::epsilon());
  const double target = target_factor * checked_tol, trigger = trigger_factor * checked_tol;

  const auto t0 = clock_type::now();
  shift_trace trace;
  bool accepted = false;
  gs_operator form;
  rec.op.asked = kind;
  rec.op.used = kind;
  if (kind == shift_operator::gs) {
    gs_test test;
    accepted = select_form_shift(t, range, form, threads, form_target_factor * checked_tol,
                                 v.view(), x.view(), trace, rec.op, test);
    rec.condition_estimate = test.estimate;
    rec.backward_error = test.initial;
    rec.refined_backward_error = test.reached;
    rec.refinement_steps = test.steps;
    if (accepted) {
      copy(cdvec(form.column.view()), s.view());
      op.gs = &form;
      // As many steps at least as the test solve needed, so that every
      // application is refined alike (one left plain among refined ones
      // has cost Lanczos its pair), and more while above the target.
      op.refine = test.steps;
      op.target = form_target_factor * checked_tol;
    } else if (factor_may_serve(rec.op) && factor_fits(nn)) {
      // Refused at every shift: the stored factor, from the first shift on.
      rec.op.fallback = true;
      rec.op.used = shift_operator::factor;
    }
  }
  if (rec.op.used == shift_operator::factor && !accepted) {
    // The factor, n·⌈n/2⌉ doubles counted in 64 bits, is written before it
    // is read, and only its two lower triangles are: no zero-filling and no
    // huge pages, so that the untouched half is never mapped (3.2 GB of the
    // 6.4 GB at n = 40 000).  Asked for, it must be had; as a fallback, a
    // refusal of the address space leaves the form's refusal standing.
    if (!f.allocate_sparse(nn * nodd)) {
      if (!rec.op.fallback) stop(failure_kind::memory, "Error assignant memoria en dtsyeig");
      rec.op.fallback = false;
      rec.op.used = shift_operator::gs;
    }
  }
  if (rec.op.used == shift_operator::factor && !accepted) {
    const dmat factor = f.matrix(nn, nodd);
    op.factor = factor;
    // The condition estimate and the accuracy of the factor's solves decide;
    // a factorization that broke down moves the shift while attempts are
    // left, the last one is judged by the accuracy its solves reach.
    const auto judge = [&](std::int32_t attempt, bool broke, double) {
      for (index_t i = 0; i < nn; ++i) r[i] = random_float();
      for (index_t i = 0; i < nn; ++i) v[i] = static_cast<double>(r[i]);
      toeplitz_cauchy::dtsysv(factor, x.view(), v.view(), std::nullopt, std::nullopt, nullptr,
                              threads);
      double xmax = 0.0;
      bool finite = true;
      for (index_t i = 0; i < nn; ++i) {
        finite = finite && std::isfinite(x[i]);
        xmax = std::max(xmax, std::abs(x[i]));
      }
      const double estimate = dtsy_norminf(s.view()) * xmax;
      rec.condition_estimate = finite ? estimate : std::numeric_limits<double>::infinity();
      if (!(finite && estimate <= shift_condition_limit &&
            !(broke && attempt < max_shift_attempts)))
        return false;
      // A factor that broke down is refined in any case: its error sits in a
      // few directions, which a random right-hand side may not show.
      const refinement_choice c =
          choose_refinement(op, v.view(), x.view(), trigger, target, broke ? 1 : 0);
      rec.backward_error = c.initial;
      rec.refined_backward_error = c.reached;
      rec.refinement_steps = c.steps;
      if (!c.usable) return false;
      op.refine = c.steps;
      return true;
    };
    accepted = select_shift(t, range, s.view(), factor, trace, threads, judge);
  }
  rec.shift_attempts = trace.attempts;
  rec.breakdowns = trace.breakdowns;
  rec.time_factor = std::chrono::duration<double>(clock_type::now() - t0).count();
  if (!accepted) {
    rec.failure = dtsyeig_failure::no_shift;
    return;
  }
  const double sigma = trace.sigma;
  rec.sigma = sigma;
  if (op.gs == nullptr) rec.refinement_steps = op.refine;
  const double scale = std::max(dtsy_norminf(t), dtsy_norminf(s.view()));
  rec.residual_bound = bound_factor * checked_tol * scale;

  arnoldi_problem pb;
  pb.n = nn;
  pb.a = a;
  pb.b = b;
  pb.sigma = sigma;
  pb.tol = tolerance;
  pb.ncv = kv;
  pb.maxit = cycles;
  pb.op = &op;
  pb.t = t;
  pb.residual_bound = rec.residual_bound;
  pb.info = &rec;
  pb.progress = progress;
  // The counts pay for the cycle they save while they are cheap beside
  // the applications: with the form's O(n log n) applications, from order
  // form_uncounted_order on they no longer do.
  const bool counts_pay = op.gs == nullptr || nn < form_uncounted_order;
  count_interval(t, a, b, kv, counts_pay ? cycles : 0, scale, pb, threads);
  pb.v = v.view();
  pb.w = w.view();
  pb.h = h.view();
  pb.x = x.view();
  // Pairs above the bound from plain solves: the whole iteration once more
  // with a refinement step.
  pb.retry = op.refine < max_refinement;
  std::int32_t over = misptarn(pb, autovec, autoval, n_autov);
  if (refine_more(op, pb.retry ? over : 0, rec.reruns)) {
    rec.refinement_steps = op.refine;
    pb.retry = false;
    over = misptarn(pb, autovec, autoval, n_autov);
  }
  rec.rejected = over;
  if (op.gs != nullptr) record_form(form, rec.op);
}

}  // namespace detail

}  // namespace symtoep::eigen_toep
