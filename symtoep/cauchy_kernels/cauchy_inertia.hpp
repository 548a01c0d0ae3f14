// Count of the non-positive pivots of a symmetric Cauchy-like matrix.
//
// By Sylvester's law of inertia the pivots of K = L·D·Lᵀ (no pivoting) have
// as many non-positive entries as K has negative eigenvalues, provided none
// is near zero.  Only the pivots matter, so the elimination of
// cauchy::cauchy_ldlt_seq runs on the generators and the diagonal in place
// and no factor is stored: O(m) memory beyond the input.
//
// The blocked elimination (blocks of 92 rows) is spread over num_threads
// POSIX threads.  Block row p belongs to thread (p − 1) mod num_threads; a
// readiness table guarded by one mutex and one condition variable tells a
// thread when the pivots of an earlier block are final.  Every row receives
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
/// changed, no thread created.  Failure to allocate the
/// thread arrays or the readiness table, or to set up or tear down the
/// mutex or the condition variable: one line ("Error in tids array
/// allocation( status = ", "Error in tasks allocation( status = ",
/// "Error in pthread_mutex_init ( rc = ", ...) and the end of the process.
/// A thread that cannot be created is reported ("Error in creating threads
/// ( rc = " rc ")") and the calling thread eliminates its block rows, so
/// the count stays right; a failed join is reported ("Error in joining
/// threads ( rc = " rc ")") and the call goes on.
/// Not reentrant: one call at a time per process.
std::int32_t cauchy_neg(cdvec lambda, dvec diagc, dvec g1, dvec g2);

/// Eliminates a diagonal block of nb ≤ 92 rows in place and returns the
/// number of its pivots ≤ pivot_threshold (no factor is written).
///   g1, g2, diagc (in/out), lambda (in): length nb each
/// Sizes differ: writes "Error in dimensions in triang" and ends the
/// process; nb > 92: writes "Error in triang (nb>BLK_ITANIUM_SIZE)" and ends
/// the process.  Uses two static work vectors: never two calls at once.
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

/// Worker body: `id` points to the thread's 0-based number; the thread owns
/// block rows p with (p − 1) mod num_threads = id.  Returns null.
void* thread_routine(void* id);

/// Elapsed-time accumulator tiempo_inertia; no routine adds to it (0).
double inertia_time();

}  // namespace symtoep::cauchy_inertia
