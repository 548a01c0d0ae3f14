// Products with T⁻¹ from the first column of the inverse, against dense
// solves; the kept spectra, the stateless pair, the spectrum product, and
// every refusal line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/toeplitz_products/gokh_sement_lib.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using namespace symtoep::gokh_sement_lib;
using vec = std::vector<double>;

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr logical yes = logical_true, no = logical_false;

// x = T⁻¹·e₁ by a dense solve.
vec inverse_column(const vec& t) {
  vec e1(t.size(), 0.0);
  e1[0] = 1.0;
  return dense_solve(dense_toeplitz(t), static_cast<index_t>(t.size()), e1);
}

double tolerance(index_t n) { return 200 * eps * std::log2(double(4 * n)); }

// Kept first: in a process of its own (as ctest runs each test), or as the
// first test of a full run, no spectra are kept yet.
TEST(GokhSement, FirstCallNeedsNewMatrix) {
  vec x{0.5, 0.1}, b{1.0, 2.0};
  const std::string out = capture_stdout([&] { gokh_sement(x, b); });
  EXPECT_EQ(out, " First call to gokh_sement must be done with argument new_matrix_=.true.\n");
  EXPECT_EQ(b, (vec{1.0, 2.0}));
}

TEST(GokhSement, AgreesWithDenseSolve) {
  // e = 2, 4, 8, 16, 16, 32 for the small orders; 1008 + 1 is prime, which
  // puts the solve for x on the sine transform's prime-length path.
  for (index_t n : {1, 2, 3, 5, 8, 9, 1000, 1008}) {
    SCOPED_TRACE(n);
    const vec t = random_spd_column(n, 40 + static_cast<std::uint64_t>(n));
    vec x(n, 0.0);
    if (n >= 4) {  // the fast route to x, as a caller would take it
      vec e1(n, 0.0);
      e1[0] = 1.0;
      toeplitz_cauchy::stoepsv(t, e1, dvec(x));
    } else {
      x = inverse_column(t);
    }
    const vec dense = dense_toeplitz(t);
    const vec b = random_vector(n, 7);
    const vec want = dense_solve(dense, n, b);
    vec y(n, 0.0), bb = b;
    gokh_sement(x, bb, std::nullopt, dvec(y), yes);
    EXPECT_EQ(bb, b);
    EXPECT_LT(rel_err(y, want), tolerance(n));
    // Over b, with the kept spectra.
    const vec b2 = random_vector(n, 8);
    vec over = b2;
    gokh_sement(x, over);
    EXPECT_LT(rel_err(dense_matvec(dense, n, over), b2), tolerance(n));
  }
  // Order 1: T⁻¹ is the 1 × 1 matrix (x(1)).
  vec x1{0.25}, b1{3.0};
  gokh_sement(x1, b1, std::nullopt, std::nullopt, yes);
  EXPECT_DOUBLE_EQ(b1[0], 0.75);
}

TEST(GokhSement, KeptSpectraAndFlags) {
  const vec t5 = random_spd_column(5, 1), t9 = random_spd_column(9, 2);
  const vec x5 = inverse_column(t5), x9 = inverse_column(t9);
  const vec b5 = random_vector(5, 3), b9 = random_vector(9, 4);
  const vec want5 = dense_solve(dense_toeplitz(t5), 5, b5);

  // only_init_ makes the spectra and touches neither b nor y.
  vec b = b5, y(5, -1.0);
  EXPECT_EQ(capture_stdout([&] { gokh_sement(x5, b, std::nullopt, dvec(y), yes, yes); }), "");
  EXPECT_EQ(b, b5);
  EXPECT_EQ(y, vec(5, -1.0));

  // Misused flags change nothing, not even the kept spectra.
  for (auto nm : {std::optional<logical>{}, std::optional<logical>{no}}) {
    b = b9;
    EXPECT_EQ(capture_stdout([&] { gokh_sement(x9, b, std::nullopt, std::nullopt, nm, yes); }),
              " gokh_sement: only_init_ must be used with new_matrix=.true.\n");
    EXPECT_EQ(b, b9);
  }
  // A b of another order than the kept spectra is refused, not read past.
  b = b9;
  EXPECT_EQ(capture_stdout([&] { gokh_sement(x9, b); }), " gokh_sement: Dimensions error\n");
  EXPECT_EQ(b, b9);

  b = b5;
  gokh_sement(x5, b);
  EXPECT_LT(rel_err(b, want5), tolerance(5));

  // A new matrix replaces them.
  b = b9;
  gokh_sement(x9, b, std::nullopt, std::nullopt, yes);
  EXPECT_LT(rel_err(b, dense_solve(dense_toeplitz(t9), 9, b9)), tolerance(9));
}

TEST(GokhSement, TinyFirstEntryWarnsAndComputes) {
  vec x{1e-13, 0.5, 0.25}, b{1.0, 1.0, 1.0};
  const std::string out =
      capture_stdout([&] { gokh_sement(x, b, std::nullopt, std::nullopt, yes); });
  EXPECT_EQ(out.rfind(" gokh_sement warning: possible precision error (", 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - 2), ")\n");
  EXPECT_NE(b, (vec{1.0, 1.0, 1.0}));
  for (double v : b) EXPECT_TRUE(std::isfinite(v));

  vec rx(5), ry(5);
  double alpha = 0;
  const std::string init = capture_stdout([&] { gokh_sement_init(x, rx, ry, alpha); });
  EXPECT_EQ(init.rfind(" gokh_sement_init warning: possible precision error (", 0), 0u);
  EXPECT_NE(alpha, 0.0);
}

