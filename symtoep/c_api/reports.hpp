// Internal: the reports of the solves and counts in their C form, and the
// mode argument of the counts below a shift (solvers_exports.cpp,
// eigen_exports.cpp).
#pragma once

#include <cstdint>

#include "symtoep/c_api/arguments.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::c_api {

inline symtoep_solve_report to_c(const toeplitz_cauchy::solve_report& r) noexcept {
  return {r.backward_error, r.refinement_steps, r.breakdown ? 1 : 0, r.pivoted_halves};
}

inline symtoep_count_report to_c(const toeplitz_cauchy::count_report& r) noexcept {
  return {r.breakdown ? 1 : 0, r.pivoted_halves};
}

/// The optional mode of a count below a shift: absent or
/// SYMTOEP_COUNT_RECOUNT, or SYMTOEP_COUNT_REPORT; another value is refused.
struct mode_arg {
  const std::int32_t* p;
  toeplitz_cauchy::on_breakdown get(arguments& a) const {
    a.next("mode");
    if (p == nullptr || *p == SYMTOEP_COUNT_RECOUNT) return toeplitz_cauchy::on_breakdown::recount;
    if (*p != SYMTOEP_COUNT_REPORT)
      a.refuse("is ", *p, ", neither SYMTOEP_COUNT_RECOUNT (0) nor SYMTOEP_COUNT_REPORT (1)");
    return toeplitz_cauchy::on_breakdown::report;
  }
};
inline mode_arg count_mode(const std::int32_t* p) { return {p}; }

}  // namespace symtoep::c_api
