/*
 * Turns a text such as "kms:8:0.5" into the first n entries of a column t. The text is split at
 * its colons, and the order is checked before a zeroed vector of that size is allocated and handed
 * to one of four generators. The generators are noexcept and check nothing, so bad input and
 * overflow are caught around them and thrown as family_error.
 */
#include "symtoep/utilities/matrices.hpp"

#include <charconv>
#include <cmath>
#include <numbers>
#include <random>

namespace symtoep::matrices {

namespace {

// Whole-token parse of an integer or a double; one "+" accepted in front.
template <class Number>
bool parse_whole(std::string_view tok, Number& v) {
  // from_chars takes no leading plus, so it is stripped here; without the second test "+-5" would
  // then read as −5.
  if (!tok.empty() && tok.front() == '+') {
    tok.remove_prefix(1);
    if (!tok.empty() && tok.front() == '-') return false;
  }
  if (tok.empty()) return false;
  const auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  // from_chars stops at the first character it cannot use, so "12x" parses but leaves p short of
  // the end.
  return ec == std::errc() && p == tok.data() + tok.size();
}

// A family's parameter: a finite double.
double parameter(std::string_view text) {
  double v = 0;
  if (!parse_whole(text, v)) throw family_error("the parameter is not a number");
  // Needed because from_chars also reads "inf" and "nan".
  if (!std::isfinite(v)) throw family_error("the parameter is not finite");
  return v;
}

}  // namespace

void kms(double rho, dvec t) noexcept {
  double p = 1.0;
  for (index_t k = 0; k < t.size(); ++k) {
    // A running product: rho = 0.5 gives 1, 0.5, 0.25.
    t[k] = p;
    p *= rho;
  }
}

void laplace(dvec t) noexcept {
  for (index_t k = 0; k < t.size(); ++k) t[k] = k == 0 ? 2.0 : k == 1 ? -1.0 : 0.0;
}

void prolate(double w, dvec t) noexcept {
  if (t.size() == 0) return;
  // The limit of the formula below as k goes to 0, where it would be 0/0.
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
    // The top 53 bits fit a double exactly, so u lies in [0, 1) and v in [−1/k, 1/k).
    const double u = static_cast<double>(gen() >> 11) * 0x1.0p-53;
    const double v = (2.0 * u - 1.0) / static_cast<double>(k);
    t[k] = v;
    off += std::fabs(v);
  }
  t[0] = 2.0 * off + 1.0;  // diagonally dominant, so positive definite
}

std::vector<double> family(std::string_view family_text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t colon = family_text.find(':', start);
    // A trailing colon yields an empty last part, which the number parsers reject.
    parts.push_back(family_text.substr(start, colon == std::string_view::npos ? std::string_view::npos
                                                                      : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3)
    throw family_error("expected NAME:n[:param] with NAME kms, laplace, prolate or random");
  const std::string_view name = parts[0];
  std::int64_t n = 0;
  if (!parse_whole(parts[1], n) || n < 1 || n > max_order)
    throw family_error("the order must be a whole number from 1 to " + std::to_string(max_order));
  const bool has_param = parts.size() == 3;
  std::vector<double> t(static_cast<std::size_t>(n), 0.0);

  if (name == "kms") {
    kms(has_param ? parameter(parts[2]) : 0.5, t);
  } else if (name == "laplace") {
    if (has_param) throw family_error("laplace takes no parameter");
    laplace(t);
  } else if (name == "prolate") {
    prolate(has_param ? parameter(parts[2]) : 0.25, t);
  } else if (name == "random") {
    std::uint64_t seed = 1;
    if (has_param && !parse_whole(parts[2], seed))
      throw family_error("the seed must be a whole number from 0 to 2^64-1");
    random(seed, t);
  } else {
    throw family_error("unknown family (kms, laplace, prolate, random)");
  }
  // With rho = 10, for example, kms reaches infinity at k = 309.
  for (double x : t)
    if (!std::isfinite(x)) throw family_error("the column overflows (an entry is not finite)");
  return t;
}

}  // namespace symtoep::matrices
