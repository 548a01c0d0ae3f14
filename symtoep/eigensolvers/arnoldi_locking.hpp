// Internal to dtsyeig: the restarted shift-and-invert Arnoldi iteration
// with locking (misptarn) and its final stage, the eigenpairs from the
// locked Schur form.
#pragma once

#include <cstdint>

#include "symtoep/common/views.hpp"
#include "symtoep/eigensolvers/dtsyeig.hpp"

namespace symtoep::eigen_toep::detail {

/// What misptarn works with; all of it owned by dtsyeig.
struct arnoldi_problem {
  index_t n = 0;
  double a = 0, b = 0;       ///< the interval (a, b], ends already resolved
  double sigma = 0;          ///< the accepted shift
  double tol = 0;
  index_t ncv = 0;           ///< 1 ≤ ncv ≤ n
  std::int32_t maxit = 0;
  cdmat factor;              ///< dtsyldl of T − σ·I: n rows, ⌈n/2⌉ columns
  dvec v;                    ///< n entries: start vector (overwritten)
  dvec w;                    ///< n entries: normalized remainders
  dvec h;                    ///< n + 1 entries: Gram–Schmidt coefficients
  dvec x;                    ///< n entries: solutions
};

/// misptarn: runs the iteration on (T − σ·I)⁻¹ and writes the eigenpairs
/// in (a, b] into autovec, autoval and n_autov as dtsyeig documents them
/// (its failures are those listed there).
void misptarn(const arnoldi_problem& pb, dmat autovec, dvec autoval, std::int32_t& n_autov);

/// The record of the current call, filled in as it goes.
dtsyeig_info& info_record() noexcept;
/// The observer installed by set_dtsyeig_progress (maybe null).
dtsyeig_progress_fn progress_observer() noexcept;

}  // namespace symtoep::eigen_toep::detail
