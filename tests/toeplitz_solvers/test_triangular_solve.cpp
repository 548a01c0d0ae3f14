// The threaded LDLᵀ solves of the two halves: the BLAS substitution as the
// oracle, and bitwise the same solution for every thread count, on the
// internal routine and through dtsysv.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/toeplitz_solvers/triangular_solve.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using vec = std::vector<double>;

constexpr double eps = std::numeric_limits<double>::epsilon();

struct thread_count {
  explicit thread_count(std::int32_t k) { threadsnumber::num_threads = k; }
  ~thread_count() { threadsnumber::num_threads = 1; }
};

// A well-conditioned unit lower factor with pivots of both signs, stored
// in an m × m block of a larger array (leading dimension ld).
vec random_factor(index_t m, index_t ld, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  vec a(static_cast<std::size_t>(ld * std::max<index_t>(m, 1)), 1e300);  // upper part never read
  for (index_t j = 0; j < m; ++j) {
    a[j + j * ld] = (u(gen) < 0 ? -1.0 : 1.0) * (1.0 + 0.5 * (u(gen) + 1.0));
    for (index_t i = j + 1; i < m; ++i) a[i + j * ld] = u(gen) / std::sqrt(double(m));
  }
  return a;
}

// The BLAS route: dtrsv, division, dtrsv with the transpose.
vec blas_solve(const vec& a, index_t m, index_t ld, vec z) {
  if (m == 0) return z;
  const blas::fint mm = static_cast<blas::fint>(m), l = static_cast<blas::fint>(ld), one = 1;
  dtrsv_("L", "N", "U", &mm, a.data(), &l, z.data(), &one, 1, 1, 1);
  for (index_t i = 0; i < m; ++i) z[i] /= a[i + i * ld];
  dtrsv_("L", "T", "U", &mm, a.data(), &l, z.data(), &one, 1, 1, 1);
  return z;
}

TEST(TriangularSolve, MatchesBlasAndIsBitwiseEqualForAnyThreadCountAndWidth) {
  constexpr index_t nb = triangular_solve::solve_block;
  // Orders around the block size and one that takes three threads (two
  // blocks of rows each), the odd half one longer than the even one as in
  // the Toeplitz solve.
  for (index_t m_even : {index_t{0}, index_t{1}, nb - 1, nb, nb + 1, 6 * nb + 5}) {
    const index_t m_odd = m_even + 1, ld = 2 * m_odd + 3;
    SCOPED_TRACE(m_even);
    const vec a_odd = random_factor(m_odd, ld, 1 + m_even);
    const vec a_even = random_factor(m_even, ld, 2 + m_even);
    const vec b_odd = random_vector(m_odd, 3 + m_even), b_even = random_vector(m_even, 4 + m_even);
    const vec want_odd = blas_solve(a_odd, m_odd, ld, b_odd);
    const vec want_even = blas_solve(a_even, m_even, ld, b_even);
    vec first_odd, first_even;
    struct width {
      explicit width(int bits) { triangular_solve::widest_vector = bits; }
      ~width() { triangular_solve::widest_vector = 256; }
    };
    // Threads 1 first on the 128-bit body, then every count on both widths.
    for (const auto& [k, bits] : std::initializer_list<std::pair<std::int32_t, int>>{
             {1, 128}, {1, 256}, {2, 256}, {3, 128}, {4, 256}, {7, 128}, {7, 256}}) {
      SCOPED_TRACE(bits);
      thread_count guard(k);
      width narrow(bits);
      vec z_odd = b_odd, z_even = b_even;
      triangular_solve::ldlt_solve_halves({m_odd, a_odd.data(), ld, z_odd.data()},
                                          {m_even, a_even.data(), ld, z_even.data()}, k);
      EXPECT_LE(rel_err(z_odd, want_odd), 64 * eps * double(m_odd + 1)) << k;
      if (m_even > 0) {
        EXPECT_LE(rel_err(z_even, want_even), 64 * eps * double(m_even + 1)) << k;
      }
      if (first_odd.empty()) {
        first_odd = z_odd;
        first_even = z_even;
      } else {
        EXPECT_EQ(z_odd, first_odd) << "threads " << k;
        EXPECT_EQ(z_even, first_even) << "threads " << k;
      }
    }
  }
}

TEST(TriangularSolve, DtsysvSolutionDoesNotDependOnThreads) {
  for (index_t n : {3075, 3200}) {  // halves that take three threads
    SCOPED_TRACE(n);
    const vec t = random_spd_column(n, 9);
    vec l(static_cast<std::size_t>(n * ((n + 1) / 2)));
    toeplitz_cauchy::dtsyldl(t, dmat(l, n, (n + 1) / 2));
    const vec b = random_vector(n, 10);
    vec first;
    for (std::int32_t k : {1, 2, 5, 0}) {  // 0 counts as one thread here
      thread_count guard(k);
      vec x(n);
      toeplitz_cauchy::dtsysv(cdmat(l, n, (n + 1) / 2), x, b);
      if (first.empty()) {
        first = x;
        EXPECT_LE(rel_err(dense_matvec(dense_toeplitz(t), n, x), b), 1e-13);
      } else {
        EXPECT_EQ(x, first) << "threads " << k;
      }
    }
  }
}

}  // namespace
