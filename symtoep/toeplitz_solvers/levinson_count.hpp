// Internal: the count of the Durbin recursion on scratch of its caller,
// for the count plans.
#pragma once

#include <cstdint>

#include "symtoep/common/views.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::toeplitz_detail {

/// The second method of a count by the recursion: the eigenvalues of the
/// matrix of `column` below 0 (the Cauchy-like count of the plan).
using second_count = std::int32_t (*)(void* context, cdvec column,
                                      toeplitz_cauchy::count_report& rep);

/// eigen_toep::dtsy_neg_lev_below(n, t, sigma, mode, &rep) for n =
/// t.size() ≥ 1, on w (3n doubles: the scaled column, then the two
/// columns of coefficients), the second method by second(context, the
/// scaled column, …) for n ≥ 4.  No allocation, no lock.
std::int32_t levinson_count(cdvec t, double sigma, toeplitz_cauchy::on_breakdown mode,
                            toeplitz_cauchy::count_report& rep, double* w, second_count second,
                            void* context);

}  // namespace symtoep::toeplitz_detail
