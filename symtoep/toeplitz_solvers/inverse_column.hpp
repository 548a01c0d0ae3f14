// The first column of the inverse of a shifted symmetric Toeplitz matrix,
// x = (T − σ·I)⁻¹·e₁, in O(n) memory.
//
// x is what the Gohberg–Semencul form needs (gokh_sement_lib: T⁻¹ from its
// first column, each product by it three transforms), so a shift-and-invert
// iteration can apply (T − σ·I)⁻¹ in O(n log n) per step after one solve
// that stores no factor.  The solve is stoepsv's (both Cauchy-like halves
// eliminated with their bordered rows, a half that fails the trust test
// solved again with pivoting); the column is refined against T − σ·I and
// comes with what a caller needs to decide whether to trust it.
#pragma once

#include <cstdint>
#include <limits>

#include "symtoep/common/views.hpp"

namespace symtoep::toeplitz_cauchy {

/// What dtsy_inverse_column learnt about its column.
struct inverse_column_report {
  /// ‖e₁ − (T − σ·I)·x‖∞ / (ν·‖x‖∞ + 1), ν = |t(1) − σ| + |t(2)| + … +
  /// |t(n)|, of the returned x (the residual by the symmetric convolution).
  double backward_error = std::numeric_limits<double>::quiet_NaN();
  /// Refinement steps behind x (0, 1 or 2).
  std::int32_t refinement_steps = 0;
  /// A lower bound of ‖(T − σ·I)⁻¹‖₂ (and so of the ∞-norm): the larger of
  /// ‖x‖₂ (x is the inverse applied to a unit vector; ‖x‖∞ is a lower bound
  /// of the ∞-norm as well) and the solve's probe.  ∞ when x is not finite.
  double inverse_norm = std::numeric_limits<double>::quiet_NaN();
  /// ν·inverse_norm: an estimate of the condition number from below.
  double condition = std::numeric_limits<double>::quiet_NaN();
  /// The elimination without pivoting of a half failed the trust test,
  /// and how many halves were solved again with pivoting.
  bool breakdown = false;
  std::int32_t pivoted_halves = 0;
};

/// x = (T − σ·I)⁻¹·e₁ for the symmetric Toeplitz T of first column t.
///
///   t      (in)  n ≥ 4 entries, first column of T (any stride); not changed.
///   sigma  (in)  the shift, subtracted from t(1) after the column was scaled
///                by a power of two (no overflow; the solve is that of the
///                scaled matrix, x scaled back exactly).
///   x      (out) n entries (any stride, not aliasing t).
///   report (out, optional) as above.
///
/// The solve (stoepsv's: O(n) memory, some 12n doubles; num_threads
/// workers; x bitwise the same for every thread count) is refined against
/// T − σ·I by the symmetric convolution until its backward error stops
/// halving or is 0, at most two steps; the iterate with the
/// smallest backward error is returned.
///
/// Result: 0 when x is finite; −1 (x all NaN) when an entry of t or sigma
/// is not finite or T − σ·I = 0; −2 when x is not finite (T − σ·I singular
/// to working precision: a solve with pivoting broke down); −3 after the
/// line "dtsy_inverse_column error: dimension must be greater than 4." (n
/// from 1 to 3) or "dtsy_inverse_column error: Dimension error." (x not of
/// n entries), x untouched.  n = 0 returns 0.  A failed allocation of the
/// work space writes "Error in tasks allocation( status = 1)" and ends the
/// process.  Holds the library lock.
///   threads (in, optional) workers of the solve; 0 (the default):
///            threadsnumber::num_threads; below 1: "Num threads not valid =
///            " and the value, and the end of the process.
std::int32_t dtsy_inverse_column(cdvec t, double sigma, dvec x,
                                 inverse_column_report* report = nullptr,
                                 std::int32_t threads = 0);

}  // namespace symtoep::toeplitz_cauchy
