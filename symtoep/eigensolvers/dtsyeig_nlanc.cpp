// The driver: checks, work storage in two groups, the factorization of
// T − σI, the start vectors, the coupled iteration, the residual check of
// the accepted pairs, and the eigenpairs assembled from those kept.
// Eigenvectors are written straight into the caller's columns: the upper
// half is V·Z, the lower half its reversal (negated for the antisymmetric
// group).
//
// σ = (a + b)/2 is the interface's shift, but any shift inside the interval
// finds the same pairs: the part of the interval where no eigenvalue can
// lie is left out of the middle (shift_selection.hpp), and a factorization
// that breaks down (or whose solves two refinement steps cannot make
// accurate) moves it, as dtsyeig moves its own, rather than feed the
// iteration a meaningless operator — on kms:1200:0.9 with σ the (1,1)
// entry of the odd half of S·T·S the plain solves have a backward error of
// 3e-3 and the pair came back with a residual of 3.5e-3 of ‖T‖.
#include "symtoep/eigensolvers/dtsyeig_nlanc.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/eigensolvers/flip_find.hpp"
#include "symtoep/eigensolvers/shift_selection.hpp"
#include "symtoep/eigensolvers/shifted_operator.hpp"
#include "symtoep/eigensolvers/split_lanczos.hpp"
#include "symtoep/eigensolvers/toeplitz_small.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::eigen_toep {

double tiempo_eigen_toep = 0.0;

namespace {

std::int32_t last_steps = 0;
dtsyeig_nlanc_info last_info;

// A returned pair's residual is at most bound_factor·τ·max(‖T‖∞, ‖T − σI‖∞),
// τ = max(tol, 2ε), times max(1, max|θ|·|λ − σ|) (the estimates are
// relative to max|θ|).
constexpr double bound_factor = 10.0;
// Solves whose backward error is above trigger_factor·τ are refined from
// step 1 on, until it is at most target_factor·τ; below the trigger the
// residual check of the pairs decides (why: dtsyeig.cpp).
constexpr double target_factor = 2.0;
constexpr double trigger_factor = 100.0;

using blas::fint;
using split_lanczos::process;

// Hands out consecutive pieces of one block.
struct carver {
  double* next;
  dvec vec(index_t count) {
    dvec v(next, count);
    next += count;
    return v;
  }
  dmat mat(index_t rows, index_t cols) {
    dmat m(next, rows, cols, rows < 1 ? 1 : rows);
    next += rows * cols;
    return m;
  }
};

// Keeps the `wanted` accepted pairs nearest σ (over both processes) and
// clears the flags of the others.
void keep_nearest(process& s, process& a, double sigma, std::int64_t wanted) {
  struct pick {
    double distance;
    process* p;
    fint i;
  };
  std::vector<pick> picks;
  for (process* p : {&s, &a})
    for (fint i = 0; i < p->m; ++i)
      if (is_true(p->c[i])) picks.push_back({std::fabs(p->theta[i] - sigma), p, i});
  if (static_cast<std::int64_t>(picks.size()) <= wanted) return;
  std::stable_sort(picks.begin(), picks.end(),
                   [](const pick& x, const pick& y) { return x.distance < y.distance; });
  for (std::size_t r = static_cast<std::size_t>(std::max<std::int64_t>(wanted, 0)); r < picks.size(); ++r)
    picks[r].p->c[picks[r].i] = logical_false;
}

// Columns first … first+count−1 of autovec from one process: the upper
// halves V(:, 1..steps)·Z(1..steps, selection), the lower halves reversed
// (and negated for the antisymmetric process).  Returns false when
// flipud_m refuses.
bool assemble(const process& p, std::int32_t steps, vec_view<const std::int32_t> idx,
              dmat zsel, dmat autovec, index_t first, double sign) {
  const index_t k = p.V.rows(), count = idx.size();
  if (count == 0) return true;
  for (index_t c = 0; c < count; ++c)
    for (std::int32_t r = 0; r < steps; ++r) zsel(r, c) = p.Z(r, idx[c] - 1);
  const fint kk = static_cast<fint>(k), nc = static_cast<fint>(count), js = steps,
             lda = static_cast<fint>(p.V.ld()), ldb = static_cast<fint>(zsel.ld()),
             ldc = static_cast<fint>(autovec.ld());
  const double one = 1.0, zero = 0.0;
  dmat upper = autovec.block(0, first, k, count);
  dmat lower = autovec.block(k, first, k, count);
  dgemm_("N", "N", &kk, &nc, &js, &one, p.V.data(), &lda, zsel.data(), &ldb, &zero,
         upper.data(), &ldc, 1, 1);
  if (flipud_m(upper, lower) != 0) return false;
  if (sign < 0)
    for (index_t c = 0; c < count; ++c)
      for (index_t r = 0; r < k; ++r) lower(r, c) = -lower(r, c);
  return true;
}

// The start vectors again, from column 1 of the bases.
void restart_vectors(process& s, process& a) {
  for (process* p : {&s, &a}) copy(cdvec(p->V.col(0)), p->q);
}

// T = c·I, c in [a, b): `count` pairs (λ = c), the symmetric columns
// (e_i + e_{n+1−i})/√2 first, then the antisymmetric ones.
void identity_pairs(double c, index_t n, index_t count, dvec autoval, dmat autovec) {
  const index_t k = n / 2;
  const double r = 1.0 / std::sqrt(2.0);
  for (index_t j = 0; j < count; ++j) {
    const index_t i = j % k;
    const double sign = j < k ? 1.0 : -1.0;
    autoval[j] = c;
    dvec col = autovec.col(j);
    for (index_t l = 0; l < n; ++l) col[l] = 0.0;
    col[i] = r;
    col[n - 1 - i] = sign * r;
  }
}

void scale_record(dtsyeig_nlanc_info& rec, int e) {
  rec.sigma = std::ldexp(rec.sigma, e);
  rec.residual_bound = std::ldexp(rec.residual_bound, e);
  rec.worst_residual = std::ldexp(rec.worst_residual, e);
}

}  // namespace

