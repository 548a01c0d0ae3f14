// Internal to the eigensolvers: the operator (T − σI)⁻¹ of a shift-and-invert
// iteration through the Gohberg–Semencul form of its first column, in
// O(n log n) time per application and O(n) memory, without the n·⌈n/2⌉
// factor of shifted_operator's other kind.
//
// With x = (T − σI)⁻¹·e₁ and u = (0, x(n), …, x(2)),
//   (T − σI)⁻¹ = (1/x(1))·[L(x)·L(x)ᵀ − L(u)·L(u)ᵀ],
// L(v) lower triangular Toeplitz with first column v.  x comes from
// toeplitz_cauchy::dtsy_inverse_column (both Cauchy-like halves eliminated
// with their bordered rows, refined); each product is then a correlation
// and a convolution with each of x and u, done by real FFTs of a length
// m ≥ 2n − 1 (the least even 2^a·3^b·5^c: FFTW's fastest radices, up to
// 1.5 times faster than the next power of two), three forward and four
// backward transforms in all.
//
// Why it needs refinement.  The two products are each about ‖x‖²·‖b‖/|x(1)|
// in size and their difference is (T − σI)⁻¹·b: the form loses what
// cancels.  Measured on kms:8000:0.5, the plain product's backward error is
// about 1e-12 for shifts inside the spectrum (x(1) ≈ max|x|, the form's
// own rounding against a condition of some hundreds), and about
// 1e-12·max|x|/|x(1)| as x(1) falls (1e-4 at |x(1)| = 1e-8·max|x|).  So
// every application is refined against T − σI, y += product(b − (T − σI)·y)
// with the residual from the circulant of T − σI (its spectrum kept: two
// transforms), while the backward error is above the iteration's target,
// at most max_refinement steps; one step takes a backward error of 1e-12
// to 3e-16, as each step multiplies it by about the form's own error.
// A shift is refused (and moved) when
//   - x cannot be computed (T − σI singular to working precision),
//   - the condition estimate of a test solve passes the limit (the
//     factor's test: ‖T − σI‖∞·max|y| for y = (T − σI)⁻¹·r, r in [0, 1)ⁿ),
//   - |x(1)| < 10⁴·2⁻⁵²·max|x(i)| (the form divides by x(1); the
//     classical warning level 10⁴·2⁻⁵², relative to the size of x): x(1)
//     vanishes where σ is an eigenvalue of the leading block of order n − 1,
//   - or the test solve cannot be refined to the target in max_refinement
//     steps (shifts a little farther from those points: a form whose error
//     is above about 1e-5).
//
// Threads: from m = 2¹⁸ on every transform is cut in pieces that a team of
// the call's threads shares (split_fft.hpp: at m = 2·10⁶ 3.9 ms on 15
// threads for a forward and a backward transform against 26.7 for one
// FFTW plan), and so are the products of spectra and the residuals; below
// it the two halves of a product (x's and u's), which are independent, run
// at once on two threads from order gs_parallel_order on.  Neither changes
// a bit: the pieces and the halves are what they are for any thread count
// (and the length alone decides whether transforms are cut).
#pragma once

#include <cstdint>
#include <memory>

#include "symtoep/common/thread_team.hpp"
#include "symtoep/common/views.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/eigensolvers/operator_choice.hpp"
#include "symtoep/eigensolvers/shifted_operator.hpp"
#include "symtoep/transforms/dfti.hpp"
#include "symtoep/transforms/split_fft.hpp"

namespace symtoep::eigen_toep::detail {

/// Why a shift's form was refused (the record's reasons).
using gs_refusal = form_refusal;

/// Least |x(1)| / max|x(i)| the form is used with.
inline constexpr double gs_first_entry_limit = 2.220446049250313e-12;  // 10⁴·2⁻⁵²

/// Orders from which the two halves of a product run on two threads.
inline constexpr index_t gs_parallel_order = 4096;

/// What the operator did, summed over its applications since it was made.
struct gs_counts {
  std::int64_t applications = 0;  ///< calls of gs_apply
  std::int64_t products = 0;      ///< Gohberg–Semencul products (refinement's included)
  std::int64_t refined = 0;       ///< applications that made at least one refinement step
  std::int64_t short_of_target = 0;  ///< applications left above their target
  double worst_backward_error = 0;   ///< largest final backward error measured
};

/// The operator of one shift; owns its arrays (some 15n doubles for m ≈ 2n,
/// 18n with the pieces' tables) and its team of threads.  Not copyable.
struct gs_operator {
  gs_operator() = default;
  gs_operator(const gs_operator&) = delete;
  gs_operator& operator=(const gs_operator&) = delete;

