// How the eigensolvers apply (T − σI)⁻¹, and what their records tell of it.
//
// Two operators.  The Gohberg–Semencul form (the default) keeps the first
// column x of (T − σI)⁻¹, computed in O(n) memory, and the spectra of x,
// of its reversal and of T − σI: each application is a few real FFTs of
// length about 2n (O(n log n)), refined against T − σI while its backward
// error is above the iteration's target, and the largest array of the
// call is the Krylov basis.  The stored factor of dtsyldl holds n·⌈n/2⌉
// doubles (6.4 GB at order 40 000, of which half is touched) and makes
// every application an O(n²) pass over them.  The form is refused at a
// shift where x(1) is too small for it or its solves cannot be refined to
// the target in two steps, as well as for the reasons both share (an
// ill-conditioned T − σI); the shift then moves.  When the form is
// refused at every shift tried, the factor serves instead, where it fits
// in memory (its touched half within half of the machine's memory, and
// the whole allocation granted), and the record says so.
#pragma once

#include <cstdint>
#include <limits>

namespace symtoep::eigen_toep {

/// The operator (T − σI)⁻¹ of a shift-and-invert iteration.
enum class shift_operator : std::int32_t {
  gs = 0,      ///< the Gohberg–Semencul form; the stored factor where it is refused
  factor = 1,  ///< the stored factor of dtsyldl
};

/// Why the Gohberg–Semencul form refused a shift.
enum class form_refusal : std::int32_t {
  none = 0,
  column,       ///< x = (T − σI)⁻¹·e₁ not finite: T − σI singular to working precision
  condition,    ///< a condition estimate above the limit of the shift test
  first_entry,  ///< |x(1)| below 10⁴·2⁻⁵² of max|x(i)|: the form divides by it
  refinement,   ///< the test solve not at the target after two refinement steps
  memory,       ///< the form's arrays (some 15n doubles) could not be allocated
};
inline constexpr std::int32_t form_refusal_kinds = 6;

/// What an eigensolver call did with its operator.
struct operator_record {
  shift_operator asked = shift_operator::gs;  ///< the operator the call asked for
  shift_operator used = shift_operator::gs;   ///< the operator of the iteration
  /// The form was refused at every shift tried, and the factor served.
  bool fallback = false;
  std::int32_t form_attempts = 0;  ///< shifts the form was tried at
  /// Of them, those refused for each reason (indexed by form_refusal).
  std::int32_t refused[form_refusal_kinds] = {};
  form_refusal last_refusal = form_refusal::none;  ///< of the last shift refused
  /// x(1)/max|x(i)| of the last form made (NaN: none).
  double first_entry = std::numeric_limits<double>::quiet_NaN();
  std::int32_t threads = 0;          ///< threads of a product (1 or 2)
  std::int64_t transform_length = 0; ///< m, the FFTs' length
  std::int64_t applications = 0;     ///< applications of the form (shift tests' too)
  std::int64_t products = 0;         ///< its products, refinement's included
  std::int64_t refined = 0;          ///< applications that refined at least once
  std::int64_t short_of_target = 0;  ///< applications left above their target
  double worst_backward_error = 0;   ///< largest backward error an application left
};

/// A short name ("gs", "factor") and the reason's ("first entry", …).
const char* shift_operator_name(shift_operator op) noexcept;
const char* form_refusal_name(form_refusal why) noexcept;

}  // namespace symtoep::eigen_toep
