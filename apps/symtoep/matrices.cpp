/*
 * Turns text into the numbers of a symmetric Toeplitz problem: lists of doubles scanned from a
 * stream, or a first column computed from a family name and an order. Both routes use the same
 * whole-token parsers and turn bad text into an input_error that shows the token through quoted().
 * read_numbers_file only chooses the stream and rewords failures of the read itself; the scanning,
 * the limits and the line numbers are kept in read_numbers.
 */
#include "matrices.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <numbers>
#include <random>
#include <sstream>
#include <string_view>

namespace symtoep_cli {

namespace {

// Whole-token parse; "+" accepted in front.  Empty optional when not a number.
bool parse_double(std::string_view tok, double& v, bool& out_of_range) {
  out_of_range = false;
  // from_chars takes a minus but no plus, so one plus is dropped here; a lone "+" becomes empty
  // and is refused next.
  if (!tok.empty() && tok.front() == '+') tok.remove_prefix(1);
  if (tok.empty()) return false;
  const auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  // For a value beyond the range from_chars still moves p past the digits. So 1e999 is out of
  // range, while 1e999x stops short of the end and is just not a number.
  if (ec == std::errc::result_out_of_range && p == tok.data() + tok.size()) {
    out_of_range = true;
    return false;
  }
  return ec == std::errc() && p == tok.data() + tok.size();
}

// Overflow is not told apart here: a value too large for Int gives false, and so does a minus sign
// when Int is unsigned.
template <class Int>
bool parse_int(std::string_view tok, Int& v) {
  if (!tok.empty() && tok.front() == '+') tok.remove_prefix(1);
  if (tok.empty()) return false;
  const auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  return ec == std::errc() && p == tok.data() + tok.size();
}

std::string quoted(std::string_view s) {
  // Show at most 40 characters of a bad token, control bytes as '?'.
  std::string out = "'";
  for (std::size_t i = 0; i < s.size() && i < 40; ++i) {
    // As unsigned char, bytes from 0x80 up do not turn negative and fall under the 0x20 test.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
  }
  if (s.size() > 40) out += "...";
  return out + "'";
}

}  // namespace

double parse_finite(const std::string& text, const std::string& what) {
  double v = 0;
  bool range = false;
  if (!parse_double(text, v, range))
    throw input_error(what + ": " + quoted(text) + (range ? " is out of range" : " is not a number"));
  // from_chars reads "inf" and "nan" as doubles, so parsing alone does not keep them out.
  if (!std::isfinite(v)) throw input_error(what + ": " + quoted(text) + " is not finite");
  return v;
}

std::vector<double> read_numbers(std::istream& in, const std::string& name) {
  // Streamed one character at a time, so that an endless line or token
  // (a device, a binary file) ends in an error instead of filling memory.
  constexpr std::size_t max_token = 64;
  std::vector<double> out;
  std::string tok;
  std::int64_t lineno = 1;
  // Ends the token collected so far. Runs of blanks leave tok empty and add nothing.
  auto flush = [&] {
    if (tok.empty()) return;
    double v = 0;
    bool range = false;
    const std::string where = name + ": line " + std::to_string(lineno) + ": ";
    if (!parse_double(tok, v, range))
      throw input_error(where + quoted(tok) + (range ? " is out of range" : " is not a number"));
    if (!std::isfinite(v)) throw input_error(where + quoted(tok) + " is not finite");
    if (static_cast<std::int64_t>(out.size()) >= max_order)
      throw input_error(name + ": more than " + std::to_string(max_order) + " numbers");
    out.push_back(v);
    tok.clear();
  };
  // Reading the buffer directly lets its exceptions reach the caller instead of becoming badbit. c
  // stays an int so that eof differs from the byte 0xff.
  std::streambuf* sb = in.rdbuf();
  for (int c = sb->sbumpc(); c != std::char_traits<char>::eof(); c = sb->sbumpc()) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\n') {
      // Must come before the line count moves on, or a bad last token would be reported one line
      // too far down.
      flush();
      if (c == '\n') ++lineno;
      continue;
    }
    tok.push_back(static_cast<char>(c));
    if (tok.size() > max_token)
      throw input_error(name + ": line " + std::to_string(lineno) + ": " + quoted(tok) +
                        " is not a number");
  }
  // The last token may have no blank or newline behind it.
  flush();
  if (out.empty()) throw input_error(name + ": no numbers");
  return out;
}

