// symtoep: eigenvalue counts, spectrum slicing and solves for one real
// symmetric Toeplitz matrix, given by its first column in a file or as one
// of the built-in families.
//
//   symtoep slice --matrix kms:4000:0.5 --max 200
//   symtoep count --column t.txt --sigma 1.5
//   symtoep solve --column t.txt --rhs b.txt --refine 2
//   symtoep solve --matrix kms:1000:0.5 --rhs many.txt --method gs
//   symtoep eig --matrix kms:2000:0.5 --interval 1.2 1.3   (cmd_eig.cpp)
//
// Output: a table for people by default, JSON with --json.  `slice
// --serialized FILE` writes the pieces as raw little-endian IEEE doubles,
// five per piece (left, right, n_in, n_below, n_above) with no header: the
// library's serialized interval form, ready for ll_add_serialized.
//
// Exit status: 0 done; 2 bad arguments or input; 1 another failure.
// Command-line text is never passed to a shell; the only files touched are
// the ones named.  Errors are one line on standard error, with every byte
// that is not valid UTF-8 text shown as \xHH; the library's diagnostic lines
// go to standard error too, so that standard output holds only the result.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands.hpp"
#include "eig_support.hpp"
#include "input.hpp"
#include "solve_many.hpp"
#include "symtoep/common/blas_threads.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/slicing/balance.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using symtoep_cli::input_error;
using clock_type = std::chrono::steady_clock;
using json = nlohmann::json;

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Options shared by the subcommands.
struct common_options {
  std::string column_file;
  std::string matrix_spec;
  bool json = false;
  std::string threads;  // all cores unless given
  CLI::Option* threads_option = nullptr;
  std::string method = "cauchy";
};

void add_common(CLI::App* sub, common_options& o, bool counting) {
  symtoep_cli::add_matrix_options(sub, o.column_file, o.matrix_spec);
  sub->add_flag("--json", o.json, "write JSON instead of a table");
  if (counting) {
    o.threads_option = sub->add_option("--threads", o.threads,
                                       "worker threads of each count (default: all cores)");
    sub->add_option("--method", o.method, "counting routine: cauchy or levinson")
        ->check(CLI::IsMember({"cauchy", "levinson"}));
  }
}

// The first column.
std::vector<double> load_matrix(const common_options& o) {
  return symtoep_cli::load_column(o.column_file, o.matrix_spec);
}

// What --threads asked for, if it was given.
std::optional<std::string> threads_asked(const common_options& o) {
  if (o.threads_option == nullptr || o.threads_option->count() == 0) return std::nullopt;
  return o.threads;
}

// Sets the process-wide thread count from --threads.
int apply_threads(const common_options& o) { return symtoep_cli::set_threads(threads_asked(o)); }

// The Cauchy-like route needs n >= 4; the recursion works for any n >= 1.
void check_order(std::size_t n, const std::string& method) {
  if (method == "cauchy" && n < 4)
    throw input_error("the matrix has order " + std::to_string(n) +
                      "; the cauchy method needs at least 4 (use --method levinson)");
}

// Eigenvalues below sigma (the shift goes to the library, which subtracts
// it after scaling the column: no overflow), and how the count was made.
std::int32_t count_below(const std::vector<double>& t, double sigma, const std::string& method,
                         symtoep::toeplitz_cauchy::count_report& how) {
  using symtoep::toeplitz_cauchy::on_breakdown;
  return method == "cauchy"
             ? symtoep::toeplitz_cauchy::dtsysv_neg_below(t, sigma, on_breakdown::recount, &how)
             : symtoep::eigen_toep::dtsy_neg_lev_below(static_cast<std::int32_t>(t.size()), t,
                                                       sigma, on_breakdown::recount, &how);
}

// Largest backward error ‖b − T·x‖∞ / (‖T‖∞·‖x‖∞ + ‖b‖∞) a solve may
// leave and still be reported as a solution: well above the 1e-16 to 1e-13
// of a sound factorization, far below what a breakdown leaves.
constexpr double max_backward_error = 1e-10;

