// Step j of both processes: one shared solve, the split into symmetric and
// antisymmetric parts, the three-term recurrence, then full
// reorthogonalization in the half length (classical Gram–Schmidt, a second
// pass when the first removed more than reorth_threshold).  The tridiagonal
// problems are solved only at the tests, every fifth step from step 10 on.
//
// Two situations are handled that the bare recurrence would get wrong:
//  - an invariant subspace (β(j) at rounding level): the next vector is a
//    fresh random one orthogonalized against the basis and β(j) becomes 0,
//    so the tridiagonal matrix splits and every Ritz value stays exact;
//  - more steps than the half dimension k allows: the caller caps
//    steps_max at k, where the basis spans the whole half space.
#include "symtoep/eigensolvers/split_lanczos.hpp"

#include <cmath>
#include <limits>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/eigensolvers/flip_find.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::eigen_toep::split_lanczos {

namespace {

using blas::fint;

constexpr double reorth_threshold = 1.4901161193847656e-07;  // 1.25·2⁻²³
constexpr double abstol_factor = 0.009999999776482582;       // 0.01 in single precision
// β below this many rounding units of the tridiagonal's norm is noise: the
// basis spans an invariant subspace.
constexpr double breakdown_units = 64.0;

double dot(cdvec x, cdvec y) {
  const fint n = static_cast<fint>(x.size()), one = 1;
  return ddot_(&n, x.data(), &one, y.data(), &one);
}

// w = w − 2·V(:, 1..j)·(V(:, 1..j)ᵀ·w); returns ‖V(:, 1..j)ᵀ·w‖ of the pass.
double project_out(const process& p, std::int32_t j, dvec w) {
  const fint k = static_cast<fint>(p.V.rows()), jj = j, ld = static_cast<fint>(p.V.ld()),
             one = 1;
  const double d_one = 1.0, zero = 0.0, m_two = -2.0;
  dgemv_("T", &k, &jj, &d_one, p.V.data(), &ld, w.data(), &one, &zero, p.h.data(), &one, 1);
  const double eta = dnrm2_(&jj, p.h.data(), &one);
  dgemv_("N", &k, &jj, &m_two, p.V.data(), &ld, p.h.data(), &one, &d_one, w.data(), &one, 1);
  return eta;
}

// Steps 6–8 and the first projection pass for one process; returns η.
double recur(process& p, std::int32_t j) {
  const index_t k = p.q.size();
  const double al = 2.0 * dot(p.w, p.q);
  p.alpha[j - 1] = al;
  for (index_t i = 0; i < k; ++i) p.w[i] = p.w[i] - al * p.q[i];
  if (j >= 2) {
    const double be = p.beta[j - 2];
    for (index_t i = 0; i < k; ++i) p.w[i] = p.w[i] - be * p.q_prev[i];
  }
  return project_out(p, j, p.w);
}

// Largest Gershgorin radius of the leading j × j tridiagonal (β(j) aside).
double tridiagonal_norm(const process& p, std::int32_t j) {
  double norm = 0.0;
  for (std::int32_t i = 0; i < j; ++i) {
    double row = std::fabs(p.alpha[i]);
    if (i > 0) row += std::fabs(p.beta[i - 1]);
    if (i + 1 < j) row += std::fabs(p.beta[i]);
    if (row > norm) norm = row;
  }
  return norm;
}

// Steps 10–11: the new β and q.  An exhausted Krylov space continues with
// a random direction orthogonal to the basis, with β(j) = 0; after the last
// step no new direction is needed.
void advance(process& p, std::int32_t j, bool last) {
  const index_t k = p.q.size();
  double be = std::sqrt(2.0 * dot(p.w, p.w));
  if (be <= breakdown_units * std::numeric_limits<double>::epsilon() * tridiagonal_norm(p, j)) {
    p.beta[j - 1] = 0.0;
    if (last) return;
    random_number(p.w);
    for (index_t i = 0; i < k; ++i) p.w[i] -= 0.5;
    project_out(p, j, p.w);
    project_out(p, j, p.w);
    const double scale = std::sqrt(2.0 * dot(p.w, p.w));
    for (index_t i = 0; i < k; ++i) p.w[i] = p.w[i] / scale;
    be = 1.0;  // w already has unit full-length norm
  } else {
    p.beta[j - 1] = be;
  }
  for (index_t i = 0; i < k; ++i) {
    p.q_prev[i] = p.q[i];
    p.q[i] = p.w[i] / be;
  }
}

bool finite_coefficients(const process& p, std::int32_t j) {
  for (std::int32_t i = 0; i < j; ++i)
    if (!std::isfinite(p.alpha[i]) || !std::isfinite(p.beta[i])) return false;
  return true;
}

// Tridiagonal eigenproblem of one process at step j, the residual
// estimates, the Ritz values and the flags; returns the accepted count, or
// −1 when dstevr fails (its INFO in `info`).
std::int64_t test_process(problem& pr, process& p, std::int32_t j, fint& info_out) {
  for (std::int32_t i = 0; i < j; ++i) {
    pr.d[i] = p.alpha[i];
    pr.e[i] = p.beta[i];
  }
  const fint jj = j, ldz = static_cast<fint>(p.Z.ld()), zero_i = 0;
  const fint lwork = static_cast<fint>(pr.work.size()), liwork = static_cast<fint>(pr.iwork.size());
  const double zero = 0.0, abstol = pr.tol * abstol_factor;
  fint info = 0;
  dstevr_("V", "A", &jj, pr.d.data(), pr.e.data(), &zero, &zero, &zero_i, &zero_i, &abstol,
          &p.m, p.theta.data(), p.Z.data(), &ldz, pr.isuppz.data(), pr.work.data(), &lwork,
          pr.iwork.data(), &liwork, &info, 1, 1);
  if (info != 0) {
    info_out = info;
    return -1;
  }
  double theta_max = 0.0;
  for (fint i = 0; i < p.m; ++i) theta_max = std::fmax(theta_max, std::fabs(p.theta[i]));
  p.theta_max = theta_max;
  const double be = p.beta[j - 1];
  std::int64_t accepted = 0;
  for (fint i = 0; i < p.m; ++i) {
    p.rho[i] = std::fabs(be * p.Z(j - 1, i)) / theta_max;
    p.theta[i] = pr.sigma + 1.0 / p.theta[i];
    const bool ok = pr.a <= p.theta[i] && p.theta[i] < pr.b && p.rho[i] < pr.tol;
    p.c[i] = ok ? logical_true : logical_false;
    accepted += ok ? 1 : 0;
  }
  return accepted;
}

result finish(result r, outcome how, std::int32_t steps) {
  r.how = how;
  r.steps = steps;
  return r;
}

}  // namespace