std::vector<double> read_numbers_file(const std::string& path) {
  if (path == "-") return read_numbers(std::cin, "standard input");
  std::ifstream f(path);
  if (!f) throw input_error(path + ": cannot open the file");
  try {
    return read_numbers(f, path);
  } catch (const input_error&) {
    // input_error is also a std::exception, so without this handler the next one would replace its
    // line number by the general message.
    throw;
  } catch (const std::exception&) {
    // A directory, or a read that the system refuses.
    throw input_error(path + ": cannot read the file");
  }
}

std::vector<double> matrix_family(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream ss(text);
  for (std::string p; std::getline(ss, p, ':');) parts.push_back(p);
  // getline gives no empty field after a closing colon. The extra part makes "kms:8:" three parts,
  // so its empty parameter is refused.
  if (!text.empty() && text.back() == ':') parts.emplace_back();
  const std::string what = "--matrix " + quoted(text);
  if (parts.size() < 2 || parts.size() > 3)
    throw input_error(what + ": expected NAME:n[:param] with NAME kms, laplace, prolate or random");
  const std::string& name = parts[0];
  std::int64_t n = 0;
  if (!parse_int(parts[1], n) || n < 1 || n > max_order)
    throw input_error(what + ": the order must be a whole number from 1 to " +
                      std::to_string(max_order));
  const bool has_param = parts.size() == 3;
  const std::string param_what = what + ": parameter";
  std::vector<double> t(static_cast<std::size_t>(n), 0.0);

  if (name == "kms") {
    const double rho = has_param ? parse_finite(parts[2], param_what) : 0.5;
    double p = 1.0;
    // p is rho^k when entry k is written: kms:4:0.5 gives 1, 0.5, 0.25, 0.125.
    for (auto& x : t) {
      x = p;
      p *= rho;
    }
  } else if (name == "laplace") {
    if (has_param) throw input_error(what + ": laplace takes no parameter");
    t[0] = 2.0;
    if (n > 1) t[1] = -1.0;
  } else if (name == "prolate") {
    const double w = has_param ? parse_finite(parts[2], param_what) : 0.25;
    // The limit of the formula below at k = 0, where it would be 0/0. With w = 0.25, t[1] is
    // sin(π/2)/π, about 0.318.
    t[0] = 2.0 * w;
    for (std::int64_t k = 1; k < n; ++k) {
      const double kk = static_cast<double>(k);
      t[static_cast<std::size_t>(k)] =
          std::sin(2.0 * std::numbers::pi * w * kk) / (std::numbers::pi * kk);
    }
  } else if (name == "random") {
    std::uint64_t seed = 1;
    if (has_param && !parse_int(parts[2], seed))
      throw input_error(param_what + ": the seed must be a whole number from 0 to 2^64-1");
    // Bits of the generator mapped by hand, so that a seed gives the same
    // column with any standard library.
    std::mt19937_64 gen(seed);
    double off = 0.0;
    for (std::int64_t k = 1; k < n; ++k) {
      // The top 53 bits scaled by 2^-53 give u in [0, 1), so v lies in [-1/k, 1/k).
      const double u = static_cast<double>(gen() >> 11) * 0x1.0p-53;
      const double v = (2.0 * u - 1.0) / static_cast<double>(k);
      t[static_cast<std::size_t>(k)] = v;
      off += std::fabs(v);
    }
    // Each t[k] occurs at most twice in a row, so the off-diagonal magnitudes of a row sum to at
    // most 2·off.
    t[0] = 2.0 * off + 1.0;  // diagonally dominant, so positive definite
  } else {
    throw input_error(what + ": unknown family " + quoted(name) +
                      " (kms, laplace, prolate, random)");
  }
  return t;
}

}  // namespace symtoep_cli
