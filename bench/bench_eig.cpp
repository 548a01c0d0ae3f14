// Eigenpairs in an interval, side by side in one run: dtsyeig against dense
// LAPACK dsyevr (range by values) and against ARPACK's shift-invert mode
// (dsaupd/dseupd, mode 3, the same shift) driven (a) by a dense LU of
// T − σI and (b) by this library's own factor (dtsyldl/dtsysv).  Run (b)
// isolates the iteration: its solves per converged pair against ours.
//
//   bench_eig [n] [n_large]     (defaults 8000 and 0: no large run)
//
// Matrices: a smooth SPD column t(k) = exp(−0.001(k−1)²)·cos(0.3(k−1)),
// t(1) raised by 1e-3, and KMS (rho = 0.5).  Interval: the 20 eigenvalues
// around the middle of the spectrum's range, its ends in the gaps beside
// them (found by bisection on counts, timed apart).
// The large run times dtsyeig alone on the smooth matrix and reports the
// process's peak memory; the dense route would need 8n² bytes.
// For even n the split Lanczos solver dtsyeig_nlanc runs on the same pairs
// ([a, b) holds them too: the ends lie in gaps), asked for exactly that
// many, with tol 1e-13 (the default of the program and the Python
// module); each of its steps is one solve, or two or three when its solves
// are refined.  Both solvers' figures on their factor (its
// backward error, refinement, breakdowns, pairs left out) follow the table.
// After each run, one solve with the factor is timed on 1, 2, 4, … threads
// beside the four BLAS dtrsv calls it replaced.
// All on every core: num_threads = all of them; the library's solvers and
// ARPACK on the library's factor with the BLAS on one thread, as the
// programs run them (OpenBLAS's threads spin after each call and take
// processors from the library's workers), dsyevr and the dense LU with the
// BLAS on every core.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/blas_threads.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

using symtoep::blas::fint;
using symtoep::blas::flen;

// ARPACK's symmetric reverse-communication driver (libarpack2-dev); the
// library itself never calls it.
extern "C" {
void dsaupd_(fint* ido, const char* bmat, const fint* n, const char* which, const fint* nev,
             const double* tol, double* resid, const fint* ncv, double* v, const fint* ldv,
             fint* iparam, fint* ipntr, double* workd, double* workl, const fint* lworkl,
             fint* info, flen bmat_len, flen which_len);
void dseupd_(const fint* rvec, const char* howmny, fint* select, double* d, double* z,
             const fint* ldz, const double* sigma, const char* bmat, const fint* n,
             const char* which, const fint* nev, const double* tol, double* resid, const fint* ncv,
             double* v, const fint* ldv, fint* iparam, fint* ipntr, double* workd, double* workl,
             const fint* lworkl, fint* info, flen howmny_len, flen bmat_len, flen which_len);
}

