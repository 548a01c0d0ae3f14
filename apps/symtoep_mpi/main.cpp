// symtoep-mpi: the eigenpairs of a real symmetric Toeplitz matrix in an
// interval, on several processes.
//
//   mpirun -np 4 --bind-to none build/apps/symtoep-mpi --matrix kms:8000:0.5
//          --interval 1.0 1.2 --vectors eig
//
// Rank 0 slices [A, B) into pieces of at most --max eigenvalues
// (balance::seq_balance, the routine behind calc_intervals, with every CPU
// of its own while the other ranks wait); the pieces go out one at a time
// through a work queue (queue.hpp) to whichever rank asks, rank 0 included;
// each rank solves its pieces (piece.hpp: dtsyeig or dtsyeig_nlanc on a
// slightly widened window, the piece's pairs picked by their numbers in
// the spectrum) and sends back the eigenvalues with their residuals; with
// --vectors DIR it writes its pieces' eigenvectors itself, one NumPy .npy
// file per piece, and rank 0 writes DIR/index.json naming which file
// holds which eigenvalues.  Rank 0 checks that every eigenvalue the
// slicing counted in [A, B) came back exactly once and prints them
// ascending.  A failed piece is retried once, split in two or with its
// window moved; what still fails is listed.
//
// The operator (T − σI)⁻¹ (--operator): the Gohberg–Semencul form by
// default, O(n) memory on each rank, so that ranks no longer stream n²/4
// factors each through one memory bus; the stored factor for comparison.
// The output tells each rank's peak memory and where the factor served
// because the form was refused.
//
// Threads: each rank runs the library on its CPUs shared with the ranks of
// its node bound to the same CPUs (--threads overrides), and the BLAS on
// --blas-threads (default 1: its work here is small, and its idle threads
// would spin beside the library's).
//
// Lost ranks: every rank beats while it works and while it waits
// (liveness.hpp); a rank that sends nothing for --rank-timeout seconds
// (stopped, hung, its node down) ends the job with one line and status 1.
//
// Exit status (the same on every rank): 0 every eigenvalue found once;
// 1 some not (failed pieces, a count mismatch, a file not written, a rank
// lost, a failure inside the library); 2 bad arguments or input (an
// argument the library refused included).
#include <mpi.h>
#include <sys/mman.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "blas_start.hpp"
#include "cores.hpp"
#include "liveness.hpp"
#include "eig_support.hpp"
#include "input.hpp"
#include "json_output.hpp"
#include "library_lines.hpp"
#include "memory_limit.hpp"
#include "matrix_options.hpp"
#include "options.hpp"
#include "output.hpp"
#include "piece.hpp"
#include "queue.hpp"
#include "symtoep/common/blas_threads.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/eigensolvers/eig_interval.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/slicing/balance.hpp"
#include "symtoep/slicing/ll_intervals.hpp"
#include "symtoep/toeplitz_solvers/count_plan.hpp"
#include "text.hpp"
#include "timing.hpp"

