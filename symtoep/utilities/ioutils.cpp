/*
 * Turns the text of one environment variable into a non-negative 32-bit integer, with −1 for every
 * outcome that is not one.
 */
#include "symtoep/utilities/ioutils.hpp"

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace symtoep::ioutils {

std::int32_t read_nat_env_var(std::string_view name) {
  name = name.substr(0, varvalue_length);
  const std::size_t last = name.find_last_not_of(' ');
  if (last == std::string_view::npos) return -1;
  // getenv needs a terminated string, which a view does not promise, so the trimmed name is
  // copied.
  const std::string key(name.substr(0, last + 1));
  const char* raw = std::getenv(key.c_str());
  if (raw == nullptr) return -1;
  std::string_view text(raw);
  if (text.size() > varvalue_length) return -1;
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return -1;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (text.front() < '0' || text.front() > '9') return -1;  // no sign: a natural number
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A number followed by other text, as in "8x", stops the parse early and gives −1.
  if (ec != std::errc{} || end != text.data() + text.size()) return -1;
  return v;
}

}  // namespace symtoep::ioutils
