#include "text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace symtoep_apps {

bool parse_number(std::string_view tok, double& v, bool& out_of_range) noexcept {
  out_of_range = false;
  if (!tok.empty() && tok.front() == '+') {
    tok.remove_prefix(1);
    if (!tok.empty() && tok.front() == '-') return false;  // one sign only: "+-1"
  }
  if (tok.empty()) return false;
  const auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  if (ec == std::errc::result_out_of_range && p == tok.data() + tok.size()) {
    out_of_range = true;
    return false;
  }
  return ec == std::errc() && p == tok.data() + tok.size();
}

namespace {

// Length of the valid UTF-8 sequence at the front of s (a printable
// character), or 0 for a control byte or a byte that starts no valid
// sequence (stray continuation, overlong form, surrogate, past U+10FFFF).
std::size_t utf8_length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x20 || c == 0x7f) return 0;
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // range of the second byte
  if (c >= 0xc2 && c <= 0xdf) {
    len = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    len = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    len = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  if (s.size() < len || b(1) < lo || b(1) > hi) return 0;
  for (std::size_t i = 2; i < len; ++i)
    if (b(i) < 0x80 || b(i) > 0xbf) return 0;
  // A control character of the C1 range (U+0080 … U+009F) is escaped too.
  if (c == 0xc2 && b(1) < 0xa0) return 0;
  return len;
}

}  // namespace

std::string printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  static constexpr char hex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8_length(s.substr(i));
    if (len > 0) {
      out.append(s.substr(i, len));
      i += len;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i++]);
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 0xf];
  }
  return out;
}

std::string quoted(std::string_view s) {
  constexpr std::size_t shown = 40;
  std::size_t cut = 0;
  while (cut < s.size()) {
    const std::size_t len = std::max<std::size_t>(1, utf8_length(s.substr(cut)));
    if (cut + len > shown) break;
    cut += len;
  }
  std::string out(1, '\'');
  out += printable(s.substr(0, cut));
  out += cut < s.size() ? "...'" : "'";
  return out;
}

std::string exact_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace symtoep_apps
