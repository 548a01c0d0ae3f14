// The value that follows a named option on the process's command line.
//
// For programs built on the library (nothing in the library calls these):
//   prog -n 12 -t yes      cl_get_int("-n", v) → 0, v = 12
//                          cl_get_char("-t", c) → 0, c = 'y'
// The first argument equal to the name is taken, wherever it stands (also
// where it is the value of an earlier option); the value is the argument
// right after it.  Each argument is fetched into a buffer of 64 characters:
// a longer one is cut to its first 64, for the comparison with the name as
// for the value.  Names and arguments are compared with trailing blanks
// ignored on both sides.
//
// The arguments are those of /proc/self/cmdline (the program name first, not
// counted), unless cl_set_arguments has installed a stand-in.
//
// Status of the three readers:
//    0  value read
//   −1  no arguments, no argument equal to name, or the command line could
//       not be fetched
//   −2  name is the last argument: no value follows it
//   −3  the argument after name is not a value of the reader's type (value
//       is left as it was)
// The stand-in arguments are process-wide: every reader and the setter hold
// the library lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace symtoep::cl_args {

/// Length of the buffer each argument is fetched into.
inline constexpr std::size_t buffer_length = 64;

/// cl_get_char: value = the first character of the argument after name (a
/// blank for an empty argument).
std::int32_t cl_get_char(std::string_view name, char& value);

/// cl_get_real: value = the real number the argument after name spells
/// (decimal or exponent form, blanks around it allowed; "inf" and "nan"
/// are read too).  Anything else in the argument is a read error (−3).
std::int32_t cl_get_real(std::string_view name, double& value);

/// cl_get_int: value = the signed decimal integer the argument after name
/// spells (blanks around it allowed).  Other characters, no digits, or a
/// number outside the 32-bit range are a read error (−3).
std::int32_t cl_get_int(std::string_view name, std::int32_t& value);

/// The stand-in hook, for tests and embedding programs: with a vector, the
/// readers take its entries as the command line (entry 0 is the program
/// name, not counted); with null they read the process's own again.  The
/// vector is copied.
void cl_set_arguments(const std::vector<std::string>* arguments);

}  // namespace symtoep::cl_args
