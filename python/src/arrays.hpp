// NumPy arrays as the library's views.
//
// The library's views take strides, so a float64 array whose strides are
// whole numbers of elements is read in place, whatever its order, step or
// direction (a column of a C-ordered matrix, x[::3], x[::-1]).  Only an
// array of another dtype, a byte-swapped or misaligned one, or one whose
// strides are not multiples of eight bytes (a field of a structured array)
// is copied, once, into a contiguous float64 array.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep_python {

namespace py = pybind11;
using symtoep::cdvec;
using symtoep::dvec;
using symtoep::index_t;

/// A vector (n,) or a matrix (n, k) of doubles that the library reads.
struct input_array {
  py::array keep;             ///< owner of the memory: the caller's array or a copy
  const double* data = nullptr;
  index_t rows = 0;           ///< n
  index_t cols = 1;           ///< k; 1 for a vector
  index_t row_stride = 1;     ///< in elements, any sign
  index_t col_stride = 0;     ///< in elements, any sign
  bool copied = false;        ///< true when the caller's array could not be read in place

  cdvec column(index_t j) const { return cdvec(data + j * col_stride, rows, row_stride); }
  cdvec vector() const { return column(0); }
};

/// Reads `obj` (an array of one or two dimensions, as the Python layer
/// checked) in place when it can, else through one contiguous copy.
/// `name` labels the ValueError of a wrong number of dimensions.
input_array read_input(const py::object& obj, const char* name);

/// How many inputs read_input has copied since import (for the tests that
/// check that views are read in place).
std::int64_t input_copies();

/// A new float64 array of `rows` entries (ndim 1) or rows × cols (ndim 2,
/// column-major, so that each column is a contiguous vector).
py::array_t<double> new_output(index_t rows, index_t cols, int ndim);

/// Column j of an array made by new_output.
dvec output_column(py::array_t<double>& out, index_t j);

}  // namespace symtoep_python