// ---- progress on a terminal -------------------------------------------------

struct progress_state {
  clock_type::time_point last{};
  bool drawn = false;
};
progress_state progress;

void draw_progress(std::int32_t settled, std::int32_t total, std::int32_t counts) {
  const auto now = clock_type::now();
  if (progress.drawn && now - progress.last < std::chrono::milliseconds(100)) return;
  progress.last = now;
  progress.drawn = true;
  const double frac = total > 0 ? std::clamp(static_cast<double>(settled) / total, 0.0, 1.0) : 1.0;
  constexpr int width = 30;
  const int full = static_cast<int>(frac * width);
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < full ? '#' : '.';
  bar[width] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%%  %d of %d eigenvalues placed, %d counts", bar,
               static_cast<int>(frac * 100.0), settled, total, counts);
  std::fflush(stderr);
}

void clear_progress() {
  if (!progress.drawn) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  progress.drawn = false;
}

// ---- output helpers ------------------------------------------------------------

// v as little-endian IEEE doubles into the file.
void write_le_doubles(symtoep_cli::output_file& f, const std::vector<double>& v) {
  std::vector<unsigned char> bytes(8 * v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto bits = std::bit_cast<std::uint64_t>(v[i]);
    for (int k = 0; k < 8; ++k) bytes[8 * i + k] = static_cast<unsigned char>(bits >> (8 * k));
  }
  f.write(bytes.data(), bytes.size());
}

// Output of nlohmann::json: bytes of the input that are not UTF-8 (a file
// name) become U+FFFD, so that the text is always valid JSON.
std::string json_text(const json& j) {
  return j.dump(2, ' ', false, json::error_handler_t::replace);
}

// ---- subcommands ---------------------------------------------------------------

// Numbers of the command line are read as text and parsed by the program,
// like those of a column file: the whole argument must be the number.
struct slice_options {
  std::vector<std::string> interval;
  std::string a, b;
  bool has_a = false, has_b = false;
  std::string n_max;
  std::string serialized;
  bool has_serialized = false;
};

