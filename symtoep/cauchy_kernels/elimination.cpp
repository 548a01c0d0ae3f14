// The hot loops of the Cauchy-like LDLᵀ: two divisions and a handful of
// multiplications and subtractions per eliminated entry, so the division
// throughput sets the pace.  The loops vectorize over independent rows; the
// library keeps the baseline instruction set and adds an AVX2 copy chosen
// at run time.  Vector and scalar division, multiplication and
// subtraction are all correctly rounded IEEE operations, and fused
// multiply-add is off for the whole library, so the vector body, the scalar
// remainder and both copies give bitwise the same rows.
#include "symtoep/cauchy_kernels/elimination.hpp"

#include "symtoep/common/workspace.hpp"

namespace symtoep::cauchy_detail {

namespace {

// Rows per tile: the tile's four row arrays (8 KiB) stay in the first-level
// cache while all the block's pivots pass over it.
constexpr index_t tile_rows = 256;

// One elimination step of a row (a1, a2, dj, lj) by a pivot (b1, b2, bd,
// bl); returns the multiplier.  The only place where the step is written.
[[gnu::always_inline]] inline double step(double& a1, double& a2, double& dj, double lj,
                                          double b1, double b2, double bd, double bl) {
  const double w = (a1 * b2 - a2 * b1) / (lj - bl);
  const double x = w / bd;
  dj = dj - w * x;
  a1 = a1 - b1 * x;
  a2 = a2 - b2 * x;
  return x;
}

// One pass of P ≤ 4 pivots over rows [j0, j1).
template <int P, bool WithL>
[[gnu::always_inline]] inline void pass(index_t j0, index_t j1, double* __restrict g1,
                                        double* __restrict g2, double* __restrict d,
                                        const double* __restrict lam, const double* pg1,
                                        const double* pg2, const double* pd,
                                        const double* pl, double* __restrict l,
                                        index_t ldl) {
  double b1[P], b2[P], bd[P], bl[P];
  for (int q = 0; q < P; ++q) {
    b1[q] = pg1[q];
    b2[q] = pg2[q];
    bd[q] = pd[q];
    bl[q] = pl[q];
  }
  for (index_t j = j0; j < j1; ++j) {
    double a1 = g1[j];
    double a2 = g2[j];
    double dj = d[j];
    const double lj = lam[j];
#pragma GCC unroll 4
    for (int q = 0; q < P; ++q) {
      const double x = step(a1, a2, dj, lj, b1[q], b2[q], bd[q], bl[q]);
      if constexpr (WithL) l[j + q * ldl] = x;
    }
    g1[j] = a1;
    g2[j] = a2;
    d[j] = dj;
  }
}

template <bool WithL>
[[gnu::always_inline]] inline void eliminate(index_t mt, double* g1, double* g2, double* d,
                                             const double* lam, cdvec g1b, cdvec g2b,
                                             cdvec db, cdvec lb, double* l, index_t ldl) {
  const index_t nb = g1b.size();
  for (index_t j0 = 0; j0 < mt; j0 += tile_rows) {
    const index_t j1 = j0 + tile_rows < mt ? j0 + tile_rows : mt;
    index_t i = 0;
    double p1[4], p2[4], pd[4], pl[4];
    for (; i < nb; i += 4) {
      const index_t cnt = nb - i < 4 ? nb - i : 4;
      for (index_t q = 0; q < cnt; ++q) {
        p1[q] = g1b[i + q];
        p2[q] = g2b[i + q];
        pd[q] = db[i + q];
        pl[q] = lb[i + q];
      }
      double* li = WithL ? l + i * ldl : nullptr;
      switch (cnt) {
        case 4: pass<4, WithL>(j0, j1, g1, g2, d, lam, p1, p2, pd, pl, li, ldl); break;
        case 3: pass<3, WithL>(j0, j1, g1, g2, d, lam, p1, p2, pd, pl, li, ldl); break;
        case 2: pass<2, WithL>(j0, j1, g1, g2, d, lam, p1, p2, pd, pl, li, ldl); break;
        default: pass<1, WithL>(j0, j1, g1, g2, d, lam, p1, p2, pd, pl, li, ldl); break;
      }
    }
  }
}

// The same loops compiled twice, for the baseline and for AVX2, chosen by
// a run-time test (no load-time resolver: those run before sanitizer
// run-times are ready).
[[gnu::target("avx2")]] void with_l_avx2(index_t mt, double* g1, double* g2, double* d,
                                         const double* lam, cdvec g1b, cdvec g2b, cdvec db,
                                         cdvec lb, double* l, index_t ldl) {
  eliminate<true>(mt, g1, g2, d, lam, g1b, g2b, db, lb, l, ldl);
}
void with_l_base(index_t mt, double* g1, double* g2, double* d, const double* lam, cdvec g1b,
                 cdvec g2b, cdvec db, cdvec lb, double* l, index_t ldl) {
  eliminate<true>(mt, g1, g2, d, lam, g1b, g2b, db, lb, l, ldl);
}
[[gnu::target("avx2")]] void without_l_avx2(index_t mt, double* g1, double* g2, double* d,
                                            const double* lam, cdvec g1b, cdvec g2b, cdvec db,
                                            cdvec lb) {
  eliminate<false>(mt, g1, g2, d, lam, g1b, g2b, db, lb, nullptr, 0);
}
void without_l_base(index_t mt, double* g1, double* g2, double* d, const double* lam,
                    cdvec g1b, cdvec g2b, cdvec db, cdvec lb) {
  eliminate<false>(mt, g1, g2, d, lam, g1b, g2b, db, lb, nullptr, 0);
}

bool has_avx2() {
  static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
  return yes;
}

}  // namespace

void eliminate_rows(index_t mt, double* g1, double* g2, double* d, const double* lam,
                    cdvec g1b, cdvec g2b, cdvec db, cdvec lb, double* l, index_t ldl) {
  if (mt <= 0 || g1b.size() <= 0) return;
  const bool wide = has_avx2();
  if (l != nullptr)
    (wide ? with_l_avx2 : with_l_base)(mt, g1, g2, d, lam, g1b, g2b, db, lb, l, ldl);
  else
    (wide ? without_l_avx2 : without_l_base)(mt, g1, g2, d, lam, g1b, g2b, db, lb);
}

std::int32_t factor_block(index_t nb, double* g1, double* g2, double* d, const double* lam,
                          double threshold, double* l, index_t ldl) {
  std::int32_t count = 0;
  // Four pivots at a time: first among themselves, then on the rows below
  // them in one pass; every row still meets the pivots in ascending order.
  for (index_t i = 0; i < nb; i += 4) {
    const index_t q = nb - i < 4 ? nb - i : 4;
    for (index_t a = i; a < i + q; ++a) {
      // The pivot is final once the rows above it were eliminated.
      if (l != nullptr) l[a + a * ldl] = d[a];
      if (d[a] <= threshold) ++count;
      for (index_t r = a + 1; r < i + q; ++r) {
        const double x = step(g1[r], g2[r], d[r], lam[r], g1[a], g2[a], d[a], lam[a]);
        if (l != nullptr) l[r + a * ldl] = x;
      }
    }
    const index_t e = i + q;
    eliminate_rows(nb - e, g1 + e, g2 + e, d + e, lam + e, cdvec(g1 + i, q), cdvec(g2 + i, q),
                   cdvec(d + i, q), cdvec(lam + i, q), l != nullptr ? l + e + i * ldl : nullptr,
                   ldl);
  }
  return count;
}

std::int32_t factor_block_views(dvec g1, dvec g2, dvec diagc, cdvec lambda, double* work_g1,
                                double* work_g2, double threshold, double* l, index_t ldl) {
  const index_t nb = lambda.size();
  double d[BLK_ITANIUM_SIZE], lam[BLK_ITANIUM_SIZE];
  copy(cdvec(g1), dvec(work_g1, nb));
  copy(cdvec(g2), dvec(work_g2, nb));
  copy(cdvec(diagc), dvec(d, nb));
  copy(lambda, dvec(lam, nb));
  const std::int32_t count = factor_block(nb, work_g1, work_g2, d, lam, threshold, l, ldl);
  copy(cdvec(work_g1, nb), g1);
  copy(cdvec(work_g2, nb), g2);
  copy(cdvec(d, nb), diagc);
  return count;
}

void eliminate_rows_views(dvec g1t, dvec g2t, dvec diagct, cdvec lambdat, cdvec g1b,
                          cdvec g2b, cdvec diagcb, cdvec lambdab, double* scratch, double* l,
                          index_t ldl) {
  const index_t mt = g1t.size();
  if (mt == 0 || g1b.size() == 0) return;
  // The rows' generators and diagonal are worked on in private copies and
  // written back once: the ends of a block row share cache lines with the
  // neighbouring block rows, which other threads update or read meanwhile.
  // The nodes are only read, and copied only when strided.
  double* t1 = scratch;
  double* t2 = t1 + mt;
  double* td = t2 + mt;
  const double* tl = lambdat.data();
  if (!lambdat.contiguous()) {
    copy(lambdat, dvec(td + mt, mt));
    tl = td + mt;
  }
  copy(cdvec(g1t), dvec(t1, mt));
  copy(cdvec(g2t), dvec(t2, mt));
  copy(cdvec(diagct), dvec(td, mt));
  eliminate_rows(mt, t1, t2, td, tl, g1b, g2b, diagcb, lambdab, l, ldl);
  copy(cdvec(t1, mt), g1t);
  copy(cdvec(t2, mt), g2t);
  copy(cdvec(td, mt), diagct);
}

}  // namespace symtoep::cauchy_detail
