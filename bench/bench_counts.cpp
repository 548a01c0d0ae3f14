// Side-by-side timings of the eigenvalue counts below a shift: the
// Cauchy-like pivot count on 1, 2, 4, 8 and all worker threads, the Durbin
// recursion, and a dense count by LAPACK's Bunch–Kaufman factorization of
// T − σI (all cores) where it finishes in reasonable time.  The shift sits
// in the middle of the spectrum, so about half the pivots are negative.
//
//   bench_counts [max_order] [max_dense_order]   (defaults 32000, 8000)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "toeplitz_bench.hpp"
#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace {

using namespace symtoep;
using vec = std::vector<double>;
using toeplitz_bench::column;
using toeplitz_bench::seconds_min;



// Negative eigenvalues of the dense T (column t) by the inertia of the block
// diagonal D of its factorization P·L·D·Lᵀ·Pᵀ (1×1 and 2×2 blocks).
std::int32_t dense_count(const vec& t) {
  const index_t n = static_cast<index_t>(t.size());
  vec a(static_cast<std::size_t>(n * n));
  for (index_t j = 0; j < n; ++j)
    for (index_t i = j; i < n; ++i) a[i + j * n] = t[i - j];
  const blas::fint nn = static_cast<blas::fint>(n);
  std::vector<blas::fint> ipiv(n);
  blas::fint info = 0, lwork = -1;
  double q = 0;
  dsytrf_("L", &nn, a.data(), &nn, ipiv.data(), &q, &lwork, &info, 1);
  lwork = static_cast<blas::fint>(q);
  vec work(std::max<blas::fint>(lwork, 1));
  dsytrf_("L", &nn, a.data(), &nn, ipiv.data(), work.data(), &lwork, &info, 1);
  std::int32_t neg = 0;
  for (index_t k = 0; k < n; ++k) {
    const double d = a[k + k * n];
    if (ipiv[k] > 0) {
      if (d < 0) ++neg;
    } else {  // 2×2 block in rows k, k+1
      const double e = a[k + 1 + k * n], c = a[k + 1 + (k + 1) * n];
      const double det = d * c - e * e;
      if (det < 0)
        neg += 1;
      else if (d + c < 0)
        neg += 2;
      ++k;
    }
  }
  return neg;
}

}  // namespace

int main(int argc, char** argv) {
  const index_t max_order = argc > 1 ? std::atoll(argv[1]) : 32000;
  const index_t max_dense = argc > 2 ? std::atoll(argv[2]) : 8000;
  const std::int32_t cores = static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  const std::int32_t thread_counts[] = {1, 2, 4, 8, cores};
  std::printf("Eigenvalue count below a shift (seconds, min of repetitions); %d cores\n", cores);
  std::printf("%6s %8s", "n", "count");
  for (std::int32_t k : thread_counts) std::printf("   neg_t%-3d", k);
  std::printf(" %9s %9s %8s %8s %8s %8s %8s\n", "neg_lev", "dense", "lev/t1", "dns/all",
              "eff2", "eff4", "eff8");
  // 15999 and 31999 beside 16000 and 32000: n + 1 = 16001 is prime and
  // 32001 = 3·10667, which the sine transform of length n pays for.
  for (index_t n : {2000, 4000, 8000, 15999, 16000, 31999, 32000}) {
    if (n > max_order) break;
    vec t = column(n, 5, false);
    // σ near t(1), the middle of the spectrum; not t(1) itself, which would
    // make the first leading minor of T − σI singular for the recursion.
    t[0] = 0.0123;
    const int reps = n <= 8000 ? 7 : (n <= 16000 ? 3 : 2);
    double secs[5];
    std::int32_t counts[5];
    toeplitz_cauchy::dtsysv_neg(cdvec(t));  // plan for n made outside the timing
    for (int i = 0; i < 5; ++i) {
      threadsnumber::num_threads = thread_counts[i];
      secs[i] = seconds_min(reps, [&] { counts[i] = toeplitz_cauchy::dtsysv_neg(cdvec(t)); });
    }
    threadsnumber::num_threads = 1;
    std::int32_t c_lev = 0;
    const double s_lev = seconds_min(reps, [&] {
      c_lev = eigen_toep::dtsy_neg_lev(static_cast<std::int32_t>(n), cdvec(t));
    });
    double s_dense = -1;
    std::int32_t c_dense = -1;
    if (n <= max_dense) s_dense = seconds_min(1, [&] { c_dense = dense_count(t); });
    bool agree = c_lev == counts[0] && (c_dense < 0 || c_dense == counts[0]);
    for (int i = 1; i < 5; ++i) agree = agree && counts[i] == counts[0];
    std::printf("%6lld %8d", static_cast<long long>(n), counts[0]);
    for (int i = 0; i < 5; ++i) std::printf(" %10.4f", secs[i]);
    std::printf(" %9.4f %9.3f %8.2f", s_lev, s_dense, s_lev / secs[0]);
    if (s_dense > 0)
      std::printf(" %8.0f", s_dense / secs[4]);
    else
      std::printf(" %8s", "-");
    std::printf(" %7.0f%% %7.0f%% %7.0f%%%s\n", 100.0 * secs[0] / (2 * secs[1]),
                100.0 * secs[0] / (4 * secs[2]), 100.0 * secs[0] / (8 * secs[3]),
                agree ? "" : "  counts differ:");
    if (!agree) {
      for (int i = 0; i < 5; ++i) std::printf(" t%d=%d", thread_counts[i], counts[i]);
      std::printf(" lev=%d dense=%d\n", c_lev, c_dense);
    }
    std::fflush(stdout);
  }
  return 0;
}
