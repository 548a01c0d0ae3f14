// The library's four ways of reporting a failure.
//
//  1. a line on standard output, then the end of the process without a stop
//     message                                   — fail_line(kind, ...)
//  2. the end of the process with a stop message — stop(kind, ...)
//  3. a line on standard output, then the routine returns — write_line(kind, ...)
//  4. a returned status (0 or a count for success, small negative values for
//     the listed failures)                      — plain return values
//
// Every line begins with a single blank.  A message followed by a value is
// written as the text, the value and the closing text on one line:
//   write_line(failure_kind::memory, "Error in tasks allocation( status = ", status, ")")
//
// Every line and every end carries its kind (failure_kind): what it is
// about, beside the words it prints.  Callers decide what happened from the
// kind — an exception class, an exit status, a warning — and show the
// words; the words stay as they are, and no caller needs to read them.
//
// Lines go to one replaceable sink, standard output by default: a program
// whose standard output carries data (JSON, a table) sends them to standard
// error instead.
//
// Ending the process goes through one replaceable handler.  The default
// writes the stop message (if any) to standard error and exits with status 1,
// so a process ended on a failure never reports success.  Bindings and tests
// install a handler that throws instead; the library keeps its workspace in
// RAII holders so that such an exception releases everything on its way out,
// and the threaded kernels carry an exception raised in a worker thread to
// the thread that called them.  C callers reach the handler through
// symtoep/c_api/symtoep.h, where a handler that returns makes the failing
// routine's C entry return an error status.
//
// Nothing on these paths allocates: a line is formatted into a fixed buffer
// (its text cut at max_line_text characters), so that a failure reported
// because the heap is exhausted still reaches its sink and its handler.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace symtoep {

/// How the process is being ended (the form of the failure).
enum class end_kind {
  after_line,    ///< the message line was already written to the sink
  stop_message,  ///< the message is the stop message, not yet written
};

/// What a failure is about, in whichever form it is reported: every line
/// and every end carries one, and so does a status that says more than a
/// number (the interval driver's).  The values are those of the C face's
/// SYMTOEP_KIND_* (symtoep/c_api/symtoep.h) and never change.
enum class failure_kind : std::int32_t {
  none = 0,              ///< no failure (what a call that did not fail reports)
  argument = 1,          ///< an argument the routine does not take: a size or
                         ///< dimension, a value out of its range, a non-finite
                         ///< entry, an order or option it does not handle, a
                         ///< call out of its sequence
  memory = 2,            ///< workspace, a plan, a table or a record could not
                         ///< be allocated
  breakdown = 3,         ///< a numerical breakdown: a count, a Schur form, a
                         ///< tridiagonal eigenproblem or the Lanczos
                         ///< coefficients failed
  untrusted = 4,         ///< a result was made but cannot be trusted (a count
                         ///< whose pivots' signs are not sure, counts that
                         ///< disagree)
  no_shift = 5,          ///< no eigenvalue shift was accepted
  restart_limit = 6,     ///< the restart limit stopped the iteration first
  krylov_exhausted = 7,  ///< the Krylov spaces reached their largest size
                         ///< before the pairs converged
  left_out = 8,          ///< eigenpairs found were left out: their residual
                         ///< stayed above the solver's bound
  short_of_count = 9,    ///< fewer eigenpairs than the interval's count, for
                         ///< none of the reasons above
  back_end = 10,         ///< the transform back end failed (other than for
                         ///< want of memory)
  internal = 11,         ///< an inconsistency inside the library
  threads = 12,          ///< a worker thread could not be started or joined;
                         ///< the call went on with the others
  precision = 13,        ///< the result may have lost precision; the call went on
};

/// A short name of the kind ("argument", "memory", "numerical breakdown",
/// …); "unknown" for a value outside the list.
const char* kind_name(failure_kind kind) noexcept;

/// True for the kinds after which the call went on to its result (threads,
/// precision): a line of such a kind is a warning, not a failure.
constexpr bool is_warning(failure_kind kind) noexcept {
  return kind == failure_kind::threads || kind == failure_kind::precision;
}

/// Handler that ends the process.  It must not return: if it does, the
/// library aborts.  `form` says whether the line was written; `kind` is what
/// the failure is about; `message` is the line's text (without the leading
/// blank) or the stop message.  It runs in the thread that failed, which
/// may be a worker thread of a threaded kernel.
using end_handler = void (*)(end_kind form, failure_kind kind, const char* message);

