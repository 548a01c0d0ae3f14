// The driver: checks, work storage in two groups, the factorization of
// T − σI, the start vectors, the coupled iteration, and the eigenpairs
// assembled from the accepted Ritz pairs.  Eigenvectors are written straight
// into the caller's columns: the upper half is V·Z, the lower half its
// reversal (negated for the antisymmetric group).
#include "symtoep/eigensolvers/dtsyeig_nlanc.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/eigensolvers/flip_find.hpp"
#include "symtoep/eigensolvers/split_lanczos.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::eigen_toep {

double tiempo_eigen_toep = 0.0;

namespace {

std::int32_t last_steps = 0;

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
// flipud_m refuses (its line is written).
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
  if (flipud_m(upper, lower) != 0) {
    write_line("Error in flipud_m");
    return false;
  }
  if (sign < 0)
    for (index_t c = 0; c < count; ++c)
      for (index_t r = 0; r < k; ++r) lower(r, c) = -lower(r, c);
  return true;
}

}  // namespace

std::int32_t dtsyeig_nlanc(std::int32_t n, cdvec T, double a, double b,
                           std::int32_t n_autov_in, double tol, dvec autoval, dmat autovec) {
  const library_guard hold;  // the step count is process-wide
  if (n % 2 != 0) {
    write_line("Only problems with even n can be solved!");
    return -1;
  }
  if (T.size() != n) {
    write_line("Array T must be of size n!");
    return -1;
  }
  const std::int64_t wanted = n_autov_in;
  if (autoval.size() < wanted || autovec.rows() * autovec.cols() < std::int64_t{n} * wanted ||
      (wanted >= 1 && autovec.rows() != n)) {
    write_line("Arrays autoval and autovec must be, at least, of size n_autov_in and "
               "n*n_autov_in!");
    return -1;
  }
  // The factorization and solve work on orders 4 and up.
  if (n < 4) {
    write_line("Only problems with n >= 4 can be solved!");
    return -1;
  }
  const index_t k = n / 2;
  const std::int64_t m_max = 2 * wanted + 30;
  // A half space holds at most k independent directions.
  const auto steps_max = static_cast<std::int32_t>(std::clamp<std::int64_t>(m_max, 0, k));
  const index_t sm = std::max<index_t>(steps_max, 1);

  // First group: shifted column, factor, bases, Lanczos vectors, the shared
  // solve, projections, coefficients, dstevr work.
  workspace<double> factor;
  workspace<double> group1(n + 2 * k * sm + 6 * k + 2 * n + 6 * sm + 20 * sm);
  workspace<fint> iwork1(10 * sm);
  if (!group1.ok() || !iwork1.ok() || !factor.allocate_uninitialized(std::int64_t{n} * k)) {
    write_line("Memory allocation error dtsyeig_nlanc 1!");
    return -1;
  }
  // Second group: dstevr support, eigenvalues, eigenvectors, residual
  // estimates and flags of both tridiagonal problems, the reversed half.
  workspace<double> group2(2 * sm * sm + 4 * sm + k + 2 * sm);
  workspace<fint> isuppz(2 * sm);
  workspace<logical> flags(2 * sm);
  if (!group2.ok() || !isuppz.ok() || !flags.ok()) {
    write_line("Memory allocation error dtsyeig_nlanc 2!");
    return -1;
  }

  carver c1{group1.data()};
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

  const double sigma = (a + b) * 0.5;
  copy(T, shifted);
  shifted[0] -= sigma;
  const dmat F = factor.matrix(n, k);
  toeplitz_cauchy::dtsyldl(shifted, F);

  // [q_s; J·q_s] and [q_a; −J·q_a] of unit norm.
  for (process* p : {&s, &an}) {
    random_number(p->q);
    const fint kk = static_cast<fint>(k), one = 1;
    const double scale = 1.0 / std::sqrt(2.0 * ddot_(&kk, p->q.data(), &one, p->q.data(), &one));
    for (index_t i = 0; i < k; ++i) p->q[i] *= scale;
  }
  last_steps = 0;
  if (m_max < 1) return 0;

  pr.F = F;
  pr.sigma = sigma;
  pr.a = a;
  pr.b = b;
  pr.tol = tol;
  pr.wanted = wanted;
  pr.steps_max = steps_max;
  const split_lanczos::result res = split_lanczos::run(pr, s, an);
  last_steps = res.steps;
  switch (res.how) {
    case split_lanczos::outcome::converged: break;
    case split_lanczos::outcome::exhausted: write_line("Restart needed!!!"); return -3;
    default: return -2;  // the line is written
  }

  keep_nearest(s, an, sigma, wanted);
  std::int64_t cs = 0, ca = 0;
  for (fint i = 0; i < s.m; ++i) cs += is_true(s.c[i]) ? 1 : 0;
  for (fint i = 0; i < an.m; ++i) ca += is_true(an.c[i]) ? 1 : 0;
  workspace<std::int32_t> idx(cs + ca);
  workspace<double> zsel(std::int64_t{res.steps} * std::max<std::int64_t>(cs, ca));
  if (!idx.ok() || !zsel.ok()) {
    write_line("Memory allocation error!");
    return -1;
  }
  const vec_view<std::int32_t> idx_s = idx.view(0, cs), idx_a = idx.view(cs, ca);
  if (find(vec_view<const logical>(s.c.data(), s.m), idx_s) != 0 ||
      find(vec_view<const logical>(an.c.data(), an.m), idx_a) != 0) {
    write_line("Error in find!");
    return -2;
  }
  for (index_t i = 0; i < cs; ++i) autoval[i] = s.theta[idx_s[i] - 1];
  for (index_t i = 0; i < ca; ++i) autoval[cs + i] = an.theta[idx_a[i] - 1];
  const dmat zs = zsel.matrix(res.steps, std::max<std::int64_t>(cs, ca));
  if (!assemble(s, res.steps, idx_s, zs, autovec, 0, 1.0) ||
      !assemble(an, res.steps, idx_a, zs, autovec, cs, -1.0))
    return -2;
  return static_cast<std::int32_t>(cs + ca);
}

std::int32_t dtsyeig_nlanc_steps() {
  const library_guard hold;
  return last_steps;
}

double eigen_toep_time() { return tiempo_eigen_toep; }

}  // namespace symtoep::eigen_toep
