// libFuzzer harness of the program's column-file parser.
//
// Any bytes: read_numbers either returns finite numbers or refuses with an
// input_error, within bounded memory (the sanitizers watch the rest).  And,
// token by token, the bounded scanner agrees with parse_number on the whole
// text: a token it accepts gives the same double (bit for bit) and the same
// out-of-range verdict; a token it refuses is no finite number to
// parse_number either (at most an infinity or NaN spelled in letters).
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "input.hpp"
#include "text.hpp"

namespace {

using symtoep_apps::parse_number;

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\n';
}

void check_token(std::string_view tok) {
  symtoep_apps::number_scanner scan;
  for (char c : tok) scan.feed(c);
  double direct = 0;
  bool direct_range = false;
  const bool direct_ok = parse_number(tok, direct, direct_range);
  if (scan.complete()) {
    double via = 0;
    bool via_range = false;
    const bool via_ok = parse_number(scan.compact(), via, via_range);
    if (via_ok != direct_ok || via_range != direct_range) __builtin_trap();
    if (via_ok && std::bit_cast<std::uint64_t>(via) != std::bit_cast<std::uint64_t>(direct))
      __builtin_trap();
  } else if (direct_ok && std::isfinite(direct)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  try {
    for (double v : symtoep_apps::read_numbers(in, "fuzz"))
      if (!std::isfinite(v)) __builtin_trap();
  } catch (const symtoep_apps::input_error&) {
  }
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && blank(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !blank(text[j])) ++j;
    if (j > i) check_token(std::string_view(text).substr(i, j - i));
    i = j;
  }
  return 0;
}