namespace {

using json = nlohmann::json;
using symtoep_apps::clock_type;
using symtoep_apps::exact_text;
using symtoep_apps::input_error;
using symtoep_apps::seconds_since;
using namespace symtoep_mpi;

// The command line as given: numbers as text, parsed whole by the
// program (input.hpp), with the same checks and messages as symtoep's.
struct options {
  std::string column_file, matrix_spec, method = "arnoldi", vectors_dir, inverse = "gs",
              output;
  std::vector<std::string> interval;
  std::string n_max = "50", ncv, maxit, tol, residual_limit = "1e-12", threads,
              blas_threads = "1", seed = "1", fail_piece = "0",
              rank_timeout = "60";
  bool json = false;
  CLI::Option *ncv_opt = nullptr, *maxit_opt = nullptr, *tol_opt = nullptr,
              *threads_opt = nullptr, *vectors_opt = nullptr, *output_opt = nullptr;
};

// The options every rank needs beside the matrix, checked (each rank
// parses its own command line; rank 0 reports what is wrong).
struct checked_options {
  std::int32_t n_max = 50;
  symtoep_apps::eigensolver_options tuning;
  double residual_limit = 1e-12;
  std::optional<int> threads;
  int blas_threads = 1;
  std::uint64_t seed = 1;
  std::int32_t fail_piece = 0;
  double rank_timeout = default_rank_timeout;
};

// Seconds a rank may stay silent: a positive finite number of seconds.
bool sound_timeout(double v) { return std::isfinite(v) && v > 0 && v <= 1e9; }

double rank_timeout_or_default(const std::string& text) {
  double v = 0;
  bool range = false;
  return symtoep_apps::parse_number(text, v, range) && sound_timeout(v) ? v
                                                                         : default_rank_timeout;
}

checked_options check_options(const options& o) {
  namespace sa = symtoep_apps;
  checked_options c;
  c.n_max = sa::whole_option("--max", o.n_max, 1, INT32_MAX, "at least 1");
  auto given = [](const CLI::Option* opt, const std::string& text) {
    return opt->count() > 0 ? std::optional<std::string>(text) : std::nullopt;
  };
  c.tuning = sa::check_eigensolver_options(
      {o.method, given(o.ncv_opt, o.ncv), given(o.maxit_opt, o.maxit), given(o.tol_opt, o.tol)});
  c.residual_limit = sa::real_option("--residual-limit", o.residual_limit);
  if (!(c.residual_limit > 0) || !std::isfinite(c.residual_limit))
    throw input_error("--residual-limit must be positive and finite");
  if (o.threads_opt->count() > 0) c.threads = sa::thread_count(o.threads);
  c.blas_threads =
      sa::whole_option("--blas-threads", o.blas_threads, 1, 1024, "between 1 and 1024");
  c.seed = sa::seed_option("--seed", o.seed);
  c.fail_piece = sa::whole_option("--fail-piece", o.fail_piece, 0, INT32_MAX, "at least 0");
  c.rank_timeout = sa::real_option("--rank-timeout", o.rank_timeout);
  if (!sound_timeout(c.rank_timeout))
    throw input_error("--rank-timeout must be a positive number of seconds, at most 1e9");
  if (o.vectors_opt->count() > 0 && o.vectors_dir.empty())
    throw input_error("--vectors needs a folder name");
  if (o.output_opt->count() > 0 && o.output.empty())
    throw input_error("--output needs a file name");
  return c;
}

// One line on standard error, its text shown as printable() shows it.
void print_error(const std::string& text) {
  std::fprintf(stderr, "symtoep-mpi: error: %s\n", symtoep_apps::printable(text).c_str());
}

// A fatal failure inside the library ends every rank, not only this one,
// with its line (kept by the sink, not yet shown) or its stop message, and
// the status of its kind.
void end_all_ranks(symtoep::end_kind, symtoep::failure_kind kind, const char* message) {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  std::fprintf(stderr, "symtoep-mpi: error on rank %d: %s\n", rank, message);
  std::fflush(stdout);
  std::fflush(stderr);
  MPI_Abort(MPI_COMM_WORLD, kind == symtoep::failure_kind::argument ? 2 : 1);
  std::_Exit(1);
}

// Everything rank 0 prepares before the pieces go out.
struct setup {
  std::vector<double> t;
  double a = 0, b = 0;
  bool from_bounds = false;
  solve_settings s;
  std::int32_t n_max = 0;
  std::shared_ptr<symtoep_apps::output_file> out;  // --output, made before the work
};

// Rank 0: every argument checked, the output folder made and tried, and
// only then the matrix read.
setup prepare(const options& o) {
  setup su;
  const checked_options c = check_options(o);
  std::optional<double> a, b;
  if (!o.interval.empty()) {
    a = symtoep_apps::real_option("--interval", o.interval[0]);
    b = symtoep_apps::real_option("--interval", o.interval[1]);
    symtoep_apps::check_half_open_interval(*a, *b);
  }
  if (o.vectors_opt->count() > 0) {
    try {
      symtoep_apps::check_output_folder(o.vectors_dir);
    } catch (const input_error& e) {
      throw input_error(std::string("--vectors: ") + e.what());
    }
    su.s.vectors_dir = o.vectors_dir;
  }
  if (o.output_opt->count() > 0) {
    try {
      su.out = std::make_shared<symtoep_apps::output_file>(o.output);
    } catch (const input_error& e) {
      throw input_error(std::string("--output: ") + e.what());
    }
  }
  su.t = symtoep_apps::load_column(o.column_file, o.matrix_spec);
  const auto n = static_cast<std::int64_t>(su.t.size());
  symtoep_apps::check_eigensolver_order(n, o.method, "symtoep-mpi");
  su.n_max = c.n_max;
  su.s.ncv = c.tuning.ncv;
  su.s.maxit = c.tuning.maxit;
  su.s.tol = c.tuning.tol;
  if (su.s.ncv) su.n_max = std::min(su.n_max, *su.s.ncv);  // a piece must fit the Krylov space
  if (a) {
    su.a = *a;
    su.b = *b;
  } else {
    symtoep_apps::spectrum_interval(su.t, su.a, su.b);
    su.from_bounds = true;
  }
  return su;
}

// The settings every rank needs, from rank 0 (the matrix, the interval and
// the solver's options travel; the command line is parsed on every rank
// too, but only rank 0 reads files).
void share(setup& su, int rank, liveness& alive) {
  std::vector<double> nums = {static_cast<double>(su.t.size()), su.a, su.b,
                              static_cast<double>(su.n_max),
                              su.s.ncv ? static_cast<double>(*su.s.ncv) : -1.0,
                              su.s.maxit ? static_cast<double>(*su.s.maxit) : -1.0,
                              su.s.tol ? *su.s.tol : -1.0};
  MPI_Request first;
  MPI_Ibcast(nums.data(), static_cast<int>(nums.size()), MPI_DOUBLE, 0, MPI_COMM_WORLD, &first);
  alive.wait(first);
  if (rank != 0) {
    su.t.resize(static_cast<std::size_t>(nums[0]));
    su.a = nums[1];
    su.b = nums[2];
    su.n_max = static_cast<std::int32_t>(nums[3]);
    if (nums[4] >= 0) su.s.ncv = static_cast<std::int32_t>(nums[4]);
    if (nums[5] >= 0) su.s.maxit = static_cast<std::int32_t>(nums[5]);
    if (nums[6] >= 0) su.s.tol = nums[6];
  }
  MPI_Request req;
  MPI_Ibcast(su.t.data(), static_cast<int>(su.t.size()), MPI_DOUBLE, 0, MPI_COMM_WORLD, &req);
  alive.wait(req);
}

int share_status(int status, liveness& alive) {
  MPI_Request req;
  MPI_Ibcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD, &req);
  alive.wait(req);
  return status;
}

