// One call into the library from Python.
//
// The library keeps process-wide state (transform plans, the thread count,
// the kernels' module state, remembered refinement counts) and is not
// reentrant, so every call from this module holds one mutex.  The GIL is
// released first: other Python threads run while the library works, and a
// second thread that calls into the library waits for the mutex without
// holding the GIL (which the first needs back to return).
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <mutex>

#include "symtoep/common/threadsnumber.hpp"

namespace symtoep_python {

namespace py = pybind11;

/// The mutex held by every call into the library.
std::mutex& library_mutex();

/// Seconds spent inside library calls since import (with the mutex held),
/// for the benchmark that measures what the binding adds to them.
double library_seconds();
void add_library_seconds(double s);

/// While alive: the GIL released, the library mutex held and, unless
/// `threads` is 0, the library's thread count set to it (restored
/// afterwards; the Python layer passes only counts it has checked).  Undone in the reverse order, also when the library throws.
class library_call {
 public:
  explicit library_call(std::int32_t threads = 0)
      : lock_(library_mutex()), saved_threads_(symtoep::threadsnumber::num_threads),
        start_(std::chrono::steady_clock::now()) {
    if (threads != 0) symtoep::threadsnumber::num_threads = threads;
  }
  ~library_call() {
    symtoep::threadsnumber::num_threads = saved_threads_;
    add_library_seconds(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
  }
  library_call(const library_call&) = delete;
  library_call& operator=(const library_call&) = delete;

 private:
  py::gil_scoped_release nogil_;
  std::unique_lock<std::mutex> lock_;
  std::int32_t saved_threads_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace symtoep_python
