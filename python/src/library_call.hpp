// One call into the library from Python.
//
// The library keeps process-wide state (transform plans, the thread count,
// the kernels' module state, remembered refinement counts, the random
// generator) and is not reentrant, so every call from this module holds one
// mutex.  The GIL is released first: other Python threads run while the
// library works, and a second thread that calls into the library waits for
// the mutex without holding the GIL (which the first needs back to return).
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace symtoep_python {

namespace py = pybind11;

/// The mutex held by every call into the library.
std::mutex& library_mutex();

/// Seconds spent inside library calls since import (with the mutex held),
/// for the benchmark that measures what the binding adds to them.
double library_seconds();

/// The Python exception for a failure the library describes by `message`
/// (the message it ended the process with).
PyObject* exception_for(const std::string& message);

/// Installs the throwing end handler and the translation of the library's
/// exceptions into Python ones; once, at import.
void install_failure_handling();

/// A factorization, a solve or an eigensolver that cannot give a result it
/// can stand by; becomes numpy.linalg.LinAlgError.
struct linalg_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// While alive: the GIL released, the library mutex held and, unless
/// `threads` is 0, the library's thread count set to it (restored
/// afterwards; the Python layer passes only counts it has checked).
/// Undone in the reverse order, also when the library throws.
class library_call {
 public:
  explicit library_call(std::int32_t threads);
  ~library_call();
  library_call(const library_call&) = delete;
  library_call& operator=(const library_call&) = delete;

 private:
  py::gil_scoped_release nogil_;
  std::unique_lock<std::mutex> lock_;
  std::int32_t saved_threads_;
  std::chrono::steady_clock::time_point start_;
};

/// Runs `f` inside a library_call and returns what it returns.
template <class F>
auto in_library(std::int32_t threads, F&& f) -> decltype(f()) {
  library_call call(threads);
  return f();
}

}  // namespace symtoep_python