namespace {

// The BLAS on one thread for the library's solvers, on every core again
// when the scope ends.
struct blas_one_thread {
  blas_one_thread() { symtoep::blas::set_blas_threads(1); }
  ~blas_one_thread() {
    symtoep::blas::set_blas_threads(static_cast<int>(std::thread::hardware_concurrency()));
  }
  blas_one_thread(const blas_one_thread&) = delete;
  blas_one_thread& operator=(const blas_one_thread&) = delete;
};

using namespace symtoep;
using vec = std::vector<double>;
using clock_type = std::chrono::steady_clock;

double since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

vec smooth_column(index_t n) {
  vec t(static_cast<std::size_t>(n));
  for (index_t k = 0; k < n; ++k)
    t[k] = std::exp(-0.001 * double(k) * double(k)) * std::cos(0.3 * double(k));
  t[0] += 1e-3;
  return t;
}

std::int32_t below(const vec& t, double x) {
  vec s = t;
  s[0] -= x;
  return toeplitz_cauchy::dtsysv_neg(s);
}

// Bisection on [lo, hi] for a point with exactly `target` eigenvalues
// below it (a point in the gap after eigenvalue number `target`), or, with
// `steps` given, for `steps` halvings towards the place where the count
// reaches `target`.
double locate(const vec& t, std::int32_t target, double lo, double hi, int steps = 0) {
  for (int it = 0; it < (steps > 0 ? steps : 200); ++it) {
    const double m = 0.5 * (lo + hi);
    const std::int32_t c = below(t, m);
    if (steps == 0 && c == target) return m;
    (c < target ? lo : hi) = m;
  }
  return 0.5 * (lo + hi);
}

// (a, b] holding `want` eigenvalues around the middle of the spectrum's
// range, its ends in the gaps next to the first and last of them.
void middle_interval(const vec& t, std::int32_t want, double& a, double& b) {
  double lo = 0, hi = 0;
  eigen_toep::dtsy_eigen_bounds(t, lo, hi);
  lo -= 1e-6 * (1 + hi - lo);
  hi += 1e-6 * (1 + hi - lo);
  const auto n = static_cast<std::int32_t>(t.size());
  const double lmin = locate(t, 1, lo, hi, 30), lmax = locate(t, n, lo, hi, 30);
  const std::int32_t k0 = below(t, 0.5 * (lmin + lmax));
  const std::int32_t first = k0 - want / 2 + 1;  // 1-based index of the first inside
  a = locate(t, first - 1, lo, hi);
  b = locate(t, first + want - 1, lo, hi);
}

// Largest ‖T·v − λ·v‖/‖T‖∞ over the pairs (columns of z).
double worst_residual(const vec& t, const vec& lam, const vec& z, index_t k) {
  const index_t n = static_cast<index_t>(t.size());
  const double norm = eigen_toep::dtsy_norminf(t);
  double worst = 0;
  vec v(n), r(n);
  for (index_t j = 0; j < k; ++j) {
    std::copy(z.begin() + j * n, z.begin() + (j + 1) * n, v.begin());
    conv_lib::conv(t, v, r);
    double s = 0;
    for (index_t i = 0; i < n; ++i) s += (r[i] - lam[j] * v[i]) * (r[i] - lam[j] * v[i]);
    worst = std::max(worst, std::sqrt(s) / norm);
  }
  return worst;
}

double peak_rss_gb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / (1024.0 * 1024.0);
}

struct arpack_result {
  double setup = 0, iterate = 0;
  fint solves = 0, nconv = 0, in_interval = 0;
  double residual = 0;
  vec values;
};

// ARPACK mode 3 on (T − σI)⁻¹ applied by `op`, nev pairs, ncv = 2·nev + 1.
template <class Op>
arpack_result run_arpack(const vec& t, double sigma, fint nev, double tol, double a, double b,
                         Op op) {
  const fint n = static_cast<fint>(t.size()), ncv = std::min<fint>(2 * nev + 1, n);
  const fint lworkl = ncv * (ncv + 8);
  vec resid(n), v(static_cast<std::size_t>(n) * ncv), workd(3 * n), workl(lworkl);
  fint iparam[11] = {}, ipntr[11] = {};
  iparam[0] = 1;
  iparam[2] = 10 * n;
  iparam[6] = 3;
  fint ido = 0, info = 0;
  arpack_result res;
  const auto t0 = clock_type::now();
  for (;;) {
    dsaupd_(&ido, "I", &n, "LM", &nev, &tol, resid.data(), &ncv, v.data(), &n, iparam, ipntr,
            workd.data(), workl.data(), &lworkl, &info, 1, 2);
    if (ido != -1 && ido != 1) break;
    op(workd.data() + ipntr[0] - 1, workd.data() + ipntr[1] - 1);
  }
  if (info < 0) std::fprintf(stderr, "dsaupd info %d\n", info);
  const fint rvec = 1;
  std::vector<fint> select(ncv);
  vec d(nev), z(static_cast<std::size_t>(n) * nev);
  fint einfo = 0;
  dseupd_(&rvec, "A", select.data(), d.data(), z.data(), &n, &sigma, "I", &n, "LM", &nev, &tol,
          resid.data(), &ncv, v.data(), &n, iparam, ipntr, workd.data(), workl.data(), &lworkl,
          &einfo, 1, 1, 2);
  res.iterate = since(t0);
  if (einfo != 0) std::fprintf(stderr, "dseupd info %d\n", einfo);
  res.solves = iparam[8];
  res.nconv = iparam[4];
  for (fint k = 0; k < res.nconv; ++k)
    if (a < d[k] && d[k] <= b) ++res.in_interval;
  res.values.assign(d.begin(), d.begin() + res.nconv);
  res.residual = worst_residual(t, d, z, res.nconv);
  return res;
}

