#include "library_call.hpp"

#include <exception>
#include <initializer_list>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/threadsnumber.hpp"

namespace symtoep_python {

namespace {

double seconds_inside = 0;  // written with the library mutex held

bool contains(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// numpy.linalg.LinAlgError, kept for the life of the interpreter.
PyObject* linalg_error_type = nullptr;

}  // namespace

std::mutex& library_mutex() {
  static std::mutex m;
  return m;
}

double library_seconds() {
  const std::lock_guard<std::mutex> lock(library_mutex());
  return seconds_inside;
}

PyObject* exception_for(const std::string& message) {
  if (contains(message, {"memory", "memoria", "allocation", "allocating"}))
    return PyExc_MemoryError;
  // Eigensolvers that did not converge, shifts refused, broken factorizations.
  if (contains(message, {"shift could not be found", "Restart needed", "eigenvalue subproblem",
                         "Lanczos coefficients", "Schur", "factoritzacio"}))
    return linalg_error_type;
  if (contains(message, {"imension", "not valid", "must be", "Only problems", "needs", "NaN",
                         "not finite", "non-finite", "Non symmetric"}))
    return PyExc_ValueError;
  return PyExc_RuntimeError;
}

library_call::library_call(std::int32_t threads)
    : lock_(library_mutex()), saved_threads_(symtoep::threadsnumber::num_threads),
      start_(std::chrono::steady_clock::now()) {
  if (threads != 0) symtoep::threadsnumber::num_threads = threads;
}

library_call::~library_call() {
  symtoep::threadsnumber::num_threads = saved_threads_;
  seconds_inside +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void install_failure_handling() {
  // Ending the process would take the interpreter with it: the library
  // throws instead, and the exception reaches Python.
  symtoep::set_end_handler(&symtoep::throwing_end_handler);
  linalg_error_type =
      py::object(py::module_::import("numpy.linalg").attr("LinAlgError")).release().ptr();
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const symtoep::process_end& e) {
      PyErr_SetString(exception_for(e.what()), e.what());
    } catch (const linalg_error& e) {
      PyErr_SetString(linalg_error_type, e.what());
    }
  });
}

}  // namespace symtoep_python