std::int32_t dtsyeig_nlanc(std::int32_t n, cdvec T, double a, double b,
                           std::int32_t n_autov_in, double tol, dvec autoval, dmat autovec,
                           dtsyeig_nlanc_info* info, shift_operator inverse) {
  const library_guard hold;  // the step count and the record are process-wide
  if (n % 2 != 0) {
    write_line(failure_kind::argument, "Only problems with even n can be solved!");
    return -1;
  }
  if (T.size() != n) {
    write_line(failure_kind::argument, "Array T must be of size n!");
    return -1;
  }
  const std::int64_t wanted = n_autov_in;
  if (autoval.size() < wanted || autovec.rows() * autovec.cols() < std::int64_t{n} * wanted ||
      (wanted >= 1 && autovec.rows() != n)) {
    write_line(failure_kind::argument,
               "Arrays autoval and autovec must be, at least, of size n_autov_in and "
               "n*n_autov_in!");
    return -1;
  }
  // The factorization and solve work on orders 4 and up.
  if (n < 4) {
    write_line(failure_kind::argument, "Only problems with n >= 4 can be solved!");
    return -1;
  }
  const std::int32_t result =
      detail::run_nlanc(T, a, b, wanted, wanted, tol, 0, false, autoval, autovec, last_info, {},
                        inverse);
  last_steps = last_info.steps;
  if (info != nullptr) *info = last_info;
  if (last_info.rejected > 0)
    write_line(failure_kind::left_out, "dtsyeig_nlanc: ", last_info.rejected,
               " eigenpair(s) left out, residual above ", last_info.residual_bound);
  switch (last_info.failure) {
    case dtsyeig_nlanc_failure::none: break;
    case dtsyeig_nlanc_failure::exhausted:
      write_line(failure_kind::krylov_exhausted, "Restart needed!!!");
      break;
    case dtsyeig_nlanc_failure::no_memory_1:
      write_line(failure_kind::memory, "Memory allocation error dtsyeig_nlanc 1!");
      break;
    case dtsyeig_nlanc_failure::no_memory_2:
      write_line(failure_kind::memory, "Memory allocation error dtsyeig_nlanc 2!");
      break;
    case dtsyeig_nlanc_failure::no_memory:
      write_line(failure_kind::memory, "Memory allocation error!");
      break;
    case dtsyeig_nlanc_failure::reversal:
      write_line(failure_kind::internal, "Error in flipud_v");
      break;
    case dtsyeig_nlanc_failure::symmetric_tridiagonal:
      write_line(failure_kind::breakdown, "Error solving symmetric eigenvalue subproblem! ",
                 last_info.lapack_info);
      break;
    case dtsyeig_nlanc_failure::antisymmetric_tridiagonal:
      write_line(failure_kind::breakdown, "Error solving antisymmetric eigenvalue subproblem! ",
                 last_info.lapack_info);
      break;
    case dtsyeig_nlanc_failure::not_finite:
      write_line(failure_kind::breakdown,
                 "Lanczos coefficients are not finite: T - sigma*I is singular or its "
                 "factorization broke down!");
      break;
    case dtsyeig_nlanc_failure::find: write_line(failure_kind::internal, "Error in find!"); break;
    case dtsyeig_nlanc_failure::flip_matrix:
      write_line(failure_kind::internal, "Error in flipud_m");
      break;
    case dtsyeig_nlanc_failure::no_shift:
      write_line(failure_kind::no_shift,
                 "Suitable eigenvalue shift could not be found. Try a different range.");
      break;
  }
  return result;
}

