#include "memory_limit.hpp"

#include <malloc.h>
#include <sys/resource.h>

#include <initializer_list>

namespace symtoep_apps {

void fit_heaps_to_memory_limit() noexcept {
  bool limited = false;
  for (const int which : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit r{};
    limited = limited || (::getrlimit(which, &r) == 0 && r.rlim_cur != RLIM_INFINITY);
  }
  if (limited) ::mallopt(M_ARENA_MAX, 2);
}

}  // namespace symtoep_apps