const char* origin_name(origin f) {
  switch (f) {
    case origin::half: return "half";
    case origin::moved: return "moved";
    default: return "sliced";
  }
}

// What `fn` writes on standard output goes into `out` instead, put in
// place when complete: under mpirun rank 0's standard output is a
// terminal or pipe of mpirun's, which ignores its own write errors, so a
// full disk or a closed output is noticed only for a file rank 0 writes
// itself.  Throws std::runtime_error when the file cannot be written.
int written_to(symtoep_apps::output_file& out, const std::function<int()>& fn) {
  std::cout.flush();
  std::fflush(stdout);
  const int held = ::memfd_create("symtoep-mpi-result", MFD_CLOEXEC);
  const int saved = held < 0 ? -1 : ::dup(STDOUT_FILENO);
  if (saved < 0 || ::dup2(held, STDOUT_FILENO) < 0) {
    const int error = errno;
    if (held >= 0) ::close(held);
    if (saved >= 0) ::close(saved);
    throw std::runtime_error("--output: no room for the result (" +
                             std::string(std::strerror(error)) + ")");
  }
  struct restore {
    int saved, held;
    ~restore() {
      std::cout.flush();
      std::fflush(stdout);
      ::dup2(saved, STDOUT_FILENO);
      ::close(saved);
      ::close(held);
    }
  };
  std::string bytes;
  int code = 0;
  {
    const restore back{saved, held};
    code = fn();
    std::cout.flush();
    std::fflush(stdout);
    const off_t size = ::lseek(held, 0, SEEK_END);
    bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t r = ::pread(held, bytes.data() + done, bytes.size() - done,
                                static_cast<off_t>(done));
      if (r <= 0) throw std::runtime_error("--output: the result could not be read back");
      done += static_cast<std::size_t>(r);
    }
  }
  out.write(bytes.data(), bytes.size());
  return code;
}

