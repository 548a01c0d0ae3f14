// The division-free elimination of the Toeplitz halves: bitwise the same
// for every thread count, block size, vector width and factor storage; the
// same counts as the generic kernels; pivots at least as accurate as theirs
// against an elimination in long double with exact nodes; the changes of
// generators keeping their growth down where it used to fail counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cauchy_kernels/cauchy_data.hpp"
#include "support/test_support.hpp"
#include "symtoep/cauchy_kernels/cauchy.hpp"
#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/cauchy_kernels/sine_cauchy.hpp"
#include "symtoep/eigensolvers/toeplitz_small.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using vec = std::vector<double>;

// Both halves of S·T·S for the column t: nodes, diagonals and generators
// in the split order (odd half first).
struct halves {
  index_t n, nodd, neven;
  vec lam, d, g1, g2, growth;
  explicit halves(const vec& t)
      : n(static_cast<index_t>(t.size())), nodd((n + 1) / 2), neven(n / 2), lam(n), d(n),
        g1(n), g2(n), growth(n, -1.0) {
    toeplitz_cauchy::cauchy_toep_generators(
        cdvec(t), dvec(lam.data(), nodd), dvec(lam.data() + nodd, neven), dvec(d.data(), nodd),
        dvec(d.data() + nodd, neven), dvec(g1.data(), nodd), dvec(g2.data(), nodd),
        dvec(g1.data() + nodd, neven), dvec(g2.data() + nodd, neven));
  }
  index_t offset(int c) const { return c == 0 ? 0 : nodd; }
  index_t order(int c) const { return c == 0 ? nodd : neven; }
  void fill(sine_cauchy::half h[2], double* lodd, double* leven, index_t ld) {
    for (int c = 0; c < 2; ++c) {
      const index_t o = offset(c);
      h[c].m = order(c);
      h[c].first = c + 1;
      h[c].g1 = g1.data() + o;
      h[c].g2 = g2.data() + o;
      h[c].d = d.data() + o;
      h[c].growth = growth.data() + o;
      h[c].l = {c == 0 ? lodd : leven, ld};
    }
  }
};

struct width_guard {
  explicit width_guard(int bits) { sine_cauchy::widest_vector = bits; }
  ~width_guard() { sine_cauchy::widest_vector = 512; }
};

// One structured elimination; the factor (when asked) in the given storage,
// returned as full lower triangles of both halves.
struct outcome {
  halves h;
  std::int32_t counts[2] = {0, 0};
  vec factor;  // odd half's m×m, then even half's, lower triangles only
};

outcome run(const vec& t, std::int32_t threads, index_t block, bool factor, bool packed) {
  outcome o{halves(t), {0, 0}, {}};
  halves& hs = o.h;
  const index_t no = hs.nodd, ne = hs.neven;
  vec store;
  double* lo = nullptr;
  double* le = nullptr;
  index_t ld = 0;
  if (factor) {
    if (packed) {
      store.assign(static_cast<std::size_t>(sine_cauchy::factor_out::packed_size(no) +
                                            sine_cauchy::factor_out::packed_size(ne)),
                   -7.0);
      lo = store.data();
      le = lo + sine_cauchy::factor_out::packed_size(no);
    } else {
      // The layout of dtsyldl: n rows, the even half below the odd one.
      ld = hs.n;
      store.assign(static_cast<std::size_t>(hs.n * no), -7.0);
      lo = store.data();
      le = lo + no;
    }
  }
  vec s(static_cast<std::size_t>(hs.n));
  sine_cauchy::inverse_sines(hs.n, dvec(s));
  sine_cauchy::half h[2];
  hs.fill(h, lo, le, ld);
  sine_cauchy::eliminate(hs.n, s.data(), h, cauchy_inertia::pivot_threshold, o.counts, threads,
                         block);
  if (factor) {
    for (int c = 0; c < 2; ++c) {
      const index_t m = hs.order(c);
      for (index_t i = 0; i < m; ++i) {
        const double* col = h[c].l.column(m, i);
        for (index_t j = i; j < m; ++j) o.factor.push_back(col[j]);
      }
    }
  }
  return o;
}

