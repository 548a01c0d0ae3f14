#include "symtoep/common/library_lock.hpp"

#include <mutex>
#include <new>

namespace symtoep {

namespace {
// Made on first use and never destroyed: a routine may still run (a worker
// thread ending the process, a static destructor of the caller's) while the
// library's own statics are being torn down.
std::recursive_mutex& library_mutex() noexcept {
  alignas(std::recursive_mutex) static unsigned char storage[sizeof(std::recursive_mutex)];
  static std::recursive_mutex* const m = new (storage) std::recursive_mutex();
  return *m;
}
}  // namespace

library_guard::library_guard() noexcept { library_mutex().lock(); }
library_guard::~library_guard() { library_mutex().unlock(); }

}  // namespace symtoep
