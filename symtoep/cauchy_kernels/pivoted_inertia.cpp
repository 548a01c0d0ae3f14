// The trust test of a count without pivoting, and the count with symmetric
// pivoting that takes over when a count fails it.
//
// Bunch–Kaufman on generators: column i of the Schur complement is formed
// from the current generators, (g1(j)·g2(i) − g2(j)·g1(i)) / (λ(j) − λ(i)),
// one division per entry, so choosing a pivot costs one or two columns and
// applying it one pass over the trailing rows, as in the elimination without
// pivoting.  A 1×1 pivot i updates row j by the multiplier x = c(j)/d(i)
// exactly as the unpivoted step does; a 2×2 pivot (i, r) by the two
// multipliers [c(j) c_r(j)]·B⁻¹, formed as LAPACK's dsytf2 forms them.
// The count of the halves of S·T·S, with their table of node differences,
// their trust test and their workers, is pivoted_half.cpp's.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/workspace.hpp"

namespace symtoep::cauchy_inertia {

bool pivots_trusted(cdvec pivots, cdvec g1, cdvec g2, double g1_scale, double g2_scale,
                    double scale, cdvec history) noexcept {
  const index_t m = pivots.size();
  if (g1.size() != m || g2.size() != m) return false;
  const bool with_history = history.size() > 0;
  if (with_history && history.size() != m) return false;
  if (!(scale > 0.0) || !std::isfinite(scale)) return false;
  const double inv1 = g1_scale > 0.0 ? 1.0 / g1_scale : 0.0;
  const double inv2 = g2_scale > 0.0 ? 1.0 / g2_scale : 0.0;
  const double unit = trust_margin * scale;
  double growth = 1.0;
  for (index_t i = 0; i < m; ++i) {
    const double a = std::fabs(g1[i]) * inv1;
    const double b = std::fabs(g2[i]) * inv2;
    const double h = with_history ? history[i] : 0.0;
    if (std::isnan(a) || std::isnan(b) || std::isnan(h)) return false;
    growth = std::max({growth, a, b, h});
    // Written so that a NaN pivot fails too.
    if (!(std::fabs(pivots[i]) >= unit * growth * growth)) return false;
  }
  return true;
}

namespace {

// (1 + √17)/8: the Bunch–Kaufman constant that balances the growth of 1×1
// and 2×2 steps.
constexpr double bk_alpha = 0.6403882032022076;

// Pivots between two rebalancings of the generators (see rows::rebalance).
constexpr index_t rebalance_every = 8;

// Node differences of a general Cauchy-like matrix: the nodes themselves,
// one division per entry.
struct free_nodes {
  double* lam;
  double quotient(double num, index_t j, index_t k) const { return num / (lam[j] - lam[k]); }
  void swap(index_t a, index_t b) const { std::swap(lam[a], lam[b]); }
};

// The pivoted factorization's rows i..m−1 (nodes, diagonal, generators).
template <class Nodes>
struct rows {
  Nodes nodes;
  double* d;
  double* g1;
  double* g2;
  index_t m;

