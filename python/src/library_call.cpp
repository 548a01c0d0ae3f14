#include "library_call.hpp"

#include <exception>
#include <string_view>

#include "symtoep/common/blas_threads.hpp"
#include "symtoep/common/failure.hpp"

namespace symtoep_python {

namespace {

using symtoep::failure_kind;

double seconds_inside = 0;  // written with the library mutex held

// Where the sink puts the lines of the call in progress (null between
// calls).  Worker threads of the library write lines too, so the pointer
// and the vector are guarded by a mutex of their own.
std::mutex lines_mutex;
std::vector<library_line>* current_lines = nullptr;

void collecting_sink(failure_kind kind, const char* line) {
  {
    const std::lock_guard<std::mutex> hold(lines_mutex);
    if (current_lines != nullptr) {
      // " text\n" → "text".  A line that cannot be stored is dropped: the
      // sink must not throw into the library.
      std::string_view s(line);
      if (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
      try {
        current_lines->push_back(library_line{kind, std::string(s)});
      } catch (...) {
      }
      return;
    }
  }
  symtoep::stdout_line_sink(kind, line);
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

PyObject* exception_for(failure_kind kind) {
  switch (kind) {
    case failure_kind::argument: return PyExc_ValueError;
    case failure_kind::memory: return PyExc_MemoryError;
    case failure_kind::breakdown:
    case failure_kind::untrusted:
    case failure_kind::no_shift:
    case failure_kind::restart_limit:
    case failure_kind::krylov_exhausted:
    case failure_kind::left_out:
    case failure_kind::short_of_count: return linalg_error_type;
    case failure_kind::threads:
    case failure_kind::precision: return PyExc_RuntimeWarning;
    case failure_kind::none:
    case failure_kind::back_end:
    case failure_kind::internal: break;
  }
  return PyExc_RuntimeError;
}

library_call::library_call(std::vector<library_line>& lines)
    : lock_(library_mutex()),
      saved_blas_threads_(symtoep::blas::blas_threads()),
      start_(std::chrono::steady_clock::now()) {
  if (saved_blas_threads_ > 1) symtoep::blas::set_blas_threads(1);
  const std::lock_guard<std::mutex> hold(lines_mutex);
  current_lines = &lines;
}

library_call::~library_call() {
  {
    const std::lock_guard<std::mutex> hold(lines_mutex);
    current_lines = nullptr;
  }
  if (saved_blas_threads_ > 1) symtoep::blas::set_blas_threads(saved_blas_threads_);
  seconds_inside +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void report_lines(const std::vector<library_line>& lines) {
  const library_line* first = nullptr;
  std::string text;
  for (const library_line& line : lines) {
    if (symtoep::is_warning(line.kind)) {
      if (PyErr_WarnEx(PyExc_RuntimeWarning, line.text.c_str(), 2) != 0)
        throw py::error_already_set();
      continue;
    }
    if (first == nullptr) first = &line;
    text += text.empty() ? line.text : "\n" + line.text;
  }
  if (first != nullptr) {
    PyErr_SetString(exception_for(first->kind), text.c_str());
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
      PyErr_SetString(exception_for(e.failure()), e.what());
    } catch (const linalg_error& e) {
      PyErr_SetString(linalg_error_type, e.what());
    }
  });
}

}  // namespace symtoep_python
