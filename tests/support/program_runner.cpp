/*
 * Runs a program in a forked child with chosen arguments, environment, standard streams and
 * resource limits, and hands back its exit status and captured output. The parent prepares the
 * argument and environment arrays, the child applies the settings and calls execve, and the parent
 * polls until exit or deadline, then reads the capture files and deletes them. A separate class
 * mounts a small tmpfs that a test can fill up to provoke write failures.
 */
#include "support/program_runner.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace symtoep::testing {

namespace {

std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The '=' check stops a prefix from matching: "LANG" matches "LANG=C" but not "LANGUAGE=en".
bool named(const char* entry, const std::string& name) {
  return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

}  // namespace

std::vector<int> own_cpus() {
  std::vector<int> cpus;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &mask)) cpus.push_back(c);
  return cpus;
}

program_run run_program(const std::vector<std::string>& argv, const run_settings& s,
                        const std::string& scratch_dir) {
  // Numbers the capture files, so that concurrent calls sharing a scratch directory do not
  // overwrite each other's output.
  static std::atomic<int> serial{0};
  const int k = serial++;
  const std::string out = scratch_dir + "/run_out" + std::to_string(k);
  const std::string err = scratch_dir + "/run_err" + std::to_string(k);

  // Everything the child needs is made before the fork.
  std::vector<std::string> args = argv;
  // These pointers refer into the strings of args, which must stay unchanged until the fork.
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env_text = s.env;
  std::vector<char*> cenv;
  for (char** e = environ; *e != nullptr; ++e) {
    bool drop = false;
    for (const auto& u : s.unset) drop = drop || named(*e, u);
    // An inherited variable that s.env sets again is dropped, so the child sees one value: "A=1"
    // removes any inherited "A=...".
    for (const auto& v : s.env) drop = drop || named(*e, v.substr(0, v.find('=')));
    if (!drop) cenv.push_back(*e);
  }
  for (auto& v : env_text) cenv.push_back(v.data());
  cenv.push_back(nullptr);
  cpu_set_t mask;
  CPU_ZERO(&mask);
  for (int c : s.cpus) CPU_SET(c, &mask);
  const std::string input = s.input.empty() ? "/dev/null" : s.input;

  program_run r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(input.c_str(), O_RDONLY);
    const int o = s.out == run_settings::output::full_device
                      ? ::open("/dev/full", O_WRONLY)
                      : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    for (int fd : {in, o, e})
      if (fd > 2) ::close(fd);
    if (s.out == run_settings::output::closed) ::close(1);
    // With the read end closed, a write to stdout raises SIGPIPE, or fails with EPIPE if that
    // signal is ignored.
    if (s.out == run_settings::output::broken_pipe) {
      int p[2];
      if (::pipe(p) != 0) ::_exit(127);
      ::dup2(p[1], 1);
      ::close(p[0]);
      ::close(p[1]);
    }
    if (s.address_space > 0) {
      const rlimit as{s.address_space, s.address_space};
      ::setrlimit(RLIMIT_AS, &as);
    }
    // An ignored signal stays ignored across execve, so writing past the limit fails with EFBIG
    // instead of killing the program.
    if (s.file_size > 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit fs{s.file_size, s.file_size};
      ::setrlimit(RLIMIT_FSIZE, &fs);
    }
    if (!s.cpus.empty()) ::sched_setaffinity(0, sizeof mask, &mask);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  if (pid < 0) return r;
  const auto start = std::chrono::steady_clock::now();
  int ws = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &ws, WNOHANG);
    if (w == pid) break;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
        s.deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &ws, 0);
      r.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A death by signal is reported as in a shell: SIGKILL (9) gives 137.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.out = slurp(out);
  r.err = slurp(err);
  ::unlink(out.c_str());
  ::unlink(err.c_str());
  return r;
}

small_disk::small_disk(std::size_t bytes) {
  char tmpl[] = "/tmp/symtoep_disk_XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    why_ = std::strerror(errno);
    return;
  }
  dir_ = tmpl;
  const std::string size = "size=" + std::to_string(bytes);
  mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) == 0;
  if (!mounted_) why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
}

// The lazy unmount works even while files are still open, and the error code keeps remove_all from
// throwing out of the destructor.
small_disk::~small_disk() {
  if (dir_.empty()) return;
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Needs a successful mount, since the loop ends when a write fails. Flushing each block brings a
// full disk to light at once instead of leaving data in the stream buffer.
void small_disk::fill() const {
  std::ofstream filler(dir_ + "/filler", std::ios::binary);
  const std::string block(4096, 'x');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
  }
}

}  // namespace symtoep::testing
