// Eigenpairs in an interval: the split Lanczos solver dtsyeig_nlanc against
// dense LAPACK dsyevr (all cores) on one even-order matrix, side by side in
// one run.  The interval [a, b) holds exactly `pairs` eigenvalues, found by
// eigenvalue counts (dtsysv_neg) as a slicing would cut it.
//
//   bench_eig_lanczos [pairs [n …]]    (default 20 8000 40000)
//   BENCH_EIG_DENSE_MAX=n              largest order for dsyevr (default 8000)
//
// Columns: solves = Lanczos steps (one solve per step serves both halves),
// solves per returned pair, the time of each, their ratio, the
// largest residual ‖T·x − λ·x‖/‖T‖ of the returned pairs (products by
// circulant embedding) and the largest distance to dsyevr's eigenvalues.
// The factor of T − σI is n·n/2 doubles: 6.4 GB at n = 40 000.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "toeplitz_bench.hpp"
#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using vec = std::vector<double>;
using toeplitz_bench::seconds_min;

std::int32_t below(const vec& t, double sigma) {
  vec w = t;
  w[0] -= sigma;
  return toeplitz_cauchy::dtsysv_neg(w);
}

// b > a with exactly `pairs` eigenvalues in [a, b).
double right_end(const vec& t, double a, std::int32_t pairs, double width_guess) {
  const std::int32_t ca = below(t, a);
  double lo = a, hi = a + width_guess;
  while (below(t, hi) - ca < pairs) {
    lo = hi;
    hi = a + 2 * (hi - a);
  }
  for (;;) {
    const double mid = 0.5 * (lo + hi);
    const std::int32_t c = below(t, mid) - ca;
    if (c == pairs) return mid;
    (c < pairs ? lo : hi) = mid;
  }
}

// dsyevr on the dense T for the eigenvalues in (a, b], with vectors.
vec dense_eigenvalues(const vec& t, double a, double b, std::int32_t pairs, double& seconds) {
  const auto n = static_cast<blas::fint>(t.size());
  vec dense(static_cast<std::size_t>(n) * n);
  for (index_t j = 0; j < n; ++j)
    for (index_t i = 0; i < n; ++i) dense[i + j * n] = t[i > j ? i - j : j - i];
  // [a, b) holds `pairs` eigenvalues by the counts; twice as many columns is ample.
  vec w(n), z(static_cast<std::size_t>(n) * (2 * pairs + 8)), work(1);
  std::vector<blas::fint> isuppz(2 * n), iwork(1);
  blas::fint m = 0, info = 0, lwork = -1, liwork = -1, il = 0, iu = 0, ldz = n;
  const double abstol = 0.0;
  dsyevr_("V", "V", "L", &n, dense.data(), &n, &a, &b, &il, &iu, &abstol, &m, w.data(),
          z.data(), &ldz, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1,
          1, 1);
  lwork = static_cast<blas::fint>(work[0]);
  liwork = iwork[0];
  work.resize(lwork);
  iwork.resize(liwork);
  seconds = seconds_min(1, [&] {
    dsyevr_("V", "V", "L", &n, dense.data(), &n, &a, &b, &il, &iu, &abstol, &m, w.data(),
            z.data(), &ldz, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info,
            1, 1, 1);
  });
  if (info != 0) std::fprintf(stderr, "dsyevr info %d\n", info);
  w.resize(m);
  return w;
}

void row(const std::string& spec, std::int32_t pairs, index_t dense_max) {
  const vec t = matrices::family(spec);
  const auto n = static_cast<std::int32_t>(t.size());
  double lo = 0, hi = 0;
  eigen_toep::dtsy_eigen_bounds(t, lo, hi);
  const double a = lo + 0.37 * (hi - lo);
  const double b = right_end(t, a, pairs, 2.0 * pairs * (hi - lo) / n);

  vec val(pairs), vec_(static_cast<std::size_t>(n) * pairs);
  random_seed(1);
  std::int32_t got = 0;
  const double tol = 1e-12;
  const double t_nlanc = seconds_min(1, [&] {
    got = eigen_toep::dtsyeig_nlanc(n, t, a, b, pairs, tol, val, dmat(vec_, n, pairs));
  });
  const std::int32_t steps = eigen_toep::dtsyeig_nlanc_steps();
  double worst_res = 0;
  const double norm = eigen_toep::dtsy_norminf(t);
  for (std::int32_t c = 0; c < std::max(got, 0); ++c) {
    const cdvec x(vec_.data() + index_t{c} * n, n);
    vec tx(n);
    conv_lib::conv(t, x, dvec(tx));
    double s = 0;
    for (index_t i = 0; i < n; ++i) s += (tx[i] - val[c] * x[i]) * (tx[i] - val[c] * x[i]);
    worst_res = std::max(worst_res, std::sqrt(s) / norm);
  }

  double t_dense = -1, worst_dist = -1;
  if (n <= dense_max) {
    const vec w = dense_eigenvalues(t, a, b, pairs, t_dense);
    worst_dist = 0;
    for (std::int32_t c = 0; c < std::max(got, 0); ++c) {
      double d = 1e300;
      for (double v : w) d = std::min(d, std::fabs(v - val[c]));
      worst_dist = std::max(worst_dist, d);
    }
  }
  char dense[16] = "-", ratio[16] = "-", dist[16] = "-";
  if (t_dense >= 0) {
    std::snprintf(dense, sizeof dense, "%.3f", t_dense);
    std::snprintf(ratio, sizeof ratio, "%.1f", t_dense / t_nlanc);
    std::snprintf(dist, sizeof dist, "%.1e", worst_dist);
  }
  std::printf("%-18s %6d %6d %8.2f %10.3f %10s %8s %10.1e %10s\n", spec.c_str(), got, steps,
              got > 0 ? double(steps) / got : 0.0, t_nlanc, dense, ratio, worst_res, dist);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::int32_t pairs = argc > 1 ? std::atoi(argv[1]) : 20;
  std::vector<index_t> orders;
  for (int i = 2; i < argc; ++i) orders.push_back(std::atoll(argv[i]));
  if (orders.empty()) orders = {8000, 40000};
  const char* dm = std::getenv("BENCH_EIG_DENSE_MAX");
  const index_t dense_max = dm ? std::atoll(dm) : 8000;
  threadsnumber::num_threads = static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  std::printf("%d eigenpairs in [a, b), dtsyeig_nlanc (tol 1e-12) against dsyevr; seconds; "
              "counts on %d threads\n", pairs, threadsnumber::num_threads);
  std::printf("%-18s %6s %6s %8s %10s %10s %8s %10s %10s\n", "matrix", "pairs", "solves",
              "solv/pr", "nlanc", "dsyevr", "ratio", "max res", "max dist");
  for (index_t n : orders)
    for (const char* fam : {"kms", "random"}) {
      const std::string spec = std::string(fam) + ":" + std::to_string(n) + (fam[0] == 'k' ? ":0.5" : ":3");
      row(spec, pairs, dense_max);
    }
  return 0;
}