// One solve with the factor of T − σI: dtsysv on 1, 2, 4, … threads, and the
// four BLAS dtrsv calls it replaced (single-threaded in the BLAS's own
// kernel), best of five each; the solutions of every thread count are
// compared bit for bit with the one-thread solution.
void solve_kernels(const vec& t, double sigma) {
  const index_t n = static_cast<index_t>(t.size()), nodd = (n + 1) / 2, neven = n / 2;
  vec f(static_cast<std::size_t>(n) * nodd), s = t;
  s[0] -= sigma;
  toeplitz_cauchy::dtsyldl(s, dmat(f, n, nodd));
  vec b(n), x(n), x1;
  for (index_t i = 0; i < n; ++i) b[i] = std::sin(0.37 * double(i)) + 0.1;
  auto best = [](auto fn) {
    double m = 1e300;
    for (int r = 0; r < 5; ++r) {
      const auto t0 = clock_type::now();
      fn();
      m = std::min(m, since(t0));
    }
    return m;
  };
  const double blas = best([&] {
    const fint mo = static_cast<fint>(nodd), me = static_cast<fint>(neven), ld = static_cast<fint>(n),
               one = 1;
    dtrsv_("L", "N", "U", &mo, f.data(), &ld, x.data(), &one, 1, 1, 1);
    dtrsv_("L", "T", "U", &mo, f.data(), &ld, x.data(), &one, 1, 1, 1);
    dtrsv_("L", "N", "U", &me, f.data() + nodd, &ld, x.data() + nodd, &one, 1, 1, 1);
    dtrsv_("L", "T", "U", &me, f.data() + nodd, &ld, x.data() + nodd, &one, 1, 1, 1);
  });
  std::printf("one solve at n = %lld: four dtrsv %.4f s;", static_cast<long long>(n), blas);
  const std::int32_t cores = threadsnumber::num_threads;
  bool same = true;
  for (std::int32_t k = 1; k <= cores; k = k < cores && 2 * k > cores ? cores : 2 * k) {
    threadsnumber::num_threads = k;
    const double tk =
        best([&] { toeplitz_cauchy::dtsysv(cdmat(f, n, nodd), dvec(x), cdvec(b)); });
    if (k == 1) x1 = x;
    same = same && x == x1;
    std::printf(" dtsysv %d thr %.4f s (%.2fx);", k, tk, blas / tk);
    if (k == cores) break;
  }
  threadsnumber::num_threads = cores;
  std::printf(" solutions bitwise equal: %s\n", same ? "yes" : "NO");
}

// What the eigensolvers learnt about their factor and their pairs.
void report_accuracy(const eigen_toep::dtsyeig_info& a, const eigen_toep::dtsyeig_nlanc_info* l) {
  std::printf("dtsyeig's factor: plain backward error %.1e, refined %.1e with %d step(s) per "
              "solve; %d breakdown(s) in %d attempt(s); %d rerun(s), %d pair(s) left out; worst "
              "residual %.1e against the bound %.1e\n",
              a.backward_error, a.refined_backward_error, a.refinement_steps, a.breakdowns,
              a.shift_attempts, a.reruns, a.rejected, a.worst_residual, a.residual_bound);
  if (l != nullptr)
    std::printf("dtsyeig_nlanc's factor: plain backward error %.1e, refined %.1e with %d step(s) "
                "per solve; %d breakdown(s) in %d factorization(s); %d rerun(s), %d pair(s) left "
                "out; worst residual %.1e against the bound %.1e\n",
                l->backward_error, l->refined_backward_error, l->refinement_steps, l->breakdowns,
                l->factorizations, l->reruns, l->rejected, l->worst_residual, l->residual_bound);
}

