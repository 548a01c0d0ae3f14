// Spectrum slicing against one count and against a dense eigensolver.
//
// For each matrix: seq_balance (what calc_intervals runs) with n_max = n/20
// on the interval of the spectrum bounds, the number of inertia counts it
// made, its time per count against one dtsysv_neg at the centre of the
// spectrum, and the whole call against LAPACK dsyevr computing every
// eigenvalue of the dense matrix (skipped above --dense-max, 8000 by
// default: 16000 needs 2 GB and minutes).  The trust test of the counts is
// accounted for: counts that failed it ("fail"), the counts they cost
// beyond one per split ("extra": each failure at a split point costs one
// count more), and counts made again with pivoting ("piv").
// Counts run on all cores (num_threads = hardware threads); OpenBLAS, behind
// dsyevr, uses its own threads.  All figures come from one run, side by side.
//
// A second table gives the failures of the trust test by themselves:
// counts at 40 shifts spread evenly over the inside of the spectrum, per
// family and order, how many failed the test (and were counted again with
// pivoting), and the seconds of the 40.
//
//   bench_slicing [--sizes 2000,8000,16000] [--dense-max 8000]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/eigensolvers/toeplitz_small.hpp"
#include "symtoep/slicing/balance.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

double since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

std::int32_t counts_made = 0;

