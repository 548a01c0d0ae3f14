// Internal to the eigensolvers: where the eigenvalues of T can lie, the
// column brought to a unit scale, and the choice of the shift σ of a
// shift-and-invert iteration, shared by dtsyeig and dtsyeig_nlanc.
//
// The shift.  Both iterations find first the eigenvalues nearest σ, and
// converge fast when the wanted ones are spread out as seen from σ, slowly
// when they all lie on one side, far away: from σ 6e-4 below the bottom of
// kms:4000:0.5, its 33 lowest eigenvalues (gaps of 1e-7) are 33 values of
// (T − σI)⁻¹ within 7 % of each other, and a Lanczos run exhausted its 96
// steps where one from their middle converged in 40.  So the shift comes
// from the part of the interval where eigenvalues can lie: its
// intersection with [lo, hi], a range that holds the whole spectrum.  A
// half line or the whole line becomes a finite range that way, and the
// shift no longer depends on the scale of T (the whole line used to draw it
// from [0, 1), absolute).  The Gershgorin bounds are loose for smooth
// columns (kms:n:0.5: [−1, 3], its spectrum (1/3, 3)); the range of T's
// symbol f(θ) = t(1) + 2·Σ t(k+1)·cos(kθ) holds the spectrum too (xᵀTx is
// the mean of f·|x̂|² over the circle), and its samples on a grid bound it
// from below and above to second order: [0.33333311, 3.0000002] there.
//
// The scale.  The factorization of T − σI without pivoting, its solves,
// Gram–Schmidt and the Ritz values commute exactly with a power-of-two
// scaling, so the iterations run on 2⁻ᵉ·T, Σ|t(k)| in [1, 2): whatever is
// still absolute inside (a threshold of the Lanczos reorthogonalization,
// underflow in the generators' products at 1e-200 and below) then acts
// relative to T.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "symtoep/common/random.hpp"
#include "symtoep/common/views.hpp"
#include "symtoep/eigensolvers/gs_operator.hpp"
#include "symtoep/eigensolvers/operator_choice.hpp"
#include "symtoep/eigensolvers/shifted_operator.hpp"

