// Internal: the one wrapper of every C entry point.
//
// A failure that ends the process goes through the end handler.  When the
// handler in place returns control (a C handler that returns, see
// symtoep.h) or throws (a C++ caller's handler), the failure unwinds as an
// exception, which must never reach a C caller's frames.  Every C entry
// runs its body through `guarded`: the exception stops there, its message
// is kept for symtoep_last_failure in the calling thread, and the entry
// returns its documented failure value.  Under the default handler nothing
// unwinds and the wrapper costs one store.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "symtoep/common/failure.hpp"

namespace symtoep::c_api {

/// Forgets the calling thread's last failure (each C entry starts so).
void clear_failure() noexcept;
/// Keeps `message`, its form and its kind as the calling thread's last
/// failure.
void record_failure(end_kind form, failure_kind kind, const char* message) noexcept;

/// Runs `body` for a C entry.  Returns its result, or `failed` (nothing for
/// a void entry) when a failure unwound out of it.
template <class R, class Body>
R guarded(R failed, Body&& body) noexcept {
  clear_failure();
  try {
    return std::forward<Body>(body)();
  } catch (const process_end& e) {
    record_failure(e.kind(), e.failure(), e.what());
  } catch (const std::bad_alloc&) {
    record_failure(end_kind::stop_message, failure_kind::memory, "out of memory");
  } catch (...) {
    record_failure(end_kind::stop_message, failure_kind::internal,
                   "unexpected exception inside the library");
  }
  return failed;
}

/// The same for an entry without a result.
template <class Body>
void guarded(Body&& body) noexcept {
  guarded(0, [&] {
    std::forward<Body>(body)();
    return 0;
  });
}

}  // namespace symtoep::c_api
