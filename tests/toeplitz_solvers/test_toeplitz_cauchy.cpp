// Cauchy-like generators of S·T·S, the two-step solver and the one-call
// solver, against dense oracles: S·T·S built from the sine matrix, LAPACK
// solves and residuals of the dense Toeplitz matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/transforms/rft_mkl.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using toeplitz_cauchy::cauchy_toep_generators;
using toeplitz_cauchy::dtsyldl;
using toeplitz_cauchy::dtsysv;
using toeplitz_cauchy::stoepsv;
using vec = std::vector<double>;

constexpr double eps = std::numeric_limits<double>::epsilon();

// Dense S·T·S with the orthonormal sine matrix S.
vec dense_sts(const vec& t) {
  const index_t n = static_cast<index_t>(t.size());
  vec s(n * n), ts(n * n, 0.0), k(n * n, 0.0);
  const double c = std::sqrt(2.0 / static_cast<double>(n + 1));
  for (index_t j = 0; j < n; ++j)
    for (index_t i = 0; i < n; ++i)
      s[i + j * n] = c * std::sin(std::numbers::pi * double(i + 1) * double(j + 1) / double(n + 1));
  const vec a = dense_toeplitz(cdvec(t));
  for (index_t j = 0; j < n; ++j)
    for (index_t p = 0; p < n; ++p)
      for (index_t i = 0; i < n; ++i) ts[i + j * n] += a[i + p * n] * s[p + j * n];
  for (index_t j = 0; j < n; ++j)
    for (index_t p = 0; p < n; ++p)
      for (index_t i = 0; i < n; ++i) k[i + j * n] += s[i + p * n] * ts[p + j * n];
  return k;
}

struct halves {
  vec lo, le, dox, de, g1o, g2o, g1e, g2e;
  explicit halves(index_t n)
      : lo((n + 1) / 2), le(n / 2), dox((n + 1) / 2), de(n / 2), g1o((n + 1) / 2),
        g2o((n + 1) / 2), g1e(n / 2), g2e(n / 2) {}
  void build(const vec& t) {
    cauchy_toep_generators(cdvec(t), lo, le, dox, de, g1o, g2o, g1e, g2e);
  }
};

// Entry (i, j) of a Cauchy-like half by the quotient formula.
double cauchy_entry(const vec& lam, const vec& d, const vec& g1, const vec& g2, index_t i,
                    index_t j) {
  if (i == j) return d[i];
  return (g1[i] * g2[j] - g2[i] * g1[j]) / (lam[i] - lam[j]);
}

TEST(CauchyToepGenerators, HalvesRebuildTheParityBlocksOfSTS) {
  for (index_t n : {4, 5, 6, 7, 8, 9, 12, 17, 24, 31, 32, 45, 59, 60}) {
    SCOPED_TRACE(n);
    const vec t = random_vector(n, 100 + n);
    const vec k = dense_sts(t);
    double kmax = 0;
    for (double x : k) kmax = std::max(kmax, std::abs(x));
    const double tol = 50.0 * eps * double(n) * kmax;
    halves h(n);
    h.build(t);
    for (index_t j = 0; j < n; ++j)
      for (index_t i = 0; i < n; ++i) {
        const double kij = k[i + j * n];
        if ((i + j) % 2 == 1) {
          EXPECT_NEAR(kij, 0.0, tol) << "mixed parity " << i << "," << j;
        } else if (i % 2 == 0) {
          EXPECT_NEAR(cauchy_entry(h.lo, h.dox, h.g1o, h.g2o, i / 2, j / 2), kij, tol);
        } else {
          EXPECT_NEAR(cauchy_entry(h.le, h.de, h.g1e, h.g2e, i / 2, j / 2), kij, tol);
        }
      }
  }
}