int run_slice(const common_options& o, const slice_options& s) {
  // Every argument is checked, and the output file opened, before the
  // input is read and the work starts.
  const int n_max =
      symtoep_cli::whole_option("--max", s.n_max, 1, INT32_MAX, "between 1 and 2147483647");
  symtoep_cli::thread_count(threads_asked(o));
  std::optional<double> given_a, given_b;
  if (!s.interval.empty()) {
    given_a = symtoep_cli::real_option("--interval", s.interval[0]);
    given_b = symtoep_cli::real_option("--interval", s.interval[1]);
  } else if (s.has_a || s.has_b) {
    if (!s.has_a || !s.has_b) throw input_error("give both --a and --b, or --interval A B");
    given_a = symtoep_cli::real_option("--a", s.a);
    given_b = symtoep_cli::real_option("--b", s.b);
  }
  if (s.has_serialized && s.serialized.empty())
    throw input_error("--serialized needs a file name");
  std::optional<symtoep_cli::output_file> out_file;
  if (s.has_serialized) out_file.emplace(s.serialized);

  auto t0 = clock_type::now();
  const std::vector<double> t = load_matrix(o);
  const double t_input = seconds_since(t0);
  const std::size_t n = t.size();
  check_order(n, o.method);
  const int threads = apply_threads(o);

  double a = 0, b = 0;
  double t_bounds = 0;
  std::string origin = "given";
  if (given_a) {
    a = *given_a;
    b = *given_b;
  } else {
    // The spectrum bounds, widened so that no eigenvalue sits on an end.
    t0 = clock_type::now();
    symtoep_apps::spectrum_interval(t, a, b);
    t_bounds = seconds_since(t0);
    origin = "bounds";
  }
  if (!std::isfinite(a) || !std::isfinite(b)) throw input_error("the interval ends must be finite");
  if (!(a < b)) throw input_error("the interval [A, B) needs A < B");

  // Counts of the pieces, watched through the balancing observer.
  static std::int32_t counts_made = 0;
  counts_made = 0;
  const bool show = isatty(STDERR_FILENO) != 0;
  symtoep::balance::set_progress(show ? +[](std::int32_t s1, std::int32_t s2, std::int32_t c) {
    counts_made = c;
    draw_progress(s1, s2, c);
  }
                                      : +[](std::int32_t, std::int32_t, std::int32_t c) {
                                          counts_made = c;
                                        });

  symtoep::ll_intervals::interval_node head{};
  t0 = clock_type::now();
  const auto nn = static_cast<std::int32_t>(n);
  symtoep::balance::balance_report how;
  const std::int32_t status =
      o.method == "cauchy"
          ? symtoep::balance::seq_balance(head, nn, t, a, b, n_max, std::nullopt,
                                          std::nullopt, std::nullopt, &how)
          : symtoep::balance::seq_balance_levdur(head, nn, t, a, b, n_max, std::nullopt,
                                                 std::nullopt, std::nullopt, &how);
  const double t_slice = seconds_since(t0);
  symtoep::balance::set_progress(nullptr);
  clear_progress();

  struct list_guard {
    symtoep::ll_intervals::interval_node& h;
    ~list_guard() { symtoep::ll_intervals::ll_finalize(h); }
  } guard{head};
  if (status == symtoep::balance::status_count_failed) {
    std::fprintf(stderr,
                 "symtoep: error: no eigenvalue count could be trusted, even with pivoting "
                 "(status %d)\n",
                 status);
    return 1;
  }
  if (status != 0) {
    std::fprintf(stderr, "symtoep: error: the balancing failed with status %d\n", status);
    return 1;
  }

  t0 = clock_type::now();
  std::vector<double> flat(static_cast<std::size_t>(symtoep::ll_intervals::ll_serialize_mem(head)));
  symtoep::ll_intervals::ll_serialize(head, flat);
  if (out_file) write_le_doubles(*out_file, flat);
  const double t_write = seconds_since(t0);

  const std::size_t pieces = flat.size() / 5;
  std::int64_t in_pieces = 0;
  std::size_t over_full = 0;
  for (std::size_t k = 0; k < pieces; ++k) {
    in_pieces += static_cast<std::int64_t>(flat[5 * k + 2]);
    if (flat[5 * k + 2] > n_max) ++over_full;
  }

  if (o.json) {
    json j;
    j["command"] = "slice";
    j["n"] = n;
    j["interval"] = {a, b};
    j["interval_from"] = origin;
    j["n_max"] = n_max;
    j["method"] = o.method;
    j["threads"] = threads;
    j["status"] = status;
    j["counts"] = counts_made;
    j["wasted_counts"] = how.wasted;  // made ahead for splits never made
    j["breakdowns"] = how.breakdowns;
    j["moved_splits"] = how.moved_splits;
    j["second_method"] = how.second_method;
    j["eigenvalues_in_pieces"] = in_pieces;
    j["over_full"] = over_full;
    json arr = json::array();
    for (std::size_t k = 0; k < pieces; ++k)
      arr.push_back({{"left", flat[5 * k]},
                     {"right", flat[5 * k + 1]},
                     {"n_in", static_cast<std::int64_t>(flat[5 * k + 2])},
                     {"n_below", static_cast<std::int64_t>(flat[5 * k + 3])},
                     {"n_above", static_cast<std::int64_t>(flat[5 * k + 4])}});
    j["pieces"] = arr;
    if (out_file) j["serialized"] = {{"file", s.serialized}, {"doubles", flat.size()}};
    j["timings"] = {{"input", t_input},
                    {"bounds", t_bounds},
                    {"slicing", t_slice},
                    {"per_count", counts_made > 0 ? t_slice / counts_made : 0.0},
                    {"serialize", t_write}};
    std::cout << json_text(j) << '\n';
  } else {
    std::printf("symtoep slice: order %zu, [%.17g, %.17g) (%s), at most %d eigenvalues per "
                "piece, method %s, %d thread%s\n",
                n, a, b, origin == "bounds" ? "spectrum bounds" : "given", n_max,
                o.method.c_str(), threads, threads == 1 ? "" : "s");
    std::printf("%7s  %24s  %24s  %9s  %9s  %9s\n", "piece", "left", "right", "n_in", "n_below",
                "n_above");
    for (std::size_t k = 0; k < pieces; ++k)
      std::printf("%7zu  %24.17g  %24.17g  %9.0f  %9.0f  %9.0f%s\n", k + 1, flat[5 * k],
                  flat[5 * k + 1], flat[5 * k + 2], flat[5 * k + 3], flat[5 * k + 4],
                  flat[5 * k + 2] > n_max ? "  over-full" : "");
    std::printf("pieces: %zu (%zu over-full), eigenvalues in pieces: %lld, counts: %d\n", pieces,
                over_full, static_cast<long long>(in_pieces), counts_made);
    if (how.wasted > 0)
      std::printf("of them made ahead for splits never made: %d\n", how.wasted);
    if (how.breakdowns > 0)
      std::printf("counts not trusted without pivoting: %d (%d splits moved, %d counted again "
                  "with the second method)\n",
                  how.breakdowns, how.moved_splits, how.second_method);
    if (out_file)
      std::printf("serialized: %zu doubles (little-endian, 5 per piece) to %s\n", flat.size(),
                  symtoep::matrices::printable(s.serialized).c_str());
    std::printf("time: input %.3f s, bounds %.3f s, slicing %.3f s (%.4f s per count), "
                "serialize %.3f s\n",
                t_input, t_bounds, t_slice, counts_made > 0 ? t_slice / counts_made : 0.0,
                t_write);
  }
  return 0;
}

