// Symmetric Toeplitz systems and inertia through Cauchy-like halves.
//
// With S the orthonormal DST-I matrix of order n, K = S·T·S has no entries
// between rows and columns of different parity.  Its odd half (rows and
// columns 1, 3, 5, …) and even half (2, 4, 6, …) are symmetric Cauchy-like
// matrices whose generators cost two sine transforms, and whose LDLᵀ
// factorizations cost O(n²/4) each without ever forming K.  A solve with T is
// then two sine transforms and four triangular solves; the inertia of T is
// the sign count of the pivots of both halves.
//
// Without pivoting, a pivot near zero (a shift near an eigenvalue of a
// leading submatrix of a half) spoils the rest of an elimination.  Every
// elimination is therefore checked afterwards, from the pivots and reduced
// generators it leaves, by cauchy_inertia::pivots_trusted; a half that fails
// is counted, or factored, again with symmetric pivoting.  A count with
// pivoting is tested pivot by pivot in turn, and one that fails is refused
// rather than given: a count is right or it is no count.  A shift on or
// beyond the Gershgorin bounds of T is counted from the bounds alone.
// Counts work on the column of T − σ·I scaled by a power of two, so that
// they do not change when T is scaled and nothing overflows.
//
// Throughout, n is the order of T, nodd = ⌈n/2⌉ and neven = ⌊n/2⌋.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "symtoep/common/views.hpp"

