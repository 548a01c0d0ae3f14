// Input of the programs: columns and right-hand sides read from text, and
// the numbers of the command line.  The built-in matrix families are the
// library's (symtoep/utilities/matrices.hpp).
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "symtoep/utilities/matrices.hpp"

namespace symtoep_apps {

/// A malformed argument or input file; what() is the one-line message.
struct input_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Largest order the program accepts (the interfaces count in 32 bits, and
/// a count costs O(n²) anyway).
inline constexpr std::int64_t max_order = symtoep::matrices::max_order;

/// Reads one decimal number character by character in bounded memory,
/// however long its text: the digits past the 800th significant one only
/// tell whether they are all zero (a correctly rounded double never needs
/// more than 767), and the exponent saturates far beyond the range of a
/// double.  compact() is a short text of the same number, for
/// matrices::parse_number.  The syntax is that of parse_number for decimal
/// numbers: an optional sign, digits with at most one point (at least one
/// digit), an optional exponent e or E, its optional sign and digits.
class number_scanner {
 public:
  /// Takes the next character of the token.
  void feed(char c) noexcept;
  /// The token so far is the beginning of a decimal number.
  bool viable() const noexcept { return state_ != state::invalid; }
  /// The whole token is a decimal number.
  bool complete() const noexcept;
  /// The number as "[-]0.<digits>e<exponent>" (or "[-]0" for zero); only
  /// when complete().
  std::string compact() const;

 private:
  enum class state { start, sign, integer, point, fraction, exp_mark, exp_sign, exponent, invalid };
  static constexpr std::size_t max_digits = 800;
  state state_ = state::start;
  bool negative_ = false;
  bool any_digit_ = false;  // a mantissa digit was seen (zero or not)
  std::string digits_;      // significant digits, the first one non-zero
  bool sticky_ = false;     // a non-zero digit past max_digits
  std::int64_t point_ = 0;  // value = 0.digits × 10^(point_ + exponent)
  std::int64_t exponent_ = 0;
  bool exp_negative_ = false;
};

/// Finite numbers separated by blanks or newlines, read from `in`; `name`
/// labels the messages.  A number may be of any length; a token that cannot
/// become one is refused once it is longer than 64 characters, so an
/// endless line of anything else (a device, a binary file) ends in an error
/// instead of filling memory.  Throws input_error for a token that is not a
/// number, a NaN or infinity, a number out of range, or no numbers at all.
std::vector<double> read_numbers(std::istream& in, const std::string& name);

/// read_numbers on the file `path`; "-" reads standard input.
std::vector<double> read_numbers_file(const std::string& path);

/// The first column given by --column FILE (column_file) or --matrix
/// NAME:n[:param] (matrix_spec); throws input_error when neither is given or
/// the text names no family.
std::vector<double> load_column(const std::string& column_file, const std::string& matrix_spec);

/// The number an option's text `text` spells, the whole text (one sign
/// allowed in front; '' or ' 1' is none); throws input_error naming the
/// option `name` otherwise.  Infinities and NaN are returned: the caller
/// says whether it takes them.
double real_option(const std::string& name, const std::string& text);

/// The whole number from lo to hi that `text` spells; throws input_error
/// naming `name` when it is none ("is not a whole number") or out of range
/// ("<name> must be <bounds>").
int whole_option(const std::string& name, const std::string& text, int lo, int hi,
                 const std::string& bounds);

/// The whole number from 0 to 2^64 − 1 that `text` spells (a seed); throws
/// input_error naming `name` otherwise ("-1" is none).
std::uint64_t seed_option(const std::string& name, const std::string& text);

/// The thread count --threads asks for: the CPUs of the process's affinity
/// mask when it was not given (cpus.hpp), else a whole number from 1 to
/// 1024 (throws input_error otherwise).
int thread_count(const std::optional<std::string>& requested);

/// Sets the library's thread count from --threads (see thread_count) and
/// returns it.
int set_threads(const std::optional<std::string>& requested);

}  // namespace symtoep_apps
