// Count of the non-positive pivots of a symmetric Cauchy-like matrix.
//
// By Sylvester's law of inertia the pivots of K = L·D·Lᵀ (no pivoting) have
// as many non-positive entries as K has negative eigenvalues, provided none
// is near zero.  Only the pivots matter, so the elimination of
// cauchy::cauchy_ldlt_seq runs on the generators and the diagonal in place
// and no factor is stored: O(m) memory beyond the input.
//
// The blocked elimination (blocks of 92 rows) is spread over num_threads
// workers (the calling thread and num_threads − 1 POSIX threads), which
// take block rows in ascending order as they become free; one readiness
// flag per block tells a worker when the pivots of an earlier block are
// final (task_pool.hpp).  Every row receives
// the updates of all earlier pivot blocks in ascending order before its own
// diagonal block is eliminated, so each row undergoes the same operations in
// the same order as in the sequential factorization, and the count does not
// depend on the thread count.
#pragma once

#include <cstdint>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep::cauchy_inertia {

/// A pivot d counts as non-positive when d ≤ pivot_threshold (1000·2⁻⁵²):
/// zero and tiny positive pivots are counted, −∞ too, +∞ and NaN are not.
inline constexpr double pivot_threshold = 2.220446049250313e-13;

/// Number of pivots ≤ 2.220446049250313e-13 of the LDLᵀ factorization
/// without pivoting of the Cauchy-like matrix (lambda, diagc, g1, g2),
/// computed by num_threads worker threads.
///   lambda  (in)     length n, nodes, pairwise distinct
///   diagc   (in/out) length n: diagonal before, pivots after
///   g1, g2  (in/out) length n: generators before, reduced generators after
/// Returns the count (0 for n = 0).
/// num_threads < 1: writes "Num threads not valid = " and the value, and
/// ends the process.  diagc, g1 or g2 of another length than lambda: writes
/// "Error in dimensions in cauchy_neg" and ends the process, nothing
/// changed, no thread created.  Failure to allocate the thread arrays or
/// the readiness flags: one line ("Error in tids array allocation( status
/// = " or "Error in tasks allocation( status = ", the status and ")") and
/// the end of the process.  A thread that cannot be created is reported
/// ("Error in creating threads ( rc = " rc ")") and the other workers (the
/// calling thread among them) take its share of the block rows, so the
/// count stays right; a failed join is reported ("Error in joining threads
/// ( rc = " rc ")") and the call goes on.
/// A failure in a worker thread under a throwing end handler stops the
/// other workers; once all are joined the exception is raised again in the
/// calling thread (diagc, g1, g2 then hold a partial elimination).
/// Holds the library lock (the module's pool and count are process-wide):
/// calls from several threads run one after the other.
std::int32_t cauchy_neg(cdvec lambda, dvec diagc, dvec g1, dvec g2);

/// Eliminates a diagonal block of nb ≤ 92 rows in place and returns the
/// number of its pivots ≤ pivot_threshold (no factor is written).
///   g1, g2, diagc (in/out), lambda (in): length nb each
/// Sizes differ: writes "Error in dimensions in triang" and ends the
/// process; nb > 92: writes "Error in triang (nb>BLK_ITANIUM_SIZE)" and ends
/// the process.  Its work vectors are on its own stack: calls on disjoint
/// blocks may run concurrently.
std::int32_t triang(dvec g1, dvec g2, dvec diagc, cdvec lambda);

/// Eliminates the pivots of a block left by triang from mt ≤ 92 trailing
/// rows (no factor is written).
///   g1t, g2t, diagct (in/out), lambdat (in): length mt
///   g1b, g2b, diagcb, lambdab (in): length nb, the pivot block
/// Sizes of the trailing vectors differ, or sizes of the block vectors
/// differ: writes "Error in dimensions in square" and ends the process;
/// mt > 92: writes "Error in square (nb>BLK_ITANIUM_SIZE)" and ends the
/// process.  Its work vectors are private to the call: calls on disjoint
/// trailing rows may run concurrently.
void square(dvec g1t, dvec g2t, dvec diagct, cdvec lambdat, cdvec g1b, cdvec g2b,
            cdvec diagcb, cdvec lambdab);