int run_count(const common_options& o, double sigma) {
  auto t0 = clock_type::now();
  const std::vector<double> t = load_matrix(o);
  const double t_input = seconds_since(t0);
  check_order(t.size(), o.method);
  if (!std::isfinite(sigma)) throw input_error("--sigma must be finite");
  const int threads = apply_threads(o);
  t0 = clock_type::now();
  symtoep::toeplitz_cauchy::count_report how;
  const std::int32_t below = count_below(t, sigma, o.method, how);
  const double t_count = seconds_since(t0);
  if (below < 0) {
    std::fprintf(stderr,
                 "symtoep: error: no eigenvalue count could be trusted at this shift, even "
                 "with pivoting (status %d)\n",
                 below);
    return 1;
  }
  const auto n = static_cast<std::int64_t>(t.size());
  if (o.json) {
    json j = {{"command", "count"}, {"n", n},          {"sigma", sigma},
              {"below", below},     {"at_or_above", n - below},
              {"method", o.method}, {"threads", threads},
              {"breakdown", how.breakdown}, {"pivoted_halves", how.pivoted_halves},
              {"timings", {{"input", t_input}, {"count", t_count}}}};
    std::cout << j.dump(2) << '\n';
  } else {
    std::printf("symtoep count: order %lld, method %s, %d thread%s\n", static_cast<long long>(n),
                o.method.c_str(), threads, threads == 1 ? "" : "s");
    std::printf("eigenvalues below %.17g: %d\neigenvalues at or above: %lld\n", sigma, below,
                static_cast<long long>(n - below));
    if (how.breakdown)
      std::printf("the %s at this shift was not trusted; counted again %s\n",
                  o.method == "cauchy" ? "elimination without pivoting" : "recursion",
                  o.method == "cauchy" || n >= 4 ? "with pivoting" : "from the closed form");
    std::printf("time: input %.3f s, count %.3f s\n", t_input, t_count);
  }
  return 0;
}

