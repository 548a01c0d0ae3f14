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
// Ending the process goes through one replaceable handler.  The default
// writes the stop message (if any) to standard error and exits with status 1,
// so a process ended on a failure never reports success.  Bindings and tests
// install a handler that throws instead; the library keeps its workspace in
// RAII holders so that such an exception releases everything on its way out.
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace symtoep {

/// How the process is being ended.
enum class end_kind {
  after_line,    ///< the message line was already written to standard output
  stop_message,  ///< the message is the stop message, not yet written
};

/// Handler that ends the process.  It must not return: if it does, the
/// library aborts.  `message` is the line's text (without the leading
/// blank) or the stop message.
using end_handler = void (*)(end_kind kind, const char* message);

/// Installs `h` (null restores the default) and returns the previous handler.
end_handler set_end_handler(end_handler h) noexcept;

/// The default handler: writes a stop message to standard error, then
/// calls std::exit(1).
void default_end_handler(end_kind kind, const char* message);

/// Exception thrown by throwing_end_handler.
class process_end : public std::runtime_error {
 public:
  process_end(end_kind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  end_kind kind() const noexcept { return kind_; }

 private:
  end_kind kind_;
};

/// A handler that throws process_end; for bindings and tests.
[[noreturn]] void throwing_end_handler(end_kind kind, const char* message);

/// Ends the process through the installed handler.
[[noreturn]] void end_process(end_kind kind, std::string_view message);

/// Writes " " + text + "\n" to standard output as one write, then flushes.
void put_line(std::string_view text);

namespace detail {
template <class... Args>
std::string concat(const Args&... args) {
  std::ostringstream os;
  os.precision(17);
  (os << ... << args);
  return os.str();
}
}  // namespace detail

/// Form 3: writes the line made of `args` and returns to the caller.
template <class... Args>
void write_line(const Args&... args) {
  put_line(detail::concat(args...));
}

/// Form 1: writes the line made of `args`, then ends the process.
template <class... Args>
[[noreturn]] void fail_line(const Args&... args) {
  const std::string text = detail::concat(args...);
  put_line(text);
  end_process(end_kind::after_line, text);
}

/// Form 2: ends the process with the stop message `message`.
[[noreturn]] inline void stop(std::string_view message) {
  end_process(end_kind::stop_message, message);
}

}  // namespace symtoep
