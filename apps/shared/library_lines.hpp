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
#include <vector>

#include "symtoep/common/failure.hpp"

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

/// The library's lines in `text` (as a line sink received them, one per
/// newline, each without its leading blank), each distinct line once in
/// the order it first came (trailing blanks dropped), with " (k times)"
/// for a line that came k > 1 times: the lines a program gathered to show
/// in its result.
std::vector<std::string> counted_lines(const std::string& text);

/// Forgets the kept lines.
void forget_library_lines() noexcept;

/// The words of a failure the library ended with, or reported, for one
/// line: a failure of memory says so ("out of memory: Error initializing
/// dst()"), whatever its own words; any other is its text.  Trailing
/// blanks (of the transform back end's padded messages) are dropped.
std::string failure_text(symtoep::failure_kind kind, const std::string& text);

/// `message`, and first_library_line() as its cause when there is one that
/// is not the message itself: "<message> (library: <line>)".
std::string with_library_cause(const std::string& message);

}  // namespace symtoep_apps
