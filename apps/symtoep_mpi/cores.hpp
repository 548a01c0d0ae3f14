// How many threads each rank runs, so that ranks × threads fits the cores.
#pragma once

#include <mpi.h>

#include <string>

namespace symtoep_mpi {

/// The threads of one rank.
struct rank_threads {
  int cpus = 1;      ///< CPUs this process may run on (its affinity mask)
  int sharing = 1;   ///< ranks on this node whose mask is the same
  int threads = 1;   ///< the library's threads: cpus / sharing, at least 1
};

/// Collective over `world`: each rank's CPUs and how many ranks of its node
/// share them.  Ranks bound to CPUs of their own (mpirun's default binding)
/// get those CPUs; unbound ranks (--bind-to none) split the node's.
rank_threads node_threads(MPI_Comm world);

/// Sets the BLAS's own thread count through the entry it exports
/// (openblas_set_num_threads, flexiblas_set_num_threads or
/// MKL_Set_Num_Threads, looked up at run time so that any BLAS links).
/// Returns the entry's name, or an empty text when the BLAS has none of
/// them (it then reads its own environment variable, e.g.
/// OPENBLAS_NUM_THREADS, when it loads).
std::string set_blas_threads(int k);

}  // namespace symtoep_mpi
