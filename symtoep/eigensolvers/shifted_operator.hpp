// Internal to the eigensolvers: the operator (T − σI)⁻¹ of a shift-and-invert
// iteration, applied through the factor of dtsyldl and, when that factor is
// not accurate enough, refined against T; the backward error that decides
// it; and the true residuals of the pairs an eigensolver returns.
//
// Why it matters.  A solve with the factor is exact for some T − σI + E,
// ‖E‖ ≈ η·‖T − σI‖, η its backward error.  An eigenpair (μ, v) of the
// computed operator is then one of T + E, and its residual for T is about
// η·(ν + |λ − σ|), ν = |t(1)| + … + |t(n)|: whatever the tolerance of the
// iteration, a pair is no better than the solves behind it.  The factor is
// unpivoted inside its two Cauchy-like halves, and η grows with n and with
// pivots near zero (1e-15 at order 500, 1e-12 at 8000, 1e-10 at 40 000 and
// on slowly decaying indefinite columns have been measured).  One step of
// refinement, x += (T − σI)⁻¹·(b − (T − σI)·x) with the residual from the
// symmetric convolution, brought every factor that did not break down to
// the rounding level of the convolution (1e-15 … 3e-14 up to order 8000).
//
// The refinement runs here rather than inside dtsysv: dtsysv remembers its
// refinement count process-wide, and the eigensolvers must not change what
// a caller of dtsysv set.  A refined application costs one convolution and
// one solve more per step.
#pragma once

#include <cstdint>

#include "symtoep/common/views.hpp"

namespace symtoep::eigen_toep::detail {

/// Most refinement steps an application of the operator makes.
inline constexpr std::int32_t max_refinement = 2;

struct gs_operator;

/// (T − σI)⁻¹ through a dtsyldl factor, or through the Gohberg–Semencul
/// form of gs (gs_operator.hpp) when gs is set; every view and gs are
/// owned by the caller.
struct shifted_operator {
  cdmat factor;             ///< dtsyldl of T − σI: n rows, ⌈n/2⌉ columns (factor kind)
  cdvec column;             ///< n entries: the first column of T − σI
  /// Factor: refinement steps per application (0 … max_refinement); form:
  /// refinement steps at least.
  std::int32_t refine = 0;
  dvec r, d;                ///< n entries each: residual and correction (factor kind)
  gs_operator* gs = nullptr;  ///< the form's operator; null: the factor
  double target = 0;        ///< form: refined while the backward error is above it
  std::int32_t threads = 0;  ///< threads of the factor's solves (0: num_threads)
};

/// x = (T − σI)⁻¹·b.  Factor: one solve, then op.refine refinement steps.
/// Form: one product, then refinement while its backward error is above
/// op.target or fewer than op.refine steps were made, at most
/// max_refinement (gs_apply).  b and x (n entries each, distinct storage)
/// may have any stride.  Returns the solves (products) made.  A
/// convolution that fails leaves NaN in x (never a plausible wrong
/// vector).
std::int32_t apply(const shifted_operator& op, cdvec b, dvec x);

/// The backward error ‖b − (T − σI)·x‖∞ / (ν·‖x‖∞ + ‖b‖∞) of x, ν the row
/// sum of |column| (the definition of dtsysv's report); +∞ when it is not
/// finite.  Leaves the residual b − (T − σI)·x in op.r (in gs->r for the
/// form).
double backward_error(const shifted_operator& op, cdvec b, cdvec x);

/// What choose_refinement found.
struct refinement_choice {
  std::int32_t steps = 0;     ///< refinement steps chosen
  double initial = 0;         ///< backward error of the plain solve
  double reached = 0;         ///< backward error after `steps` steps
  bool usable = false;        ///< plain and below the trigger, or refined to the target
};

/// How many refinement steps the solves need, from one solution: x (in/out,
/// the plain solution of (T − σI)·x = b).  When its backward error is at
/// most `trigger` and min_steps is 0, nothing is refined (the solves stay
/// plain).  Otherwise x is refined in place, one step at a time, while its
/// backward error is above `target` or fewer than `min_steps` steps were
/// made, at most max_refinement steps.  A step that does not halve the
/// error ends the search (the rounding level of the residual, or a factor
/// whose corrections do not converge); one that makes it larger is undone
/// and not counted.  Costs one convolution per iterate and one solve per
/// step.
refinement_choice choose_refinement(const shifted_operator& op, cdvec b, dvec x, double trigger,
                                    double target, std::int32_t min_steps = 0);

/// ‖T·v − λ·v‖₂ / ‖v‖₂ by one symmetric convolution; work: n entries.
/// NaN (never below a bound) when v is zero or anything is not finite.
double pair_residual(cdvec t, double lambda, cdvec v, dvec work);

}  // namespace symtoep::eigen_toep::detail
