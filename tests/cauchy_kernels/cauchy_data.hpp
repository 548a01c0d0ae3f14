// Test data of the Cauchy-like kernels: random matrices given by generators,
// their dense form, and guards for the process-wide thread settings.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "symtoep/cauchy_kernels/cauchy.hpp"
#include "symtoep/cauchy_kernels/task_pool.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep::testing {

/// A symmetric Cauchy-like matrix of order m by its generators.
struct cauchy_data {
  std::vector<double> lambda, diagc, g1, g2;
  index_t size() const { return static_cast<index_t>(lambda.size()); }
};

/// Off-diagonal entry K(i, j) of the matrix c.
inline double cauchy_entry(const cauchy_data& c, index_t i, index_t j) {
  return (c.g1[i] * c.g2[j] - c.g2[i] * c.g1[j]) / (c.lambda[i] - c.lambda[j]);
}

/// Dense K, column-major.
inline std::vector<double> dense_cauchy(const cauchy_data& c) {
  const index_t m = c.size();
  std::vector<double> k(static_cast<std::size_t>(m * m));
  for (index_t j = 0; j < m; ++j)
    for (index_t i = 0; i < m; ++i) k[i + j * m] = i == j ? c.diagc[i] : cauchy_entry(c, i, j);
  return k;
}

/// Random nodes (distinct, shuffled, spacing at least 1/2) and generators
/// on [−1, 1); diagonal = row sum of |K(i, j)| + 1, so K is strictly
/// diagonally dominant and positive definite, its eigenvalues ≥ 1.
inline cauchy_data random_dominant_cauchy(index_t m, std::uint64_t seed) {
  cauchy_data c;
  c.lambda = random_vector(m, seed, 0.0, 0.5);
  for (index_t i = 0; i < m; ++i) c.lambda[i] += static_cast<double>(i);
  std::mt19937_64 gen(seed ^ 0x9e3779b97f4a7c15ULL);
  std::shuffle(c.lambda.begin(), c.lambda.end(), gen);
  c.g1 = random_vector(m, seed + 1);
  c.g2 = random_vector(m, seed + 2);
  c.diagc.assign(static_cast<std::size_t>(m), 1.0);
  for (index_t i = 0; i < m; ++i)
    for (index_t j = 0; j < m; ++j)
      if (i != j) c.diagc[i] += std::abs(cauchy_entry(c, i, j));
  return c;
}

/// A random indefinite Cauchy-like matrix whose inertia is not that of its
/// diagonal: random generators and diagonal, shifted so that zero lies in
/// the middle of the widest gap of the spectrum among the eigenvalues with
/// index m/4 … 3m/4.  `negative` receives the number of its negative
/// eigenvalues (dense dsyev), `gap` the distance from 0 to the spectrum.
inline cauchy_data random_indefinite_cauchy(index_t m, std::uint64_t seed,
                                            std::int32_t* negative = nullptr,
                                            double* gap = nullptr) {
  cauchy_data c = random_dominant_cauchy(m, seed);
  c.diagc = random_vector(m, seed + 3, -2.0, 2.0);
  const auto w = sym_eigenvalues(dense_cauchy(c), m);
  // A 1 × 1 matrix is moved to half its value; larger ones to a gap.
  double shift = m == 1 && w[0] > 0 ? w[0] / 2 : 0.0, widest = 0.0;
  for (index_t i = std::max<index_t>(1, m / 4); i <= 3 * m / 4 && i < m; ++i) {
    if (w[i] - w[i - 1] > widest) {
      widest = w[i] - w[i - 1];
      shift = (w[i] + w[i - 1]) / 2;
    }
  }
  std::int32_t below = 0;
  double nearest = INFINITY;
  for (double x : w) {
    if (x < shift) ++below;
    nearest = std::min(nearest, std::abs(x - shift));
  }
  for (auto& d : c.diagc) d -= shift;
  if (negative != nullptr) *negative = below;
  if (gap != nullptr) *gap = nearest;
  return c;
}

/// Bitwise equality of two arrays of doubles (NaN equal to the same NaN).
inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

/// The four vectors of a and b agree bit for bit.
inline ::testing::AssertionResult same_data(const cauchy_data& a, const cauchy_data& b) {
  const char* names[] = {"lambda", "diagc", "g1", "g2"};
  const std::vector<double>* va[] = {&a.lambda, &a.diagc, &a.g1, &a.g2};
  const std::vector<double>* vb[] = {&b.lambda, &b.diagc, &b.g1, &b.g2};
  for (int i = 0; i < 4; ++i)
    if (!same_bits(*va[i], *vb[i])) return ::testing::AssertionFailure() << names[i] << " differs";
  return ::testing::AssertionSuccess();
}

/// Factor of c by cauchy_ldlt_seq in an m × m array first filled with
/// `fill`; c receives the pivots and the reduced generators.
inline std::vector<double> seq_factor(cauchy_data& c, double fill = 0.0) {
  const index_t m = c.size();
  std::vector<double> l(static_cast<std::size_t>(m * m), fill);
  cauchy::cauchy_ldlt_seq(c.lambda, c.diagc, c.g1, c.g2, dmat(l, m, m));
  return l;
}

/// Entries of d[first … first+count−1] at or below `threshold`.
inline std::int32_t count_at_most(const std::vector<double>& d, double threshold,
                                  std::size_t first = 0, std::size_t count = SIZE_MAX) {
  std::int32_t k = 0;
  for (std::size_t i = first; i < d.size() && i - first < count; ++i) k += d[i] <= threshold;
  return k;
}

/// Sets num_threads for the life of the guard, then restores it to 1.
class threads_guard {
 public:
  explicit threads_guard(std::int32_t n) { threadsnumber::num_threads = n; }
  ~threads_guard() { threadsnumber::num_threads = 1; }
  threads_guard(const threads_guard&) = delete;
  threads_guard& operator=(const threads_guard&) = delete;
};

/// Replaces the pool's thread creation for the life of the guard.
class create_guard {
 public:
  explicit create_guard(task_pool::create_function f) : previous_(task_pool::thread_create) {
    task_pool::thread_create = f;
  }
  ~create_guard() { task_pool::thread_create = previous_; }
  create_guard(const create_guard&) = delete;
  create_guard& operator=(const create_guard&) = delete;

 private:
  task_pool::create_function previous_;
};

}  // namespace symtoep::testing