TEST(CauchyToepGenerators, OrderFiveWorkedValuesAndIdentity) {
  halves h(5);
  h.build(random_vector(5, 7));
  const double c = 24.0 * std::cos(std::numbers::pi / 6.0);
  const double r2 = std::sqrt(2.0), r6 = std::sqrt(6.0);
  const vec lo{c, 0.0, -c}, le{12.0, -12.0}, g2o{r2, 2 * r2, r2}, g2e{r6, r6};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(h.lo[i], lo[i], 1e-13);
    EXPECT_NEAR(h.g2o[i], g2o[i], 1e-15);
  }
  EXPECT_EQ(h.lo[1], 0.0);
  EXPECT_EQ(h.lo[0], -h.lo[2]);  // exactly antisymmetric
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(h.le[i], le[i], 1e-13);
    EXPECT_NEAR(h.g2e[i], g2e[i], 1e-15);
  }

  for (index_t n : {4, 7, 10}) {
    vec t(n, 0.0);
    t[0] = 1.0;
    halves id(n);
    id.build(t);
    for (double g : id.g1o) EXPECT_EQ(g, 0.0);
    for (double g : id.g1e) EXPECT_EQ(g, 0.0);
    for (double d : id.dox) EXPECT_NEAR(d, 1.0, 1e-14);
    for (double d : id.de) EXPECT_NEAR(d, 1.0, 1e-14);
  }
}

TEST(CauchyToepGenerators, StridedOutputsMatchContiguousOnes) {
  const index_t n = 11;
  const vec t = random_vector(n, 3);
  halves h(n);
  h.build(t);
  // Every output as a stride-2 view of a larger array, t reversed twice.
  vec trev(t.rbegin(), t.rend());
  vec big(16 * 12, -7.0);
  auto v = [&](int slot, index_t m) { return dvec(big.data() + slot * 12, m, 2); };
  cauchy_toep_generators(cdvec(trev).reversed(), v(0, 6), v(1, 5), v(2, 6), v(3, 5), v(4, 6),
                         v(5, 6), v(6, 5), v(7, 5));
  const vec* parts[] = {&h.lo, &h.le, &h.dox, &h.de, &h.g1o, &h.g2o, &h.g1e, &h.g2e};
  for (int s = 0; s < 8; ++s)
    for (index_t i = 0; i < index_t(parts[s]->size()); ++i)
      EXPECT_EQ(v(s, index_t(parts[s]->size()))[i], (*parts[s])[i]) << s << "," << i;
  EXPECT_EQ(big[1], -7.0);  // the gaps between strided entries are untouched
}

// First column of an indefinite but well-conditioned Toeplitz matrix: an SPD
// column shifted to the middle of a wide gap of its spectrum.
vec indefinite_column(index_t n, std::uint64_t seed) {
  vec t = random_spd_column(n, seed);
  const auto w = sym_eigenvalues(dense_toeplitz(cdvec(t)), n);
  index_t best = n / 2;
  double gap = 0;
  for (index_t i = n / 4; i < 3 * n / 4 && i + 1 < n; ++i)
    if (w[i + 1] - w[i] > gap) {
      gap = w[i + 1] - w[i];
      best = i;
    }
  t[0] -= 0.5 * (w[best] + w[best + 1]);
  return t;
}

double residual(const vec& t, const vec& x, const vec& b) {
  const index_t n = static_cast<index_t>(t.size());
  const vec tx = dense_matvec(dense_toeplitz(cdvec(t)), n, x);
  double r = 0;
  for (index_t i = 0; i < n; ++i) r += (b[i] - tx[i]) * (b[i] - tx[i]);
  return std::sqrt(r);
}

double norm2(const vec& x) {
  double s = 0;
  for (double v : x) s += v * v;
  return std::sqrt(s);
}

struct system_case {
  index_t n;
  bool spd;
};

vec column_for(const system_case& c) {
  return c.spd ? random_spd_column(c.n, 500 + c.n) : indefinite_column(c.n, 900 + c.n);
}

