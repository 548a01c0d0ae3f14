// Internal: the eigenvalue count below a shift without the library lock, for
// callers that make several counts at once (the slicing).
#pragma once

#include <cstdint>

#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::toeplitz_detail {

/// dtsysv_neg_below(t, sigma, mode, &rep) on `threads` workers (≥ 1),
/// taking no lock itself.
///   table (in) null, or the n entries of sine_cauchy::inverse_sines(n),
///              which concurrent counts of one order may share.
/// Reentrant when the sine transforms it makes are: in a thread that holds
/// a dst_lib::borrowed_plan for length n, or that holds the library lock.
/// Failures as dtsysv_neg_below.
std::int32_t count_below(cdvec t, double sigma, toeplitz_cauchy::on_breakdown mode,
                         toeplitz_cauchy::count_report& rep, std::int32_t threads,
                         const double* table);

}  // namespace symtoep::toeplitz_detail
