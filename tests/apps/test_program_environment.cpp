// The program at the edges of its environment.  Writing that fails: an
// output file replaced only when complete (an old one survives a full
// disk, a new one is not left half written), and a result that cannot
// reach standard output (a full device, a closed output, a reader that
// went away) ending with one line and status 1 instead of success.  A
// memory limit: an answer or one line, status 0 or 1, and an end.  The
// CPUs it was started on: its default thread count.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.hpp"

namespace {

namespace fs = std::filesystem;
using symtoep::testing::program_run;
using symtoep::testing::run_settings;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void spill(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

// A fresh folder, removed with what it holds at the end.
struct folder {
  fs::path dir;
  folder() {
    char tmpl[] = "/tmp/symtoep_outputs_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    dir = tmpl;
  }
  ~folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The names in a folder, sorted.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

program_run run(std::vector<std::string> args, const run_settings& s = {}) {
  static folder logs;
  args.insert(args.begin(), SYMTOEP_CLI);
  return symtoep::testing::run_program(args, s, logs.dir.string());
}

void expect_one_error_line(const program_run& r, const std::string& part) {
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.rfind("symtoep: error: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
}

// The program's output files, each with an old content, on a disk that
// fills before the new one is complete: by a file-size limit (everywhere)
// and on a full tmpfs (where mounting is allowed).
struct output_case {
  const char* name;
  std::vector<std::string> args;  // the output path follows the last one
};

const std::vector<output_case> output_cases = {
    {"slice --serialized", {"slice", "--matrix", "laplace:300", "--max", "1", "--serialized"}},
    {"eig --vectors",
     {"eig", "--matrix", "laplace:200", "--interval", "0.5", "1.5", "--json", "--vectors"}},
};

void expect_old_file_kept(const fs::path& dir, const fs::path& target, const program_run& r,
                          const std::vector<std::string>& names_before) {
  expect_one_error_line(r, "write failed");
  EXPECT_NE(r.err.find(target.filename().string()), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");  // no result beside a failure
  EXPECT_EQ(slurp(target), "the old content");
  EXPECT_EQ(names(dir), names_before) << "a temporary file was left behind";
}

TEST(ProgramEnvironment, OldFileSurvivesAFileSizeLimit) {
  for (const auto& c : output_cases) {
    SCOPED_TRACE(c.name);
    folder f;
    const fs::path target = f.dir / "result.out";
    spill(target, "the old content");
    std::vector<std::string> args = c.args;
    args.push_back(target.string());
    run_settings s;
    s.file_size = 4096;  // the output is larger: its write fails half way
    const std::vector<std::string> before = names(f.dir);
    expect_old_file_kept(f.dir, target, run(args, s), before);
  }
}

TEST(ProgramEnvironment, OldFileSurvivesAFullDisk) {
  const symtoep::testing::small_disk disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  for (const auto& c : output_cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = fs::path(disk.dir()) / (std::string(c.args[0]) + ".out");
    spill(target, "the old content");
    disk.fill();
    std::vector<std::string> args = c.args;
    args.push_back(target.string());
    const std::vector<std::string> before = names(disk.dir());
    expect_old_file_kept(disk.dir(), target, run(args), before);
    fs::remove(fs::path(disk.dir()) / "filler");
  }
}

// A complete output replaces the file in place: its permissions stay, and
// through a symbolic link the file it names is replaced, the link kept.
TEST(ProgramEnvironment, CompleteOutputReplacesTheFileItNames) {
  folder f;
  const fs::path real = f.dir / "pieces.bin", link = f.dir / "link.bin";
  spill(real, "old");
  ::chmod(real.c_str(), 0640);
  fs::create_symlink(real.filename(), link);
  const program_run r = run({"slice", "--matrix", "laplace:8", "--max", "8", "--serialized",
                             link.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real).size(), 8u * 5u);  // one piece of five doubles
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(names(f.dir), (std::vector<std::string>{"link.bin", "pieces.bin"}));
}

// Every subcommand, as a table and as JSON, with standard output on a full
// device, closed, or a pipe nobody reads: one line, status 1, never 0.
TEST(ProgramEnvironment, ResultThatCannotBeWrittenIsAFailure) {
  folder f;
  const fs::path rhs = f.dir / "b.txt";
  spill(rhs, "1 2 3 4 5 6 7 8 9 10 11 12\n");
  const std::vector<std::vector<std::string>> commands = {
      {"count", "--matrix", "laplace:12", "--sigma", "1"},
      {"slice", "--matrix", "laplace:12", "--max", "3"},
      {"solve", "--matrix", "kms:12:0.5", "--rhs", rhs.string()},
      {"eig", "--matrix", "laplace:12", "--interval", "1", "2"},
  };
  struct sink_case {
    run_settings::output out;
    const char* said;
  };
  const sink_case sinks[] = {{run_settings::output::full_device, "No space left on device"},
                             {run_settings::output::closed, "standard output is closed"},
                             {run_settings::output::broken_pipe, "Broken pipe"}};
  for (const auto& command : commands)
    for (const bool json : {false, true})
      for (const auto& sink : sinks) {
        std::vector<std::string> args = command;
        if (json) args.push_back("--json");
        SCOPED_TRACE(args[0] + (json ? " --json, " : ", ") + sink.said);
        run_settings s;
        s.out = sink.out;
        expect_one_error_line(run(args, s), sink.said);
      }
}

// Started on some of the machine's CPUs (taskset, a batch system), every
// subcommand that runs threads defaults to those CPUs, not to the machine's.
TEST(ProgramEnvironment, ThreadsDefaultToTheCpusOfTheAffinityMask) {
  std::vector<int> cpus = symtoep::testing::own_cpus();
  if (cpus.size() < 2) GTEST_SKIP() << "one CPU: every mask is the machine's";
  cpus.resize(cpus.size() / 2);  // half of this process's CPUs
  const std::vector<std::vector<std::string>> commands = {
      {"count", "--matrix", "laplace:40", "--sigma", "1", "--json"},
      {"slice", "--matrix", "laplace:40", "--max", "10", "--json"},
      {"eig", "--matrix", "laplace:40", "--interval", "1", "2", "--json"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    run_settings s;
    s.cpus = cpus;
    const program_run r = run(command, s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["threads"].get<std::size_t>(), cpus.size());
  }
}

// Every subcommand under address-space limits from 64 MB up: each run
// ends (no hang in exit joining a BLAS thread), with its answer and status
// 0, or with one line saying memory and status 1 (no abort, no BLAS
// messages).  Where memory suffices it answers: counts, slices and solves
// (which take no BLAS buffer) from 64 MB on 15 threads, the eigensolvers
// once the BLAS's buffer of 128 MiB fits.  The BLAS thread count is left
// to the program, as a user's environment leaves it.  Not under the
// sanitizers, which reserve more address space than the limits.
TEST(ProgramEnvironment, UnderAMemoryLimitEveryRunEndsWithAnAnswerOrOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address space limits do not mix with the sanitizers";
#endif
  folder f;
  std::string numbers;
  for (int i = 1; i <= 1500; ++i) numbers += std::to_string(i) + "\n";
  const fs::path rhs = f.dir / "b.txt";
  spill(rhs, numbers);
  const struct {
    std::vector<std::string> args;
    rlim_t answers_from;  // MB
  } commands[] = {
      {{"count", "--matrix", "kms:1500:0.5", "--sigma", "1", "--json"}, 64},
      {{"slice", "--matrix", "kms:1500:0.5", "--max", "150", "--json"}, 64},
      {{"slice", "--matrix", "kms:3000:0.5", "--max", "100", "--threads", "15", "--json"}, 64},
      {{"eig", "--matrix", "kms:300:0.5", "--interval", "1.2", "1.3", "--json"}, 256},
      {{"eig", "--matrix", "kms:600:0.5", "--interval", "1.2", "1.3", "--method", "lanczos",
        "--json"},
       256},
      {{"solve", "--matrix", "kms:1500:0.5", "--rhs", rhs.string(), "--json"}, 64},
      {{"solve", "--matrix", "kms:1500:0.5", "--rhs", rhs.string(), "--method", "gs", "--json"},
       64},
  };
  int answered = 0, refused = 0;
  for (const rlim_t mb : {64, 96, 128, 192, 256, 384}) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::to_string(mb) + " MB: " + command.args[0] + " " + command.args[2]);
      run_settings s;
      s.address_space = mb << 20;
      s.unset = {"OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS"};
      s.deadline = 60;
      const program_run r = run(command.args, s);
      ASSERT_FALSE(r.timed_out) << "no end within a minute";
      if (mb >= command.answers_from) {
        EXPECT_EQ(r.status, 0) << r.err;
      }
      if (r.status == 0) {
        ++answered;
        EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
      } else {
        ++refused;
        EXPECT_EQ(r.out, "");
        expect_one_error_line(r, "out of memory");  // whatever the library's words
      }
    }
  }
  // The limits span both outcomes.
  EXPECT_GT(answered, 0);
  EXPECT_GT(refused, 0);
}

// The program starts itself again to put the BLAS on one thread; it must
// keep its name for ps, top, pgrep and killall (the kernel names a process
// after the file it executes, which /proc/self/exe would make "exe").  The
// program waits for its column on a pipe while its name is read.
TEST(ProgramEnvironment, KeepsItsNameAfterStartingAgain) {
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::close(in[0]);
    ::close(in[1]);
    for (const char* v : {"OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS",
                          "FLEXIBLAS_NUM_THREADS", "MKL_NUM_THREADS"})
      ::unsetenv(v);
    ::execl(SYMTOEP_CLI, SYMTOEP_CLI, "count", "--column", "-", "--sigma", "1",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  const std::string proc = "/proc/" + std::to_string(pid);
  // Started again once its environment holds the one BLAS thread.
  bool again = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!again && std::chrono::steady_clock::now() < until) {
    again = slurp(proc + "/environ").find(std::string("OPENBLAS_NUM_THREADS=1\0", 23)) !=
            std::string::npos;
    if (!again) ::usleep(5000);
  }
  std::string comm = slurp(proc + "/comm");
  ::close(in[1]);  // an empty column: the program ends
  int status = 0;
  if (!again) ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(again) << "the program did not start again with one BLAS thread";
  EXPECT_EQ(comm, "symtoep\n");
}

}  // namespace
