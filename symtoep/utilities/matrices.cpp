/*
 * Builds the first column of a matrix from a text such as kms:10:0.5, with the strict number
 * parsing and the message quoting this needs. family splits the text at its colons, checks the
 * order before it allocates, runs one fill routine and then scans the column. The fill routines
 * check nothing themselves: a parameter is refused by the parser before them, an overflow by the
 * scan after them. User text enters an error message through quoted, which keeps it short and on
 * one line.
 */
#include "symtoep/utilities/matrices.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <random>

namespace symtoep::matrices {

namespace {

// Whole-token parse; one "+" accepted in front.
template <class Int>
bool parse_int(std::string_view tok, Int& v) {
  // from_chars takes a minus sign but no plus, so the plus is dropped here; without the second
  // test "+-5" would be read as −5.
  if (!tok.empty() && tok.front() == '+') {
    tok.remove_prefix(1);
    if (!tok.empty() && tok.front() == '-') return false;
  }
  if (tok.empty()) return false;
  const auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  return ec == std::errc() && p == tok.data() + tok.size();
}

}  // namespace

bool parse_number(std::string_view tok, double& v, bool& out_of_range) noexcept {
  out_of_range = false;
  if (!tok.empty() && tok.front() == '+') {
    tok.remove_prefix(1);
    if (!tok.empty() && tok.front() == '-') return false;  // one sign only: "+-1"
  }
  if (tok.empty()) return false;
  const auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  // from_chars runs to the end of the number even when its value does not fit, so "1e999" is
  // reported as out of range and "1e999x" as no number.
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
    // The bounds of the second byte shut out sequences of the right shape but a forbidden value:
    // ED A0 80 would be U+D800, a surrogate, and F4 90 80 80 would be U+110000.
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    len = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off at the end of the text is never read past
  // it.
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
    // A byte that will be escaped counts as one here although it prints as four characters, so the
    // 40 bytes can show as up to 160.
    const std::size_t len = std::max<std::size_t>(1, utf8_length(s.substr(cut)));
    if (cut + len > shown) break;
    cut += len;
  }
  std::string out(1, '\'');
  out += printable(s.substr(0, cut));
  out += cut < s.size() ? "...'" : "'";
  return out;
}

double parse_finite(std::string_view text, std::string_view what) {
  double v = 0;
  bool range = false;
  if (!parse_number(text, v, range))
    throw family_error(std::string(what) + ": " + quoted(text) +
                     (range ? " is out of range" : " is not a number"));
  // "inf" and "nan" parse as numbers, so they are refused here.
  if (!std::isfinite(v)) throw family_error(std::string(what) + ": " + quoted(text) + " is not finite");
  return v;
}

void kms(double rho, dvec t) noexcept {
  double p = 1.0;
  for (index_t k = 0; k < t.size(); ++k) {
    t[k] = p;
    p *= rho;
  }
}

void laplace(dvec t) noexcept {
  for (index_t k = 0; k < t.size(); ++k) t[k] = k == 0 ? 2.0 : k == 1 ? -1.0 : 0.0;
}

void prolate(double w, dvec t) noexcept {
  if (t.size() == 0) return;
  // The formula would be 0/0 at k = 0; 2w is its limit.
  t[0] = 2.0 * w;
  for (index_t k = 1; k < t.size(); ++k) {
    const double kk = static_cast<double>(k);
    t[k] = std::sin(2.0 * std::numbers::pi * w * kk) / (std::numbers::pi * kk);
  }
}

void random(std::uint64_t seed, dvec t) noexcept {
  if (t.size() == 0) return;
  // The generator's bits are mapped by hand, not by a distribution, so that
  // a seed gives the same column with any standard library.
  std::mt19937_64 gen(seed);
  double off = 0.0;
  for (index_t k = 1; k < t.size(); ++k) {
    // The top 53 bits scaled by 2⁻⁵³ give a u in [0, 1) that a double holds exactly.
    const double u = static_cast<double>(gen() >> 11) * 0x1.0p-53;
    const double v = (2.0 * u - 1.0) / static_cast<double>(k);
    t[k] = v;
    off += std::fabs(v);
  }
  t[0] = 2.0 * off + 1.0;  // diagonally dominant, so positive definite
}

std::vector<double> family(std::string_view family_text) {
  std::vector<std::string_view> parts;
  // Empty parts are kept: "kms::2" has three parts, and its empty order is refused below.
  for (std::size_t start = 0;;) {
    const std::size_t colon = family_text.find(':', start);
    parts.push_back(family_text.substr(start, colon == std::string_view::npos ? std::string_view::npos
                                                                      : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  const std::string what = "--matrix " + quoted(family_text);
  if (parts.size() < 2 || parts.size() > 3)
    throw family_error(what + ": expected NAME:n[:param] with NAME kms, laplace, prolate or random");
  const std::string_view name = parts[0];
  std::int64_t n = 0;
  if (!parse_int(parts[1], n) || n < 1 || n > max_order)
    throw family_error(what + ": the order must be a whole number from 1 to " +
                     std::to_string(max_order));
  const bool has_param = parts.size() == 3;
  const std::string param_what = what + ": parameter";
  std::vector<double> t(static_cast<std::size_t>(n), 0.0);

  if (name == "kms") {
    kms(has_param ? parse_finite(parts[2], param_what) : 0.5, t);
  } else if (name == "laplace") {
    if (has_param) throw family_error(what + ": laplace takes no parameter");
    laplace(t);
  } else if (name == "prolate") {
    prolate(has_param ? parse_finite(parts[2], param_what) : 0.25, t);
  } else if (name == "random") {
    std::uint64_t seed = 1;
    // An unsigned parse takes no minus sign, so a seed of −1 is refused, not wrapped.
    if (has_param && !parse_int(parts[2], seed))
      throw family_error(param_what + ": the seed must be a whole number from 0 to 2^64-1");
    random(seed, t);
  } else {
    throw family_error(what + ": unknown family " + quoted(name) +
                     " (kms, laplace, prolate, random)");
  }
  // For kms:10:1e200 the second entry is 1e200 and the third already infinite.
  for (double x : t)
    if (!std::isfinite(x)) throw family_error(what + ": the column overflows (an entry is not finite)");
  return t;
}

}  // namespace symtoep::matrices
