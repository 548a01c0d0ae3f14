#include "symtoep/common/failure.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "symtoep/common/library_lock.hpp"

namespace symtoep {

namespace {
// Read without the lock by whichever thread fails (a worker thread of a
// pool whose caller holds the lock); written only under the lock.
std::atomic<end_handler> current_handler{&default_end_handler};
std::atomic<line_sink> current_sink{&stdout_line_sink};

// `message` cut at max_line_text characters, NUL terminated, into `out`.
void copy_text(std::string_view message, char (&out)[max_line_text + 1]) noexcept {
  const std::size_t n = message.size() < max_line_text ? message.size() : max_line_text;
  std::memcpy(out, message.data(), n);
  out[n] = '\0';
}
}  // namespace

end_handler set_end_handler(end_handler h) noexcept {
  const library_guard hold;
  return current_handler.exchange(h != nullptr ? h : &default_end_handler);
}

end_handler current_end_handler() noexcept { return current_handler.load(); }

const char* kind_name(failure_kind kind) noexcept {
  switch (kind) {
    case failure_kind::none: return "none";
    case failure_kind::argument: return "argument";
    case failure_kind::memory: return "memory";
    case failure_kind::breakdown: return "numerical breakdown";
    case failure_kind::untrusted: return "untrusted result";
    case failure_kind::no_shift: return "no shift";
    case failure_kind::restart_limit: return "restart limit";
    case failure_kind::krylov_exhausted: return "Krylov spaces exhausted";
    case failure_kind::left_out: return "pairs left out";
    case failure_kind::short_of_count: return "short of the count";
    case failure_kind::back_end: return "transform back end";
    case failure_kind::internal: return "internal";
    case failure_kind::threads: return "threads";
    case failure_kind::precision: return "precision";
  }
  return "unknown";
}

void default_end_handler(end_kind form, failure_kind, const char* message) {
  std::fflush(stdout);
  if (form == end_kind::stop_message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
  }
  std::exit(1);
}

// The base gets an empty text, which a standard library keeps without
// allocating; the message lives in the object.
process_end::process_end(end_kind form, failure_kind kind, std::string_view message)
    : std::runtime_error(""), form_(form), failure_(kind) {
  copy_text(message, text_);
}

void throwing_end_handler(end_kind form, failure_kind kind, const char* message) {
  throw process_end(form, kind, message);
}

line_sink set_line_sink(line_sink s) noexcept {
  const library_guard hold;
  return current_sink.exchange(s != nullptr ? s : &stdout_line_sink);
}

void stdout_line_sink(failure_kind, const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}

void stderr_line_sink(failure_kind, const char* line) {
  std::fputs(line, stderr);
  std::fflush(stderr);
}

void end_process(end_kind form, failure_kind kind, std::string_view message) {
  char text[max_line_text + 1];
  copy_text(message, text);
  current_handler.load()(form, kind, text);
  // A handler that returns would let the caller run on with a failed state.
  std::fflush(stdout);
  std::abort();
}

void put_line(failure_kind kind, std::string_view text) {
  // Blank, at most max_line_text characters, newline, NUL.
  char line[max_line_text + 3];
  const std::size_t n = text.size() < max_line_text ? text.size() : max_line_text;
  line[0] = ' ';
  std::memcpy(line + 1, text.data(), n);
  line[n + 1] = '\n';
  line[n + 2] = '\0';
  current_sink.load()(kind, line);
}

}  // namespace symtoep
