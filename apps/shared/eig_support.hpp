// What the programs that compute eigenpairs share: the library's lines
// gathered from its line sink, the eigenvectors as a NumPy .npy file, the
// relative residuals of the pairs, the default interval from the spectrum
// bounds and the way an interval end is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output.hpp"
#include "symtoep/eigensolvers/operator_choice.hpp"

namespace symtoep_apps {

/// Runs fn with the library's diagnostic lines that fn's thread writes
/// gathered into `lines` (the lines of other threads, and of the library's
/// worker threads, go to the sink in place before the first gathering).
/// The gathering sink is installed once and then stays: a later call takes
/// no lock, so a thread may gather while another one is inside the library.
void gather_lines(std::string& lines, const std::function<void()>& fn);

/// The n × k column-major doubles at `data` as a NumPy .npy file appended
/// to `out`: format 1.0, little-endian float64, Fortran order, shape
/// (n, k).  Throws std::runtime_error when the system refuses the bytes.
void append_npy(output_file& out, const double* data, std::int64_t n, std::int64_t k);

/// append_npy to a new output_file at `path`, put in place when complete.
/// Throws std::runtime_error when the file cannot be written.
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

/// The operator of --operator ("gs" or "factor"; anything else is refused
/// by the option's own check).
symtoep::eigen_toep::shift_operator operator_named(const std::string& name);

/// The peak resident memory of the process so far, in bytes (getrusage's
/// maximum resident set size; 0 where the system does not tell it).
std::int64_t peak_memory_bytes();

/// What an eigensolver's record tells of its operator, in a line for
/// people: "gs (Gohberg–Semencul form, FFT length 16000, 2 threads, 124
/// products of 62 applications)" or "factor", and why the factor served
/// when the form was asked for.
std::string operator_text(const symtoep::eigen_toep::operator_record& rec);

}  // namespace symtoep_apps