namespace symtoep::eigen_toep::detail {

/// What an iteration tells as it goes, in the caller's thread: the restart
/// cycle (Arnoldi) or the step (Lanczos) just ended, the pairs converged so
/// far (Schur vectors locked, Ritz pairs accepted) and the solves made.
using iteration_observer =
    std::function<void(std::int32_t iteration, std::int32_t converged, std::int64_t solves)>;

/// Shifts tried at most from the interval's part of the range (one more,
/// beyond the spectrum, may follow: shift_range::beyond).
inline constexpr std::int32_t max_shift_attempts = 3;

/// spectrum_range: [lo, hi] holding every eigenvalue of T (n ≥ 1): the
/// Gershgorin bounds of dtsy_eigen_bounds intersected with the symbol's
/// range bounded from its samples f(θ_j), f'(θ_j) at θ_j = 2πj/m (m the
/// power of two ≥ 2n − 1 of the symmetric convolution, whose plan it
/// shares):  f(θ) ≥ f(θ_j) − h·|f'(θ_j)| − h²·Σk²|t(k+1)| for |θ − θ_j| ≤ h
/// = π/m, less the rounding of the transforms.  For T = c·I, lo = hi = c.
/// Costs two real FFTs of length m and 2m doubles (when they cannot be
/// allocated: the Gershgorin bounds alone; when the transform's plan
/// cannot be made, its failure ends the call as the library's memory
/// failure).
void spectrum_range(cdvec t, double& lo, double& hi);

/// Whether T = t(1)·I (t(2), …, t(n) all zero).
bool multiple_of_identity(cdvec t) noexcept;

/// e with 2⁻ᵉ·Σ|t(k)| in [1, 2) (0 for a zero column): the iterations
/// run on ldexp(t, −e).
int unit_scale_exponent(cdvec t) noexcept;

/// An end of an interval scaled by 2⁻ᵉ: a missing end (no_lower_end,
/// no_upper_end, ±∞) stays missing, and so does one that overflows.
double scale_end(double end, int e, bool lower) noexcept;

/// Where the shifts of an interval are taken from: its part inside the
/// spectrum's range, that range widened by 2⁻²⁰ of its width so that an
/// end on a bound (which Gershgorin's can be: the all-ones matrix) still
/// leaves room for a shift.
struct shift_range {
  double lo = 0, hi = 0;  ///< max(a, lower bound − s), min(b, upper bound + s)
  /// The spectrum's range holds no point of the interval: no eigenvalue there.
  bool holds_none = false;
  /// The shift tried when every one of [lo, hi] was refused, for an
  /// interval that reaches one end of the spectrum's range and not the
  /// other: 4·s beyond that end (s = 2⁻²⁰ of the range's width), where the
  /// condition estimate is at most about 2¹⁸.  Next to the end of a smooth
  /// column's spectrum the gaps shrink with the square of the distance
  /// (laplace:4000 has 4 eigenvalues below 1e-5): no shift among them has
  /// a condition below 2²⁰.  NaN when there is none.
  double beyond = std::numeric_limits<double>::quiet_NaN();
  /// The first shift: the middle of [lo, hi] (no overflow).
  double first() const noexcept;
  /// The shift after `attempt` refused ones: the middle moved up by
  /// u·(hi − lo)/4 after the first, down after the second; u in [0, 1).
  double next(std::int32_t attempt, double u) const noexcept;
};

/// The range for the interval (a, b] (closed_at_b) or [a, b) between a and
/// b, a < b (missing ends as no_lower_end / no_upper_end or ±∞), with the
/// spectrum's bounds from spectrum_range.
shift_range range_for(cdvec t, double a, double b, bool closed_at_b);

/// s = first column of T − σ·I, then its factor (dtsyldl, on `threads`;
/// 0: num_threads) into f; returns whether the factorization reported a
/// breakdown.
bool factor_at(cdvec t, double sigma, dvec s, dmat f, std::int32_t threads = 0);

/// What a shift search did.
struct shift_trace {
  std::int32_t attempts = 0;    ///< factorizations made
  std::int32_t breakdowns = 0;  ///< of them, those that broke down
  double sigma = std::numeric_limits<double>::quiet_NaN();  ///< the accepted shift (NaN: none)
};

/// The shifts of a search: at most max_shift_attempts from `range`
/// (first(), then next(attempt, u) with u a fresh draw of the process-wide
/// generator as a float), each tried by try_at(attempt, sigma) → true to
/// accept it; when all are refused and the range has a shift beyond the
/// spectrum (range.beyond), that one last as attempt max_shift_attempts + 1.
/// Returns whether a shift was accepted (then trace.sigma).
template <class Try>
bool search_shifts(const shift_range& range, shift_trace& trace, Try&& try_at) {
  double sigma = range.first();
  for (std::int32_t attempt = 1; attempt <= max_shift_attempts; ++attempt) {
    ++trace.attempts;
    if (try_at(attempt, sigma)) {
      trace.sigma = sigma;
      return true;
    }
    if (attempt < max_shift_attempts)
      sigma = range.next(attempt, static_cast<double>(random_float()));
  }
  if (std::isfinite(range.beyond)) {
    ++trace.attempts;
    if (try_at(max_shift_attempts + 1, range.beyond)) {
      trace.sigma = range.beyond;
      return true;
    }
  }
  return false;
}

/// The factor's shift search: search_shifts with each shift factored into
/// s and f by factor_at (on `threads`) and judged by judge(attempt, broke, sigma) → true
/// to accept it.  Judges refuse a factor that broke down while attempts
/// are left.  Returns whether a shift was accepted (then s and f hold its
/// factor and trace.sigma the shift).
template <class Judge>
bool select_shift(cdvec t, const shift_range& range, dvec s, dmat f, shift_trace& trace,
                  std::int32_t threads, Judge&& judge) {
  return search_shifts(range, trace, [&](std::int32_t attempt, double sigma) {
    const bool broke = factor_at(t, sigma, s, f, threads);
    if (broke) ++trace.breakdowns;
    return judge(attempt, broke, sigma);
  });
}

/// Largest condition estimate of an accepted shift (both operators' test:
/// a shift nearer an eigenvalue would cost the other pairs their accuracy).
inline constexpr double shift_condition_limit = 0x1p20;

/// The form's applications are refined while their backward error is above
/// form_target_factor·τ, τ = max(tol, 2ε): a pair inherits the backward
/// error η of the solves behind it, its residual 0.06 to 80 times η·‖T‖,
/// against a bound of 10·τ·‖T‖; solves left plain at η just below 2τ beside
/// refined ones (at 1e-16) cost Lanczos its pair on kms:1200:0.9 near the
/// top of its spectrum (a rerun), where every solve refined to τ/4 gave
/// none.  The factor's solves keep their own rule (trigger and target).
inline constexpr double form_target_factor = 0.25;

/// The form's shift search: search_shifts with the form made at each shift
/// (gs_make, with `threads`) and judged by a test solve of a right-hand
/// side of n fresh draws in [0, 1) as floats (gs_judge with
/// shift_condition_limit and `target`; rhs and y: n entries of work).
/// Tells rec of every shift tried (form_attempts, refused, last_refusal,
/// first_entry) and test of the last one judged.  Returns whether a shift
/// was accepted: then op is its operator and trace.sigma the shift.
bool select_form_shift(cdvec t, const shift_range& range, gs_operator& op, std::int32_t threads,
                       double target, dvec rhs, dvec y, shift_trace& trace, operator_record& rec,
                       gs_test& test);

/// The form's figures after an iteration, into rec.
void record_form(const gs_operator& op, operator_record& rec) noexcept;

/// Whether the factor may succeed where the form was refused at every
/// shift: one refusal at least for a reason of the form's own (x(1) too
/// small, refinement short of the target, no memory for its arrays).
/// Shifts refused only as ill-conditioned or singular would be refused by
/// the factor's test as well.
bool factor_may_serve(const operator_record& rec) noexcept;

/// Whether the stored factor of order n may be allocated as the fallback
/// of a refused form: its touched half (two lower triangles, about n²/4
/// doubles) within half of the machine's physical memory.  The allocation
/// itself may still fail (an address-space limit): no fallback then.
bool factor_fits(index_t n) noexcept;

/// The rerun both eigensolvers make when pairs came back above their
/// residual bound from solves refined fewer than max_refinement times: one
/// run more, with one refinement step more per solve (the random test
/// right-hand side can miss an error that the Krylov vectors meet).
/// Returns whether to run again, having raised op.refine and reruns.
bool refine_more(shifted_operator& op, std::int32_t over, std::int32_t& reruns) noexcept;

}  // namespace symtoep::eigen_toep::detail