  index_t n = 0;            ///< order
  index_t m = 0;            ///< transform length (0: nothing made)
  double sigma = 0;         ///< the shift
  double alpha = 0;         ///< 1/(m²·x(1)): the scale of both halves
  double nu = 0;            ///< |t(1) − σ| + |t(2)| + … + |t(n)|
  double first_entry = 0;   ///< x(1) / max|x(i)|
  double column_condition = 0;  ///< ν·‖x‖₂: the column's condition estimate (from below)
  double column_error = 0;      ///< the column's backward error
  std::int32_t threads = 1;     ///< threads of a product
  workspace<double> column;     ///< n: the first column of T − σI
  workspace<double> r, d;       ///< n each: residual and correction
  workspace<double> circulant;  ///< m/2 + 1: eigenvalues of the circulant of T − σI
  /// Spectra of x and u, the right-hand side's and the halves' work,
  /// m/2 + 1 complex numbers in the layout of the transform (FFTW's own,
  /// dfti::forward_in_buffer, or the pieces', split_fft.hpp).
  std::unique_ptr<dfti::transform_buffer> spec_x, spec_u, w1, w2, w3;
  dfti::descriptor_handle plan = nullptr;  ///< rft_mkl's plan of length m (not cut)
  std::unique_ptr<split_fft::plan> split;  ///< the pieces' plan (cut: m ≥ 2¹⁸)
  std::unique_ptr<thread_team> team;       ///< null: one thread
  gs_counts counts;
};

/// The transform length of order n: the least even 2^a·3^b·5^c ≥ 2n − 1
/// (2 for n = 1) that, from 2¹⁸ on, split_fft cuts in pieces.
index_t gs_length(index_t n) noexcept;

/// Makes op for T − σI, T of first column t (n ≥ 4 finite entries; at a
/// unit scale, as the eigensolvers run): the column of the inverse, the
/// three spectra.  threads: those of the call (num_threads): all of them
/// share the transforms cut in pieces; else a product takes two of them
/// from order gs_parallel_order on.  Refuses (and leaves
/// op unusable, m = 0) for a column that is not finite, a first entry too
/// small, or arrays that cannot be allocated; the condition is judged by
/// gs_judge, as the factor's shift test judges it (the column's own
/// estimate ν·‖x‖₂, kept in op.column_condition, is a lower bound of the
/// 2-norm condition; the column is solved without the probe that would
/// sharpen it).  The
/// transform's plan is rft_mkl's; its failures, and those of the column's
/// solve, are theirs.  Holds the library lock while it runs; the caller
/// holds it for as long as op is applied.
gs_refusal gs_make(gs_operator& op, cdvec t, double sigma, std::int32_t threads);

/// y = (T − σI)⁻¹·b: one product, then refinement steps while the backward
/// error is above `target` or fewer than min_steps were made, at most
/// max_refinement (shifted_operator.hpp); a step that does not halve the
/// error is the last, one that does not reduce it is undone.  b and y (n
/// entries each, distinct storage) may have any stride.  With `measured`,
/// the backward error of the y returned; without it, the error after the
/// last allowed step is not formed (two transforms saved).  Returns the
/// products made.  op.r holds the last residual formed.
std::int32_t gs_apply(gs_operator& op, cdvec b, dvec y, double target, std::int32_t min_steps,
                      double* measured = nullptr);

/// The backward error ‖b − (T − σI)·y‖∞ / (ν·‖y‖∞ + ‖b‖∞) (as
/// shifted_operator's backward_error; +∞ when not finite); leaves the
/// residual in op.r.  Two transforms.
double gs_backward_error(gs_operator& op, cdvec b, cdvec y);

/// The shift test's solve: y = (T − σI)⁻¹·b plain and refined to `target`.
/// `estimate` receives ν·max|y| of the plain solve (with b in [0, 1)ⁿ an
/// estimate of the condition number, as the factor's shift test forms
/// it), `initial` and `reached` the backward errors before and after
/// refinement, `steps` the refinement steps.  Returns none, condition
/// (estimate above condition_limit or y not finite) or refinement (the
/// target not reached).
struct gs_test {
  double estimate = 0, initial = 0, reached = 0;
  std::int32_t steps = 0;
};
gs_refusal gs_judge(gs_operator& op, cdvec b, dvec y, double condition_limit, double target,
                    gs_test& test);

}  // namespace symtoep::eigen_toep::detail