vec shifted(vec t, double sigma) {
  t[0] -= sigma;
  return t;
}

TEST(SineCauchy, BitwiseTheSameOnEveryPath) {
  const struct {
    const char* name;
    vec t;
  } matrices[] = {
      {"kms:301:0.5 below 1.2", shifted(matrices::family("kms:301:0.5"), 1.2)},
      {"random:1000 below 0.1", shifted(matrices::family("random:1000"), 0.1)},
      {"prolate:640:0.25 below 0.5", shifted(matrices::family("prolate:640:0.25"), 0.5)},
  };
  std::vector<int> widths = {128, 256, 512};
  std::printf("widest vector body of this processor: %d bits\n",
              (width_guard(512), sine_cauchy::vector_width()));
  for (const auto& mc : matrices) {
    for (bool factor : {false, true}) {
      for (bool packed : {false, true}) {
        if (!factor && packed) continue;
        width_guard narrow(128);
        const outcome ref = run(mc.t, 1, sine_cauchy::default_block, factor, packed);
        for (int bits : widths) {
          width_guard w(bits);
          for (std::int32_t threads : {1, 2, 5}) {
            for (index_t block : {index_t{4}, index_t{92}, index_t{128}, index_t{512}}) {
              const std::string what = std::string(mc.name) + " width " + std::to_string(bits) +
                                       " threads " + std::to_string(threads) + " block " +
                                       std::to_string(block) + (factor ? " factor" : " count") +
                                       (packed ? " packed" : "");
              const outcome o = run(mc.t, threads, block, factor, packed);
              EXPECT_TRUE(same_bits(o.h.d, ref.h.d)) << what;
              EXPECT_TRUE(same_bits(o.h.g1, ref.h.g1)) << what;
              EXPECT_TRUE(same_bits(o.h.g2, ref.h.g2)) << what;
              EXPECT_TRUE(same_bits(o.h.growth, ref.h.growth)) << what;
              EXPECT_TRUE(same_bits(o.factor, ref.factor)) << what;
              EXPECT_EQ(o.counts[0], ref.counts[0]) << what;
              EXPECT_EQ(o.counts[1], ref.counts[1]) << what;
            }
          }
        }
      }
    }
  }
}

// One solve of both halves with their bordered rows: K⁻¹·c for each half
// (and the probe's K⁻¹·e with probe), the reduced right-hand sides and the
// pivots.
struct solve_outcome {
  halves h;
  vec r, y;  // per half: nr columns of its order (odd half first)
  std::int32_t counts[2] = {0, 0};
};

solve_outcome solve_run(const vec& t, const vec& c, bool probe, std::int32_t threads,
                        index_t block) {
  solve_outcome o{halves(t), {}, {}, {0, 0}};
  halves& hs = o.h;
  const int nr = probe ? 2 : 1;
  o.r.assign(static_cast<std::size_t>(nr * hs.n), 0.0);
  o.y.assign(static_cast<std::size_t>(nr * hs.n), -5.0);
  vec lg(static_cast<std::size_t>(2 * hs.n), -3.0);
  vec s(static_cast<std::size_t>(hs.n));
  sine_cauchy::inverse_sines(hs.n, dvec(s));
  sine_cauchy::half h[2];
  hs.fill(h, nullptr, nullptr, 0);
  for (int k = 0; k < 2; ++k) {
    const index_t m = hs.order(k), off = nr * hs.offset(k);
    for (index_t i = 0; i < m; ++i) o.r[off + i] = c[hs.offset(k) + i];
    h[k].r = o.r.data() + off;
    h[k].rhs = nr;
    h[k].probe = probe;
    h[k].y = o.y.data() + off;
    h[k].lg1 = lg.data() + hs.offset(k);
    h[k].lg2 = lg.data() + hs.n + hs.offset(k);
  }
  sine_cauchy::eliminate(hs.n, s.data(), h, cauchy_inertia::pivot_threshold, o.counts, threads,
                         block);
  return o;
}

