// The solve with symmetric pivoting on the generators, bordered rows
// instead of a factor.
//
// Rows i … m−1 are the trailing Schur complement, as in the count with
// pivoting; rows 0 … i−1 are the bordered rows of the pivots already made,
// each with the node of its pivot, and every later pivot eliminates them as
// it eliminates a trailing row: their entry in the pivot column comes from
// their generators and the difference of the nodes, their right-hand side
// entry takes the place of the diagonal.  The bordered row of a 1×1 pivot
// d starts as the pivot row over d; those of a 2×2 block B start as B⁻¹
// times its two rows — generators included: the displacement of the
// bordered rows is B⁻¹ times that of the pivot rows, each row with its own
// node (the pivot rows' own generators alone would miss the cross term of
// the block).  After the last pivot they hold y in pivot order.
#include "symtoep/cauchy_kernels/pivoted_solve.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/workspace.hpp"

namespace symtoep::cauchy_inertia {

namespace {

// (1 + √17)/8, the Bunch–Kaufman constant, as in the count with pivoting.
constexpr double bk_alpha = 0.6403882032022076;

// Pivots between two rebalancings of the generators, as in the count.
constexpr index_t rebalance_every = 8;

// Rows of the solve: [0, i) the kept pivot rows, [i, m) the trailing
// Schur complement; lam, g1, g2 and the right-hand side r of both, d of
// the trailing rows (the pivots once chosen), and where each row came
// from.
struct solve_rows {
  double* lam;
  double* d;
  double* g1;
  double* g2;
  double* r;
  double* e;  // the probe's right-hand side
  index_t* from;
  index_t m;

