// Speed and accuracy of the transform routes side by side with FFTW.
//
// Timed, per length n (powers of two 2^10 … 2^20, 2^k − 1 where the
// kernel's length n + 1 is a power of two, and a few primes):
//   dst kernels   dst_lib::dst (gather, dsint_, scatter)
//   dsint_ only   the kernel on its own scratch vector
//   dst backend   dst_mkl_lib::dst (odd extension, real transform of 2n+2)
//   FFTW RODFT00  a kept in-place FFTW_ESTIMATE plan (reference of the three)
//   rft           rft_mkl::rft
//   FFTW r2c      a kept out-of-place FFTW_ESTIMATE plan (reference of rft)
// Every route transforms its vector in place, call after call; the timed
// vector holds zeros, so that repeated transforms cannot overflow (no route
// branches on the data, and zeros are no denormals).  Each figure is the
// minimum over interleaved rounds, so all routes see the same noise.
//
// Accuracy: relative L2 error of each route against FFTW's long-double
// transforms (fftwl), for the same lengths.
//
// Usage: bench_transforms [--quick | n …]   (--quick: up to 2^16 only;
//        lengths given: those alone)
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "symtoep/transforms/dst_lib.hpp"
#include "symtoep/transforms/dst_mkl_lib.hpp"
#include "symtoep/c_api/fftpack.h"
#include "symtoep/transforms/rft_mkl.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

std::vector<double> random_input(int n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (auto& v : x) v = u(g);
  return x;
}

// Seconds per call of fn over `calls` calls.
double time_batch(const std::function<void()>& fn, int calls) {
  const auto t0 = clock_type::now();
  for (int c = 0; c < calls; ++c) fn();
  return std::chrono::duration<double>(clock_type::now() - t0).count() / calls;
}

// The number of calls that takes about `target` seconds.
int calls_for(const std::function<void()>& fn, double target) {
  const double once = time_batch(fn, 1);
  return std::max(1, static_cast<int>(target / std::max(once, 1e-9)));
}

double rel_l2(const std::vector<double>& a, const std::vector<long double>& ref) {
  long double e = 0, s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const long double d = static_cast<long double>(a[i]) - ref[i];
    e += d * d;
    s += ref[i] * ref[i];
  }
  return static_cast<double>(std::sqrt(e / s));
}

std::vector<long double> ref_dst(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<long double> in(x.begin(), x.end()), out(x.size());
  fftwl_plan p = fftwl_plan_r2r_1d(n, in.data(), out.data(), FFTW_RODFT00, FFTW_ESTIMATE);
  fftwl_execute(p);
  fftwl_destroy_plan(p);
  return out;
}

std::vector<long double> ref_pack(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<long double> in(x.begin(), x.end()), out(x.size());
  fftwl_plan p = fftwl_plan_r2r_1d(n, in.data(), out.data(), FFTW_R2HC, FFTW_ESTIMATE);
  fftwl_execute(p);
  fftwl_destroy_plan(p);
  std::vector<long double> packed(x.size());
  packed[0] = out[0];
  for (int k = 1; 2 * k < n; ++k) {
    packed[2 * k - 1] = out[k];
    packed[2 * k] = out[n - k];
  }
  if (n % 2 == 0) packed[n - 1] = out[n / 2];
  return packed;
}

struct row {
  int n;
  double t_dst, t_dsint, t_mkl, t_rodft, t_rft, t_r2c;
  double e_dst, e_mkl, e_rodft, e_rft, e_r2c;
};

