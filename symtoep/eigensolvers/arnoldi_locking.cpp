// The restarted shift-and-invert Arnoldi iteration with locking, and the
// eigenpairs from the locked Schur form.
//
// A = (T − σI)⁻¹ is applied by one solve with the fixed factor.  Within a
// cycle, W(:, 1:j) is an orthonormal Krylov basis whose first p columns
// repeat the locked vectors V(:, 1:p), and H(1:j+1, 1:j) its Arnoldi
// matrix, with H(1:p, 1:p) = S and H(p+1, 1:p) = 0: the locked part is an
// invariant subspace, and only the active block H(p+1:j, p+1:j) is
// brought to Schur form at the checkpoints.  Its leading converged Schur
// vectors span an invariant subspace of the block, so they can be locked
// as they are; a leading converged value that is not followed by its 2×2
// partner would not, and waits.  A cycle ends when a value outside (a, b]
// has converged and no value inside is still on its way, but not while a
// converged value inside lies behind the leading converged run: the
// restart would discard it, and the next cycle would have to find it anew.
// The iteration ends when a cycle finds nothing inside — or, with a count
// of a slightly widened interval, as soon as the locked block is proved to
// hold all of its eigenvalues (count_proves_complete), a cycle earlier.
//
// Ritz values of A are μ; those of T are σ + 1/μ.  The residual estimate
// of Schur vector i is |H(j+1, j)·Z(q, i)| relative to its own |μ_i|: a
// residual r of A·v = μ·v is one of (T − σI)·r/μ for T, so r ≤ tol·|μ|
// bounds T's residual by tol·‖T − σI‖ wherever λ lies.  (Relative to the
// largest |μ| instead, the bound would grow by max|μ|/|μ_i|, without limit
// for a shift near an eigenvalue.)  For the same reason a step breaks down
// when its remainder is below tol times the norm of that step's A·w, not
// of the largest one seen (ν): then a breakdown and the convergence of the
// Ritz vector it leaves agree, and a restart from a vector that is nearly
// an eigenvector locks it instead of breaking down again.
#include "symtoep/eigensolvers/arnoldi_locking.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/eigensolvers/orthogonalization.hpp"
#include "symtoep/utilities/m_mrgrnk.hpp"