const system_case solve_cases[] = {
    {4, true},   {5, true},   {6, false},  {7, false},  {16, true}, {31, false},
    {33, true},  {64, false}, {91, true},  {92, false}, {93, true}, {128, true},
    {185, false}, {200, true}, {301, false}};

TEST(Dtsysv, MatchesDenseSolveAndRefinementNeverHurts) {
  for (const auto& c : solve_cases) {
    SCOPED_TRACE(::testing::Message() << "n=" << c.n << (c.spd ? " spd" : " indefinite"));
    const index_t n = c.n, nodd = (n + 1) / 2;
    const vec t = column_for(c);
    const vec b = random_vector(n, 77 + n);
    const vec ref = dense_solve(dense_toeplitz(cdvec(t)), n, b);
    vec l(n * nodd, 0.0);
    dtsyldl(cdvec(t), dmat(l, n, nodd));

    vec x0(n), x2(n);
    dtsysv(cdmat(l, n, nodd), x0, cdvec(b), std::nullopt, std::nullopt);
    const double tol = (c.spd ? 1e3 : 1e5) * eps * double(n);
    EXPECT_LT(rel_err(x0, ref), tol);

    dtsysv(cdmat(l, n, nodd), x2, cdvec(b), cdvec(t), 2);
    EXPECT_LT(rel_err(x2, ref), tol);
    const double floor = 4.0 * eps * double(n) * norm2(b);
    EXPECT_LE(residual(t, x2, b), std::max(residual(t, x0, b), floor));
    dtsysv(cdmat(l, n, nodd), x2, cdvec(b), cdvec(t), 0);  // leave the count at 0
  }
}

TEST(Dtsysv, FactorLayoutLeavesUnusedEntriesAlone) {
  // Odd n: the even half uses columns 1..nodd−1 of rows nodd+1..n; column nodd
  // of those rows and the strict upper triangles keep what they held.
  for (index_t n : {9, 10}) {
    const index_t nodd = (n + 1) / 2, neven = n / 2;
    const vec t = random_spd_column(n, 4);
    const double mark = 12345.0;
    vec l(n * nodd, mark);
    dtsyldl(cdvec(t), dmat(l, n, nodd));
    for (index_t j = 0; j < nodd; ++j)
      for (index_t i = 0; i < n; ++i) {
        const bool odd_part = i < nodd && i >= j;
        const bool even_part = i >= nodd && j < neven && i - nodd >= j;
        if (odd_part || even_part)
          EXPECT_NE(l[i + j * n], mark) << i << "," << j;
        else
          EXPECT_EQ(l[i + j * n], mark) << i << "," << j;
      }
    // Pivots of an SPD matrix are positive.
    for (index_t i = 0; i < nodd; ++i) EXPECT_GT(l[i + i * n], 0.0);
    for (index_t i = 0; i < neven; ++i) EXPECT_GT(l[nodd + i + i * n], 0.0);
  }
}

TEST(Dtsysv, WiderFactorAndStridedVectors) {
  // l with more columns than nodd, x and b strided.
  const index_t n = 14, nodd = 7, cols = 9;
  const vec t = random_spd_column(n, 8);
  const vec b = random_vector(n, 9);
  const vec ref = dense_solve(dense_toeplitz(cdvec(t)), n, b);
  vec l(n * cols, 0.0);
  dtsyldl(cdvec(t), dmat(l, n, cols));
  vec bs(2 * n, 0.0), xs(3 * n, 0.0);
  for (index_t i = 0; i < n; ++i) bs[2 * i] = b[i];
  dtsysv(cdmat(l, n, cols), dvec(xs.data(), n, 3), cdvec(bs.data(), n, 2));
  vec x(n);
  for (index_t i = 0; i < n; ++i) x[i] = xs[3 * i];
  EXPECT_LT(rel_err(x, ref), 1e3 * eps * double(n));
  (void)nodd;
}

