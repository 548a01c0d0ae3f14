// Replaces the global operator new of a test program so that a test can
// count allocations and make them fail.  Include it in exactly one source
// file of a test program: it defines the replacement operators.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace symtoep::testing {

namespace failing_new_detail {
inline std::atomic<bool> armed{false};
inline std::atomic<long> allowed{0};
inline std::atomic<long> requests{0};

inline void* allocate(std::size_t size) noexcept {
  if (armed.load()) {
    requests.fetch_add(1);
    if (allowed.fetch_sub(1) <= 0) return nullptr;
  }
  return std::malloc(size != 0 ? size : 1);
}
}  // namespace failing_new_detail

/// While alive, operator new grants `allowed` more requests and fails
/// every later one (throwing forms throw std::bad_alloc, nothrow forms give
/// null).  requests() counts what was asked meanwhile.
class allocation_limit {
 public:
  explicit allocation_limit(long allowed) {
    failing_new_detail::allowed.store(allowed);
    failing_new_detail::requests.store(0);
    failing_new_detail::armed.store(true);
  }
  ~allocation_limit() { failing_new_detail::armed.store(false); }
  allocation_limit(const allocation_limit&) = delete;
  allocation_limit& operator=(const allocation_limit&) = delete;
  static long requests() { return failing_new_detail::requests.load(); }
};

}  // namespace symtoep::testing

// Kept out of line: the compiler must not pair an inlined free() with a
// call of operator new.
[[gnu::noinline]] void* operator new(std::size_t size) {
  void* p = symtoep::testing::failing_new_detail::allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
  void* p = symtoep::testing::failing_new_detail::allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return symtoep::testing::failing_new_detail::allocate(size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return symtoep::testing::failing_new_detail::allocate(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