/// Installs `h` (null restores the default) and returns the previous handler.
/// Takes the library lock (common/library_lock.hpp): it waits for calls in
/// progress in other threads.
end_handler set_end_handler(end_handler h) noexcept;

/// The handler in place (the default when none was installed).
end_handler current_end_handler() noexcept;

/// The default handler: writes a stop message to standard error, then
/// calls std::exit(1).
void default_end_handler(end_kind form, failure_kind kind, const char* message);

/// Longest text of a line, of a stop message and of a process_end message;
/// longer texts are cut there.
inline constexpr std::size_t max_line_text = 480;

/// Exception thrown by throwing_end_handler.  It holds its message in
/// itself: making one never allocates.
class process_end : public std::runtime_error {
 public:
  process_end(end_kind form, failure_kind kind, std::string_view message);
  const char* what() const noexcept override { return text_; }
  /// The form: after its line, or with a stop message.
  end_kind kind() const noexcept { return form_; }
  /// What the failure is about.
  failure_kind failure() const noexcept { return failure_; }

 private:
  end_kind form_;
  failure_kind failure_;
  char text_[max_line_text + 1];
};

/// A handler that throws process_end; for bindings and tests.
[[noreturn]] void throwing_end_handler(end_kind form, failure_kind kind, const char* message);

/// Receiver of the diagnostic lines.  `kind` is what the line is about;
/// `line` is the whole line, NUL terminated: the leading blank, the text and
/// the closing newline.  It runs in the thread that writes the line
/// (possibly a worker thread, while the others wait for it), returns
/// without throwing, and must not call a routine that takes the library
/// lock.
using line_sink = void (*)(failure_kind kind, const char* line);

/// Installs `s` (null restores standard output) and returns the previous
/// sink.  Takes the library lock, as set_end_handler does.
line_sink set_line_sink(line_sink s) noexcept;

/// The default sink: the line to standard output, flushed.
void stdout_line_sink(failure_kind kind, const char* line);
/// The line to standard error.
void stderr_line_sink(failure_kind kind, const char* line);

/// Ends the process through the installed handler.
[[noreturn]] void end_process(end_kind form, failure_kind kind, std::string_view message);

/// Sends " " + text + "\n" to the sink as one line of that kind.
void put_line(failure_kind kind, std::string_view text);

namespace detail {

/// The text of one line, built from the pieces of a message in a fixed
/// buffer; what does not fit is dropped.  Numbers are written as a stream
/// with precision 17 writes them.
class line_text {
 public:
  void add(const char* s) noexcept { add(std::string_view(s != nullptr ? s : "")); }
  void add(std::string_view s) noexcept {
    const std::size_t n = s.size() < max_line_text - size_ ? s.size() : max_line_text - size_;
    std::memcpy(data_ + size_, s.data(), n);
    size_ += n;
  }
  template <class T>
    requires std::is_integral_v<T>
  void add(T v) noexcept {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    add(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
  }
  template <class T>
    requires std::is_floating_point_v<T>
  void add(T v) noexcept {
    char digits[40];
    const auto r = std::to_chars(digits, digits + sizeof digits, static_cast<double>(v),
                                 std::chars_format::general, 17);
    add(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
  }
  std::string_view view() const noexcept { return {data_, size_}; }

 private:
  char data_[max_line_text];
  std::size_t size_ = 0;
};

template <class... Args>
line_text make_text(const Args&... args) noexcept {
  line_text t;
  (t.add(args), ...);
  return t;
}

}  // namespace detail

/// Form 3: writes the line made of `args`, of that kind, and returns to the
/// caller.
template <class... Args>
void write_line(failure_kind kind, const Args&... args) {
  put_line(kind, detail::make_text(args...).view());
}

/// Form 1: writes the line made of `args`, then ends the process.
template <class... Args>
[[noreturn]] void fail_line(failure_kind kind, const Args&... args) {
  const detail::line_text text = detail::make_text(args...);
  put_line(kind, text.view());
  end_process(end_kind::after_line, kind, text.view());
}

/// Form 2: ends the process with the stop message `message`.
[[noreturn]] inline void stop(failure_kind kind, std::string_view message) {
  end_process(end_kind::stop_message, kind, message);
}

}  // namespace symtoep
