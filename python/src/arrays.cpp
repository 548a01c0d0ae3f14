/*
 * Hands NumPy arrays to the library as a pointer with lengths and strides counted in doubles, and
 * makes the arrays that receive results. Input is borrowed when dtype, alignment and strides
 * allow, otherwise converted and counted. Results are allocated first, then addressed by column
 * through strides read back from the array.
 */
#include "arrays.hpp"

#include <atomic>
#include <cstdint>
#include <string>

namespace symtoep_python {

namespace {

std::atomic<std::int64_t> copies{0};

constexpr py::ssize_t element = static_cast<py::ssize_t>(sizeof(double));

// True when every stride of a is a whole number of doubles and its data is
// aligned for them: then the library's views address it as it is.
bool readable_in_place(const py::array& a) {
  if (!py::isinstance<py::array_t<double, 0>>(a)) return false;  // dtype or byte order
  if (reinterpret_cast<std::uintptr_t>(a.data()) % alignof(double) != 0) return false;
  // Negative multiples pass too: a stride of -24 bytes leaves remainder 0, while 12 leaves 4 and
  // forces a copy.
  for (py::ssize_t d = 0; d < a.ndim(); ++d)
    if (a.strides(d) % element != 0) return false;
  return true;
}

}  // namespace

input_array read_input(const py::object& obj, const char* name) {
  input_array in;
  py::array a = py::reinterpret_borrow<py::object>(obj);
  if (!py::isinstance<py::array>(obj) || !readable_in_place(a)) {
    a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(obj);
    if (!a) throw py::error_already_set();
    in.copied = true;
    ++copies;
  }
  // Refusing zero dimensions here keeps shape(0) and strides(0) below in range.
  if (a.ndim() != 1 && a.ndim() != 2)
    throw py::value_error(std::string(name) + " must have one or two dimensions");
  // This reference keeps the memory behind data alive; a converted copy has no other owner.
  in.keep = a;
  in.data = static_cast<const double*>(a.data());
  in.rows = static_cast<index_t>(a.shape(0));
  in.row_stride = static_cast<index_t>(a.strides(0) / element);
  if (a.ndim() == 2) {
    in.cols = static_cast<index_t>(a.shape(1));
    in.col_stride = static_cast<index_t>(a.strides(1) / element);
  }
  return in;
}

std::int64_t input_copies() { return copies.load(); }

py::array_t<double> new_output(index_t rows, index_t cols, int ndim) {
  if (ndim == 1) return py::array_t<double>(static_cast<py::ssize_t>(rows));
  return py::array_t<double, py::array::f_style>(
      {static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)});
}

dvec output_column(py::array_t<double>& out, index_t j) {
  double* base = out.mutable_data();
  const index_t rows = static_cast<index_t>(out.shape(0));
  const index_t stride = static_cast<index_t>(out.strides(0) / element);
  const index_t col_stride = out.ndim() == 2 ? static_cast<index_t>(out.strides(1) / element) : 0;
  // For a 4 × 3 result col_stride is 4, so column 2 starts at base + 8.
  return dvec(base + j * col_stride, rows, stride);
}

}  // namespace symtoep_python