TEST(Dtsysv, BadArgumentsWriteTheirLinesAndLeaveXAlone) {
  const index_t n = 8, nodd = 4;
  const vec t = random_spd_column(n, 5);
  vec l(n * nodd, 0.0);
  dtsyldl(cdvec(t), dmat(l, n, nodd));
  const vec b = random_vector(n, 6);

  vec x3(3, 9.0);
  const vec b3(3, 1.0);
  EXPECT_EQ(capture_stdout([&] { dtsysv(cdmat(l, 3, 2), x3, cdvec(b3)); }),
            " dtsysv error: dimension must be greater than 4.\n");
  EXPECT_EQ(x3, vec(3, 9.0));

  vec x(n, 9.0);
  vec l9((n + 1) * nodd, 0.0);
  const vec b7(n - 1, 1.0);
  for (auto call : std::vector<std::function<void()>>{
           [&] { dtsysv(cdmat(l9, n + 1, nodd), x, cdvec(b)); },
           [&] { dtsysv(cdmat(l, n, nodd), x, cdvec(b7)); },
           [&] { dtsysv(cdmat(l, n, nodd - 1), x, cdvec(b)); },
           [&] { dtsysv(cdmat(l, n, nodd), x, cdvec(b), cdvec(b7), 1); }}) {
    EXPECT_EQ(capture_stdout(call), " dtsysv error: Dimension error.\n");
    EXPECT_EQ(x, vec(n, 9.0));
  }
  vec empty;
  EXPECT_EQ(capture_stdout([&] { dtsysv(cdmat(l, 0, 0), empty, cdvec(empty)); }), "");
  dtsysv(cdmat(l, n, nodd), x, cdvec(b), cdvec(t), 0);
}

TEST(Dtsysv, TooSmallFactorArrayEndsTheProcess) {
  end_handler_guard guard;
  const vec t = random_spd_column(8, 5);
  for (auto [rows, cols] : {std::pair<index_t, index_t>{7, 4}, {8, 3}}) {
    vec l(rows * cols, 0.0);
    std::string out;
    try {
      out = capture_stdout([&] { dtsyldl(cdvec(t), dmat(l, rows, cols)); });
      ADD_FAILURE() << "dtsyldl returned";
    } catch (const process_end& e) {
      EXPECT_STREQ(e.what(), "dtsyldl error");
      EXPECT_EQ(e.kind(), end_kind::after_line);
    }
  }
}

TEST(Dtsysv, RememberedRefinementCount) {
  // Refining against a slightly different matrix than the one factored makes
  // every step visible: x moves towards the solution of the second matrix.
  const index_t n = 12, nodd = 6;
  const vec t = random_spd_column(n, 21);
  vec t2 = t;
  t2[1] += 0.01;
  const vec b = random_vector(n, 22);
  vec l(n * nodd, 0.0);
  dtsyldl(cdvec(t), dmat(l, n, nodd));
  const cdmat lv(l, n, nodd);
  auto solve = [&](std::optional<cdvec> tt, std::optional<std::int32_t> k) {
    vec x(n, 0.0);
    dtsysv(lv, x, cdvec(b), tt, k);
    return x;
  };
  const vec plain = solve(cdvec(t2), 0);
  const vec one = solve(cdvec(t2), 1), two = solve(cdvec(t2), 2), three = solve(cdvec(t2), 3);
  EXPECT_NE(plain, one);
  EXPECT_NE(one, two);
  EXPECT_NE(two, three);
  EXPECT_EQ(solve(cdvec(t2), 0), plain);
  EXPECT_EQ(solve(cdvec(t2), -2), plain);
  const vec ref2 = dense_solve(dense_toeplitz(cdvec(t2)), n, b);
  EXPECT_LT(rel_err(three, ref2), rel_err(plain, ref2));

  // The count is stored before the argument check that ends the process.
  {
    end_handler_guard guard;
    try {
      std::string out = capture_stdout([&] { solve(std::nullopt, 2); });
      ADD_FAILURE() << "dtsysv returned";
    } catch (const process_end& e) {
      EXPECT_STREQ(e.what(), "Error in dtsysv arguments");
    }
  }
  EXPECT_EQ(solve(std::nullopt, std::nullopt), plain);  // no t: no refinement
  EXPECT_EQ(solve(cdvec(t2), std::nullopt), two);       // the stored 2
  solve(cdvec(t2), 0);
}