TEST(GokhSement, StatelessPairEqualsKeptRoute) {
  for (index_t n : {4, 7, 30}) {
    SCOPED_TRACE(n);
    const vec t = random_spd_column(n, 90 + static_cast<std::uint64_t>(n));
    const vec x = inverse_column(t), b = random_vector(n, 5);
    vec kept = b;
    gokh_sement(x, kept, std::nullopt, std::nullopt, yes);
    // 2n is no power of two in general; 2n − 1 is the least exact length.
    for (index_t m : {2 * n, 2 * n - 1, 4 * n + 3}) {
      vec rx(m), ry(m), y(n, 0.0), bb = b;
      double alpha = 0;
      gokh_sement_init(x, rx, ry, alpha);
      EXPECT_DOUBLE_EQ(alpha, 1.0 / (double(m) * (x[0] * double(m))));
      gokh_sement_apply(rx, ry, bb, alpha, dvec(y));
      EXPECT_EQ(bb, b);
      EXPECT_LT(rel_err(y, kept), tolerance(n)) << m;
      gokh_sement_apply(rx, ry, bb, alpha);
      EXPECT_EQ(bb, y);
    }
  }
}

TEST(RftProduct, PairsForEvenAndOddLengths) {
  struct product_case {
    vec a, b;
    logical conj;
    vec z;
  };
  const std::vector<product_case> cases = {
      // m = 4: positions 1 and 4 real, (2, 3) one complex pair.
      {{2, 1, 3, 5}, {3, 4, -1, 7}, no, {6, 4 + 3, -1 + 12, 35}},
      {{2, 1, 3, 5}, {3, 4, -1, 7}, yes, {6, 4 - 3, -1 - 12, 35}},
      // m = 5: (2, 3) and (4, 5) are pairs.
      {{1, 1, 2, 0, -1}, {2, 3, 1, 4, 5}, no, {2, 3 - 2, 1 + 6, 0 + 5, 0 - 4}},
      {{1, 1, 2, 0, -1}, {2, 3, 1, 4, 5}, yes, {2, 3 + 2, 1 - 6, 0 - 5, 0 + 4}},
      {{4}, {0.5}, no, {2}},
      {{4, 3}, {0.5, 2}, no, {2, 6}},
  };
  for (const auto& c : cases) {
    // Into prod, longer than m: its tail and spec_b stay.
    vec b = c.b, prod(c.a.size() + 1, -9.0);
    rft_product(c.a, b, dvec(prod), c.conj);
    EXPECT_EQ(b, c.b);
    vec want = c.z;
    want.push_back(-9.0);
    EXPECT_EQ(prod, want);
    // Over spec_b.
    b = c.b;
    b.push_back(-9.0);
    rft_product(c.a, b, std::nullopt, c.conj);
    EXPECT_EQ(b, want);
  }
}

TEST(GokhSement, RefusalLines) {
  const vec x3{1.0, 0.2, 0.1}, x0;
  vec b3{1, 2, 3}, b2{1, 2}, y2{0, 0}, r6(6, 0.0), r5(5, 0.0), r4(4, 0.0), spec3{1, 2, 3};
  vec short2{1, 2};
  double alpha = -1.0;
  struct refusal {
    std::string line;
    std::function<void()> call;
  };
  const std::vector<refusal> cases = {
      {"gokh_sement: Dimensions error", [&] { gokh_sement(x3, b2); }},
      {"gokh_sement: Dimensions error", [&] { gokh_sement(x0, b2, std::nullopt, std::nullopt, yes); }},
      {"gokh_sement: Dimensions error", [&] { gokh_sement(x3, b3, std::nullopt, dvec(y2), yes); }},
      {"gokh_sement: Dimensions error", [&] { gokh_sement(x3, b3, cdvec(b2)); }},
      {"gokh_sement: Non symmetric version still not implemented",
       [&] { gokh_sement(x3, b3, cdvec(x3)); }},
      // n ≤ m < 2n − 1 would wrap the circular products round.
      {"gokh_sement_init: Dimensions error", [&] { gokh_sement_init(x3, r4, r4, alpha); }},
      {"gokh_sement_init: Dimensions error", [&] { gokh_sement_init(x3, r5, r4, alpha); }},
      {"gokh_sement_init: Dimensions error", [&] { gokh_sement_init(x0, r5, r5, alpha); }},
      {"gokh_sement_init: Dimensions error", [&] { gokh_sement_init(x3, r5, r5, alpha, cdvec(b2)); }},
      {"gokh_sement_init: Non symmetric version still not implemented",
       [&] { gokh_sement_init(x3, r5, r5, alpha, cdvec(x3)); }},
      {"gokh_sement_apply: Dimensions error", [&] { gokh_sement_apply(r4, r4, b3, 1.0); }},
      {"gokh_sement_apply: Dimensions error", [&] { gokh_sement_apply(r6, r5, b3, 1.0); }},
      {"gokh_sement_apply: Dimensions error", [&] { gokh_sement_apply(r6, r6, b3, 1.0, dvec(y2)); }},
      {"gokh_sement_apply: Dimensions error", [&] { gokh_sement_apply(r6, r6, dvec(), 1.0); }},
      {"error in rft_product: dimensions", [&] { rft_product(spec3, short2); }},
      {"error in rft_product: dimensions", [&] { rft_product(spec3, r4, dvec(short2)); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capture_stdout(c.call), " " + c.line + "\n");
  }
  EXPECT_EQ(b3, (vec{1, 2, 3}));
  EXPECT_EQ(b2, (vec{1, 2}));
  EXPECT_EQ(y2, (vec{0, 0}));
  EXPECT_EQ(alpha, -1.0);
  EXPECT_EQ(r4, vec(4, 0.0));
  EXPECT_EQ(r5, vec(5, 0.0));
  EXPECT_EQ(short2, (vec{1, 2}));
}

}  // namespace
