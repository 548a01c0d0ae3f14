#include "cores.hpp"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cpus.hpp"

namespace symtoep_mpi {

rank_threads node_threads(MPI_Comm world, liveness& alive) {
  rank_threads r;
  // What each rank tells the others: its host and its mask, which says
  // which ranks share CPUs; the mask's count is the one every front starts
  // from.
  struct where {
    char host[MPI_MAX_PROCESSOR_NAME];
    cpu_set_t mask;
  } mine{};
  int len = 0;
  MPI_Get_processor_name(mine.host, &len);
  if (sched_getaffinity(0, sizeof mine.mask, &mine.mask) != 0) CPU_ZERO(&mine.mask);
  r.cpus = symtoep_apps::affinity_cpus();
  int size = 1;
  MPI_Comm_size(world, &size);
  // One collective that does not block: a rank that never comes is
  // noticed (MPI_Comm_split_type would wait for it for ever).
  std::vector<where> all(static_cast<std::size_t>(size));
  MPI_Request req;
  MPI_Iallgather(&mine, sizeof mine, MPI_BYTE, all.data(), sizeof mine, MPI_BYTE, world, &req);
  alive.wait(req);
  r.sharing = 0;
  for (const where& w : all)
    if (std::strncmp(w.host, mine.host, sizeof mine.host) == 0 &&
        std::memcmp(&w.mask, &mine.mask, sizeof mine.mask) == 0)
      ++r.sharing;
  r.sharing = std::max(r.sharing, 1);
  r.threads = std::max(1, r.cpus / r.sharing);
  return r;
}

}  // namespace symtoep_mpi
