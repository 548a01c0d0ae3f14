// The real transform in pieces: the four steps, the pairs k, N − k, and the
// plans they share; the header says why.
//
// With n = n1 + N1·n2 and k = k2 + N2·k1,
//   Z(k) = Σ_n1 ω_N^(n1·k2)·ω_N1^(n1·k1)·[Σ_n2 z(n1 + N1·n2)·ω_N2^(n2·k2)],
// so the columns' transforms leave Σ_n2 … at n1 + N1·k2, the twiddles
// (n1·k2 < N: no reduction) multiply it in place, and the rows' transforms
// over n1 leave Z(k) at k1 + N1·k2.  The pairs then give, with
// E = (Z(k) + conj Z(N−k))/2, O = −i·(Z(k) − conj Z(N−k))/2, w = ω_m^k:
//   X(k) = E + w·O,   X(N−k) = conj E − conj(w)·conj O
// (Z(N) = Z(0)), X(0) and X(N) real.  The backward pairs take X(k),
// X(N−k) to 2·Z(k), 2·Z(N−k) (2·E + i·2·O), so that the whole backward
// transform is m = 2N times the inverse, as FFTW's is.
#include "symtoep/transforms/split_fft.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "symtoep/common/failure.hpp"
#include "symtoep/transforms/dfti.hpp"