// The dense half c of S·T·S, from the generators as they were.
vec dense_half(const halves& hs, int c) {
  const index_t m = hs.order(c), o = hs.offset(c);
  vec k(static_cast<std::size_t>(m * m));
  for (index_t i = 0; i < m; ++i)
    for (index_t j = 0; j < m; ++j)
      k[i + j * m] = i == j ? hs.d[o + i]
                            : (hs.g1[o + i] * hs.g2[o + j] - hs.g2[o + i] * hs.g1[o + j]) /
                                  (hs.lam[o + i] - hs.lam[o + j]);
  return k;
}

// The solve on the bordered rows: K⁻¹·c of each half as the dense solve
// gives it, the pivots and reduced generators those of the count, and
// every bit the same for every thread count, block size and vector width,
// the probe's column or not.
TEST(SineCauchy, SolveWithBorderedRows) {
  // accurate: the elimination without pivoting passes the trust test
  // (prolate's odd half breaks down: stoepsv solves it with pivoting).
  const struct {
    const char* name;
    vec t;
    bool accurate;
  } matrices[] = {
      {"kms:301:0.5", matrices::family("kms:301:0.5"), true},
      {"kms:301:0.5 below 1.2", shifted(matrices::family("kms:301:0.5"), 1.2), true},
      {"random:1000 below 0.1", shifted(matrices::family("random:1000"), 0.1), true},
      {"prolate:641:0.25 below 0.5", shifted(matrices::family("prolate:641:0.25"), 0.5), false},
      {"order 4", {4.0, 1.0, -0.5, 0.25}, true},
      {"order 5", {3.0, -1.0, 0.5, 0.0, 0.25}, true},
  };
  for (const auto& mc : matrices) {
    const index_t n = static_cast<index_t>(mc.t.size());
    const vec c = random_vector(n, 41);
    width_guard narrow(128);
    const solve_outcome ref = solve_run(mc.t, c, false, 1, sine_cauchy::default_block);
    const outcome count = run(mc.t, 1, sine_cauchy::default_block, false, false);
    EXPECT_TRUE(same_bits(ref.h.d, count.h.d)) << mc.name;
    EXPECT_TRUE(same_bits(ref.h.g1, count.h.g1)) << mc.name;
    EXPECT_EQ(ref.counts[0], count.counts[0]) << mc.name;
    EXPECT_EQ(ref.counts[1], count.counts[1]) << mc.name;
    const halves before(mc.t);  // the elimination overwrote ref.h
    for (int k = 0; k < 2 && mc.accurate; ++k) {
      const index_t m = ref.h.order(k), o = ref.h.offset(k);
      const vec want = dense_solve(dense_half(before, k), m, vec(c.begin() + o, c.begin() + o + m));
      const vec got(ref.y.begin() + o, ref.y.begin() + o + m);
      EXPECT_LT(rel_err(got, want), 1e-11) << mc.name << " half " << k;
    }
    for (bool probe : {false, true})
      for (int bits : {128, 256, 512}) {
        width_guard w(bits);
        for (std::int32_t threads : {1, 2, 5})
          for (index_t block : {index_t{4}, index_t{92}, index_t{512}}) {
            const std::string what = std::string(mc.name) + " width " + std::to_string(bits) +
                                     " threads " + std::to_string(threads) + " block " +
                                     std::to_string(block) + (probe ? " probe" : "");
            const solve_outcome o = solve_run(mc.t, c, probe, threads, block);
            EXPECT_TRUE(same_bits(o.h.d, ref.h.d)) << what;
            for (int k = 0; k < 2; ++k) {
              // The solution's column: the first of each half's columns.
              const index_t m = ref.h.order(k);
              const index_t on = (probe ? 2 : 1) * ref.h.offset(k), oref = ref.h.offset(k);
              const vec y(o.y.begin() + on, o.y.begin() + on + m);
              const vec yref(ref.y.begin() + oref, ref.y.begin() + oref + m);
              EXPECT_TRUE(same_bits(y, yref)) << what << " half " << k;
            }
          }
      }
  }
}

