// Text of the programs' messages: numbers read from the whole of a text,
// bytes of the input shown so that a message stays one line of valid
// UTF-8, and doubles written so that they read back the same.
#pragma once

#include <string>
#include <string_view>

namespace symtoep_apps {

/// Parses the whole of `text` as a double (one "+" or "-" allowed in
/// front): true and `value` set when it is one (infinities and NaN
/// included); false otherwise, with `out_of_range` telling a number too
/// large or too small for a double from a text that is no number.
bool parse_number(std::string_view text, double& value, bool& out_of_range) noexcept;

/// `s` as it may be shown in a message: valid UTF-8 text unchanged, and
/// every control byte and every byte that is not part of a valid UTF-8
/// sequence written as \xHH (two upper-case hexadecimal digits).  A
/// backslash is kept as it is.
std::string printable(std::string_view s);

/// `s` in single quotes for a message: at most its first 40 bytes (never
/// cutting a character), "..." after a cut, shown as printable() shows it.
std::string quoted(std::string_view s);

/// v with 17 significant digits ("%.17g"): the text reads back as v.
std::string exact_text(double v);

}  // namespace symtoep_apps
