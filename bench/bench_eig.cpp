// Eigenpairs in an interval, side by side in one run: dtsyeig and
// dtsyeig_nlanc on both operators (T − σI)⁻¹ — the Gohberg–Semencul form,
// the default, and the stored factor — against dense LAPACK dsyevr (range
// by values) and against ARPACK's shift-invert mode (dsaupd/dseupd, mode
// 3, the same shift) driven (a) by a dense LU of T − σI and (b) by this
// library's own factor (dtsyldl/dtsysv).  Run (b) isolates the iteration:
// its solves per converged pair against ours.
//
//   bench_eig [n] [n_large [family …]]   (defaults 8000, and no large run)
//
// Matrices: a smooth SPD column t(k) = exp(−0.001(k−1)²)·cos(0.3(k−1)),
// t(1) raised by 1e-3, and KMS (rho = 0.5).  Interval: the 20 eigenvalues
// around the middle of the spectrum's range, its ends in the gaps beside
// them (found by bisection on counts, timed apart).
// Per row: the set-up (shift test: factor or form), the iteration, the
// pairs, the solves (with the form: its products, refinement's included),
// the applications of the operator per pair (the Krylov steps, as ARPACK
// counts its solves; the shift tests' solves included), the worst
// residual, and the process's peak memory after the row (the rows run in
// this order: the form's before the factor's, the dense methods last).
// For even n the split Lanczos solver dtsyeig_nlanc runs on the same pairs
// ([a, b) holds them too: the ends lie in gaps), asked for exactly that
// many, with tol 1e-13 (the default of the program and the Python module).
// Both solvers' figures on their operator follow the table.  After each
// run, one solve with the factor is timed on 1, 2, 4, … threads beside the
// four BLAS dtrsv calls it replaced.
//
// The large run (n_large; families kms, the default, and indefinite: t(k)
// uniform in [−1, 1] over √k, seed 5) goes through the interval driver, as
// the program and Python do, with the form: Arnoldi and, for even orders,
// Lanczos, about 20 eigenvalues around the middle of the spectrum's range
// (an interval from the symbol's range and a few counts, untimed); the
// driver's counts, the shift test (the inverse column), the applications,
// the orthogonalization, and the peak memory of the process, where a dense
// copy would take 8n² bytes.  Run one family per process for its own peak
// (`bench_eig 0 1000000 kms`, `bench_eig 0 1000000 indefinite`); the
// factor is run beside it where it fits in 4 GB.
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
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/blas_threads.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/eigensolvers/eig_interval.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/eigensolvers/gs_operator.hpp"
#include "symtoep/eigensolvers/shift_selection.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "symtoep/toeplitz_solvers/inverse_column.hpp"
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

using eigen_toep::shift_operator;

const char* op_name(shift_operator op) { return op == shift_operator::gs ? "form" : "factor"; }

// What an eigensolver's record tells of its operator, in one line.
void report_operator(const char* who, const eigen_toep::operator_record& o, double backward,
                     double refined, std::int32_t steps, std::int32_t attempts,
                     std::int32_t reruns, std::int32_t rejected, double worst, double bound) {
  std::printf("%s: %s", who, eigen_toep::shift_operator_name(o.used));
  if (o.used == shift_operator::gs)
    std::printf(" (FFT length %lld, %d thread(s); %lld applications, %lld products, %lld "
                "refined, worst backward error %.1e; first entry %.2e)",
                static_cast<long long>(o.transform_length), o.threads,
                static_cast<long long>(o.applications), static_cast<long long>(o.products),
                static_cast<long long>(o.refined), o.worst_backward_error, o.first_entry);
  if (o.fallback) std::printf(" after the form was refused at %d shifts", o.form_attempts);
  std::printf("; test solve: plain backward error %.1e, refined %.1e with %d step(s); %d "
              "shift(s) tried; %d rerun(s), %d pair(s) left out; worst residual %.1e against "
              "the bound %.1e\n",
              backward, refined, steps, attempts, reruns, rejected, worst, bound);
}