// dtsyeig with its defaults on (a, b], timed, with the worst residual.
struct ours {
  std::int32_t found = 0;
  double seconds = 0, residual = 0;
  vec values;
  eigen_toep::dtsyeig_info info;
};
ours run_ours(const vec& t, double a, double b) {
  const index_t n = static_cast<index_t>(t.size());
  const std::int32_t ncv = 100;
  vec z(static_cast<std::size_t>(n) * ncv);
  ours r;
  r.values.assign(ncv, 0.0);
  const auto t0 = clock_type::now();
  eigen_toep::dtsyeig(static_cast<fint>(n), t, a, b, dmat(z, n, ncv), r.values, r.found);
  r.seconds = since(t0);
  r.info = eigen_toep::dtsyeig_last_info();
  r.residual = worst_residual(t, r.values, z, std::abs(r.found));
  return r;
}

// dtsyeig_nlanc for `want` pairs in [a, b), timed, with the worst residual;
// found < 0 is its failure status.
struct split {
  std::int32_t found = 0, steps = 0;
  std::int64_t solves = 0;
  double seconds = 0, residual = 0;
  eigen_toep::dtsyeig_nlanc_info info;
};
split run_split(const vec& t, double a, double b, std::int32_t want) {
  const index_t n = static_cast<index_t>(t.size());
  vec z(static_cast<std::size_t>(n) * want), values(want);
  split r;
  const auto t0 = clock_type::now();
  r.found = eigen_toep::dtsyeig_nlanc(static_cast<fint>(n), t, a, b, want, 1e-13, values,
                                      dmat(z, n, want));
  r.seconds = since(t0);
  r.steps = eigen_toep::dtsyeig_nlanc_steps();
  r.info = eigen_toep::dtsyeig_nlanc_last_info();
  r.solves = r.info.solves;
  if (r.found > 0) r.residual = worst_residual(t, values, z, r.found);
  return r;
}