namespace detail {

std::int32_t run_nlanc(cdvec T_in, double a_in, double b_in, std::int64_t wanted,
                       std::int64_t keep, double tol, std::int64_t steps_limit, bool keep_exhausted,
                       dvec autoval, dmat autovec, dtsyeig_nlanc_info& rec,
                       const iteration_observer& progress, shift_operator kind,
                       std::int32_t threads_asked) {
  // The call's threads (0: the process-wide count as it is, unchecked).
  const std::int32_t threads = threads_asked != 0 ? threads_asked : threadsnumber::num_threads;
  rec = dtsyeig_nlanc_info{};
  const index_t n = T_in.size();
  const index_t k = n / 2;
  const std::int64_t m_max = steps_limit > 0 ? steps_limit : 2 * wanted + 30;
  // A half space holds at most k independent directions.
  const auto steps_max = static_cast<std::int32_t>(std::clamp<std::int64_t>(m_max, 0, k));
  const index_t sm = std::max<index_t>(steps_max, 1);

  if (multiple_of_identity(T_in)) {
    const double c = T_in[0];
    rec.sigma = c;
    if (!(a_in <= c && c < b_in) || wanted < 1) return 0;
    const index_t count = std::min<index_t>(std::max(wanted, keep), n);
    identity_pairs(c, n, count, autoval, autovec);
    rec.accepted = static_cast<std::int32_t>(n);
    return static_cast<std::int32_t>(count);
  }
  // The iteration works on 2⁻ᵉ·T (exact); values come back scaled by 2ᵉ.
  const int e = unit_scale_exponent(T_in);
  const double a = scale_end(a_in, e, true), b = scale_end(b_in, e, false);

  // First group: scaled and shifted columns, factor, bases, Lanczos
  // vectors, the shared solve and its refinement, projections,
  // coefficients, dstevr work.
  workspace<double> factor;
  workspace<double> group1(2 * n + 2 * k * sm + 6 * k + 4 * n + 6 * sm + 20 * sm);
  workspace<fint> iwork1(10 * sm);
  // The factor (n·n/2 doubles) only when it is asked for; as the form's
  // fallback it is allocated once the form was refused.
  if (!group1.ok() || !iwork1.ok() ||
      (kind == shift_operator::factor && !factor.allocate_uninitialized(std::int64_t{n} * k))) {
    rec.failure = dtsyeig_nlanc_failure::no_memory_1;
    return -1;
  }
  // Second group: dstevr support, eigenvalues, eigenvectors, residual
  // estimates and flags of both tridiagonal problems, the reversed half.
  workspace<double> group2(2 * sm * sm + 4 * sm + k + 2 * sm);
  workspace<fint> isuppz(2 * sm);
  workspace<logical> flags(2 * sm);
  if (!group2.ok() || !isuppz.ok() || !flags.ok()) {
    rec.failure = dtsyeig_nlanc_failure::no_memory_2;
    return -1;
  }

  carver c1{group1.data()};
  const dvec ts = c1.vec(n);
  for (index_t i = 0; i < n; ++i) ts[i] = std::ldexp(T_in[i], -e);
  const cdvec T = ts;
  dvec shifted = c1.vec(n);
  process s, an;
  split_lanczos::problem pr;
  for (process* p : {&s, &an}) {
    p->V = c1.mat(k, sm);
    p->q = c1.vec(k);
    p->q_prev = c1.vec(k);
    p->w = c1.vec(k);
    p->h = c1.vec(sm);
    p->alpha = c1.vec(sm);
    p->beta = c1.vec(sm);
  }
  pr.y = c1.vec(n);
  pr.z = c1.vec(n);
  pr.work = c1.vec(20 * sm);
  pr.iwork = iwork1.view();
  pr.isuppz = isuppz.view();
  carver c2{group2.data()};
  for (process* p : {&s, &an}) {
    p->theta = c2.vec(sm);
    p->rho = c2.vec(sm);
    p->Z = c2.mat(sm, sm);
  }
  s.c = flags.view(0, sm);
  an.c = flags.view(sm, sm);
  pr.r = c2.vec(k);
  pr.d = c2.vec(sm);
  pr.e = c2.vec(sm);

  shifted_operator op{dmat(), shifted, 0, c1.vec(n), c1.vec(n)};
  op.threads = threads;

  const shift_range range = range_for(T, a, b, false);
  // No eigenvalue can lie in [a, b): nothing to look for.
  if (range.holds_none) return 0;

  // [q_s; J·q_s] and [q_a; −J·q_a] of unit norm.
  for (process* p : {&s, &an}) {
    random_number(p->q);
    const fint kk = static_cast<fint>(k), one = 1;
    const double scale = 1.0 / std::sqrt(2.0 * ddot_(&kk, p->q.data(), &one, p->q.data(), &one));
    for (index_t i = 0; i < k; ++i) p->q[i] *= scale;
  }
  const double middle = range.first();
  rec.sigma = std::ldexp(middle, e);
  if (m_max < 1) return 0;

  const double checked_tol = std::max(tol, 2.0 * std::numeric_limits<double>::epsilon());
  pr.a = a;
  pr.b = b;
  pr.tol = tol;
  pr.wanted = wanted;
  pr.steps_max = steps_max;
  pr.op = &op;
  pr.target = target_factor * checked_tol;
  pr.trigger = trigger_factor * checked_tol;
  split_lanczos::result res;
  std::int64_t solves = 0;
  shift_trace trace;
  rec.op.asked = kind;
  rec.op.used = kind;
  gs_operator form;
  bool form_accepted = false;
  if (kind == shift_operator::gs) {
    // The form's test solve decides (condition, refinement to the target);
    // every application of the iteration is then refined to the target.
    gs_test test;
    form_accepted = select_form_shift(T, range, form, threads, form_target_factor * checked_tol,
                                      pr.y, pr.z, trace, rec.op, test);
    rec.backward_error = test.initial;
    rec.refined_backward_error = test.reached;
    rec.refinement_steps = test.steps;
    if (form_accepted) {
      copy(cdvec(form.column.view()), shifted);
      op.gs = &form;
      // As many steps at least as the test solve needed, so that every
      // application is refined alike (one left plain among refined ones
      // has cost Lanczos its pair), and more while above the target.
      op.refine = test.steps;
      op.target = form_target_factor * checked_tol;
      pr.sigma = trace.sigma;
      pr.choose = false;
      pr.may_fail = false;
      res = split_lanczos::run(pr, s, an, progress);
      solves += res.solves;
    } else if (factor_may_serve(rec.op) && factor_fits(n) &&
               factor.allocate_uninitialized(std::int64_t{n} * k)) {
      rec.op.fallback = true;
      rec.op.used = shift_operator::factor;
    } else {
      rec.failure = dtsyeig_nlanc_failure::no_shift;
      rec.factorizations = trace.attempts;
      return -2;
    }
  }
  // The form's figures go to the record however the call ends.
  struct form_figures {
    const gs_operator& form;
    operator_record& rec;
    bool on;
    ~form_figures() {
      if (on) record_form(form, rec);
    }
  } figures{form, rec.op, form_accepted};
  const dmat F = factor.matrix(n, k);
  op.factor = F;
  // The iteration itself judges the shift: a factorization that broke
  // down is refused while attempts are left, and step 1 ends the run when
  // its solves cannot be made accurate; the third shift is kept.
  const auto judge = [&](std::int32_t attempt, bool broke, double sigma) {
    if (broke && attempt < max_shift_attempts) return false;
    pr.sigma = sigma;
    pr.min_refine = broke ? 1 : 0;
    pr.choose = true;
    pr.may_fail = attempt < max_shift_attempts;
    res = split_lanczos::run(pr, s, an, progress);
    solves += res.solves;
    rec.backward_error = res.first.initial;
    rec.refined_backward_error = res.first.reached;
    if (res.how != split_lanczos::outcome::inaccurate) return true;
    restart_vectors(s, an);
    return false;
  };
  if (!form_accepted) select_shift(T, range, shifted, F, trace, threads, judge);
  rec.factorizations = trace.attempts;
  rec.breakdowns = trace.breakdowns;
  const double sigma = pr.sigma;
  const double norm_scale = std::max(dtsy_norminf(T), dtsy_norminf(shifted));
  rec.residual_bound = bound_factor * checked_tol * norm_scale;
  struct scale_back {
    dtsyeig_nlanc_info& rec;
    int e;
    ~scale_back() { scale_record(rec, e); }
  } back{rec, e};
  rec.sigma = sigma;

  for (;;) {
    rec.steps = res.steps;
    if (op.gs == nullptr) rec.refinement_steps = op.refine;
    rec.solves = solves;
    switch (res.how) {
      case split_lanczos::outcome::converged: break;
      case split_lanczos::outcome::exhausted:
        if (!keep_exhausted) {
          rec.failure = dtsyeig_nlanc_failure::exhausted;
          return -3;
        }
        break;
      case split_lanczos::outcome::reversal_failure:
        rec.failure = dtsyeig_nlanc_failure::reversal;
        return -2;
      case split_lanczos::outcome::tridiagonal_failure:
        rec.failure = res.antisymmetric ? dtsyeig_nlanc_failure::antisymmetric_tridiagonal
                                        : dtsyeig_nlanc_failure::symmetric_tridiagonal;
        rec.lapack_info = static_cast<std::int32_t>(res.lapack_info);
        return -2;
      case split_lanczos::outcome::not_finite:
      case split_lanczos::outcome::inaccurate:  // not after the last shift
        rec.failure = dtsyeig_nlanc_failure::not_finite;
        return -2;
    }
    // Every accepted pair's residual for T itself: the estimates measured
    // the computed operator.
    const std::int32_t over = split_lanczos::check_pairs(s, an, res.steps, T, sigma,
                                                         rec.residual_bound, pr.y, pr.z,
                                                         rec.worst_residual);
    rec.rejected = over;
    // Pairs above the bound from plain or once-refined solves: the iteration
    // once more, from the same start vectors, with one refinement step more.
    if (refine_more(op, over, rec.reruns)) {
      restart_vectors(s, an);
      pr.choose = false;
      pr.may_fail = false;
      res = split_lanczos::run(pr, s, an, progress);
      solves += res.solves;
      continue;
    }
    break;
  }
  if (res.how == split_lanczos::outcome::exhausted) rec.failure = dtsyeig_nlanc_failure::exhausted;

  std::int64_t cs = 0, ca = 0;
  for (fint i = 0; i < s.m; ++i) cs += is_true(s.c[i]) ? 1 : 0;
  for (fint i = 0; i < an.m; ++i) ca += is_true(an.c[i]) ? 1 : 0;
  rec.accepted = static_cast<std::int32_t>(cs + ca);
  keep_nearest(s, an, middle, std::max(wanted, keep));
  cs = 0;
  ca = 0;
  for (fint i = 0; i < s.m; ++i) cs += is_true(s.c[i]) ? 1 : 0;
  for (fint i = 0; i < an.m; ++i) ca += is_true(an.c[i]) ? 1 : 0;
  workspace<std::int32_t> idx(cs + ca);
  workspace<double> zsel(std::int64_t{res.steps} * std::max<std::int64_t>(cs, ca));
  if (!idx.ok() || !zsel.ok()) {
    rec.failure = dtsyeig_nlanc_failure::no_memory;
    return -1;
  }
  const vec_view<std::int32_t> idx_s = idx.view(0, cs), idx_a = idx.view(cs, ca);
  if (find(vec_view<const logical>(s.c.data(), s.m), idx_s) != 0 ||
      find(vec_view<const logical>(an.c.data(), an.m), idx_a) != 0) {
    rec.failure = dtsyeig_nlanc_failure::find;
    return -2;
  }
  for (index_t i = 0; i < cs; ++i) autoval[i] = std::ldexp(s.theta[idx_s[i] - 1], e);
  for (index_t i = 0; i < ca; ++i) autoval[cs + i] = std::ldexp(an.theta[idx_a[i] - 1], e);
  const dmat zs = zsel.matrix(res.steps, std::max<std::int64_t>(cs, ca));
  if (!assemble(s, res.steps, idx_s, zs, autovec, 0, 1.0) ||
      !assemble(an, res.steps, idx_a, zs, autovec, cs, -1.0)) {
    rec.failure = dtsyeig_nlanc_failure::flip_matrix;
    return -2;
  }
  return static_cast<std::int32_t>(cs + ca);
}

}  // namespace detail

const dtsyeig_nlanc_info& dtsyeig_nlanc_last_info() noexcept { return last_info; }

std::int32_t dtsyeig_nlanc_steps() {
  const library_guard hold;
  return last_steps;
}

double eigen_toep_time() { return tiempo_eigen_toep; }

}  // namespace symtoep::eigen_toep