// Rank 0 after the queue: the pairs in ascending order, the checks against
// the slicing's counts, the tables or the JSON, the index file.
int report(const options& o, const setup& su, const std::vector<piece>& sliced,
           const queue_outcome& q, const rank_threads& rt, int ranks, int threads,
           int blas_threads, const std::string& blas_entry, double t_input, double t_slice, std::int32_t slice_counts,
           std::int32_t slice_status, const std::vector<std::string>& slice_lines,
           clock_type::time_point t_start) {
  const auto n = static_cast<std::int64_t>(su.t.size());
  struct pair {
    std::int64_t index;
    double value, residual;
    std::int32_t piece;
  };
  std::vector<pair> pairs;
  std::int64_t expected = 0;
  std::int32_t over_full = 0;
  for (const piece& p : sliced) {
    expected += p.n_in;
    if (p.n_in > su.n_max) ++over_full;
  }
  std::vector<const piece_result*> still_failing, retried;
  std::vector<std::string> file_errors;
  for (std::size_t i = 0; i < q.results.size(); ++i) {
    const piece_result& r = q.results[i];
    if (r.ok) {
      for (std::size_t k = 0; k < r.values.size(); ++k)
        pairs.push_back({r.first_index + static_cast<std::int64_t>(k), r.values[k],
                         r.residuals[k], r.id});
      if (!r.file_error.empty()) file_errors.push_back(r.file_error);
    } else if (!r.retry.empty()) {
      retried.push_back(&r);
    } else {
      still_failing.push_back(&r);
    }
  }
  std::sort(pairs.begin(), pairs.end(),
            [](const pair& x, const pair& y) { return x.index < y.index; });

  // Every number the slicing counted, once; nothing else.
  std::map<std::int64_t, int> seen;
  for (const pair& p : pairs) ++seen[p.index];
  std::int64_t twice = 0, outside = 0, missing = 0, missing_unexplained = 0;
  for (const auto& [idx, c] : seen)
    if (c > 1) twice += c - 1;
  for (const piece& p : sliced)
    for (std::int64_t idx = std::int64_t{p.n_below} + 1; idx <= std::int64_t{p.n_below} + p.n_in;
         ++idx)
      if (seen.count(idx) == 0) {
        ++missing;
        bool covered = false;
        for (const piece_result* r : still_failing) {
          const piece& f = q.pieces[static_cast<std::size_t>(r->id) - 1];
          covered = covered || (idx > f.n_below && idx <= std::int64_t{f.n_below} + f.n_in);
        }
        if (!covered) ++missing_unexplained;
      }
  for (const auto& [idx, c] : seen) {
    bool in = false;
    for (const piece& p : sliced) in = in || (idx > p.n_below && idx <= std::int64_t{p.n_below} + p.n_in);
    if (!in) outside += c;
  }
  std::vector<std::string> mismatches;
  if (twice > 0) mismatches.push_back(std::to_string(twice) + " eigenvalues came back twice");
  if (outside > 0)
    mismatches.push_back(std::to_string(outside) + " eigenvalues came back that no piece counted");
  if (missing_unexplained > 0)
    mismatches.push_back(std::to_string(missing_unexplained) +
                         " counted eigenvalues are missing though no piece failed for them");
  if (slice_status == symtoep::balance::status_count_failed)
    mismatches.push_back("the slicing could not trust an eigenvalue count, even with pivoting "
                         "(status " + std::to_string(slice_status) + ")");
  else if (slice_status != 0)
    mismatches.push_back("the slicing failed with status " + std::to_string(slice_status));
  const bool complete = missing == 0 && mismatches.empty() && still_failing.empty() &&
                        file_errors.empty() && static_cast<std::int64_t>(pairs.size()) == expected;

  // The index file: which file holds which eigenvalues.
  std::string index_path;
  if (!su.s.vectors_dir.empty()) {
    json files = json::array();
    std::vector<const piece_result*> ok;
    for (const piece_result& r : q.results)
      if (r.ok && !r.file.empty()) ok.push_back(&r);
    std::sort(ok.begin(), ok.end(), [](const piece_result* x, const piece_result* y) {
      return x->first_index < y->first_index;
    });
    for (const piece_result* r : ok) {
      const piece& p = q.pieces[static_cast<std::size_t>(r->id) - 1];
      files.push_back({{"file", r->file},
                       {"piece", r->id},
                       {"left", p.left},
                       {"right", p.right},
                       {"first_index", r->first_index},
                       {"count", r->values.size()},
                       {"shape", {n, r->values.size()}},
                       {"eigenvalues", r->values}});
    }
    json idx = {{"n", n},
                {"interval", {su.a, su.b}},
                {"format", "npy float64, Fortran order, shape (n, count); column j is the unit "
                           "eigenvector of eigenvalue number first_index + j of T"},
                {"complete", complete},
                {"files", files}};
    index_path = su.s.vectors_dir + "/index.json";
    try {
      symtoep_apps::replace_file(index_path, symtoep_apps::json_text(idx, 1) + '\n');
    } catch (const std::exception& e) {
      file_errors.push_back(e.what());
      index_path.clear();
    }
  }
  const bool ok_all = complete && file_errors.empty();
  const double t_total = seconds_since(t_start);
  // Peak memory: each rank's after its last piece (rank 0's own process,
  // the slicing included, as it is now); the operator's fallbacks.
  auto peak_of = [&](std::size_t k) {
    return k == 0 ? std::max(q.ranks[0].peak_memory, symtoep_apps::peak_memory_bytes())
                  : q.ranks[k].peak_memory;
  };
  std::int64_t peak = 0;
  for (std::size_t k = 0; k < q.ranks.size(); ++k) peak = std::max(peak, peak_of(k));
  std::int32_t fallbacks = 0;
  for (const piece_result& r : q.results) fallbacks += r.fallback ? 1 : 0;

  auto piece_text = [&](const piece_result& r) {
    const piece& p = q.pieces[static_cast<std::size_t>(r.id) - 1];
    return "piece " + std::to_string(r.id) + " [" + exact_text(p.left) + ", " + exact_text(p.right) +
           ") holding " + std::to_string(p.n_in) + " eigenvalues: " + r.reason;
  };

  if (o.json) {
    json j;
    j["command"] = "symtoep-mpi";
    j["n"] = n;
    j["interval"] = {su.a, su.b};
    j["interval_from"] = su.from_bounds ? "bounds" : "given";
    j["method"] = su.s.method;
    j["ranks"] = ranks;
    j["threads_per_rank"] = threads;
    j["cpus_per_rank"] = rt.cpus;
    j["blas_threads"] = blas_threads;
    j["blas_entry"] = blas_entry;
    j["max_per_piece"] = su.n_max;
    j["in_interval"] = expected;
    j["found"] = pairs.size();
    j["complete"] = ok_all;
    j["mismatches"] = mismatches;
    json jp = json::array();
    for (const pair& p : pairs)
      jp.push_back({{"index", p.index},
                    {"eigenvalue", p.value},
                    {"relative_residual", p.residual},
                    {"piece", p.piece}});
    j["pairs"] = jp;
    json pcs = json::array();
    for (std::size_t i = 0; i < q.pieces.size(); ++i) {
      const piece& p = q.pieces[i];
      const piece_result& r = q.results[i];
      json e = {{"id", p.id},         {"left", p.left},       {"right", p.right},
                {"n_in", p.n_in},     {"n_below", p.n_below}, {"n_above", p.n_above},
                {"from", origin_name(p.from)}, {"parent", p.parent},
                {"rank", q.solved_by[i]}, {"ok", r.ok},        {"seconds", r.seconds},
                {"solves", r.solves}, {"runs", r.runs},       {"counts", r.counts},
                {"operator", r.operator_used}, {"fallback", r.fallback}};
      if (!r.ok) e["reason"] = r.reason;
      if (!r.file.empty()) e["file"] = r.file;
      pcs.push_back(e);
    }
    j["pieces"] = pcs;
    json fl = json::array();
    for (const piece_result* r : still_failing) fl.push_back(piece_text(*r));
    j["failed"] = fl;
    json rt_json = json::array();
    for (std::size_t k = 0; k < q.ranks.size(); ++k)
      rt_json.push_back({{"rank", k},
                         {"pieces", q.ranks[k].pieces},
                         {"eigenvalues", q.ranks[k].eigenvalues},
                         {"busy", q.ranks[k].busy},
                         {"peak_memory_bytes", peak_of(k)}});
    j["rank_loads"] = rt_json;
    j["operator"] = su.s.inverse;
    j["fallbacks"] = fallbacks;
    j["peak_memory_bytes"] = peak;
    j["library_messages"] = slice_lines;
    j["file_errors"] = file_errors;
    if (!index_path.empty()) j["vectors"] = {{"dir", su.s.vectors_dir}, {"index", index_path}};
    j["timings"] = {{"input", t_input},
                    {"slicing", t_slice},
                    {"slicing_counts", slice_counts},
                    {"solving", q.seconds},
                    {"total", t_total}};
    std::cout << symtoep_apps::json_text(j) << '\n';
  } else {
    std::printf("symtoep-mpi: order %lld, [%s, %s) (%s), method %s, %d rank%s x %d thread%s "
                "(BLAS %d), at most %d eigenvalues per piece\n",
                static_cast<long long>(n), exact_text(su.a).c_str(), exact_text(su.b).c_str(),
                su.from_bounds ? "spectrum bounds" : "given", su.s.method.c_str(), ranks,
                ranks == 1 ? "" : "s", threads, threads == 1 ? "" : "s", blas_threads, su.n_max);
    std::printf("%9s  %24s  %20s  %6s\n", "index", "eigenvalue", "|T v - l v| / |T|", "piece");
    for (const pair& p : pairs)
      std::printf("%9lld  %24.17g  %20.3e  %6d\n", static_cast<long long>(p.index), p.value,
                  p.residual, p.piece);
    std::printf("eigenvalues in the interval (slicing counts): %lld, found: %zu%s\n",
                static_cast<long long>(expected), pairs.size(),
                complete ? ", each once" : "");
    std::printf("pieces: %zu from the slicing (%d over-full), %zu retried, %zu failed\n",
                sliced.size(), over_full, retried.size(), still_failing.size());
    for (const piece_result* r : retried) {
      std::string as;
      for (std::size_t i = 0; i < q.pieces.size(); ++i)
        if (q.pieces[i].parent == r->id)
          as += (as.empty() ? "" : ", ") + std::to_string(q.pieces[i].id);
      std::printf("retried: %s (again as piece%s %s)\n", piece_text(*r).c_str(),
                  as.find(',') != std::string::npos ? "s" : "", as.c_str());
    }
    for (const piece_result* r : still_failing)
      std::printf("failed: %s\n", piece_text(*r).c_str());
    for (const auto& m : mismatches) std::printf("mismatch: %s\n", m.c_str());
    for (const auto& e : file_errors) std::printf("file error: %s\n", e.c_str());
    for (const auto& l : slice_lines) std::printf("library: %s\n", l.c_str());
    std::printf("operator: %s", su.s.inverse.c_str());
    if (fallbacks > 0)
      std::printf(" (refused in %d piece%s, where the stored factor served)", fallbacks,
                  fallbacks == 1 ? "" : "s");
    std::printf("\n%5s  %7s  %12s  %10s  %12s\n", "rank", "pieces", "eigenvalues", "busy s",
                "peak MB");
    for (std::size_t k = 0; k < q.ranks.size(); ++k)
      std::printf("%5zu  %7d  %12lld  %10.3f  %12.1f\n", k, q.ranks[k].pieces,
                  static_cast<long long>(q.ranks[k].eigenvalues), q.ranks[k].busy,
                  static_cast<double>(peak_of(k)) / 1e6);
    if (!index_path.empty())
      std::printf("eigenvectors: one .npy file per piece in %s, which holds which in %s\n",
                  symtoep_apps::printable(su.s.vectors_dir).c_str(),
                  symtoep_apps::printable(index_path).c_str());
    std::printf("time: input %.3f s, slicing %.3f s (%d counts), solving %.3f s, total %.3f s\n",
                t_input, t_slice, slice_counts, q.seconds, t_total);
  }
  return ok_all ? 0 : 1;
}

