// The end handler, the line sink and the last failure under their C names.
//
// A C handler cannot throw, so the library installs a C++ handler that calls
// it and, if it returns, throws process_end: the failure unwinds to the C
// entry (entry.hpp), which keeps the message and returns SYMTOEP_FAILED.
// The C handler and sink keep their one-kind signatures; the kind of what
// they are called for is the calling thread's, for symtoep_line_kind.
#include <atomic>
#include <cstring>

#include "symtoep/c_api/entry.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"

namespace {

using symtoep::end_kind;
using symtoep::failure_kind;

// Read by whichever thread fails, written under the library lock.
std::atomic<symtoep_end_handler> c_handler{nullptr};
std::atomic<symtoep_line_sink> c_sink{nullptr};

// The kind of the line or failure the C sink or handler is running for in
// this thread (none outside them), set for each call and restored after it.
thread_local std::int32_t delivering = SYMTOEP_KIND_NONE;

struct delivering_kind {
  std::int32_t previous = delivering;
  explicit delivering_kind(failure_kind kind) { delivering = static_cast<std::int32_t>(kind); }
  ~delivering_kind() { delivering = previous; }
  delivering_kind(const delivering_kind&) = delete;
  delivering_kind& operator=(const delivering_kind&) = delete;
};

// The C face's kinds are the library's own values.
constexpr bool same(std::int32_t c, failure_kind k) { return c == static_cast<std::int32_t>(k); }
static_assert(same(SYMTOEP_KIND_NONE, failure_kind::none) &&
              same(SYMTOEP_KIND_ARGUMENT, failure_kind::argument) &&
              same(SYMTOEP_KIND_MEMORY, failure_kind::memory) &&
              same(SYMTOEP_KIND_BREAKDOWN, failure_kind::breakdown) &&
              same(SYMTOEP_KIND_UNTRUSTED, failure_kind::untrusted) &&
              same(SYMTOEP_KIND_NO_SHIFT, failure_kind::no_shift) &&
              same(SYMTOEP_KIND_RESTART_LIMIT, failure_kind::restart_limit) &&
              same(SYMTOEP_KIND_KRYLOV_EXHAUSTED, failure_kind::krylov_exhausted) &&
              same(SYMTOEP_KIND_LEFT_OUT, failure_kind::left_out) &&
              same(SYMTOEP_KIND_SHORT_OF_COUNT, failure_kind::short_of_count) &&
              same(SYMTOEP_KIND_BACK_END, failure_kind::back_end) &&
              same(SYMTOEP_KIND_INTERNAL, failure_kind::internal) &&
              same(SYMTOEP_KIND_THREADS, failure_kind::threads) &&
              same(SYMTOEP_KIND_PRECISION, failure_kind::precision));

std::int32_t form_of(end_kind form) {
  return form == end_kind::after_line ? SYMTOEP_END_AFTER_LINE : SYMTOEP_END_STOP_MESSAGE;
}

void call_c_handler(end_kind form, failure_kind kind, const char* message) {
  {
    const delivering_kind now(kind);
    c_handler.load()(form_of(form), message);
  }
  // It returned: the caller wants an error status, not the end.
  throw symtoep::process_end(form, kind, message);
}

void call_c_sink(failure_kind kind, const char* line) {
  const delivering_kind now(kind);
  c_sink.load()(line);
}

// The calling thread's last failure, set by the entry it unwound to.
struct failure_record {
  bool failed = false;
  std::int32_t form = 0;
  std::int32_t kind = SYMTOEP_KIND_NONE;
  char message[symtoep::max_line_text + 1] = {};
};
thread_local failure_record last;

}  // namespace

namespace symtoep::c_api {

void clear_failure() noexcept {
  last.failed = false;
  last.kind = SYMTOEP_KIND_NONE;
}

void record_failure(end_kind form, failure_kind kind, const char* message) noexcept {
  last.failed = true;
  last.form = form_of(form);
  last.kind = static_cast<std::int32_t>(kind);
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

const char* symtoep_last_failure(int32_t* form) {
  if (!last.failed) return nullptr;
  if (form != nullptr) *form = last.form;
  return last.message;
}

int32_t symtoep_last_failure_kind(void) { return last.failed ? last.kind : SYMTOEP_KIND_NONE; }

int32_t symtoep_line_kind(void) { return delivering; }

const char* symtoep_kind_name(int32_t kind) {
  return symtoep::kind_name(static_cast<failure_kind>(kind));
}

symtoep_line_sink symtoep_set_line_sink(symtoep_line_sink sink) {
  const symtoep::library_guard hold;
  const symtoep_line_sink previous = c_sink.exchange(sink);
  symtoep::set_line_sink(sink != nullptr ? &call_c_sink : nullptr);
  return previous;
}

}  // extern "C"
