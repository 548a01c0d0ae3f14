/*
 * Turns text from files, standard input and the command line into checked numbers, and reports
 * what does not fit as an input_error. A column goes from load_column through read_numbers_file to
 * read_numbers, which splits the stream at blanks and feeds each character to a number_scanner, so
 * that a long token needs only bounded memory. Option texts are in memory already and go straight
 * to parse_number or std::from_chars. Only set_threads writes shared state, the library's thread
 * count.
 */
#include "input.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string_view>

#include "cpus.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "text.hpp"

namespace symtoep_apps {

// Advances a state machine by one character; one that fits nowhere leads to invalid, which no
// later character leaves. For "-0.0120e3" the zero after the point makes point_ -1, digits_
// becomes "120" and exponent_ 3, so compact() gives "-0.120e2", which is -12.
void number_scanner::feed(char c) noexcept {
  const bool digit = c >= '0' && c <= '9';
  const bool mark = c == 'e' || c == 'E';
  const bool sign = c == '+' || c == '-';
  // A mantissa digit: leading zeros only move the point (after it) or
  // vanish (before it); digits past max_digits only say whether they are 0.
  auto mantissa = [&](bool after_point) {
    // Kept apart from digits_, which stays empty for "0" or "0.00" although these are numbers.
    any_digit_ = true;
    if (digits_.empty() && c == '0') {
      if (after_point) --point_;
      return;
    }
    if (digits_.size() < max_digits)
      digits_ += c;
    else
      sticky_ = sticky_ || c != '0';
    // Digits beyond max_digits count here too: they are dropped from the text, but each still
    // makes the number ten times larger.
    if (!after_point) ++point_;
  };
  switch (state_) {
    case state::start:
      if (sign) {
        negative_ = c == '-';
        state_ = state::sign;
        return;
      }
      // A character that is no sign is judged as the first one of the digits.
      [[fallthrough]];
    case state::sign:
    case state::integer:
      if (digit) {
        mantissa(false);
        state_ = state::integer;
      } else if (c == '.') {
        state_ = state::point;
      } else if (mark && state_ == state::integer) {
        // The mark needs a digit before it: "5e3" passes here, "e3" and "+e3" do not.
        state_ = state::exp_mark;
      } else {
        state_ = state::invalid;
      }
      return;
    case state::point:
    case state::fraction:
      if (digit) {
        mantissa(true);
        state_ = state::fraction;
      } else if (mark && any_digit_) {
        // "5.e3" and ".5e3" are numbers, ".e3" is none.
        state_ = state::exp_mark;
      } else {
        state_ = state::invalid;
      }
      return;
    case state::exp_mark:
      if (sign) {
        exp_negative_ = c == '-';
        state_ = state::exp_sign;
        return;
      }
      [[fallthrough]];
    case state::exp_sign:
    case state::exponent:
      if (digit) {
        // Far past any double's range, and far from overflowing.
        constexpr std::int64_t cap = 1000000000000;
        // exponent_ never exceeds 10^12, so the product stays near 10^13 and fits in 64 bits
        // however many digits follow.
        exponent_ = std::min(cap, exponent_ * 10 + (c - '0'));
        state_ = state::exponent;
      } else {
        state_ = state::invalid;
      }
      return;
    case state::invalid:
      return;
  }
}

// Stricter than viable(): "1e" and "1e+" may still become numbers but are none yet, and a lone "."
// fails for want of a digit.
bool number_scanner::complete() const noexcept {
  return any_digit_ && (state_ == state::integer || state_ == state::point ||
                        state_ == state::fraction || state_ == state::exponent);
}

std::string number_scanner::compact() const {
  const std::string sign = negative_ ? "-" : "";
  // No significant digit means that the value is zero whatever the exponent, so "0.000e999"
  // becomes "0"; the sign is kept for a negative zero.
  if (digits_.empty()) return sign + "0";
  // One non-zero digit past the kept ones stands for all of them: it lies
  // on the same side of every rounding boundary of a double.
  return sign + "0." + digits_ + (sticky_ ? "1" : "") + "e" +
         std::to_string(point_ + (exp_negative_ ? -exponent_ : exponent_));
}

std::vector<double> read_numbers(std::istream& in, const std::string& name) {
  // Streamed one character at a time.  Up to max_token characters a token
  // is parsed as it stands; a longer one only if it is a decimal number,
  // through the scanner's short form of it.
  constexpr std::size_t max_token = 64;
  std::vector<double> out;
  std::string tok;  // the first max_token + 1 characters, for messages
  // Counts the whole token, while tok stops at 65 characters; a long token is therefore told by
  // length, not by tok.size().
  std::size_t length = 0;
  number_scanner scan;
  std::int64_t lineno = 1;
  auto where = [&] { return name + ": line " + std::to_string(lineno) + ": "; };
  auto flush = [&] {
    if (length == 0) return;
    double v = 0;
    bool range = false;
    if (length > max_token && !scan.complete())
      throw input_error(where() + quoted(tok) + " is not a number");
    // A short token is left to parse_number alone, even when the scanner has already turned
    // invalid.
    if (!parse_number(length > max_token ? scan.compact() : tok, v, range))
      throw input_error(where() + quoted(tok) + (range ? " is out of range" : " is not a number"));
    if (!std::isfinite(v)) throw input_error(where() + quoted(tok) + " is not finite");
    if (static_cast<std::int64_t>(out.size()) >= max_order)
      throw input_error(name + ": more than " + std::to_string(max_order) + " numbers");
    out.push_back(v);
    tok.clear();
    length = 0;
    scan = number_scanner();
  };
  // Reading the buffer directly lets an exception it throws reach the caller, where the stream's
  // own extraction would by default only set a flag.
  std::streambuf* sb = in.rdbuf();
  for (int c = sb->sbumpc(); c != std::char_traits<char>::eof(); c = sb->sbumpc()) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\n') {
      // The token ends before the line count moves on, so that a message names the line on which
      // the token stands.
      flush();
      if (c == '\n') ++lineno;
      continue;
    }
    ++length;
    if (tok.size() <= max_token) tok.push_back(static_cast<char>(c));
    scan.feed(static_cast<char>(c));
    if (length > max_token && !scan.viable())
      throw input_error(where() + quoted(tok) + " is not a number");
  }
  // The last number may end at the end of the input, without a newline.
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
    // input_error is a std::exception as well: without this clause the next one would replace the
    // message that names the line and token.
    throw;
  } catch (const std::exception&) {
    // A directory, or a read that the system refuses.
    throw input_error(path + ": cannot read the file");
  }
}

