// One call into the library from Python.
//
// The library keeps process-wide state (transform plans, the kernels'
// module state, remembered refinement counts, the random generator) and is
// not reentrant, so every call from this module holds one mutex, and the
// library's own lock.  The thread count is each call's own: passed to the
// routine or plan it calls, never set in the library's process-wide one.
// The GIL is released first: other Python threads run while the library
// works, and a second thread that calls into the library waits for the
// mutex without holding the GIL (which the first needs back to return).
//
// The library's message lines reach a sink installed at import: during a
// call they are collected with their kinds, and after it, with the GIL held
// again, each becomes a RuntimeWarning (a line of a warning's kind: the
// library went on to its result) or the text of the exception the call
// raises (every other line, the exception's class by the first one's
// kind).  Lines written outside a call from here go to standard output as
// usual.  Nothing here reads the words of a line.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"

namespace symtoep_python {

namespace py = pybind11;

/// The mutex held by every call into the library.
std::mutex& library_mutex();

/// Seconds spent inside library calls since import (with the mutex held),
/// for the benchmark that measures what the binding adds to them.
double library_seconds();

/// The Python exception class for a failure of that kind: ValueError for
/// a bad argument, MemoryError for memory, numpy.linalg.LinAlgError for the
/// numerical ones (a breakdown, an untrusted count, an eigensolver without
/// a shift or short of its pairs), RuntimeWarning for the warnings, and
/// RuntimeError for the others (the transform back end, an internal
/// inconsistency).
PyObject* exception_for(symtoep::failure_kind kind);

/// One line the library wrote during a call: its kind and its text
/// (without the leading blank and the newline).
struct library_line {
  symtoep::failure_kind kind;
  std::string text;
};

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
/// lines collected into `lines`, and the BLAS on one thread (its count
/// restored afterwards): the library's workers have the processors, and
/// OpenBLAS's pool, left at one thread per CPU by NumPy's users, spun on
/// every product of the eigensolvers.  Undone in the reverse order, also
/// when the library throws.  The library's thread count is never changed:
/// each call passes its own.
class library_call {
 public:
  explicit library_call(std::vector<library_line>& lines);
  ~library_call();
  library_call(const library_call&) = delete;
  library_call& operator=(const library_call&) = delete;

 private:
  py::gil_scoped_release nogil_;
  std::unique_lock<std::mutex> lock_;
  symtoep::library_guard library_lock_;
  int saved_blas_threads_;
  std::chrono::steady_clock::time_point start_;
};

/// The lines of a finished call, with the GIL held: lines of a warning's
/// kind become RuntimeWarning; any other line raises the exception
/// exception_for gives the first one's kind, with all of them as its text.
void report_lines(const std::vector<library_line>& lines);

/// Runs `f` inside a library_call, reports the lines the library wrote
/// during it, and returns what `f` returns.  An exception from `f` (the
/// library ending the process, a refusal of this module) goes on as it is.
template <class F>
auto in_library(F&& f) -> decltype(f()) {
  std::vector<library_line> lines;
  if constexpr (std::is_void_v<decltype(f())>) {
    {
      library_call call(lines);
      f();
    }
    report_lines(lines);
  } else {
    auto result = [&] {
      library_call call(lines);
      return f();
    }();
    report_lines(lines);
    return result;
  }
}

}  // namespace symtoep_python
