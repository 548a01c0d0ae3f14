// Internal: the elimination loops shared by the kernels of `cauchy` and
// `cauchy_inertia`.
//
// One elimination step of row j by pivot i, on the row's generators a1, a2,
// its diagonal d and its node λj, is
//     W = (a1·g2(i) − a2·g1(i)) / (λj − λ(i));   x = W / d(i);
//     d ← d − W·x;   a1 ← a1 − g1(i)·x;   a2 ← a2 − g2(i)·x
// (x is the multiplier L(j,i)).  Every path of the library — vector body or
// remainder, diagonal block or trailing rows, factor or count — goes
// through the loops below, written once, so the arithmetic of a row never
// depends on how the rows were blocked or dealt to threads.
#pragma once

#include <cstdint>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep::cauchy_detail {

/// Eliminates the pivots of a block, in ascending order, from mt rows.
///   mt              number of rows (≥ 0)
///   g1, g2, d       (in/out) contiguous, mt entries: the rows' generators
///                   and diagonal
///   lam             (in) contiguous, mt entries: the rows' nodes
///   g1b, g2b, db, lb (in) the pivot block (any stride), all of one size nb
///   l               (out) null, or the mt × nb block of multipliers:
///                   l[j + i·ldl] = multiplier of row j and pivot i
/// The rows are processed in tiles held in the first-level cache, four
/// pivots per pass over a tile; the order of operations of every row is
/// that of pivot-by-pivot elimination.
void eliminate_rows(index_t mt, double* g1, double* g2, double* d, const double* lam,
                    cdvec g1b, cdvec g2b, cdvec db, cdvec lb, double* l, index_t ldl);

/// Factors a diagonal block of nb rows in place (contiguous arrays) and
/// returns the number of its pivots ≤ threshold.  When l is not null it is
/// the nb × nb block of the factor (leading dimension ldl): its diagonal
/// receives the pivots and its strict lower triangle the multipliers.
std::int32_t factor_block(index_t nb, double* g1, double* g2, double* d, const double* lam,
                          double threshold, double* l, index_t ldl);

/// A diagonal block given by views (nb = lambda.size() ≤ 92, sizes already
/// checked): works on the generators in work_g1, work_g2 (92 entries each)
/// and on contiguous copies of the diagonal and the nodes, writes the
/// results back and returns the count of factor_block.
std::int32_t factor_block_views(dvec g1, dvec g2, dvec diagc, cdvec lambda, double* work_g1,
                                double* work_g2, double threshold, double* l, index_t ldl);

/// The trailing rows given by views (mt = g1t.size(), sizes already
/// checked) eliminated by the pivot block: the rows are worked on in
/// `scratch`, which holds scratch_size(g1t.size(), lambdat) doubles.
void eliminate_rows_views(dvec g1t, dvec g2t, dvec diagct, cdvec lambdat, cdvec g1b,
                          cdvec g2b, cdvec diagcb, cdvec lambdab, double* scratch, double* l,
                          index_t ldl);

/// Doubles of scratch that eliminate_rows_views needs: copies of the two
/// generators and the diagonal, and of the nodes where they are strided.
inline index_t scratch_size(index_t mt, cdvec lambdat) {
  return mt * (lambdat.contiguous() ? 3 : 4);
}

}  // namespace symtoep::cauchy_detail