// dtsyeig with its defaults (ncv 100) on (a, b], timed, with the worst
// residual and the process's peak memory after it.
struct ours {
  std::int32_t found = 0;
  double seconds = 0, residual = 0, peak = 0;
  vec values;
  eigen_toep::dtsyeig_info info;
};
ours run_ours(const vec& t, double a, double b, shift_operator op) {
  const index_t n = static_cast<index_t>(t.size());
  const std::int32_t ncv = 100;
  vec z(static_cast<std::size_t>(n) * ncv);
  ours r;
  r.values.assign(ncv, 0.0);
  const auto t0 = clock_type::now();
  eigen_toep::dtsyeig(static_cast<fint>(n), t, a, b, dmat(z, n, ncv), r.values, r.found, {}, {},
                      {}, &r.info, op);
  r.seconds = since(t0);
  r.peak = peak_rss_gb();
  r.residual = worst_residual(t, r.values, z, std::abs(r.found));
  return r;
}

// dtsyeig_nlanc for `want` pairs in [a, b), timed, with the worst residual;
// found < 0 is its failure status.
struct split {
  std::int32_t found = 0, steps = 0;
  std::int64_t solves = 0;
  double seconds = 0, residual = 0, peak = 0;
  eigen_toep::dtsyeig_nlanc_info info;
};
split run_split(const vec& t, double a, double b, std::int32_t want, shift_operator op) {
  const index_t n = static_cast<index_t>(t.size());
  vec z(static_cast<std::size_t>(n) * want), values(want);
  split r;
  const auto t0 = clock_type::now();
  r.found = eigen_toep::dtsyeig_nlanc(static_cast<fint>(n), t, a, b, want, 1e-13, values,
                                      dmat(z, n, want), &r.info, op);
  r.seconds = since(t0);
  r.peak = peak_rss_gb();
  r.steps = r.info.steps;
  r.solves = r.info.solves;
  if (r.found > 0) r.residual = worst_residual(t, values, z, r.found);
  return r;
}