int run_solve(const common_options& o, const std::string& rhs_file, int refine) {
  if (refine < 0 || refine > 100) throw input_error("--refine must be between 0 and 100");
  auto t0 = clock_type::now();
  const std::vector<double> t = load_matrix(o);
  if (o.column_file == "-" && rhs_file == "-")
    throw input_error("--column and --rhs cannot both read standard input");
  const std::vector<double> numbers = symtoep_cli::read_numbers_file(rhs_file);
  const double t_input = seconds_since(t0);
  const std::size_t n = t.size();
  if (n < 4) throw input_error("the matrix has order " + std::to_string(n) + "; solve needs at least 4");
  const auto rhs = symtoep_cli::split_rhs(numbers, n, rhs_file);

  const symtoep_cli::solve_outcome s =
      symtoep_cli::solve_many(t, rhs, o.method, refine, max_backward_error);
  const std::size_t k = rhs.size();
  const double per_rhs = s.solve_seconds / static_cast<double>(k);
  // A solution that does not solve its system is a failure, not a result.
  for (std::size_t c = 0; c < k; ++c)
    if (!(s.backward_error[c] <= max_backward_error)) {
      std::fprintf(stderr,
                   "symtoep: error: no accurate solution%s: backward error %.3e after %d "
                   "refinement step%s%s\n",
                   k == 1 ? "" : (" of right-hand side " + std::to_string(c + 1)).c_str(),
                   s.backward_error[c], s.refinement_steps[c],
                   s.refinement_steps[c] == 1 ? "" : "s", refine == 0 ? "; try --refine" : "");
      return 1;
    }

  if (o.json) {
    json j = {{"command", "solve"}, {"n", n}, {"method", o.method}, {"refine", refine},
              {"rhs", k}, {"x", s.x[0]}, {"relative_residual", s.residual[0]},
              {"solutions", s.x}, {"relative_residuals", s.residual},
              {"backward_error", s.backward_error[0]}, {"backward_errors", s.backward_error},
              {"breakdown", s.breakdown}, {"pivoted_halves", s.pivoted_halves},
              {"timings", {{"input", t_input}, {"setup", s.setup_seconds},
                           {"solve", s.solve_seconds}, {"per_rhs", per_rhs}}}};
    std::cout << j.dump(2) << '\n';
  } else {
    std::printf("symtoep solve: order %zu, %zu right-hand side%s, method %s, %d refinement step%s\n",
                n, k, k == 1 ? "" : "s", o.method.c_str(), refine, refine == 1 ? "" : "s");
    std::printf("%9s", "i");
    for (std::size_t c = 0; c < k; ++c) {
      const std::string head = k == 1 ? "x(i)" : "x" + std::to_string(c + 1) + "(i)";
      std::printf("  %24s", head.c_str());
    }
    std::printf("\n");
    for (std::size_t i = 0; i < n; ++i) {
      std::printf("%9zu", i + 1);
      for (std::size_t c = 0; c < k; ++c) std::printf("  %24.17g", s.x[c][i]);
      std::printf("\n");
    }
    for (std::size_t c = 0; c < k; ++c)
      std::printf("relative residual |b - T x| / |b|%s: %.3e, backward error %.3e\n",
                  k == 1 ? "" : (" of right-hand side " + std::to_string(c + 1)).c_str(),
                  s.residual[c], s.backward_error[c]);
    if (s.breakdown)
      std::printf("the factorization without pivoting broke down; %d half%s factored again "
                  "with pivoting\n",
                  s.pivoted_halves, s.pivoted_halves == 1 ? "" : "s");
    std::printf("time: input %.3f s, set-up %.3f s, solve %.3f s (%.6f s per right-hand side)\n",
                t_input, s.setup_seconds, s.solve_seconds, per_rhs);
  }
  return 0;
}

// ---- errors and the library's lines ------------------------------------------

// One line on standard error, its text shown as printable() shows it.
void print_error(const char* text) {
  try {
    std::fprintf(stderr, "symtoep: error: %s\n", symtoep::matrices::printable(text).c_str());
  } catch (...) {  // no memory to escape it
    std::fprintf(stderr, "symtoep: error: %s\n", text);
  }
}

