// The library's four ways of reporting a failure.
//
//  1. a line on standard output, then the end of the process without a stop
//     message                                   — fail_line(...)
//  2. the end of the process with a stop message — stop(...)
//  3. a line on standard output, then the routine returns — write_line(...)
//  4. a returned status (0 or a count for success, small negative values for
//     the listed failures)                      — plain return values
//
// Every line begins with a single blank.  A message followed by a value is
// written as the text, the value and the closing text on one line:
//   write_line("Error in tasks allocation( status = ", status, ")")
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
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace symtoep {

/// How the process is being ended.
enum class end_kind {
  after_line,    ///< the message line was already written to the sink
  stop_message,  ///< the message is the stop message, not yet written
};

/// Handler that ends the process.  It must not return: if it does, the
/// library aborts.  `message` is the line's text (without the leading
/// blank) or the stop message.  It runs in the thread that failed, which
/// may be a worker thread of a threaded kernel.
using end_handler = void (*)(end_kind kind, const char* message);

/// Installs `h` (null restores the default) and returns the previous handler.
/// Takes the library lock (common/library_lock.hpp): it waits for calls in
/// progress in other threads.
end_handler set_end_handler(end_handler h) noexcept;

/// The handler in place (the default when none was installed).
end_handler current_end_handler() noexcept;

/// The default handler: writes a stop message to standard error, then
/// calls std::exit(1).
void default_end_handler(end_kind kind, const char* message);

/// Longest text of a line, of a stop message and of a process_end message;
/// longer texts are cut there.
inline constexpr std::size_t max_line_text = 480;

/// Exception thrown by throwing_end_handler.  It holds its message in
/// itself: making one never allocates.
class process_end : public std::runtime_error {
 public:
  process_end(end_kind kind, std::string_view message);
  const char* what() const noexcept override { return text_; }
  end_kind kind() const noexcept { return kind_; }

 private:
  end_kind kind_;
  char text_[max_line_text + 1];
};

/// A handler that throws process_end; for bindings and tests.
[[noreturn]] void throwing_end_handler(end_kind kind, const char* message);

/// Receiver of the diagnostic lines.  `line` is the whole line, NUL
/// terminated: the leading blank, the text and the closing newline.  It runs
/// in the thread that writes the line (possibly a worker thread, while the
/// others wait for it), returns without throwing, and must not call a
/// routine that takes the library lock.
using line_sink = void (*)(const char* line);

/// Installs `s` (null restores standard output) and returns the previous
/// sink.  Takes the library lock, as set_end_handler does.
line_sink set_line_sink(line_sink s) noexcept;

/// The default sink: the line to standard output, flushed.
void stdout_line_sink(const char* line);
/// The line to standard error.
void stderr_line_sink(const char* line);

/// Ends the process through the installed handler.
[[noreturn]] void end_process(end_kind kind, std::string_view message);

/// Sends " " + text + "\n" to the sink as one line.
void put_line(std::string_view text);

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

/// Form 3: writes the line made of `args` and returns to the caller.
template <class... Args>
void write_line(const Args&... args) {
  put_line(detail::make_text(args...).view());
}

/// Form 1: writes the line made of `args`, then ends the process.
template <class... Args>
[[noreturn]] void fail_line(const Args&... args) {
  const detail::line_text text = detail::make_text(args...);
  put_line(text.view());
  end_process(end_kind::after_line, text.view());
}

/// Form 2: ends the process with the stop message `message`.
[[noreturn]] inline void stop(std::string_view message) {
  end_process(end_kind::stop_message, message);
}

}  // namespace symtoep
