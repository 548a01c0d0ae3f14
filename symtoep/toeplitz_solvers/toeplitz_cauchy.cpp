// Toeplitz solves and inertia through the two Cauchy-like halves of S·T·S.
//
// T⁻¹ = S·Pᵀ·diag(K_odd⁻¹, K_even⁻¹)·P·S, where P gathers the odd-indexed
// entries first.  The halves are factored on their generators in O(n²/4)
// operations each, never formed as matrices, so a factorization is O(n²)
// instead of the O(n³) of a dense one, and a solve is two sine transforms
// plus four triangular solves of order n/2.  The inertia needs only the
// pivots, which the threaded kernel counts without storing a factor.
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "symtoep/cauchy_kernels/cauchy.hpp"
#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/cauchy_kernels/pivoted_half.hpp"
#include "symtoep/cauchy_kernels/pivoted_solve.hpp"
#include "symtoep/cauchy_kernels/sine_cauchy.hpp"
#include "symtoep/cauchy_kernels/task_pool.hpp"
#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/thread_team.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "symtoep/toeplitz_products/gokh_sement_lib.hpp"
#include "symtoep/toeplitz_solvers/bordered_solve.hpp"
#include "symtoep/toeplitz_solvers/count_generators.hpp"
#include "symtoep/toeplitz_solvers/count_plan.hpp"
#include "symtoep/toeplitz_solvers/diagcauchy.hpp"
#include "symtoep/toeplitz_solvers/inverse_column.hpp"
#include "symtoep/toeplitz_solvers/shifted_column.hpp"
#include "symtoep/toeplitz_solvers/triangular_solve.hpp"
#include "symtoep/transforms/dst_lib.hpp"

namespace symtoep::toeplitz_cauchy {

double tiempo_dtsysv = 0.0;

// The helpers serve the solves' routines in toeplitz_detail (below) as well.
namespace {

// Remembered refinement counts, one per solver.
std::int32_t dtsysv_nref = 0;
std::int32_t stoepsv_nref = 0;

index_t odd_order(index_t n) { return (n + 1) / 2; }
index_t even_order(index_t n) { return n / 2; }

using toeplitz_detail::take_part;

// Nodes, diagonals (odd half first, then even half, n entries each), the
// four generators of both halves and the growth the structured elimination
// records (n entries, odd half first), in one block of 5n doubles.
struct generator_set {
  workspace<double> store;
  index_t n = 0;

  bool allocate(index_t order) {
    n = order;
    return store.allocate(5 * order);
  }
  dvec lambda() const { return store.view(0, n); }
  dvec diag() const { return store.view(n, n); }
  dvec g1_odd() const { return store.view(2 * n, odd_order(n)); }
  dvec g2_odd() const { return store.view(2 * n + odd_order(n), odd_order(n)); }
  dvec g1_even() const { return store.view(2 * n + 2 * odd_order(n), even_order(n)); }
  dvec g2_even() const {
    return store.view(2 * n + 2 * odd_order(n) + even_order(n), even_order(n));
  }
  // The odd half and the even half as Cauchy-like records (no factor).
  dvec lambda_half(bool odd) const {
    return odd ? lambda().segment(0, odd_order(n)) : lambda().segment(odd_order(n), even_order(n));
  }
  dvec diag_half(bool odd) const {
    return odd ? diag().segment(0, odd_order(n)) : diag().segment(odd_order(n), even_order(n));
  }

  dvec growth_half(bool odd) const {
    return odd ? store.view(4 * n, odd_order(n)) : store.view(4 * n + odd_order(n), even_order(n));
  }
  dvec g1_half(bool odd) const { return odd ? g1_odd() : g1_even(); }
  dvec g2_half(bool odd) const { return odd ? g2_odd() : g2_even(); }

  // Both halves for the structured elimination, with their factors.
  void halves(sine_cauchy::half h[2], sine_cauchy::factor_out lodd = {},
              sine_cauchy::factor_out leven = {}) const {
    for (int c = 0; c < 2; ++c) {
      const bool odd = c == 0;
      h[c].m = odd ? odd_order(n) : even_order(n);
      h[c].first = odd ? 1 : 2;
      h[c].g1 = g1_half(odd).data();
      h[c].g2 = g2_half(odd).data();
      h[c].d = diag_half(odd).data();
      h[c].growth = growth_half(odd).data();
      h[c].l = odd ? lodd : leven;
    }
  }
  // The table of the structured elimination, over the nodes (which it does
  // not read; a rebuild makes them again).
  const double* sine_table() const {
    sine_cauchy::inverse_sines(n, lambda());
    return lambda().data();
  }

  // accurate: the diagonal by diagc_accurate (the solves and factors, in
  // the thread that holds the library lock), not by the sine series of
  // cauchy_toep_generators.  work: empty, or 2(n+1) doubles of scratch for
  // its transform.
  void build(cdvec t, bool accurate = false, dvec work = {}) const {
    cauchy_toep_generators(t, lambda_half(true), lambda_half(false), diag_half(true),
                           diag_half(false), g1_odd(), g2_odd(), g1_even(), g2_even());
    if (!accurate) return;
    // The diagonal over the growth vector (n entries, not in use yet).
    const dvec full = store.view(4 * n, n);
    if (!diagcauchy::diagc_accurate(t, full, work)) return;
    take_part(full, 0, diag_half(true));
    take_part(full, 1, diag_half(false));
  }
};

// Largest |v(i)|; NaN when an entry is NaN.
double max_abs(cdvec v) {
  double m = 0.0;
  for (index_t i = 0; i < v.size(); ++i) {
    const double a = std::fabs(v[i]);
    if (std::isnan(a)) return a;
    m = std::max(m, a);
  }
  return m;
}

// The largest |g1| and |g2| of each half before an elimination, which the
// trust test measures the growth of the reduced generators against.
struct generator_scales {
  double g1[2], g2[2];  // [0] odd half, [1] even half

