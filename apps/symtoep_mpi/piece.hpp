// One piece of a sliced spectrum, solved in one process by the library's
// interval driver (eig_interval::solve) with the slicing's counts, the
// eigenvectors' file, and — when the piece fails — the pieces to try
// instead.  No MPI here: the work queue (queue.hpp) moves pieces and
// results between processes.
//
// Ends.  The slicing hands out [left, right) with exact counts (n_below
// eigenvalues below left, n_in inside), which two neighbouring pieces share
// at their common end.  The driver solves each piece on a slightly widened
// window and keeps the pairs numbered n_below + 1 … n_below + n_in by
// their numbers in the spectrum, never by their values: an eigenvalue on
// (or within rounding of) a common end is kept by exactly one piece.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace symtoep_mpi {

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
  std::string inverse = "gs";       ///< the operator (T − σI)⁻¹: gs (the form) or factor
  std::optional<std::int32_t> ncv;  ///< arnoldi: fixed Krylov dimension (else per piece)
  std::optional<std::int32_t> maxit;
  std::optional<double> tol;
  double residual_limit = 1e-12;    ///< largest ‖T·v − λ·v‖₂/‖T‖∞ a piece may return
  std::string vectors_dir;          ///< empty: no eigenvector files
  std::uint64_t seed = 1;           ///< the random generator restarts from it per piece
  std::int32_t fail_piece = 0;      ///< test fault: the first solve of this piece fails
  std::int32_t threads = 1;         ///< this rank's threads for a piece's counts and solves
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
  std::string operator_used;     ///< the operator of the last solver call (gs, factor)
  bool fallback = false;         ///< the form was refused and the factor served
  std::int64_t peak_memory = 0;  ///< the solving process's peak memory (bytes) when done
  std::vector<piece> retry;      ///< failed first attempt: what to solve instead (ids 0)
};

/// solve_piece: the pairs of piece p of T (first column t, order n ≥ 4) by
/// eig_interval::solve with the piece's counts (a piece moved after a
/// failure is solved on a window whose lower end lies further out, so that
/// the solver's shift moves), its random stream from the settings' seed
/// and the piece's id, so that the result does not depend on which process
/// solves which piece.  A piece whose driver status is not complete fails,
/// and so does one that returns a pair whose relative residual is above
/// the settings' limit (the factor of T − σI behind the iteration was not
/// accurate enough; another shift gives another factor).  A piece that
/// fails on its first attempt gets, in `retry`, its two halves (one count
/// at the midpoint; empty halves dropped) or, when it cannot be halved
/// (one eigenvalue, or narrower than two margins), itself to be solved
/// with a moved window.  Eigenvectors go to <vectors_dir>/piece_<id>.npy.
/// Nothing is printed.
piece_result solve_piece(const std::vector<double>& t, const piece& p, const solve_settings& s);

/// Eigenvalues of T below sigma, by a count plan on `threads` threads.
/// Throws std::runtime_error when no count can be made.
std::int64_t count_below(const std::vector<double>& t, double sigma, std::int32_t threads);

/// The name of piece id's eigenvector file: piece_<id, 4 digits or more>.npy.
std::string vectors_file_name(std::int32_t id);

}  // namespace symtoep_mpi
