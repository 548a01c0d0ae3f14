#include "cpus.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace symtoep_apps {

int affinity_cpus() noexcept {
  // A mask for up to 8192 CPUs: sched_getaffinity fails with EINVAL when the
  // kernel's mask is larger than the one given.
  constexpr int most = 8192;
  cpu_set_t* mask = CPU_ALLOC(most);
  int cpus = 0;
  if (mask != nullptr) {
    const std::size_t bytes = CPU_ALLOC_SIZE(most);
    CPU_ZERO_S(bytes, mask);
    if (sched_getaffinity(0, bytes, mask) == 0) cpus = CPU_COUNT_S(bytes, mask);
    CPU_FREE(mask);
  }
  if (cpus < 1) cpus = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return cpus;
}

}  // namespace symtoep_apps
