// The eigenpairs of T in an interval [a, b), as every front asks for them:
// the program's `eig`, the MPI driver's pieces and Python's eigh_interval
// are thin callers of this one driver.
//
// The answer agrees with the interval's own count.  Two eigenvalue counts
// say that T has `below` eigenvalues below a and `count` in [a, b); the
// answer is eigenvalues number below + 1 … below + count of T, picked by
// their numbers, never by their computed values: an eigenvalue on (or
// within rounding of) an end is in or out as the count says, a cluster on
// an end moves as a whole, and two neighbouring intervals [a, x), [x, b)
// share x's eigenvalues out exactly once.  A count that is sure of its
// sides is never changed.  Only where the count at an end says it is right
// to rounding only (an eigenvalue within its reach of the end, ~2⁻⁴²·‖T‖,
// may be on either side; the copies of a multiple eigenvalue may come out
// split) is it settled from the values: a value within that reach and
// farther than its error from the end lies on its side, a cluster of
// numerically equal values goes whole; count, below and ends_settled then
// say what was used.  To number the pairs, the solver runs on the
// interval widened by a margin δ on both sides, far above the pairs'
// residuals and small beside the gaps:
//   δ = max(1e-10, 1000·τ)·‖T‖∞,  τ = min(tol, 1e-9),
// at most 1e-6·‖T‖∞ whatever the tolerance.  The iteration runs with τ: a
// tolerance looser than 1e-9 is tightened to it.  The pairs' residuals
// follow the tolerance (up to about τ·‖T‖∞, measured on KMS and (2, −1)
// matrices), and the numbers need their 2-norm below δ/2; a margin that
// grew with a loose tolerance took in the spectrum instead (1000·0.1·‖T‖∞
// reaches past both ends: the restart limit, or every eigenvalue asked
// for), while from 1e-9 down the iteration costs about the same
// (kms:300:0.5 on [1.2, 1.3): 39 solves at 1e-9 and at 1e-4 alike, 77 at
// the default; 2493 solves at 1e-4 and a failure at 0.1 with the margin
// grown).  When a value comes back within δ of an end, two more counts
// number the window, each made in the margin at a point clear of every
// value returned (a count on the window's very end could contradict the
// solver within rounding), and the k-th pair of the window (ascending) is
// eigenvalue number (count below that point) − (values below it) + k.  When
// the solver cannot deliver the count, the answer is incomplete: the
// pairs it did find in [a, b) come back, ascending, with a status that
// says why.
//
// The methods: the restarted shift-and-invert Arnoldi iteration (dtsyeig,
// any order) or the split Lanczos iteration (dtsyeig_nlanc, even orders).
// An interval whose pairs would fill a Krylov space of the whole order (a
// whole spectrum of a small matrix) is solved densely instead (dsyevr by
// index on the n² entries of T, when they can be allocated), which is
// faster there and as accurate as dense LAPACK; orders 1 to 3 always are.
//
// The same request gives the same bits on every run and for any thread
// count: the random numbers of the call come from a stream restarted from
// the request's seed (the caller's generator is left as it was).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/views.hpp"
#include "symtoep/eigensolvers/dtsyeig.hpp"
#include "symtoep/eigensolvers/dtsyeig_nlanc.hpp"