  explicit generator_scales(const generator_set& g) {
    for (int h = 0; h < 2; ++h) {
      g1[h] = max_abs(g.g1_half(h == 0));
      g2[h] = max_abs(g.g2_half(h == 0));
    }
  }
  // Whether the elimination just made of half `odd` can be trusted.
  bool trusted(const generator_set& g, bool odd, double scale) const {
    const int h = odd ? 0 : 1;
    return cauchy_inertia::pivots_trusted(g.diag_half(odd), g.g1_half(odd), g.g2_half(odd),
                                          g1[h], g2[h], scale, g.growth_half(odd));
  }
};

// |t(1)| + … + |t(n)|: the first row sum of |T|, within a factor 2 of ‖T‖∞.
double row_sum(cdvec t) {
  double s = 0.0;
  for (index_t i = 0; i < t.size(); ++i) s += std::fabs(t[i]);
  return s;
}

// The factors of both halves as read by the solves: unit lower triangle with
// the pivots on the diagonal, column-major (leading dimension 0: the lower
// triangle packed by columns); or, for a half whose
// interchanges are given, its factor with symmetric pivoting
// (cauchy_ldlt_pivoted, the form of LAPACK's dsytrf).
struct half_factors {
  const double* odd;
  index_t ld_odd;
  const double* even;
  index_t ld_even;
  const blas::fint* ipiv_odd = nullptr;
  const blas::fint* ipiv_even = nullptr;
};

// z ← K⁻¹·z for one half of order m factored with symmetric pivoting
// (cauchy_ldlt_pivoted, the form of LAPACK's dsytrf).
void pivoted_solve(index_t m, const double* a, index_t lda, const blas::fint* ipiv, double* z) {
  if (m == 0) return;
  const blas::fint mm = static_cast<blas::fint>(m), ld = static_cast<blas::fint>(lda),
                   one = 1;
  blas::fint info = 0;
  dsytrs_("L", &mm, &one, a, &ld, ipiv, z, &mm, &info, 1);
}

// z = diag(K_odd⁻¹, K_even⁻¹)·P·S·v in the split order; v (contiguous, n
// entries) is overwritten by its transform.
void transformed_solve(const half_factors& f, index_t n, dvec v, double* z,
                       std::int32_t threads) {
  dst_lib::dst(v);
  const index_t nodd = odd_order(n), neven = even_order(n);
  // Two unnormalised transforms act as S twice after this division.
  const double h = 2.0 * static_cast<double>(n + 1);
  for (index_t i = 0; i < nodd; ++i) z[i] = v[2 * i] / h;
  for (index_t i = 0; i < neven; ++i) z[nodd + i] = v[2 * i + 1] / h;
  // The four triangular solves and the pivots, on the worker threads; a
  // half factored with pivoting is solved by dsytrs in this thread.
  const bool podd = f.ipiv_odd != nullptr, peven = f.ipiv_even != nullptr;
  triangular_solve::ldlt_solve_halves({podd ? 0 : nodd, f.odd, f.ld_odd, z},
                                      {peven ? 0 : neven, f.even, f.ld_even, z + nodd}, threads);
  if (podd) pivoted_solve(nodd, f.odd, f.ld_odd, f.ipiv_odd, z);
  if (peven) pivoted_solve(neven, f.even, f.ld_even, f.ipiv_even, z + nodd);
}

// out = S·Pᵀ·z.
void unsplit(index_t n, const double* z, dvec out) {
  const index_t nodd = odd_order(n), neven = even_order(n);
  for (index_t i = 0; i < nodd; ++i) out[2 * i] = z[i];
  for (index_t i = 0; i < neven; ++i) out[2 * i + 1] = z[nodd + i];
  dst_lib::dst(out);
}

// Solution of T·out = rhs from the factors, then up to `steps` refinement
// steps against t (none when t is absent or steps ≤ 0).  The corrections
// are added in the split, transformed order and out is rebuilt from it each
// time.  Every iterate's residual is formed (one convolution more than the
// steps); the refinement stops when a step does not halve the backward
// error, and the iterate with the smallest one is returned — a factor that
// broke down makes the corrections diverge.  With `report` the backward
// error is formed also without refinement.  work: 5n doubles.
void solve_refine(const half_factors& f, cdvec rhs, std::optional<cdvec> t,
                  std::int32_t steps, dvec out, double* work, solve_report* report,
                  std::int32_t threads) {
  const index_t n = out.size();
  dvec v(work, n);
  double* z = work + n;
  double* zbest = work + 2 * n;
  dvec r(work + 3 * n, n);
  double* corr = work + 4 * n;
  copy(rhs, v);
  transformed_solve(f, n, v, z, threads);
  unsplit(n, z, out);
  if (report != nullptr) {
    report->refinement_steps = 0;
    report->backward_error = std::numeric_limits<double>::quiet_NaN();
  }
  if (!t || (steps <= 0 && report == nullptr)) return;
  const double tnorm = row_sum(*t);
  double bnorm = 0.0;
  for (index_t i = 0; i < n; ++i) bnorm = std::max(bnorm, std::fabs(rhs[i]));
  // Backward error of out, leaving its residual in v.
  auto backward_error = [&]() {
    conv_lib::conv(*t, out, r);
    double rn = 0.0, xn = 0.0;
    for (index_t i = 0; i < n; ++i) {
      v[i] = rhs[i] - r[i];
      rn = std::max(rn, std::fabs(v[i]));
      xn = std::max(xn, std::fabs(out[i]));
    }
    const double den = tnorm * xn + bnorm;
    // A NaN anywhere makes the error infinite: never the best iterate.
    const double e = den > 0.0 ? rn / den : (rn == 0.0 ? 0.0 : rn);
    return std::isnan(e) ? std::numeric_limits<double>::infinity() : e;
  };
  double best = backward_error();
  std::int32_t best_step = 0, last_step = 0;
  for (index_t i = 0; i < n; ++i) zbest[i] = z[i];
  for (std::int32_t s = 1; s <= steps; ++s) {
    transformed_solve(f, n, v, corr, threads);
    for (index_t i = 0; i < n; ++i) z[i] = z[i] + corr[i];
    unsplit(n, z, out);
    last_step = s;
    const double e = backward_error();
    const bool halved = e <= 0.5 * best;
    if (e < best) {
      best = e;
      best_step = s;
      for (index_t i = 0; i < n; ++i) zbest[i] = z[i];
    }
    if (!halved) break;
  }
  if (best_step != last_step) unsplit(n, zbest, out);
  if (report != nullptr) {
    report->backward_error = best;
    report->refinement_steps = best_step;
  }
}

// Factors both halves of S·T·S at once on `threads` workers, the odd half
// into lodd, the even half into leven.
void factor_halves(const generator_set& g, sine_cauchy::factor_out lodd,
                   sine_cauchy::factor_out leven, std::int32_t threads) {
  sine_cauchy::half h[2];
  g.halves(h, lodd, leven);
  std::int32_t unused[2];
  sine_cauchy::eliminate(g.n, g.sine_table(), h, 0.0, unused, threads);
}

}  // namespace

void cauchy_toep_generators(cdvec t, dvec lambda_odd, dvec lambda_even, dvec diagc_odd,
                            dvec diagc_even, dvec g1_odd, dvec g2_odd, dvec g1_even,
                            dvec g2_even) {
  const index_t n = t.size();
  const index_t half = n / 2;
  workspace<double> w(n);
  if (!w.ok()) {
    write_line(failure_kind::memory, "Error allocating memory in cauchy_toep_generators");
    return;
  }
  dvec v = w.view();
  const double step = std::numbers::pi / static_cast<double>(n + 1);

  // First generator: the transform of √2·(0, t(3), …, t(n), 0).
  if (n > 0) toeplitz_detail::first_generator_input([t](index_t k) { return t[k]; }, v);
  dst_lib::dst(v);
  take_part(v, 0, g1_odd);
  take_part(v, 1, g1_even);

  // Second generator: 2√2·sin(πj/(n+1)), symmetric about the middle.
  for (index_t k = 0; k < n; ++k) v[k] = toeplitz_detail::second_generator(n, k);
  take_part(v, 0, g2_odd);
  take_part(v, 1, g2_even);

  // Nodes: 4(n+1)·cos(πj/(n+1)), exactly antisymmetric about the middle.
  const double scale = 2.0 * static_cast<double>(n + 1);
  for (index_t j = 1; j <= half; ++j) {
    const double c = 2.0 * std::cos(static_cast<double>(j) * step);
    v[j - 1] = c * scale;
    v[n - j] = -c * scale;
  }
  if (n % 2 == 1) v[half] = 0.0;
  take_part(v, 0, lambda_odd);
  take_part(v, 1, lambda_even);

  // Diagonal of S·T·S (left zero if the diagonal routine rejects n).
  for (index_t i = 0; i < n; ++i) v[i] = 0.0;
  diagcauchy::diagc(t, v);
  take_part(v, 0, diagc_odd);
  take_part(v, 1, diagc_even);
}

// Factors both halves into odd and even and tells whether both
// eliminations pass the trust test (scale: the row sum of t).
bool factor_checked(const generator_set& g, sine_cauchy::factor_out odd,
                    sine_cauchy::factor_out even, double scale, std::int32_t threads) {
  const generator_scales before(g);
  factor_halves(g, odd, even, threads);
  return before.trusted(g, true, scale) && before.trusted(g, false, scale);
}

void dtsyldl(cdvec t, dmat l, bool* breakdown, std::int32_t threads) {
  const index_t n = t.size();
  const index_t nodd = odd_order(n), neven = even_order(n);
  if (l.rows() < n || l.cols() < nodd) fail_line(failure_kind::argument, "dtsyldl error");
  generator_set g;
  if (!g.allocate(n)) fail_line(failure_kind::memory, "Error allocating memory in dtsyldl");
  g.build(t, true);
  (void)neven;
  const bool ok = factor_checked(g, {l.data(), l.ld()}, {l.data() + nodd, l.ld()}, row_sum(t),
                                 threadsnumber::checked_num_threads(threads));
  if (breakdown != nullptr) *breakdown = !ok;
}

void dtsysv(cdmat l, dvec x, cdvec b, std::optional<cdvec> t, std::optional<std::int32_t> nref,
            solve_report* report, std::int32_t threads) {
  const library_guard hold;  // the remembered refinement count is process-wide
  if (nref) dtsysv_nref = *nref;
  if (nref && !t) fail_line(failure_kind::argument, "Error in dtsysv arguments");
  const index_t n = x.size();
  if (n == 0) return;
  if (n < 4) {
    write_line(failure_kind::argument, "dtsysv error: dimension must be greater than 4.");
    return;
  }
  const index_t nodd = odd_order(n);
  if (b.size() != n || l.rows() != n || l.cols() < nodd || (t && t->size() != n)) {
    write_line(failure_kind::argument, "dtsysv error: Dimension error.");
    return;
  }
  workspace<double> work(5 * n);
  if (!work.ok()) {
    write_line(failure_kind::memory, "Error allocating memory in dtsysv");
    return;
  }
  const half_factors f{l.data(), l.ld(), l.data() + nodd, l.ld()};
  // A count below 1 counts as one thread here (the triangular solves').
  solve_refine(f, b, t, dtsysv_nref, x, work.data(), report,
               threads != 0 ? threads : threadsnumber::num_threads);
  if (report == nullptr) return;
  report->breakdown = false;
  report->condition = std::numeric_limits<double>::quiet_NaN();
  if (!t) return;
  // ‖T⁻¹‖₂ from below: ‖x‖₂/‖b‖₂, and 1/|d| of the last pivot of each half
  // (1/d(m) = (K⁻¹)(m, m)); when every pivot is positive K is definite and
  // each pivot is at least its smallest eigenvalue, so 1/min d as well.
  double inv = 0.0, smallest = std::numeric_limits<double>::infinity();
  bool positive = true;
  const index_t neven = even_order(n);
  for (int h = 0; h < 2; ++h) {
    const index_t m = h == 0 ? nodd : neven, row0 = h == 0 ? 0 : nodd;
    for (index_t i = 0; i < m; ++i) {
      const double d = l.data()[row0 + i + i * l.ld()];
      positive = positive && d > 0.0;
      smallest = std::min(smallest, std::fabs(d));
      if (i == m - 1) inv = std::max(inv, 1.0 / std::fabs(d));
    }
  }
  if (positive) inv = std::max(inv, 1.0 / smallest);
  double xx = 0.0, bb = 0.0;
  for (index_t i = 0; i < n; ++i) {
    xx += x[i] * x[i];
    bb += b[i] * b[i];
  }
  if (bb > 0.0) inv = std::max(inv, std::sqrt(xx) / std::sqrt(bb));
  report->condition = std::isfinite(xx) ? row_sum(*t) * inv : std::numeric_limits<double>::infinity();
}

namespace {

// A new plan of the sine transform for length n, made before a solve's own
// arrays exist: its trial holds both routes' tables for a moment, which
// would otherwise add to the solve's peak (at n = 10⁶ some 7n doubles on
// top of its 12n).  A plan that cannot be made ends the process as the
// transform would.
void plan_first(index_t n) {
  if (n < 4 || n > std::numeric_limits<std::int32_t>::max()) return;
  const auto n32 = static_cast<std::int32_t>(n);
  if (is_true(dst_lib::ll_dst_exists_n(dst_lib::ll_init_sizes, n32))) return;
  if (dst_lib::plan_for(n32) == nullptr) stop(failure_kind::memory, "Error initializing dst()");
}

}  // namespace

void stoepsv(cdvec t, dvec b, std::optional<dvec> x, std::optional<std::int32_t> nref,
             solve_report* report, std::int32_t threads) {
  const library_guard hold;  // the remembered refinement count is process-wide
  if (nref) stoepsv_nref = *nref;
  const index_t n = t.size();
  if (n == 0) return;
  dvec out = x ? *x : b;
  if (n < 4) {
    write_line(failure_kind::argument, "stoepsv error: dimension must be greater than 4.");
    return;
  }
  if (b.size() != n || (x && x->size() != n)) {
    write_line(failure_kind::argument, "stoepsv error: Dimension error.");
    return;
  }
  toeplitz_detail::shifted_solve(t, 0.0, b, out, stoepsv_nref,
                                 threadsnumber::checked_num_threads(threads), report);
}

}  // namespace symtoep::toeplitz_cauchy

