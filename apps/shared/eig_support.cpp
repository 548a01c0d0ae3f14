/*
 * Collects the library's diagnostic lines per thread, writes eigenvectors as NumPy files, measures
 * residuals and words results for people. Gathering rests on shared state: one process-wide sink,
 * installed once, looks at a thread-local pointer to decide whether a line goes to the caller's
 * string or on to the sink it displaced. For files, write_npy owns the output and commits it,
 * while append_npy only adds bytes and leaves the commit to its caller. The remaining functions
 * keep nothing between calls.
 */
#include "eig_support.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include <sys/resource.h>

#include "input.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "text.hpp"

namespace symtoep_apps {

namespace {

// The gathering thread's lines, and the sink the others keep.
thread_local std::string* gathered = nullptr;
// Null until the first gather_lines has stored the displaced sink; atomic because gathering_sink
// may read it on another thread at that moment.
std::atomic<symtoep::line_sink> others{nullptr};
std::once_flag installed;

void gathering_sink(symtoep::failure_kind kind, const char* line) {
  if (gathered != nullptr) {
    gathered->append(line);
    return;
  }
  // The new sink is already live while set_line_sink returns the old one, so a line from another
  // thread can arrive before the store and then falls to stdout_line_sink.
  const symtoep::line_sink s = others.load();
  (s != nullptr ? s : &symtoep::stdout_line_sink)(kind, line);
}

}  // namespace

void gather_lines(std::string& lines, const std::function<void()>& fn) {
  std::call_once(installed, [] { others.store(symtoep::set_line_sink(&gathering_sink)); });
  // Puts the previous pointer back even when fn throws. Calls on one thread therefore nest: the
  // inner call's lines go to the inner string, and the outer one resumes afterwards.
  struct restore {
    std::string* previous;
    ~restore() { gathered = previous; }
  } guard{gathered};
  gathered = &lines;
  fn();
}

void append_npy(output_file& out, const double* data, std::int64_t n, std::int64_t k) {
  std::string header = "{'descr': '<f8', 'fortran_order': True, 'shape': (" +
                       std::to_string(n) + ", " + std::to_string(k) + "), }";
  // Magic (6), version (2), header length (2), then the header padded with
  // blanks and ended by a newline so that the data start on 64 bytes.
  const std::size_t total = 10 + header.size() + 1;
  // For n = 1000 and k = 10 the text has 62 characters, so total is 73 and 55 blanks follow: 10 +
  // 62 + 55 + 1 = 128. The outer % 64 adds none when total is already a multiple of 64.
  header.append((64 - total % 64) % 64, ' ');
  header.push_back('\n');
  const auto len = static_cast<std::uint16_t>(header.size());
  const char head[10] = {'\x93', 'N', 'U', 'M', 'P', 'Y', 1, 0,
                         static_cast<char>(len & 0xff), static_cast<char>(len >> 8)};
  out.append(head, sizeof head);
  out.append(header.data(), header.size());
  // The doubles in little-endian order, a block at a time.
  const std::int64_t count = n * k;
  constexpr std::int64_t block = 8192;
  std::vector<unsigned char> bytes(8 * static_cast<std::size_t>(std::min(block, count)));
  for (std::int64_t first = 0; first < count; first += block) {
    const std::int64_t m = std::min(block, count - first);
    for (std::int64_t i = 0; i < m; ++i) {
      const auto bits = std::bit_cast<std::uint64_t>(data[first + i]);
      // Shifting the bits, rather than copying memory, gives the same byte order on any host.
      for (int b = 0; b < 8; ++b)
        bytes[static_cast<std::size_t>(8 * i + b)] = static_cast<unsigned char>(bits >> (8 * b));
    }
    out.append(bytes.data(), static_cast<std::size_t>(8 * m));
  }
}

void write_npy(const std::string& path, const double* data, std::int64_t n, std::int64_t k) {
  try {
    output_file f(path);
    append_npy(f, data, n, k);
    f.commit();
  } catch (const input_error& e) {
    // The same text goes on as a plain runtime_error, so that a handler for input_error does not
    // take a failed write for a malformed argument.
    throw std::runtime_error(e.what());
  }
}

std::vector<double> relative_residuals(const std::vector<double>& t, const double* values,
                                       const double* vectors, std::int64_t k) {
  const auto n = static_cast<std::int64_t>(t.size());
  const double norm = symtoep::eigen_toep::dtsy_norminf(t);
  std::vector<double> residual(static_cast<std::size_t>(k));
  std::vector<double> tv(static_cast<std::size_t>(n));
  for (std::int64_t j = 0; j < k; ++j) {
    const symtoep::cdvec v(vectors + j * n, n);
    // tv is allocated once and overwritten with T·v for each pair; conv works from the first
    // column, so no n × n matrix is built here.
    symtoep::conv_lib::conv(t, v, symtoep::dvec(tv));
    double s = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      const double d = tv[i] - values[j] * v[i];
      s += d * d;
    }
    residual[j] = norm > 0 ? std::sqrt(s) / norm : std::sqrt(s);
  }
  return residual;
}