  // Entry (j, k) of the current bordered matrix for j ≠ k, from the
  // generators (the quotient written as in the count).
  double entry(index_t j, index_t k) const {
    return (g1[j] * g2[k] - g2[j] * g1[k]) / (lam[j] - lam[k]);
  }
  // c(j) = K(j, k) for the trailing rows j in [lo, m), the diagonal at k.
  void column(index_t k, index_t lo, double* c) const {
    for (index_t j = lo; j < m; ++j) c[j] = j == k ? d[k] : entry(j, k);
  }
  // The change of representation of the count (g2 loses its component
  // along g1, both scaled by powers of two), measured on the trailing rows
  // [lo, m) and applied to every row, kept rows included: they meet the
  // later pivots in the same representation.
  void rebalance(index_t lo) const {
    double a = 0.0, b = 0.0;
    for (index_t j = lo; j < m; ++j) {
      a += g1[j] * g1[j];
      b += g1[j] * g2[j];
    }
    if (!(a > 0.0) || !std::isfinite(a) || !std::isfinite(b)) return;
    const double f = b / a;
    double c = 0.0;
    for (index_t j = lo; j < m; ++j) {
      const double v = g2[j] - f * g1[j];
      c += v * v;
    }
    for (index_t j = 0; j < m; ++j) g2[j] = g2[j] - f * g1[j];
    if (!(c > 0.0) || !std::isfinite(c)) return;
    const int k = static_cast<int>(std::lround(0.25 * std::log2(c / a)));
    if (k == 0) return;
    for (index_t j = 0; j < m; ++j) {
      g1[j] = std::ldexp(g1[j], k);
      g2[j] = std::ldexp(g2[j], -k);
    }
  }
  void swap(index_t a, index_t b) const {
    std::swap(lam[a], lam[b]);
    std::swap(d[a], d[b]);
    std::swap(g1[a], g1[b]);
    std::swap(g2[a], g2[b]);
    std::swap(r[a], r[b]);
    std::swap(e[a], e[b]);
    std::swap(from[a], from[b]);
  }
};

// Largest |c(j)| over j in [lo, m), j ≠ skip, and where (−1: none); a NaN
// is returned at once, as in the count.
double column_max(const double* c, index_t lo, index_t m, index_t skip, index_t& at) {
  double best = 0.0;
  at = -1;
  for (index_t j = lo; j < m; ++j) {
    if (j == skip) continue;
    const double v = std::fabs(c[j]);
    if (std::isnan(v)) {
      at = j;
      return v;
    }
    if (v > best) {
      best = v;
      at = j;
    }
  }
  return best;
}

}  // namespace

std::int32_t cauchy_solve_pivoted(dvec lambda, dvec diagc, dvec g1, dvec g2, dvec c,
                                  dvec probe) {
  const index_t m = lambda.size();
  if (diagc.size() != m || g1.size() != m || g2.size() != m || c.size() != m ||
      (probe.size() != 0 && probe.size() != m))
    fail_line(failure_kind::argument, "Error in dimensions in cauchy_solve_pivoted");
  if (m == 0) return 0;
  workspace<double> work;
  workspace<index_t> origin;
  if (!work.allocate_uninitialized(8 * m) || !origin.allocate_uninitialized(m))
    fail_line(failure_kind::memory, "Error in cauchy_solve_pivoted allocation( status = ", 1, ")");
  double* const ci = work.data();
  double* const cr = ci + m;
  const solve_rows k{ci + 2 * m, ci + 3 * m, ci + 4 * m,   ci + 5 * m,
                     ci + 6 * m, ci + 7 * m, origin.data(), m};
  copy(cdvec(lambda), dvec(k.lam, m));
  copy(cdvec(diagc), dvec(k.d, m));
  copy(cdvec(g1), dvec(k.g1, m));
  copy(cdvec(g2), dvec(k.g2, m));
  copy(cdvec(c), dvec(k.r, m));
  for (index_t j = 0; j < m; ++j) {
    k.from[j] = j;
    k.e[j] = 0.0;
  }
  const bool with_probe = probe.size() == m;
  // The probe's entry of L⁻¹·e at a pivot: final but for e(i) = ±1.
  const auto sign_in = [&](index_t i) { k.e[i] = k.e[i] >= 0.0 ? k.e[i] + 1.0 : k.e[i] - 1.0; };

  std::int32_t count = 0;
  bool finite = true;
  index_t i = 0, since = 0;
  while (i < m) {
    if (++since >= rebalance_every) {
      since = 0;
      k.rebalance(i);
    }
    bool two = false;
    index_t r = -1;
    if (i < m - 1) {
      k.column(i, i + 1, ci);
      const double w1 = column_max(ci, i + 1, m, -1, r);
      const double aii = std::fabs(k.d[i]);
      index_t pivot = i;
      if (w1 > 0.0 && !(aii >= bk_alpha * w1)) {
        k.column(r, i, cr);
        cr[i] = ci[r];
        index_t at = -1;
        const double wr = column_max(cr, i, m, r, at);
        if (aii * wr >= bk_alpha * w1 * w1) {
          pivot = i;
        } else if (std::fabs(k.d[r]) >= bk_alpha * wr) {
          pivot = r;
        } else {
          two = true;
        }
      }
      if (!two && pivot != i) {
        k.swap(i, pivot);
        std::swap(cr[i], cr[pivot]);
        for (index_t j = i + 1; j < m; ++j) ci[j] = cr[j];
      }
    }
    if (!two) {
      // 1×1 pivot at i: the trailing rows by the column ci, the kept rows
      // by their own entries in column i.
      const double dp = k.d[i];
      finite = finite && std::isfinite(dp) && std::isfinite(k.g1[i]) && std::isfinite(k.g2[i]);
      if (dp <= pivot_threshold) ++count;
      if (with_probe) sign_in(i);
      const double b1 = k.g1[i], b2 = k.g2[i], rb = k.r[i], eb = k.e[i];
      if (dp != 0.0) {
        for (index_t j = i + 1; j < m; ++j) {
          const double x = ci[j] / dp;
          k.d[j] = k.d[j] - ci[j] * x;
          k.g1[j] = k.g1[j] - b1 * x;
          k.g2[j] = k.g2[j] - b2 * x;
          k.r[j] = k.r[j] - rb * x;
          k.e[j] = k.e[j] - eb * x;
        }
      }
      for (index_t v = 0; v < i; ++v) {
        const double x = k.entry(v, i) / dp;
        k.g1[v] = k.g1[v] - b1 * x;
        k.g2[v] = k.g2[v] - b2 * x;
        k.r[v] = k.r[v] - rb * x;
        k.e[v] = k.e[v] - eb * x;
      }
      // The pivot row becomes its bordered row.
      k.g1[i] = b1 / dp;
      k.g2[i] = b2 / dp;
      k.r[i] = rb / dp;
      k.e[i] = eb / dp;
      i += 1;
      continue;
    }
    // 2×2 pivot on rows i and r: r moves to i + 1.
    if (r != i + 1) {
      k.swap(i + 1, r);
      std::swap(ci[i + 1], ci[r]);
      std::swap(cr[i + 1], cr[r]);
    }
    const double b = ci[i + 1];
    const double d11 = k.d[i + 1] / b;
    const double d22 = k.d[i] / b;
    const double tt = 1.0 / (d11 * d22 - 1.0);
    const double d21 = tt / b;
    finite = finite && std::isfinite(d21) && std::isfinite(k.g1[i]) &&
             std::isfinite(k.g2[i]) && std::isfinite(k.g1[i + 1]) && std::isfinite(k.g2[i + 1]);
    ++count;  // a negative determinant: one eigenvalue of each sign
    if (with_probe) {
      sign_in(i);
      sign_in(i + 1);
    }
    const double a1 = k.g1[i], a2 = k.g2[i], c1 = k.g1[i + 1], c2 = k.g2[i + 1];
    const double ra = k.r[i], rc = k.r[i + 1], ea = k.e[i], ec = k.e[i + 1];
    // Row j with entries u, v in the pivot columns loses [u v]·B⁻¹ times
    // the two pivot rows (the multipliers as dsytf2 forms them).
    const auto eliminate = [&](index_t j, double u, double v, bool trailing) {
      const double wk = d21 * (d11 * u - v);
      const double wk1 = d21 * (d22 * v - u);
      if (trailing) k.d[j] = k.d[j] - (u * wk + v * wk1);
      k.g1[j] = k.g1[j] - (a1 * wk + c1 * wk1);
      k.g2[j] = k.g2[j] - (a2 * wk + c2 * wk1);
      k.r[j] = k.r[j] - (ra * wk + rc * wk1);
      k.e[j] = k.e[j] - (ea * wk + ec * wk1);
    };
    for (index_t j = i + 2; j < m; ++j) eliminate(j, ci[j], cr[j], true);
    for (index_t v = 0; v < i; ++v) eliminate(v, k.entry(v, i), k.entry(v, i + 1), false);
    // The two pivot rows become their bordered rows, B⁻¹ times the pair,
    // formed as dsytrs applies a 2×2 block.
    const double akm1 = k.d[i] / b, ak = k.d[i + 1] / b;
    const double denom = akm1 * ak - 1.0;
    const auto solve2 = [&](double* v) {
      const double bkm1 = v[i] / b, bk = v[i + 1] / b;
      v[i] = (ak * bkm1 - bk) / denom;
      v[i + 1] = (akm1 * bk - bkm1) / denom;
    };
    solve2(k.g1);
    solve2(k.g2);
    solve2(k.r);
    solve2(k.e);
    i += 2;
  }
  // y in pivot order, back to the rows' own places.
  for (index_t j = 0; j < m; ++j) {
    finite = finite && std::isfinite(k.r[j]);
    c[k.from[j]] = k.r[j];
  }
  if (with_probe)
    for (index_t j = 0; j < m; ++j) probe[k.from[j]] = k.e[j];
  copy(cdvec(k.lam, m), lambda);
  copy(cdvec(k.d, m), diagc);
  copy(cdvec(k.g1, m), g1);
  copy(cdvec(k.g2, m), g2);
  return finite ? count : -1;
}

}  // namespace symtoep::cauchy_inertia