row measure(int n, int rounds, double target) {
  row r{};
  r.n = n;
  const auto x = random_input(n, 12345u + static_cast<unsigned>(n));
  std::vector<double> y(x.size());
  std::vector<double> wsave(static_cast<std::size_t>(2.5 * n + 15));
  const int32_t n32 = n;
  dsinti_(&n32, wsave.data());

  double* fin = fftw_alloc_real(static_cast<std::size_t>(n));
  fftw_complex* fout = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
  fftw_plan rodft = fftw_plan_r2r_1d(n, fin, fin, FFTW_RODFT00, FFTW_ESTIMATE);
  fftw_plan r2c = fftw_plan_dft_r2c_1d(n, fin, fout, FFTW_ESTIMATE);
  const auto bytes = sizeof(double) * x.size();

  // The plans of the library's lists are made here, outside the timing.
  y = x;
  symtoep::dst_lib::dst(y);
  y = x;
  symtoep::dst_mkl_lib::dst(y);
  y = x;
  symtoep::rft_mkl::rft(y);

  // Timing on zeros (see the file head).
  std::vector<double> zeros(x.size(), 0.0);
  std::vector<double> zeros1(x.size() + 1, 0.0);
  std::fill(fin, fin + n, 0.0);
  const std::vector<std::function<void()>> routes = {
      [&] { symtoep::dst_lib::dst(zeros); },
      [&] { dsint_(&n32, zeros1.data(), wsave.data()); },
      [&] { symtoep::dst_mkl_lib::dst(zeros); },
      [&] { fftw_execute(rodft); },
      [&] { symtoep::rft_mkl::rft(zeros); },
      [&] { fftw_execute(r2c); },
  };
  std::vector<int> calls(routes.size());
  for (std::size_t i = 0; i < routes.size(); ++i) calls[i] = calls_for(routes[i], target);
  std::vector<double> best(routes.size(), 1e300);
  for (int round = 0; round < rounds; ++round)
    for (std::size_t i = 0; i < routes.size(); ++i)
      best[i] = std::min(best[i], time_batch(routes[i], calls[i]));
  r.t_dst = best[0] * 1e9;
  r.t_dsint = best[1] * 1e9;
  r.t_mkl = best[2] * 1e9;
  r.t_rodft = best[3] * 1e9;
  r.t_rft = best[4] * 1e9;
  r.t_r2c = best[5] * 1e9;

  // Accuracy against long double.
  const auto rd = ref_dst(x);
  const auto rp = ref_pack(x);
  y = x;
  symtoep::dst_lib::dst(y);
  r.e_dst = rel_l2(y, rd);
  y = x;
  symtoep::dst_mkl_lib::dst(y);
  r.e_mkl = rel_l2(y, rd);
  std::memcpy(fin, x.data(), bytes);
  fftw_execute(rodft);
  r.e_rodft = rel_l2(std::vector<double>(fin, fin + n), rd);
  y = x;
  symtoep::rft_mkl::rft(y);
  r.e_rft = rel_l2(y, rp);
  std::memcpy(fin, x.data(), bytes);
  fftw_execute(r2c);
  std::vector<double> packed(x.size());
  packed[0] = fout[0][0];
  for (int k = 1; 2 * k < n; ++k) {
    packed[2 * k - 1] = fout[k][0];
    packed[2 * k] = fout[k][1];
  }
  if (n % 2 == 0) packed[n - 1] = fout[n / 2][0];
  r.e_r2c = rel_l2(packed, rp);

  fftw_destroy_plan(rodft);
  fftw_destroy_plan(r2c);
  fftw_free(fin);
  fftw_free(fout);
  symtoep::dst_lib::dst_finalize();
  symtoep::dst_mkl_lib::dst_mkl_finalize();
  symtoep::rft_mkl::rft_finalize();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  std::vector<int> sizes;
  for (int k = 10; k <= (quick ? 16 : 20); ++k) sizes.push_back(1 << k);
  for (int k = 10; k <= (quick ? 16 : 20); k += 2) sizes.push_back((1 << k) - 1);
  for (int p : {1021, 10007, 65521, 100003, 1000003})
    if (!quick || p < 70000) sizes.push_back(p);
  if (argc > 1 && !quick) {
    sizes.clear();
    for (int a = 1; a < argc; ++a) sizes.push_back(std::atoi(argv[a]));
  }
  std::sort(sizes.begin(), sizes.end());

  std::printf("Times in ns per call; ratios to FFTW measured in the same run\n");
  std::printf("%9s %12s %12s %12s %12s %12s %12s | %7s %7s %7s %7s | %9s %9s\n", "n",
              "dst_kern", "dsint_only", "dst_backend", "fftw_rodft", "rft", "fftw_r2c",
              "kern/F", "dsint/F", "back/F", "rft/F", "kern/nlgn", "F/nlgn");
  std::vector<row> rows;
  for (int n : sizes) {
    const row r = measure(n, 5, n > 200000 ? 0.05 : 0.02);
    rows.push_back(r);
    const double nlogn = n * std::log2(static_cast<double>(n));
    std::printf("%9d %12.0f %12.0f %12.0f %12.0f %12.0f %12.0f | %7.2f %7.2f %7.2f %7.2f | %9.3f %9.3f\n",
                r.n, r.t_dst, r.t_dsint, r.t_mkl, r.t_rodft, r.t_rft, r.t_r2c,
                r.t_dst / r.t_rodft, r.t_dsint / r.t_rodft, r.t_mkl / r.t_rodft,
                r.t_rft / r.t_r2c, r.t_dst / nlogn, r.t_rodft / nlogn);
    std::fflush(stdout);
  }
  std::printf("\nRelative L2 error against FFTW in long double\n");
  std::printf("%9s %12s %12s %12s %12s %12s %14s\n", "n", "dst_kern", "dst_backend",
              "fftw_rodft", "rft", "fftw_r2c", "kern/(eps*sqrtn)");
  for (const row& r : rows)
    std::printf("%9d %12.2e %12.2e %12.2e %12.2e %12.2e %14.2f\n", r.n, r.e_dst, r.e_mkl,
                r.e_rodft, r.e_rft, r.e_r2c,
                r.e_dst / (2.220446049250313e-16 * std::sqrt(static_cast<double>(r.n))));
  return 0;
}
