// A natural number from an environment variable, for programs built on the
// library (nothing in the library calls it):
//   OMP_THREADS=8 prog     read_nat_env_var("OMP_THREADS") → 8
#pragma once

#include <cstdint>
#include <string_view>

namespace symtoep::ioutils {

/// Length of the name text and of the value buffer.
inline constexpr std::size_t varvalue_length = 100;

/// read_nat_env_var: the whole number held by the environment variable
/// name, or −1.
///   name (in) a text of up to 100 characters: a longer one is cut to its
///             first 100, and trailing blanks are not part of the name.
/// Result −1 when the variable is unset, its value is longer than 100
/// characters, or the value is not a whole number in 0 … 2³¹ − 1 (blanks
/// around the digits are allowed; a sign, other characters, a negative or
/// an out-of-range number give −1, so −1 always means "no natural number").
std::int32_t read_nat_env_var(std::string_view name);

}  // namespace symtoep::ioutils