namespace symtoep::split_fft {

namespace {

// Rows a piece: four contiguous transforms in one FFTW plan, so that a
// piece starts a multiple of 64 bytes after the one before it (the plans
// are made on an aligned buffer and run on pieces of aligned buffers).
constexpr index_t per_piece = 4;
// Columns a piece: eight, copied into the member's own scratch as eight
// contiguous vectors (each row of the piece one 128-byte read), transformed
// there and multiplied by the twiddles on the way back.  In place with the
// stride N1 the transforms met the cache's associativity whenever N1 was a
// power of two: 14.5 ms for a length of 262 144 against FFTW's 1.8 ms.
constexpr index_t columns_per_piece = 8;
// Pairs k, N − k a piece of the real step.
constexpr index_t pairs_per_piece = 4096;

fftw_plan as_plan(void* p) { return static_cast<fftw_plan>(p); }
fftw_complex* complex_at(double* buf, index_t slot) {
  return reinterpret_cast<fftw_complex*>(buf) + slot;
}

// The largest divisor N1 of N that is a multiple of columns_per_piece and
// at most √N, with N/N1 a multiple of per_piece (0: none).
index_t row_length(index_t N) {
  index_t best = 0;
  for (index_t d = columns_per_piece; d * d <= N; d += columns_per_piece)
    if (N % d == 0 && (N / d) % per_piece == 0) best = d;
  return best;
}

struct context {
  const plan* p;
  double* buf;
  std::int32_t members;  // the team's size: piece i uses scratch i mod members
};

// The member's scratch: columns_per_piece vectors of N2 complex numbers.
double* scratch_of(const context& x, index_t piece) {
  const index_t member = piece % x.members;
  return x.p->scratch.data() + member * 2 * columns_per_piece * x.p->N2;
}

void columns_forward(void* c, index_t piece) {
  const context& x = *static_cast<const context*>(c);
  const plan& p = *x.p;
  const index_t first = piece * columns_per_piece, N1 = p.N1, N2 = p.N2;
  double* s = scratch_of(x, piece);
  for (index_t r = 0; r < N2; ++r)
    for (index_t j = 0; j < columns_per_piece; ++j) {
      const double* y = x.buf + 2 * (first + j + N1 * r);
      s[2 * (j * N2 + r)] = y[0];
      s[2 * (j * N2 + r) + 1] = y[1];
    }
  fftw_execute_dft(as_plan(p.columns[0]), complex_at(s, 0), complex_at(s, 0));
  const double* w = p.twiddle.data();
  for (index_t k2 = 0; k2 < N2; ++k2)
    for (index_t j = 0; j < columns_per_piece; ++j) {
      const index_t n1 = first + j;
      double* y = x.buf + 2 * (n1 + N1 * k2);
      const double* t = w + 2 * (n1 * k2);
      const double yr = s[2 * (j * N2 + k2)], yi = s[2 * (j * N2 + k2) + 1];
      y[0] = yr * t[0] - yi * t[1];
      y[1] = yr * t[1] + yi * t[0];
    }
}

void columns_backward(void* c, index_t piece) {
  const context& x = *static_cast<const context*>(c);
  const plan& p = *x.p;
  const index_t first = piece * columns_per_piece, N1 = p.N1, N2 = p.N2;
  double* s = scratch_of(x, piece);
  const double* w = p.twiddle.data();
  for (index_t k2 = 0; k2 < N2; ++k2)
    for (index_t j = 0; j < columns_per_piece; ++j) {
      const index_t n1 = first + j;
      const double* y = x.buf + 2 * (n1 + N1 * k2);
      const double* t = w + 2 * (n1 * k2);
      const double yr = y[0], yi = y[1];  // times conj(t)
      s[2 * (j * N2 + k2)] = yr * t[0] + yi * t[1];
      s[2 * (j * N2 + k2) + 1] = yi * t[0] - yr * t[1];
    }
  fftw_execute_dft(as_plan(p.columns[1]), complex_at(s, 0), complex_at(s, 0));
  for (index_t r = 0; r < N2; ++r)
    for (index_t j = 0; j < columns_per_piece; ++j) {
      double* y = x.buf + 2 * (first + j + N1 * r);
      y[0] = s[2 * (j * N2 + r)];
      y[1] = s[2 * (j * N2 + r) + 1];
    }
}

void rows_forward(void* c, index_t piece) {
  const context& x = *static_cast<const context*>(c);
  const index_t first = piece * per_piece * x.p->N1;
  fftw_execute_dft(as_plan(x.p->rows[0]), complex_at(x.buf, first), complex_at(x.buf, first));
}

void rows_backward(void* c, index_t piece) {
  const context& x = *static_cast<const context*>(c);
  const index_t first = piece * per_piece * x.p->N1;
  fftw_execute_dft(as_plan(x.p->rows[1]), complex_at(x.buf, first), complex_at(x.buf, first));
}

void pairs_forward(void* c, index_t piece) {
  const context& x = *static_cast<const context*>(c);
  const plan& p = *x.p;
  const index_t N = p.N, half = N / 2;
  const index_t first = piece * pairs_per_piece;
  const index_t last = std::min(first + pairs_per_piece, half + 1);
  for (index_t k = first; k < last; ++k) {
    double* a = x.buf + 2 * slot(p, k);
    double* b = x.buf + 2 * slot(p, k == 0 ? 0 : N - k);
    const double zr = a[0], zi = a[1], pr = b[0], pi = b[1];
    const double er = 0.5 * (zr + pr), ei = 0.5 * (zi - pi);
    const double orr = 0.5 * (zi + pi), oi = -0.5 * (zr - pr);
    const double wr = p.half[2 * k], wi = p.half[2 * k + 1];
    const double s = wr * orr - wi * oi, t = wr * oi + wi * orr;
    if (k == 0) {
      a[0] = er + s;
      a[1] = 0.0;
      double* top = x.buf + 2 * N;  // X(N)
      top[0] = er - s;
      top[1] = 0.0;
    } else {
      a[0] = er + s;
      a[1] = ei + t;
      if (b != a) {  // k = N/2 is its own partner: X = conj Z, written above
        b[0] = er - s;
        b[1] = t - ei;
      }
    }
  }
}

void pairs_backward(void* c, index_t piece) {
  const context& x = *static_cast<const context*>(c);
  const plan& p = *x.p;
  const index_t N = p.N, half = N / 2;
  const index_t first = piece * pairs_per_piece;
  const index_t last = std::min(first + pairs_per_piece, half + 1);
  for (index_t k = first; k < last; ++k) {
    double* a = x.buf + 2 * slot(p, k);
    double* b = x.buf + 2 * (k == 0 ? N : slot(p, N - k));
    const double xr = a[0], xi = k == 0 ? 0.0 : a[1];
    const double qr = b[0], qi = k == 0 ? 0.0 : b[1];
    const double er = xr + qr, ei = xi - qi, dr = xr - qr, di = xi + qi;
    const double wr = p.half[2 * k], wi = p.half[2 * k + 1];
    const double orr = dr * wr + di * wi, oi = di * wr - dr * wi;  // D·conj(w)
    a[0] = er - oi;
    a[1] = ei + orr;
    if (k != 0 && b != a) {
      b[0] = er + oi;
      b[1] = orr - ei;
    }
  }
}

index_t pieces_of_pairs(const plan& p) { return (p.N / 2 + pairs_per_piece) / pairs_per_piece; }

}  // namespace

plan::~plan() {
  for (void* q : {columns[0], columns[1], rows[0], rows[1]})
    if (q != nullptr) fftw_destroy_plan(as_plan(q));
}

bool splits(index_t m) noexcept {
  if (m < split_length || m % 2 != 0) return false;
  const index_t N = m / 2, N1 = row_length(N);
  if (N1 == 0) return false;
  return N / N1 <= 8 * N1;
}

index_t slot(const plan& p, index_t k) noexcept {
  if (k == p.N) return p.N;
  const index_t k2 = k % p.N2, k1 = k / p.N2;
  return k1 + p.N1 * k2;
}

bool make(plan& p, index_t m) {
  if (!splits(m)) return false;
  const index_t N = m / 2, N1 = row_length(N), N2 = N / N1;
  if (!p.twiddle.allocate_uninitialized(2 * N) || !p.half.allocate_uninitialized(2 * (N / 2 + 1)))
    return false;
  // The twiddles in long double, each rounded once.
  const long double two_pi = 2.0L * std::numbers::pi_v<long double>;
  for (index_t j = 0; j < N; ++j) {
    const long double a = two_pi * static_cast<long double>(j) / static_cast<long double>(N);
    p.twiddle[2 * j] = static_cast<double>(std::cos(a));
    p.twiddle[2 * j + 1] = static_cast<double>(-std::sin(a));
  }
  for (index_t k = 0; k <= N / 2; ++k) {
    const long double a = two_pi * static_cast<long double>(k) / static_cast<long double>(m);
    p.half[2 * k] = static_cast<double>(std::cos(a));
    p.half[2 * k + 1] = static_cast<double>(-std::sin(a));
  }
  // ω_m^(N/2) = −i exactly: the pair k = N/2 is its own partner.
  p.half[N] = 0.0;
  p.half[N + 1] = -1.0;
  // The plans, made on a buffer of the caller's kind (FFTW_ESTIMATE does
  // not touch it), each for four transforms in place; FFTW's room first.
  dfti::transform_buffer shape(m);
  if (!shape.ok() || !dfti::has_room(8 * static_cast<std::size_t>(m))) return false;
  fftw_complex* z = complex_at(shape.data(), 0);
  const int n2 = static_cast<int>(N2), n1 = static_cast<int>(N1), four = per_piece,
            eight = columns_per_piece;
  for (int dir = 0; dir < 2; ++dir) {
    const int sign = dir == 0 ? FFTW_FORWARD : FFTW_BACKWARD;
    // Columns: eight contiguous vectors of a scratch (aligned as the
    // buffer: a member's scratch starts a multiple of 64 bytes in).
    p.columns[dir] = fftw_plan_many_dft(1, &n2, eight, z, nullptr, 1, n2, z, nullptr, 1, n2,
                                        sign, FFTW_ESTIMATE);
    p.rows[dir] = fftw_plan_many_dft(1, &n1, four, z, nullptr, 1, n1, z, nullptr, 1, n1, sign,
                                     FFTW_ESTIMATE);
  }
  if (p.columns[0] == nullptr || p.columns[1] == nullptr || p.rows[0] == nullptr ||
      p.rows[1] == nullptr)
    return false;
  p.m = m;
  p.N = N;
  p.N1 = N1;
  p.N2 = N2;
  return true;
}

namespace {

// Scratch for every member of the team, kept by the plan (grown, never
// shrunk, in the calling thread).
void reserve_scratch(const plan& p, const thread_team& team) {
  const index_t need = index_t{team.size()} * 2 * columns_per_piece * p.N2;
  if (p.scratch.size() >= need) return;
  if (!p.scratch.allocate_uninitialized(need))
    fail_line(failure_kind::memory, "Error allocating memory in split_fft");
}

}  // namespace

void forward(const plan& p, thread_team& team, double* buf) {
  reserve_scratch(p, team);
  context c{&p, buf, team.size()};
  team.run(p.N1 / columns_per_piece, columns_forward, &c);
  team.run(p.N2 / per_piece, rows_forward, &c);
  team.run(pieces_of_pairs(p), pairs_forward, &c);
}

void backward(const plan& p, thread_team& team, double* buf) {
  reserve_scratch(p, team);
  context c{&p, buf, team.size()};
  team.run(pieces_of_pairs(p), pairs_backward, &c);
  team.run(p.N2 / per_piece, rows_backward, &c);
  team.run(p.N1 / columns_per_piece, columns_backward, &c);
}

}  // namespace symtoep::split_fft
