// Diagonal of S·T·S against the dense product with the orthonormal sine
// matrix, for symmetric and general Toeplitz matrices and every entry point.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/toeplitz_solvers/diagcauchy.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using namespace symtoep::diagcauchy;
using vec = std::vector<double>;

constexpr double eps = std::numeric_limits<double>::epsilon();

// (S·A·S)(j, j) for the Toeplitz matrix with first column c and first row r.
vec dense_diag(const vec& c, const vec& r) {
  const index_t n = static_cast<index_t>(c.size());
  vec d(n, 0.0);
  for (index_t j = 1; j <= n; ++j) {
    double s = 0;
    for (index_t p = 1; p <= n; ++p)
      for (index_t q = 1; q <= n; ++q) {
        const double a = p >= q ? c[p - q] : r[q - p];
        s += std::sin(std::numbers::pi * double(j * p) / double(n + 1)) * a *
             std::sin(std::numbers::pi * double(j * q) / double(n + 1));
      }
    d[j - 1] = 2.0 * s / double(n + 1);
  }
  return d;
}

double max_abs(const vec& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

TEST(Diagc, SymmetricAndGeneralMatchDenseProduct) {
  for (index_t n : {4, 5, 6, 7, 10, 23, 64, 101}) {
    SCOPED_TRACE(n);
    const vec t = random_vector(n, 10 + n);
    vec r = random_vector(n, 20 + n);
    r[0] = t[0];
    const double tol = 20.0 * eps * double(n) * (1.0 + max_abs(t) + max_abs(r));

    vec d(n, 0.0);
    diagc(cdvec(t), d);
    const vec ref = dense_diag(t, t);
    for (index_t j = 0; j < n; ++j) EXPECT_NEAR(d[j], ref[j], tol);

    vec dg(n, 0.0);
    diagc(cdvec(t), dg, cdvec(r));
    const vec refg = dense_diag(t, r);
    vec avg(n);
    for (index_t i = 0; i < n; ++i) avg[i] = 0.5 * (t[i] + r[i]);
    vec da(n, 0.0);
    diagc(cdvec(avg), da);
    for (index_t j = 0; j < n; ++j) {
      EXPECT_NEAR(dg[j], refg[j], tol);
      EXPECT_NEAR(dg[j], da[j], tol);  // as the symmetric matrix of (t + r)/2
    }
  }
}

TEST(Diagc, IdentityStridesAndExplicitSizeEntries) {
  const index_t n = 9;
  vec id(n, 0.0);
  id[0] = 1.0;
  vec d(n, 0.0);
  diagc(cdvec(id), d);
  for (double x : d) EXPECT_NEAR(x, 1.0, 1e-14);

  const vec t = random_vector(n, 1);
  const vec r = random_vector(n, 2);
  vec ref(n), refg(n);
  diagc(cdvec(t), ref);
  diagc(cdvec(t), refg, cdvec(r));

  // Strided and reversed views give the same bits as contiguous arrays.
  vec wide(2 * n, 0.0), out(3 * n, -1.0);
  for (index_t i = 0; i < n; ++i) wide[2 * i] = t[i];
  diagc(cdvec(wide.data(), n, 2), dvec(out.data(), n, 3));
  for (index_t i = 0; i < n; ++i) EXPECT_EQ(out[3 * i], ref[i]);
  EXPECT_EQ(out[1], -1.0);
  vec rrev(r.rbegin(), r.rend()), g(n);
  diagc(cdvec(t), g, cdvec(rrev).reversed());
  EXPECT_EQ(g, refg);

  // diagcx, ddiagcx in both letter cases; ddiagc is half the symmetric
  // diagonal of the column with its first entry halved, plus u(1)/2.
  vec work(n), e(n);
  for (const char* job : {"Y", "y"}) {
    e.assign(n, 0.0);
    diagcx(job, n, t.data(), nullptr, e.data());
    EXPECT_EQ(e, ref) << job;
    e.assign(n, 0.0);
    ddiagcx(job, n, t.data(), nullptr, e.data(), nullptr);
    EXPECT_EQ(e, ref) << job;
  }
  for (const char* job : {"N", "n", "no"}) {
    e.assign(n, 0.0);
    diagcx(job, n, t.data(), r.data(), e.data());
    EXPECT_EQ(e, refg) << job;
    e.assign(n, 0.0);
    ddiagcx(job, n, t.data(), r.data(), e.data(), work.data());
    EXPECT_EQ(e, refg) << job;
  }
  const vec u = random_vector(4, 3);
  vec du(4);
  ddiagc(4, u.data(), du.data());
  const vec dd = dense_diag(u, u);
  for (index_t j = 0; j < 4; ++j) EXPECT_NEAR(du[j], 0.5 * (dd[j] + u[0]), 1e-14);
}

TEST(Diagc, RejectedOrdersAndJobsGoThroughXerbla) {
  vec d(3, 5.0);
  const vec t{1.0, 0.5, 0.25};
  std::string out = capture_stdout([&] { diagc(cdvec(t), d); });
  EXPECT_NE(out.find("DDIAGCX"), std::string::npos) << out;
  EXPECT_EQ(d, vec(3, 5.0));

  out = capture_stdout([&] { ddiagc(3, t.data(), d.data()); });
  EXPECT_NE(out.find("DDIAGC"), std::string::npos) << out;
  EXPECT_EQ(out.find("DDIAGCX"), std::string::npos) << out;
  EXPECT_EQ(d, vec(3, 5.0));

  const vec t5 = random_vector(5, 4);
  vec d5(5, 5.0), w5(5);
  for (const char* job : {"X", "s", "Z"}) {
    out = capture_stdout([&] { ddiagcx(job, 5, t5.data(), t5.data(), d5.data(), w5.data()); });
    EXPECT_NE(out.find("DDIAGCX"), std::string::npos) << job;
    EXPECT_EQ(d5, vec(5, 5.0));
    out = capture_stdout([&] { diagcx(job, 5, t5.data(), t5.data(), d5.data()); });
    EXPECT_NE(out.find("DDIAGCX"), std::string::npos) << job;
    EXPECT_EQ(d5, vec(5, 5.0));
  }

  // A row of another length is refused before anything is read.
  const vec r4(4, 1.0);
  EXPECT_EQ(capture_stdout([&] { diagc(cdvec(t5), d5, cdvec(r4)); }),
            " diagc error: Dimension error.\n");
  EXPECT_EQ(d5, vec(5, 5.0));
}

}  // namespace
