// symtoep eig: the eigenvalues of T in an interval with their eigenvectors.
//
//   symtoep eig --matrix kms:2000:0.5 --interval 1.2 1.3
//   symtoep eig --column t.txt --interval - 0.5 --ncv 40 --vectors v.npy
//   symtoep eig --matrix kms:2000:0.5 --interval 1.2 1.3 --method lanczos
//
// The interval is [A, B) for both methods, as the slicing's pieces are (an
// end given as "-", -inf or inf is missing).  The work is the library's
// interval driver (eig_interval::solve): the interval's two counts, the
// solver on a slightly widened window, the pairs picked by their numbers
// in the spectrum, the status.  Two methods: arnoldi (dtsyeig, any order)
// and lanczos (dtsyeig_nlanc, even orders; --count K pairs wanted, by
// default as many as the interval holds; its pairs are listed grouped,
// symmetric eigenvectors first, unless --ascending sorts them).
//
// `--plot FILE.svg` draws the pairs found, eigenvalue against residual on
// a log scale, with the ends and the interval's count (svg_plot.hpp).
//
// `--operator gs|factor`: how (T − σI)⁻¹ is applied — the Gohberg–Semencul
// form (default; O(n) memory, the stored factor where the form is refused
// and the factor fits) or the stored factor (n·n/2 doubles), for
// comparison.  The output tells which one served and the peak memory.
//
// Exit status: 0 every pair asked for found (the interval's count, or
// --count); 1 fewer, with the pairs that were found printed and written
// and a note saying why; 2 bad arguments.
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
#include "library_lines.hpp"
#include "options.hpp"
#include "output.hpp"
#include "progress.hpp"
#include "svg_plot.hpp"
#include "symtoep/eigensolvers/eig_interval.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "text.hpp"
#include "timing.hpp"

