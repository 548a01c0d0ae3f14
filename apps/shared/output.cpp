#include "output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "input.hpp"

namespace symtoep_apps {

namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void refuse(const std::string& path, int error) {
  throw input_error(path + ": cannot open the file for writing (" + std::strerror(error) + ")");
}

// The permissions a new file gets from open(…, 0666).
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

output_file::output_file(const std::string& path) : path_(path), target_(path) {
  if (path.empty()) throw input_error("an output file needs a name");
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) refuse(path, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe has no content to keep: written as it is.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) refuse(path, errno);
    return;
  }
  if (exists) {
    // The file behind a symbolic link is the one replaced; a file that may
    // not be written is not replaced either.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
    if (::access(target_.c_str(), W_OK) != 0) refuse(path, errno);
  }
  // Beside the target, so that the rename stays on one file system.  The
  // name is cut so that the temporary one stays within NAME_MAX.
  const std::string name = name_of(target_).substr(0, 200);
  std::string tmpl = folder_of(target_) + "/." + name + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd_ < 0) refuse(path, errno);
  temporary_ = buf.data();
  // mkstemp makes 0600; the result gets the old file's permissions, or
  // those of a new file.
  ::fchmod(fd_, exists ? (st.st_mode & 07777) : new_file_mode());
}

output_file::~output_file() { discard(); }

void output_file::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
}

void output_file::fail(const char* what, int error) {
  discard();
  committed_ = true;  // nothing more is written
  throw std::runtime_error(path_ + ": " + what + " (" + std::strerror(error) + ")");
}

void output_file::append(const void* data, std::size_t size) {
  if (fd_ < 0) throw std::runtime_error(path_ + ": the file was already written");
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t w = ::write(fd_, bytes + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) fail("write failed", w < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(w);
  }
}

void output_file::commit() {
  if (fd_ < 0) throw std::runtime_error(path_ + ": the file was already written");
  // A full disk may show only when the data reach it, at fsync or close.
  if (!temporary_.empty() && ::fsync(fd_) != 0) fail("write failed", errno);
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) fail("write failed", errno);
  if (temporary_.empty()) {
    committed_ = true;
    return;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot replace the file", errno);
  committed_ = true;
  // The rename itself reaches the disk with its folder.
  const int dir = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void output_file::write(const void* data, std::size_t size) {
  append(data, size);
  commit();
}

void replace_file(const std::string& path, std::string_view bytes) {
  try {
    output_file f(path);
    f.write(bytes.data(), bytes.size());
  } catch (const input_error& e) {
    throw std::runtime_error(e.what());
  }
}

void check_output_folder(const std::string& dir) {
  if (dir.empty()) throw input_error("an output folder needs a name");
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    // Made with its parents, as mkdir -p does.
    std::string part;
    for (std::size_t at = 0; at != std::string::npos;) {
      const std::size_t slash = dir.find('/', at + 1);
      part = dir.substr(0, slash);
      if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) break;
      at = slash;
    }
    if (::stat(dir.c_str(), &st) != 0)
      throw input_error(dir + ": the folder cannot be made (" + std::strerror(errno) + ")");
  }
  if (!S_ISDIR(st.st_mode)) throw input_error(dir + ": not a folder");
  std::string tmpl = dir + "/.symtoep-check.XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0)
    throw input_error(dir + ": no file can be written in the folder (" + std::strerror(errno) +
                      ")");
  ::close(fd);
  ::unlink(buf.data());
}

bool standard_output_open() noexcept {
  std::signal(SIGPIPE, SIG_IGN);
  if (::fcntl(STDOUT_FILENO, F_GETFD) >= 0 || errno != EBADF) return true;
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd >= 0 && fd != STDOUT_FILENO) {
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  return false;
}

bool close_standard_output(std::string& why) {
  // std::cout writes through stdout's buffer (synchronised with stdio):
  // its flush is stdout's.  The first failing step says why.
  int error = 0;
  auto step = [&](bool ok) {
    if (!ok && error == 0) error = errno != 0 ? errno : EIO;
    return ok;
  };
  errno = 0;
  std::cout.flush();
  bool ok = step(!std::cout.fail());
  errno = 0;
  ok = step(std::fflush(stdout) == 0) && ok;
  ok = step(!std::ferror(stdout)) && ok;
  errno = 0;
  ok = step(std::fclose(stdout) == 0) && ok;
  if (!ok) why = std::strerror(error);
  return ok;
}

}  // namespace symtoep_apps
