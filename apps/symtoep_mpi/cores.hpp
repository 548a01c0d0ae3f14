// How many threads each rank runs, so that ranks × threads fits the cores.
#pragma once

#include <mpi.h>

#include "liveness.hpp"

namespace symtoep_mpi {

/// The threads of one rank.
struct rank_threads {
  int cpus = 1;      ///< CPUs this process may run on (its affinity mask)
  int sharing = 1;   ///< ranks on this node whose mask is the same
  int threads = 1;   ///< the library's threads: cpus / sharing, at least 1
};

/// Collective over `world` (its wait watched by `alive`): each rank's CPUs
/// and how many ranks of its node share them.  Ranks bound to CPUs of
/// their own (mpirun's default binding) get those CPUs; unbound ranks
/// (--bind-to none) split the node's.  A node is a host name.
rank_threads node_threads(MPI_Comm world, liveness& alive);

}  // namespace symtoep_mpi
