// symtoep-mpi run by mpirun on 1, 2 and 4 ranks (oversubscribed, one or two
// threads each): every eigenvalue of an interval once, against the closed
// form of the (2, −1) matrix with eigenvalues on the interval's ends and
// against dense LAPACK for a random indefinite column; the same answer on
// any number of ranks; the eigenvector files; failing pieces retried and
// reported; bad arguments ending every rank with status 2.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_runner.hpp"
#include "support/test_support.hpp"

extern char** environ;

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct result {
  int status = -1;
  std::string out, err;
};

// Scratch folder of this test program, removed at the end.
struct scratch_folder {
  fs::path dir;
  scratch_folder() {
    char tmpl[] = "/tmp/symtoep_mpi_XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    if (d == nullptr) std::abort();
    dir = d;
  }
  ~scratch_folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
} scratch_at_exit;

const fs::path& scratch() { return scratch_at_exit.dir; }

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// mpirun -np <ranks> … symtoep-mpi <args>, without a shell, started.
struct started {
  pid_t pid = -1;
  fs::path out, err;
};

started start(int ranks, std::vector<std::string> args) {
  static int serial = 0;
  started s;
  s.out = scratch() / ("out" + std::to_string(serial));
  s.err = scratch() / ("err" + std::to_string(serial++));
  std::vector<std::string> full = {SYMTOEP_MPIEXEC, "-np", std::to_string(ranks),
                                   "--oversubscribe", "--bind-to", "none", SYMTOEP_MPI};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&s.pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return s;
}

