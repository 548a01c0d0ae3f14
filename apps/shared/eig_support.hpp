// What the programs that compute eigenpairs share: the library's lines
// gathered from standard output, the eigenvectors as a NumPy .npy file, the
// relative residuals of the pairs, the default interval from the spectrum
// bounds and the way an interval end is shown.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace symtoep_apps {

/// Runs fn with standard output gathered into `lines` (the library writes
/// its diagnostics there).  The redirection is of the process's descriptor
/// 1: no other thread may write to standard output meanwhile.
template <class Fn>
void gather_stdout(std::string& lines, Fn fn) {
  std::fflush(stdout);
  std::FILE* tmp = std::tmpfile();
  const int saved = tmp != nullptr ? ::dup(STDOUT_FILENO) : -1;
  if (saved < 0 || ::dup2(::fileno(tmp), STDOUT_FILENO) < 0) {
    if (saved >= 0) ::close(saved);
    if (tmp != nullptr) std::fclose(tmp);
    fn();  // cannot redirect: the lines go where they go
    return;
  }
  struct restore {
    int saved;
    std::FILE* tmp;
    std::string& lines;
    ~restore() {
      std::fflush(stdout);
      ::dup2(saved, STDOUT_FILENO);
      ::close(saved);
      std::rewind(tmp);
      char buf[4096];
      for (std::size_t k; (k = std::fread(buf, 1, sizeof buf, tmp)) > 0;) lines.append(buf, k);
      std::fclose(tmp);
    }
  } guard{saved, tmp, lines};
  fn();
}

/// The non-empty lines of `text`, each without the library's leading blank.
std::vector<std::string> split_lines(const std::string& text);

/// Writes the n × k column-major doubles at `data` to `path` as a NumPy
/// .npy file: format 1.0, little-endian float64, Fortran order, shape
/// (n, k).  Throws std::runtime_error when the file cannot be written.
void write_npy(const std::string& path, const double* data, std::int64_t n, std::int64_t k);

/// ‖T·v − λ·v‖₂ / ‖T‖∞ for the k pairs (values[j], column j of the n × k
/// column-major `vectors`), T given by its first column t (n = t.size());
/// ‖T‖∞ = dtsy_norminf(t), the plain 2-norm when it is 0.
std::vector<double> relative_residuals(const std::vector<double>& t, const double* values,
                                       const double* vectors, std::int64_t k);

/// [lo, hi) holding the whole spectrum of T: the library's spectrum bounds,
/// widened a little so that no eigenvalue sits on an end (the bounds can be
/// attained).  They are centred on t(1); the right end goes out further so
/// that the first midpoint of a bisection is not t(1), where the
/// recursion's first pivot vanishes.
void spectrum_interval(const std::vector<double>& t, double& lo, double& hi);

/// An end of an interval for people: "-inf"/"inf" for the library's markers
/// of a missing end, else the shortest text that reads back the same double.
std::string show_end(double v);

}  // namespace symtoep_apps