void compare(const char* name, const vec& t) {
  const index_t n = static_cast<index_t>(t.size());
  const fint nn = static_cast<fint>(n);
  auto t0 = clock_type::now();
  double a = 0, b = 0;
  middle_interval(t, 20, a, b);
  const std::int32_t inside = below(t, b) - below(t, a);
  const double t_interval = since(t0);
  std::printf("\n%s, n = %lld: interval (%.10g, %.10g] holds %d eigenvalues "
              "(found by bisection on counts in %.2f s)\n",
              name, static_cast<long long>(n), a, b, inside, t_interval);

  // dtsyeig.
  const ours run = [&] {
    const blas_one_thread one;
    return run_ours(t, a, b);
  }();
  const std::int32_t found = run.found;
  const double t_ours = run.seconds, res_ours = run.residual;
  const eigen_toep::dtsyeig_info& info = run.info;
  const vec& lam = run.values;
  const index_t k = std::abs(found);
  const double sigma = info.sigma;

  // Dense dsyevr for the same interval.
  t0 = clock_type::now();
  vec dense(static_cast<std::size_t>(n) * n);
  eigen_toep::dtsy_sp2dns(nn, t, dmat(dense, n, n));
  const double t_build = since(t0);
  fint m = 0, info_l = 0, lwork = -1, liwork = -1, iwq = 0, izero = 0;
  double wq = 0, abstol = 0;
  const fint zcols = inside + 10;
  vec w(n), zd(static_cast<std::size_t>(n) * zcols);
  std::vector<fint> isuppz(2 * n);
  dsyevr_("V", "V", "L", &nn, dense.data(), &nn, &a, &b, &izero, &izero, &abstol, &m, w.data(),
          zd.data(), &nn, isuppz.data(), &wq, &lwork, &iwq, &liwork, &info_l, 1, 1, 1);
  lwork = static_cast<fint>(wq);
  liwork = iwq;
  vec work(lwork);
  std::vector<fint> iwork(liwork);
  t0 = clock_type::now();
  dsyevr_("V", "V", "L", &nn, dense.data(), &nn, &a, &b, &izero, &izero, &abstol, &m, w.data(),
          zd.data(), &nn, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info_l, 1,
          1, 1);
  const double t_dense = since(t0);
  double value_err = 0;
  const double norm = eigen_toep::dtsy_norminf(t);
  if (m == k)
    for (index_t i = 0; i < k; ++i) value_err = std::max(value_err, std::abs(lam[i] - w[i]) / norm);

  // ARPACK on a dense LU of T − σI (the dense matrix rebuilt, shifted).
  t0 = clock_type::now();
  eigen_toep::dtsy_sp2dns(nn, t, dmat(dense, n, n));
  for (index_t i = 0; i < n; ++i) dense[i + i * n] -= sigma;
  std::vector<fint> ipiv(n);
  fint finfo = 0;
  dgetrf_(&nn, &nn, dense.data(), &nn, ipiv.data(), &finfo);
  const double t_lu = since(t0);
  const double tol = 2.220446049250313e-14;
  arpack_result lu = run_arpack(t, sigma, inside, tol, a, b, [&](const double* x, double* y) {
    std::copy(x, x + n, y);
    const fint one = 1;
    fint sinfo = 0;
    dgetrs_("N", &nn, &one, dense.data(), &nn, ipiv.data(), y, &nn, &sinfo, 1);
  });
  lu.setup = t_lu;
  dense.clear();
  dense.shrink_to_fit();

  // ARPACK on this library's factor.
  t0 = clock_type::now();
  const index_t nodd = (n + 1) / 2;
  vec f(static_cast<std::size_t>(n) * nodd), s = t;
  s[0] -= sigma;
  toeplitz_cauchy::dtsyldl(s, dmat(f, n, nodd));
  const double t_ldl = since(t0);
  arpack_result own = [&] {
    const blas_one_thread one;
    return run_arpack(t, sigma, inside, tol, a, b, [&](const double* x, double* y) {
      toeplitz_cauchy::dtsysv(cdmat(f, n, nodd), dvec(y, n), cdvec(x, n));
    });
  }();
  own.setup = t_ldl;

  std::printf("%-28s %9s %9s %7s %8s %8s %10s %9s\n", "method", "setup s", "solve s", "total s",
              "pairs", "solves", "solves/pr", "resid");
  auto row = [](const char* what, double setup, double iter, int pairs, long solves, double res) {
    std::printf("%-28s %9.3f %9.3f %7.3f %8d %8ld %10.2f %9.1e\n", what, setup, iter, setup + iter,
                pairs, solves, pairs > 0 ? double(solves) / pairs : 0.0, res);
  };
  row("dtsyeig", info.time_factor, t_ours - info.time_factor, found, long(info.solves), res_ours);
  split lz;
  if (n % 2 == 0) {
    const blas_one_thread one;
    lz = run_split(t, a, b, inside);
    row("dtsyeig_nlanc [a, b)", 0.0, lz.seconds, lz.found, long(lz.solves), lz.residual);
  }
  row("dsyevr (dense, range V)", 0.0, t_dense, m, 0, 0.0);
  row("ARPACK mode 3 + dense LU", lu.setup, lu.iterate, lu.in_interval, lu.solves, lu.residual);
  row("ARPACK mode 3 + dtsysv", own.setup, own.iterate, own.in_interval, own.solves, own.residual);
  std::printf("dense matrix built in %.3f s (not counted); shift %.10g after %d attempt(s); "
              "largest |λ − λ_dense|/‖T‖ = %.1e\n",
              t_build, sigma, info.shift_attempts, value_err);
  std::printf("ratios: dsyevr/dtsyeig %.1f, ARPACK+LU/dtsyeig %.1f, ARPACK+dtsysv/dtsyeig %.2f; "
              "solves per pair: ours %.2f, ARPACK on our factor %.2f\n",
              t_dense / t_ours, (lu.setup + lu.iterate) / t_ours,
              (own.setup + own.iterate) / t_ours, found ? double(info.solves) / found : 0.0,
              own.in_interval ? double(own.solves) / own.in_interval : 0.0);
  if (n % 2 == 0)
    std::printf("split Lanczos: dsyevr/dtsyeig_nlanc %.1f, dtsyeig/dtsyeig_nlanc %.2f; solves "
                "per pair %.2f (status %d)\n",
                t_dense / lz.seconds, t_ours / lz.seconds,
                lz.found > 0 ? double(lz.solves) / lz.found : 0.0, lz.found);
  std::printf("dtsyeig's time: factorization and shift test %.3f s, solves %.3f s (%lld, %.4f s "
              "each), orthogonalization %.3f s, Schur forms and locking %.3f s (%d forms), "
              "final stage %.4f s; %d cycles; counts %.4f s (%d in the widened interval), "
              "%s\n",
              info.time_factor, info.time_solve, static_cast<long long>(info.solves),
              info.solves ? info.time_solve / double(info.solves) : 0.0, info.time_orth,
              info.time_schur, info.schur_forms, info.time_final, info.cycles, info.time_count,
              info.counted,
              info.stopped_by_count ? "ended by the count" : "not ended by the count");
  report_accuracy(info, n % 2 == 0 ? &lz.info : nullptr);
  solve_kernels(t, sigma);
  std::fflush(stdout);
}