namespace symtoep::toeplitz_cauchy {

/// Nodes, generators and diagonals of the two Cauchy-like halves of S·T·S.
///
///   t           (in)  n entries, first column of T: T(i, j) = t(|i − j| + 1).
///   lambda_odd  (out) ⌈n/2⌉ entries: nodes of the odd half,
///                     lambda(j) = 4·(n+1)·cos(π·j/(n+1)) for odd j.
///   lambda_even (out) ⌊n/2⌋ entries: nodes of the even half (even j).
///   diagc_odd   (out) ⌈n/2⌉ entries: diagonal of the odd half of S·T·S.
///   diagc_even  (out) ⌊n/2⌋ entries: diagonal of the even half.
///   g1_odd, g2_odd   (out) ⌈n/2⌉ entries each: generators of the odd half.
///   g1_even, g2_even (out) ⌊n/2⌋ entries each: generators of the even half.
///
/// Each half is K(i, j) = (g1(i)·g2(j) − g2(i)·g1(j)) / (lambda(i) − lambda(j))
/// for i ≠ j and K(i, i) = diagc(i).  Each output receives as many leading
/// entries of its half as its own length.  Nothing is checked here; orders
/// below 4 reach the check of diagcauchy::ddiagcx (xerbla "DDIAGCX"; the
/// diagonals then receive zeros).  A failed allocation of its work vector
/// of n doubles writes "Error allocating memory in cauchy_toep_generators"
/// and returns with the outputs untouched.  Any strides.
void cauchy_toep_generators(cdvec t, dvec lambda_odd, dvec lambda_even, dvec diagc_odd,
                            dvec diagc_even, dvec g1_odd, dvec g2_odd, dvec g1_even,
                            dvec g2_even);

/// LDLᵀ factorization (no pivoting) of both Cauchy-like halves of S·T·S.
///
///   t  (in)  n entries, first column of T (any stride).
///   l  (out) n rows, at least ⌈n/2⌉ columns, column-major:
///            rows 1..nodd, columns 1..nodd: factor of the odd half
///              (l(i,i) = pivot, l(i,j), i > j, = multiplier);
///            rows nodd+1..n, columns 1..neven: factor of the even half
///              (pivot i at l(nodd+i, i), multiplier (i,j) at l(nodd+i, j));
///            every other entry keeps what the caller left there.
///
/// Failures: `l` with fewer than n rows or fewer than ⌈n/2⌉ columns writes
/// the line "dtsyldl error" and ends the process; so does a failed
/// allocation of the 4n temporaries, with "Error allocating memory in
/// dtsyldl".  Orders below 4 reach the
/// xerbla check "DDIAGCX" of the diagonal routine.  No pivot is checked: a
/// singular leading minor of a half gives non-finite entries in `l`.
///
///   breakdown (out, optional) set to whether the elimination of either half
///            failed the trust test of cauchy_inertia::pivots_trusted (a
///            pivot near zero for the growth of the generators before it):
///            solves with such a factor may be far from the solution, and
///            dtsysv's backward error tells how far.
///   threads  (in, optional) workers of the elimination; 0 (the default):
///            threadsnumber::num_threads.  Below 1: "Num threads not valid
///            = " and the value, and the end of the process.  The factor
///            does not depend on it.
void dtsyldl(cdvec t, dmat l, bool* breakdown = nullptr, std::int32_t threads = 0);

/// What a solve learnt about its own result (dtsysv, stoepsv).
struct solve_report {
  /// ‖b − T·x‖∞ / (ν·‖x‖∞ + ‖b‖∞) of the returned x, ν = |t(1)| + … +
  /// |t(n)| (within a factor 2 of ‖T‖∞), the residual formed by the
  /// symmetric convolution: about the smallest relative change of T and b
  /// for which x is exact.  NaN when it cannot be formed (dtsysv without t;
  /// stoepsv: a solution that is not finite).
  double backward_error = 0.0;
  /// Refinement steps behind the returned x (at most the count asked for:
  /// the refinement stops when a step does not halve the backward error,
  /// and the iterate with the smallest one is returned).
  std::int32_t refinement_steps = 0;
  /// stoepsv: the factorization without pivoting of a half failed the
  /// trust test (see dtsyldl).  dtsysv: always false (its factor does not
  /// keep what the test needs; dtsyldl reports it).
  bool breakdown = false;
  /// stoepsv: halves factored again with symmetric pivoting after a
  /// breakdown (0, 1 or 2).  dtsysv: 0.
  std::int32_t pivoted_halves = 0;
  /// stoepsv: an estimate of the condition number ν·‖T⁻¹‖₂ (ν as above),
  /// ‖T⁻¹‖₂ estimated from below by the larger of ‖x‖₂/‖b‖₂ and the
  /// solve's own probe (K⁻¹·e for a vector e of ±1 chosen, as LINPACK's
  /// dtrco chooses it, to grow with the pivots); dtsysv: by ‖x‖₂/‖b‖₂ and
  /// the factor's pivots (1/|d| of each half's last pivot, and of the
  /// smallest when all are positive).  Above 1/(n·ε) the solution may have
  /// no correct digit.  NaN where it was not formed (dtsysv without t), ∞
  /// for a solution that is not finite.
  double condition = std::numeric_limits<double>::quiet_NaN();
};

/// Solves T·x = b with the factor left by dtsyldl, optionally refining.
///
///   l    (in)  the factor of dtsyldl: exactly n rows, at least ⌈n/2⌉ columns.
///   x    (out) n entries, the solution; n is the size of x (any stride).
///   b    (in)  n entries, the right-hand side (any stride).
///   t    (in, optional) n entries, first column of T; only the refinement
///              uses it, to form residuals b − T·x by the symmetric convolution.
///   nref (in, optional) number of refinement steps.  It is stored, before
///              any check, as the process-wide count of this routine (0 at
///              load); calls that omit it use the stored count.  Refinement
///              runs only when t is given; a count ≤ 0 makes no step.  The
///              refinement stops early when a step does not halve the
///              backward error, and of the iterates computed the one with
///              the smallest is returned (with a factor that broke down the
///              corrections can diverge; x is then not made worse).  Each
///              step and the last iterate cost one convolution.
///   report (out, optional) the backward error of x (needs t; NaN without),
///              the refinement steps behind it; breakdown is false.  Asking
///              for it costs one convolution more when t is given.
///
/// Failures: nref without t writes "Error in dtsysv arguments" and ends the
/// process.  n = 0 returns at once.  n < 4 writes "dtsysv error: dimension
/// must be greater than 4." and returns, x untouched.  A size of b or a row
/// count of l other than n, fewer than ⌈n/2⌉ columns in l, or a given t of
/// a size other than n writes "dtsysv error: Dimension error." and returns,
/// x untouched.  A failed workspace allocation (5n doubles) writes "Error
/// allocating memory in dtsysv" and returns, x untouched.
///
///   threads (in, optional) threads of the four triangular solves (used
///              from order 2048 on); 0 (the default): threadsnumber::num_threads
///              (a count below 1 counts as one).  x is bitwise the same for
///              every thread count.
/// Holds the library lock (the remembered count is process-wide).
void dtsysv(cdmat l, dvec x, cdvec b, std::optional<cdvec> t = std::nullopt,
            std::optional<std::int32_t> nref = std::nullopt, solve_report* report = nullptr,
            std::int32_t threads = 0);

/// Solves T·x = b in one call, in O(n) memory: no factor is stored.
///
///   t    (in)  n entries, first column of T; n is the size of t (any stride).
///   b    (in/out) n entries, the right-hand side; receives the solution when
///              x is absent, otherwise left unchanged.
///   x    (out, optional) n entries, the solution.
///   nref (in, optional) number of refinement steps against t; stored first as
///              this routine's own process-wide count (0 at load, separate from
///              dtsysv's); calls that omit it use the stored count.  Each step
///              forms b − T·x and adds a correction: with a count above 0 the
///              elimination also carries e₁, and the corrections come from
///              the Gohberg–Semencul form of that column (a few transforms
///              each), or from eliminations again where the form's steps
///              stall above the residual's rounding.  The refinement stops
///              when a step does not halve the backward error (or it is 0),
///              and the iterate with the smallest one is returned.  The
///              residuals of a column with at most 32 non-zero entries are
///              formed by the band itself (accurate entry by entry), others
///              by the symmetric convolution.
///   report (out, optional) the backward error of the solution, the
///              refinement steps behind it, whether the elimination of a half
///              failed the trust test, how many halves were then solved again
///              with pivoting, and the condition estimate.  Costs one
///              convolution more and the probe's entries in the elimination.
///
/// Both halves of S·T·S (T scaled by a power of two, exact) are eliminated
/// at once on `threads` workers (0, the default: threadsnumber::num_threads;
/// below 1 as dtsyldl's), each with its bordered rows (the Schur
/// complement of K in [K c; −I 0] is K⁻¹·c: sine_cauchy::eliminate), about
/// twice the work of a count (some 17 % more for each further right-hand
/// side: the probe with a report, e₁ with refinement) and at most some 19n
/// doubles at the peak (the sine transform's new plan made first), where a
/// stored factor would take n²/4.  A half whose elimination without pivoting fails the
/// trust test of cauchy_inertia::pivots_trusted (a pivot near zero for the
/// growth of the generators before it: T − σ·I with σ near an eigenvalue
/// of a leading submatrix of the half) is solved again with symmetric
/// pivoting (cauchy_inertia::cauchy_solve_pivoted, O(n) memory too, in the
/// calling thread).  x is bitwise the same for every thread count.
/// Failures: n = 0 returns.  n < 4 writes "stoepsv error: dimension must be
/// greater than 4." and returns.  A size of b, or of a given x, other than n
/// writes "stoepsv error: Dimension error." and returns.  Nothing is changed
/// in either case.  If the O(n) work space cannot be allocated: the line
/// "Error in tasks allocation( status = 1)" and the end of the process
/// (nothing is written to the output).  T itself singular gives a
/// non-finite solution (or one with a huge condition estimate).
/// Holds the library lock (the remembered count is process-wide).
void stoepsv(cdvec t, dvec b, std::optional<dvec> x = std::nullopt,
             std::optional<std::int32_t> nref = std::nullopt, solve_report* report = nullptr,
             std::int32_t threads = 0);

/// Statuses of the eigenvalue counts (never a count: counts are ≥ 0).
/// No count can be given: an entry of t (or the shift) is not finite, or
/// the count with pivoting broke down.
inline constexpr std::int32_t count_failed = -1;
/// The elimination without pivoting of a half failed the trust test and
/// the caller asked not to count again (on_breakdown::report).
inline constexpr std::int32_t count_untrusted = -2;
/// The count was made again with pivoting and failed that count's trust
/// test too: no count can be given at this shift (it lies within rounding
/// of an eigenvalue, for the accuracy the counts reach there).
inline constexpr std::int32_t count_refused = -3;

/// What a count does when the elimination without pivoting of a half fails
/// the trust test of cauchy_inertia::pivots_trusted.
enum class on_breakdown {
  recount,  ///< count that half again with symmetric pivoting
  report,   ///< return count_untrusted (a caller that may move the shift)
};

/// How a count was obtained.
struct count_report {
  /// A half's elimination without pivoting failed the trust test.
  bool breakdown = false;
  /// Halves counted again with symmetric pivoting (0, 1 or 2).
  std::int32_t pivoted_halves = 0;
  /// The count with pivoting is right to rounding only: an eigenvalue lies
  /// within about 2⁻⁴² of the scaled matrix (the reach of the pivot
  /// threshold) of σ and may be counted on either side of it.
  bool within_rounding = false;
};

/// Number of eigenvalues of T below sigma: the inertia of T − σ·I from the
/// pivots of both Cauchy-like halves, eliminated at once without pivoting
/// on num_threads worker threads (no more than a count of order n can use)
/// and checked by the trust test as the pivots are made; a half that fails
/// it is counted again with symmetric pivoting on the same workers
/// (cauchy_inertia::cauchy_neg_pivoted_halves, which tests its own pivots),
/// or reported (mode).  The count of a plan made for this one count
/// (count_plan.hpp): callers that count one column at several shifts make
/// the plan once instead.  A shift at or below
/// the lower Gershgorin bound t(1) − R of T (R the largest off-diagonal row
/// sum of |T|) gives 0 and one at or above t(1) + R gives n, without any
/// elimination (toeplitz_detail::count_by_bounds).
///
///   t      (in) n ≥ 4 entries, first column of T; not changed.  Any stride.
///   sigma  (in) the shift; it is subtracted after the column was scaled
///               (2⁻ᵉ·(T − σ·I), row sum in [1, 2): counts do not change
///               when T is scaled, and nothing overflows).
///   mode   (in) what a failed trust test leads to (default recount).
///   report (out, optional) whether a half broke down and how many halves
///               were counted again.
///
/// Result: the count (a pivot counts when it is at most 1000·2⁻⁵² of the
/// scaled matrix, so a zero eigenvalue of T − σ·I counts as below σ — except
/// for T = σ·I, where no eigenvalue lies below σ and the result is 0);
/// count_failed when an entry of t or sigma is not finite, or the count
/// with pivoting broke down; count_refused when the count with pivoting
/// failed its own trust test with generators grown beyond rounding_growth
/// (σ too near an eigenvalue for the accuracy the count reaches there: no
/// count at σ can be trusted; one that failed it with little growth is
/// given, right to rounding, and report->within_rounding says so);
/// count_untrusted (mode report only).  No line is
/// written.  Orders 1 to 3: as dtsysv_neg.  A failed allocation of its
/// table and scratch (4n doubles, and the sine transform's 2n below order
/// 2¹⁶) writes "Error allocating memory in dtsysv_neg" and ends the
/// process; num_threads below 1 writes "Num threads not valid = " and the
/// value, and ends it.  Holds the library lock: counts from several threads
/// run one after the other.
std::int32_t dtsysv_neg_below(cdvec t, double sigma, on_breakdown mode = on_breakdown::recount,
                              count_report* report = nullptr);

/// Number of negative eigenvalues of T: dtsysv_neg_below(t, 0) (pass the
/// column of T − σ·I for the number of eigenvalues below σ).  The count is
/// invariant under scaling t by a positive number: the pivot threshold
/// 1000·2⁻⁵² = 2.220446049250313e-13 acts on the scaled matrix, relative to
/// its row sum; a half whose elimination without pivoting fails the trust
/// test is counted again with pivoting.
///
///   t (in) n entries, first column of T; not changed.  Any stride.
///
/// Result: the count, or count_failed (−1) after one of the lines
/// "dtsysv_neg error: an entry of t is not finite." or "dtsysv_neg error:
/// the count with pivoting broke down.", or count_refused (−3) after the
/// line "dtsysv_neg error: the count with pivoting was not trusted.".  A failed allocation of the 5n
/// temporaries writes "Error allocating memory in dtsysv_neg" and ends the
/// process (no count could be trusted).  The failures of
/// cauchy_inertia::cauchy_neg (e.g. num_threads below 1) are its own.
/// Orders below 4 reach the xerbla check "DDIAGCX"; if xerbla returns, the
/// line "dtsysv_neg error: dimension must be greater than 4." is written and
/// the process ends (there is no count to return).
std::int32_t dtsysv_neg(cdvec t);

/// The elapsed-time accumulator of this module; nothing measures into it, so 0.
double dtsysv_time();

/// Elapsed-time accumulator read by dtsysv_time; 0 at load, never changed.
extern double tiempo_dtsysv;

}  // namespace symtoep::toeplitz_cauchy
