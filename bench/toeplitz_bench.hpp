// Timing and test matrices shared by the Toeplitz solver and count benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "symtoep/common/types.hpp"

namespace toeplitz_bench {

/// Best wall-clock time of `reps` runs of fn, in seconds.
inline double seconds_min(int reps, const std::function<void()>& fn) {
  double best = 1e300;
  for (int r = 0; r < reps; ++r) {
    const auto a = std::chrono::steady_clock::now();
    fn();
    const auto b = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(b - a).count());
  }
  return best;
}

/// First column with entries u(k)/(k+1), u uniform on [−1, 1); with
/// `dominant` the first entry is 2·Σ|t(k)| + 1, so the matrix is SPD.
inline std::vector<double> column(symtoep::index_t n, unsigned seed, bool dominant) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> t(static_cast<std::size_t>(n));
  double off = 0;
  for (symtoep::index_t k = 0; k < n; ++k) {
    t[k] = u(gen) / double(k + 1);
    if (k > 0) off += std::abs(t[k]);
  }
  if (dominant && n > 0) t[0] = 2.0 * off + 1.0;
  return t;
}

}  // namespace toeplitz_bench
