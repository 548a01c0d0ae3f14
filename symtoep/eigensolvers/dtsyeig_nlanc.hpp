// Eigenpairs of an even-order symmetric Toeplitz matrix in an interval, by
// shift-and-invert Lanczos on its symmetric and antisymmetric halves.
//
// For even n, T commutes with the reversal J, so its eigenvectors can be
// taken symmetric ([u; J·u]) or antisymmetric ([u; −J·u]).  Two Lanczos
// processes of half order, one per kind, share one application of
// (T − σI)⁻¹ per step, σ the middle of the interval: by default through
// the Gohberg–Semencul form of its first column (O(n log n) a step, O(n)
// memory), or by a solve with the factorization of T − σI
// (operator_choice.hpp); each orthogonalizes in the half length.  There is
// no restart: the Krylov spaces grow to at most 2·n_autov_in + 30 vectors
// each.
#pragma once

#include <cstdint>

#include "symtoep/common/views.hpp"
#include "symtoep/eigensolvers/operator_choice.hpp"

namespace symtoep::eigen_toep {

/// dtsyeig_nlanc: eigenvalues of T in [a, b) and their eigenvectors.
///
///   n          (in)  order of T; even, and at least 4.
///   T          (in)  n entries, first column of T (any stride).
///   a, b       (in)  the interval [a, b) (a included, b excluded); the shift
///                    is the middle σ of the part [a', b'] of the interval
///                    where eigenvalues can lie (its intersection with a
///                    range that holds the spectrum, widened by 2⁻²⁰ of
///                    that range: (a + b)/2 for an interval inside it; see
///                    dtsyeig).  The form is made at σ and judged by a
///                    test solve of a random right-hand side as dtsyeig
///                    judges it (condition estimate, x(1), refinement to
///                    τ/4); refused, σ moves to σ + u·(b' − a')/4, then to
///                    σ − u·(b' − a')/4 (u a fresh uniform draw each time);
///                    three refusals end the call (−2, the line below),
///                    unless one was for a reason of the form's own and
///                    the factor fits in memory: then the factor serves,
///                    as asked for directly.  The factor: T − σI is
///                    factored once — unless that factorization reports a
///                    breakdown (a pivot near zero inside a half,
///                    toeplitz_cauchy::dtsyldl) or its solves cannot be
///                    made accurate: then σ moves as above, and the third
///                    is kept.
///                    Any shift has the same eigenpairs; only their order of
///                    convergence changes.  An interval outside that range
///                    holds no eigenvalue: the result is 0, nothing is
///                    computed and no line written.  T = c·I is answered
///                    exactly (the symmetric columns (e_i + e_{n+1−i})/√2
///                    first, then the antisymmetric ones).  The iteration
///                    runs on 2⁻ᵉ·T, Σ|t(k)| in [1, 2) (exact), so that its
///                    thresholds act relative to T.
///   n_autov_in (in)  number of eigenpairs wanted.  The iteration stops at
///                    the first test (steps 10, 15, 20, … and the last one)
///                    at which at least that many Ritz pairs lie in [a, b)
///                    with a residual estimate below tol; n_autov_in ≤ 0 is
///                    met by the first test and returns 0.
///   tol        (in)  tolerance on the relative residual estimate
///                    |β·z_last| / max|θ| of a Ritz pair of (T − σI)⁻¹;
///                    tol·0.01 (in single precision) is the absolute
///                    tolerance of the tridiagonal eigensolver.  tol ≤ 0
///                    accepts nothing.
///   autoval    (out) at least n_autov_in entries (any stride): the
///                    eigenvalues, the symmetric ones first, then the
///                    antisymmetric ones, each group in the ascending order
///                    of 1/(λ − σ) (not sorted by λ; σ the shift used,
///                    dtsyeig_nlanc_last_info().sigma).
///   autovec    (out) n rows, at least n_autov_in columns: column i is the
///                    unit eigenvector of autoval(i), with x(n+1−l) = x(l)
///                    in the symmetric group and x(n+1−l) = −x(l) in the
///                    antisymmetric one.  Entries past the returned columns
///                    are left as they were.
///
/// Result: the number of pairs stored (0 … n_autov_in).  When a test accepts
/// more pairs than n_autov_in, the n_autov_in nearest the first shift σ are
/// kept.
///
/// Accuracy.  With τ = max(tol, 2ε), ε = 2⁻⁵², every pair returned has
///     ‖T·x − λ·x‖₂ ≤ 10·τ·max(1, θmax·|λ − σ|)·max(‖T‖∞, ‖T − σI‖∞),
/// θmax the largest |1/(λ' − σ)| over the Ritz values λ' of the pair's
/// group (its estimates are relative to θmax, so the bound grows for pairs
/// farther from σ than the nearest one).  Each accepted pair is checked
/// with one product by T (the symmetric convolution) before the nearest
/// are chosen.  The form's applications are refined while their backward
/// error is above τ/4 (dtsyeig says why).  The solves with the unpivoted
/// factor are exact only for a
/// nearby matrix, and the pairs inherit that backward error η (residuals of
/// 0.06 to 80 times η·‖T‖ have been seen).  The solve of step 1 measures it
/// by one convolution; above 100τ every solve is refined against T, one or
/// two steps x += (T − σI)⁻¹·(b − (T − σI)·x) (each a convolution and a
/// solve more: backward errors of 1e-17 … 1e-16), as many as step 1
/// needed to reach 2τ — and when two steps cannot, σ is moved as above.
/// Below 100τ the solves stay plain.  Pairs above their bound after plain
/// (or once-refined) solves make the iteration run once more, from the
/// same start vectors, with one refinement step more; pairs still above it
/// are left out, so that fewer than n_autov_in may come back, and the line
/// "dtsyeig_nlanc: <k> eigenpair(s) left out, residual above <bound>" is
/// written (the bound without the factor max(1, θmax·|λ − σ|)).  A factor
/// accurate enough for the pairs costs one convolution at step 1 and one
/// per accepted pair, and nothing more.
///
/// Failures (each writes its line, leaves autoval and autovec untouched):
///   −1 "Only problems with even n can be solved!"            (n odd)
///      "Array T must be of size n!"                          (T too long/short)
///      "Arrays autoval and autovec must be, at least, of size n_autov_in and
///       n*n_autov_in!"  (autoval shorter than n_autov_in, or autovec with
///                         fewer than n·n_autov_in entries or, when
///                         n_autov_in ≥ 1, not exactly n rows)
///      "Only problems with n >= 4 can be solved!"            (n = 0 or 2)
///      "Memory allocation error dtsyeig_nlanc 1!", "… 2!", "Memory
///       allocation error!"  (work storage)
///   −2 "Error solving symmetric eigenvalue subproblem! <info>" or the
///      antisymmetric one (dstevr failed), "Error in flipud_v", "Error in
///      find!", "Error in flipud_m", and "Lanczos coefficients are not finite:
///      T - sigma*I is singular or its factorization broke down!", and
///      "Suitable eigenvalue shift could not be found. Try a different
///      range." (the form refused at three shifts, no factor to fall back
///      on: for the factor's own reasons too, or it does not fit)
///   −3 "Restart needed!!!": the last step allowed (2·n_autov_in + 30, or n/2
///      when that is smaller: the whole half space) was tested without
///      n_autov_in accepted pairs.
/// The factorization and solve (toeplitz_cauchy::dtsyldl, dtsysv) may end
/// the process under their own rules.  The process-wide random generator
/// gives the start vectors (n draws; one more for each move of σ, more when
/// a Krylov space becomes invariant and is continued with a fresh
/// direction).  Holds the library lock (the step count, the record below
/// and the generator are process-wide).
///
///   info       (out, optional) the record of this call (below), as
///                    dtsyeig_nlanc_last_info() gives it afterwards.
///   inverse    (in, optional) the operator: shift_operator::gs (default)
///                    or shift_operator::factor; info->op tells which one
///                    served and why.
struct dtsyeig_nlanc_info;
std::int32_t dtsyeig_nlanc(std::int32_t n, cdvec T, double a, double b,
                           std::int32_t n_autov_in, double tol, dvec autoval, dmat autovec,
                           dtsyeig_nlanc_info* info = nullptr,
                           shift_operator inverse = shift_operator::gs);

/// The default tolerance of the fronts (the program, the MPI driver, Python
/// and the interval driver): the estimates are relative to the largest Ritz
/// value of (T − σI)⁻¹, not to ‖T‖, and 1e-12 left residuals up to
/// 2e-12·‖T‖ on the (2, −1) matrix of order 500; 1e-13 keeps them below
/// 4e-13·‖T‖ for about 1 % more steps (same time on kms:4000 and kms:8000).
inline constexpr double lanczos_default_tol = 1e-13;

/// What ended a dtsyeig_nlanc call, and the line it wrote for it.
enum class dtsyeig_nlanc_failure : std::int32_t {
  none = 0,
  exhausted,        ///< −3 "Restart needed!!!"
  no_memory_1,      ///< −1 "Memory allocation error dtsyeig_nlanc 1!"
  no_memory_2,      ///< −1 "Memory allocation error dtsyeig_nlanc 2!"
  no_memory,        ///< −1 "Memory allocation error!"
  reversal,         ///< −2 "Error in flipud_v"
  symmetric_tridiagonal,      ///< −2 "Error solving symmetric eigenvalue subproblem! <info>"
  antisymmetric_tridiagonal,  ///< −2 "Error solving antisymmetric eigenvalue subproblem! <info>"
  not_finite,       ///< −2 "Lanczos coefficients are not finite: …"
  find,             ///< −2 "Error in find!"
  flip_matrix,      ///< −2 "Error in flipud_m"
  no_shift,         ///< −2 "Suitable eigenvalue shift could not be found. Try a different range."
};

/// What a call of dtsyeig_nlanc that got past its checks did; values (σ,
/// bounds, residuals) in the units of T.
struct dtsyeig_nlanc_info {
  std::int32_t steps = 0;           ///< Lanczos steps of the run whose pairs came back
  std::int64_t solves = 0;          ///< solves made, refinement's and reruns' included
  std::int32_t factorizations = 0;  ///< shifts tried: forms or factorizations of T − σI
                                    ///< (1 unless the shift was moved)
  std::int32_t breakdowns = 0;      ///< of them, those that reported a breakdown
  double sigma = 0;                 ///< the shift used (the middle of [a, b) unless moved)
  double backward_error = 0;        ///< of the first solve, plain
  double refined_backward_error = 0;  ///< of the first solve after its refinement
  std::int32_t refinement_steps = 0;  ///< per solve (0, 1 or 2)
  std::int32_t reruns = 0;          ///< iterations run again with one refinement step more
  double residual_bound = 0;        ///< bound on ‖T·x − λ·x‖₂ (before the factor of the header)
  double worst_residual = 0;        ///< largest ‖T·x − λ·x‖₂ of the pairs that passed
  std::int32_t rejected = 0;        ///< accepted pairs left out: residual above their bound
  dtsyeig_nlanc_failure failure = dtsyeig_nlanc_failure::none;  ///< what ended it short
  std::int32_t lapack_info = 0;     ///< dstevr's INFO (the tridiagonal failures)
  std::int32_t accepted = 0;        ///< pairs accepted at the last test (kept or not)
  operator_record op;               ///< the operator (T − σI)⁻¹ and what it did
};

/// The record of the last call (process-wide, for the C and Fortran faces;
/// all zero before any).
const dtsyeig_nlanc_info& dtsyeig_nlanc_last_info() noexcept;

/// Lanczos steps of the last call of dtsyeig_nlanc that got past its checks
/// and allocations (each step is one solve, shared by both processes, or
/// two or three when the solves are refined: dtsyeig_nlanc_last_info()
/// counts them); 0 before any such call.
std::int32_t dtsyeig_nlanc_steps();

/// The elapsed-time accumulator of the module; nothing measures into it, so 0.
double eigen_toep_time();

/// Accumulator read by eigen_toep_time; 0 at load, never changed.
extern double tiempo_eigen_toep;

}  // namespace symtoep::eigen_toep