// Applications of the operator per pair: the Krylov steps and the shift
// tests' solves (the factor's refinement steps are not applications).
double apps_per_pair(std::int64_t steps, std::int32_t tests, std::int32_t pairs) {
  return pairs > 0 ? double(steps + tests) / pairs : 0.0;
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

  // The library's solvers, the form's rows first (the peak memory after
  // each row is the process's so far).
  std::vector<ours> arnoldi;
  std::vector<split> lanczos;
  for (const shift_operator op : {shift_operator::gs, shift_operator::factor}) {
    const blas_one_thread one;
    arnoldi.push_back(run_ours(t, a, b, op));
    if (n % 2 == 0) lanczos.push_back(run_split(t, a, b, inside, op));
  }
  const ours& run = arnoldi[0];
  const std::int32_t found = run.found;
  const double t_ours = run.seconds;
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
  const double peak_dense = peak_rss_gb();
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

  std::printf("%-30s %8s %8s %8s %6s %7s %9s %8s %8s\n", "method", "setup s", "iter s",
              "total s", "pairs", "solves", "apps/pair", "resid", "peak GB");
  auto row = [](const std::string& what, double setup, double iter, int pairs, long solves,
                double apps, double res, double peak) {
    std::printf("%-30s %8.3f %8.3f %8.3f %6d %7ld %9.2f %8.1e %8.3f\n", what.c_str(), setup, iter,
                setup + iter, pairs, solves, apps, res, peak);
  };
  for (std::size_t j = 0; j < arnoldi.size(); ++j) {
    const ours& r = arnoldi[j];
    const shift_operator op = j == 0 ? shift_operator::gs : shift_operator::factor;
    const std::int64_t steps = op == shift_operator::gs && r.info.op.used == shift_operator::gs
                                   ? r.info.op.applications - r.info.shift_attempts
                                   : r.info.solves / (1 + r.info.refinement_steps);
    row(std::string("dtsyeig, ") + op_name(op), r.info.time_factor, r.seconds - r.info.time_factor,
        r.found, long(r.info.solves), apps_per_pair(steps, r.info.shift_attempts, r.found),
        r.residual, r.peak);
  }
  for (std::size_t j = 0; j < lanczos.size(); ++j) {
    const split& r = lanczos[j];
    const shift_operator op = j == 0 ? shift_operator::gs : shift_operator::factor;
    row(std::string("dtsyeig_nlanc [a, b), ") + op_name(op), 0.0, r.seconds, r.found,
        long(r.solves), apps_per_pair(r.steps * (1 + r.info.reruns), 0, r.found), r.residual,
        r.peak);
  }
  row("dsyevr (dense, range V)", 0.0, t_dense, m, 0, 0.0, 0.0, peak_dense);
  row("ARPACK mode 3 + dense LU", lu.setup, lu.iterate, lu.in_interval, lu.solves,
      apps_per_pair(lu.solves, 0, lu.in_interval), lu.residual, peak_dense);
  row("ARPACK mode 3 + dtsysv", own.setup, own.iterate, own.in_interval, own.solves,
      apps_per_pair(own.solves, 0, own.in_interval), own.residual, peak_rss_gb());
  std::printf("dense matrix built in %.3f s (not counted); shift %.10g after %d attempt(s); "
              "largest |λ − λ_dense|/‖T‖ = %.1e\n",
              t_build, sigma, info.shift_attempts, value_err);
  std::printf("ratios: dsyevr/dtsyeig %.1f, ARPACK+LU/dtsyeig %.1f, ARPACK+dtsysv/dtsyeig %.2f, "
              "dtsyeig factor/form %.2f\n",
              t_dense / t_ours, (lu.setup + lu.iterate) / t_ours,
              (own.setup + own.iterate) / t_ours, arnoldi[1].seconds / t_ours);
  if (n % 2 == 0)
    std::printf("split Lanczos: dsyevr/dtsyeig_nlanc %.1f, ARPACK+LU/dtsyeig_nlanc %.1f, "
                "dtsyeig/dtsyeig_nlanc %.2f, dtsyeig_nlanc factor/form %.2f (status %d, %d)\n",
                t_dense / lanczos[0].seconds, (lu.setup + lu.iterate) / lanczos[0].seconds,
                t_ours / lanczos[0].seconds, lanczos[1].seconds / lanczos[0].seconds,
                lanczos[0].found, lanczos[1].found);
  std::printf("dtsyeig's time (form): shift test %.3f s, solves %.3f s (%lld, %.4f s each), "
              "orthogonalization %.3f s, Schur forms and locking %.3f s (%d forms), final stage "
              "%.4f s; %d cycles; counts %.4f s (%d in the widened interval), %s\n",
              info.time_factor, info.time_solve, static_cast<long long>(info.solves),
              info.solves ? info.time_solve / double(info.solves) : 0.0, info.time_orth,
              info.time_schur, info.schur_forms, info.time_final, info.cycles, info.time_count,
              info.counted,
              info.stopped_by_count ? "ended by the count" : "not ended by the count");
  for (std::size_t j = 0; j < arnoldi.size(); ++j) {
    const auto& r = arnoldi[j].info;
    report_operator(j == 0 ? "dtsyeig, form" : "dtsyeig, factor", r.op, r.backward_error,
                    r.refined_backward_error, r.refinement_steps, r.shift_attempts, r.reruns,
                    r.rejected, r.worst_residual, r.residual_bound);
  }
  for (std::size_t j = 0; j < lanczos.size(); ++j) {
    const auto& r = lanczos[j].info;
    report_operator(j == 0 ? "dtsyeig_nlanc, form" : "dtsyeig_nlanc, factor", r.op,
                    r.backward_error, r.refined_backward_error, r.refinement_steps,
                    r.factorizations, r.reruns, r.rejected, r.worst_residual, r.residual_bound);
  }
  solve_kernels(t, sigma);
  std::fflush(stdout);
}

