// Makes large allocations fail on purpose: while an address_space_limit is
// alive, the process may map only `headroom` bytes more than it has now.
// Under AddressSanitizer and ThreadSanitizer a failed allocation must come
// back as null rather than end the run, hence the default options below
// (one test program per file includes this header once).
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
extern "C" __attribute__((used, visibility("default"))) const char* __tsan_default_options() {
  return "allocator_may_return_null=1";
}

namespace symtoep::testing {

class address_space_limit {
 public:
  explicit address_space_limit(std::uint64_t headroom) {
    ok_ = getrlimit(RLIMIT_AS, &saved_) == 0;
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const std::uint64_t now = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    rlimit lower = saved_;
    lower.rlim_cur = now + headroom;
    if (saved_.rlim_cur != RLIM_INFINITY && lower.rlim_cur > saved_.rlim_cur)
      lower.rlim_cur = saved_.rlim_cur;
    ok_ = ok_ && pages > 0 && setrlimit(RLIMIT_AS, &lower) == 0;
  }
  ~address_space_limit() {
    if (ok_) setrlimit(RLIMIT_AS, &saved_);
  }
  address_space_limit(const address_space_limit&) = delete;
  address_space_limit& operator=(const address_space_limit&) = delete;

  /// False when the limit could not be set (the test should then skip).
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

}  // namespace symtoep::testing