namespace symtoep::toeplitz_detail {

void shifted_solve(cdvec t, double sigma, cdvec b, dvec out, std::int32_t nref,
                   std::int32_t threads, toeplitz_cauchy::solve_report* report) {
  using toeplitz_cauchy::solve_report;
  const index_t n = t.size();
  toeplitz_cauchy::plan_first(n);
  // The caller's right-hand side (kept for the residuals when out is b) and
  // the column scaled by a power of two: the elimination's numbers then
  // neither overflow nor underflow, and the trust test sees a unit scale.
  // With a shift, the residuals' own column of T − σ·I.
  workspace<double> rhs, column, first, own;
  if (!rhs.allocate_uninitialized(n) || !column.allocate_uninitialized(n) ||
      (sigma != 0.0 && !own.allocate_uninitialized(n)))
    fail_line(failure_kind::memory, "Error in tasks allocation( status = ", 1, ")");
  cdvec t0 = t;
  if (sigma != 0.0) {
    copy(t, own.view());
    own[0] = t[0] - sigma;
    t0 = own.view();
  }
  // With refinement: the first column of the inverse as well, carried by
  // the same elimination, so that the corrections go through the
  // Gohberg–Semencul form (a few transforms each) instead of eliminations.
  const bool refining = nref > 0;
  if (refining && !first.allocate_uninitialized(n))
    fail_line(failure_kind::memory, "Error in tasks allocation( status = ", 1, ")");
  copy(b, rhs.view());
  double scale = 0.0, shift = 1.0;
  if (!scaled_column(t, sigma, column.view(), scale, shift)) {
    // Not finite, or T = 0: nothing to eliminate, no solution.
    for (index_t i = 0; i < n; ++i) out[i] = std::numeric_limits<double>::quiet_NaN();
    if (report != nullptr) {
      // NaN for a column that is not finite (nothing could be measured),
      // ∞ for T = 0 (no x solves it unless b = 0).
      bool finite = std::isfinite(sigma);
      for (index_t i = 0; i < n && finite; ++i) finite = std::isfinite(t[i]);
      *report = solve_report{};
      report->backward_error = finite ? std::numeric_limits<double>::infinity()
                                      : std::numeric_limits<double>::quiet_NaN();
      report->condition = std::numeric_limits<double>::infinity();
    }
    return;
  }
  const bordered_outcome how = bordered_solve(column.view(), scale, rhs.view(), out,
                                              report != nullptr, threads,
                                              refining ? first.view() : dvec());
  for (index_t i = 0; i < n; ++i) out[i] = out[i] * shift;
  std::int32_t steps = 0;
  double be = std::numeric_limits<double>::quiet_NaN();
  if (refining || report != nullptr)
    be = bordered_refine(t0, column.view(), scale, shift, rhs.view(), out, nref, threads, steps,
                         refining ? cdvec(first.view()) : cdvec());
  if (report != nullptr) {
    report->backward_error = be;
    report->refinement_steps = steps;
    report->breakdown = how.breakdown;
    report->pivoted_halves = how.pivoted_halves;
    double xn = 0.0, bn = 0.0;
    for (index_t i = 0; i < n; ++i) {
      xn += out[i] * out[i];
      bn += rhs[i] * rhs[i];
    }
    // ‖T⁻¹‖₂ from below: the probe (for the scaled column, whose inverse is
    // 2^e times larger... divided back by shift⁻¹) and ‖x‖₂/‖b‖₂.
    double inv = how.inverse_norm * shift;
    if (bn > 0.0) inv = std::max(inv, std::sqrt(xn) / std::sqrt(bn));
    report->condition = how.finite && std::isfinite(xn)
                            ? toeplitz_cauchy::row_sum(t0) * inv
                            : std::numeric_limits<double>::infinity();
  }
}

}  // namespace symtoep::toeplitz_detail