result run(problem& pr, process& s, process& a, const detail::iteration_observer& progress) {
  result res;
  const index_t k = s.q.size();
  const dvec lower_y = pr.y.segment(k, k);
  const cdvec lower_z = pr.z.segment(k, k);
  for (std::int32_t j = 1; j <= pr.steps_max; ++j) {
    copy(cdvec(s.q), s.V.col(j - 1));
    copy(cdvec(a.q), a.V.col(j - 1));

    // y = [q_s; J·q_s] + [q_a; −J·q_a].
    for (index_t i = 0; i < k; ++i) {
      pr.y[i] = s.q[i] + a.q[i];
      pr.r[i] = s.q[i] - a.q[i];
    }
    if (flipud_v(pr.r, lower_y) != 0) return finish(res, outcome::reversal_failure, j);
    if (j == 1 && pr.choose) {
      toeplitz_cauchy::dtsysv(pr.op->factor, pr.z, pr.y, std::nullopt, std::nullopt, nullptr,
                              pr.op->threads);
      res.first =
          detail::choose_refinement(*pr.op, pr.y, pr.z, pr.trigger, pr.target, pr.min_refine);
      res.solves += 1 + res.first.steps;
      pr.op->refine = res.first.steps;
      if (!res.first.usable && pr.may_fail) {
        res.how = outcome::inaccurate;
        res.steps = j;
        return res;
      }
    } else {
      res.solves += detail::apply(*pr.op, pr.y, pr.z);
    }
    if (flipud_v(lower_z, pr.r) != 0) return finish(res, outcome::reversal_failure, j);
    // Symmetric part (z + J·z)/2 and antisymmetric part (z − J·z)/2, upper halves.
    for (index_t i = 0; i < k; ++i) {
      s.w[i] = (pr.r[i] + pr.z[i]) * 0.5;
      a.w[i] = pr.z[i] - s.w[i];
    }
    const double eta_s = recur(s, j);
    const double eta_a = recur(a, j);
    if (eta_s > reorth_threshold) project_out(s, j, s.w);
    if (eta_a > reorth_threshold) project_out(a, j, a.w);
    advance(s, j, j == pr.steps_max);
    advance(a, j, j == pr.steps_max);

    if (!((j % 5 == 0 && j >= 10) || j == pr.steps_max)) continue;
    if (!finite_coefficients(s, j) || !finite_coefficients(a, j))
      return finish(res, outcome::not_finite, j);
    const std::int64_t cs = test_process(pr, s, j, res.lapack_info);
    if (cs < 0) return finish(res, outcome::tridiagonal_failure, j);
    const std::int64_t ca = test_process(pr, a, j, res.lapack_info);
    if (ca < 0) {
      res.antisymmetric = true;
      return finish(res, outcome::tridiagonal_failure, j);
    }
    if (progress) progress(j, static_cast<std::int32_t>(cs + ca), res.solves);
    if (cs + ca >= pr.wanted) return finish(res, outcome::converged, j);
  }
  return finish(res, outcome::exhausted, pr.steps_max);
}

std::int32_t check_pairs(process& s, process& a, std::int32_t steps, cdvec t, double sigma,
                         double bound, dvec y, dvec z, double& worst) {
  const index_t k = s.V.rows();
  std::int32_t over = 0;
  worst = 0.0;
  for (process* p : {&s, &a}) {
    const double sign = p == &s ? 1.0 : -1.0;
    for (fint i = 0; i < p->m; ++i) {
      if (!is_true(p->c[i])) continue;
      const fint kk = static_cast<fint>(k), js = steps, ld = static_cast<fint>(p->V.ld()), one = 1;
      const double d_one = 1.0, zero = 0.0;
      dgemv_("N", &kk, &js, &d_one, p->V.data(), &ld, &p->Z(0, i), &one, &zero, y.data(), &one,
             1);
      for (index_t r = 0; r < k; ++r) y[2 * k - 1 - r] = sign * y[r];
      const double lambda = p->theta[i];
      const double res = detail::pair_residual(t, lambda, y, z);
      const double allowed = bound * std::max(1.0, p->theta_max * std::fabs(lambda - sigma));
      if (res <= allowed) {
        worst = std::max(worst, res);
      } else {  // NaN too
        p->c[i] = logical_false;
        ++over;
      }
    }
  }
  return over;
}

}  // namespace symtoep::eigen_toep::split_lanczos
