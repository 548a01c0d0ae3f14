// pdegrmsc: the reconstruction v = W·h(1:k) + h(k+1)·q and q ⟂ W, on a
// table of cases that take one pass, a repeated pass, and none; the zero
// remainder; the dimension checks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using vec = std::vector<double>;

constexpr double eps = std::numeric_limits<double>::epsilon();

// Columns 1..k of the orthonormal sine-transform matrix of order n,
// sqrt(2/(n+1))·sin(π·i·j/(n+1)): orthonormal in closed form.
vec sine_basis(index_t n, index_t k) {
  vec w(static_cast<std::size_t>(n * k));
  const double s = std::sqrt(2.0 / double(n + 1));
  for (index_t j = 0; j < k; ++j)
    for (index_t i = 0; i < n; ++i)
      w[i + j * n] = s * std::sin(std::numbers::pi * double((i + 1) * (j + 1)) / double(n + 1));
  return w;
}

double norm2(const vec& x) {
  double s = 0;
  for (double v : x) s += v * v;
  return std::sqrt(s);
}

TEST(Pdegrmsc, ReconstructsAndOrthogonalizes) {
  const index_t n = 60;
  struct ortho_case {
    std::string name;
    index_t k;
    vec coef;      // v = W·coef + tail·r, r a random unit-scale vector ⟂ or not
    double tail;
    bool tail_orthogonal;  // r is taken orthogonal to W (then h(1:k) = coef exactly in theory)
  };
  const std::vector<ortho_case> cases = {
      {"k = 0", 0, {}, 1.0, false},
      {"v orthogonal to W", 5, {0, 0, 0, 0, 0}, 1.0, true},
      {"general v", 5, {0.3, -1, 2, 0.5, 0.1}, 1.0, false},
      // Nearly in the span: one pass leaves a remainder that is mostly
      // rounding of the span; the second pass must remove it.
      {"v nearly in the span", 8, {1, -2, 3, -4, 5, -6, 7, -8}, 1e-9, true},
      {"v in the span up to 1e-13", 3, {2, 1, 1}, 1e-13, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vec w = sine_basis(n, c.k == 0 ? 1 : c.k);
    vec r = random_vector(n, 5);
    if (c.tail_orthogonal) {  // the last sine vector is orthogonal to the first k
      const vec all = sine_basis(n, n);
      r.assign(all.begin() + (n - 1) * n, all.end());
    }
    vec v(n);
    for (index_t i = 0; i < n; ++i) {
      v[i] = c.tail * r[i];
      for (index_t j = 0; j < c.k; ++j) v[i] += w[i + j * n] * c.coef[j];
    }
    const vec v0 = v;
    vec q(n, -1.0), h(c.k + 1, -1.0);
    eigen_toep::pdegrmsc(v, cdmat(w, n, c.k == 0 ? 1 : c.k), std::int32_t(n),
                         std::int32_t(c.k), q, h);
    EXPECT_EQ(v, v0);
    // Reconstruction and norms.
    vec back(n);
    for (index_t i = 0; i < n; ++i) {
      back[i] = h[c.k] * q[i];
      for (index_t j = 0; j < c.k; ++j) back[i] += w[i + j * n] * h[j];
    }
    EXPECT_LE(rel_err(back, v), 8 * eps);
    EXPECT_NEAR(norm2(q), 1.0, 8 * eps);
    // Orthogonality of q to rounding, however small the remainder was.
    for (index_t j = 0; j < c.k; ++j) {
      double d = 0;
      for (index_t i = 0; i < n; ++i) d += w[i + j * n] * q[i];
      EXPECT_LE(std::abs(d), 16 * eps) << "column " << j;
    }
    if (c.tail_orthogonal) {
      EXPECT_NEAR(h[c.k], c.tail * norm2(r), 1e-12 * norm2(v));
      for (index_t j = 0; j < c.k; ++j) EXPECT_NEAR(h[j], c.coef[j], 64 * eps * norm2(v));
    }
    if (c.k == 0) {
      EXPECT_EQ(h[0], norm2(v)) << "h(1) is the two-norm of v";
    }
  }
}

// v exactly in the span: no direction is left.  h(k+1) = 0, q = 0, no
// division by zero, and the coefficients still reconstruct v.
TEST(Pdegrmsc, ZeroRemainderGivesZeroNormAndZeroVector) {
  const index_t n = 8, k = 3;
  vec w(n * k, 0.0);
  for (index_t j = 0; j < k; ++j) w[j + j * n] = 1.0;  // e1, e2, e3
  for (const vec& v : {vec{3, -2, 5, 0, 0, 0, 0, 0}, vec(n, 0.0)}) {
    vec q(n, 7.0), h(k + 1, 7.0);
    eigen_toep::pdegrmsc(v, cdmat(w, n, k), n, k, q, h);
    EXPECT_EQ(h, (vec{v[0], v[1], v[2], 0.0}));
    EXPECT_EQ(q, vec(n, 0.0));
  }
  // k = 0 and v = 0.
  vec q(n, 7.0), h(1, 7.0);
  eigen_toep::pdegrmsc(vec(n, 0.0), cdmat(w, n, k), n, 0, q, h);
  EXPECT_EQ(h[0], 0.0);
  EXPECT_EQ(q, vec(n, 0.0));
}

TEST(Pdegrmsc, DimensionErrorsLeaveOutputsUntouched) {
  const index_t n = 6;
  const vec w = sine_basis(n, 3), v = random_vector(n, 3);
  struct bad {
    std::string name;
    index_t nv, rows, cols, nq, nh;
    std::int32_t n, k;
  };
  const std::vector<bad> cases = {
      {"negative n", n, n, 3, n, 4, -1, 3},
      {"negative k", n, n, 3, n, 4, 6, -1},
      {"v too short", n - 1, n, 3, n, 4, 6, 3},
      {"q too short", n, n, 3, n - 1, 4, 6, 3},
      {"h shorter than k + 1", n, n, 3, n, 3, 6, 3},
      {"w has fewer than k columns", n, n, 2, n, 4, 6, 3},
      {"w has fewer than n rows", n, n - 1, 3, n, 4, 6, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vec q(n, 7.0), h(4, 7.0);
    const std::string out = capture_stdout([&] {
      eigen_toep::pdegrmsc(cdvec(v.data(), c.nv), cdmat(w.data(), c.rows, c.cols, n), c.n, c.k,
                           dvec(q.data(), c.nq), dvec(h.data(), c.nh));
    });
    EXPECT_EQ(out, " pdegrmsc error: Dimension error.\n");
    EXPECT_EQ(q, vec(n, 7.0));
    EXPECT_EQ(h, vec(4, 7.0));
  }
}

}  // namespace