// The first column of a family at order n: prolate 0.25, random, kms 0.9,
// and gausscos, the covariance of a smooth process (a Gaussian-windowed
// cosine, its eigenvalues decaying to rounding level: clusters at 0).
std::vector<double> family_column(const char* family, int n) {
  if (std::string(family) == "gausscos") {
    std::vector<double> t(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
      t[static_cast<std::size_t>(k)] = std::exp(-0.5 * std::pow(k / 20.0, 2)) * std::cos(0.3 * k);
    return t;
  }
  return symtoep::matrices::family(std::string(family) + ":" + std::to_string(n) +
                                   (family[0] == 'p' ? ":0.25" : family[0] == 'k' ? ":0.9" : ":1"));
}

// All eigenvalues of the dense Toeplitz matrix by dsyevr; returns seconds.
double dense_all_eigenvalues(const std::vector<double>& t) {
  using symtoep::blas::fint;
  const fint n = static_cast<fint>(t.size());
  std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (fint j = 0; j < n; ++j)
    for (fint i = 0; i < n; ++i)
      a[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)] =
          t[static_cast<std::size_t>(i > j ? i - j : j - i)];
  std::vector<double> w(static_cast<std::size_t>(n));
  std::vector<fint> isuppz(2 * static_cast<std::size_t>(n));
  const double zero = 0.0;
  const fint izero = 0, one = 1;
  fint m = 0, info = 0, lwork = -1, liwork = -1, iwq = 0;
  double wq = 0, z = 0;
  dsyevr_("N", "A", "L", &n, a.data(), &n, &zero, &zero, &izero, &izero, &zero, &m, w.data(), &z,
          &one, isuppz.data(), &wq, &lwork, &iwq, &liwork, &info, 1, 1, 1);
  lwork = static_cast<fint>(wq);
  liwork = iwq;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<fint> iwork(static_cast<std::size_t>(liwork));
  const auto t0 = clock_type::now();
  dsyevr_("N", "A", "L", &n, a.data(), &n, &zero, &zero, &izero, &izero, &zero, &m, w.data(), &z,
          &one, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1, 1);
  const double s = since(t0);
  if (info != 0 || m != n) std::fprintf(stderr, "dsyevr: info %d, m %d\n", info, m);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes{2000, 8000, 16000};
  int dense_max = 8000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--sizes") == 0) {
      sizes.clear();
      for (const char* p = argv[i + 1]; *p != '\0';) {
        sizes.push_back(std::atoi(p));
        while (*p != '\0' && *p != ',') ++p;
        if (*p == ',') ++p;
      }
    } else if (std::strcmp(argv[i], "--dense-max") == 0) {
      dense_max = std::atoi(argv[i + 1]);
    }
  }
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  symtoep::threadsnumber::num_threads = cores;
  symtoep::balance::set_progress(+[](std::int32_t, std::int32_t, std::int32_t c) { counts_made = c; });

  std::printf("seq_balance (calc_intervals), n_max = n/20, interval = spectrum bounds; %d threads per count\n",
              cores);
  std::printf("%-9s %6s %7s %6s %5s %6s %4s %9s %11s %11s %7s %10s %8s\n", "matrix", "n", "pieces",
              "counts", "fail", "extra", "piv", "total s", "s/count", "1 count s", "ratio",
              "dsyevr s", "tot/dns");
  for (int n : sizes) {
    for (const char* family : {"prolate", "gausscos", "random", "kms"}) {
      const std::vector<double> t = family_column(family, n);
      double lo = 0, hi = 0;
      symtoep::eigen_toep::dtsy_eigen_bounds(t, lo, hi);
      const double a = lo - 1e-6 * (1 + hi - lo), b = hi + 1e-6 * (1 + hi - lo) + (hi - lo) / 64;

      // One count at the centre of the spectrum, best of three.
      double one = 1e300;
      for (int r = 0; r < 3; ++r) {
        std::vector<double> w = t;
        w[0] -= 0.5 * (lo + hi) + 1e-3;
        const auto t0 = clock_type::now();
        (void)symtoep::toeplitz_cauchy::dtsysv_neg(w);
        one = std::min(one, since(t0));
      }

      symtoep::ll_intervals::interval_node head{};
      const std::int32_t nn = n, n_max = std::max(1, n / 20);
      counts_made = 0;
      const auto t0 = clock_type::now();
      symtoep::balance::balance_report how;
      const std::int32_t st = symtoep::balance::seq_balance(head, nn, t, a, b, n_max, std::nullopt,
                                                            std::nullopt, std::nullopt, &how);
      const double total = since(t0);
      const std::int32_t pieces = symtoep::ll_intervals::ll_length(head);
      symtoep::ll_intervals::ll_finalize(head);
      if (st != 0) std::fprintf(stderr, "seq_balance status %d\n", st);

      const double dense = n <= dense_max ? dense_all_eigenvalues(t) : -1.0;
      const double per = counts_made > 0 ? total / counts_made : 0.0;
      char dense_s[32] = "skipped", ratio_s[32] = "-";
      if (dense >= 0) {
        std::snprintf(dense_s, sizeof dense_s, "%.3f", dense);
        std::snprintf(ratio_s, sizeof ratio_s, "%.2f", total / dense);
      }
      std::printf("%-9s %6d %7d %6d %5d %6d %4d %9.3f %11.5f %11.5f %7.2f %10s %8s\n", family, n,
                  pieces, counts_made, how.breakdowns, how.breakdowns - how.second_method,
                  how.second_method, total, per, one, per / one, dense_s, ratio_s);
      std::fflush(stdout);
    }
  }

  std::printf("\nTrust test at 40 shifts inside the spectrum, counts on %d threads\n", cores);
  std::printf("%-9s %6s %7s %9s\n", "matrix", "n", "failed", "seconds");
  for (int n : sizes) {
    for (const char* family : {"prolate", "gausscos", "random", "kms"}) {
      const std::vector<double> t = family_column(family, n);
      double lo = 0, hi = 0;
      symtoep::eigen_toep::dtsy_eigen_bounds(t, lo, hi);
      int failed = 0;
      const auto t0 = clock_type::now();
      for (int k = 1; k <= 40; ++k) {
        const double sigma = lo + (hi - lo) * (k - 0.5) / 40.0;
        symtoep::toeplitz_cauchy::count_report how;
        (void)symtoep::toeplitz_cauchy::dtsysv_neg_below(
            t, sigma, symtoep::toeplitz_cauchy::on_breakdown::recount, &how);
        if (how.breakdown) ++failed;
      }
      std::printf("%-9s %6d %7d %9.3f\n", family, n, failed, since(t0));
      std::fflush(stdout);
    }
  }
  return 0;
}
