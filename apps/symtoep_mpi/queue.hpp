// The work queue: rank 0 holds the pieces, largest first, and hands the
// next one to whichever rank asks; a rank asks again with the result of its
// last piece, so a rank that finishes early takes more pieces.  A failed
// piece's replacements (its halves, or itself with a moved window) go to
// the back of the queue with new ids.  Rank 0's main thread keeps the
// queue; a thread of its own solves pieces there like any other rank.
//
// Messages: a piece travels as four doubles (id, parent, origin, 0)
// followed by its interval in the library's serialized form (ll_serialize:
// left, right, n_in, n_below, n_above), rebuilt with ll_add_serialized; a
// result as bytes.  Waiting ranks poll with short sleeps instead of MPI's
// busy wait, so that they leave their cores to the ranks still working,
// and every wait goes through the liveness watch (liveness.hpp): a rank
// that stops answering ends the job instead of hanging it.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <vector>

#include "liveness.hpp"
#include "piece.hpp"

namespace symtoep_mpi {

/// What one rank did.
struct rank_load {
  std::int32_t pieces = 0;
  std::int64_t eigenvalues = 0;
  double busy = 0;  ///< seconds spent solving pieces
  std::int64_t peak_memory = 0;  ///< the rank's peak memory (bytes) after its last piece
};

/// Everything the queue saw.
struct queue_outcome {
  std::vector<piece> pieces;          ///< every piece handed out, by id (pieces[id − 1])
  std::vector<piece_result> results;  ///< results[id − 1]
  std::vector<std::int32_t> solved_by;  ///< rank of each piece
  std::vector<rank_load> ranks;
  double seconds = 0;  ///< from the first piece handed out to the last result
};

/// Rank 0: hands out `pieces` (ids 1 … size, in the slicing's order) to
/// every rank of `world`, itself included (on a thread of its own, with
/// the library's thread count already set), until every piece and every
/// retry is solved, then tells every rank to stop.
queue_outcome run_queue(std::vector<piece> pieces, MPI_Comm world, const std::vector<double>& t,
                        const solve_settings& s, liveness& alive);

/// Ranks other than 0: asks rank 0 for pieces and solves them (beside the
/// main thread, which keeps beating) until told to stop.
void run_worker(MPI_Comm world, const std::vector<double>& t, const solve_settings& s,
                liveness& alive);

/// The piece message and back (the library's serialized interval form).
std::vector<double> encode_piece(const piece& p);
piece decode_piece(const std::vector<double>& msg);

/// The result message and back.
std::vector<char> encode_result(const piece_result& r);
piece_result decode_result(const std::vector<char>& msg);

}  // namespace symtoep_mpi