namespace symtoep_cli {

namespace {

using json = nlohmann::json;
using symtoep_apps::gather_lines;
using symtoep_apps::clock_type;
using symtoep_apps::seconds_since;
using symtoep_apps::show_end;

namespace ei = symtoep::eig_interval;

// ---- progress on a terminal ------------------------------------------------------

bool lanczos_progress = false;

void draw_progress(std::int32_t iteration, std::int32_t converged, std::int64_t solves) {
  char text[96];
  std::snprintf(text, sizeof text,
                lanczos_progress ? "step %d: %d pairs accepted, %lld solves"
                                 : "cycle %d: %d Schur vectors locked, %lld solves",
                iteration, converged, static_cast<long long>(solves));
  symtoep_apps::show_progress(text);
}

// ---- what the solver's record tells --------------------------------------------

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

json nullable(double v) { return std::isnan(v) ? json(nullptr) : json(v); }

// The operator (T − σI)⁻¹: the one asked for, the one that served, and what
// the form did (its refusals by reason, its products).
json operator_json(const symtoep::eigen_toep::operator_record& rec) {
  namespace et = symtoep::eigen_toep;
  json refused = json::object();
  for (std::int32_t k = 1; k < et::form_refusal_kinds; ++k)
    refused[et::form_refusal_name(et::form_refusal(k))] = rec.refused[k];
  return {{"asked", et::shift_operator_name(rec.asked)},
          {"used", et::shift_operator_name(rec.used)},
          {"fallback", rec.fallback},
          {"form_attempts", rec.form_attempts},
          {"form_refused", refused},
          {"first_entry", nullable(rec.first_entry)},
          {"transform_length", rec.transform_length},
          {"threads", rec.threads},
          {"applications", rec.applications},
          {"products", rec.products},
          {"refined", rec.refined},
          {"short_of_target", rec.short_of_target},
          {"worst_backward_error", rec.worst_backward_error}};
}

// The solver's figures and the times of its phases.
json solver_details(const ei::result& r, std::vector<std::pair<std::string, double>>& phases) {
  json d = {{"route", r.used == ei::route::dense     ? "dense"
                      : r.used == ei::route::lanczos ? "lanczos"
                                                     : "arnoldi"},
            {"runs", r.runs},
            {"counts", r.counts},
            {"solves", r.solves},
            {"margin", r.margin},
            {"ends_settled", r.ends_settled}};
  if (r.used == ei::route::arnoldi) {
    const auto& info = r.arnoldi;
    d["ncv"] = r.ncv;
    d["sigma"] = nullable(info.sigma);
    d["shift_attempts"] = info.shift_attempts;
    d["condition_estimate"] = info.condition_estimate;
    d["cycles"] = info.cycles;
    d["schur_forms"] = info.schur_forms;
    d["locked"] = info.locked;
    d["finished"] = info.finished;
    d["counted"] = info.counted;
    d["stopped_by_count"] = info.stopped_by_count;
    d["short_of_count"] = info.short_of_count;
    d["count_seconds"] = info.time_count;
    add_factor_accuracy(d, info);
    d["operator"] = operator_json(info.op);
    phases = {{"factorization", info.time_factor},
              {"solves", info.time_solve},
              {"orthogonalization", info.time_orth},
              {"schur", info.time_schur},
              {"eigenpairs", info.time_final}};
  } else if (r.used == ei::route::lanczos) {
    const auto& info = r.lanczos;
    d["steps"] = info.steps;
    d["sigma"] = nullable(info.sigma);
    d["factorizations"] = info.factorizations;
    d["accepted"] = info.accepted;
    add_factor_accuracy(d, info);
    d["operator"] = operator_json(info.op);
    phases = {{"lanczos", r.time_solver}};
  } else {
    phases = {{"dense", r.time_solver}};
  }
  return d;
}

// The pairs in the order the listing shows them: ascending, or for
// lanczos the symmetric eigenvectors (x(n+1−i) = x(i)) first, then the
// antisymmetric ones, each group ascending.
std::vector<std::size_t> listing_order(const ei::result& r, std::int64_t n, bool grouped) {
  std::vector<std::size_t> order(r.values.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!grouped) return order;
  auto symmetric = [&](std::size_t j) {
    const double* x = r.vectors.data() + j * static_cast<std::size_t>(n);
    double plus = 0, minus = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      plus += std::fabs(x[i] + x[n - 1 - i]);
      minus += std::fabs(x[i] - x[n - 1 - i]);
    }
    return minus <= plus;
  };
  std::stable_partition(order.begin(), order.end(), symmetric);
  return order;
}

// ---- options -------------------------------------------------------------------

// Numbers are kept as text and parsed whole by the program (input.hpp).
struct eig_options {
  std::string column_file, matrix_spec, method = "arnoldi", vectors_file, plot,
      inverse = "gs";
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
  auto* sub = app.add_subcommand("eig", "eigenvalues in [A, B) with their eigenvectors");
  add_matrix_options(sub, opts.column_file, opts.matrix_spec);
  sub->add_option("--interval", opts.interval,
                  "the interval [A, B) (closed at A, open at B, as the slicing's pieces); - for "
                  "a missing end (no lower or upper end)")
      ->expected(2)
      ->allow_extra_args(false)
      ->required();
  sub->add_option("--method", opts.method,
                  "eigensolver: arnoldi (default; any order) or lanczos (even order)")
      ->check(CLI::IsMember({"arnoldi", "lanczos"}));
  sub->add_option("--operator", opts.inverse,
                  "how (T - sigma I)^-1 is applied: gs (default; the Gohberg-Semencul form, "
                  "O(n) memory; the stored factor where the form is refused and the factor "
                  "fits) or factor (the stored factor, n*n/2 doubles)")
      ->check(CLI::IsMember({"gs", "factor"}));
  opts.count_opt = sub->add_option("--count", opts.count,
                                   "lanczos: pairs wanted (default: as many as [A, B) holds)");
  sub->add_flag("--ascending", opts.ascending,
                "lanczos: list the pairs by eigenvalue instead of grouped (symmetric first)");
  opts.ncv_opt = sub->add_option(
      "--ncv", opts.ncv,
      std::string("largest Krylov dimension and most pairs (default ") + ei::ncv_rule + ")");
  opts.tol_opt = sub->add_option("--tol", opts.tol, "convergence tolerance (default 100 eps for arnoldi, 1e-13 for lanczos; "
                                 "looser than 1e-9 runs as 1e-9)");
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
  const std::vector<double> t = symtoep_apps::load_column(o.column_file, o.matrix_spec);
  const double t_input = seconds_since(t0);
  const auto n = static_cast<std::int64_t>(t.size());
  symtoep_apps::check_eigensolver_order(n, o.method, "eig");
  const bool lanczos = o.method == "lanczos";
  ei::request rq;
  rq.t = t;
  rq.how = lanczos ? ei::method::lanczos : ei::method::arnoldi;
  rq.inverse = symtoep_apps::operator_named(o.inverse);
  rq.a = parse_end(o.interval[0], true);
  rq.b = parse_end(o.interval[1], false);
  symtoep_apps::check_interval_order(rq.a, rq.b);
  if (o.count_opt->count() > 0) {
    if (!lanczos) throw input_error("--count belongs to --method lanczos");
    rq.wanted = symtoep_apps::whole_option("--count", o.count, 1, INT32_MAX, "at least 1");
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
  rq.threads = threads;
  if (!o.json && symtoep_apps::progress_wanted()) {
    lanczos_progress = lanczos;
    rq.progress = &draw_progress;
  }

  symtoep_apps::reserve_blas_buffer();  // the eigensolvers' products and Schur forms
  ei::result res;
  std::string library_lines;
  gather_lines(library_lines, [&] { res = ei::solve(rq); });
  symtoep_apps::clear_progress();
  if (res.what == ei::status::bad_argument) throw input_error(res.message);
  // A failure (no count, no memory, a solver that broke), not a short
  // answer: one line and status 1.
  if (res.what == ei::status::failed)
    throw std::runtime_error(symtoep_apps::failure_text(res.kind, res.message));
  const auto k = static_cast<std::int64_t>(res.values.size());
  const bool complete = res.what == ei::status::complete;
  std::vector<std::pair<std::string, double>> phases;
  const json details = solver_details(res, phases);
  const std::vector<std::size_t> order = listing_order(res, n, lanczos && !o.ascending);

  t0 = clock_type::now();
  if (vectors_out) {
    std::vector<double> listed(res.vectors.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      std::copy_n(res.vectors.begin() + static_cast<std::ptrdiff_t>(order[i] * n), n,
                  listed.begin() + static_cast<std::ptrdiff_t>(i * n));
    symtoep_apps::append_npy(*vectors_out, listed.data(), n, k);
    vectors_out->commit();
  }
  const double t_write = seconds_since(t0);

  // Why fewer were found, in plain words.
  std::vector<std::string> notes;
  if (!res.message.empty()) notes.push_back(res.message);
  if (res.what == ei::status::short_of_count && rq.ncv && *rq.ncv < res.count)
    notes.push_back("the interval holds " + std::to_string(res.count) +
                    " eigenvalues, more than --ncv = " + std::to_string(*rq.ncv) +
                    " can return; narrow the interval or raise --ncv");
  if (res.what == ei::status::krylov_exhausted)
    notes.push_back("narrow the interval or lower --count");
  if (res.what == ei::status::no_shift) notes.push_back("try a different interval");
  if (rq.wanted && *rq.wanted < res.count)
    notes.push_back("--count asked for " + std::to_string(*rq.wanted) + " of the " +
                    std::to_string(res.count) + " eigenvalues the interval holds");
  if (res.ends_settled > 0)
    notes.push_back("an eigenvalue (or a cluster) on an end was counted by the values found "
                    "there: the count at the end could not tell its side");
  const std::vector<std::string> lines = symtoep_apps::counted_lines(library_lines);
  const std::string shown = "[" + show_end(rq.a) + ", " + show_end(rq.b) + ")";
  const bool limit = res.arnoldi.restart_limit_reached;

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
    pic.in_interval = res.count;
    pic.eigenvalues = res.values;
    pic.residuals = res.residuals;
    const std::string doc = svg::render(pic);
    plot_out->write(doc.data(), doc.size());
  }

  if (o.json) {
    json j;
    j["command"] = "eig";
    j["n"] = n;
    j["interval"] = {end_json(rq.a), end_json(rq.b)};
    j["method"] = o.method;
    j["interval_kind"] = "[a, b)";
    if (lanczos) j["order"] = o.ascending ? "ascending" : "grouped: symmetric, then antisymmetric";
    j["threads"] = threads;
    j["in_interval"] = res.count;
    j["below"] = res.below;
    j["first_index"] = res.first_index;
    j["found"] = k;
    j["status"] = ei::status_name(res.what);
    j["complete"] = complete;
    j["restart_limit_reached"] = limit;
    j["notes"] = notes;
    j["library_messages"] = lines;
    j["solver"] = details;
    j["peak_memory_bytes"] = symtoep_apps::peak_memory_bytes();
    json pairs = json::array();
    for (const std::size_t i : order) {
      json p = {{"eigenvalue", res.values[i]}, {"relative_residual", res.residuals[i]}};
      if (res.first_index > 0) p["index"] = res.first_index + static_cast<std::int64_t>(i);
      pairs.push_back(p);
    }
    j["pairs"] = pairs;
    if (vectors_out)
      j["vectors"] = {{"file", o.vectors_file}, {"format", "npy"}, {"shape", {n, k}}};
    if (plot_out) j["plot"] = o.plot;
    json tm = {{"input", t_input}, {"counts", res.time_counts}};
    for (const auto& [name, s] : phases) tm[name] = s;
    tm["residuals"] = res.time_residuals;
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
    for (std::size_t r = 0; r < order.size(); ++r)
      std::printf("%7lld  %24.17g  %22.3e\n", static_cast<long long>(r + 1),
                  res.values[order[r]], res.residuals[order[r]]);
    if (res.first_index > 0)
      std::printf("eigenvalues number %lld to %lld of T\n", static_cast<long long>(res.first_index),
                  static_cast<long long>(res.first_index + k - 1));
    std::printf("eigenvalues in the interval (two counts): %lld, found: %lld\n",
                static_cast<long long>(res.count), static_cast<long long>(k));
    if (res.used != ei::route::dense)
      std::printf("operator: %s\n",
                  symtoep_apps::operator_text(lanczos ? res.lanczos.op : res.arnoldi.op).c_str());
    for (const auto& l : lines) std::printf("library: %s\n", l.c_str());
    for (const auto& s : notes) std::printf("note: %s\n", s.c_str());
    if (vectors_out)
      std::printf("eigenvectors: %lld x %lld float64, column order, NumPy .npy in %s\n",
                  static_cast<long long>(n), static_cast<long long>(k),
                  symtoep_apps::printable(o.vectors_file).c_str());
    if (plot_out) std::printf("picture: %s (SVG)\n", symtoep_apps::printable(o.plot).c_str());
    std::printf("time: input %.3f s, counts %.3f s", t_input, res.time_counts);
    for (const auto& [name, s] : phases) std::printf(", %s %.3f s", name.c_str(), s);
    std::printf(", residuals %.3f s, write %.3f s\n", res.time_residuals, t_write);
    std::printf("peak memory: %.1f MB\n",
                static_cast<double>(symtoep_apps::peak_memory_bytes()) / 1e6);
  }
  return complete ? 0 : 1;
}

}  // namespace symtoep_cli
