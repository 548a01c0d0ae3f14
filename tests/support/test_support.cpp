/*
 * Builds dense matrices and reference results through LAPACK and plain loops, so that fast
 * structured routines can be compared with straightforward ones. Matrices are flat column-major
 * arrays, entry (i, j) at i + j * n, which lets the output of dense_toeplitz go straight into the
 * eigenvalue, solve and product helpers. A nonzero LAPACK info becomes a std::runtime_error.
 */
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "symtoep/common/blas_lapack.hpp"

namespace symtoep::testing {

using blas::fint;

std::vector<double> dense_toeplitz(cdvec t) {
  const index_t n = t.size();
  std::vector<double> a(static_cast<std::size_t>(n * n));
  for (index_t j = 0; j < n; ++j)
    for (index_t i = 0; i < n; ++i) a[i + j * n] = t[i > j ? i - j : j - i];
  return a;
}

std::vector<double> sym_eigenvalues(std::vector<double> a, index_t n) {
  std::vector<double> w(static_cast<std::size_t>(n));
  if (n == 0) return w;
  const fint nn = static_cast<fint>(n);
  fint info = 0, lwork = -1;
  double query = 0;
  // With lwork = -1, dsyev only reports its preferred workspace size in query; the second call
  // does the work. The trailing 1, 1 are the hidden lengths of the two character arguments.
  dsyev_("N", "L", &nn, a.data(), &nn, w.data(), &query, &lwork, &info, 1, 1);
  lwork = static_cast<fint>(query);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dsyev_("N", "L", &nn, a.data(), &nn, w.data(), work.data(), &lwork, &info, 1, 1);
  if (info != 0) throw std::runtime_error("dsyev failed");
  return w;
}

std::int32_t count_below(const std::vector<double>& a, index_t n, double sigma) {
  const auto w = sym_eigenvalues(a, n);
  return static_cast<std::int32_t>(std::count_if(w.begin(), w.end(),
                                                 [&](double x) { return x < sigma; }));
}

// a and b are taken by value because dgesv overwrites them with the LU factors and the solution.
std::vector<double> dense_solve(std::vector<double> a, index_t n, std::vector<double> b) {
  const fint nn = static_cast<fint>(n), one = 1;
  fint info = 0;
  std::vector<fint> ipiv(static_cast<std::size_t>(n));
  dgesv_(&nn, &one, a.data(), &nn, ipiv.data(), b.data(), &nn, &info);
  if (info != 0) throw std::runtime_error("dgesv failed");
  return b;
}

std::vector<double> dense_matvec(const std::vector<double>& a, index_t n,
                                 const std::vector<double>& x) {
  std::vector<double> y(static_cast<std::size_t>(n), 0.0);
  for (index_t j = 0; j < n; ++j)
    for (index_t i = 0; i < n; ++i) y[i] += a[i + j * n] * x[j];
  return y;
}

double rel_err(const std::vector<double>& a, const std::vector<double>& b) {
  double num = 0, den = 0;
  // Entries past the shorter vector are ignored, so a length mismatch does not show in the result.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    num += (a[i] - b[i]) * (a[i] - b[i]);
    den += b[i] * b[i];
  }
  return den > 0 ? std::sqrt(num / den) : std::sqrt(num);
}

std::vector<double> random_vector(index_t n, std::uint64_t seed, double lo, double hi) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(lo, hi);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (auto& x : v) x = dist(gen);
  return v;
}

std::vector<double> random_spd_column(index_t n, std::uint64_t seed) {
  auto t = random_vector(n, seed);
  double off = 0;
  for (index_t k = 1; k < n; ++k) {
    t[k] /= static_cast<double>(k);
    off += std::abs(t[k]);
  }
  // Each |t[k]| occurs at most twice in a row, so off-diagonal sums stay within 2 * off: t[1] =
  // 0.5, t[2] = -0.2 give off = 0.7 and t[0] = 2.4 > 1.4.
  if (n > 0) t[0] = 2.0 * off + 1.0;  // strictly diagonally dominant
  return t;
}

std::string capture_stdout(const std::function<void()>& fn) {
  ::testing::internal::CaptureStdout();
  try {
    fn();
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    // The capture is ended before rethrowing, since GoogleTest allows only one stdout capture at a
    // time.
    throw;
  }
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace symtoep::testing