TEST(Dtsyldl, OrdersBelowFourReachTheDiagonalCheck) {
  // Neither dtsyldl nor dtsysv_neg checks the order itself; the diagonal
  // routine reports through xerbla.  dtsyldl carries on without a crash;
  // dtsysv_neg, which would have no count to return, then ends the process.
  end_handler_guard guard;
  for (index_t n : {1, 2, 3}) {
    const vec t = random_spd_column(n, 90 + n);
    vec l(n * ((n + 1) / 2), 0.0);
    std::string out = capture_stdout([&] { dtsyldl(cdvec(t), dmat(l, n, (n + 1) / 2)); });
    EXPECT_NE(out.find("DDIAGCX"), std::string::npos) << n;
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(toeplitz_cauchy::dtsysv_neg(cdvec(t)), process_end) << n;
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DDIAGCX"), std::string::npos) << n;
  }
}

TEST(Stoepsv, MatchesDenseSolveWithAndWithoutX) {
  for (const auto& c : solve_cases) {
    SCOPED_TRACE(::testing::Message() << "n=" << c.n << (c.spd ? " spd" : " indefinite"));
    const index_t n = c.n;
    const vec t = column_for(c);
    const vec b = random_vector(n, 31 + n);
    const vec ref = dense_solve(dense_toeplitz(cdvec(t)), n, b);
    const double tol = (c.spd ? 1e3 : 1e5) * eps * double(n);

    vec bb = b, x(n, 0.0);
    stoepsv(cdvec(t), bb, dvec(x), 0);
    EXPECT_EQ(bb, b);  // with x, b is left alone
    EXPECT_LT(rel_err(x, ref), tol);

    vec inplace = b;
    stoepsv(cdvec(t), inplace);
    EXPECT_EQ(inplace, x);  // same operations, same bits

    // Refined, in place and into x: same accuracy, residual no worse.
    vec r_in = b, r_x(n, 0.0);
    bb = b;
    stoepsv(cdvec(t), r_in, std::nullopt, 2);
    stoepsv(cdvec(t), bb, dvec(r_x));
    EXPECT_EQ(r_in, r_x);
    const double floor = 4.0 * eps * double(n) * norm2(b);
    EXPECT_LE(residual(t, r_in, b), std::max(residual(t, x, b), floor));
    stoepsv(cdvec(t), bb, dvec(r_x), 0);
  }
}

TEST(Stoepsv, RememberedCountIsItsOwn) {
  const index_t n = 40;
  const vec t = indefinite_column(n, 51);
  const vec b = random_vector(n, 52);
  auto run = [&](std::optional<std::int32_t> k) {
    vec x(n, 0.0), bb = b;
    stoepsv(cdvec(t), bb, dvec(x), k);
    return x;
  };
  // No refinement makes no convolution: no real-transform plan of the
  // convolution's length (128 for n = 40) appears; the diagonal's own
  // transform (length 2(n+1)) is made either way.
  rft_mkl::rft_finalize();
  const std::int32_t conv_length = 128;
  const vec plain = run(0);
  EXPECT_FALSE(is_true(rft_mkl::ll_rft_exists_n(rft_mkl::ll_init_sizes, conv_length)));
  EXPECT_EQ(run(-1), plain);
  EXPECT_FALSE(is_true(rft_mkl::ll_rft_exists_n(rft_mkl::ll_init_sizes, conv_length)));

  const vec three = run(3);
  EXPECT_TRUE(is_true(rft_mkl::ll_rft_exists_n(rft_mkl::ll_init_sizes, conv_length)));
  EXPECT_EQ(run(std::nullopt), three);  // refines three times again

  // dtsysv's count is separate: setting it leaves stoepsv's at 3.
  vec l(n * (n / 2), 0.0), y(n);
  dtsyldl(cdvec(t), dmat(l, n, n / 2));
  dtsysv(cdmat(l, n, n / 2), y, cdvec(b), cdvec(t), 0);
  EXPECT_EQ(run(std::nullopt), three);
  run(0);
}