  // c(j) = K(j, k) of the current Schur complement for j in [from, m), the
  // diagonal entry for j = k.  The quotient is written as the elimination
  // step writes it.
  void column(index_t k, index_t from, double* c) const {
    const double b1 = g1[k], b2 = g2[k];
    const auto part = [&](index_t j0, index_t j1) {
      for (index_t j = j0; j < j1; ++j) c[j] = nodes.quotient(g1[j] * b2 - g2[j] * b1, j, k);
    };
    part(from, k);
    part(k >= from ? k + 1 : from, m);
    if (k >= from) c[k] = d[k];
  }
  // The generators of rows [from, m) are one representation among many:
  // K(j, k)·(λ(j) − λ(k)) = g1(j)·g2(k) − g2(j)·g1(k) is unchanged when the
  // pair (g1, g2) is multiplied on the right by any 2×2 matrix of
  // determinant 1.  Eliminating pivots lets the two columns grow large and
  // nearly parallel while the entries they represent stay small, and the
  // quotients then cancel; so, every few pivots, g2 loses its component
  // along g1 (a shear) and the two are scaled to about the same length by
  // a power of two (exact).  The entries of the Schur complement, hence the
  // pivots and multipliers, are those of the same matrix to rounding.
  // The two are balanced in units u1, u2 (the largest |g1|, |g2| before
  // the elimination, or 1), the units the trust test measures growth in.
  // Returns the largest of |g1(j)|/u1 and |g2(j)|/u2 over the rows before
  // the change (the growth the change hides from the trust test).
  double rebalance(index_t from, double u1, double u2) const {
    double a = 0.0, b = 0.0, g1max = 0.0, g2max = 0.0;
    for (index_t j = from; j < m; ++j) {
      a += g1[j] * g1[j];
      b += g1[j] * g2[j];
      g1max = std::max(g1max, std::fabs(g1[j]));
      g2max = std::max(g2max, std::fabs(g2[j]));
    }
    const double before = std::max(g1max / u1, g2max / u2);
    if (!(a > 0.0) || !std::isfinite(a) || !std::isfinite(b)) return before;
    const double f = b / a;
    double c = 0.0;
    for (index_t j = from; j < m; ++j) {
      g2[j] = g2[j] - f * g1[j];
      c += g2[j] * g2[j];
    }
    if (!(c > 0.0) || !std::isfinite(c)) return before;
    // (‖g1‖/u1)·2ᵏ ≈ (‖g2‖/u2)·2⁻ᵏ.
    const double ratio = (c / a) * ((u1 / u2) * (u1 / u2));
    if (!(ratio > 0.0) || !std::isfinite(ratio)) return before;
    const int k = static_cast<int>(std::lround(0.25 * std::log2(ratio)));
    if (k == 0) return before;
    for (index_t j = from; j < m; ++j) {
      g1[j] = std::ldexp(g1[j], k);
      g2[j] = std::ldexp(g2[j], -k);
    }
    return before;
  }
  void swap(index_t a, index_t b) const {
    nodes.swap(a, b);
    std::swap(d[a], d[b]);
    std::swap(g1[a], g1[b]);
    std::swap(g2[a], g2[b]);
  }
};

// Largest |c(j)| over j in [from, m), j ≠ skip, and where it is (−1: none).
double column_max(const double* c, index_t from, index_t m, index_t skip, index_t& at) {
  double best = 0.0;
  at = -1;
  for (index_t j = from; j < m; ++j) {
    if (j == skip) continue;
    const double v = std::fabs(c[j]);
    if (std::isnan(v)) {  // kept: the pivot test then fails and the NaN spreads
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

// The elimination with symmetric pivoting on the rows of k (contiguous,
// swapped and updated in place; ci, cr: m doubles each); with l (m × m,
// leading dimension ldl) and ipiv it also leaves the factor as LAPACK's
// dsytrf leaves its lower one: D and the multipliers in the lower triangle,
// the interchanges in ipiv (1-based; k for a 1×1 pivot after swapping k and
// ipiv(k), −p in both entries of a 2×2 pivot after swapping k + 1 and p).
// As there, a swap reorders the trailing matrix only: the columns of L made
// before it keep their rows in the order of their own step, which is how
// dsytrs applies the interchanges.
// Returns the count, or −1 when a number came out that is not finite.
template <class Nodes>
std::int32_t pivoted_rows(const rows<Nodes>& k, double* ci, double* cr, double* l, index_t ldl,
                          blas::fint* ipiv, double threshold) {
  const index_t m = k.m;
  std::int32_t count = 0;
  bool finite = true;
  index_t i = 0, since = 0;
  while (i < m) {
    if (++since >= rebalance_every) {
      since = 0;
      k.rebalance(i, 1.0, 1.0);
    }
    if (i == m - 1) {
      finite = finite && std::isfinite(k.d[i]);
      if (k.d[i] <= threshold) ++count;
      if (l != nullptr) {
        l[i + i * ldl] = k.d[i];
        ipiv[i] = static_cast<blas::fint>(i + 1);
      }
      break;
    }
    k.column(i, i + 1, ci);
    index_t r = -1;
    const double w1 = column_max(ci, i + 1, m, -1, r);
    const double aii = std::fabs(k.d[i]);
    index_t pivot = i;  // a 1×1 pivot, at i after the swap
    bool two = false;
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
    if (!two) {
      const double* c = ci;
      if (pivot != i) {
        // Row and column r become the pivot: its column, read in the rows'
        // new places.
        k.swap(i, pivot);
        std::swap(cr[i], cr[pivot]);
        c = cr;
      }
      const double dp = k.d[i];
      finite = finite && std::isfinite(dp) && std::isfinite(k.g1[i]) && std::isfinite(k.g2[i]);
      if (dp <= threshold) ++count;
      if (l != nullptr) {
        l[i + i * ldl] = dp;
        ipiv[i] = static_cast<blas::fint>(pivot + 1);
      }
      if (dp != 0.0) {
        const double b1 = k.g1[i], b2 = k.g2[i];
        for (index_t j = i + 1; j < m; ++j) {
          const double x = c[j] / dp;
          k.d[j] = k.d[j] - c[j] * x;
          k.g1[j] = k.g1[j] - b1 * x;
          k.g2[j] = k.g2[j] - b2 * x;
          if (l != nullptr) l[j + i * ldl] = x;
        }
      } else if (l != nullptr) {
        // A zero column with a zero pivot: nothing to eliminate.
        for (index_t j = i + 1; j < m; ++j) l[j + i * ldl] = 0.0;
      }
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
    // The chosen block has a negative determinant (|a·c| < α²·b²): one
    // eigenvalue of each sign.
    ++count;
    if (l != nullptr) {
      l[i + i * ldl] = k.d[i];
      l[i + 1 + i * ldl] = b;
      l[i + 1 + (i + 1) * ldl] = k.d[i + 1];
      ipiv[i] = ipiv[i + 1] = -static_cast<blas::fint>(r + 1);
    }
    const double a1 = k.g1[i], a2 = k.g2[i], c1 = k.g1[i + 1], c2 = k.g2[i + 1];
    for (index_t j = i + 2; j < m; ++j) {
      const double u = ci[j], v = cr[j];
      const double wk = d21 * (d11 * u - v);
      const double wk1 = d21 * (d22 * v - u);
      k.d[j] = k.d[j] - (u * wk + v * wk1);
      k.g1[j] = k.g1[j] - (a1 * wk + c1 * wk1);
      k.g2[j] = k.g2[j] - (a2 * wk + c2 * wk1);
      if (l != nullptr) {
        l[j + i * ldl] = wk;
        l[j + (i + 1) * ldl] = wk1;
      }
    }
    i += 2;
  }
  return finite ? count : -1;
}

// The general count or factor: contiguous copies of the four vectors, the
// elimination, the results copied back.
std::int32_t pivoted(dvec lambda, dvec diagc, dvec g1, dvec g2, double* l, index_t ldl,
                     blas::fint* ipiv, const char* where) {
  const index_t m = lambda.size();
  if (m == 0) return 0;
  workspace<double> work;
  if (!work.allocate_uninitialized(6 * m))
    fail_line(failure_kind::memory, "Error in ", where, " allocation( status = ", work.status(),
              ")");
  double* const ci = work.data();
  double* const cr = ci + m;
  const rows<free_nodes> k{{ci + 2 * m}, ci + 3 * m, ci + 4 * m, ci + 5 * m, m};
  copy(cdvec(lambda), dvec(k.nodes.lam, m));
  copy(cdvec(diagc), dvec(k.d, m));
  copy(cdvec(g1), dvec(k.g1, m));
  copy(cdvec(g2), dvec(k.g2, m));
  const std::int32_t count = pivoted_rows(k, ci, cr, l, ldl, ipiv, pivot_threshold);
  copy(cdvec(k.nodes.lam, m), lambda);
  copy(cdvec(k.d, m), diagc);
  copy(cdvec(k.g1, m), g1);
  copy(cdvec(k.g2, m), g2);
  return count;
}

}  // namespace

std::int32_t cauchy_neg_pivoted(dvec lambda, dvec diagc, dvec g1, dvec g2) {
  const index_t m = lambda.size();
  if (diagc.size() != m || g1.size() != m || g2.size() != m)
    fail_line(failure_kind::argument, "Error in dimensions in cauchy_neg_pivoted");
  return pivoted(lambda, diagc, g1, g2, nullptr, 0, nullptr, "cauchy_neg_pivoted");
}

std::int32_t cauchy_ldlt_pivoted(dvec lambda, dvec diagc, dvec g1, dvec g2, dmat l,
                                 blas::fint* ipiv) {
  const index_t m = lambda.size();
  if (diagc.size() != m || g1.size() != m || g2.size() != m || l.rows() < m || l.cols() < m)
    fail_line(failure_kind::argument, "Error in dimensions in cauchy_ldlt_pivoted");
  return pivoted(lambda, diagc, g1, g2, l.data(), l.ld(), ipiv, "cauchy_ldlt_pivoted");
}

}  // namespace symtoep::cauchy_inertia