int run(int argc, char** argv, int rank, int size) {
  const auto t_start = clock_type::now();
  options o;
  CLI::App app{"The eigenpairs of a real symmetric Toeplitz matrix T(i, j) = t(|i - j| + 1) in "
               "an interval, on the ranks of an MPI job: the interval is sliced, the pieces are "
               "handed out through a work queue, solved, and the results gathered on rank 0."};
  symtoep_apps::add_matrix_options(&app, o.column_file, o.matrix_spec);
  app.add_option("--interval", o.interval,
                 "the interval [A, B) (default: the spectrum bounds, the whole spectrum)")
      ->expected(2)
      ->allow_extra_args(false);
  app.add_option("--max", o.n_max, "most eigenvalues in one piece (default 50)");
  app.add_option("--method", o.method,
                 "eigensolver of each piece: arnoldi (dtsyeig, default) or lanczos "
                 "(dtsyeig_nlanc, even orders)")
      ->check(CLI::IsMember({"arnoldi", "lanczos"}));
  app.add_option("--operator", o.inverse,
                 "how (T - sigma I)^-1 is applied: gs (default; the Gohberg-Semencul form, "
                 "O(n) memory on every rank; the stored factor where the form is refused and "
                 "the factor fits) or factor (the stored factor, n*n/2 doubles per rank)")
      ->check(CLI::IsMember({"gs", "factor"}));
  o.ncv_opt = app.add_option("--ncv", o.ncv,
                             std::string("arnoldi: Krylov dimension of every piece (default per "
                                         "piece: ") +
                                 symtoep::eig_interval::ncv_rule +
                                 "); pieces hold at most this many");
  o.maxit_opt = app.add_option("--maxit", o.maxit, "arnoldi: restart limit (default n)");
  o.tol_opt = app.add_option("--tol", o.tol,
                             "convergence tolerance (default 100 eps for arnoldi, 1e-13 for "
                             "lanczos; looser than 1e-9 runs as 1e-9)");
  app.add_option("--residual-limit", o.residual_limit,
                 "largest relative residual |T v - l v| / |T| a piece may return (default "
                 "1e-12); a piece above it fails and is retried with another shift");
  o.vectors_opt = app.add_option("--vectors", o.vectors_dir,
                 "write the eigenvectors into the folder DIR: one NumPy .npy file per piece, "
                 "written by the rank that solved it, and index.json");
  o.threads_opt = app.add_option("--threads", o.threads,
                                 "library threads of each rank (default: the rank's CPUs "
                                 "shared with the ranks of its node)");
  app.add_option("--blas-threads", o.blas_threads, "BLAS threads of each rank (default 1)");
  app.add_option("--seed", o.seed,
                 "seed of the random numbers of each piece (default 1; the same seed gives the "
                 "same result on any number of ranks)");
  app.add_option("--rank-timeout", o.rank_timeout,
                 "seconds a rank may send nothing before it is taken as lost (stopped, hung, "
                 "its node down) and the run ends with status 1 (default 60)");
  app.add_flag("--json", o.json, "write JSON instead of a table");
  o.output_opt = app.add_option(
      "--output", o.output,
      "rank 0 writes the result into FILE (replaced only when complete) instead of standard "
      "output: under mpirun a full or closed standard output goes unnoticed, a FILE that "
      "cannot be written ends the run with status 1");
  // A fault for the tests: the first solve of piece K fails, so that its
  // retry runs.  Not shown in --help.
  app.add_option("--fail-piece", o.fail_piece)->group("");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return rank == 0 ? app.exit(e) : 0;
  } catch (const CLI::ParseError& e) {
    if (rank == 0) print_error(e.what());
    return 2;
  }

  // Every rank watches from here on: a rank that stops answering ends the
  // job.  A --rank-timeout that is no number leaves the default until rank
  // 0 refuses it.
  liveness alive(MPI_COMM_WORLD, rank_timeout_or_default(o.rank_timeout));
  const rank_threads rt = node_threads(MPI_COMM_WORLD, alive);
  setup su;
  int status = 0;
  double t_input = 0;
  if (rank == 0) {
    try {
      // A closed standard output takes /dev/null; it is a failure unless
      // the result goes to --output.
      if (!symtoep_apps::standard_output_open() && o.output_opt->count() == 0)
        throw std::runtime_error("standard output is closed: the result could not be written");
      su = alive.run_beside([&] { return prepare(o); });
    } catch (const input_error& e) {
      print_error(e.what());
      status = 2;
    } catch (const std::bad_alloc&) {
      print_error("out of memory");
      status = 1;
    } catch (const std::exception& e) {
      print_error(e.what());
      status = 1;
    }
    t_input = seconds_since(t_start);
  }
  if (share_status(status, alive) != 0) return status;
  // Rank 0 checked the same command line.
  const checked_options c = check_options(o);
  su.s.method = o.method;
  su.s.inverse = o.inverse;
  su.s.seed = c.seed;
  su.s.fail_piece = c.fail_piece;
  su.s.residual_limit = c.residual_limit;
  su.s.vectors_dir = o.vectors_dir;
  share(su, rank, alive);

  const int threads = c.threads.value_or(rt.threads);
  const std::string blas_entry = symtoep::blas::set_blas_threads(c.blas_threads);
  symtoep::set_end_handler(&end_all_ranks);
  if (rank == 0 && rt.cpus == 1 && !c.threads && size > 1 &&
      rt.sharing == 1 && std::thread::hardware_concurrency() > static_cast<unsigned>(size))
    std::fprintf(stderr, "symtoep-mpi: note: each rank is bound to one CPU; run mpirun with "
                         "--bind-to none to give each rank several threads\n");

  su.s.threads = threads;  // each rank's own: its CPUs
  if (rank != 0) {
    run_worker(MPI_COMM_WORLD, su.t, su.s, alive);
    symtoep_apps::show_library_lines("symtoep-mpi");
    const int code = share_status(0, alive);
    alive.stop_beating();
    return code;
  }

  // Rank 0 slices with every CPU it may use: the other ranks wait meanwhile.
  symtoep::count_plan::plan counts(su.t, std::max(threads, c.threads.value_or(rt.cpus)));
  static std::int32_t counts_made = 0;
  symtoep::balance::set_progress(
      +[](std::int32_t, std::int32_t, std::int32_t c) { counts_made = c; });
  auto t0 = clock_type::now();
  symtoep::ll_intervals::interval_node head{};
  std::int32_t slice_status = 0;
  std::string slice_text;
  alive.run_beside([&] {
    symtoep_apps::gather_lines(slice_text, [&] {
      slice_status = symtoep::balance::slice(counts, head, su.a, su.b, su.n_max);
    });
  });
  symtoep::balance::set_progress(nullptr);
  // The pieces through their serialized form, as they travel.
  std::vector<double> flat(
      static_cast<std::size_t>(std::max(0, symtoep::ll_intervals::ll_serialize_mem(head))));
  symtoep::ll_intervals::ll_serialize(head, flat);
  symtoep::ll_intervals::ll_finalize(head);
  const double t_slice = seconds_since(t0);
  std::vector<piece> sliced;
  for (std::size_t k = 0; k + 5 <= flat.size(); k += 5) {
    piece p;
    p.id = static_cast<std::int32_t>(sliced.size()) + 1;
    p.left = flat[k];
    p.right = flat[k + 1];
    p.n_in = static_cast<std::int32_t>(flat[k + 2]);
    p.n_below = static_cast<std::int32_t>(flat[k + 3]);
    p.n_above = static_cast<std::int32_t>(flat[k + 4]);
    if (p.n_in > 0) sliced.push_back(p);
  }
  if (slice_status != 0) sliced.clear();

  const queue_outcome q = run_queue(sliced, MPI_COMM_WORLD, su.t, su.s, alive);
  int code = alive.run_beside([&] {
    const auto result = [&] {
      return report(o, su, sliced, q, rt, size, threads, c.blas_threads, blas_entry, t_input,
                    t_slice, counts_made, slice_status, symtoep_apps::counted_lines(slice_text),
                    t_start);
    };
    if (!su.out) return result();
    try {
      return written_to(*su.out, result);
    } catch (const std::exception& e) {
      print_error(e.what());
      return 1;
    }
  });
  std::string why;
  if (!symtoep_apps::close_standard_output(why)) {
    print_error("standard output: " + why + ": the result was not written");
    code = 1;
  }
  symtoep_apps::show_library_lines("symtoep-mpi");
  code = share_status(code, alive);
  alive.stop_beating();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  // Only the main thread calls MPI; rank 0's solving thread never does.
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  // The library's lines go to standard error after the result, never into
  // it; the BLAS started on one thread (blas_start.hpp) unless the
  // environment said otherwise, --blas-threads sets it after MPI_Init.
  symtoep_apps::keep_library_lines();
  symtoep_apps::settle_blas_threads();
  symtoep_apps::fit_heaps_to_memory_limit();
  int code = 1;
  try {
    code = run(argc, argv, rank, size);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "symtoep-mpi: error on rank %d: %s\n", rank, e.what());
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  MPI_Finalize();
  return code;
}
