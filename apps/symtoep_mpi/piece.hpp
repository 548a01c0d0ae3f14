// One piece of a sliced spectrum, solved in one process: the eigensolver
// run on a slightly widened window around the piece, the pairs that belong
// to the piece picked out of what came back, their residuals, the
// eigenvectors' file, and — when the piece fails — the pieces to try
// instead.  No MPI here: the work queue (queue.hpp) moves pieces and
// results between processes.
//
// Ends.  The slicing hands out [left, right) with exact counts (n_below
// eigenvalues below left, n_in inside); the Arnoldi solver takes (a, b],
// the split Lanczos one [a, b).  A computed eigenvalue carries an error of
// about its residual, so one on (or within that error of) a common end
// could be kept by both neighbours or by neither if pairs were picked by
// value.  Each piece is therefore solved on the window widened by a margin
// δ on both sides (δ = margin_factor·‖T‖∞, far above the residuals and
// small beside the gaps), and:
//   - when no value lies within δ of an end, the values inside [left,
//     right) are the piece's, and there must be exactly n_in of them;
//   - otherwise two counts give c, the eigenvalues below the window, and
//     w, those inside it; the solver must have returned w pairs, the k-th
//     (ascending) is eigenvalue number c + k of T, and the piece keeps the
//     numbers n_below + 1 … n_below + n_in, which no other piece keeps.
// Either way the pairs' residuals (as one block) must lie below δ/2, so
// that each value is within δ/2 of an eigenvalue of T.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace symtoep_mpi {

/// Margin of the widened windows, relative to ‖T‖∞.
inline constexpr double margin_factor = 1e-10;

/// How a piece came to be.
enum class origin : std::int32_t {
  sliced = 0,  ///< a piece of the slicing
  half = 1,    ///< a half of a failed piece, split at its midpoint
  moved = 2,   ///< a failed piece again, its window moved so the shift moves
};

/// A piece [left, right) with the slicing's counts.
struct piece {
  std::int32_t id = 0;      ///< 1, 2, … in the slicing's order; retries after them
  std::int32_t parent = 0;  ///< the piece it replaces (0: none)
  origin from = origin::sliced;
  double left = 0, right = 0;
  std::int32_t n_in = 0, n_below = 0, n_above = 0;
};

/// How every piece is solved (the same on every process).
struct solve_settings {
  std::string method = "arnoldi";   ///< arnoldi (dtsyeig) or lanczos (dtsyeig_nlanc)
  std::optional<std::int32_t> ncv;  ///< arnoldi: fixed Krylov dimension (else per piece)
  std::optional<std::int32_t> maxit;
  std::optional<double> tol;
  double residual_limit = 1e-12;    ///< largest ‖T·v − λ·v‖₂/‖T‖∞ a piece may return
  std::string vectors_dir;          ///< empty: no eigenvector files
  std::uint64_t seed = 1;           ///< the random generator restarts from it per piece
  std::int32_t fail_piece = 0;      ///< test fault: the first solve of this piece fails
};

/// What became of a piece.
struct piece_result {
  std::int32_t id = 0;
  bool ok = false;               ///< every eigenvalue of the piece found, once
  std::string reason;            ///< why not (empty when ok)
  std::int64_t first_index = 0;  ///< number of values[0] in T's spectrum (1-based)
  std::vector<double> values;    ///< the piece's eigenvalues, ascending
  std::vector<double> residuals; ///< ‖T·v − λ·v‖₂/‖T‖∞ of each
  std::string file;              ///< eigenvector file (empty: none written)
  std::string file_error;        ///< why the file could not be written
  double seconds = 0;            ///< busy time, counts and file included
  std::int64_t solves = 0;       ///< solves of the iterations (shift tests included)
  std::int32_t runs = 0;         ///< eigensolver calls
  std::int32_t counts = 0;       ///< eigenvalue counts made
  std::vector<piece> retry;      ///< failed first attempt: what to solve instead (ids 0)
};

/// Which of the pairs a solver returned belong to a piece.
struct selection {
  enum class verdict { keep, need_counts, fail } what = verdict::fail;
  std::string reason;         ///< for fail
  std::size_t first = 0;      ///< keep: values[first … first + count − 1]
  std::size_t count = 0;
  std::int64_t first_index = 0;  ///< keep: number of values[first] in T's spectrum
};

/// Counts of the window a piece was solved on.
struct window_counts {
  std::int64_t below = 0;   ///< eigenvalues below the window
  std::int64_t inside = 0;  ///< eigenvalues in the window
};

/// select_pairs: picks the piece's pairs out of a solver's answer.
///   values     (in) the m eigenvalues returned, ascending.
///   residuals  (in) m absolute residuals ‖T·v − λ·v‖₂ of the unit vectors.
///   p          (in) the piece (left, right, n_below, n_in are read).
///   delta      (in) the window's margin, > 0.
///   counts     (in, optional) the window's counts.
/// Without counts: need_counts when a value lies within delta of an end;
/// keep the values in [left, right) when there are n_in of them; else fail.
/// With counts: fail unless m equals counts->inside; keep the values
/// numbered n_below + 1 … n_below + n_in.  Fails first when the residuals'
/// 2-norm is above delta/2.
selection select_pairs(const std::vector<double>& values, const std::vector<double>& residuals,
                       const piece& p, double delta,
                       const std::optional<window_counts>& counts = std::nullopt);

/// solve_piece: the pairs of piece p of T (first column t, order n ≥ 4).
/// Solves on the window around p (see above; a piece moved after a failure
/// is solved on a window whose lower end lies further out, so that the
/// solver's shift, its midpoint, moves), with the random generator started
/// afresh from the settings' seed and the piece's id, so that the result
/// does not depend on which process solves which piece.  When the
/// solver's answer does not fit the window's counts, the solver runs once
/// more asking for as many pairs as the window holds.  A piece that still
/// returns a pair whose relative residual is above the settings' limit
/// fails too (the factor of T − σI behind the iteration was not accurate
/// enough; another shift gives another factor).  A piece that
/// fails on its first attempt gets, in `retry`, its two halves (one count
/// at the midpoint; empty halves dropped) or, when it cannot be halved
/// (one eigenvalue, or narrower than two margins), itself to be solved
/// with a moved window.  Eigenvectors go to <vectors_dir>/piece_<id>.npy.
/// Library lines are gathered into the reason; nothing is printed.
piece_result solve_piece(const std::vector<double>& t, const piece& p, const solve_settings& s);

/// Eigenvalues of T below sigma (toeplitz_cauchy::dtsysv_neg_below).
/// Throws std::runtime_error when no count can be made.
std::int64_t count_below(const std::vector<double>& t, double sigma);

/// The name of piece id's eigenvector file: piece_<id, 4 digits or more>.npy.
std::string vectors_file_name(std::int32_t id);

}  // namespace symtoep_mpi
