// The matrix families: columns against their closed-form or known spectra,
// and the parser's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using symtoep::testing::dense_toeplitz;
using symtoep::testing::sym_eigenvalues;

constexpr double eps = std::numeric_limits<double>::epsilon();

// The expected values rise with k, so the index-by-index comparison also requires sym_eigenvalues
// to return its results in ascending order.
TEST(Matrices, LaplaceHasItsClosedFormSpectrum) {
  const index_t n = 40;
  const auto t = matrices::family("laplace:40");
  const auto w = sym_eigenvalues(dense_toeplitz(t), n);
  for (index_t k = 1; k <= n; ++k)
    EXPECT_NEAR(w[static_cast<std::size_t>(k - 1)],
                2.0 - 2.0 * std::cos(static_cast<double>(k) * std::numbers::pi / (n + 1.0)),
                64 * eps)
        << k;
}

TEST(Matrices, SpectraLieWhereTheFamiliesSay) {
  struct family_case {
    std::string family_text;
    double lo, hi;  // every eigenvalue lies in (lo, hi)
  };
  // For rho = 0.5 the KMS bounds are (1 - rho)/(1 + rho) = 1/3 and (1 + rho)/(1 - rho) = 3. The
  // 1e-12 slack absorbs rounding, which matters most for prolate, whose smallest eigenvalues crowd
  // against 0. The random case has no slack: its computed eigenvalues must be strictly positive.
  const std::vector<family_case> cases = {
      {"kms:60:0.5", 1.0 / 3.0 - 1e-12, 3.0 + 1e-12},
      {"kms:60", 1.0 / 3.0 - 1e-12, 3.0 + 1e-12},  // rho defaults to 0.5
      {"prolate:60:0.25", -1e-12, 1.0 + 1e-12},
      {"random:60:7", 0.0, std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    const auto t = matrices::family(c.family_text);
    ASSERT_EQ(t.size(), 60u) << c.family_text;
    for (double x : sym_eigenvalues(dense_toeplitz(t), 60)) {
      EXPECT_GT(x, c.lo) << c.family_text;
      EXPECT_LT(x, c.hi) << c.family_text;
    }
  }
  // A seed gives one column; another seed another.
  EXPECT_EQ(matrices::family("random:30:3"), matrices::family("random:30:3"));
  EXPECT_NE(matrices::family("random:30:3"), matrices::family("random:30:4"));
  // The fill routines write any view.
  std::vector<double> spaced(7, -1.0);
  // Four entries at stride 2 land on indices 0, 2, 4 and 6, holding 0.5^0 to 0.5^3; the -1 gaps
  // show that nothing between them is written.
  matrices::kms(0.5, dvec(spaced.data(), 4, 2));
  EXPECT_EQ(spaced, (std::vector<double>{1.0, -1.0, 0.5, -1.0, 0.25, -1.0, 0.125}));
}

TEST(Matrices, MalformedTextsAreRefused) {
  // Some of these read as plausible numbers: 1e3 is refused as a size, and 1e200 as a rho whose
  // square already overflows a double.
  for (const std::string family_text :
       {"", "kms", "kms:", "kms:0", "kms:-3", "kms:1e3", "kms:5:x", "kms:5:nan", "kms:5:1:2",
        "laplace:5:1", "random:5:-1", "wishart:5", "kms:10:1e200", "kms:100000001"}) {
    EXPECT_THROW(matrices::family(family_text), matrices::family_error) << family_text;
  }
}

}  // namespace
