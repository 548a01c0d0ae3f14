// The record of the counts' trust tests: every count of a family of columns
// at shifts near and between its eigenvalues, without pivoting and with it,
// against the dense eigenvalues (LAPACK dsyev).  For each method: the counts
// that were wrong and, among them, the largest min |d|/(γ²·scale) — the
// quantity the trust test compares with its margin — so that the margin's
// safety factor can be read off; for the count with pivoting also how many
// counts were sure, right to rounding or refused.  A count is scored when
// its shift lies at least 10⁻¹⁴·ν from every dense eigenvalue (ν = Σ|t|).
//
//   bench_trust [order …]   (default 100 301 1000)
//
// Shifts: λⱼ ± {1e-15, 3e-15, 1e-14, 3e-14, 1e-13, 3e-13, 1e-12 … 1e-6}·ν for
// 12 eigenvalues (both ends and the middle among them), and 20 midpoints of
// neighbouring eigenvalues.  Families: the (2, −1) matrix, kms 0.5, the
// random dominant column, prolate 0.25, I + J, J − I, sums of 5 and of 20
// cosines (rank-deficient semidefinite), a Gaussian-windowed cosine, a
// uniform indefinite column, and e₁ + 10⁻³·e_{n/2} (two near-multiple
// clusters).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/cauchy_kernels/pivoted_half.hpp"
#include "symtoep/cauchy_kernels/sine_cauchy.hpp"
#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/toeplitz_solvers/count_diagonal.hpp"
#include "symtoep/toeplitz_solvers/shifted_column.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using vec = std::vector<double>;

