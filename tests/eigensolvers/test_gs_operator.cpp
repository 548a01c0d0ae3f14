// The operator (T − σI)⁻¹ of the eigensolvers through the Gohberg–Semencul
// form, and through the stored factor beside it, against dense LAPACK; the
// shifts the form refuses and why.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/eigensolvers/dtsyeig.hpp"
#include "symtoep/eigensolvers/dtsyeig_nlanc.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/eigensolvers/gs_operator.hpp"
#include "symtoep/eigensolvers/shift_selection.hpp"
#include "symtoep/eigensolvers/shifted_operator.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using namespace symtoep::eigen_toep::detail;
using vec = std::vector<double>;

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double limit = 0x1p20;       // the eigensolvers' condition limit
constexpr double target = 2.0 * 2.220446049250313e-14;  // 2τ at the default tolerance

// The leading block of order n − 1: σ at one of its eigenvalues makes x(1)
// of (T − σI)⁻¹ vanish (x(1) = det of that block's shifted matrix over
// det(T − σI)).
vec leading_eigenvalues(const vec& t) {
  const vec lead(t.begin(), t.end() - 1);
  return sym_eigenvalues(dense_toeplitz(lead), static_cast<index_t>(lead.size()));
}

// Of the leading block's eigenvalues, the one farthest from T's own.
double vanishing_shift(const vec& t) {
  const auto n = static_cast<index_t>(t.size());
  const vec w = sym_eigenvalues(dense_toeplitz(t), n), mu = leading_eigenvalues(t);
  double best = mu[0], gap = -1.0;
  for (double m : mu) {
    double d = std::numeric_limits<double>::infinity();
    for (double l : w) d = std::min(d, std::fabs(l - m));
    if (d > gap) {
      gap = d;
      best = m;
    }
  }
  return best;
}

TEST(GsOperator, LengthIsTheLeastEvenSmoothOne) {
  const std::vector<std::pair<index_t, index_t>> cases = {
      {1, 2},       {2, 4},       {4, 8},           {5, 10},    {7, 16},
      {4097, 8640}, {8000, 16000}, {40000, 80000}, {1000000, 2000000}};
  for (const auto& [n, m] : cases) EXPECT_EQ(gs_length(n), m) << n;
}

// The dense oracle's solution of (T − σI)·y = b and the condition of T − σI.
struct dense_shifted {
  vec a;
  double condition = 0;
  dense_shifted(const vec& t, double sigma) {
    const auto n = static_cast<index_t>(t.size());
    a = dense_toeplitz(t);
    for (index_t i = 0; i < n; ++i) a[i * n + i] -= sigma;
    const vec w = sym_eigenvalues(a, n);
    double lo = std::numeric_limits<double>::infinity(), hi = 0.0;
    for (double l : w) {
      lo = std::min(lo, std::fabs(l));
      hi = std::max(hi, std::fabs(l));
    }
    condition = hi / lo;
  }
  vec solve(const vec& b) const {
    return dense_solve(a, static_cast<index_t>(b.size()), b);
  }
};