void spectrum_interval(const std::vector<double>& t, double& lo, double& hi) {
  double l = 0, h = 0;
  symtoep::eigen_toep::dtsy_eigen_bounds(t, l, h);
  // Relative to the matrix's scale: a bisection from an absolute width
  // walks hundreds of levels down to the spectrum of a tiny matrix.  The
  // zero matrix, or bounds so small that the pad vanishes, take the bounds'
  // own size, or 1.
  const double m = std::max(std::fabs(l), std::fabs(h));
  double pad = 0x1.0p-20 * m;
  // Reached when m is 0 or so small that the product underflows to 0; without a positive pad, lo
  // would sit on the bound itself.
  if (!(pad > 0.0)) pad = m > 0.0 ? m : 1.0;
  lo = l - pad;
  // With l = -1 and h = 3, pad is about 2.9e-6 and hi about 3.0625, which moves the midpoint from
  // 1 to about 1.031.
  hi = h + pad + (h - l) / 64.0;
}

std::string show_end(double v) {
  if (v == symtoep::eigen_toep::no_lower_end) return "-inf";
  if (v == symtoep::eigen_toep::no_upper_end) return "inf";
  return exact_text(v);
}

symtoep::eigen_toep::shift_operator operator_named(const std::string& name) {
  return name == "factor" ? symtoep::eigen_toep::shift_operator::factor
                          : symtoep::eigen_toep::shift_operator::gs;
}

std::int64_t peak_memory_bytes() {
  struct rusage use {};
  if (getrusage(RUSAGE_SELF, &use) != 0) return 0;
  return static_cast<std::int64_t>(use.ru_maxrss) * 1024;  // kilobytes on Linux
}

std::string operator_text(const symtoep::eigen_toep::operator_record& rec) {
  namespace et = symtoep::eigen_toep;
  std::string text = et::shift_operator_name(rec.used);
  if (rec.used == et::shift_operator::gs && rec.transform_length > 0)
    text += " (Gohberg-Semencul form, FFT length " + std::to_string(rec.transform_length) + ", " +
            std::to_string(rec.threads) + (rec.threads == 1 ? " thread, " : " threads, ") +
            std::to_string(rec.products) + " products of " + std::to_string(rec.applications) +
            " applications)";
  if (rec.fallback) {
    text += ": the form was refused at " + std::to_string(rec.form_attempts) + " shift" +
            (rec.form_attempts == 1 ? "" : "s") + " (";
    bool first = true;
    // Kind 0 is never listed. Two kinds refused 2 and 1 times read as their names with "2" and "1"
    // after them, parted by a comma.
    for (std::int32_t k = 1; k < et::form_refusal_kinds; ++k) {
      if (rec.refused[k] == 0) continue;
      text += (first ? "" : ", ") + std::string(et::form_refusal_name(et::form_refusal(k))) +
              " " + std::to_string(rec.refused[k]);
      first = false;
    }
    text += "), the stored factor served";
  }
  return text;
}

}  // namespace symtoep_apps