std::vector<double> load_column(const std::string& column_file, const std::string& matrix_spec) {
  if (column_file.empty() && matrix_spec.empty())
    throw input_error("give the matrix with --column FILE or --matrix NAME:n[:param]");
  if (!column_file.empty()) return read_numbers_file(column_file);
  try {
    return symtoep::matrices::family(matrix_spec);
  } catch (const symtoep::matrices::family_error& e) {
    throw input_error("--matrix " + quoted(matrix_spec) + ": " + e.what());
  }
}

double real_option(const std::string& name, const std::string& text) {
  double v = 0;
  bool range = false;
  if (!parse_number(text, v, range))
    throw input_error(name + ": " + quoted(text) +
                      (range ? " is out of range" : " is not a number"));
  return v;
}

int whole_option(const std::string& name, const std::string& text, int lo, int hi,
                 const std::string& bounds) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // One sign: "+5" and "-5" are whole numbers, "+-5" and "" are not.
  bool whole = !digits.empty() && digits.front() != '+' &&
               !(digits.size() < text.size() && digits.front() == '-');
  std::int64_t v = 0;
  if (whole) {
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    whole = p == digits.data() + digits.size() &&
            (ec == std::errc() || ec == std::errc::result_out_of_range);
    // from_chars leaves v at 0 on overflow, which could pass as a value within bounds. The extreme
    // value lies outside every int range instead, so "99999999999999999999" is refused by the
    // bounds and not as something other than a whole number.
    if (ec == std::errc::result_out_of_range) v = digits.front() == '-' ? INT64_MIN : INT64_MAX;
  }
  if (!whole) throw input_error(name + ": " + quoted(text) + " is not a whole number");
  if (v < lo || v > hi) throw input_error(name + " must be " + bounds);
  // lo and hi are ints, so a value between them fits the cast.
  return static_cast<int>(v);
}

std::uint64_t seed_option(const std::string& name, const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::uint64_t v = 0;
  // Unlike in whole_option, an overflow needs no case of its own: 18446744073709551616 sets ec and
  // gets the same message as a malformed text.
  const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // from_chars takes no sign for an unsigned number: "-1" and "+-1" are none.
  if (digits.empty() || p != digits.data() + digits.size() || ec != std::errc())
    throw input_error(name + ": " + quoted(text) +
                      " is not a whole number from 0 to 18446744073709551615");
  return v;
}

int thread_count(const std::optional<std::string>& requested) {
  if (!requested) return affinity_cpus();
  return whole_option("--threads", *requested, 1, 1024, "between 1 and 1024");
}

int set_threads(const std::optional<std::string>& requested) {
  // The option is checked before the library's count is written, so a refused text leaves that
  // count as it was.
  const int k = thread_count(requested);
  symtoep::threadsnumber::num_threads = k;
  return k;
}

}  // namespace symtoep_apps
