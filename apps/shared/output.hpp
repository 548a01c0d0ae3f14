// What the programs write: files replaced only when complete, and standard
// output checked to the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace symtoep_apps {

/// A file a program will write.  Made before any work, so that a path it
/// cannot write is refused at once (input_error: a missing folder, a
/// folder where the file should be, a file or folder without write
/// permission).  Its bytes go to a temporary file beside the path
/// (".<name>.XXXXXX" in the same folder), which is flushed to the disk,
/// closed and renamed onto the path only when complete: until then, and
/// when anything fails (a full disk), the path keeps what it held or stays
/// absent, and the temporary file is removed.  A path that is a symbolic
/// link is replaced at the file it names; a path that names a device or a
/// pipe (/dev/null, a FIFO) is written as it is.
class output_file {
 public:
  explicit output_file(const std::string& path);
  ~output_file();
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  /// Appends `size` bytes; throws std::runtime_error when the system
  /// refuses them.
  void append(const void* data, std::size_t size);
  /// Puts what was appended in place; throws std::runtime_error when the
  /// system refuses (the path keeps what it held).  Once only.
  void commit();
  /// append, then commit.
  void write(const void* data, std::size_t size);

 private:
  [[noreturn]] void fail(const char* what, int error);
  void discard() noexcept;
  std::string path_;       // as given, for messages
  std::string target_;     // the file that is replaced
  std::string temporary_;  // empty: written in place (a device or a pipe)
  int fd_ = -1;
  bool committed_ = false;
};

/// Writes `bytes` to `path` through an output_file; throws
/// std::runtime_error naming the path when it cannot (also when the path
/// cannot be opened).
void replace_file(const std::string& path, std::string_view bytes);

/// A folder the program will write files into: made when missing; throws
/// input_error when it cannot be made, is not a folder, or takes no new
/// file (tried by making and removing one).
void check_output_folder(const std::string& dir);

/// Standard output carries a program's result.  Called before the work:
/// false when it is closed (the result could not be written; its
/// descriptor is then taken by /dev/null so that no file of the run lands
/// on it); SIGPIPE is ignored, so that a reader that went away is a write
/// error to report, not a silent end.
bool standard_output_open() noexcept;

/// Called after the result: flushes and closes standard output.  True when
/// every byte reached it; otherwise false with `why` (the system's
/// reason).
bool close_standard_output(std::string& why);

}  // namespace symtoep_apps