namespace symtoep::eigen_toep::detail {

namespace {

using clock_type = std::chrono::steady_clock;

double since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// σ + 1/μ for μ = wr + i·wi.  μ = 0 (an operator value that underflowed,
// or a zero block) belongs to no finite eigenvalue of T: +∞, outside every
// interval, instead of a division by zero.
void shift_back(double sigma, double wr, double wi, double& re, double& im) {
  const double m2 = wr * wr + wi * wi;
  if (m2 == 0.0) {
    re = std::numeric_limits<double>::infinity();
    im = 0.0;
    return;
  }
  const double d = 1.0 / m2;
  re = sigma + wr * d;
  im = -wi * d;
}

bool in_interval(double a, double b, double x) { return a < x && x <= b; }

// Copies the r × c block at src (leading dimension lds) to dst (ldd).
void copy_block(const double* src, index_t lds, double* dst, index_t ldd, index_t r, index_t c) {
  for (index_t j = 0; j < c; ++j) std::memcpy(dst + j * ldd, src + j * lds, sizeof(double) * r);
}

blas::fint fi(index_t v) { return static_cast<blas::fint>(v); }

// Why the pairs of the locked block could not be formed.
enum class stage_status { ok, no_memory_4, no_memory_5, schur_failed };

dtsyeig_failure failure_of(stage_status st) {
  switch (st) {
    case stage_status::ok: break;
    case stage_status::no_memory_4: return dtsyeig_failure::no_memory_4;
    case stage_status::no_memory_5: return dtsyeig_failure::no_memory_5;
    case stage_status::schur_failed: return dtsyeig_failure::schur_failed;
  }
  return dtsyeig_failure::none;
}

// The p locked vectors' Schur form S (leading p × p of an ncv × ncv array,
// read only) made symmetric: its eigenvalues, shifted back to T (lambda,
// p entries), and its eigenvectors (r, p × p).
//
// T is symmetric, and so is V^T·Op·V but for the solves' rounding: its
// entries above the diagonal are those of the Schur form, the ones below
// are their mirror (the form's zeros there are only the locking's
// neglect), and a 2×2 block's two off-diagonal entries are averaged.  The
// symmetric matrix gives eigenvectors orthonormal to rounding, so pairs of
// close eigenvalues stay orthogonal however accurate the solves were; the
// residual check of the final stage still judges each pair against T.
stage_status symmetric_block(const arnoldi_problem& pb, index_t p, const double* S,
                             workspace<double>& lambda, workspace<double>& r) {
  const index_t ncv = pb.ncv;
  workspace<double> wr(p), work(3 * p);
  if (!wr.ok() || !r.allocate(p * p) || !work.ok()) return stage_status::no_memory_4;
  for (index_t j = 0; j < p; ++j) {
    for (index_t i = 0; i < j; ++i) {
      const double above = S[i + j * ncv];
      const double below = i + 1 == j ? S[j + i * ncv] : 0.0;
      r[i + j * p] = below != 0.0 ? 0.5 * (above + below) : above;
    }
    r[j + j * p] = S[j + j * ncv];
  }
  const blas::fint bp = fi(p), lwork = fi(3 * p);
  blas::fint info = 0;
  dsyev_("V", "U", &bp, r.data(), &bp, wr.data(), work.data(), &lwork, &info, 1, 1);
  if (info != 0) return stage_status::schur_failed;
  if (!lambda.allocate(p)) return stage_status::no_memory_5;
  double im = 0.0;
  for (index_t k = 0; k < p; ++k) shift_back(pb.sigma, wr[k], 0.0, lambda[k], im);
  return stage_status::ok;
}

// The eigenpairs of T from the locked block whose values λ satisfy
// keep(λ): their values ascending, their vectors V·r(:, k) in the first
// columns of W, their residuals ‖T·v − λ·v‖₂ (one convolution each).
struct ritz_pairs {
  workspace<double> vals, res;
  index_t count = 0;
};

template <class Keep>
void form_pairs(const arnoldi_problem& pb, index_t p, const double* V, const double* lambda,
                const double* r, double* W, Keep keep, ritz_pairs& out) {
  const index_t n = pb.n;
  out.count = 0;
  workspace<std::int32_t> idx(p), ranks(p);
  workspace<double> vals(p);
  if (!idx.ok() || !ranks.ok() || !vals.ok() || !out.vals.allocate(p) || !out.res.allocate(p))
    fail_line(failure_kind::memory, "Error allocating memory in misptarn");
  index_t count = 0;
  for (index_t k = 0; k < p; ++k)
    if (keep(lambda[k])) idx[count++] = static_cast<std::int32_t>(k);
  if (count == 0) return;
  for (index_t k = 0; k < count; ++k) vals[k] = lambda[idx[k]];
  m_mrgrnk::d_mrgrnk(vals.view(0, count), ranks.view(0, count));

  workspace<double> y(p * count);
  if (!y.ok()) fail_line(failure_kind::memory, "Error allocating memory in misptarn");
  for (index_t k = 0; k < count; ++k) {
    const index_t src = idx[ranks[k] - 1];
    std::memcpy(y.data() + k * p, r + src * p, sizeof(double) * p);
    out.vals[k] = vals[ranks[k] - 1];
  }
  const blas::fint bn = fi(n), bc = fi(count), bp = fi(p), ldv = fi(n);
  const double one = 1.0, zero = 0.0;
  dgemm_("N", "N", &bn, &bc, &bp, &one, V, &ldv, y.data(), &bp, &zero, W, &ldv, 1, 1);
  // The Ritz estimates measured the computed operator, not T: each pair's
  // residual for T itself decides whether it is returned.
  for (index_t k = 0; k < count; ++k)
    out.res[k] = pair_residual(pb.t, out.vals[k], cdvec(W + k * n, n), pb.x);
  out.count = count;
}

// How many of the p locked values (the diagonal of their Schur form,
// shifted back) lie in the counted interval (count_lo, count_hi).
index_t locked_in_count(const arnoldi_problem& pb, index_t p, const double* S) {
  index_t k = 0;
  for (index_t i = 0; i < p; ++i) {
    double re = 0.0, im = 0.0;
    shift_back(pb.sigma, S[i + i * pb.ncv], 0.0, re, im);
    k += pb.count_lo < re && re < pb.count_hi ? 1 : 0;
  }
  return k;
}

// Whether the count proves that the p locked vectors hold every eigenvalue
// of T in (count_lo, count_hi), so that no cycle more can add a pair to
// (a, b].  On true, `pairs` holds the pairs counted (their vectors in W),
// a superset of those in (a, b]; the final stage takes them from there.
//
// The proof.  Let Y be the k vectors of the pairs whose values θ lie in
// (count_lo + margin, count_hi − margin), Θ = diag(θ), R = T·Y − Y·Θ, and
// δ = ‖YᵀY − I‖_F (rounding; measured here).  Q = Y·(YᵀY)^(−1/2) is
// orthonormal, and T·Q − Q·Θ = R·H + Y·(Θ·H − H·Θ) with H = (YᵀY)^(−1/2),
// so ρ = ‖T·Q − Q·Θ‖₂ ≤ ‖R‖_F/√(1 − δ) + 2·√(1 + δ)·max|θ|·δ/(1 − δ).
// The eigenvalues of QᵀTQ lie within ρ of k eigenvalues of T, counted with
// their multiplicity (Kahan's theorem for a symmetric matrix), and within
// ‖Qᵀ(T·Q − Q·Θ)‖₂ ≤ ρ of the θ (Weyl): each θ is within e = 2ρ of its own
// eigenvalue of T, k distinct ones in all.  With e ≤ value_budget = margin
// − (the counts' error), those k eigenvalues lie inside the counted
// interval far enough from its ends for the counts to have seen them, so
// k ≤ counted; k = counted leaves no eigenvalue of the counted interval
// (which holds (a, b] with room to spare) outside the locked space.
bool count_proves_complete(const arnoldi_problem& pb, index_t p, const double* V, const double* S,
                           double* W, ritz_pairs& pairs) {
  pairs.count = 0;
  if (pb.counted < 0 || p < pb.counted) return false;
  if (p == 0) return true;  // counted is 0
  workspace<double> lambda, r;
  // A failure here is the final stage's to report.
  if (symmetric_block(pb, p, S, lambda, r) != stage_status::ok) return false;
  const double lo = pb.count_lo + pb.margin, hi = pb.count_hi - pb.margin;
  const auto keep = [&](double x) { return lo < x && x < hi; };
  index_t k = 0;
  for (index_t i = 0; i < p; ++i) k += keep(lambda[i]) ? 1 : 0;
  // More than the count would contradict it: no proof either way.
  if (k != pb.counted) return false;
  if (k == 0) return true;
  form_pairs(pb, p, V, lambda.data(), r.data(), W, keep, pairs);
  // Each residual is taken half the bound larger than measured: far above
  // the rounding of the product that formed it (a few ε·‖T‖ times log n).
  double r2 = 0.0, big = 0.0;
  for (index_t i = 0; i < k; ++i) {
    if (!(pairs.res[i] <= pb.residual_bound)) return false;  // NaN fails too
    const double ri = pairs.res[i] + 0.5 * pb.residual_bound;
    r2 += ri * ri;
    big = std::max(big, std::abs(pairs.vals[i]));
  }
  workspace<double> g(k * k);
  if (!g.ok()) return false;
  const blas::fint bn = fi(pb.n), bk = fi(k);
  const double one = 1.0, zero = 0.0;
  dgemm_("T", "N", &bk, &bk, &bn, &one, W, &bn, W, &bn, &zero, g.data(), &bk, 1, 1);
  double d2 = 0.0;
  for (index_t j = 0; j < k; ++j)
    for (index_t i = 0; i < k; ++i) {
      const double e = g[i + j * k] - (i == j ? 1.0 : 0.0);
      d2 += e * e;
    }
  const double delta = std::sqrt(d2);
  if (!(delta <= 0.5)) return false;
  // The residuals were measured per unit vector: ‖R‖_F ≤ √(1 + δ)·√r2.
  const double rho = std::sqrt(r2) * std::sqrt((1.0 + delta) / (1.0 - delta)) +
                     2.0 * std::sqrt(1.0 + delta) * big * delta / (1.0 - delta);
  return 2.0 * rho <= pb.value_budget;
}

// The eigenpairs of T in (a, b] from the p locked vectors and their Schur
// form S; W, free by now, takes the eigenvectors before they are checked.
// `ready`: the pairs a proof by the count has already formed (vectors in
// W), or null.  Returns the number of pairs whose residual is above the
// bound (0 after a failure, whose line is written).
std::int32_t final_stage(const arnoldi_problem& pb, index_t p, const double* V, const double* S,
                         double* W, bool finished, const ritz_pairs* ready, dmat autovec,
                         dvec autoval, std::int32_t& n_autov) {
  const index_t n = pb.n;
  n_autov = 0;
  if (p == 0) return 0;
  ritz_pairs own;
  if (ready == nullptr) {
    workspace<double> lambda, r;
    const stage_status st = symmetric_block(pb, p, S, lambda, r);
    if (st != stage_status::ok) {
      pb.info->failure = failure_of(st);
      return 0;
    }
    form_pairs(pb, p, V, lambda.data(), r.data(), W,
               [&](double x) { return in_interval(pb.a, pb.b, x); }, own);
  }
  const ritz_pairs& pairs = ready != nullptr ? *ready : own;
  // Ascending: the pairs in (a, b] are pairs k0 … k1 − 1.
  index_t k0 = 0;
  while (k0 < pairs.count && !(pairs.vals[k0] > pb.a)) ++k0;
  index_t k1 = k0;
  while (k1 < pairs.count && pairs.vals[k1] <= pb.b) ++k1;
  if (k1 == k0) return 0;  // every locked value lies outside (a, b]

  std::int32_t over = 0;
  for (index_t k = k0; k < k1; ++k)
    if (!(pairs.res[k] <= pb.residual_bound)) ++over;  // NaN is above too
  dtsyeig_info& rec = *pb.info;
  rec.rejected = over;
  if (over > 0 && pb.retry) return over;
  rec.worst_residual = 0.0;
  index_t kept = 0;
  for (index_t k = k0; k < k1; ++k) {
    if (!(pairs.res[k] <= pb.residual_bound)) continue;
    rec.worst_residual = std::max(rec.worst_residual, pairs.res[k]);
    autoval[kept] = pairs.vals[k];
    copy(cdvec(W + k * n, n), autovec.col(kept));
    ++kept;
  }
  // Pairs left out make the answer one that may be incomplete, as the
  // restart limit does.
  n_autov = static_cast<std::int32_t>(finished && over == 0 ? kept : -kept);
  return over;
}

}  // namespace

std::int32_t misptarn(const arnoldi_problem& pb, dmat autovec, dvec autoval,
                      std::int32_t& n_autov) {
  dtsyeig_info& info = *pb.info;
  const index_t n = pb.n, ncv = pb.ncv, ldh = ncv + 1;
  n_autov = 0;

  workspace<double> v_store, s_store, w_store, h_store;
  if (!v_store.allocate(n * ncv) || !s_store.allocate(ncv * ncv) ||
      !w_store.allocate(n * (ncv + 2)) || !h_store.allocate(ldh * ncv))
    stop(failure_kind::memory, "Error assignant memoria en dtsyeig");
  double* const V = v_store.data();
  double* const S = s_store.data();
  double* const W = w_store.data();
  double* const H = h_store.data();

  workspace<double> q_store(ncv * ncv), wr(ncv), wi(ncv), z_store(ncv * ncv), work(3 * ncv),
      theta(2 * ncv), rho(ncv);
  workspace<logical> flags(4 * ncv);
  if (!q_store.ok() || !wr.ok() || !wi.ok() || !z_store.ok() || !work.ok() || !theta.ok() ||
      !rho.ok() || !flags.ok()) {
    info.failure = dtsyeig_failure::no_memory_3;
    return 0;
  }
  double* const Q = q_store.data();
  double* const Z = z_store.data();
  double* const th_re = theta.data();
  double* const th_im = theta.data() + ncv;
  logical* const conv_out = flags.data();
  logical* const active = flags.data() + ncv;
  logical* const converged = flags.data() + 2 * ncv;
  logical* const inside = flags.data() + 3 * ncv;

  // Schur forms from the tenth step of a cycle on, then every c_step steps.
  const index_t c_step = static_cast<index_t>(std::ceil(4000.0f / static_cast<float>(n)));
  const double a = pb.a, b = pb.b, tol = pb.tol;
  const cdmat vmat(V, n, ncv, n), wmat(W, n, ncv + 2, n);

  // The first start vector is random, as every restart after a lock is.
  // The vector of ones would be symmetric (v(i) = v(n+1−i)), and so is T
  // about its centre: the ones' Krylov space holds only the symmetric
  // eigenvectors, and a first cycle from it can find only half of the
  // eigenpairs; the rest would wait for the random restarts.
  index_t p = 0;
  bool finished = false;
  // The pairs of a proof by the count, for the final stage.
  ritz_pairs proved;
  const ritz_pairs* ready = nullptr;
  info.stopped_by_count = false;
  info.short_of_count = false;
  // No eigenvalue in the counted interval: none in (a, b] to look for.
  if (pb.counted == 0 && pb.maxit >= 1) {
    finished = true;
    info.stopped_by_count = true;
    ready = &proved;
  } else {
    random_number(pb.v);
  }

  for (std::int32_t cycle = 1; !finished && cycle <= pb.maxit; ++cycle) {
    info.cycles = cycle;
    auto t0 = clock_type::now();
    eigen_toep::pdegrmsc(pb.v, vmat, static_cast<std::int32_t>(n), static_cast<std::int32_t>(p),
                         pb.w, pb.h);
    // A start vector inside the locked space has no direction of its own
    // (q = 0): a random one has, as long as p < n.
    for (int tries = 0; !(pb.h[p] > 0.0) && tries < 3; ++tries) {
      random_number(pb.v);
      eigen_toep::pdegrmsc(pb.v, vmat, static_cast<std::int32_t>(n),
                           static_cast<std::int32_t>(p), pb.w, pb.h);
    }
    if (!(pb.h[p] > 0.0)) {
      info.time_orth += since(t0);
      finished = true;
      break;
    }
    std::memcpy(W, V, sizeof(double) * n * p);
    copy(cdvec(pb.w), dvec(W + p * n, n));
    index_t nw = p + 1;
    info.time_orth += since(t0);

    t0 = clock_type::now();
    copy_block(S, ncv, H, ldh, p, p);
    for (index_t c = 0; c < p; ++c) H[p + c * ldh] = 0.0;

    index_t kc = std::min(p + 10, ncv);
    bool stop_cycle = false;
    index_t q = 0;
    info.time_schur += since(t0);

    for (index_t j = p + 1; j <= ncv; ++j) {
      // x = A·W(:, j); then column j of H and the next basis vector.
      t0 = clock_type::now();
      info.solves += apply(*pb.op, cdvec(W + (j - 1) * n, n), pb.x);
      info.time_solve += since(t0);

      t0 = clock_type::now();
      eigen_toep::pdegrmsc(pb.x, wmat, static_cast<std::int32_t>(n),
                           static_cast<std::int32_t>(nw), pb.w, pb.h);
      for (index_t i = 0; i < j; ++i) H[i + (j - 1) * ldh] = pb.h[i];
      double hn = 0.0;
      for (index_t i = 0; i <= nw; ++i) hn += pb.h[i] * pb.h[i];
      hn = std::sqrt(hn);  // ‖A·W(:, j)‖
      const double hnext = pb.h[j];
      if (tol * hn > hnext) {
        // The Krylov space is numerically invariant: the cycle ends here.
        kc = j;
        stop_cycle = true;
      } else {
        copy(cdvec(pb.w), dvec(W + nw * n, n));
        ++nw;
      }
      for (index_t c = 0; c + 1 < j; ++c) H[j + c * ldh] = 0.0;
      H[j + (j - 1) * ldh] = hnext;
      info.time_orth += since(t0);

      if (j == kc) {
        t0 = clock_type::now();
        q = j - p;
        copy_block(H + p + p * ldh, ldh, Q, ncv, q, q);
        const blas::fint bq = fi(q), ld = fi(ncv), lwork = fi(3 * ncv);
        blas::fint sdim = 0, status = 0;
        dgees_("V", "N", nullptr, &bq, Q, &ld, &sdim, wr.data(), wi.data(), Z, &ld, work.data(),
               &lwork, flags.data(), &status, 1, 1);
        ++info.schur_forms;
        if (status != 0) {
          info.time_schur += since(t0);
          info.failure = dtsyeig_failure::schur_failed;
          return 0;
        }
        bool any_out = false, any_active = false;
        const double hlast = H[j + (j - 1) * ldh];
        for (index_t i = 0; i < q; ++i) {
          shift_back(pb.sigma, wr[i], wi[i], th_re[i], th_im[i]);
          rho[i] = std::abs(hlast * Z[(q - 1) + i * ncv]) / std::hypot(wr[i], wi[i]);
          const bool in = in_interval(a, b, th_re[i]);
          conv_out[i] = (!in && rho[i] <= 1e-5) ? logical_true : logical_false;
          active[i] = (in && rho[i] > tol && std::abs(Z[i * ncv]) > 100.0 * tol) ? logical_true
                                                                                  : logical_false;
          any_out = any_out || is_true(conv_out[i]);
          any_active = any_active || is_true(active[i]);
        }
        // A converged value inside (a, b] behind the leading converged run
        // would not be locked, and the restart would throw it away: the
        // cycle goes on until the run reaches it (or the cycle's end).
        index_t lead = 0;
        while (lead < q && rho[lead] <= tol) ++lead;
        if (lead > 0 && lead < q && Q[lead + (lead - 1) * ncv] != 0.0) --lead;
        bool stranded = false;
        for (index_t i = lead; i < q; ++i)
          stranded = stranded || (rho[i] <= tol && in_interval(a, b, th_re[i]));
        stop_cycle = stop_cycle || (any_out && !any_active && !stranded);
        kc = std::min(kc + c_step, ncv);
        info.time_schur += since(t0);
      }
      if (stop_cycle) break;
    }

    // Lock the leading converged Schur vectors, then choose the restart.
    t0 = clock_type::now();
    index_t m = 0;
    for (index_t i = 0; i < q; ++i) converged[i] = rho[i] <= tol ? logical_true : logical_false;
    while (m < q && is_true(converged[m])) ++m;
    if (m > 0 && m < q && Q[m + (m - 1) * ncv] != 0.0) --m;  // keep a 2×2 block whole
    const index_t p0 = p;
    if (m >= 1) {
      const double one = 1.0, zero = 0.0;
      const blas::fint bm = fi(m), bq = fi(q), bn = fi(n), ldz = fi(ncv);
      if (p > 0) {
        const blas::fint bp = fi(p), lh = fi(ldh), ls = fi(ncv);
        dgemm_("N", "N", &bp, &bm, &bq, &one, H + p * ldh, &lh, Z, &ldz, &zero, S + p * ncv, &ls,
               1, 1);
        for (index_t c = 0; c < p; ++c)
          for (index_t i = p; i < p + m; ++i) S[i + c * ncv] = 0.0;
      }
      copy_block(Q, ncv, S + p + p * ncv, ncv, m, m);
      dgemm_("N", "N", &bn, &bm, &bq, &one, W + p * n, &bn, Z, &ldz, &zero, V + p * n, &bn, 1, 1);
      p += m;
      if (p >= ncv) finished = true;
    }
    // The next start vector: the Ritz vector of Ritz value i of this cycle.
    const auto restart_from = [&](index_t i) {
      const blas::fint bn = fi(n), bq = fi(q), one_i = 1;
      const double one = 1.0, zero = 0.0;
      dgemv_("N", &bn, &bq, &one, W + p0 * n, &bn, Z + i * ncv, &one_i, &zero, pb.v.data(),
             &one_i, 1);
    };
    bool any_inside = false, converged_inside = false;
    index_t first_inside = -1;
    for (index_t i = 0; i < q; ++i) {
      inside[i] = in_interval(a, b, th_re[i]) ? logical_true : logical_false;
      if (is_true(inside[i])) {
        if (!any_inside) first_inside = i;
        any_inside = true;
        converged_inside = converged_inside || is_true(converged[i]);
      }
    }
    if (m >= 1 && converged_inside) {
      random_number(pb.v);
    } else if (any_inside) {
      // The Ritz vector of the first Ritz value inside (a, b].
      restart_from(first_inside);
    } else if (pb.counted >= 0 && pb.counted <= ncv && p < ncv && q > 0 &&
               locked_in_count(pb, p, S) < pb.counted) {
      // No Ritz value inside (a, b], yet the count says an eigenvalue of
      // the counted interval is not locked: the Ritz values of (T − σI)⁻¹
      // reach an eigenvalue from one side, so one converging to an
      // eigenvalue just inside an end can stay outside until it has
      // converged (kms:300:0.6 on (−∞, λ8 + 1e-11]: λ8 was never locked and
      // the iteration ended with 7 pairs as if complete).  The next cycle
      // starts from the Ritz vector whose value is nearest to (a, b].  (A
      // count above ncv could not be met: such an answer is only marked.)
      index_t nearest = 0;
      double best = std::numeric_limits<double>::infinity();
      for (index_t i = 0; i < q; ++i) {
        const double d = th_re[i] <= a ? a - th_re[i] : th_re[i] - b;
        if (d < best) {
          best = d;
          nearest = i;
        }
      }
      restart_from(nearest);
    } else {
      finished = true;
    }
    info.time_schur += since(t0);
    // A cycle more would only confirm what the count already proves.
    if (!finished && m >= 1) {
      t0 = clock_type::now();
      if (count_proves_complete(pb, p, V, S, W, proved)) {
        finished = true;
        info.stopped_by_count = true;
        ready = &proved;
      }
      info.time_final += since(t0);
    }
    info.locked = static_cast<std::int32_t>(p);
    if (pb.progress) pb.progress(cycle, info.locked, info.solves);
    if (finished) break;
  }
  info.finished = finished;
  info.restart_limit_reached = !finished && info.cycles >= pb.maxit;

  const auto t0 = clock_type::now();
  const std::int32_t over =
      final_stage(pb, p, V, S, W, finished, ready, autovec, autoval, n_autov);
  info.time_final += since(t0);
  // An answer the count contradicts may be incomplete, whatever the
  // iteration concluded.  With all ncv vectors locked the answer is the
  // ncv pairs a caller asked for at most, as without a count.
  info.short_of_count = pb.counted >= 0 && p < ncv && locked_in_count(pb, p, S) < pb.counted;
  if (info.short_of_count && n_autov > 0) n_autov = -n_autov;
  return over;
}

}  // namespace symtoep::eigen_toep::detail
