#include "cores.hpp"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cpus.hpp"

namespace symtoep_mpi {

rank_threads node_threads(MPI_Comm world) {
  rank_threads r;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // The mask itself tells which ranks share CPUs; its count is the one
  // every front starts from.
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) CPU_ZERO(&mask);
  r.cpus = symtoep_apps::affinity_cpus();
  // The ranks of this node, and their masks.
  MPI_Comm node;
  MPI_Comm_split_type(world, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
  int size = 1;
  MPI_Comm_size(node, &size);
  std::vector<unsigned char> all(sizeof mask * static_cast<std::size_t>(size));
  MPI_Allgather(&mask, sizeof mask, MPI_BYTE, all.data(), sizeof mask, MPI_BYTE, node);
  MPI_Comm_free(&node);
  r.sharing = 0;
  for (int k = 0; k < size; ++k)
    if (std::memcmp(all.data() + sizeof mask * static_cast<std::size_t>(k), &mask, sizeof mask) == 0)
      ++r.sharing;
  r.sharing = std::max(r.sharing, 1);
  r.threads = std::max(1, r.cpus / r.sharing);
  return r;
}

}  // namespace symtoep_mpi
