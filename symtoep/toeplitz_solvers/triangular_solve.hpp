// Internal: the solves with the LDLᵀ factors of the two Cauchy-like halves,
// on the worker threads.
//
// A solve with a factor of order m reads its lower triangle twice (forward
// and backward), m²/2 doubles each time, and does two operations per entry
// read: it is bound by memory bandwidth, which one core cannot draw on its
// own.  The rows (forward) and columns (backward) of each block of the
// factor are dealt to the threads, and both halves advance in lockstep so
// that they share the synchronisations.
//
// The order of operations of every entry of the solution is fixed by the
// block size alone, never by the number of threads or by how rows and
// columns were dealt: 1, 2, … threads give bitwise the same solution.
#pragma once

#include <atomic>

#include "symtoep/common/types.hpp"

namespace symtoep::triangular_solve {

/// One half: z ← (L·D·Lᵀ)⁻¹·z, with L unit lower triangular (its strict
/// lower triangle stored in a) and D the pivots on the diagonal of a.
///   m   order of the half (≥ 0)
///   a   the m × m factor, column-major with leading dimension lda ≥ m;
///       only the lower triangle with the diagonal is read.  lda = 0: the
///       lower triangle packed by columns (column j holds rows j … m−1;
///       m(m+1)/2 entries, LAPACK's packed storage 'L')
///   z   (in/out) m contiguous entries
struct ldlt_half {
  index_t m = 0;
  const double* a = nullptr;
  index_t lda = 1;
  double* z = nullptr;

  /// p with p[i] = L(i, j) for i = j … m−1 (0-based).
  const double* col(index_t j) const {
    return lda > 0 ? a + j * lda : a + (j * (2 * m - j - 1)) / 2;
  }
};

/// Rows per block of the solves (the unit of the fixed order of operations).
inline constexpr index_t solve_block = 256;

/// Widest vectors (in bits: 256 or 128) the solves may use; 256 unless a
/// test narrowed it to compare the bodies (the processor's own limit
/// applies as well).  Every width gives the same bits.
extern std::atomic<int> widest_vector;

/// Solves both halves: forward solve with L, division by the pivots,
/// backward solve with Lᵀ (the work of two BLAS dtrsv calls and a
/// division per half).  Runs on min(threads, available cores, rows of the
/// larger half / (2·solve_block)) threads, the caller's among them (in the
/// caller's thread alone below 4·solve_block rows); threads below 1 count
/// as 1 here, and if a worker thread cannot be started the solve goes on
/// with those that were.  The result does not depend on any of this.  It
/// keeps no process-wide state: calls on different factors may run
/// concurrently.
void ldlt_solve_halves(const ldlt_half& odd, const ldlt_half& even, std::int32_t threads);

}  // namespace symtoep::triangular_solve
