// symtoep slice: an interval divided into pieces of at most N eigenvalues.
//
//   symtoep slice --matrix kms:4000:0.5 --max 200
//   symtoep slice --column t.txt --interval 0 2 --max 50 --serialized pieces.bin
//
// The interval [A, B) is the spectrum bounds widened a little unless given;
// the pieces come from balance::slice on a count plan of the command's
// threads (the Cauchy-like counts, or the recursion with --method
// levinson), watched through the balancing observer for the progress bar.
// `--serialized FILE` writes the pieces as raw little-endian IEEE doubles,
// five per piece (left, right, n_in, n_below, n_above) with no header: the
// library's serialized interval form, ready for ll_add_serialized.
// `--plot FILE.svg` draws N(σ) over [A, B) as a staircase from the counts
// at the pieces' ends, the pieces as bands with their counts (svg_plot.hpp).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"
#include "eig_support.hpp"
#include "json_output.hpp"
#include "options.hpp"
#include "output.hpp"
#include "progress.hpp"
#include "svg_plot.hpp"
#include "symtoep/slicing/balance.hpp"
#include "symtoep/toeplitz_solvers/count_plan.hpp"
#include "symtoep/slicing/ll_intervals.hpp"
#include "text.hpp"
#include "timing.hpp"

namespace symtoep_cli {

namespace {

using json = nlohmann::json;
using symtoep_apps::clock_type;
using symtoep_apps::seconds_since;

// Numbers of the command line are read as text and parsed by the program,
// like those of a column file: the whole argument must be the number.
struct slice_options {
  common_options common;
  std::vector<std::string> interval;
  std::string a, b;
  std::string n_max;
  std::string serialized, plot;
  CLI::Option *a_opt = nullptr, *b_opt = nullptr, *serialized_opt = nullptr, *plot_opt = nullptr;
} opts;

// v as little-endian IEEE doubles into the file.
void write_le_doubles(symtoep_apps::output_file& f, const std::vector<double>& v) {
  std::vector<unsigned char> bytes(8 * v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto bits = std::bit_cast<std::uint64_t>(v[i]);
    for (int k = 0; k < 8; ++k) bytes[8 * i + k] = static_cast<unsigned char>(bits >> (8 * k));
  }
  f.write(bytes.data(), bytes.size());
}

// Counts of the pieces, watched through the balancing observer.
std::int32_t counts_made = 0;

void watch(std::int32_t settled, std::int32_t total, std::int32_t counts) {
  counts_made = counts;
  char what[96];
  std::snprintf(what, sizeof what, "%d of %d eigenvalues placed, %d counts", settled, total,
                counts);
  symtoep_apps::show_progress_bar(settled, total, what);
}

void count_only(std::int32_t, std::int32_t, std::int32_t counts) { counts_made = counts; }

}  // namespace

CLI::App* add_slice_command(CLI::App& app) {
  auto* slice =
      app.add_subcommand("slice", "divide an interval into pieces of at most N eigenvalues");
  add_common(slice, opts.common, true);
  auto* iv = slice->add_option("--interval", opts.interval,
                               "interval [A, B) (default: spectrum bounds)")
                 ->expected(2)
                 ->allow_extra_args(false);
  opts.a_opt = slice->add_option("--a", opts.a, "left end A");
  opts.b_opt = slice->add_option("--b", opts.b, "right end B");
  iv->excludes(opts.a_opt)->excludes(opts.b_opt);
  slice->add_option("--max", opts.n_max, "largest number of eigenvalues in one piece")
      ->required();
  opts.serialized_opt = slice->add_option(
      "--serialized", opts.serialized,
      "write the pieces to FILE as little-endian doubles, 5 per piece");
  opts.plot_opt = slice->add_option(
      "--plot", opts.plot, "draw N(sigma) and the pieces as an SVG picture in FILE");
  return slice;
}

int run_slice_command() {
  const slice_options& s = opts;
  const common_options& o = s.common;
  const bool has_a = s.a_opt->count() > 0, has_b = s.b_opt->count() > 0;
  const bool has_serialized = s.serialized_opt->count() > 0;
  // Every argument is checked, and the output file made, before the
  // input is read and the work starts.
  const int n_max =
      symtoep_apps::whole_option("--max", s.n_max, 1, INT32_MAX, "between 1 and 2147483647");
  symtoep_apps::thread_count(threads_asked(o));
  std::optional<double> given_a, given_b;
  if (!s.interval.empty()) {
    given_a = symtoep_apps::real_option("--interval", s.interval[0]);
    given_b = symtoep_apps::real_option("--interval", s.interval[1]);
  } else if (has_a || has_b) {
    if (!has_a || !has_b) throw input_error("give both --a and --b, or --interval A B");
    given_a = symtoep_apps::real_option("--a", s.a);
    given_b = symtoep_apps::real_option("--b", s.b);
  }
  if (has_serialized && s.serialized.empty()) throw input_error("--serialized needs a file name");
  std::optional<symtoep_apps::output_file> out_file;
  if (has_serialized) out_file.emplace(s.serialized);
  if (s.plot_opt->count() > 0 && s.plot.empty()) throw input_error("--plot needs a file name");
  std::optional<symtoep_apps::output_file> plot_file;
  if (s.plot_opt->count() > 0) plot_file.emplace(s.plot);

  auto t0 = clock_type::now();
  const std::vector<double> t = load_matrix(o);
  const double t_input = seconds_since(t0);
  const std::size_t n = t.size();
  check_order(n, o.method);
  const int threads = symtoep_apps::thread_count(threads_asked(o));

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
  symtoep_apps::check_half_open_interval(a, b);

  counts_made = 0;
  symtoep::balance::set_progress(symtoep_apps::progress_wanted() ? &watch : &count_only);

  symtoep::ll_intervals::interval_node head{};
  t0 = clock_type::now();
  symtoep::balance::balance_report how;
  symtoep::count_plan::plan plan(t, threads,
                                 o.method == "cauchy" ? symtoep::count_plan::method::cauchy
                                                      : symtoep::count_plan::method::levinson);
  const std::int32_t status = symtoep::balance::slice(plan, head, a, b, n_max, std::nullopt,
                                                      std::nullopt, std::nullopt, &how);
  const double t_slice = seconds_since(t0);
  symtoep::balance::set_progress(nullptr);
  symtoep_apps::clear_progress();

  struct list_guard {
    symtoep::ll_intervals::interval_node& h;
    ~list_guard() { symtoep::ll_intervals::ll_finalize(h); }
  } guard{head};
  if (status == symtoep::balance::status_count_failed)
    throw std::runtime_error("no eigenvalue count could be trusted, even with pivoting (status " +
                             std::to_string(status) + ")");
  if (status != 0)
    throw std::runtime_error("the balancing failed with status " + std::to_string(status));

  t0 = clock_type::now();
  std::vector<double> flat(static_cast<std::size_t>(symtoep::ll_intervals::ll_serialize_mem(head)));
  symtoep::ll_intervals::ll_serialize(head, flat);
  if (out_file) write_le_doubles(*out_file, flat);
  if (plot_file) {
    namespace svg = symtoep_apps::svg;
    svg::count_picture pic;
    pic.title = "symtoep slice: " + svg::matrix_subject(o.column_file, o.matrix_spec);
    pic.a = a;
    pic.b = b;
    pic.n = static_cast<std::int64_t>(n);
    pic.max_per_piece = n_max;
    for (std::size_t k = 0; k < flat.size() / 5; ++k)
      pic.pieces.push_back({flat[5 * k], flat[5 * k + 1], static_cast<std::int64_t>(flat[5 * k + 2]),
                            static_cast<std::int64_t>(flat[5 * k + 3])});
    const std::string doc = svg::render(pic);
    plot_file->write(doc.data(), doc.size());
  }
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
    j["refused_splits"] = how.refused_splits;  // intervals kept whole, over-full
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
    if (plot_file) j["plot"] = s.plot;
    j["timings"] = {{"input", t_input},
                    {"bounds", t_bounds},
                    {"slicing", t_slice},
                    {"per_count", counts_made > 0 ? t_slice / counts_made : 0.0},
                    {"serialize", t_write}};
    std::cout << symtoep_apps::json_text(j) << '\n';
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
    if (how.refused_splits > 0)
      std::printf("intervals kept whole (no count could be trusted inside them): %d\n",
                  how.refused_splits);
    if (out_file)
      std::printf("serialized: %zu doubles (little-endian, 5 per piece) to %s\n", flat.size(),
                  symtoep_apps::printable(s.serialized).c_str());
    if (plot_file)
      std::printf("picture: %s (SVG)\n", symtoep_apps::printable(s.plot).c_str());
    std::printf("time: input %.3f s, bounds %.3f s, slicing %.3f s (%.4f s per count), "
                "serialize %.3f s\n",
                t_input, t_bounds, t_slice, counts_made > 0 ? t_slice / counts_made : 0.0,
                t_write);
  }
  return 0;
}

}  // namespace symtoep_cli