// The job's end; a job still running after `deadline` seconds is killed
// (status −2), so that a hang fails the test instead of stopping it.
result finish(const started& s, double deadline = 600) {
  result r;
  if (s.pid > 0) {
    int st = 0;
    bool killed = false;
    const auto t0 = std::chrono::steady_clock::now();
    while (waitpid(s.pid, &st, WNOHANG) == 0) {
      if (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() >
          deadline) {
        kill(s.pid, SIGKILL);
        waitpid(s.pid, &st, 0);
        killed = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.status = killed ? -2 : WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  r.out = slurp(s.out);
  r.err = slurp(s.err);
  return r;
}

result run(int ranks, std::vector<std::string> args) { return finish(start(ranks, args)); }

json run_json(int ranks, std::vector<std::string> args, int expected_status = 0) {
  args.push_back("--json");
  const result r = run(ranks, args);
  EXPECT_EQ(r.status, expected_status) << r.err;
  try {
    return json::parse(r.out);
  } catch (const std::exception&) {
    ADD_FAILURE() << "not JSON: " << r.out << r.err;
    return json::object();
  }
}

// The eigenvalues of a run, by their numbers in the spectrum; each number
// must come once, 1 … count in order.
std::vector<double> eigenvalues(const json& j) {
  std::vector<double> v;
  std::int64_t next = j["pairs"].empty() ? 0 : j["pairs"][0]["index"].get<std::int64_t>();
  for (const auto& p : j["pairs"]) {
    EXPECT_EQ(p["index"].get<std::int64_t>(), next++);
    v.push_back(p["eigenvalue"].get<double>());
  }
  return v;
}

double max_residual(const json& j) {
  double r = 0;
  for (const auto& p : j["pairs"]) r = std::max(r, p["relative_residual"].get<double>());
  return r;
}

// A random indefinite column, t(k + 1) = u_k / k^1.5 with u_k uniform in
// [−1, 1), as a file.
std::string random_column_file(std::vector<double>& t, std::int64_t n) {
  t = symtoep::testing::random_vector(n, 20240515);
  for (std::int64_t k = 1; k < n; ++k)
    t[static_cast<std::size_t>(k)] /= std::pow(double(k), 1.5);
  const fs::path p = scratch() / "random_column.txt";
  std::ofstream f(p);
  f.precision(17);
  for (double x : t) f << x << '\n';
  return p.string();
}

double norm_inf(const std::vector<double>& t) {
  // ‖T‖∞ of the symmetric Toeplitz matrix: the largest row sum.
  const auto n = static_cast<std::int64_t>(t.size());
  double best = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    double s = 0;
    for (std::int64_t j = 0; j < n; ++j) s += std::fabs(t[static_cast<std::size_t>(std::llabs(i - j))]);
    best = std::max(best, s);
  }
  return best;
}

// The (2, −1) matrix over [1, 3): both ends are eigenvalues
// 2 − 2cos(kπ/(n + 1)) (k = (n + 1)/3 and 2(n + 1)/3), so the first and the
// last piece have an eigenvalue on an end (the slicing moves its inner
// splits off eigenvalues, but not the interval's own ends).  Whichever side
// the counts put them on, every eigenvalue numbered inside comes once and
// matches the closed form.  Both solvers, 4 ranks.
TEST(SymtoepMpi, ClosedFormSpectrumWithEigenvaluesOnTheEnds) {
  struct spectrum_case {
    const char* method;
    int n;
  };
  for (const spectrum_case c : {spectrum_case{"arnoldi", 599}, spectrum_case{"lanczos", 500}}) {
    SCOPED_TRACE(c.method);
    const json j = run_json(4, {"--matrix", "laplace:" + std::to_string(c.n), "--interval", "1",
                                "3", "--max", "40", "--method", c.method, "--threads", "1"});
    EXPECT_TRUE(j["complete"].get<bool>());
    const std::vector<double> v = eigenvalues(j);
    ASSERT_FALSE(v.empty());
    const int k1 = (c.n + 1) / 3, k3 = 2 * (c.n + 1) / 3;
    const auto first = j["pairs"][0]["index"].get<int>();
    EXPECT_TRUE(first == k1 || first == k1 + 1) << first;
    const int last = first + static_cast<int>(v.size()) - 1;
    EXPECT_TRUE(last == k3 - 1 || last == k3) << last;
    EXPECT_EQ(j["in_interval"].get<int>(), static_cast<int>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) {
      const int k = first + static_cast<int>(i);
      EXPECT_NEAR(v[i], 2 - 2 * std::cos(k * std::numbers::pi / (c.n + 1)), 4e-12)
          << "eigenvalue " << k;
    }
    EXPECT_LE(max_residual(j), 1e-12);
    // The fixture reaches the numbering path: a piece at an end took its
    // window's counts (the split Lanczos solver, asked for the piece's
    // count, need not return the neighbour on the end).
    int counted = 0;
    for (const auto& p : j["pieces"]) counted += p["counts"].get<int>() > 0 ? 1 : 0;
    EXPECT_GE(counted, 1);
  }
}

// A random indefinite T against dense LAPACK, the whole spectrum on 1, 2
// and 4 ranks: the same eigenvalues bit for bit (each piece's random
// numbers restart from the seed and its id), every one once, and with
// --vectors the files hold unit, mutually orthogonal eigenvectors.
TEST(SymtoepMpi, RandomIndefiniteMatchesLapackOnAnyNumberOfRanks) {
  const std::int64_t n = 400;
  std::vector<double> t;
  const std::string col = random_column_file(t, n);
  const std::vector<double> dense = symtoep::testing::dense_toeplitz(t);
  const std::vector<double> ref = symtoep::testing::sym_eigenvalues(dense, n);
  ASSERT_LT(ref.front(), 0.0);
  ASSERT_GT(ref.back(), 0.0);
  const double norm = norm_inf(t);

  std::vector<double> first;
  for (int ranks : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    const fs::path dir = scratch() / ("vectors" + std::to_string(ranks));
    const json j = run_json(ranks, {"--column", col, "--max", "30", "--threads", "2",
                                    "--vectors", dir.string()});
    EXPECT_TRUE(j["complete"].get<bool>());
    EXPECT_EQ(j["ranks"], ranks);
    // The default operator, the Gohberg–Semencul form, on every piece (the
    // whole spectrum's pieces are solved densely only when a piece is the
    // whole space), and each rank's peak memory.
    EXPECT_EQ(j["operator"], "gs");
    EXPECT_EQ(j["fallbacks"], 0);
    for (const auto& p : j["pieces"]) EXPECT_NE(p["operator"], "factor") << p;
    for (const auto& r : j["rank_loads"]) EXPECT_GT(r["peak_memory_bytes"].get<std::int64_t>(), 0);
    const std::vector<double> v = eigenvalues(j);
    ASSERT_EQ(v.size(), ref.size());
    for (std::size_t k = 0; k < v.size(); ++k) EXPECT_NEAR(v[k], ref[k], 1e-12 * norm) << k;
    EXPECT_LE(max_residual(j), 1e-12);
    if (first.empty()) {
      first = v;
    } else {
      EXPECT_EQ(v, first);
    }

    // The index file names which file holds which eigenvalues; every
    // column is the unit eigenvector of its eigenvalue, and columns of
    // different files are as orthogonal as their residuals allow:
    // |v_a·v_b| ≤ (r_a + r_b)/|λ_a − λ_b|.
    const json idx = json::parse(slurp(dir / "index.json"));
    std::vector<double> all;  // n × n, column by column in eigenvalue order
    std::vector<double> lams, res;
    std::int64_t next = 1;
    for (const auto& f : idx["files"]) {
      EXPECT_EQ(f["first_index"].get<std::int64_t>(), next);
      const auto k = f["count"].get<std::int64_t>();
      next += k;
      const std::string bytes = slurp(dir / f["file"].get<std::string>());
      ASSERT_GE(bytes.size(), 10u);
      const std::size_t hlen = static_cast<unsigned char>(bytes[8]) |
                               (static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8);
      const std::string header = bytes.substr(10, hlen);
      EXPECT_NE(header.find("'shape': (" + std::to_string(n) + ", " + std::to_string(k) + ")"),
                std::string::npos)
          << header;
      ASSERT_EQ(bytes.size(), 10 + hlen + static_cast<std::size_t>(n * k) * 8);
      std::vector<double> cols(static_cast<std::size_t>(n * k));
      std::memcpy(cols.data(), bytes.data() + 10 + hlen, cols.size() * 8);
      for (std::int64_t c = 0; c < k; ++c) {
        const std::vector<double> x(cols.begin() + c * n, cols.begin() + (c + 1) * n);
        const std::vector<double> tx = symtoep::testing::dense_matvec(dense, n, x);
        const double lam = f["eigenvalues"][static_cast<std::size_t>(c)].get<double>();
        double r = 0;
        for (std::int64_t i = 0; i < n; ++i) r += std::pow(tx[i] - lam * x[i], 2);
        EXPECT_LE(std::sqrt(r), 1e-12 * norm);
        lams.push_back(lam);
        res.push_back(std::sqrt(r));
      }
      all.insert(all.end(), cols.begin(), cols.end());
    }
    EXPECT_EQ(next, n + 1);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(n * n));
    double worst = 0;  // the largest |v_a·v_b − δ_ab| over its bound
    for (std::int64_t a = 0; a < n; ++a)
      for (std::int64_t b = a; b < n; ++b) {
        double d = 0;
        for (std::int64_t i = 0; i < n; ++i) d += all[a * n + i] * all[b * n + i];
        const double bound =
            1e-13 + (a == b ? 0.0 : (res[a] + res[b]) / std::fabs(lams[a] - lams[b]));
        worst = std::max(worst, std::fabs(d - (a == b ? 1.0 : 0.0)) / bound);
      }
    EXPECT_LE(worst, 1.0);
  }
}

// A piece whose first solve fails (the test's fault) is split in two and
// the halves give the same eigenvalues; with --maxit 0 every solve fails,
// the retries too, and each failed piece is listed with its reason and a
// non-zero status on every rank.
TEST(SymtoepMpi, FailingPiecesAreRetriedAndReported) {
  const std::vector<std::string> base = {"--matrix", "laplace:400", "--max", "60", "--threads",
                                         "1"};
  const json plain = run_json(2, base);
  std::vector<std::string> faulty = base;
  faulty.insert(faulty.end(), {"--fail-piece", "2"});
  const json retried = run_json(2, faulty);
  EXPECT_TRUE(retried["complete"].get<bool>());
  const std::vector<double> a = eigenvalues(plain), b = eigenvalues(retried);
  ASSERT_EQ(a.size(), 400u);
  ASSERT_EQ(b.size(), 400u);
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 1e-12) << k;
  int halves = 0;
  for (const auto& p : retried["pieces"]) {
    if (p["id"] == 2) {
      EXPECT_FALSE(p["ok"].get<bool>());
      EXPECT_NE(p["reason"].get<std::string>().find("injected"), std::string::npos);
    }
    if (p["parent"] == 2) {
      EXPECT_EQ(p["from"], "half");
      EXPECT_TRUE(p["ok"].get<bool>());
      ++halves;
    }
  }
  EXPECT_EQ(halves, 2);
  EXPECT_TRUE(retried["failed"].empty());

  std::vector<std::string> stuck = base;
  stuck.insert(stuck.end(), {"--maxit", "0"});
  const json j = run_json(4, stuck, 1);
  EXPECT_FALSE(j["complete"].get<bool>());
  EXPECT_TRUE(j["pairs"].empty());
  ASSERT_FALSE(j["failed"].empty());
  for (const auto& f : j["failed"])
    EXPECT_NE(f.get<std::string>().find("restart limit"), std::string::npos) << f;
  // Every piece of the slicing was tried twice: once itself, once as its
  // halves (or moved).
  for (const auto& p : j["pieces"]) {
    if (p["from"] == "sliced") {
      EXPECT_FALSE(p["ok"].get<bool>());
    }
  }

  const result table = run(2, stuck);
  EXPECT_EQ(table.status, 1);
  EXPECT_NE(table.out.find("failed: piece "), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("retried: piece 1 "), std::string::npos) << table.out;
}

