// The eigenvalues of a real symmetric Toeplitz matrix in an interval, with
// their eigenvectors, by a restarted shift-and-invert Arnoldi iteration.
//
// One shift σ serves the whole call, and every Krylov step applies
// (T − σ·I)⁻¹: by default through the Gohberg–Semencul form of the first
// column of (T − σ·I)⁻¹ (a few real FFTs of length about 2n per step, O(n)
// memory: operator_choice.hpp), or by one solve (dtsysv) with the factor
// of T − σ·I (dtsyldl, n·⌈n/2⌉ doubles), made once; the factor also serves
// where the form is refused at every shift tried and the factor fits in
// memory.  The eigenvalues of T nearest σ converge
// first; converged Schur vectors are locked and every later Krylov vector
// is kept orthogonal to them, so an eigenpair is never found twice.  The
// pairs come from the locked block made symmetric, as T is: its
// eigenvectors are orthonormal to rounding however close the eigenvalues.
// Two eigenvalue counts made before the iteration say how many eigenvalues
// a slightly widened interval holds; once the locked pairs are proved to be
// that many, the iteration ends, without a cycle that could only confirm
// that nothing more lies inside.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "symtoep/common/views.hpp"
#include "symtoep/eigensolvers/operator_choice.hpp"

namespace symtoep::eigen_toep {

/// The value of `a` that means "no lower end" (the most negative double).
inline constexpr double no_lower_end = -std::numeric_limits<double>::max();
/// The value of `b` that means "no upper end" (the largest double).
inline constexpr double no_upper_end = std::numeric_limits<double>::max();

/// dtsyeig: eigenvalues of T in (a, b] and their eigenvectors.
///
///   n        (in)  order of T, at least 4.
///   t        (in)  at least n entries (any stride): the first column,
///                  T(i, j) = t(|i − j| + 1); the first n are read.
///   a        (in)  lower end, open: λ counts when a < λ ≤ b.  no_lower_end
///                  (−1.7976931348623157e308, compared exactly) or −∞
///                  means no lower end.
///   b        (in)  upper end, closed.  no_upper_end (1.7976931348623157e308)
///                  or +∞ means no upper end.
///   autovec  (out) at least n rows and ncv columns: column k receives the
///                  unit eigenvector of autoval(k), k = 1 … |n_autov|; rows
///                  beyond n and the other columns are left as they were.
///   autoval  (out) at least ncv entries (any stride): the eigenvalues found,
///                  ascending, in entries 1 … |n_autov|.
///   n_autov  (out) the number of eigenpairs written; negated when the set
///                  may be incomplete: the restart limit maxit stopped the
///                  iteration before it finished, or pairs were found whose
///                  residual is above the bound below and were left out, or
///                  the count of the widened interval (below) exceeds the
///                  values locked in it with fewer than ncv locked
///                  (dtsyeig_last_info().rejected and
///                  short_of_count tell them apart; −3: three valid pairs,
///                  maybe more in (a, b]).  0 on every failure
///                  below.
///   tol      (in, optional) convergence tolerance of the Schur vectors,
///                  relative to their own Ritz values of (T − σI)⁻¹, and
///                  the scale of the residual bound (see Accuracy);
///                  default 2.220446049250313e-14 (100·2⁻⁵²).
///   ncv      (in, optional) largest dimension of the Krylov space and most
///                  eigenpairs returned; default min(n, 100); a value above
///                  n is reduced to n.
///   maxit    (in, optional) largest number of restart cycles; default n;
///                  below 1 no cycle runs and n_autov = 0.
///
/// The shift comes from the part of (a, b] where eigenvalues can lie: its
/// intersection with a range [lo, hi] that holds the spectrum (the
/// Gershgorin bounds and the range of T's symbol t(1) + 2Σ t(k+1)·cos(kθ),
/// bounded from its samples), widened by 2⁻²⁰·(hi − lo): the midpoint of
/// that part, whether the interval is finite, a half line or the whole
/// line, so that an interval wider than the spectrum costs what its
/// eigenvalues cost.  An interval outside [lo, hi] holds no eigenvalue:
/// nothing is computed (n_autov = 0, no line).  T = c·I is answered
/// exactly: the eigenvalue c with the first min(n, ncv) columns of I when c
/// lies in (a, b].  The iteration runs on 2⁻ᵉ·T, Σ|t(k)| in [1, 2) (a
/// power of two: exact), so that nothing in it depends on the scale of T.
/// The shift is accepted when ‖T − σI‖∞·max|x| ≤ 2²⁰ (= 1048576) for the
/// solution x of (T − σI)·x = r, r random in [0, 1)ⁿ (a condition estimate:
/// a shift nearer an eigenvalue would cost the other eigenpairs their
/// accuracy), and, for the form, when the first column x of (T − σI)⁻¹ is
/// finite, |x(1)| ≥ 10⁴·2⁻⁵²·max|x(i)| (the form divides by x(1), which
/// vanishes where σ is an eigenvalue of the leading block of order n − 1:
/// the middle of the spectrum of the (2, −1) matrix of even order, for
/// one) and the solve of r can be refined to τ/4 (τ below) in two steps;
/// for the factor, when the factorization of T − σI reported no breakdown (a
/// pivot near zero inside a half: toeplitz_cauchy::dtsyldl), and when the
/// solves with it can be made accurate (below).  Otherwise the shift moves
/// from the middle by u·(hi' − lo')/4 (up, then down, u random in [0, 1)),
/// [lo', hi'] that part of the interval; three attempts at most.  On the
/// third, a breakdown alone does not refuse the shift: its solves are then
/// refined in any case and judged by their backward error.  The start
/// vector of the iteration is random too.  Random numbers come from the
/// process-wide generator (symtoep/common/random.hpp), which the library
/// never seeds.
///
/// When the iteration ends.  A cycle ends when a value outside (a, b] has
/// converged and none inside is still on its way; the iteration ends when
/// a cycle finds nothing more inside (or ncv vectors are locked, or maxit
/// cycles ran).  Without more, that takes a cycle after the last pair of
/// (a, b] was locked, from a random vector, only to find that nothing else
/// lies inside (24 of 87 solves on KMS of order 8000, 20 pairs, ncv 100).
/// So, once the shift is accepted, two eigenvalue counts
/// (toeplitz_cauchy::dtsysv_neg_below, a few ms each at n = 8000, about a
/// fifth of a solve) give the number c of eigenvalues in (a − w, b + w),
/// w = 2·(1e-9·s + max(4·√ncv·β, 1e-10·s)), s = max(‖T‖∞, ‖T − σI‖∞), β
/// the residual bound below (w = 2.2e-9·s at the default tol).  An end
/// missing or farther than ‖T‖∞ + w from 0 needs no count (no eigenvalue
/// lies beyond it); the whole line none at all (c = n).  After every cycle
/// that locks a vector, when at least c are locked, the pairs of the locked
/// block are formed and those whose values lie more than w/2 inside the
/// counted interval are checked: when they are exactly c, each with its
/// residual within β and orthonormal to rounding, they are c distinct
/// eigenpairs (each value within max(4·√ncv·β, 1e-10·s) of its own
/// eigenvalue, far less than its distance to the counted ends), every
/// eigenvalue of (a, b] among them, and the iteration ends (c = 0: before
/// any cycle).
/// The pairs returned are still those whose values lie in (a, b].  The
/// check costs a product by T per pair checked (those of the final stage,
/// which reuses them).  A count whose elimination breaks down is made
/// again with pivoting (dtsysv_neg_below's default, about three solves at
/// n = 8000); a count that fails even so, maxit below 1, or c above ncv
/// leaves the iteration as it was.  With the Gohberg–Semencul form at
/// orders of 500 000 and more no count is made: the two counts cost O(n²)
/// (29 s at order 10⁶), more than the cycle they save (some 24 of the
/// form's applications, 6 s).
/// dtsyeig_last_info() tells the count, w, whether it ended the iteration
/// (stopped_by_count) and the counts' time.  On that KMS matrix the
/// iteration then ends after its first cycle: 63 solves (3.15 per pair,
/// against 4.35), for two counts of a few ms.
///
/// Accuracy.  With τ = max(tol, 2ε), ε = 2⁻⁵², every pair returned has
///     ‖T·v − λ·v‖₂ ≤ 10·τ·max(‖T‖∞, ‖T − σI‖∞),   ‖v‖₂ = 1
/// (2.2e-13 of the norm with the default tol), checked at the end for each
/// pair with one product by T (the symmetric convolution).  To reach it:
///   - a Schur vector converges when its residual estimate is at most tol
///     times its own Ritz value of (T − σI)⁻¹: about tol·‖T − σI‖ for T;
///   - the form's products lose what cancels between its two halves
///     (their backward error about 1e-12 inside the spectrum, more as x(1)
///     falls): every application is refined against T − σI, y += (T −
///     σI)⁻¹·(b − (T − σI)·y) by the form again, while its backward error
///     is above τ/4 (and at least as often as the shift test's solve
///     needed), at most two steps, one taking 1e-12 to 1e-16;
///   - the factor of T − σI is unpivoted inside its halves, and a solve
///     with it is exact only for a nearby matrix (backward error η: 1e-15
///     … 1e-12 up to order 8000, up to 1e-10 at 40 000 or near a
///     breakdown), which the pairs inherit: their residuals have been 0.06
///     to 80 times η·‖T‖.  The shift test measures η of its solve by one
///     convolution.  Above 100τ the pairs could not meet the bound, and
///     every solve of the iteration is refined against T, one or two steps
///     x += (T − σI)⁻¹·(b − (T − σI)·x) (each a convolution and a solve
///     more), as many as bring the test's solve to 2τ (refined solves have
///     backward errors of 1e-17 … 1e-16); a shift that two steps cannot
///     bring there is refused.  Below it the solves stay plain;
///   - pairs above the bound after plain (or once-refined) solves make the
///     whole iteration run once more with one refinement step more (for the
///     form: at least one more).  So a factor accurate enough for the pairs
///     costs one convolution in the shift test and one per pair, and
///     nothing more.
/// A pair still above the bound is left out: n_autov is negated and the
/// line "dtsyeig: <k> eigenpair(s) left out, residual above <bound>" is
/// written (the bound as an absolute number).
///
/// At most ncv eigenpairs come back: an interval holding more returns ncv
/// of them, those nearest the shift first found; compare n_autov with the
/// count of the interval (two dtsysv_neg calls) to tell.
///
/// Ends shared with the spectrum slicing.  The slicing hands out pieces
/// [left, right), dtsyeig takes (a, b].  For doubles, a = nextafter(left,
/// −∞) and b = nextafter(right, −∞) select exactly the computed eigenvalues
/// in [left, right).  But a computed eigenvalue carries an error of about
/// tol·‖T‖: one that lies on (or within that error of) a boundary may come
/// out below it in one piece's run and above it in the neighbour's, and be
/// found twice or not at all.  Select by index, not by value: run each
/// piece on a slightly widened interval (left − δ, right + δ] with δ above
/// the eigenvalue error (say 1e-10·‖T‖, small beside the gaps), count
/// c0 = dtsysv_neg(t − (left − δ)·e1) eigenvalues below its lower end,
/// so that the k-th eigenvalue returned (ascending) is eigenvalue number
/// c0 + k of T when |n_autov| equals the count of the widened interval;
/// then keep those whose number lies in n_below + 1 … n_below + n_in of
/// the piece (the slicing's counts, which two neighbouring pieces share at
/// their common end).  Every eigenvalue is then kept by exactly one piece.
///
/// Failures (each returns with n_autov = 0 and autovec, autoval untouched):
///   - n below 4: the line "dtsyeig error: dimension must be at least 4.";
///   - t shorter than n, autovec with fewer than n rows or ncv columns,
///     autoval shorter than ncv: "dtsyeig error: Dimension error.";
///   - a given ncv below 1: "dtsyeig error: ncv must be at least 1.";
///   - a given tol not positive and finite: "dtsyeig error: tol must be
///     positive and finite.";
///   - a or b NaN: "dtsyeig error: an end of the interval is NaN.";
///   - a > b: "dtsyeig error: the interval (a, b] needs a <= b.";
///   - a non-finite entry in t(1 … n): "dtsyeig error: t has a non-finite
///     entry.";
///   - a = b: the interval is empty; no line, nothing is computed;
///   - no shift accepted in three attempts (ill-conditioned, broken down,
///     or solves that refinement cannot make accurate): the line "Suitable
///     eigenvalue shift could not be found. Try a different range.";
///   - the Schur work arrays of the iteration cannot be allocated: "Error
///     assignant memoria en misptarn()_3"; those of the final stage: "Error
///     assignant memoria en misptarn()_4" and "Error assignant memoria en
///     misptarn()_5";
///   - dgees or dsyev fails: "Error calculat factoritzacio de Schur en
///     misptarn()".
/// The process ends, with a stop message, when the shifted column, the
/// factor asked for (n·⌈n/2⌉ doubles, 6.4 GB at n = 40 000) or the Krylov
/// arrays (V, S, W, H) cannot be allocated: "Error assignant memoria en
/// dtsyeig"; when the vectors of the shift test and the start vector
/// cannot: "Error assignant memoria a l'entrar".  A fallback factor that
/// cannot be allocated leaves the form's refusal standing (no shift).  The
/// first column's solve ends it as toeplitz_cauchy::dtsy_inverse_column
/// does.
///
/// Memory with the form: the Krylov arrays (2·n·ncv doubles and more) and
/// some 15n doubles of the form; no array of order n².
///
/// Threads: the solves and the first column run on threadsnumber::num_threads
/// threads, a product of the form on two of them from order 4096 on (the
/// result does not depend on it); BLAS and LAPACK use their own.  The calls
/// share the random generator, the transform plans, the information record
/// below and the progress observer: each holds the library lock, so calls
/// from several threads run one after the other.
///
///   info     (out, optional) the record of this call (dtsyeig_info below),
///                  as dtsyeig_last_info() gives it afterwards.
///   inverse  (in, optional) the operator: shift_operator::gs (default) or
///                  shift_operator::factor (operator_choice.hpp); info->op
///                  tells which one served and why.
struct dtsyeig_info;
void dtsyeig(std::int32_t n, cdvec t, double a, double b, dmat autovec, dvec autoval,
             std::int32_t& n_autov, std::optional<double> tol = std::nullopt,
             std::optional<std::int32_t> ncv = std::nullopt,
             std::optional<std::int32_t> maxit = std::nullopt, dtsyeig_info* info = nullptr,
             shift_operator inverse = shift_operator::gs);

/// What stopped a dtsyeig call short of its answer, beside the pairs left
/// out and the restart limit, which the record's other fields tell.
enum class dtsyeig_failure : std::int32_t {
  none = 0,
  no_shift,        ///< "Suitable eigenvalue shift could not be found. …"
  no_memory_3,     ///< "Error assignant memoria en misptarn()_3"
  no_memory_4,     ///< "Error assignant memoria en misptarn()_4"
  no_memory_5,     ///< "Error assignant memoria en misptarn()_5"
  schur_failed,    ///< "Error calculat factoritzacio de Schur en misptarn()"
};

/// What a call of dtsyeig did, for programs and benchmarks that report it.
/// Reset at the start of each call; elapsed times in seconds; values (σ,
/// bounds, residuals, widening) in the units of T.
struct dtsyeig_info {
  std::int32_t shift_attempts = 0;  ///< shifts tried (the form's and the factor's)
  std::int32_t breakdowns = 0;      ///< factorizations that reported a breakdown
  double sigma = 0;                 ///< the accepted shift (NaN when none was)
  double condition_estimate = 0;    ///< of the last shift tried (∞: not finite)
  double backward_error = 0;        ///< of the shift test's plain solve (last one judged)
  double refined_backward_error = 0;  ///< of that solve after refinement_steps steps
  std::int32_t refinement_steps = 0;  ///< factor: per application of the operator (0, 1
                                      ///< or 2); form: those of the test solve
  std::int32_t cycles = 0;          ///< restart cycles run (by the last run, after a rerun)
  std::int64_t solves = 0;          ///< solves of the iteration(s), refinement's included
  std::int32_t schur_forms = 0;     ///< Schur decompositions of the active block
  std::int32_t locked = 0;          ///< Schur vectors locked (≥ pairs returned)
  bool finished = false;            ///< the iteration ended before maxit cycles
  bool restart_limit_reached = false;  ///< maxit cycles ran without finishing
  dtsyeig_failure failure = dtsyeig_failure::none;  ///< what stopped the call, if anything
  double residual_bound = 0;        ///< largest ‖T·v − λ·v‖₂ a returned pair may have
  double worst_residual = 0;        ///< largest ‖T·v − λ·v‖₂ of the pairs returned
  std::int32_t rejected = 0;        ///< pairs found but left out: residual above the bound
  std::int32_t reruns = 0;          ///< iterations run again with one refinement step more
  std::int32_t counted = -1;        ///< eigenvalues in (a − widening, b + widening) by the
                                    ///< counts (−1: no count trusted, or maxit < 1)
  double widening = 0;              ///< w: how far beyond each end the counts were made
  bool stopped_by_count = false;    ///< the (last) iteration ended on the count's proof
  bool short_of_count = false;      ///< fewer locked values in the counted interval than
                                    ///< the count: the pairs may be incomplete (the
                                    ///< count returned is then negative)
  double time_factor = 0;           ///< the shift test: factorizations or forms, test solves
  double time_count = 0;            ///< the eigenvalue counts of the widened interval
  double time_solve = 0;            ///< solves of the iteration
  double time_orth = 0;             ///< Gram–Schmidt of the iteration
  double time_schur = 0;            ///< Schur forms, locking and restarts
  double time_final = 0;            ///< eigenpairs from the locked Schur form (and the
                                    ///< pairs the count's proofs formed and checked)
  operator_record op;               ///< the operator (T − σI)⁻¹ and what it did
};

/// The record of the last dtsyeig call (process-wide, for the C and Fortran
/// faces; read it in the thread that made the call, before another one
/// starts; C++ callers pass `info`).
const dtsyeig_info& dtsyeig_last_info() noexcept;

/// Observer of an iteration in progress: called in the caller's thread at
/// the end of every restart cycle with the cycle's number, the Schur
/// vectors locked so far and the solves made so far (a rerun with refined
/// solves counts its cycles and locked vectors from the start again, its
/// solves on from the first run's).
using dtsyeig_progress_fn = void (*)(std::int32_t cycle, std::int32_t locked,
                                     std::int64_t solves);

/// Installs `fn` (null: none, the initial state) for later dtsyeig calls
/// and returns the previous observer.  Process-wide; holds the library lock.
dtsyeig_progress_fn set_dtsyeig_progress(dtsyeig_progress_fn fn) noexcept;

}  // namespace symtoep::eigen_toep