// The library's diagnostic lines: to standard error, after the progress bar.
void library_line(const char* line) {
  clear_progress();
  std::fprintf(stderr, "symtoep:%s", line);  // the line begins with a blank
  std::fflush(stderr);
}

int run(int argc, char** argv) {
  CLI::App app{"Eigenvalue counts, spectrum slicing and solves for a real symmetric Toeplitz "
               "matrix T(i, j) = t(|i - j| + 1)."};
  app.require_subcommand(1);

  common_options slice_common, count_common, solve_common;
  slice_options so;
  auto* slice = app.add_subcommand("slice", "divide an interval into pieces of at most N eigenvalues");
  add_common(slice, slice_common, true);
  auto* iv = slice->add_option("--interval", so.interval, "interval [A, B) (default: spectrum bounds)")
                 ->expected(2)
                 ->allow_extra_args(false);
  auto* oa = slice->add_option("--a", so.a, "left end A");
  auto* ob = slice->add_option("--b", so.b, "right end B");
  iv->excludes(oa)->excludes(ob);
  slice->add_option("--max", so.n_max, "largest number of eigenvalues in one piece")->required();
  auto* os = slice->add_option("--serialized", so.serialized,
                               "write the pieces to FILE as little-endian doubles, 5 per piece");

  std::string sigma;
  auto* count = app.add_subcommand("count", "number of eigenvalues below a shift");
  add_common(count, count_common, true);
  count->add_option("--sigma", sigma, "the shift")->required();

  std::string rhs, refine;
  auto* solve = app.add_subcommand("solve", "solve T x = b");
  add_common(solve, solve_common, false);
  solve->add_option("--rhs", rhs,
                    "file with the right-hand sides, n numbers each, one after the other "
                    "(e.g. one per line; as --column)")
      ->required();
  solve->add_option("--method", solve_common.method,
                    "cauchy: stoepsv for each right-hand side (default); gs: one stoepsv for "
                    "T^-1 e1, then the Gohberg-Semencul form for every right-hand side")
      ->check(CLI::IsMember({"cauchy", "gs"}));
  auto* orf = solve->add_option("--refine", refine, "refinement steps (default 0)");

  auto* eig = symtoep_cli::add_eig_command(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    print_error(e.what());
    return 2;
  }

  so.has_a = oa->count() > 0;
  so.has_b = ob->count() > 0;
  so.has_serialized = os->count() > 0;
  try {
    if (*slice) return run_slice(slice_common, so);
    if (*count) {
      const double shift = symtoep_cli::real_option("--sigma", sigma);
      symtoep_cli::thread_count(threads_asked(count_common));
      return run_count(count_common, shift);
    }
    if (*eig) return symtoep_cli::run_eig_command();
    const int steps = orf->count() > 0 ? symtoep_cli::whole_option("--refine", refine, 0, 100,
                                                                   "between 0 and 100")
                                       : 0;
    return run_solve(solve_common, rhs, steps);
  } catch (const input_error& e) {
    clear_progress();
    print_error(e.what());
    return 2;
  } catch (const symtoep::process_end& e) {
    // A failure inside the library: its line was written (after_line), or
    // the stop message is the one line.
    clear_progress();
    if (e.kind() == symtoep::end_kind::stop_message) print_error(e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Standard output carries the result only (a table, JSON); a failure in
  // the library unwinds to here instead of ending the process at once.
  symtoep::set_line_sink(&library_line);
  symtoep::set_end_handler(&symtoep::throwing_end_handler);
  // The library's own threads have the machine: OpenBLAS's, spinning after
  // each call they share, made eig 1.3–1.6 times slower at order 8000 and
  // the split Lanczos solver 2.8 times at 40 000.  A thread count the
  // environment gives the BLAS is kept.
  if (!symtoep::blas::blas_threads_from_environment()) symtoep::blas::set_blas_threads(1);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    clear_progress();
    std::fputs("symtoep: error: out of memory\n", stderr);
    return 1;
  } catch (const std::exception& e) {
    clear_progress();
    print_error(e.what());
    return 1;
  }
}
