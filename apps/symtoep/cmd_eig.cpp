// symtoep eig: the eigenvalues of T in an interval with their eigenvectors.
//
//   symtoep eig --matrix kms:2000:0.5 --interval 1.2 1.3
//   symtoep eig --column t.txt --interval - 0.5 --ncv 40 --vectors v.npy
//   symtoep eig --matrix kms:2000:0.5 --interval 1.2 1.3 --method lanczos
//
// Two methods: arnoldi (dtsyeig, the interval (A, B], any order, an end
// given as "-" (or -inf / inf) is missing) and lanczos (dtsyeig_nlanc, the
// interval [A, B), even orders, both ends given; --count K pairs wanted,
// by default as many as the interval holds; its pairs come grouped,
// symmetric eigenvectors first, unless --ascending sorts them).
// Beside the pairs found, the interval's eigenvalue count is taken from two
// inertia counts (dtsysv_neg), so that a short answer is told plainly:
// more eigenvalues than --ncv, the restart limit, no shift accepted.
//
// The solvers are listed in one table (name → routine); `--method` picks
// one.  Each returns the pairs, its phases' times, and any line the
// library wrote (gathered from the library's line sink, so that the lines
// are shown or put in the JSON, never mixed into standard output).
//
// `--plot FILE.svg` draws the pairs found, eigenvalue against residual on
// a log scale, with the ends and the interval's count (svg_plot.hpp).
//
// Exit status: 0 every eigenvalue of the interval found; 1 fewer found, or
// pairs left out by the solver for a residual above its bound (the pairs
// that were found are still printed and written, with a note saying why);
// 2 bad arguments.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands.hpp"
#include "blas_start.hpp"
#include "eig_support.hpp"
#include "json_output.hpp"
#include "options.hpp"
#include "output.hpp"
#include "progress.hpp"
#include "svg_plot.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "text.hpp"
#include "timing.hpp"

