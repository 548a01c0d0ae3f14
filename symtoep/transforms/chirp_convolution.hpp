// Internal: the pass of a large odd radix of the real FFT as a chirp
// convolution, O(p log p) per group instead of the direct pass's O(p²).
#pragma once

#include "symtoep/common/types.hpp"
#include "symtoep/transforms/fftpack_detail.hpp"

namespace symtoep::fftpack::detail {

/// Radices from this one on take the convolution route.
inline constexpr index_t chirp_min_radix = 200;

/// The pass of odd radix p (the arguments of dradfg, as 64-bit values):
/// writes ch from cc and returns true; returns false, with nothing written,
/// when its tables or work vectors cannot be had (the direct pass then
/// runs).  The tables of the last radix are kept, process-wide and shared
/// by concurrent callers, until release_chirp_tables.
bool chirp_pass(index_t ido, index_t p, index_t l1, const double* cc, double* ch,
                const double* wa);

/// Drops the kept tables (a pass that is running keeps its own reference).
void release_chirp_tables() noexcept;

}  // namespace symtoep::fftpack::detail