// Bad arguments: one line from rank 0 on standard error, status 2 from
// every rank, no hang.
TEST(SymtoepMpi, BadArgumentsEndEveryRankWithStatusTwo) {
  const fs::path file = scratch() / "not_a_folder";
  std::ofstream(file) << "x";
  struct bad_case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<bad_case> cases = {
      {{"--matrix", "laplace:100", "--max", "0"}, "--max must be at least 1"},
      {{"--matrix", "laplace:100", "--interval", "2", "1"}, "needs A < B"},
      {{"--matrix", "laplace:101", "--method", "lanczos"}, "needs an even order"},
      {{"--matrix", "laplace:100", "--ncv", "0"}, "--ncv must be at least 1"},
      {{"--matrix", "laplace:100", "--method", "lanczos", "--maxit", "3"}, "belong to --method arnoldi"},
      {{"--matrix", "laplace:3"}, "needs at least 4"},
      {{"--column", (scratch() / "missing.txt").string()}, "cannot open"},
      {{"--matrix", "laplace:100", "--vectors", (file / "sub").string()}, "--vectors"},
      // A folder that exists but takes no file is refused before the work too.
      {{"--matrix", "laplace:100", "--vectors", "/proc/version"}, "--vectors: /proc/version"},
      {{"--matrix", "laplace:100", "--vectors", "/proc"}, "no file can be written"},
      {{"--matrix", "laplace:100", "--seed", "-1"}, "--seed: '-1' is not a whole number"},
      {{"--matrix", "laplace:100", "--seed", "1e3"}, "--seed"},
      {{"--matrix", "laplace:100", "--threads", "0"}, "--threads must be"},
      {{"--matrix", "laplace:100", "--blas-threads", "x"}, "--blas-threads"},
      {{"--matrix", "laplace:100", "--tol", "1"}, "--tol must be between 0 and 1"},
      {{"--matrix", "laplace:100", "--method", "qr"}, "--method"},
  };
  // All at once: mpirun takes a while to end a job whose ranks fail.
  std::vector<started> jobs;
  for (const auto& c : cases) jobs.push_back(start(2, c.args));
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const bad_case& c = cases[k];
    SCOPED_TRACE(c.message);
    const result r = finish(jobs[k]);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

// What the driver writes when writing fails.  Eigenvector files on a disk
// that fills (a small tmpfs, where it can be mounted): the run fails with
// status 1 and the files of an earlier run stay whole.  A folder name
// that is not UTF-8 still gives valid JSON.  Standard output that cannot
// take the result (a run without mpirun, where rank 0's output is the
// process's own): one line and status 1.
TEST(SymtoepMpi, OutputsThatCannotBeWrittenFailTheRun) {
  const std::vector<std::string> mpirun = {SYMTOEP_MPIEXEC, "-np", "2", "--oversubscribe",
                                           "--bind-to", "none", SYMTOEP_MPI};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const fs::path odd = scratch() / "vec\xff\xfe";
  const auto named = symtoep::testing::run_program(
      with(mpirun, {"--matrix", "laplace:40", "--max", "20", "--threads", "1", "--vectors",
                    odd.string(), "--json"}),
      {}, scratch().string());
  EXPECT_EQ(named.status, 0) << named.err;
  const json j = json::parse(named.out);  // valid JSON: the bytes became U+FFFD
  EXPECT_NE(j["vectors"]["dir"].get<std::string>().find("\xef\xbf\xbd"), std::string::npos);
  EXPECT_TRUE(fs::exists(odd / "index.json"));

  symtoep::testing::run_settings full_output;
  full_output.out = symtoep::testing::run_settings::output::full_device;
  const auto lost = symtoep::testing::run_program(
      {SYMTOEP_MPI, "--matrix", "laplace:40", "--max", "20", "--threads", "1"}, full_output,
      scratch().string());
  EXPECT_EQ(lost.status, 1) << lost.err;
  EXPECT_NE(lost.err.find("symtoep-mpi: error: standard output: No space left on device"),
            std::string::npos)
      << lost.err;
  EXPECT_EQ(std::count(lost.err.begin(), lost.err.end(), '\n'), 1) << lost.err;

  // Under mpirun the result reaches mpirun's output through a pipe or
  // terminal of its own, whose write errors nobody sees: --output makes
  // rank 0 write it into a file itself, and a file that cannot take it
  // fails the run.
  const auto to_full = symtoep::testing::run_program(
      with(mpirun, {"--matrix", "laplace:40", "--max", "20", "--threads", "1", "--output",
                    "/dev/full"}),
      {}, scratch().string());
  EXPECT_EQ(to_full.status, 1) << to_full.err;
  EXPECT_NE(to_full.err.find("symtoep-mpi: error: /dev/full: write failed (No space left on "
                             "device)"),
            std::string::npos)
      << to_full.err;
  EXPECT_EQ(to_full.out, "");
  const fs::path result = scratch() / "result.json";
  const auto to_file = symtoep::testing::run_program(
      with(mpirun, {"--matrix", "laplace:40", "--max", "20", "--threads", "1", "--json",
                    "--output", result.string()}),
      {}, scratch().string());
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(json::parse(slurp(result))["found"], 40);

  const symtoep::testing::small_disk disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path dir = disk.dir();
  std::ofstream(dir / "piece_0001.npy") << "old piece";
  std::ofstream(dir / "index.json") << "old index";
  disk.fill();
  const auto full = symtoep::testing::run_program(
      with(mpirun, {"--matrix", "laplace:200", "--max", "40", "--threads", "1", "--vectors",
                    dir.string(), "--json"}),
      {}, scratch().string());
  EXPECT_EQ(full.status, 1) << full.err;
  EXPECT_FALSE(json::parse(full.out)["complete"].get<bool>());
  EXPECT_FALSE(json::parse(full.out)["file_errors"].empty());
  EXPECT_EQ(slurp(dir / "piece_0001.npy"), "old piece");
  EXPECT_EQ(slurp(dir / "index.json"), "old index");
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
}

// A rank stopped in the middle of the work (SIGSTOP) — a worker, or rank 0
// itself — is reported by the ranks that wait for it within
// --rank-timeout, and the job ends with status 1 instead of waiting for
// ever.  The victim is found by its rank among the processes whose command
// line carries this run's seed.  (A rank stopped inside MPI_Init, before
// the driver runs, is MPI's own wait.)
std::vector<pid_t> processes_with(const std::string& marker, const std::string& rank_entry) {
  std::vector<pid_t> found;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = slurp(e.path() / "cmdline"), environ_text = slurp(e.path() / "environ");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    std::replace(environ_text.begin(), environ_text.end(), '\0', '\n');
    if (cmdline.find(SYMTOEP_MPI) != std::string::npos &&
        cmdline.find(marker) != std::string::npos &&
        ("\n" + environ_text).find("\n" + rank_entry + "\n") != std::string::npos)
      found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

TEST(SymtoepMpi, StoppedRankEndsTheRunWithinTheTimeout) {
  for (const int victim_rank : {1, 0}) {
    SCOPED_TRACE("rank " + std::to_string(victim_rank) + " stopped");
    const std::string seed = std::to_string(987650 + victim_rank);
    // The first eigenvector file says that every rank is past MPI's start
    // (which nothing can watch) and at work.
    const fs::path dir = scratch() / ("stopped" + seed);
    const started job =
        start(3, {"--matrix", "laplace:3000", "--max", "20", "--threads", "1", "--rank-timeout",
                  "2", "--seed", seed, "--vectors", dir.string(), "--json"});
    ASSERT_GT(job.pid, 0);
    auto working = [&] {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".npy") return true;
      return false;
    };
    std::vector<pid_t> victim;
    const auto t0 = std::chrono::steady_clock::now();
    while ((victim.empty() || !working()) &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      victim = processes_with("--seed " + seed,
                              "OMPI_COMM_WORLD_RANK=" + std::to_string(victim_rank));
    }
    ASSERT_EQ(victim.size(), 1u);
    ASSERT_TRUE(working());
    ::kill(victim[0], SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    const result r = finish(job, 60);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    // Whatever is left of the job (all of it, when it hung).
    for (int rank = 0; rank < 3; ++rank)
      for (pid_t p : processes_with("--seed " + seed, "OMPI_COMM_WORLD_RANK=" + std::to_string(rank)))
        ::kill(p, SIGKILL);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_LT(took, 20.0);  // 2 s of silence, then the end of the job
    EXPECT_NE(r.err.find("symtoep-mpi: error: rank " + std::to_string(victim_rank) +
                         " has sent nothing for"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