// The large runs' columns.
vec large_column(const std::string& family, index_t n) {
  if (family == "kms") return matrices::family("kms:" + std::to_string(n) + ":0.5");
  if (family == "smooth") return smooth_column(n);
  vec t(static_cast<std::size_t>(n));  // indefinite: uniform in [−1, 1] over √k
  std::mt19937_64 gen(5);
  for (index_t k = 0; k < n; ++k) {
    const double u = static_cast<double>(gen() >> 11) * 0x1.0p-53;
    t[k] = (2.0 * u - 1.0) / std::sqrt(double(k + 1));
  }
  return t;
}

// [a, b) holding about `want` eigenvalues around the middle of the
// spectrum's range: the width from the mean density, then scaled by the
// counts (at most three rounds of two).
void rough_interval(const vec& t, std::int32_t want, double& a, double& b, std::int32_t& held,
                    int& counts) {
  const index_t n = static_cast<index_t>(t.size());
  double lo = 0, hi = 0;
  eigen_toep::detail::spectrum_range(t, lo, hi);
  const double mid = 0.5 * (lo + hi);
  double width = (hi - lo) * want / double(n);
  for (int round = 0; round < 3; ++round) {
    a = mid - width / 2;
    b = mid + width / 2;
    held = below(t, b) - below(t, a);
    counts += 2;
    if (held >= want * 3 / 4 && held <= want * 3 / 2) return;
    width *= held > 0 ? double(want) / held : 4.0;
  }
}

