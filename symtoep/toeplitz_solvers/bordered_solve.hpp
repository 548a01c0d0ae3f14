// Internal: the O(n)-memory solve with T through both Cauchy-like halves
// and their bordered rows, for stoepsv and the first column of the inverse.
#pragma once

#include <cstdint>

#include "symtoep/toeplitz_solvers/inverse_column.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::toeplitz_detail {

/// What one solve learnt.
struct bordered_outcome {
  /// A half's elimination without pivoting failed the trust test, and the
  /// halves then solved with pivoting.
  bool breakdown = false;
  std::int32_t pivoted_halves = 0;
  /// Every entry of x is finite.
  bool finite = true;
  /// With the probe: max over the halves of ‖K⁻¹·e‖₂/‖e‖₂, a lower
  /// estimate of ‖T⁻¹‖₂ (0 without the probe).
  double inverse_norm = 0.0;
};

/// x = T⁻¹·b on `threads` workers, T given by the column t scaled by the
/// power of two 2^-e so that its row sum is in [1, 2) (the caller divides,
/// x = 2^-e·(solution with the scaled column); `scale` its row sum).
///   t      (in)  n ≥ 4 entries, the scaled column, any stride.
///   b      (in)  n entries, any stride.
///   x      (out) n entries, any stride (may alias b).
///   probe  (in)  whether to form inverse_norm.
///   first  (out) empty, or n entries: the first column of the inverse of
///                the scaled matrix, carried as one more right-hand side
///                (for the Gohberg–Semencul corrections of bordered_refine).
/// Its work space (about 12n to 14n doubles) is released before it
/// returns; a failed allocation writes "Error in tasks allocation( status
/// = 1)" and ends the process, x untouched.  No lock of its own.
bordered_outcome bordered_solve(cdvec t, double scale, cdvec b, dvec x, bool probe,
                                std::int32_t threads, dvec first = {});

/// Refinement of x ≈ T⁻¹·b against the unscaled column t0 (t = 2^-e·t0,
/// shift = 2^-e), at most `steps` steps, stopping when a step does not
/// halve the backward error ‖b − T·x‖∞/(ν·‖x‖∞ + ‖b‖∞) (ν = Σ|t0|) or it
/// is 0; the iterate with the smallest is left in x.  The corrections come
/// from the Gohberg–Semencul form of the inverse of the scaled matrix when
/// `first` (its first column, n entries) is given and usable (finite,
/// |first(1)| ≥ 10⁴·ε·‖first‖∞): a few transforms each instead of an
/// elimination.  Once such a step fails to halve the backward error while
/// it is above 16ε, the refinement goes on from the best iterate with
/// corrections from bordered_solve on t.  Returns the backward error (NaN,
/// nothing done, when x is not finite) and sets steps_taken.  Work: some
/// 4n doubles and, with `first`, the form's 5 vectors of the transform
/// length (a power of two ≥ 2n − 1).  A failed allocation ends the
/// process as bordered_solve does (the form's own vectors: no form).
double bordered_refine(cdvec t0, cdvec t, double scale, double shift, cdvec b, dvec x,
                       std::int32_t steps, std::int32_t threads, std::int32_t& steps_taken,
                       cdvec first = {});

/// (T − σ·I)·out = b, stoepsv's solve for the column t and the shift σ on
/// `threads` workers: scaled, eliminated with bordered rows, at most nref
/// refinement steps against T − σ·I, the report as stoepsv's.  n ≥ 4 and
/// the sizes checked by the caller.  Failures as stoepsv's.
void shifted_solve(cdvec t, double sigma, cdvec b, dvec out, std::int32_t nref,
                   std::int32_t threads, toeplitz_cauchy::solve_report* report);

/// dtsy_inverse_column's work (the same checks, lock, failures and x),
/// with the solve's condition probe only when `probe`: without it the
/// elimination carries one right-hand side fewer (x bitwise the same) and
/// the report's inverse_norm is ‖x‖₂ alone, its condition ν·‖x‖₂.
std::int32_t inverse_column(cdvec t, double sigma, dvec x,
                            toeplitz_cauchy::inverse_column_report* report, std::int32_t threads,
                            bool probe);

/// 2^-e·(t(1) − σ, t(2), …, t(n)) into w with its row sum in [1, 2)
/// (shifted_column), and 2^-e in `shift`.  False when an entry or σ is not
/// finite, or the matrix is zero.
bool scaled_column(cdvec t, double sigma, dvec w, double& scale, double& shift) noexcept;

}  // namespace symtoep::toeplitz_detail
