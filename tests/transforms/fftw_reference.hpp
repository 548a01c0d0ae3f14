// Oracles of the transform tests: FFTW's own DST-I (RODFT00, exactly the
// unnormalised sine transform 2·Σ x(k)·sin(π·j·k/(n+1))) and its real
// transform (r2c), re-ordered here into the pack layout
// R0, R1, I1, R2, I2, … (R_{N/2} last for even N).
#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numeric>
#include <vector>

namespace symtoep::testing {

/// y(j) = 2·Σ_k x(k)·sin(π·j·k/(n+1)) computed by FFTW.
inline std::vector<double> fftw_dst1(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> in(x), out(x.size());
  fftw_plan p = fftw_plan_r2r_1d(n, in.data(), out.data(), FFTW_RODFT00, FFTW_ESTIMATE);
  fftw_execute(p);
  fftw_destroy_plan(p);
  return out;
}

/// Forward real DFT of x by FFTW's r2c, in pack layout.
inline std::vector<double> fftw_pack(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> in(x);
  std::vector<std::complex<double>> z(static_cast<std::size_t>(n / 2 + 1));
  fftw_plan p = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(z.data()),
                                     FFTW_ESTIMATE);
  fftw_execute(p);
  fftw_destroy_plan(p);
  std::vector<double> packed(x.size());
  packed[0] = z[0].real();
  for (int k = 1; 2 * k < n; ++k) {
    packed[2 * k - 1] = z[k].real();
    packed[2 * k] = z[k].imag();
  }
  if (n % 2 == 0 && n > 0) packed[n - 1] = z[n / 2].real();
  return packed;
}

/// Awkward large lengths: primes, powers of two, n + 1 prime, products of
/// many small and odd factors, two large primes.
inline const std::vector<int>& awkward_sizes() {
  static const std::vector<int> sizes = {
      127, 128, 210, 256, 331, 625, 729, 960, 961, 1008, 1009, 1024, 1155,
      2002, 2003, 2048, 2187, 2310, 3125, 4092, 4093, 4095, 4096,
      47053 /* 211·223: a large prime factor before another */};
  return sizes;
}

/// Every n from 1 to 64, then the awkward large ones.
inline std::vector<int> all_sizes() {
  std::vector<int> sizes(64);
  std::iota(sizes.begin(), sizes.end(), 1);
  sizes.insert(sizes.end(), awkward_sizes().begin(), awkward_sizes().end());
  return sizes;
}

inline constexpr double kEps = 2.220446049250313e-16;

/// Relative L2 tolerance of a real transform of length n: the kernels keep
/// ε·log2 n (measured below 0.7·ε·log2 n for every n ≤ 4100).
inline double fft_tol(int n) { return 4 * kEps * std::max(1.0, std::log2(n)); }

/// Relative L2 tolerance of the kernel sine transform of length n: its
/// pre-processing (weights 2 sin(kπ/(n+1)), a running sum over the output)
/// loses about ε·√n (measured below 17·ε·√n for every n ≤ 4100, worst
/// where n + 1 is prime).
inline double dst_tol(int n) { return 24 * kEps * std::sqrt(n) + 4 * kEps; }

}  // namespace symtoep::testing
