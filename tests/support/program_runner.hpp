// Programs started by the tests: a fixed argument vector (no shell),
// standard input from a file, standard output and error into files (or
// standard output on /dev/full, or closed), and the limits a test asks
// for: address space, file size, CPUs, environment, and a wall-clock
// deadline after which the program is killed, so that a hang fails the
// test instead of stopping it.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <string>
#include <vector>

namespace symtoep::testing {

struct program_run {
  int status = -1;         ///< exit status; 128 + the signal that ended it
  bool timed_out = false;  ///< killed at the deadline
  std::string out, err;
};

struct run_settings {
  std::string input;  ///< standard input from this file ("": /dev/null)
  /// Standard output: a file, /dev/full, closed, or a pipe whose reader
  /// has gone.
  enum class output { file, full_device, closed, broken_pipe } out = output::file;
  rlim_t address_space = 0;  ///< RLIMIT_AS in bytes (0: unchanged)
  /// RLIMIT_FSIZE in bytes (0: unchanged); SIGXFSZ is ignored, so that a
  /// write past it fails as on a full disk.
  rlim_t file_size = 0;
  std::vector<int> cpus;          ///< the affinity mask (empty: inherited)
  std::vector<std::string> env;   ///< NAME=value set, replacing NAME
  std::vector<std::string> unset; ///< NAMEs removed from the environment
  double deadline = 120;          ///< seconds of wall clock, then SIGKILL
};

/// Runs argv[0] with argv (argv[0] is the program's path), its standard
/// output and error kept in files of `scratch_dir`.
program_run run_program(const std::vector<std::string>& argv, const run_settings& settings,
                        const std::string& scratch_dir);

/// The CPUs of this process's affinity mask, in order.
std::vector<int> own_cpus();

/// A tmpfs of `bytes` mounted on a fresh folder (under /tmp) for the life
/// of the object, to fill up as a disk does; mounted() is false where the
/// system does not allow it (not root), and the test then says so and
/// skips.
class small_disk {
 public:
  explicit small_disk(std::size_t bytes);
  ~small_disk();
  small_disk(const small_disk&) = delete;
  small_disk& operator=(const small_disk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& dir() const { return dir_; }
  /// Why it is not mounted.
  const std::string& why() const { return why_; }
  /// Takes what is left of the disk with the file "filler".
  void fill() const;

 private:
  std::string dir_, why_;
  bool mounted_ = false;
};

}  // namespace symtoep::testing
