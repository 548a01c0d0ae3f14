#include "library_call.hpp"

#include <exception>
#include <initializer_list>
#include <string_view>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/threadsnumber.hpp"

namespace symtoep_python {

namespace {

double seconds_inside = 0;  // written with the library mutex held

// Where the sink puts the lines of the call in progress (null between
// calls).  Worker threads of the library write lines too, so the pointer
// and the vector are guarded by a mutex of their own.
std::mutex lines_mutex;
std::vector<std::string>* current_lines = nullptr;

void collecting_sink(symtoep::failure_kind kind, const char* line) {
  {
    const std::lock_guard<std::mutex> hold(lines_mutex);
    if (current_lines != nullptr) {
      // " text\n" → "text".  A line that cannot be stored is dropped: the
      // sink must not throw into the library.
      std::string_view s(line);
      if (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
      try {
        current_lines->emplace_back(s);
      } catch (...) {
      }
      return;
    }
  }
  symtoep::stdout_line_sink(kind, line);
}

bool contains(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// Lines after which the library went on to a right result.
bool is_warning(const std::string& line) {
  return contains(line, {"warning", "Error in creating threads", "Error in joining threads"});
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
  // Eigensolvers that did not converge, shifts refused, pairs left out for
  // their residual, broken factorizations.
  if (contains(message, {"shift could not be found", "Restart needed", "eigenvalue subproblem",
                         "Lanczos coefficients", "left out, residual above", "Schur",
                         "factoritzacio"}))
    return linalg_error_type;
  if (contains(message, {"imension", "not valid", "must be", "Only problems", "needs", "NaN",
                         "not finite", "non-finite", "Non symmetric"}))
    return PyExc_ValueError;
  return PyExc_RuntimeError;
}

library_call::library_call(std::vector<std::string>& lines, std::int32_t threads)
    : lock_(library_mutex()), saved_threads_(symtoep::threadsnumber::num_threads),
      start_(std::chrono::steady_clock::now()) {
  if (threads != 0) symtoep::threadsnumber::num_threads = threads;
  const std::lock_guard<std::mutex> hold(lines_mutex);
  current_lines = &lines;
}

library_call::~library_call() {
  {
    const std::lock_guard<std::mutex> hold(lines_mutex);
    current_lines = nullptr;
  }
  symtoep::threadsnumber::num_threads = saved_threads_;
  seconds_inside +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void report_lines(const std::vector<std::string>& lines) {
  const std::string* first = nullptr;
  std::string text;
  for (const std::string& line : lines) {
    if (is_warning(line)) {
      if (PyErr_WarnEx(PyExc_RuntimeWarning, line.c_str(), 2) != 0) throw py::error_already_set();
      continue;
    }
    if (first == nullptr) first = &line;
    text += text.empty() ? line : "\n" + line;
  }
  if (first != nullptr) {
    PyErr_SetString(exception_for(*first), text.c_str());
    throw py::error_already_set();
  }
}

void install_failure_handling() {
  // Ending the process would take the interpreter with it: the library
  // throws instead, and the exception reaches Python.  Its lines are
  // collected per call.
  symtoep::set_end_handler(&symtoep::throwing_end_handler);
  symtoep::set_line_sink(&collecting_sink);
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