// The probe's K⁻¹·e: e of ±1 (so ‖K⁻¹·e‖₂/√m ≤ ‖K⁻¹‖₂), and near ‖K⁻¹‖₂
// where a pivot is small.
TEST(SineCauchy, ProbeBoundsTheInverseFromBelow) {
  for (const double sigma : {0.3, 1.2, 2.9}) {
    const vec t = shifted(matrices::family("kms:200:0.5"), sigma);
    const index_t n = static_cast<index_t>(t.size());
    const solve_outcome o = solve_run(t, vec(n, 0.0), true, 3, sine_cauchy::default_block);
    for (int k = 0; k < 2; ++k) {
      const index_t m = o.h.order(k), on = 2 * o.h.offset(k);
      double sum = 0;
      for (index_t i = 0; i < m; ++i) sum += o.y[on + m + i] * o.y[on + m + i];
      const double estimate = std::sqrt(sum / static_cast<double>(m));
      const vec ev = sym_eigenvalues(dense_half(halves(t), k), m);
      double smallest = 1e300;
      for (double v : ev) smallest = std::min(smallest, std::abs(v));
      const double norm_inv = 1.0 / smallest;
      EXPECT_LE(estimate, norm_inv * (1 + 1e-10)) << sigma << " half " << k;
      EXPECT_GE(estimate, norm_inv / 100) << sigma << " half " << k;
    }
  }
}

// Pivots of a half in long double, with the nodes 4(n+1)·cos(πk/(n+1)) in
// long double: the reference of the accuracy test.
std::vector<long double> exact_pivots(const halves& hs, int c) {
  const index_t m = hs.order(c), o = hs.offset(c), n = hs.n;
  std::vector<long double> a1(m), a2(m), d(m), lam(m);
  const long double pi = std::numbers::pi_v<long double>;
  for (index_t j = 0; j < m; ++j) {
    a1[j] = hs.g1[o + j];
    a2[j] = hs.g2[o + j];
    d[j] = hs.d[o + j];
    const long double k = static_cast<long double>(2 * j + c + 1);
    lam[j] = 4.0L * static_cast<long double>(n + 1) * std::cos(pi * k / (n + 1));
  }
  for (index_t i = 0; i < m; ++i)
    for (index_t j = i + 1; j < m; ++j) {
      const long double w = (a1[j] * a2[i] - a2[j] * a1[i]) / (lam[j] - lam[i]);
      const long double x = w / d[i];
      d[j] -= w * x;
      a1[j] -= a1[i] * x;
      a2[j] -= a2[i] * x;
    }
  return d;
}

TEST(SineCauchy, PivotsAtLeastAsAccurateAsTheGenericKernels) {
  // Positive definite matrices (pivots well away from zero); at order 4001
  // with ρ = 0.99 the generic kernels' node differences near the ends of
  // the spectrum cost them a factor 2 to 3 in the pivots.
  const char* families[] = {"kms:5000:0.5", "kms:4001:0.99", "kms:1200:0.9"};
  for (const char* family_text : families) {
    const vec t = matrices::family(family_text);
    const halves fresh(t);
    const outcome structured = run(t, 3, sine_cauchy::default_block, false, false);
    for (int c = 0; c < 2; ++c) {
      const index_t m = fresh.order(c), o = fresh.offset(c);
      halves generic(t);
      cauchy_inertia::cauchy_neg(cdvec(generic.lam.data() + o, m), dvec(generic.d.data() + o, m),
                                 dvec(generic.g1.data() + o, m), dvec(generic.g2.data() + o, m));
      const std::vector<long double> ref = exact_pivots(fresh, c);
      double err_s = 0.0, err_g = 0.0;
      for (index_t j = 0; j < m; ++j) {
        const long double r = ref[j];
        err_s = std::max(err_s, static_cast<double>(std::fabs((structured.h.d[o + j] - r) / r)));
        err_g = std::max(err_g, static_cast<double>(std::fabs((generic.d[o + j] - r) / r)));
      }
      const std::string what = std::string(family_text) + (c == 0 ? " odd" : " even");
      // Where the nodes are well apart both are at rounding level (a
      // quarter's leeway); with ρ near 1 the generic kernels lose digits to
      // the cancelling cosines and the structured path keeps them.
      EXPECT_LE(err_s, 1.25 * err_g + 16 * 2.2e-16) << what;
      EXPECT_LE(err_s, 1e-13) << what << " generic " << err_g;
      std::printf("%-20s %-5s largest relative pivot error: structured %.2e, generic %.2e\n",
                  family_text, c == 0 ? "odd" : "even", err_s, err_g);
    }
  }
}