namespace symtoep::toeplitz_cauchy {

std::int32_t dtsysv_neg_below(cdvec t, double sigma, on_breakdown mode, count_report* report) {
  const library_guard hold;  // counts from several threads run one after the other
  count_plan::plan p(t, threadsnumber::checked_num_threads());
  return p.below(sigma, mode, report);
}

}  // namespace symtoep::toeplitz_cauchy

namespace symtoep::toeplitz_cauchy {

std::int32_t dtsysv_neg(cdvec t) {
  const std::int32_t c = dtsysv_neg_below(t, 0.0);
  if (c == count_refused)
    write_line(failure_kind::untrusted,
               "dtsysv_neg error: the count with pivoting was not trusted.");
  if (c == count_failed) {
    bool finite = true;
    for (index_t i = 0; i < t.size() && finite; ++i) finite = std::isfinite(t[i]);
    write_line(finite ? failure_kind::breakdown : failure_kind::argument,
               finite ? "dtsysv_neg error: the count with pivoting broke down."
                      : "dtsysv_neg error: an entry of t is not finite.");
  }
  return c;
}

double dtsysv_time() { return tiempo_dtsysv; }

}  // namespace symtoep::toeplitz_cauchy

namespace symtoep::toeplitz_detail {

bool scaled_column(cdvec t, double sigma, dvec w, double& scale, double& shift) noexcept {
  shift = 1.0;
  if (shifted_column(t, sigma, w, scale) != column_kind::usable) return false;
  // The power of two it scaled by, from the largest entry off the diagonal
  // (which the shift leaves alone), or from the diagonal when there is none.
  index_t at = -1;
  double big = 0.0;
  for (index_t k = 1; k < t.size(); ++k)
    if (std::fabs(t[k]) > big) {
      big = std::fabs(t[k]);
      at = k;
    }
  if (at > 0) {
    shift = w[at] / t[at];
  } else {
    const double d = t[0] - sigma;
    shift = d != 0.0 && std::isfinite(d) ? w[0] / d : 1.0;
  }
  return std::isfinite(shift) && shift > 0.0;
}

bordered_outcome bordered_solve(cdvec t, double scale, cdvec b, dvec x, bool probe,
                                std::int32_t threads, dvec first) {
  using toeplitz_cauchy::even_order;
  using toeplitz_cauchy::odd_order;
  bordered_outcome out;
  const index_t n = t.size();
  const index_t m[2] = {odd_order(n), even_order(n)};
  const bool with_first = first.size() == n;
  // Columns: b, then e₁ (with_first), then the probe.
  const int nr = 1 + (with_first ? 1 : 0) + (probe ? 1 : 0);
  const int first_col = 1, probe_col = nr - 1;
  // The right-hand sides and solutions of both halves (nr columns each) and
  // the bordered generators (2n + 2 doubles), whose room serves before and
  // after the elimination as the vector of the transforms (its second n),
  // e₁ (its first n) and the diagonal's transform (all of it).
  toeplitz_cauchy::generator_set g;
  workspace<double> w;
  if (!g.allocate(n) || !w.allocate(static_cast<index_t>(2 * nr + 2) * n + 2))
    fail_line(failure_kind::memory, "Error in tasks allocation( status = ", 1, ")");
  double* const r = w.data();
  double* const y = r + nr * n;
  double* const lg = y + nr * n;
  const dvec v(lg + n, n);
  double* const rh[2] = {r, r + nr * m[0]};
  double* const yh[2] = {y, y + nr * m[0]};
  // c = P·S·b in the split order: the odd-indexed entries of the
  // transform for the odd half, the even-indexed ones for the even half;
  // the division by 2(n+1) makes the two unnormalised transforms act as S.
  const double h = 2.0 * static_cast<double>(n + 1);
  const auto split = [&](cdvec src, double* odd, double* even) {
    copy(src, v);
    dst_lib::dst(v);
    for (index_t i = 0; i < m[0]; ++i) odd[i] = v[2 * i] / h;
    for (index_t i = 0; i < m[1]; ++i) even[i] = v[2 * i + 1] / h;
  };
  // e₁ in the bordered generators' room, free until the elimination.
  const dvec e1(lg, n);
  const auto unit = [&] {
    for (index_t i = 0; i < n; ++i) e1[i] = 0.0;
    e1[0] = 1.0;
  };
  split(b, rh[0], rh[1]);
  if (with_first) {
    unit();
    split(cdvec(e1), rh[0] + first_col * m[0], rh[1] + first_col * m[1]);
  }
  g.build(t, true, dvec(lg, 2 * n + 2));
  const toeplitz_cauchy::generator_scales before(g);
  sine_cauchy::half hs[2];
  g.halves(hs);
  for (int c = 0; c < 2; ++c) {
    hs[c].r = rh[c];
    hs[c].rhs = nr;
    hs[c].probe = probe;
    hs[c].y = yh[c];
    hs[c].lg1 = lg + (c == 0 ? 0 : m[0]);
    hs[c].lg2 = lg + n + (c == 0 ? 0 : m[0]);
  }
  std::int32_t counts[2];
  sine_cauchy::eliminate(n, g.sine_table(), hs, 0.0, counts, threads);
  const bool sure[2] = {before.trusted(g, true, scale), before.trusted(g, false, scale)};
  if (!sure[0] || !sure[1]) {
    // The half that broke down, solved again with pivoting from fresh
    // generators and its right-hand sides made again (e₁'s by a second
    // solve: the pivoted solve carries one right-hand side and the probe).
    out.breakdown = true;
    struct pivoted_task {
      int c, col;
      bool with_probe;
      bool own = false;  // on a copy of the generators (the half's second solve)
      index_t at = 0;    // where its copy starts
    };
    pivoted_task tasks[4];
    int count = 0;
    for (int c = 0; c < 2; ++c)
      if (!sure[c]) tasks[count++] = {c, 0, probe};
    if (with_first)
      for (int c = 0; c < 2; ++c)
        if (!sure[c]) tasks[count++] = {c, first_col, false};
    // The right-hand sides in this thread (the transforms hold the library
    // lock's plans).
    workspace<double> e;
    if (with_first && !e.allocate(n))
      fail_line(failure_kind::memory, "Error in tasks allocation( status = ", 1, ")");
    if (with_first) e[0] = 1.0;
    for (int j = 0; j < count; ++j) {
      const pivoted_task& k = tasks[j];
      double* const yc = yh[k.c] + k.col * m[k.c];
      // split writes the bordered generators' room: e₁ of its own.
      split(k.col == 0 ? b : cdvec(e.view()), lg, lg + m[0]);
      copy(cdvec(lg + (k.c == 0 ? 0 : m[0]), m[k.c]), dvec(yc, m[k.c]));
    }
    for (int c = 0; c < 2; ++c)
      if (!sure[c] && probe)
        for (index_t i = 0; i < m[c]; ++i) yh[c][probe_col * m[c] + i] = 0.0;
    // The solves are independent (each from fresh generators of its half,
    // into columns of its own): side by side on the call's workers when
    // there are several, each half's generators copied for its second
    // solve; else one after the other, the generators made again for each.
    // The same bits either way.
    index_t copies = 0;
    for (int j = 0; j < count; ++j)
      if (j >= 2 || (j == 1 && tasks[1].c == tasks[0].c)) {
        tasks[j].own = true;
        tasks[j].at = copies;
        copies += 4 * m[tasks[j].c];
      }
    const std::int32_t team_size = std::min<std::int32_t>(threads, count);
    workspace<double> spare;
    const bool side_by_side = team_size > 1 && (copies == 0 || spare.allocate_uninitialized(copies));
    const auto solve = [&](const pivoted_task& k, dvec lambda, dvec diag, dvec g1, dvec g2) {
      const index_t mc = m[k.c];
      cauchy_inertia::cauchy_solve_pivoted(
          lambda, diag, g1, g2, dvec(yh[k.c] + k.col * mc, mc),
          k.with_probe ? dvec(yh[k.c] + probe_col * mc, mc) : dvec());
    };
    if (side_by_side) {
      g.build(t, true);
      for (int j = 0; j < count; ++j) {
        if (!tasks[j].own) continue;
        const bool odd = tasks[j].c == 0;
        const index_t mc = m[tasks[j].c];
        copy(cdvec(g.lambda_half(odd)), spare.view(tasks[j].at, mc));
        copy(cdvec(g.diag_half(odd)), spare.view(tasks[j].at + mc, mc));
        copy(cdvec(g.g1_half(odd)), spare.view(tasks[j].at + 2 * mc, mc));
        copy(cdvec(g.g2_half(odd)), spare.view(tasks[j].at + 3 * mc, mc));
      }
      thread_team team(team_size);
      auto item = [&](index_t j) {
        const pivoted_task& k = tasks[j];
        const bool odd = k.c == 0;
        const index_t mc = m[k.c];
        if (k.own)
          solve(k, spare.view(k.at, mc), spare.view(k.at + mc, mc), spare.view(k.at + 2 * mc, mc),
                spare.view(k.at + 3 * mc, mc));
        else
          solve(k, g.lambda_half(odd), g.diag_half(odd), g.g1_half(odd), g.g2_half(odd));
      };
      team.run(count, item);
    } else {
      for (int j = 0; j < count; ++j) {
        const bool odd = tasks[j].c == 0;
        // Fresh generators for each solve: the last one left them reduced.
        g.build(t, true);
        solve(tasks[j], g.lambda_half(odd), g.diag_half(odd), g.g1_half(odd), g.g2_half(odd));
      }
    }
    for (int c = 0; c < 2; ++c)
      if (!sure[c]) ++out.pivoted_halves;
  }
  if (probe)
    for (int c = 0; c < 2; ++c) {
      double sum = 0.0;
      for (index_t i = 0; i < m[c]; ++i) sum += yh[c][probe_col * m[c] + i] * yh[c][probe_col * m[c] + i];
      if (m[c] > 0)
        out.inverse_norm = std::max(out.inverse_norm,
                                    std::sqrt(sum) / std::sqrt(static_cast<double>(m[c])));
      if (!std::isfinite(sum)) out.inverse_norm = std::numeric_limits<double>::infinity();
    }
  // x = S·Pᵀ·y (and the first column of the inverse the same way).
  const auto join = [&](int col, dvec out_vec, bool& finite) {
    for (index_t i = 0; i < m[0]; ++i) v[2 * i] = yh[0][col * m[0] + i];
    for (index_t i = 0; i < m[1]; ++i) v[2 * i + 1] = yh[1][col * m[1] + i];
    dst_lib::dst(v);
    for (index_t i = 0; i < n; ++i) {
      finite = finite && std::isfinite(v[i]);
      out_vec[i] = v[i];
    }
  };
  join(0, x, out.finite);
  if (with_first) {
    bool ok = true;
    join(first_col, first, ok);
  }
  return out;
}

namespace {

// Entries of t beyond which the product by the sum of the band costs more
// than the convolution's three transforms.
constexpr index_t band_limit = 32;

// y = T·x for the residuals of the refinement.  A column with at most
// band_limit non-zero entries is multiplied directly, entry by entry (each
// entry of y with an error of some ε times |T|·|x| of its own row); others
// by the symmetric convolution, whose error is some ε·‖T‖·‖x‖ in every
// entry.  On the (2, −1) matrix with the solution 1 … n the difference is
// everything: the convolution's residual left an error of 3e-6 at order
// 10 000 (κ ≈ n²/2 magnifies it), the direct one none that refinement does
// not remove.
void residual_product(cdvec t, cdvec x, dvec y, std::vector<index_t>& band) {
  const index_t n = t.size();
  band.clear();
  for (index_t k = 1; k < n && static_cast<index_t>(band.size()) <= band_limit; ++k)
    if (t[k] != 0.0) band.push_back(k);
  if (static_cast<index_t>(band.size()) > band_limit) {
    conv_lib::conv(t, x, y);
    return;
  }
  for (index_t i = 0; i < n; ++i) {
    double s = t[0] * x[i];
    for (const index_t k : band) {
      if (i >= k) s += t[k] * x[i - k];
      if (i + k < n) s += t[k] * x[i + k];
    }
    y[i] = s;
  }
}

}  // namespace

double bordered_refine(cdvec t0, cdvec t, double scale, double shift, cdvec b, dvec x,
                       std::int32_t steps, std::int32_t threads, std::int32_t& steps_taken,
                       cdvec first) {
  const index_t n = t0.size();
  steps_taken = 0;
  // A solution that is not finite (T singular, or x beyond the largest
  // double) has no backward error to measure, and nothing to refine.
  for (index_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) return std::numeric_limits<double>::quiet_NaN();
  workspace<double> w;
  if (!w.allocate_uninitialized(3 * n))
    fail_line(failure_kind::memory, "Error in tasks allocation( status = ", 1, ")");
  const dvec r(w.data(), n), dx(w.data() + n, n), best(w.data() + 2 * n, n);
  const double tnorm = toeplitz_cauchy::row_sum(t0);
  double bnorm = 0.0;
  for (index_t i = 0; i < n; ++i) bnorm = std::max(bnorm, std::fabs(b[i]));
  // Backward error of x, leaving its residual in r.
  std::vector<index_t> band;
  const auto backward_error = [&]() {
    residual_product(t0, x, r, band);
    double rn = 0.0, xn = 0.0;
    for (index_t i = 0; i < n; ++i) {
      r[i] = b[i] - r[i];
      rn = std::max(rn, std::fabs(r[i]));
      xn = std::max(xn, std::fabs(x[i]));
    }
    const double den = tnorm * xn + bnorm;
    const double e = den > 0.0 ? rn / den : (rn == 0.0 ? 0.0 : rn);
    // A NaN anywhere makes the error infinite: never the best iterate.
    return std::isnan(e) ? std::numeric_limits<double>::infinity() : e;
  };
  double e = backward_error();
  double best_e = e;
  std::int32_t best_step = 0, last_step = 0;
  if (steps <= 0 || !(e > 0.0) || !std::isfinite(e)) return e;
  copy(cdvec(x), best);
  // The Gohberg–Semencul form of the scaled matrix's inverse from its
  // first column, when it can serve: x(1) not lost beside the column's
  // largest entry (the form divides by it), everything finite.
  workspace<double> spectra;
  double alpha = 0.0;
  bool gs = false;
  if (first.size() == n) {
    double largest = 0.0;
    bool finite = true;
    for (index_t i = 0; i < n; ++i) {
      finite = finite && std::isfinite(first[i]);
      largest = std::max(largest, std::fabs(first[i]));
    }
    index_t len = 2;
    while (len < 2 * n - 1) len *= 2;
    gs = finite && std::fabs(first[0]) >= 2.220446049250313e-12 * largest &&
         spectra.allocate_uninitialized(2 * len);
    if (gs) gokh_sement_lib::gokh_sement_init(first, spectra.view(0, len), spectra.view(len, len),
                                              alpha);
  }
  constexpr double rounding = 16 * std::numeric_limits<double>::epsilon();
  for (std::int32_t s = 1; s <= steps && std::isfinite(e) && e > 0.0; ++s) {
    if (gs) {
      for (index_t i = 0; i < n; ++i) dx[i] = 0.0;  // left so if the form fails
      const index_t len = spectra.size() / 2;
      gokh_sement_lib::gokh_sement_apply(cdvec(spectra.view(0, len)), cdvec(spectra.view(len, len)),
                                         r, alpha, dx);
    } else {
      bordered_solve(t, scale, r, dx, false, threads);
    }
    for (index_t i = 0; i < n; ++i) x[i] = x[i] + dx[i] * shift;
    last_step = s;
    const double next = backward_error();
    const bool halved = next <= 0.5 * e;
    if (next < best_e) {
      best_e = next;
      best_step = s;
      copy(cdvec(x), best);
    }
    e = next;
    if (halved) continue;
    if (gs && best_e > rounding) {
      // The form's corrections stalled above the rounding of the residual:
      // on from the best iterate with eliminations.
      gs = false;
      copy(cdvec(best), x);
      e = backward_error();
      last_step = best_step;
      continue;
    }
    break;
  }
  // A step that did worse is undone: the iterate with the smallest
  // backward error is returned.
  if (best_step != last_step) copy(cdvec(best), x);
  steps_taken = best_step;
  return best_e;
}

}  // namespace symtoep::toeplitz_detail