// Both operators at one shift each, on matrices of every kind: the form
// accepts or refuses the shift for the reason expected, and what either
// operator applies is the dense solution to within the condition times
// the target it was refined to.  Where the form refuses (x(1) vanishes, or
// it is so near vanishing that two refinement steps cannot make the solve
// accurate), the stored factor is still exact: the eigensolvers fall back
// on it there, or move the shift.
TEST(GsOperator, BothOperatorsAgainstDenseLapack) {
  struct shift_case {
    std::string name;
    vec t;
    double sigma;
    gs_refusal form;  // what the form says of the shift
  };
  const vec kms = matrices::family("kms:300:0.5");
  const vec spd = random_spd_column(257, 11);
  const vec indefinite = random_vector(301, 7, -1.0, 1.0);
  const vec prolate = matrices::family("prolate:256:0.25");
  const double mu = vanishing_shift(kms);
  const std::vector<shift_case> cases = {
      {"SPD, kms:300:0.5 below its spectrum", kms, 0.2, gs_refusal::none},
      {"kms:300:0.5 inside its spectrum", kms, 1.7, gs_refusal::none},
      {"random SPD of order 257", spd, 0.5 * spd[0], gs_refusal::none},
      {"random indefinite of order 301", indefinite, 0.3, gs_refusal::none},
      // Spectrum symmetric about 1/2 (T and I − T are similar), clusters
      // at 0 and 1: the leading block of odd order has 1/2 as eigenvalue.
      {"prolate:256:0.25 between its clusters", prolate, 0.5, gs_refusal::first_entry},
      {"prolate:256:0.25 inside a cluster", prolate, 0.9, gs_refusal::none},
      {"kms:300:0.5 where x(1) vanishes", kms, mu, gs_refusal::first_entry},
      {"indefinite where x(1) vanishes", indefinite, vanishing_shift(indefinite),
       gs_refusal::first_entry},
      // |x(1)| about 2e-11 of max|x|: the plain product's backward error is
      // 1e-3, two steps leave 1e-8.
      {"kms:300:0.5 where refinement fails", kms, mu + 1e-13, gs_refusal::refinement},
      {"kms:300:0.5 where two steps suffice", kms, mu + 1e-9, gs_refusal::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<index_t>(c.t.size());
    const dense_shifted dense(c.t, c.sigma);
    const vec b = random_vector(n, 3, 0.0, 1.0), b2 = random_vector(n, 4, -1.0, 1.0);
    const vec exact = dense.solve(b), exact2 = dense.solve(b2);
    const double allowed = 10.0 * dense.condition * target;

    gs_operator op;
    gs_refusal why = gs_make(op, c.t, c.sigma, 1);
    vec y(n);
    gs_test test;
    if (why == gs_refusal::none) why = gs_judge(op, b, y, limit, target, test);
    EXPECT_EQ(why, c.form) << "first entry " << op.first_entry << ", backward errors "
                           << test.initial << " → " << test.reached;
    if (why == gs_refusal::none) {
      EXPECT_LE(test.reached, target);
      EXPECT_LE(rel_err(y, exact), allowed);
      // Every later application is refined to the target the same way.
      vec y2(n);
      double measured = 0;
      const std::int32_t products = gs_apply(op, b2, y2, target, 0, &measured);
      EXPECT_GE(products, 1);
      EXPECT_LE(products, 1 + max_refinement);
      EXPECT_LE(measured, target);
      EXPECT_LE(rel_err(y2, exact2), allowed);
      EXPECT_EQ(op.counts.short_of_target, 0);
    }

    // The stored factor at the same shift, refined as the shift test
    // chooses.
    vec s(n), f(static_cast<std::size_t>(n * ((n + 1) / 2))), r(n), d(n), x(n);
    const bool broke = factor_at(c.t, c.sigma, s, dmat(f.data(), n, (n + 1) / 2, n));
    ASSERT_FALSE(broke);
    shifted_operator fop{cdmat(f.data(), n, (n + 1) / 2, n), s, 0, r, d};
    apply(fop, b, x);
    const refinement_choice choice = choose_refinement(fop, b, x, 100 * target / 2, target);
    EXPECT_TRUE(choice.usable);
    fop.refine = choice.steps;
    EXPECT_LE(rel_err(x, exact), allowed);
    apply(fop, b2, x);
    EXPECT_LE(rel_err(x, exact2), allowed);
  }
}

// Where the form is refused at every shift for a reason of its own, the
// stored factor serves and the record says so; where it is refused for the
// factor's reasons too (every shift near an eigenvalue), there is no
// fallback and no shift.  (2, −1) of order 60: 1 is an eigenvalue of its
// leading block of order 59 (2 − 2·cos(20π/60)), 0.05 from every
// eigenvalue of T; the shifts of an interval of 2⁻³⁹ around it all leave
// |x(1)| below 1e-11 of max|x|.  The interval holds no eigenvalue: what is
// shown is the choice of the operator.
TEST(GsOperator, TheFactorServesWhereTheFormIsRefused) {
  using eigen_toep::shift_operator;
  const vec t = matrices::family("laplace:60");
  const double h = 0x1p-40;
  vec values(60, 0.0), vectors(60 * 60, 0.0);
  std::int32_t count = -1;
  eigen_toep::dtsyeig_info info;
  std::string out = capture_stdout([&] {
    eigen_toep::dtsyeig(60, t, 1.0 - h, 1.0 + h, dmat(vectors.data(), 60, 60, 60), values, count,
                        {}, {}, {}, &info);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(info.failure, eigen_toep::dtsyeig_failure::none);
  EXPECT_TRUE(info.op.fallback);
  EXPECT_EQ(info.op.asked, shift_operator::gs);
  EXPECT_EQ(info.op.used, shift_operator::factor);
  EXPECT_EQ(info.op.form_attempts, 3);
  const auto refused = [&](const eigen_toep::operator_record& r, gs_refusal why) {
    return r.refused[static_cast<std::int32_t>(why)];
  };
  EXPECT_EQ(refused(info.op, gs_refusal::first_entry) + refused(info.op, gs_refusal::refinement),
            3);
  EXPECT_EQ(info.shift_attempts, 4);  // three forms, one factor
  EXPECT_NEAR(info.sigma, 1.0, 2 * h);

  eigen_toep::dtsyeig_nlanc_info lanczos;
  out = capture_stdout([&] {
    EXPECT_EQ(eigen_toep::dtsyeig_nlanc(60, t, 1.0 - h, 1.0 + h, 1, 1e-13, values,
                                        dmat(vectors.data(), 60, 1, 60), &lanczos),
              -3);  // nothing to find: the Krylov spaces run out
  });
  EXPECT_EQ(out, " Restart needed!!!\n");
  EXPECT_TRUE(lanczos.op.fallback);
  EXPECT_EQ(lanczos.op.used, shift_operator::factor);

  // Around an eigenvalue of T: the form's refusals are the factor's own
  // (ill-conditioned, or singular to working precision).
  const double lambda = 2.0 - 2.0 * std::cos(std::acos(-1.0) * 20.0 / 61.0);
  out = capture_stdout([&] {
    eigen_toep::dtsyeig(60, t, lambda - h, lambda + h, dmat(vectors.data(), 60, 60, 60), values,
                        count, {}, {}, {}, &info);
  });
  EXPECT_EQ(out, " Suitable eigenvalue shift could not be found. Try a different range.\n");
  EXPECT_FALSE(info.op.fallback);
  EXPECT_EQ(refused(info.op, gs_refusal::condition) + refused(info.op, gs_refusal::column), 3);
  EXPECT_EQ(info.shift_attempts, 3);
  out = capture_stdout([&] {
    EXPECT_EQ(eigen_toep::dtsyeig_nlanc(60, t, lambda - h, lambda + h, 1, 1e-13, values,
                                        dmat(vectors.data(), 60, 1, 60), &lanczos),
              -2);
  });
  EXPECT_EQ(out, " Suitable eigenvalue shift could not be found. Try a different range.\n");
  EXPECT_EQ(lanczos.failure, eigen_toep::dtsyeig_nlanc_failure::no_shift);
}

// The two halves of a product on two threads give every bit of one
// thread's result; the order is above gs_parallel_order.
TEST(GsOperator, TwoThreadsGiveTheSameBits) {
  const vec t = matrices::family("kms:5000:0.5");
  const vec b = random_vector(5000, 5, -1.0, 1.0);
  vec y1(5000), y2(5000);
  gs_operator one, two;
  ASSERT_EQ(gs_make(one, t, 1.7, 1), gs_refusal::none);
  ASSERT_EQ(gs_make(two, t, 1.7, 2), gs_refusal::none);
  EXPECT_EQ(one.threads, 1);
  EXPECT_EQ(two.threads, 2);
  gs_apply(one, b, y1, target, 1);
  gs_apply(two, b, y2, target, 1);
  EXPECT_EQ(y1, y2);
}

}  // namespace
