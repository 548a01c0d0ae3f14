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

// The classical Levinson solve of T·x = b (textbook form: Durbin's recursion
// for the reflection vector y and the update of x in one pass per order).
inline void levinson(const std::vector<double>& t, const std::vector<double>& b,
                     std::vector<double>& x) {
  using symtoep::index_t;
  const index_t n = static_cast<index_t>(t.size());
  const double t0 = t[0];
  std::vector<double> r(n), y(n), z(n);
  for (index_t k = 1; k < n; ++k) r[k - 1] = t[k] / t0;
  x.assign(n, 0.0);
  x[0] = b[0] / t0;
  y[0] = -r[0];
  double beta = 1.0, alpha = -r[0];
  for (index_t k = 1; k < n; ++k) {
    beta = (1.0 - alpha * alpha) * beta;
    double s = 0.0;
    for (index_t i = 0; i < k; ++i) s += r[i] * x[k - 1 - i];
    const double mu = (b[k] / t0 - s) / beta;
    for (index_t i = 0; i < k; ++i) x[i] += mu * y[k - 1 - i];
    x[k] = mu;
    if (k < n - 1) {
      s = 0.0;
      for (index_t i = 0; i < k; ++i) s += r[i] * y[k - 1 - i];
      alpha = (-r[k] - s) / beta;
      for (index_t i = 0; i < k; ++i) z[i] = y[i] + alpha * y[k - 1 - i];
      for (index_t i = 0; i < k; ++i) y[i] = z[i];
      y[k] = alpha;
    }
  }
}

}  // namespace toeplitz_bench