void large(index_t n) {
  const vec t = smooth_column(n);
  auto t0 = clock_type::now();
  double a = 0, b = 0;
  middle_interval(t, 20, a, b);
  const double t_interval = since(t0);
  const blas_one_thread one;
  const ours run = run_ours(t, a, b);
  const std::int32_t found = run.found;
  const double t_ours = run.seconds, res = run.residual;
  const eigen_toep::dtsyeig_info& info = run.info;
  std::printf("\nsmooth, n = %lld: (%.10g, %.10g] (bisection %.1f s): dtsyeig %.2f s, %d pairs, "
              "%lld solves (%.3f s each), residual %.1e; peak memory %.2f GB (factor "
              "%.2f GB allocated, its two triangles %.2f GB touched; dense would be %.1f GB)\n",
              static_cast<long long>(n), a, b, t_interval, t_ours, found,
              static_cast<long long>(info.solves),
              info.solves ? info.time_solve / double(info.solves) : 0.0, res, peak_rss_gb(),
              8.0 * double(n) * double((n + 1) / 2) / 1e9,
              8.0 * (double((n + 1) / 2) * double((n + 3) / 2) / 2 +
                     double(n / 2) * double(n / 2 + 1) / 2) / 1e9,
              8.0 * double(n) * double(n) / 1e9);
  std::printf("time: factorization and shift test %.2f s (%d attempts), solves %.2f s, "
              "orthogonalization %.2f s, Schur forms and locking %.2f s, final %.3f s\n",
              info.time_factor, info.shift_attempts, info.time_solve, info.time_orth,
              info.time_schur, info.time_final);
  if (n % 2 == 0) {
    const split lz = run_split(t, a, b, std::abs(found));
    std::printf("dtsyeig_nlanc on [a, b): %.2f s, status %d, %lld solves (%.2f per pair), "
                "residual %.1e; dtsyeig/dtsyeig_nlanc %.2f\n",
                lz.seconds, lz.found, static_cast<long long>(lz.solves),
                lz.found > 0 ? double(lz.solves) / lz.found : 0.0, lz.residual,
                t_ours / lz.seconds);
    report_accuracy(info, &lz.info);
  } else {
    report_accuracy(info, nullptr);
  }
  solve_kernels(t, info.sigma);
}

}  // namespace

int main(int argc, char** argv) {
  const index_t n = argc > 1 ? std::atol(argv[1]) : 8000;
  const index_t n_large = argc > 2 ? std::atol(argv[2]) : 0;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threadsnumber::num_threads = cores;
  std::printf("dtsyeig against dsyevr and ARPACK shift-invert; %d threads\n", cores);
  if (n > 0) {
    compare("smooth", smooth_column(n));
    compare("kms:0.5", matrices::family("kms:" + std::to_string(n) + ":0.5"));
  }
  if (n_large > 0) large(n_large);
  return 0;
}