// Fills the full n×n matrix with entry t(|i − j|) and asks dsyev for eigenvalues alone. They come
// back in ascending order, which run() needs for its binary search, for the two ends of the
// spectrum and for midpoints of neighbours.
vec eigenvalues(const vec& t) {
  const blas::fint n = static_cast<blas::fint>(t.size());
  vec a(static_cast<std::size_t>(n) * n), w(n);
  for (blas::fint j = 0; j < n; ++j)
    for (blas::fint i = 0; i < n; ++i) a[static_cast<std::size_t>(j) * n + i] = t[std::abs(i - j)];
  // With lwork = −1 dsyev only reports the workspace size it wants in query; the second call does
  // the work and overwrites a. The two trailing ones are the lengths of the character arguments.
  blas::fint lwork = -1, info = 0;
  double query = 0;
  dsyev_("N", "L", &n, a.data(), &n, w.data(), &query, &lwork, &info, 1, 1);
  lwork = static_cast<blas::fint>(query);
  vec work(static_cast<std::size_t>(lwork));
  dsyev_("N", "L", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
  return w;
}

vec family(const std::string& name, index_t n, unsigned seed) {
  std::mt19937_64 r(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  vec t(static_cast<std::size_t>(n), 0.0);
  // Ones off the diagonal with t(0) = 2 give eigenvalue 1 repeated n − 1 times and n + 1 once;
  // t(0) = 0 gives −1 repeated n − 1 times and n − 1 once. Shifts near the repeated value test a
  // count that jumps by n − 1.
  if (name == "ipj" || name == "jmi") {
    t.assign(t.size(), 1.0);
    t[0] = name == "ipj" ? 2.0 : 0.0;
  } else if (name == "cos5" || name == "cos20") {
    // Each cosine adds a matrix of rank at most two with a positive weight, so five of them at n =
    // 100 leave at least 90 eigenvalues at zero up to rounding.
    const int m = name == "cos5" ? 5 : 20;
    vec a(m), b(m);
    for (int j = 0; j < m; ++j) {
      a[j] = 0.5 + u(r);
      b[j] = 0.5 * u(r);
    }
    for (index_t k = 0; k < n; ++k)
      for (int j = 0; j < m; ++j) t[k] += a[j] * std::cos(2.0 * M_PI * b[j] * double(k));
  } else if (name == "gausscos") {
    for (index_t k = 0; k < n; ++k)
      t[k] = std::exp(-0.5 * std::pow(double(k) / 20.0, 2)) * std::cos(0.3 * double(k));
  } else if (name == "indefinite") {
    for (index_t k = 0; k < n; ++k) t[k] = 2.0 * u(r) - 1.0;
  } else if (name == "clusters") {
    t[0] = 1.0;
    // For even n this couples row i with row i + n/2 alone: at n = 100, 50 eigenvalues are 0.999
    // and 50 are 1.001.
    t[n / 2] = 1e-3;
  } else {
    // The remaining names go to the library as text, for example kms:100, or random:100:1 with the
    // seed.
    std::string family_text = name;
    family_text += ':';
    family_text += std::to_string(n);
    if (name == "random") {
      family_text += ':';
      family_text += std::to_string(seed);
    }
    t = matrices::family(family_text);
  }
  return t;
}

// Sums over shifts, except the two worst values, which are maxima over wrong counts and stay 0
// when none was wrong.
struct tally {
  long counts = 0, scored = 0, wrong_plain = 0, wrong_pivoted = 0;
  long sure = 0, within = 0, refused = 0, wrong_trusted = 0;
  double worst_plain = 0.0, worst_pivoted = 0.0;
  void add(const tally& o) {
    counts += o.counts;
    scored += o.scored;
    wrong_plain += o.wrong_plain;
    wrong_pivoted += o.wrong_pivoted;
    sure += o.sure;
    within += o.within;
    refused += o.refused;
    wrong_trusted += o.wrong_trusted;
    worst_plain = std::max(worst_plain, o.worst_plain);
    worst_pivoted = std::max(worst_pivoted, o.worst_pivoted);
  }
};

// Runs both counts at each usable shift of one column and scores them against the dense spectrum.
// The generators are made once per shift and used twice, so both methods start from identical
// data.
tally run(const vec& t) {
  tally out;
  const index_t n = static_cast<index_t>(t.size());
  const vec w = eigenvalues(t);
  double nu = 0.0;
  for (double x : t) nu += std::fabs(x);
  vec shifts;
  std::mt19937_64 r(99);
  std::uniform_int_distribution<index_t> pick(0, n - 1);
  const double offsets[] = {1e-15, 3e-15, 1e-14, 3e-14, 1e-13, 3e-13, 1e-12,
                            1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6};
  for (int q = 0; q < 12; ++q) {
    // The smallest, largest and middle eigenvalues are fixed choices; the other nine are drawn and
    // may repeat. With 13 offsets on both sides this makes 312 shifts.
    const index_t j = q == 0 ? 0 : q == 1 ? n - 1 : q == 2 ? n / 2 : pick(r);
    for (double o : offsets) {
      shifts.push_back(w[j] + o * nu);
      shifts.push_back(w[j] - o * nu);
    }
  }
  for (int q = 0; q < 20; ++q) {
    const index_t j = pick(r);
    // The largest eigenvalue has no right neighbour, so such a draw is dropped and fewer than 20
    // midpoints may result.
    if (j + 1 < n) shifts.push_back(0.5 * (w[j] + w[j + 1]));
  }
  vec table(static_cast<std::size_t>(n));
  sine_cauchy::inverse_sines(n, dvec(table));
  const index_t no = (n + 1) / 2, ne = n / 2;
  for (const double sigma : shifts) {
    vec col(static_cast<std::size_t>(n));
    double scale = 0.0;
    // A shift whose column is not usable is left out of the tally altogether, even of counts.
    if (toeplitz_detail::shifted_column(t, sigma, dvec(col), scale) !=
        toeplitz_detail::column_kind::usable)
      continue;
    double gap = 1e300;
    for (double x : w) gap = std::min(gap, std::fabs(x - sigma));
    // Eigenvalues strictly below sigma, which is the number of negative eigenvalues of T −
    // sigma·I.
    const auto truth =
        static_cast<std::int32_t>(std::lower_bound(w.begin(), w.end(), sigma) - w.begin());
    // The halves as a count makes them: generators, and the exact diagonal.
    vec lam(n), d(n), g1(n), g2(n), growth(n, 0.0), full(n);
    toeplitz_cauchy::cauchy_toep_generators(
        col, dvec(lam.data(), no), dvec(lam.data() + no, ne), dvec(d.data(), no),
        dvec(d.data() + no, ne), dvec(g1.data(), no), dvec(g2.data(), no),
        dvec(g1.data() + no, ne), dvec(g2.data() + no, ne));
    toeplitz_detail::diagonal_by_cosines(col, dvec(full));
    // The interleaved diagonal replaces the one the generators came with. For n = 5 the first half
    // takes entries 0, 2, 4 and the second 1, 3.
    for (index_t i = 0; i < no; ++i) d[i] = full[2 * i];
    for (index_t i = 0; i < ne; ++i) d[no + i] = full[2 * i + 1];
    // Elimination works on these vectors through the pointers in h, so the starting values are
    // kept for the pivoted count. The maxima s1 and s2 must also be taken before it.
    const vec d0 = d, g10 = g1, g20 = g2;
    double s1[2], s2[2];
    for (int c = 0; c < 2; ++c) {
      const index_t o = c ? no : 0, m = c ? ne : no;
      s1[c] = s2[c] = 0.0;
      for (index_t j = 0; j < m; ++j) {
        s1[c] = std::max(s1[c], std::fabs(g1[o + j]));
        s2[c] = std::max(s2[c], std::fabs(g2[o + j]));
      }
    }
    sine_cauchy::half h[2];
    for (int c = 0; c < 2; ++c) {
      const index_t o = c ? no : 0;
      h[c].m = c ? ne : no;
      h[c].first = c ? 2 : 1;
      h[c].g1 = g1.data() + o;
      h[c].g2 = g2.data() + o;
      h[c].d = d.data() + o;
      h[c].growth = growth.data() + o;
    }
    std::int32_t counts[2];
    sine_cauchy::eliminate(n, table.data(), h, cauchy_inertia::pivot_threshold, counts,
                           threadsnumber::num_threads);
    double q_plain = 1e300;
    for (int c = 0; c < 2; ++c) {
      const index_t o = c ? no : 0, m = c ? ne : no;
      double gamma = 1.0;
      for (index_t i = 0; i < m; ++i) {
        // gamma is the largest growth so far within this half, so each pivot is judged by the
        // growth up to its own step. With gamma = 10, |d| = 1e-6 and scale = 1 the quotient is
        // 1e-8.
        gamma = std::max({gamma, std::fabs(g1[o + i]) / s1[c], std::fabs(g2[o + i]) / s2[c],
                          growth[o + i]});
        q_plain = std::min(q_plain, std::fabs(d[o + i]) / (gamma * gamma * scale));
      }
    }
    d = d0;
    g1 = g10;
    g2 = g20;
    std::int32_t pivoted = 0;
    double q_pivoted = 1e300;
    auto verdict = cauchy_inertia::pivoted_trust::sure;
    for (int c = 0; c < 2; ++c) {
      const index_t o = c ? no : 0, m = c ? ne : no;
      auto v = cauchy_inertia::pivoted_trust::sure;
      double q = 0.0;
      pivoted += cauchy_inertia::cauchy_neg_pivoted_half(c ? 2 : 1, table.data(),
                                                         dvec(d.data() + o, m),
                                                         dvec(g1.data() + o, m),
                                                         dvec(g2.data() + o, m), scale, v, &q);
      q_pivoted = std::min(q_pivoted, q);
      // The comparison follows the enumerators' order, so that order decides which half's verdict
      // stands for the whole count.
      verdict = std::max(verdict, v);
    }
    ++out.counts;
    // This close, rounding in the dense eigenvalues could itself put sigma on the wrong side. The
    // shifts at 1e-15·ν and 3e-15·ν therefore add to counts but not to scored.
    if (gap < 1e-14 * nu) continue;
    ++out.scored;
    if (counts[0] + counts[1] != truth) {
      ++out.wrong_plain;
      // The margin must exceed this quotient for the trust test to catch the wrong count.
      out.worst_plain = std::max(out.worst_plain, q_plain);
    }
    switch (verdict) {
      case cauchy_inertia::pivoted_trust::sure: ++out.sure; break;
      case cauchy_inertia::pivoted_trust::within_rounding: ++out.within; break;
      case cauchy_inertia::pivoted_trust::refused: ++out.refused; break;
    }
    if (pivoted != truth) {
      ++out.wrong_pivoted;
      out.worst_pivoted = std::max(out.worst_pivoted, q_pivoted);
      // A wrong count that was refused has been caught; only one that passed is a failure.
      if (verdict != cauchy_inertia::pivoted_trust::refused) ++out.wrong_trusted;
    }
  }
  return out;
}

// The argument order must match the header printed in main().
void row(const char* name, long n, const tally& t) {
  std::printf("%-11s %6ld %7ld %7ld %7ld %10.2e %7ld %10.2e %7ld %7ld %7ld %8ld\n", name, n,
              t.counts, t.scored, t.wrong_plain, t.worst_plain, t.wrong_pivoted, t.worst_pivoted,
              t.sure, t.within, t.refused, t.wrong_trusted);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> orders;
  for (int a = 1; a < argc; ++a) orders.push_back(std::atol(argv[a]));
  if (orders.empty()) orders = {100, 301, 1000};
  threadsnumber::num_threads = 4;
  const char* families[] = {"laplace", "kms", "random",     "prolate",   "ipj",     "jmi",
                            "cos5",    "cos20", "gausscos", "indefinite", "clusters"};
  std::printf("%-11s %6s %7s %7s %7s %10s %7s %10s %7s %7s %7s %8s\n", "family", "n", "counts",
              "scored", "wrong", "worst_q", "wrong_p", "worst_q_p", "sure", "within", "refused",
              "passed!");
  tally all;
  for (long n : orders)
    for (const char* f : families) {
      const tally t = run(family(f, n, 1));
      row(f, n, t);
      all.add(t);
    }
  row("all", 0, all);
  std::printf("without pivoting: margin 2^-29 over the worst wrong q: %.0f\n",
              all.worst_plain > 0 ? std::ldexp(1.0, -29) / all.worst_plain : 0.0);
  // The 2^-50 in the text is fixed while the value comes from pivoted_margin, so the two must
  // change together. A printed factor of 0 means no wrong count with a positive quotient.
  std::printf("with pivoting: margin 2^-50 over the worst wrong q: %.0f; wrong counts that "
              "passed (sure or within rounding): %ld\n",
              all.worst_pivoted > 0 ? cauchy_inertia::pivoted_margin / all.worst_pivoted : 0.0,
              all.wrong_trusted);
  // Wrong counts without pivoting do not affect the exit status.
  return all.wrong_trusted == 0 ? 0 : 1;
}