// ‖b − T·x‖∞ / (ν·‖x‖∞ + ‖b‖∞) by the dense matrix, ν = Σ|t(k)|: the
// backward error the solvers report.
double backward_error(const vec& t, const vec& x, const vec& b) {
  const index_t n = static_cast<index_t>(t.size());
  const vec tx = dense_matvec(dense_toeplitz(cdvec(t)), n, x);
  double r = 0, xn = 0, bn = 0, nu = 0;
  for (index_t i = 0; i < n; ++i) {
    r = std::max(r, std::abs(b[i] - tx[i]));
    xn = std::max(xn, std::abs(x[i]));
    bn = std::max(bn, std::abs(b[i]));
    nu += std::abs(t[i]);
  }
  return r / (nu * xn + bn);
}

// T − σ·I with σ the (1,1) entry of the odd half of S·T·S: the first
// pivot of that half vanishes and its elimination without pivoting breaks
// down.
vec shifted_to_first_odd_pivot(vec t) {
  halves h(static_cast<index_t>(t.size()));
  h.build(t);
  t[0] -= h.dox[0];
  return t;
}

// The report tells the truth about the returned solution: its backward
// error is the one the dense matrix gives, the refinement never makes it
// worse, and a breakdown of the elimination without pivoting is reported;
// stoepsv then factors the half again with pivoting and solves accurately,
// while dtsysv, whose factor has no room for the interchanges, only says
// how far off its solution is.
TEST(SolveReport, BackwardErrorBreakdownAndRecovery) {
  const struct {
    const char* name;
    vec t;
    bool breaks;
  } cases[] = {
      {"spd 64", random_spd_column(64, 81), false},
      {"indefinite 65", indefinite_column(65, 82), false},
      {"first odd pivot zero, 120", shifted_to_first_odd_pivot(random_spd_column(120, 83)), true},
      {"first odd pivot zero, kms 201", [] {
         vec t(201);
         for (std::size_t k = 0; k < t.size(); ++k) t[k] = std::pow(0.9, double(k));
         return shifted_to_first_odd_pivot(t);
       }(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const index_t n = static_cast<index_t>(c.t.size());
    const vec b = random_vector(n, 84);
    const vec ref = dense_solve(dense_toeplitz(cdvec(c.t)), n, b);
    for (std::int32_t k : {0, 3}) {
      vec bb = b, x(n, 0.0);
      toeplitz_cauchy::solve_report rep;
      stoepsv(cdvec(c.t), bb, dvec(x), k, &rep);
      EXPECT_EQ(rep.breakdown, c.breaks);
      EXPECT_EQ(rep.pivoted_halves, c.breaks ? 1 : 0);
      EXPECT_LE(rep.refinement_steps, k);
      // Both residuals carry their own rounding, a few ε of the scale.
      EXPECT_NEAR(rep.backward_error, backward_error(c.t, x, b), 0.5 * rep.backward_error + 4 * eps);
      EXPECT_LT(rep.backward_error, 1e-13);
      EXPECT_LT(rel_err(x, ref), 1e-8);
    }

    // The factor of dtsyldl has no pivoting: it says when it broke down,
    // and dtsysv reports the backward error its solution has.
    const index_t nodd = (n + 1) / 2;
    vec l(static_cast<std::size_t>(n * nodd), 0.0);
    bool broke = !c.breaks;
    dtsyldl(cdvec(c.t), dmat(l, n, nodd), &broke);
    EXPECT_EQ(broke, c.breaks);
    double plain = 0;
    for (std::int32_t k : {0, 3}) {
      vec x(n, 0.0);
      toeplitz_cauchy::solve_report rep;
      dtsysv(cdmat(l, n, nodd), x, cdvec(b), cdvec(c.t), k, &rep);
      EXPECT_FALSE(rep.breakdown);
      const double be = backward_error(c.t, x, b);
      EXPECT_NEAR(rep.backward_error, be, 0.5 * be + 1e-17);
      if (k == 0) plain = rep.backward_error;
      EXPECT_LE(rep.backward_error, plain);  // refinement never makes x worse
      if (c.breaks) {
        EXPECT_GT(rep.backward_error, 1e-6);  // and says so
      } else {
        EXPECT_LT(rep.backward_error, 1e-13);
      }
    }
    vec x(n, 0.0);
    toeplitz_cauchy::solve_report rep;
    dtsysv(cdmat(l, n, nodd), x, cdvec(b), std::nullopt, std::nullopt, &rep);
    EXPECT_TRUE(std::isnan(rep.backward_error));  // no t, no residual
    dtsysv(cdmat(l, n, nodd), x, cdvec(b), cdvec(c.t), 0);
  }
  vec reset{1.0, 0.0, 0.0, 0.0}, x4(4, 1.0);
  stoepsv(cdvec(reset), x4, std::nullopt, 0);
}

TEST(Stoepsv, BadSizesWriteTheirLinesAndChangeNothing) {
  const vec t3{2.0, 1.0, 0.5};
  vec b3{1.0, 2.0, 3.0};
  EXPECT_EQ(capture_stdout([&] { stoepsv(cdvec(t3), b3); }),
            " stoepsv error: dimension must be greater than 4.\n");
  EXPECT_EQ(b3, (vec{1.0, 2.0, 3.0}));

  const index_t n = 9;
  const vec t = random_spd_column(n, 61);
  const vec b = random_vector(n, 62);
  vec bb = b, x_short(n - 1, 5.0), b_long(n + 1, 1.0);
  EXPECT_EQ(capture_stdout([&] { stoepsv(cdvec(t), bb, dvec(x_short)); }),
            " stoepsv error: Dimension error.\n");
  EXPECT_EQ(bb, b);
  EXPECT_EQ(x_short, vec(n - 1, 5.0));
  EXPECT_EQ(capture_stdout([&] { stoepsv(cdvec(t), b_long); }),
            " stoepsv error: Dimension error.\n");
  EXPECT_EQ(b_long, vec(n + 1, 1.0));

  vec empty;
  EXPECT_EQ(capture_stdout([&] { stoepsv(cdvec(empty), empty); }), "");
}

TEST(Stoepsv, SingularLeadingMinorAndNonFiniteInputGiveNonFiniteSolutions) {
  // t = (0, 1, 0, …): S·T·S is diagonal with entries 2cos(πj/(n+1)); for odd
  // n the middle one is 0, a zero pivot of the odd half.
  const index_t n = 7;
  vec t(n, 0.0);
  t[1] = 1.0;
  vec b = random_vector(n, 71);
  stoepsv(cdvec(t), b);
  EXPECT_TRUE(std::any_of(b.begin(), b.end(), [](double v) { return !std::isfinite(v); }));

  vec tn = random_spd_column(10, 72);
  tn[3] = std::numeric_limits<double>::quiet_NaN();
  vec b2 = random_vector(10, 73), x(10);
  stoepsv(cdvec(tn), b2, dvec(x), 1);
  EXPECT_TRUE(std::any_of(x.begin(), x.end(), [](double v) { return !std::isfinite(v); }));
  stoepsv(cdvec(tn), b2, dvec(x), 0);
}

}  // namespace
