// The library's diagnostic lines while a program runs.  They are kept, not
// written at once: a run that succeeds shows them on standard error at its
// end, each distinct line once with how often it came (a count on 15
// threads under a memory limit writes "Error in creating threads" once per
// thread it could not start); a run that fails shows one line, its error,
// with the first failure the library wrote beside it as the cause (a count
// refused because its workspace could not be allocated says so, also after
// warnings about threads that could not start).  A line is a failure or a
// warning by its kind, never by its words.  The storage is fixed, so a
// line about exhausted memory is kept too; the sink takes a mutex (worker
// threads write lines) and never allocates.
#pragma once

#include <string>

namespace symtoep_apps {

/// Installs the keeping sink as the library's line sink.
void keep_library_lines() noexcept;

/// The text of the first line kept (without the leading blank and the
/// newline) whose kind is a failure's, else of the first line kept, or ""
/// when none was.
std::string first_library_line();

/// Writes the kept lines to standard error, "<program>: <text>" each (with
/// " (k times)" for a line that came k > 1 times), and forgets them.
void show_library_lines(const char* program) noexcept;

/// Forgets the kept lines.
void forget_library_lines() noexcept;

/// `message`, and first_library_line() as its cause when there is one that
/// is not the message itself: "<message> (library: <line>)".
std::string with_library_cause(const std::string& message);

}  // namespace symtoep_apps
