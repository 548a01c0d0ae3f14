// One call into the library from Python.
//
// The library keeps process-wide state (transform plans, the thread count,
// the kernels' module state, remembered refinement counts, the random
// generator) and is not reentrant, so every call from this module holds one
// mutex, and the library's own lock around the change of the thread count.
// The GIL is released first: other Python threads run while the library
// works, and a second thread that calls into the library waits for the
// mutex without holding the GIL (which the first needs back to return).
//
// The library's message lines reach a sink installed at import: during a
// call they are collected, and after it, with the GIL held again, each
// becomes a RuntimeWarning (warnings, and failures the library recovered
// from) or the text of the exception the call raises (every other line).
// Lines written outside a call from here go to standard output as usual.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "symtoep/common/library_lock.hpp"

namespace symtoep_python {

namespace py = pybind11;

/// The mutex held by every call into the library.
std::mutex& library_mutex();

/// Seconds spent inside library calls since import (with the mutex held),
/// for the benchmark that measures what the binding adds to them.
double library_seconds();

/// The Python exception for a failure the library describes by `message`
/// (a line, or the message it ended the process with).
PyObject* exception_for(const std::string& message);

/// Installs the throwing end handler, the collecting line sink and the
/// translation of the library's exceptions into Python ones; once, at
/// import.
void install_failure_handling();

/// A factorization, a solve or an eigensolver that cannot give a result it
/// can stand by; becomes numpy.linalg.LinAlgError.
struct linalg_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// While alive: the GIL released, the library mutex held, the library's
/// lines collected into `lines` and, unless `threads` is 0, the library's
/// thread count set to it (restored afterwards; the Python layer passes
/// only counts it has checked).  Undone in the reverse order, also when the
/// library throws.
class library_call {
 public:
  library_call(std::vector<std::string>& lines, std::int32_t threads);
  ~library_call();
  library_call(const library_call&) = delete;
  library_call& operator=(const library_call&) = delete;

 private:
  py::gil_scoped_release nogil_;
  std::unique_lock<std::mutex> lock_;
  symtoep::library_guard library_lock_;
  std::int32_t saved_threads_;
  std::chrono::steady_clock::time_point start_;
};

/// The lines of a finished call, with the GIL held: warnings and recovered
/// failures become RuntimeWarning; any other line raises the exception
/// exception_for gives its first one, with all of them as its text.
void report_lines(const std::vector<std::string>& lines);

/// Runs `f` inside a library_call, reports the lines the library wrote
/// during it, and returns what `f` returns.  An exception from `f` (the
/// library ending the process, a refusal of this module) goes on as it is.
template <class F>
auto in_library(std::int32_t threads, F&& f) -> decltype(f()) {
  std::vector<std::string> lines;
  if constexpr (std::is_void_v<decltype(f())>) {
    {
      library_call call(lines, threads);
      f();
    }
    report_lines(lines);
  } else {
    auto result = [&] {
      library_call call(lines, threads);
      return f();
    }();
    report_lines(lines);
    return result;
  }
}

}  // namespace symtoep_python