namespace symtoep_cli {

namespace {

using json = nlohmann::json;
using symtoep_apps::gather_lines;
using symtoep_apps::clock_type;
using symtoep_apps::seconds_since;
using symtoep_apps::show_end;

// ---- the request and what a solver returns ---------------------------------

struct eig_request {
  std::vector<double> t;
  double a = symtoep::eigen_toep::no_lower_end;  // the library's markers for missing ends
  double b = symtoep::eigen_toep::no_upper_end;
  std::optional<std::int32_t> ncv, maxit;
  std::optional<double> tol;
  std::int64_t in_interval = 0;      // eigenvalues the interval holds (two counts)
  std::optional<std::int32_t> count;  // pairs wanted (lanczos)
  bool progress = false;  // draw progress on standard error
};

struct eig_outcome {
  std::int32_t count = 0;       // pairs returned; negative: maybe incomplete
  std::int32_t rejected = 0;    // pairs found but left out: residual above the solver's bound
  bool short_of_count = false;  // Arnoldi: its count exceeds the pairs locked
  std::int32_t capacity = 0;    // most pairs the solver could return
  std::vector<double> values;   // |count| ascending eigenvalues
  std::vector<double> vectors;  // n × |count|, column-major
  std::vector<std::pair<std::string, double>> phases;  // name, seconds
  json details = json::object();  // solver-specific figures
  std::string library_lines;      // lines the library wrote
};

// ---- progress on a terminal ------------------------------------------------------

void draw_progress(std::int32_t cycle, std::int32_t locked, std::int64_t solves) {
  char text[96];
  std::snprintf(text, sizeof text, "cycle %d: %d Schur vectors locked, %lld solves", cycle,
                locked, static_cast<long long>(solves));
  symtoep_apps::show_progress(text);
}

// ---- the solvers ---------------------------------------------------------------

// What both solvers' records tell of their factor and of the pairs left out.
template <class Info>
void add_factor_accuracy(json& details, const Info& info) {
  details["breakdowns"] = info.breakdowns;
  details["backward_error"] = info.backward_error;
  details["refinement_steps"] = info.refinement_steps;
  details["residual_bound"] = info.residual_bound;
  details["rejected"] = info.rejected;
  details["reruns"] = info.reruns;
}

eig_outcome run_arnoldi(const eig_request& rq) {
  namespace et = symtoep::eigen_toep;
  const auto n = static_cast<symtoep::index_t>(rq.t.size());
  eig_outcome out;
  out.capacity = static_cast<std::int32_t>(std::min<symtoep::index_t>(rq.ncv.value_or(100), n));
  std::vector<double> vals(static_cast<std::size_t>(out.capacity));
  std::vector<double> vecs(static_cast<std::size_t>(n) * static_cast<std::size_t>(out.capacity));
  if (rq.progress) et::set_dtsyeig_progress(&draw_progress);
  gather_lines(out.library_lines, [&] {
    et::dtsyeig(static_cast<std::int32_t>(n), rq.t, rq.a, rq.b,
                symtoep::dmat(vecs, n, out.capacity), vals, out.count, rq.tol, rq.ncv, rq.maxit);
  });
  et::set_dtsyeig_progress(nullptr);
  symtoep_apps::clear_progress();
  const auto k = static_cast<std::size_t>(std::abs(out.count));
  out.values.assign(vals.begin(), vals.begin() + static_cast<std::ptrdiff_t>(k));
  vecs.resize(static_cast<std::size_t>(n) * k);
  out.vectors = std::move(vecs);
  const et::dtsyeig_info& info = et::dtsyeig_last_info();
  out.phases = {{"factorization", info.time_factor},
                {"solves", info.time_solve},
                {"orthogonalization", info.time_orth},
                {"schur", info.time_schur},
                {"eigenpairs", info.time_final}};
  out.rejected = info.rejected;
  out.short_of_count = info.short_of_count;
  out.details = {{"sigma", std::isnan(info.sigma) ? json(nullptr) : json(info.sigma)},
                 {"shift_attempts", info.shift_attempts},
                 {"condition_estimate", info.condition_estimate},
                 {"cycles", info.cycles},
                 {"solves", info.solves},
                 {"schur_forms", info.schur_forms},
                 {"locked", info.locked},
                 {"finished", info.finished},
                 {"counted", info.counted},
                 {"stopped_by_count", info.stopped_by_count},
                 {"short_of_count", info.short_of_count},
                 {"count_seconds", info.time_count}};
  add_factor_accuracy(out.details, info);
  return out;
}

// The split Lanczos solver for even orders: [a, b), pairs grouped as the
// routine returns them (symmetric eigenvectors first).
eig_outcome run_lanczos(const eig_request& rq) {
  namespace et = symtoep::eigen_toep;
  const auto n = static_cast<symtoep::index_t>(rq.t.size());
  eig_outcome out;
  out.capacity = rq.count.value_or(static_cast<std::int32_t>(std::max<std::int64_t>(1, rq.in_interval)));
  const auto cap = static_cast<std::size_t>(std::max(out.capacity, 1));
  std::vector<double> vals(cap);
  std::vector<double> vecs(static_cast<std::size_t>(n) * cap);
  std::int32_t got = 0;
  const auto t0 = clock_type::now();
  gather_lines(out.library_lines, [&] {
    got = et::dtsyeig_nlanc(static_cast<std::int32_t>(n), rq.t, rq.a, rq.b, out.capacity,
                            rq.tol.value_or(1e-13), vals,
                            symtoep::dmat(vecs.data(), n, static_cast<symtoep::index_t>(cap)));
  });
  const double elapsed = seconds_since(t0);
  const std::int32_t steps = et::dtsyeig_nlanc_steps();
  // −1 arguments (or no memory), −2 an inner failure: a failure, with the
  // library's line, not a short answer; −3 the Krylov spaces ran out: no
  // pairs, said in a note.
  if (got == -1 || got == -2) {
    const std::vector<std::string> lines = symtoep_apps::split_lines(out.library_lines);
    throw std::runtime_error(!lines.empty() ? lines.front()
                                            : "the split Lanczos solver failed with status " +
                                                  std::to_string(got));
  }
  out.count = std::max(got, 0);
  const auto k = static_cast<std::size_t>(out.count);
  out.values.assign(vals.begin(), vals.begin() + static_cast<std::ptrdiff_t>(k));
  vecs.resize(static_cast<std::size_t>(n) * k);
  out.vectors = std::move(vecs);
  out.phases = {{"lanczos", elapsed}};
  const et::dtsyeig_nlanc_info& info = et::dtsyeig_nlanc_last_info();
  out.rejected = got >= 0 ? info.rejected : 0;
  out.details = {{"status", got},
                 {"steps", steps},
                 {"solves", info.solves},
                 {"wanted", out.capacity},
                 {"sigma", info.sigma},
                 {"factorizations", info.factorizations}};
  add_factor_accuracy(out.details, info);
  return out;
}

using eig_method = eig_outcome (*)(const eig_request&);
const std::vector<std::pair<std::string, eig_method>> methods = {
    {"arnoldi", &run_arnoldi},
    {"lanczos", &run_lanczos},
};

// ---- options -------------------------------------------------------------------

// Numbers are kept as text and parsed whole by the program (input.hpp).
struct eig_options {
  std::string column_file, matrix_spec, method = "arnoldi", vectors_file, plot;
  std::vector<std::string> interval;
  std::string ncv, maxit, threads, count, tol;
  bool json = false, ascending = false;
  CLI::Option *ncv_opt = nullptr, *maxit_opt = nullptr, *tol_opt = nullptr,
              *count_opt = nullptr, *threads_opt = nullptr, *vectors_opt = nullptr,
              *plot_opt = nullptr;
} opts;

// One end of --interval: "-", "-inf" or "inf" are missing ends.
double parse_end(const std::string& text, bool lower) {
  const double missing = lower ? symtoep::eigen_toep::no_lower_end
                               : symtoep::eigen_toep::no_upper_end;
  if (text == "-") return missing;
  double v = 0;
  bool range = false;
  if (!symtoep_apps::parse_number(text, v, range) || std::isnan(v))
    throw input_error("--interval: " + symtoep_apps::quoted(text) +
                      " is not a number (give - for a missing end)");
  if (std::isinf(v)) {
    if ((v < 0) != lower)
      throw input_error(std::string("--interval: the ") + (lower ? "lower" : "upper") +
                        " end cannot be " + (v < 0 ? "-inf" : "inf"));
    return missing;
  }
  return v;
}

// ---- output ----------------------------------------------------------------------

json end_json(double v) {
  if (v == symtoep::eigen_toep::no_lower_end || v == symtoep::eigen_toep::no_upper_end)
    return nullptr;
  return v;
}

}  // namespace

CLI::App* add_eig_command(CLI::App& app) {
  auto* sub = app.add_subcommand(
      "eig", "eigenvalues in (A, B] (arnoldi) or [A, B) (lanczos) with their eigenvectors");
  add_matrix_options(sub, opts.column_file, opts.matrix_spec);
  sub->add_option("--interval", opts.interval,
                  "the interval (A, B]; - for a missing end (no lower or upper end)")
      ->expected(2)
      ->allow_extra_args(false)
      ->required();
  std::vector<std::string> keys;
  for (const auto& m : methods) keys.push_back(m.first);
  sub->add_option("--method", opts.method,
                  "eigensolver: arnoldi (default; (A, B], any order) or lanczos ([A, B), even "
                  "order, both ends)")
      ->check(CLI::IsMember(keys));
  opts.count_opt = sub->add_option("--count", opts.count,
                                   "lanczos: pairs wanted (default: as many as [A, B) holds)");
  sub->add_flag("--ascending", opts.ascending,
                "lanczos: list the pairs by eigenvalue instead of grouped (symmetric first)");
  opts.ncv_opt = sub->add_option("--ncv", opts.ncv,
                                 "largest Krylov dimension and most pairs (default min(n, 100))");
  opts.tol_opt = sub->add_option("--tol", opts.tol, "convergence tolerance (default 100 eps for arnoldi, 1e-13 for lanczos)");
  opts.maxit_opt = sub->add_option("--maxit", opts.maxit, "restart limit (default n)");
  opts.threads_opt = sub->add_option(
      "--threads", opts.threads,
      "threads of the solves and counts (default: the CPUs the program may run on)");
  opts.vectors_opt = sub->add_option(
      "--vectors", opts.vectors_file,
      "write the eigenvectors to FILE as NumPy .npy (float64, shape (n, k))");
  opts.plot_opt = sub->add_option(
      "--plot", opts.plot,
      "draw the pairs found, eigenvalue against residual, as an SVG picture in FILE");
  sub->add_flag("--json", opts.json, "write JSON instead of a table");
  return sub;
}

int run_eig_command() {
  const eig_options& o = opts;
  // The output file is opened before any work: a path that cannot be
  // written is refused at once.
  if (o.vectors_opt->count() > 0 && o.vectors_file.empty())
    throw input_error("--vectors needs a file name");
  const std::optional<std::string> threads_asked =
      o.threads_opt->count() > 0 ? std::optional<std::string>(o.threads) : std::nullopt;
  symtoep_apps::thread_count(threads_asked);
  std::optional<symtoep_apps::output_file> vectors_out;
  if (o.vectors_opt->count() > 0) vectors_out.emplace(o.vectors_file);
  if (o.plot_opt->count() > 0 && o.plot.empty()) throw input_error("--plot needs a file name");
  std::optional<symtoep_apps::output_file> plot_out;
  if (o.plot_opt->count() > 0) plot_out.emplace(o.plot);
  auto t0 = clock_type::now();
  eig_request rq;
  rq.t = symtoep_apps::load_column(o.column_file, o.matrix_spec);
  const double t_input = seconds_since(t0);
  const auto n = static_cast<std::int64_t>(rq.t.size());
  symtoep_apps::check_eigensolver_order(n, o.method, "eig");
  rq.a = parse_end(o.interval[0], true);
  rq.b = parse_end(o.interval[1], false);
  const bool lanczos = o.method == "lanczos";
  if (rq.a > rq.b)
    throw input_error(lanczos ? "the interval [A, B) needs A <= B" : "the interval (A, B] needs A <= B");
  if (lanczos &&
      (rq.a == symtoep::eigen_toep::no_lower_end || rq.b == symtoep::eigen_toep::no_upper_end))
    throw input_error("the lanczos method needs both ends of the interval (its shift is the "
                      "midpoint)");
  if (o.count_opt->count() > 0) {
    if (!lanczos) throw input_error("--count belongs to --method lanczos");
    rq.count = symtoep_apps::whole_option("--count", o.count, 1, INT32_MAX, "at least 1");
  }
  if (o.ascending && !lanczos)
    throw input_error("--ascending belongs to --method lanczos (arnoldi lists ascending)");
  auto given = [](const CLI::Option* opt, const std::string& text) {
    return opt->count() > 0 ? std::optional<std::string>(text) : std::nullopt;
  };
  const symtoep_apps::eigensolver_options tuning = symtoep_apps::check_eigensolver_options(
      {o.method, given(o.ncv_opt, o.ncv), given(o.maxit_opt, o.maxit), given(o.tol_opt, o.tol)});
  rq.ncv = tuning.ncv;
  rq.maxit = tuning.maxit;
  rq.tol = tuning.tol;
  const int threads = symtoep_apps::set_threads(threads_asked);
  rq.progress = !o.json && symtoep_apps::progress_wanted();
  symtoep_apps::reserve_blas_buffer();  // the eigensolvers' products and Schur forms

  // How many eigenvalues (A, B] holds, from two inertia counts.
  t0 = clock_type::now();
  auto below = [&](double x) {
    // The library subtracts the shift after scaling the column (no overflow).
    const std::int32_t c = symtoep::toeplitz_cauchy::dtsysv_neg_below(rq.t, x);
    if (c < 0) throw std::runtime_error("no eigenvalue count could be made at the interval's ends");
    return static_cast<std::int64_t>(c);
  };
  const std::int64_t n_below_a = rq.a == symtoep::eigen_toep::no_lower_end ? 0 : below(rq.a);
  const std::int64_t n_upto_b = rq.b == symtoep::eigen_toep::no_upper_end ? n : below(rq.b);
  const std::int64_t in_interval = std::max<std::int64_t>(0, n_upto_b - n_below_a);
  const double t_counts = seconds_since(t0);
  rq.in_interval = in_interval;

  eig_method solve = nullptr;
  for (const auto& m : methods)
    if (m.first == o.method) solve = m.second;
  eig_outcome res = solve(rq);
  const auto k = static_cast<std::int64_t>(res.values.size());
  if (o.ascending) {
    // A stable permutation by eigenvalue, applied to values and columns.
    std::vector<std::size_t> order(static_cast<std::size_t>(k));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return res.values[x] < res.values[y]; });
    std::vector<double> vals(order.size()), vecs(res.vectors.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      vals[i] = res.values[order[i]];
      std::copy_n(res.vectors.begin() + static_cast<std::ptrdiff_t>(order[i] * n), n,
                  vecs.begin() + static_cast<std::ptrdiff_t>(i * n));
    }
    res.values = std::move(vals);
    res.vectors = std::move(vecs);
  }

  // Residuals ‖T·v − λ·v‖₂/‖T‖∞ of the returned pairs.
  t0 = clock_type::now();
  const std::vector<double> residual =
      symtoep_apps::relative_residuals(rq.t, res.values.data(), res.vectors.data(), k);
  const double t_residuals = seconds_since(t0);

  t0 = clock_type::now();
  if (vectors_out) {
    symtoep_apps::append_npy(*vectors_out, res.vectors.data(), n, k);
    vectors_out->commit();
  }
  const double t_write = seconds_since(t0);

  // Why fewer were found, in plain words.
  std::vector<std::string> notes;
  const bool limit = res.count < 0 && res.rejected == 0 && !res.short_of_count;
  if (limit)
    notes.push_back("the restart limit (--maxit) stopped the iteration before it finished");
  if (res.short_of_count)
    notes.push_back("the solver's own count holds more eigenvalues than it locked");
  if (res.rejected > 0)
    notes.push_back(std::to_string(res.rejected) +
                    " eigenpair(s) found were left out: their residual stayed above the "
                    "solver's bound");
  if (!lanczos && in_interval > res.capacity)
    notes.push_back("the interval holds " + std::to_string(in_interval) +
                    " eigenvalues, more than --ncv = " + std::to_string(res.capacity) +
                    " can return; narrow the interval or raise --ncv");
  if (res.library_lines.find("Restart needed") != std::string::npos)
    notes.push_back("the Krylov spaces reached their largest size before --count pairs "
                    "converged; narrow the interval or lower --count");
  if (lanczos && rq.count && *rq.count < in_interval)
    notes.push_back("--count asked for " + std::to_string(*rq.count) + " of the " +
                    std::to_string(in_interval) + " eigenvalues the interval holds");
  if (res.library_lines.find("Suitable eigenvalue shift") != std::string::npos)
    notes.push_back("no shift was accepted: every one tried lay too near an eigenvalue or gave "
                    "inaccurate solves; "
                    "try a different interval");
  if (k < in_interval && notes.empty())
    notes.push_back("the solver returned " + std::to_string(k) + " of the " +
                    std::to_string(in_interval) + " eigenvalues");
  const std::vector<std::string> lines = symtoep_apps::split_lines(res.library_lines);
  const bool complete = k >= in_interval && !limit && res.rejected == 0;
  const std::string shown = lanczos ? "[" + show_end(rq.a) + ", " + show_end(rq.b) + ")"
                                    : "(" + show_end(rq.a) + ", " + show_end(rq.b) + "]";
  if (plot_out) {
    namespace svg = symtoep_apps::svg;
    svg::eigen_picture pic;
    pic.title = "symtoep eig: " + svg::matrix_subject(o.column_file, o.matrix_spec) +
                ", method " + o.method;
    pic.has_a = rq.a != symtoep::eigen_toep::no_lower_end;
    pic.has_b = rq.b != symtoep::eigen_toep::no_upper_end;
    pic.a = rq.a;
    pic.b = rq.b;
    pic.interval_text = shown;
    pic.n = n;
    pic.in_interval = in_interval;
    pic.eigenvalues = res.values;
    pic.residuals = residual;
    const std::string doc = svg::render(pic);
    plot_out->write(doc.data(), doc.size());
  }

  if (o.json) {
    json j;
    j["command"] = "eig";
    j["n"] = n;
    j["interval"] = {end_json(rq.a), end_json(rq.b)};
    j["method"] = o.method;
    j["interval_kind"] = lanczos ? "[a, b)" : "(a, b]";
    if (lanczos) j["order"] = o.ascending ? "ascending" : "grouped: symmetric, then antisymmetric";
    j["threads"] = threads;
    j["in_interval"] = in_interval;
    j["found"] = k;
    j["complete"] = complete;
    j["restart_limit_reached"] = limit;
    j["notes"] = notes;
    j["library_messages"] = lines;
    j["solver"] = res.details;
    json pairs = json::array();
    for (std::int64_t i = 0; i < k; ++i)
      pairs.push_back({{"eigenvalue", res.values[i]}, {"relative_residual", residual[i]}});
    j["pairs"] = pairs;
    if (vectors_out)
      j["vectors"] = {{"file", o.vectors_file}, {"format", "npy"}, {"shape", {n, k}}};
    if (plot_out) j["plot"] = o.plot;
    json tm = {{"input", t_input}, {"counts", t_counts}};
    for (const auto& [name, s] : res.phases) tm[name] = s;
    tm["residuals"] = t_residuals;
    tm["write"] = t_write;
    j["timings"] = tm;
    std::cout << symtoep_apps::json_text(j) << '\n';
  } else {
    std::printf("symtoep eig: order %lld, interval %s, method %s, %d thread%s\n",
                static_cast<long long>(n), shown.c_str(), o.method.c_str(), threads,
                threads == 1 ? "" : "s");
    if (lanczos && !o.ascending)
      std::printf("pairs grouped: symmetric eigenvectors first, then antisymmetric\n");
    std::printf("%7s  %24s  %22s\n", "k", "eigenvalue", "|T v - l v| / |T|");
    for (std::int64_t i = 0; i < k; ++i)
      std::printf("%7lld  %24.17g  %22.3e\n", static_cast<long long>(i + 1), res.values[i],
                  residual[i]);
    std::printf("eigenvalues in the interval (two counts): %lld, found: %lld\n",
                static_cast<long long>(in_interval), static_cast<long long>(k));
    for (const auto& l : lines) std::printf("library: %s\n", l.c_str());
    for (const auto& s : notes) std::printf("note: %s\n", s.c_str());
    if (vectors_out)
      std::printf("eigenvectors: %lld x %lld float64, column order, NumPy .npy in %s\n",
                  static_cast<long long>(n), static_cast<long long>(k),
                  symtoep_apps::printable(o.vectors_file).c_str());
    if (plot_out) std::printf("picture: %s (SVG)\n", symtoep_apps::printable(o.plot).c_str());
    std::printf("time: input %.3f s, counts %.3f s", t_input, t_counts);
    for (const auto& [name, s] : res.phases) std::printf(", %s %.3f s", name.c_str(), s);
    std::printf(", residuals %.3f s, write %.3f s\n", t_residuals, t_write);
  }
  return complete ? 0 : 1;
}

}  // namespace symtoep_cli