namespace symtoep::toeplitz_cauchy {

namespace {

// dtsy_inverse_column's work, the solve's condition probe carried only
// when `probe` (a right-hand side of its own: x does not depend on it).
std::int32_t inverse_column_work(cdvec t, double sigma, dvec x, inverse_column_report* report,
                                 std::int32_t workers, bool probe) {
  const library_guard hold;  // the transforms' plan lists are process-wide
  const index_t n = t.size();
  if (n == 0) return 0;
  if (n < 4) {
    write_line(failure_kind::argument,
               "dtsy_inverse_column error: dimension must be greater than 4.");
    return -3;
  }
  if (x.size() != n) {
    write_line(failure_kind::argument, "dtsy_inverse_column error: Dimension error.");
    return -3;
  }
  const std::int32_t threads = threadsnumber::checked_num_threads(workers);
  plan_first(n);
  inverse_column_report local;
  inverse_column_report& rep = report != nullptr ? *report : local;
  rep = inverse_column_report{};
  // e₁, the scaled column of T − σ·I for the solves and the unscaled one
  // for the residuals.
  workspace<double> e1(n), scaled, shifted, own;
  if (!e1.ok() || !scaled.allocate_uninitialized(n) || !shifted.allocate_uninitialized(n) ||
      !own.allocate_uninitialized(n))
    fail_line(failure_kind::memory, "Error in tasks allocation( status = ", 1, ")");
  e1[0] = 1.0;
  double scale = 0.0, shift = 1.0;
  if (!toeplitz_detail::scaled_column(t, sigma, scaled.view(), scale, shift)) {
    for (index_t i = 0; i < n; ++i) x[i] = std::numeric_limits<double>::quiet_NaN();
    rep.inverse_norm = rep.condition = std::numeric_limits<double>::infinity();
    return -1;
  }
  copy(t, shifted.view());
  shifted[0] = t[0] - sigma;
  const toeplitz_detail::bordered_outcome how =
      toeplitz_detail::bordered_solve(scaled.view(), scale, e1.view(), x, probe, threads);
  // The column of the scaled matrix, whose Gohberg–Semencul form corrects
  // it in the refinement.
  copy(cdvec(x), own.view());
  for (index_t i = 0; i < n; ++i) x[i] = x[i] * shift;
  rep.breakdown = how.breakdown;
  rep.pivoted_halves = how.pivoted_halves;
  if (!how.finite) {
    rep.backward_error = rep.inverse_norm = rep.condition =
        std::numeric_limits<double>::infinity();
    return -2;
  }
  std::int32_t steps = 0;
  rep.backward_error = toeplitz_detail::bordered_refine(
      shifted.view(), scaled.view(), scale, shift, e1.view(), x, 2, threads, steps, own.view());
  rep.refinement_steps = steps;
  double xx = 0.0;
  for (index_t i = 0; i < n; ++i) xx += x[i] * x[i];
  rep.inverse_norm = std::max(std::sqrt(xx), how.inverse_norm * shift);
  rep.condition = row_sum(shifted.view()) * rep.inverse_norm;
  return 0;
}

}  // namespace

std::int32_t dtsy_inverse_column(cdvec t, double sigma, dvec x, inverse_column_report* report,
                                 std::int32_t workers) {
  return inverse_column_work(t, sigma, x, report, workers, true);
}

}  // namespace symtoep::toeplitz_cauchy

namespace symtoep::toeplitz_detail {

std::int32_t inverse_column(cdvec t, double sigma, dvec x,
                            toeplitz_cauchy::inverse_column_report* report, std::int32_t threads,
                            bool probe) {
  return toeplitz_cauchy::inverse_column_work(t, sigma, x, report, threads, probe);
}

}  // namespace symtoep::toeplitz_detail
