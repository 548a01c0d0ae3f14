/*
 * Turns text into the finite doubles of a column or right-hand side and reports bad input as
 * input_error. load_column picks the source, a file or a built-in family; read_numbers_file opens
 * the path and hands the stream to read_numbers, which does the parsing. set_threads stands apart
 * and stores the library's global thread count.
 */
#include "input.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string_view>
#include <thread>

#include "symtoep/common/threadsnumber.hpp"

namespace symtoep_cli {

using symtoep::matrices::parse_number;
using symtoep::matrices::quoted;

std::vector<double> read_numbers(std::istream& in, const std::string& name) {
  // Streamed one character at a time, so that an endless line or token
  // (a device, a binary file) ends in an error instead of filling memory.
  constexpr std::size_t max_token = 64;
  std::vector<double> out;
  std::string tok;
  std::int64_t lineno = 1;
  // Ends the token collected so far; with two blanks in a row tok is empty and nothing is added.
  auto flush = [&] {
    if (tok.empty()) return;
    double v = 0;
    bool range = false;
    const std::string where = name + ": line " + std::to_string(lineno) + ": ";
    if (!parse_number(tok, v, range))
      throw input_error(where + quoted(tok) + (range ? " is out of range" : " is not a number"));
    if (!std::isfinite(v)) throw input_error(where + quoted(tok) + " is not finite");
    // Tested before the push, so exactly max_order numbers pass and the next one throws.
    if (static_cast<std::int64_t>(out.size()) >= max_order)
      throw input_error(name + ": more than " + std::to_string(max_order) + " numbers");
    out.push_back(v);
    tok.clear();
  };
  // Reading the buffer directly lets an exception it throws reach the caller; formatted extraction
  // would by default swallow it and set badbit.
  std::streambuf* sb = in.rdbuf();
  for (int c = sb->sbumpc(); c != std::char_traits<char>::eof(); c = sb->sbumpc()) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\n') {
      // Flushed before the line count moves on, so an error names the line its token stands on.
      flush();
      if (c == '\n') ++lineno;
      continue;
    }
    tok.push_back(static_cast<char>(c));
    if (tok.size() > max_token)
      throw input_error(name + ": line " + std::to_string(lineno) + ": " + quoted(tok) +
                        " is not a number");
  }
  // The last number may end at end of file with no blank after it.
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
    // input_error is itself a std::exception: without this handler the next one would replace its
    // line and token.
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
  } catch (const symtoep::matrices::spec_error& e) {
    throw input_error(e.what());
  }
}

int set_threads(int requested) {
  int k = requested;
  // hardware_concurrency() may return 0 when the count is unknown, which becomes 1 here; a
  // requested 0 is refused below.
  if (k == -1) k = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (k < 1 || k > 1024) throw input_error("--threads must be between 1 and 1024");
  symtoep::threadsnumber::num_threads = k;
  return k;
}

}  // namespace symtoep_cli
