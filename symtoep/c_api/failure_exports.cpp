// The end handler, the line sink and the last failure under their C names.
//
// A C handler cannot throw, so the library installs a C++ handler that calls
// it and, if it returns, throws process_end: the failure unwinds to the C
// entry (entry.hpp), which keeps the message and returns SYMTOEP_FAILED.
#include <atomic>
#include <cstring>

#include "symtoep/c_api/entry.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"

namespace {

using symtoep::end_kind;

// Read by whichever thread fails, written under the library lock.
std::atomic<symtoep_end_handler> c_handler{nullptr};
std::atomic<symtoep_line_sink> c_sink{nullptr};

void call_c_handler(end_kind kind, const char* message) {
  c_handler.load()(kind == end_kind::after_line ? SYMTOEP_END_AFTER_LINE
                                                : SYMTOEP_END_STOP_MESSAGE,
                   message);
  // It returned: the caller wants an error status, not the end.
  throw symtoep::process_end(kind, message);
}

void call_c_sink(const char* line) { c_sink.load()(line); }

// The calling thread's last failure, set by the entry it unwound to.
struct failure_record {
  bool failed = false;
  std::int32_t kind = 0;
  char message[symtoep::max_line_text + 1] = {};
};
thread_local failure_record last;

}  // namespace

namespace symtoep::c_api {

void clear_failure() noexcept { last.failed = false; }

void record_failure(end_kind kind, const char* message) noexcept {
  last.failed = true;
  last.kind = kind == end_kind::after_line ? SYMTOEP_END_AFTER_LINE : SYMTOEP_END_STOP_MESSAGE;
  std::strncpy(last.message, message, max_line_text);
  last.message[max_line_text] = '\0';
}

}  // namespace symtoep::c_api

extern "C" {

symtoep_end_handler symtoep_set_end_handler(symtoep_end_handler handler) {
  const symtoep::library_guard hold;
  const symtoep_end_handler previous = c_handler.exchange(handler);
  symtoep::set_end_handler(handler != nullptr ? &call_c_handler : nullptr);
  return previous;
}

void symtoep_return_on_failure(int32_t, const char*) {}

const char* symtoep_last_failure(int32_t* kind) {
  if (!last.failed) return nullptr;
  if (kind != nullptr) *kind = last.kind;
  return last.message;
}

symtoep_line_sink symtoep_set_line_sink(symtoep_line_sink sink) {
  const symtoep::library_guard hold;
  const symtoep_line_sink previous = c_sink.exchange(sink);
  symtoep::set_line_sink(sink != nullptr ? &call_c_sink : nullptr);
  return previous;
}

}  // extern "C"