void large(index_t n, const std::string& family) {
  const vec t = large_column(family, n);
  auto t0 = clock_type::now();
  double a = 0, b = 0;
  std::int32_t held = 0;
  int counts = 0;
  rough_interval(t, 20, a, b, held, counts);
  const double t_interval = since(t0);
  std::printf("\n%s, n = %lld: [%.12g, %.12g) holds %d eigenvalues (%d counts in %.1f s, "
              "untimed); a dense copy would take %.1f GB, a factor %.1f GB (%.1f touched)\n",
              family.c_str(), static_cast<long long>(n), a, b, held, counts, t_interval,
              8.0 * double(n) * double(n) / 1e9, 8.0 * double(n) * double((n + 1) / 2) / 1e9,
              2.0 * double(n) * double(n) / 1e9);
  const blas_one_thread one;
  const bool factor_fits = 2.0 * double(n) * double(n) <= 4e9;
  std::printf("%-26s %8s %7s %8s %8s %7s %9s %8s %8s %8s\n", "driver", "total s", "pairs",
              "counts s", "test s", "apps", "apps/pair", "solves s", "orth s", "peak GB");
  for (const bool lanczos : {false, true}) {
    if (lanczos && n % 2 != 0) continue;
    for (const shift_operator op : {shift_operator::gs, shift_operator::factor}) {
      if (op == shift_operator::factor && !factor_fits) continue;
      eig_interval::request rq;
      rq.t = t;
      rq.a = a;
      rq.b = b;
      rq.how = lanczos ? eig_interval::method::lanczos : eig_interval::method::arnoldi;
      rq.inverse = op;
      t0 = clock_type::now();
      const eig_interval::result r = eig_interval::solve(rq);
      const double total = since(t0);
      double worst = 0;
      for (double x : r.residuals) worst = std::max(worst, x);
      const auto pairs = static_cast<std::int32_t>(r.values.size());
      std::string what = std::string(lanczos ? "lanczos" : "arnoldi") + ", " + op_name(op);
      if (r.what != eig_interval::status::complete)
        what += std::string(" (") + eig_interval::status_name(r.what) + ")";
      if (lanczos) {
        const auto& i = r.lanczos;
        std::printf("%-26s %8.2f %7d %8.2f %8s %7lld %9.2f %8s %8s %8.3f\n", what.c_str(), total,
                    pairs, r.time_counts, "-", static_cast<long long>(i.steps),
                    pairs ? double(i.steps) / pairs : 0.0, "-", "-", peak_rss_gb());
      } else {
        const auto& i = r.arnoldi;
        const std::int64_t apps = op == shift_operator::gs && i.op.used == shift_operator::gs
                                      ? i.op.applications
                                      : i.solves / (1 + i.refinement_steps) + i.shift_attempts;
        std::printf("%-26s %8.2f %7d %8.2f %8.2f %7lld %9.2f %8.2f %8.2f %8.3f\n", what.c_str(),
                    total, pairs, r.time_counts + i.time_count, i.time_factor,
                    static_cast<long long>(apps), pairs ? double(apps) / pairs : 0.0,
                    i.time_solve, i.time_orth, peak_rss_gb());
      }
      std::printf("  worst relative residual %.1e; ", worst);
      const auto& rec = lanczos ? r.lanczos.op : r.arnoldi.op;
      std::printf("operator %s", eigen_toep::shift_operator_name(rec.used));
      if (rec.used == shift_operator::gs)
        std::printf(", FFT length %lld on %d thread(s), %lld products of %lld applications, "
                    "worst backward error %.1e",
                    static_cast<long long>(rec.transform_length), rec.threads,
                    static_cast<long long>(rec.products),
                    static_cast<long long>(rec.applications), rec.worst_backward_error);
      std::printf("; %d runs, %d counts\n", r.runs, r.counts);
      std::fflush(stdout);
    }
  }
  // What the driver's time is made of at this order, each alone: a count
  // (the driver makes two, at the ends), the inverse column at the middle
  // (the shift test's structured solve and its refinement) and one
  // application of the form there.
  const double sigma = 0.5 * (a + b);
  t0 = clock_type::now();
  (void)below(t, sigma);
  const double t_count = since(t0);
  vec x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
  toeplitz_cauchy::inverse_column_report rep;
  t0 = clock_type::now();
  const std::int32_t status = toeplitz_cauchy::dtsy_inverse_column(t, sigma, x, &rep);
  const double t_column = since(t0);
  eigen_toep::detail::gs_operator op;
  double t_apply = 0, measured = 0;
  std::int32_t products = 0;
  t0 = clock_type::now();
  const auto why = eigen_toep::detail::gs_make(op, t, sigma, threadsnumber::num_threads);
  const double t_make = since(t0);
  if (why == eigen_toep::detail::gs_refusal::none) {
    const vec rhs = large_column("indefinite", n);
    t0 = clock_type::now();
    const double target = 2 * 2.220446049250313e-14;  // 2τ at the default tolerance
    products = eigen_toep::detail::gs_apply(op, rhs, y, target, 0, &measured);
    t_apply = since(t0);
  }
  std::printf("alone at the middle: one count %.2f s; the inverse column %.2f s (status %d, "
              "backward error %.1e); the form made %.2f s (its column included); one "
              "application %.3f s (%d product(s), backward error %.1e); peak %.3f GB\n",
              t_count, t_column, status, rep.backward_error, t_make, t_apply, products, measured,
              peak_rss_gb());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const index_t n = argc > 1 ? std::atol(argv[1]) : 8000;
  const index_t n_large = argc > 2 ? std::atol(argv[2]) : 0;
  std::vector<std::string> families;
  for (int k = 3; k < argc; ++k) families.emplace_back(argv[k]);
  if (families.empty()) families = {"kms"};
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threadsnumber::num_threads = cores;
  std::printf("dtsyeig against dsyevr and ARPACK shift-invert; %d threads\n", cores);
  if (n > 0) {
    compare("smooth", smooth_column(n));
    compare("kms:0.5", matrices::family("kms:" + std::to_string(n) + ":0.5"));
  }
  if (n_large > 0)
    for (const auto& f : families) large(n_large, f);
  return 0;
}