namespace symtoep::eig_interval {

/// The iteration a request asks for.
enum class method : std::int32_t {
  arnoldi = 0,  ///< dtsyeig: restarted shift-and-invert Arnoldi with locking
  lanczos = 1,  ///< dtsyeig_nlanc: split Lanczos, even orders
};

/// What was used in the end (dense: the Krylov space would have been the
/// whole space, or the order is below 4).
enum class route : std::int32_t { arnoldi = 0, lanczos = 1, dense = 2 };

/// How a request ended.
enum class status : std::int32_t {
  complete = 0,       ///< every pair asked for came back (all of the count, or `wanted`)
  restart_limit,      ///< Arnoldi: maxit cycles ran first
  pairs_left_out,     ///< pairs whose residual stayed above the solver's bound were left out
  short_of_count,     ///< fewer pairs than asked for, for none of the reasons above or below
  no_shift,           ///< no shift was accepted (ill-conditioned or inaccurate factors)
  krylov_exhausted,   ///< Lanczos: the Krylov spaces reached their largest size first
  failed,             ///< a count could not be made, or the solver failed (message)
  bad_argument,       ///< the request is not one the driver takes (message)
};

/// The request's progress as it goes: the cycle (Arnoldi) or test step
/// (Lanczos) just ended, the pairs converged so far, the solves made.
using observer =
    std::function<void(std::int32_t iteration, std::int32_t converged, std::int64_t solves)>;

/// What is asked.
struct request {
  cdvec t;                  ///< first column of T, n ≥ 1 finite entries (any stride)
  /// The interval [a, b); −∞ (or eigen_toep::no_lower_end) for no lower
  /// end, +∞ (or no_upper_end) for no upper end; a ≤ b.
  double a = -std::numeric_limits<double>::infinity();
  double b = std::numeric_limits<double>::infinity();
  method how = method::arnoldi;
  /// Arnoldi: largest Krylov dimension (default: ncv_for(count), ≥ 1).
  std::optional<std::int32_t> ncv;
  /// Arnoldi: most restart cycles (default n, ≥ 0).
  std::optional<std::int32_t> maxit;
  /// Pairs wanted (default: all the interval holds; ≥ 1).  More than the
  /// interval holds asks for all of them; fewer returns the `wanted`
  /// nearest the shift, not numbered (first_index 0).
  std::optional<std::int64_t> wanted;
  /// Tolerance in (0, 1) (default: dtsyeig's 100·2⁻⁵² for Arnoldi,
  /// eigen_toep::lanczos_default_tol for Lanczos); the iteration runs
  /// with min(tol, 1e-9) (see the margin above).
  std::optional<double> tol;
  /// The interval's counts when the caller has them (a piece of a sliced
  /// spectrum: the slicing's, which neighbouring pieces share at their
  /// common end): eigenvalues below a, and in [a, b).  Given, both are used
  /// as they are: no count at the ends, nothing settled there.
  std::optional<std::int64_t> below, count;
  /// The window's lower end, below a − δ (default a − δ): a caller that
  /// tries a failed solve again moves it so that the shift moves.
  std::optional<double> window_low;
  /// The operator (T − σI)⁻¹ of the iterations (operator_choice.hpp): the
  /// Gohberg–Semencul form, the stored factor where the form is refused,
  /// by default; the factor alone for comparison.
  eigen_toep::shift_operator inverse = eigen_toep::shift_operator::gs;
  std::int32_t threads = 0;  ///< worker threads of the call (0: num_threads as it is)
  std::uint64_t seed = 1;    ///< the random stream of the call
  observer progress;         ///< told as the iteration goes (may be empty)
};

/// What came back.
struct result {
  status what = status::failed;
  /// What an incomplete status is about (none when complete): argument for
  /// bad_argument, restart_limit, no_shift, krylov_exhausted, left_out and
  /// short_of_count for theirs, and for failed the kind of what failed
  /// (memory, breakdown, untrusted counts, internal); a caller picks its
  /// exception or exit status by it.
  failure_kind kind = failure_kind::none;
  std::string message;          ///< why the status is not complete, in plain words
  route used = route::arnoldi;  ///< what computed the pairs
  /// The eigenvalues, ascending; vectors: n × values.size(), column-major,
  /// unit eigenvectors; residuals ‖T·v − λ·v‖₂ / ‖T‖∞ (the plain 2-norm
  /// when ‖T‖∞ = 0).
  std::vector<double> values, vectors, residuals;
  std::int64_t count = -1;       ///< eigenvalues in [a, b) by the counts (−1: no count made)
  std::int64_t below = 0;        ///< eigenvalues below a
  /// Number in T's spectrum (from 1) of values[0] when the pairs are
  /// numbered (complete, all of the count): below + 1; 0 otherwise.
  std::int64_t first_index = 0;
  /// Ends whose count was right to rounding only and was settled from the
  /// values there (count and below then tell the settled counts).
  std::int32_t ends_settled = 0;
  std::int32_t ncv = 0;          ///< Arnoldi: the Krylov dimension used
  double margin = 0;             ///< δ: how far the window reached beyond each end
  std::int32_t runs = 0;         ///< solver calls
  std::int32_t counts = 0;       ///< eigenvalue counts made
  std::int64_t solves = 0;       ///< solves of the iterations, shift tests included
  double time_counts = 0;        ///< seconds of the counts
  double time_solver = 0;        ///< seconds of the solver calls (or the dense solve)
  double time_residuals = 0;     ///< seconds of the residuals' products
  /// The last solver call's record (the one whose pairs came back).
  eigen_toep::dtsyeig_info arnoldi;
  eigen_toep::dtsyeig_nlanc_info lanczos;
};

/// The Krylov dimension for `count` eigenvalues: min(n, max(⌈5k/2⌉, k + 40))
/// (measured: below about twice the count the locking iteration restarts
/// many times, 20 to 90 solves a pair; from 2.5 times it ends in one cycle
/// at 2.2 to 2.3 solves a pair).
std::int32_t ncv_for(std::int64_t count, std::int64_t n) noexcept;

/// ncv_for's rule in words, for the fronts' help texts.
inline constexpr const char ncv_rule[] =
    "max(5k/2, k + 40) for the k eigenvalues of the interval, at most n";

/// The tolerance the iteration of a request runs with: min(tol, 1e-9)
/// (the method's default tolerance when none is given).
double iteration_tol(method how, std::optional<double> tol = std::nullopt) noexcept;

/// δ: how far the window of a request on T (first column t) with this
/// method and tolerance reaches beyond each end: max(1e-10, 1000·τ)·‖T‖∞,
/// τ = max(iteration_tol(how, tol), 2ε); at most 1e-6·‖T‖∞.
double window_margin(cdvec t, method how, std::optional<double> tol = std::nullopt) noexcept;

/// solve: the pairs of the request (see above).  Never writes a line:
/// everything it has to say is in the result.  The allocation failures of
/// the eigensolvers that end the process are theirs (dtsyeig,
/// dtsyeig_nlanc).  Holds the library lock: the random stream and the
/// solvers' process-wide records are set for the call.  The request's
/// threads go to every count, factor, solve and product of the call;
/// threadsnumber::num_threads is neither read (unless threads is 0) nor
/// changed.
result solve(const request& rq);

/// A short name of a status ("complete", "restart limit", …).
const char* status_name(status s) noexcept;

/// Which of a window's pairs belong to the piece [left, right) of T's
/// spectrum that holds n_in eigenvalues with n_below below it.
struct selection {
  enum class verdict { keep, need_counts, fail } what = verdict::fail;
  std::string reason;            ///< for fail
  std::size_t first = 0;         ///< keep: values[first … first + count − 1]
  std::size_t count = 0;
  std::int64_t first_index = 0;  ///< keep: number of values[first] in T's spectrum (from 1)
};

/// Counts of the window a piece was solved on.
struct window_counts {
  std::int64_t below = 0;   ///< eigenvalues below the window
  std::int64_t inside = 0;  ///< eigenvalues in the window
};

/// select_pairs: picks a piece's pairs out of a solver's answer on the
/// window [left − delta, right + delta).
///   values     (in) the m eigenvalues returned, ascending.
///   residuals  (in) m absolute residuals ‖T·v − λ·v‖₂ of the unit vectors.
///   left, right, n_below, n_in (in) the piece and its counts.
///   delta      (in) the window's margin, > 0.
///   counts     (in, optional) the window's counts.
/// Without counts: need_counts when a value lies within delta of an end;
/// keep the values in [left, right) when there are n_in of them; else fail.
/// With counts: fail unless m equals counts->inside; keep the values
/// numbered n_below + 1 … n_below + n_in.  Fails first when the residuals'
/// 2-norm is above delta/2 (each value must lie within delta/2 of an
/// eigenvalue of T for the numbers to hold).
selection select_pairs(const std::vector<double>& values, const std::vector<double>& residuals,
                       double left, double right, std::int64_t n_below, std::int64_t n_in,
                       double delta, const std::optional<window_counts>& counts = std::nullopt);

}  // namespace symtoep::eig_interval
