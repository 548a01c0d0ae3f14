// Input of the symtoep program: first columns read from text, and the
// built-in families of symmetric Toeplitz matrices.
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace symtoep_cli {

/// A malformed argument or input file; what() is the one-line message.
struct input_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Largest order the program accepts (the interfaces count in 32 bits, and
/// a count costs O(n²) anyway).
inline constexpr std::int64_t max_order = 100000000;

/// Finite numbers separated by blanks or newlines, read from `in`; `name`
/// labels the messages.  Throws input_error for a token that is not a
/// number, a NaN or infinity, a number out of range, or no numbers at all.
std::vector<double> read_numbers(std::istream& in, const std::string& name);

/// read_numbers on the file `path`; "-" reads standard input.
std::vector<double> read_numbers_file(const std::string& path);

/// First column of a built-in family, `text` = NAME:n[:param]:
///   kms:n[:rho]      t(k) = rho^(k−1)              (rho default 0.5)
///   laplace:n        t = (2, −1, 0, …, 0)
///   prolate:n[:w]    t(1) = 2w, t(k) = sin(2πw(k−1))/(π(k−1))  (w default 0.25)
///   random:n[:seed]  a reproducible random diagonally dominant SPD column
///                    (seed default 1)
/// Throws input_error for an unknown name, a bad order or parameter.
std::vector<double> matrix_family(const std::string& text);

/// Parses a whole string as a finite double; `what` labels the message.
double parse_finite(const std::string& text, const std::string& what);

}  // namespace symtoep_cli
