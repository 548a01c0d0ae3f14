#include "memory_limit.hpp"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <initializer_list>

namespace symtoep_apps {

void fit_heaps_to_memory_limit() noexcept {
  bool limited = false;
  for (const int which : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit r{};
    limited = limited || (::getrlimit(which, &r) == 0 && r.rlim_cur != RLIM_INFINITY);
  }
  if (!limited) return;
  // One heap: a second one reserves 64 MiB at once, and whether a thread
  // makes it depends on the moment the threads meet in malloc, so that the
  // same slice answered or ran out under the same 128 MB limit.
  ::mallopt(M_ARENA_MAX, 1);
  // Under an address-space limit the threads' stacks come out of it too
  // (15 of 8 MiB took most of 128 MB, and a slice that ran on the few
  // threads 64 MB let start failed for its transforms' memory at 96–192
  // MB): a stack of 1/128 of the limit, at least 256 KiB (the library's
  // workers keep their arrays on the heap; the transforms' own scratch on
  // the stack is at most 64 KiB), at most the usual one.
  rlimit as{};
  if (::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return;
  pthread_attr_t attr;
  if (::pthread_getattr_default_np(&attr) != 0) return;
  std::size_t usual = 0;
  if (::pthread_attr_getstacksize(&attr, &usual) == 0) {
    const std::size_t wanted =
        std::max<std::size_t>(std::size_t{256} << 10, static_cast<std::size_t>(as.rlim_cur / 128));
    if (wanted < usual && ::pthread_attr_setstacksize(&attr, wanted) == 0)
      ::pthread_setattr_default_np(&attr);
  }
  ::pthread_attr_destroy(&attr);
}

}  // namespace symtoep_apps