// Shifts inside the spectrum of random:4000 where, without the changes of
// generators, the generators grew by 4.7e3 and 2.1e3 and both counts
// failed the trust test; with them the growth (the reduced generators and
// what the rows had before each change) stays below 10³, the counts pass,
// and they are those of the count with symmetric pivoting.
TEST(SineCauchy, ChangesOfGeneratorsKeepTheGrowthDown) {
  const vec t = matrices::family("random:4000");
  double lo = 0.0, hi = 0.0;
  eigen_toep::dtsy_eigen_bounds(t, lo, hi);
  for (int k : {20, 21}) {
    const double sigma = lo + (hi - lo) * (k - 0.5) / 40.0;
    const vec ts = shifted(t, sigma);
    const halves fresh(ts);
    const outcome o = run(ts, 3, sine_cauchy::default_block, false, false);
    double row_sum = 0.0;
    for (double v : ts) row_sum += std::fabs(v);
    for (int c = 0; c < 2; ++c) {
      const index_t m = fresh.order(c), off = fresh.offset(c);
      double s1 = 0.0, s2 = 0.0;
      for (index_t j = 0; j < m; ++j) {
        s1 = std::max(s1, std::fabs(fresh.g1[off + j]));
        s2 = std::max(s2, std::fabs(fresh.g2[off + j]));
      }
      double growth = 1.0, recorded = 0.0;
      for (index_t j = 0; j < m; ++j) {
        growth = std::max({growth, std::fabs(o.h.g1[off + j]) / s1,
                           std::fabs(o.h.g2[off + j]) / s2, o.h.growth[off + j]});
        recorded = std::max(recorded, o.h.growth[off + j]);
      }
      const std::string what = "k " + std::to_string(k) + (c == 0 ? " odd" : " even");
      EXPECT_GT(recorded, 0.0) << what;
      EXPECT_LT(growth, 1e3) << what;
      EXPECT_TRUE(cauchy_inertia::pivots_trusted(
          cdvec(o.h.d.data() + off, m), cdvec(o.h.g1.data() + off, m),
          cdvec(o.h.g2.data() + off, m), s1, s2, row_sum, cdvec(o.h.growth.data() + off, m)))
          << what;
      halves pivoted(ts);
      const std::int32_t sure = cauchy_inertia::cauchy_neg_pivoted(
          dvec(pivoted.lam.data() + off, m), dvec(pivoted.d.data() + off, m),
          dvec(pivoted.g1.data() + off, m), dvec(pivoted.g2.data() + off, m));
      EXPECT_EQ(o.counts[c], sure) << what;
    }
  }
}

TEST(SineCauchy, TableOfInverseSines) {
  for (index_t n : {index_t{1}, index_t{4}, index_t{7999}, index_t{8000}}) {
    vec s(static_cast<std::size_t>(n));
    sine_cauchy::inverse_sines(n, dvec(s));
    const long double pi = std::numbers::pi_v<long double>;
    double worst = 0.0;
    for (index_t m = 1; m <= n; ++m) {
      const long double want =
          1.0L / (std::sqrt(8.0L * (n + 1)) * std::sin(pi * m / static_cast<long double>(n + 1)));
      worst = std::max(worst, static_cast<double>(std::fabs((s[m - 1] - want) / want)));
    }
    EXPECT_LE(worst, 4 * 2.2e-16) << "n " << n;
  }
}

}  // namespace
