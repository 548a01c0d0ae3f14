// Input of the symtoep program: columns and right-hand sides read from
// text.  The built-in matrix families are the library's
// (symtoep/utilities/matrices.hpp).
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "symtoep/utilities/matrices.hpp"

namespace symtoep_cli {

/// A malformed argument or input file; what() is the one-line message.
struct input_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Largest order the program accepts (the interfaces count in 32 bits, and
/// a count costs O(n²) anyway).
inline constexpr std::int64_t max_order = symtoep::matrices::max_order;

/// Finite numbers separated by blanks or newlines, read from `in`; `name`
/// labels the messages.  Throws input_error for a token that is not a
/// number, a NaN or infinity, a number out of range, or no numbers at all.
std::vector<double> read_numbers(std::istream& in, const std::string& name);

/// read_numbers on the file `path`; "-" reads standard input.
std::vector<double> read_numbers_file(const std::string& path);

/// The first column given by --column FILE (column_file) or --matrix
/// NAME:n[:param] (matrix_spec); throws input_error when neither is given or
/// the text names no family.
std::vector<double> load_column(const std::string& column_file, const std::string& matrix_spec);

/// Sets the library's thread count from --threads (-1: all cores) and
/// returns it; throws input_error outside 1 … 1024.
int set_threads(int requested);

}  // namespace symtoep_cli