/// One task on the module's problem (1-based, k ≤ i ≤ blocks): i = k
/// eliminates diagonal block i and adds its count to neg; i > k eliminates
/// the pivots of block k from block row i.
void process_task(std::int32_t i, std::int32_t k);

/// Elapsed-time accumulator tiempo_inertia; no routine adds to it (0).
double inertia_time();

}  // namespace symtoep::cauchy_inertia

namespace symtoep::cauchy_inertia {

// ---- Whether a count can be trusted, and the count that survives when not --
//
// The elimination without pivoting is exact in exact arithmetic, but in
// floating point a pivot near zero makes the multipliers after it large,
// the reduced generators grow, and the quotients (g1(j)·g2(i) − g2(j)·g1(i))
// / (λ(j) − λ(i)) of later rows lose their digits to cancellation.  The
// error this leaves in a pivot grows like ε·γ²·‖K‖, where γ is the growth of
// the generators of the rows eliminated so far.  A pivot whose size clears
// that error by a wide margin has the sign of the exact pivot, and a count
// whose every pivot does is the exact count of the computed matrix.

/// Margin of the trust test: a pivot d counts as sure when
/// |d| ≥ trust_margin·γ²·scale (2⁻²⁹ ≈ 1.9e-9).  Calibrated on the Toeplitz
/// halves of S·T·S: over some 30000 counts near and away from eigenvalues of
/// the usual test families, every wrong count failed the test by a factor of
/// at least 35.  Measured again on the families of pivoted_margin (17 964
/// counts, multiple eigenvalues and rank-deficient semidefinite columns
/// among them, the diagonal exact to a few ε): the 2069 wrong counts
/// without pivoting all failed it by a factor of at least 214
/// (min |d|/(γ²·scale) ≤ 8.7e-12); bench_trust at orders 100, 301 and 1000
/// (8319 scored counts, 849 wrong): by at least 134.
inline constexpr double trust_margin = 0x1.0p-29;

/// Whether the pivots left by cauchy_neg (or cauchy::cauchy_ldlt_seq) in
/// place of the diagonal can be trusted, by the test above.  O(m), no
/// allocation.
///   pivots    (in) m pivots d(1..m), as left in diagc.
///   g1, g2    (in) m entries: the reduced generators as left by the
///                  elimination (entry i as it was when row i became the
///                  pivot row).
///   g1_scale, g2_scale (in) the largest |g1|, |g2| of the matrix before the
///                  elimination (γ of pivot i is the largest of 1 and
///                  |g1(k)|/g1_scale, |g2(k)|/g2_scale over k ≤ i; a zero
///                  scale leaves its generator out, which then stays zero).
///   scale     (in) a norm of the matrix, > 0 (the row-sum of the Toeplitz
///                  column it came from, for the halves of S·T·S).
///   history   (in) empty, or m entries: growth that row k had before and
///                  that its reduced generators do not show (the structured
///                  elimination's changes of generators), in the same units;
///                  γ(i) takes history(k) for k ≤ i as well.
/// Result: true when |d(i)| ≥ trust_margin·γ(i)²·scale for every i; false
/// as well when any of these numbers is not finite.  Sizes that differ:
/// false.
bool pivots_trusted(cdvec pivots, cdvec g1, cdvec g2, double g1_scale, double g2_scale,
                    double scale, cdvec history = {}) noexcept;

/// Number of non-positive eigenvalues of the Cauchy-like matrix (lambda,
/// diagc, g1, g2) by a factorization P·K·Pᵀ = L·D·Lᵀ with symmetric pivoting
/// on the generators (the Bunch–Kaufman choice of 1×1 and 2×2 pivots, each
/// column of the Schur complement formed from the current generators), in
/// the calling thread.  Swapping two rows and columns of a Cauchy-like
/// matrix swaps its nodes, generators and diagonal entries, and a 2×2 pivot
/// leaves a Cauchy-like Schur complement, so the whole count stays O(m²)
/// with O(m) work memory; it costs about as much as one unblocked count
/// without pivoting, but its multipliers are bounded, so a pivot near zero
/// does not spoil the pivots after it.  Every 8 pivots the generators of
/// the remaining rows are rebalanced (g2 made orthogonal to g1, both scaled
/// by powers of two to about one length), which leaves the matrix unchanged
/// and keeps the generators from growing: on the halves of S·T·S near
/// tight clusters of eigenvalues this brings the count from errors of 10⁻¹¹
/// of the norm to those of a dense count.
///   lambda  (in/out) length m, pairwise distinct nodes; permuted on return.
///   diagc   (in/out) length m: diagonal before, the pivots (in pivot order,
///                    a 2×2 block's two diagonal entries) after.
///   g1, g2  (in/out) length m: generators before, permuted and reduced after.
/// Result: the number of 1×1 pivots ≤ pivot_threshold plus one for every
/// 2×2 block (whose determinant is negative: one eigenvalue of each sign);
/// −1 when a pivot or a generator is not finite (no count can be given).
/// Sizes that differ: writes "Error in dimensions in cauchy_neg_pivoted"
/// and ends the process.  A failed allocation of its 2m doubles of work
/// space writes "Error in cauchy_neg_pivoted allocation( status = 1)" and
/// ends the process.  Reentrant (no module state).
std::int32_t cauchy_neg_pivoted(dvec lambda, dvec diagc, dvec g1, dvec g2);

/// Margin of the trust test of the count with pivoting: a pivot is sure
/// when |d| ≥ pivoted_margin·γ²·scale (2⁻⁵⁰ ≈ 8.9e-16, four units of
/// rounding).  Its multipliers are bounded, so no pivot spoils the ones
/// after it; what is left is the rounding of the matrix itself (generators,
/// diagonal and node differences each to a few ε) and of the steps, which
/// the growth γ of the generators magnifies.  Measured on the halves of
/// S·T·S, their diagonal exact to rounding: of 23 572 counts at orders 100,
/// 301, 1000 and 3000 (the (2, −1) matrix, kms 0.5, the random dominant
/// column, prolate 0.25, I + J, J − I, sums of 5 and 20 cosines (rank-
/// deficient semidefinite), a Gaussian-windowed cosine, a uniform
/// indefinite column and two near-multiple clusters; shifts 10⁻¹⁵ … 10⁻⁶·ν
/// off eigenvalues and between them, against dense eigenvalues), the 17 964
/// whose shift lies at least 10⁻¹⁴·ν from every eigenvalue gave 233 wrong
/// counts, all with min |d|/(γ²·scale) ≤ 1.2e-17, 75 times below the
/// margin, and all refused (none of them within rounding_growth); bench_trust
/// at orders 100, 301 and 1000: 59 wrong of 8319, the worst 432 times below
/// the margin, all refused.  I + J and the cosine sums at orders 10⁴ and 10⁵
/// are right or refused.  Before the
/// node differences came from the table and the diagonal was exact, the
/// counts with pivoting of the same families were wrong 1306 times at
/// orders up to 1000 (most of them by pivots just above zero that the
/// threshold counted), with no test at all.
inline constexpr double pivoted_margin = 0x1.0p-50;

/// The factorization of cauchy_neg_pivoted kept, in the form of LAPACK's
/// dsytrf with uplo = "L", so that dsytrs solves with it: the lower
/// triangle of l holds D (1×1 pivots and the lower halves of 2×2 blocks) and
/// the multipliers of the unit lower triangular L; ipiv the interchanges
/// (1-based: ipiv(k) = p > 0, rows and columns k and p were swapped before
/// the 1×1 pivot k; ipiv(k) = ipiv(k+1) = −p, rows k + 1 and p were swapped
/// before the 2×2 pivot at k).  P·K·Pᵀ = L·D·Lᵀ.
///   lambda, diagc, g1, g2 (in/out) as cauchy_neg_pivoted (length m).
///   l     (out) at least m × m; entries above the diagonal are not written.
///   ipiv  (out) m entries.
/// Result as cauchy_neg_pivoted (the count, or −1: a number came out that
/// is not finite; the factor is then not usable).  Sizes that differ, or l
/// smaller than m × m: writes "Error in dimensions in cauchy_ldlt_pivoted"
/// and ends the process; a failed allocation of its work space writes
/// "Error in cauchy_ldlt_pivoted allocation( status = 1)" and ends it.
std::int32_t cauchy_ldlt_pivoted(dvec lambda, dvec diagc, dvec g1, dvec g2, dmat l,
                                 std::int32_t* ipiv);

}  // namespace symtoep::cauchy_inertia
