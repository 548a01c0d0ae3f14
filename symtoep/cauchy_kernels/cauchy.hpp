// LDLᵀ factorization of a symmetric Cauchy-like matrix given by generators.
//
// A symmetric Cauchy-like matrix K of order m is described by its nodes λ,
// its diagonal and two generator vectors g1, g2:
//     K(i,j) = (g1(i)·g2(j) − g2(i)·g1(j)) / (λ(i) − λ(j)),  i ≠ j.
// Gaussian elimination keeps this structure: eliminating one pivot from a
// row only updates the row's two generator entries and its diagonal entry,
// so the whole factorization K = L·D·Lᵀ costs O(m²) without ever forming K.
// There is no pivoting: pivots are taken on the diagonal in the natural
// order and are never tested.
//
// The elimination is blocked in blocks of BLK_ITANIUM_SIZE = 92 rows: a
// diagonal block is factored by `triang`, and its pivots are eliminated
// from the rows below it by `square`.  Every trailing row only depends on
// itself and on the block, which is what lets the threaded factorization
// deal block rows to worker threads and still produce, bit for bit, the
// sequential result: every row undergoes the same operations in the same
// order whatever the blocking or the thread count.
//
// Failures: inconsistent sizes in the kernels write one line to standard
// output and end the process through the end handler of common/failure.hpp.
// A zero pivot or two equal nodes divide by zero; nothing checks for it
// and the factor then holds infinite or undefined entries.
#pragma once

#include <cstdint>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep::cauchy {

/// A symmetric Cauchy-like matrix of order m and its factor (views of
/// caller-owned storage).
///   lambda  m      nodes λ(i), pairwise distinct; unchanged
///   diagc   m      diagonal K(i,i) before, the pivots d(i) after
///   g1, g2  m      generators before, reduced generators after
///   l       m × m  output: l(i,i) = d(i), l(i,j) (i > j) the multiplier;
///                  entries above the diagonal are never written
struct cauchy_matrix {
  cdvec lambda;
  dvec diagc;
  dvec g1;
  dvec g2;
  dmat l;
};

/// Factors a diagonal block of nb ≤ 92 rows in place.
///   g1, g2  (in/out) length nb: on return entry i holds its value when row
///           i became the pivot row
///   diagc   (in/out) length nb: diagonal of the block; on return the pivots
///   lambda  (in)     length nb: nodes of the block
///   l       (out)    nb × nb: the diagonal receives the pivots, the strict
///           lower triangle the multipliers; the upper triangle is untouched
/// Sizes of g1, g2, diagc, lambda and the row count of l not all equal:
/// writes "Error in dimensions in triang" and ends the process.
/// nb > 92: writes "Error in triang (nb>BLK_ITANIUM_SIZE)" and ends the
/// process.  Its work vectors (2 × 92 doubles) are on its own stack:
/// calls on disjoint blocks may run concurrently.
void triang(dvec g1, dvec g2, dvec diagc, cdvec lambda, dmat l);

/// Eliminates the nb pivots of a block factored by `triang` from mt
/// trailing rows and writes the block column of the factor.
///   g1t, g2t, diagct  (in/out) length mt: generators and diagonal of the
///                     trailing rows, updated by every pivot of the block
///   lambdat           (in) length mt: nodes of the trailing rows
///   g1b, g2b, diagcb, lambdab  (in) length nb: the block as left by triang
///   l                 (out) mt × nb: l(j,i) = multiplier of row j, pivot i
/// mt = 0 is allowed and does nothing.  Sizes of g1t, g2t, diagct, lambdat
/// and the row count of l differ, or sizes of g1b, g2b, diagcb, lambdab and
/// the column count of l differ: writes "Error in dimensions in square" and
/// ends the process.  The generator copies are workspace of this call
/// (allocation failure: writes "Error in square allocation( status = 1)"
/// and ends the process), so calls on disjoint trailing rows may run
/// concurrently.
void square(dvec g1t, dvec g2t, dvec diagct, cdvec lambdat, cdvec g1b, cdvec g2b,
            cdvec diagcb, cdvec lambdab, dmat l);

/// Factors K = L̃·D·L̃ᵀ, blocked in blocks of 92 rows, in the calling thread.
///   lambda  (in)     length m (m = its size; m < 1 returns at once)
///   diagc   (in/out) length m: diagonal before, pivots d(i) after
///   g1, g2  (in/out) length m: generators before, reduced generators after
///   l       (out)    at least m × m: the leading m × m lower triangle
///           receives the factor (diagonal = D, strictly lower = L̃); the
///           strictly upper triangle keeps what it held
/// diagc, g1 or g2 shorter than lambda, or l with fewer than m rows or
/// columns: the kernels' message "Error in dimensions in triang" (or
/// "... in square") and the end of the process; entries past m are not
/// used.
void cauchy_ldlt_seq(cdvec lambda, dvec diagc, dvec g1, dvec g2, dmat l);

/// The factorization of cauchy_ldlt_seq computed by num_threads POSIX
/// threads; its result is bitwise identical to that of cauchy_ldlt_seq for
/// every thread count.
///   lambda, diagc, g1, g2  as in cauchy_ldlt_seq (n = size of lambda)
///   l       (out)    exactly n rows and at least n columns
/// num_threads < 1: writes "Num threads not valid = " and the value, and ends
/// the process.  diagc, g1, g2 not of n entries, l not of n rows, or l of
/// fewer than n columns: writes "Error in dimensions in cauchy_ldlt_threaded"
/// and ends the process, nothing changed (as cauchy_ldlt_seq does through
/// its kernels).
/// Allocation and synchronisation failures: the messages of
/// cauchy_inertia::cauchy_neg, then the end of the process.  A worker thread
/// that cannot be created is reported ("Error in creating threads ( rc = "
/// rc ")") and the other workers (the calling thread among them) take its
/// share of the block rows.
/// A failure in a worker thread under a throwing end handler stops the
/// other workers; once all are joined the exception is raised again in the
/// calling thread (l, diagc, g1, g2 then hold a partial elimination).
/// Holds the library lock (the module's pool is process-wide): calls from
/// several threads run one after the other.
void cauchy_ldlt_threaded(cdvec lambda, dvec diagc, dvec g1, dvec g2, dmat l);

/// One task of the threaded factorization on the module's problem
/// (1-based block numbers, k ≤ i ≤ blocks): i = k factors diagonal block i
/// with triang; i > k eliminates the pivots of block k from block row i
/// with square and writes block (i, k) of the factor.
void process_task(std::int32_t i, std::int32_t k);

/// Elapsed-time accumulator tiempo_cauchy; no routine adds to it (0).
double cauchy_time();

}  // namespace symtoep::cauchy
