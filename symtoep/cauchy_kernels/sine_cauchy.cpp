// The division-free elimination of the Toeplitz halves.
//
// A pass takes up to four pivots over a run of rows: the rows' generators
// and diagonal stay in registers while the four pivots pass, and the two
// table entries of each (row, pivot) are loaded from consecutive addresses
// as the row runs.  The vector bodies use the compiler's vector types, so
// that each lane does exactly the scalar step; the rows left over after the
// last full vector take the scalar step itself.
#include "symtoep/cauchy_kernels/sine_cauchy.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "symtoep/cauchy_kernels/task_pool.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/workspace.hpp"

// The vector helpers below are always inlined into the bodies compiled for
// their width, so no vector ever crosses a call: the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace symtoep::sine_cauchy {

std::atomic<int> widest_vector{512};

namespace {

// Vectors of 2, 4 and 8 doubles (loaded and stored at any address by
// copies of their bytes).
typedef double v2 __attribute__((vector_size(16)));
typedef double v4 __attribute__((vector_size(32)));
typedef double v8 __attribute__((vector_size(64)));

// The step of one row (or one lane of rows) by one pivot; returns the
// multiplier.  The only place where it is written.
template <class T>
[[gnu::always_inline]] inline T step(T& a1, T& a2, T& dj, T sp, T sm, double b1, double b2,
                                     double rd) {
  const T w = ((a2 * b1 - a1 * b2) * sp) * sm;
  const T x = w * rd;
  dj = dj - w * x;
  a1 = a1 - b1 * x;
  a2 = a2 - b2 * x;
  return x;
}

// The 2×2 change of generators at the end of a period: with the pair
// (a1, a2) of a row,  a2 ← (a2 − f·a1)·down,  a1 ← a1·up,  up·down = 1,
// both powers of two: the matrix [[up, −f·down], [0, down]] has
// determinant 1, so the matrix the generators represent stays the same.
// Written once, for a row or a lane of rows.
struct shear {
  double f = 0.0, up = 1.0, down = 1.0;
};

template <class T>
[[gnu::always_inline]] inline void change(T& a1, T& a2, const shear& sh) {
  a2 = (a2 - sh.f * a1) * sh.down;
  a1 = a1 * sh.up;
}

// |a| and the larger of a and b, written alike for a double and a vector
// (a NaN is kept).
template <class T>
[[gnu::always_inline]] inline T magnitude(T a) {
  return a < 0.0 ? -a : a;
}
template <class T>
[[gnu::always_inline]] inline T larger(T a, T b) {
  return a > b ? a : b;
}

// The step of a bordered row (its generators kept negated, a1 = −g1,
// a2 = −g2, see eliminate) by one pivot, its right-hand side entry y in
// place of the diagonal; sm is s(i − k) for the pivot i and the row's
// node k < i.  The same rounding as the row step on the true generators.
template <class T>
[[gnu::always_inline]] inline T bordered_step(T& a1, T& a2, T sp, T sm, double b1, double b2,
                                              double rd) {
  const T w = ((a2 * b1 - a1 * b2) * sp) * sm;
  const T x = w * rd;
  a1 = a1 + b1 * x;
  a2 = a2 + b2 * x;
  return x;
}

// Up to four pivots of one pass.
struct pivots {
  double b1[4], b2[4], rd[4];
  double rb[3][4];      // the pivots' right-hand side entries (a solve)
  const double* sp[4];  // sp[q][j] = s(j + i_q + first) for row j
  const double* sl[4];  // sl[q][k] = s(i_q − k) for bordered row k < i_q
  index_t i[4];         // the pivots' rows
  double* l[4];         // l[q][j] = L(j, i_q), or null
  const shear* after = nullptr;  // the change the rows take after the last pivot, or none
  // With a change, unless null: the largest generators that row j had just
  // before a change of the period before its own (hist[j]), in units of
  // 1/inv1, 1/inv2.
  double* hist = nullptr;
  double inv1 = 1.0, inv2 = 1.0;
};

template <class T>
[[gnu::always_inline]] inline T load(const double* p) {
  if constexpr (sizeof(T) == sizeof(double))
    return *p;
  else
  {
    T v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
}
template <class T>
[[gnu::always_inline]] inline void store(double* p, T v) {
  if constexpr (sizeof(T) == sizeof(double))
    *p = v;
  else
    __builtin_memcpy(p, &v, sizeof v);
}

// Rows j of [j0, j1) by the P pivots of pv, U vectors of T at a time: the
// steps of one row depend on each other, so U independent vectors are
// interleaved to keep the multipliers busy.
template <class T, int U, int P, bool WithL, int NR>
[[gnu::always_inline]] inline void rows_by(index_t j0, index_t j1, double* __restrict g1,
                                        double* __restrict g2, double* __restrict d,
                                        double* __restrict r, const double* __restrict s,
                                        const pivots& pv) {
  constexpr index_t lanes = sizeof(T) / sizeof(double);
  constexpr index_t width = lanes * U;
  index_t j = j0;
  for (; j + width <= j1; j += width) {
    T a1[U], a2[U], dj[U], rj[NR > 0 ? NR : 1][U];
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      a1[u] = load<T>(g1 + j + u * lanes);
      a2[u] = load<T>(g2 + j + u * lanes);
      dj[u] = load<T>(d + j + u * lanes);
      for (int c = 0; c < NR; ++c) rj[c][u] = load<T>(r + c * max_block + j + u * lanes);
    }
#pragma GCC unroll 4
    for (int q = 0; q < P; ++q) {
      const double* const sp = pv.sp[q] + j;
      const double* const sm = s + (j - pv.i[q] - 1);
#pragma GCC unroll 8
      for (int u = 0; u < U; ++u) {
        const T x = step(a1[u], a2[u], dj[u], load<T>(sp + u * lanes), load<T>(sm + u * lanes),
                         pv.b1[q], pv.b2[q], pv.rd[q]);
        if constexpr (WithL) store<T>(pv.l[q] + j + u * lanes, x);
        for (int c = 0; c < NR; ++c) rj[c][u] = rj[c][u] - pv.rb[c][q] * x;
      }
    }
    if (pv.after != nullptr) {
#pragma GCC unroll 8
      for (int u = 0; u < U; ++u) {
        if (pv.hist != nullptr) {
          double* const h = pv.hist + j + u * lanes;
          const T size = larger(magnitude(a1[u]) * pv.inv1, magnitude(a2[u]) * pv.inv2);
          store<T>(h, larger(load<T>(h), size));
        }
        change(a1[u], a2[u], *pv.after);
      }
    }
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      store<T>(g1 + j + u * lanes, a1[u]);
      store<T>(g2 + j + u * lanes, a2[u]);
      store<T>(d + j + u * lanes, dj[u]);
      for (int c = 0; c < NR; ++c) store<T>(r + c * max_block + j + u * lanes, rj[c][u]);
    }
  }
  if constexpr (U > 1)
    rows_by<T, 1, P, WithL, NR>(j, j1, g1, g2, d, r, s, pv);
  else if constexpr (lanes > 1)
    rows_by<double, 1, P, WithL, NR>(j, j1, g1, g2, d, r, s, pv);
}

// Bordered rows k of [k0, k1) by the P pivots of pv (all after them), U
// vectors of T at a time; y their right-hand side entries.
// The NR right-hand side entries of a bordered row are y[c·max_block + k].
template <class T, int U, int P, int NR>
[[gnu::always_inline]] inline void bordered_by(index_t k0, index_t k1, double* __restrict g1,
                                            double* __restrict g2, double* __restrict y,
                                            const pivots& pv) {
  constexpr index_t lanes = sizeof(T) / sizeof(double);
  constexpr index_t width = lanes * U;
  index_t k = k0;
  for (; k + width <= k1; k += width) {
    T a1[U], a2[U], yk[NR][U];
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      a1[u] = load<T>(g1 + k + u * lanes);
      a2[u] = load<T>(g2 + k + u * lanes);
      for (int c = 0; c < NR; ++c) yk[c][u] = load<T>(y + c * max_block + k + u * lanes);
    }
#pragma GCC unroll 4
    for (int q = 0; q < P; ++q) {
      const double* const sp = pv.sp[q] + k;
      const double* const sm = pv.sl[q] + k;
#pragma GCC unroll 8
      for (int u = 0; u < U; ++u) {
        const T x = bordered_step(a1[u], a2[u], load<T>(sp + u * lanes),
                                  load<T>(sm + u * lanes), pv.b1[q], pv.b2[q], pv.rd[q]);
        for (int c = 0; c < NR; ++c) yk[c][u] = yk[c][u] - pv.rb[c][q] * x;
      }
    }
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      store<T>(g1 + k + u * lanes, a1[u]);
      store<T>(g2 + k + u * lanes, a2[u]);
      for (int c = 0; c < NR; ++c) store<T>(y + c * max_block + k + u * lanes, yk[c][u]);
    }
  }
  if constexpr (U > 1)
    bordered_by<T, 1, P, NR>(k, k1, g1, g2, y, pv);
  else if constexpr (lanes > 1)
    bordered_by<double, 1, P, NR>(k, k1, g1, g2, y, pv);
}

// Vectors interleaved per width: as many as the registers hold.
template <class T>
inline constexpr int interleave = sizeof(T) == 64 ? 4 : sizeof(T) == 32 ? 3 : 2;

template <class T, bool WithL, int NR>
[[gnu::always_inline]] inline void pass_p(int p, index_t j0, index_t j1, double* g1, double* g2,
                                          double* d, double* r, const double* s,
                                          const pivots& pv) {
  switch (p) {
    case 4: rows_by<T, interleave<T>, 4, WithL, NR>(j0, j1, g1, g2, d, r, s, pv); break;
    case 3: rows_by<T, interleave<T>, 3, WithL, NR>(j0, j1, g1, g2, d, r, s, pv); break;
    case 2: rows_by<T, interleave<T>, 2, WithL, NR>(j0, j1, g1, g2, d, r, s, pv); break;
    default: rows_by<T, interleave<T>, 1, WithL, NR>(j0, j1, g1, g2, d, r, s, pv); break;
  }
}

// With or without the factor, with nr = 0 (a count or a factorization), 1,
// 2 or 3 right-hand sides (r[c·max_block + j]).
template <class T>
[[gnu::always_inline]] inline void pass(int p, index_t j0, index_t j1, double* g1, double* g2,
                                        double* d, double* r, int nr, const double* s,
                                        const pivots& pv, bool with_l) {
  if (nr == 3)
    pass_p<T, false, 3>(p, j0, j1, g1, g2, d, r, s, pv);
  else if (nr == 2)
    pass_p<T, false, 2>(p, j0, j1, g1, g2, d, r, s, pv);
  else if (nr == 1)
    pass_p<T, false, 1>(p, j0, j1, g1, g2, d, r, s, pv);
  else if (with_l)
    pass_p<T, true, 0>(p, j0, j1, g1, g2, d, r, s, pv);
  else
    pass_p<T, false, 0>(p, j0, j1, g1, g2, d, r, s, pv);
}

template <class T, int NR>
[[gnu::always_inline]] inline void bordered_p(int p, index_t k0, index_t k1, double* g1,
                                              double* g2, double* y, const pivots& pv) {
  switch (p) {
    case 4: bordered_by<T, interleave<T>, 4, NR>(k0, k1, g1, g2, y, pv); break;
    case 3: bordered_by<T, interleave<T>, 3, NR>(k0, k1, g1, g2, y, pv); break;
    case 2: bordered_by<T, interleave<T>, 2, NR>(k0, k1, g1, g2, y, pv); break;
    default: bordered_by<T, interleave<T>, 1, NR>(k0, k1, g1, g2, y, pv); break;
  }
}
template <class T>
[[gnu::always_inline]] inline void bordered(int p, index_t k0, index_t k1, double* g1,
                                            double* g2, double* y, int nr, const pivots& pv) {
  if (nr == 3)
    bordered_p<T, 3>(p, k0, k1, g1, g2, y, pv);
  else if (nr == 2)
    bordered_p<T, 2>(p, k0, k1, g1, g2, y, pv);
  else
    bordered_p<T, 1>(p, k0, k1, g1, g2, y, pv);
}

// A pass of p pivots over rows [j0, j1), and over bordered rows [k0, k1),
// compiled once per vector width.
using pass_fn = void (*)(int p, index_t j0, index_t j1, double* g1, double* g2, double* d,
                         double* r, int nr, const double* s, const pivots& pv, bool with_l);
using bordered_fn = void (*)(int p, index_t k0, index_t k1, double* g1, double* g2, double* y,
                             int nr, const pivots& pv);

void pass_128(int p, index_t j0, index_t j1, double* g1, double* g2, double* d, double* r,
              int nr, const double* s, const pivots& pv, bool with_l) {
  pass<v2>(p, j0, j1, g1, g2, d, r, nr, s, pv, with_l);
}
[[gnu::target("avx2")]] void pass_256(int p, index_t j0, index_t j1, double* g1, double* g2,
                                      double* d, double* r, int nr, const double* s,
                                      const pivots& pv, bool with_l) {
  pass<v4>(p, j0, j1, g1, g2, d, r, nr, s, pv, with_l);
}
[[gnu::target("avx512f")]] void pass_512(int p, index_t j0, index_t j1, double* g1,
                                         double* g2, double* d, double* r, int nr,
                                         const double* s, const pivots& pv, bool with_l) {
  pass<v8>(p, j0, j1, g1, g2, d, r, nr, s, pv, with_l);
}
void bordered_128(int p, index_t k0, index_t k1, double* g1, double* g2, double* y, int nr,
                  const pivots& pv) {
  bordered<v2>(p, k0, k1, g1, g2, y, nr, pv);
}
[[gnu::target("avx2")]] void bordered_256(int p, index_t k0, index_t k1, double* g1,
                                          double* g2, double* y, int nr, const pivots& pv) {
  bordered<v4>(p, k0, k1, g1, g2, y, nr, pv);
}
[[gnu::target("avx512f")]] void bordered_512(int p, index_t k0, index_t k1, double* g1,
                                             double* g2, double* y, int nr, const pivots& pv) {
  bordered<v8>(p, k0, k1, g1, g2, y, nr, pv);
}

// The widest the processor has (no load-time resolver: those run before
// sanitizer run-times are ready).
int processor_width() {
  static const int bits = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 512;
    if (__builtin_cpu_supports("avx2")) return 256;
    return 128;
  }();
  return bits;
}

pass_fn pass_of_width(int bits) {
  return bits >= 512 ? &pass_512 : bits >= 256 ? &pass_256 : &pass_128;
}
bordered_fn bordered_of_width(int bits) {
  return bits >= 512 ? &bordered_512 : bits >= 256 ? &bordered_256 : &bordered_128;
}

// One job: both halves and what they share.
struct problem {
  const half* h;
  const double* s;
  index_t block;
  double threshold;
  pass_fn run_pass;
  bordered_fn run_bordered;
  index_t n;
  std::int32_t* counts;
  // Per half: the change of generators after each period of rows, and the
  // largest |g1|, |g2| before the elimination (the units of the balance).
  shear* shears[2];
  double scale1[2], scale2[2], inv1[2], inv2[2];
  // Per half without a growth array: the hidden growth of the first rows
  // of each block (8 per block; the only rows a task other than the
  // block's own diagonal one records it for).
  double* start_hist[2];
  // Per half with the trust test: the growth so far and the verdict so
  // far, advanced by the diagonal blocks in order (the chain orders them);
  // and whether the half stopped (read by every task of the half).
  double growth[2];
  bool sure[2];
  std::atomic<bool> stopped[2];
};

// Entries of start_hist per block.
constexpr index_t start_rows = rebalance_period;

// Sums Σ g1², Σ g1·g2 (or, with f, Σ (g2 − f·g1)²) over rows [lo, hi) in
// order, each row's pair taken from `early` below `split` and from `late`
// (indexed from split) from there on.
struct period_rows {
  const double *g1_early, *g2_early, *g1_late, *g2_late;
  index_t split;
  void pair(index_t r, double& a1, double& a2) const {
    if (r < split) {
      a1 = g1_early[r];
      a2 = g2_early[r];
    } else {
      a1 = g1_late[r - split];
      a2 = g2_late[r - split];
    }
  }
};

// The change of generators made from the pivot rows [lo, hi) of a period,
// all in the representation they were eliminated in: g2 loses its
// component along g1 (the shear), and the two are scaled by powers of two
// to about one length in the units of the balance.  Rows later in the
// half meet it after the period's last pivot and before the next one.
shear make_shear(const period_rows& pr, index_t lo, index_t hi, double scale1, double scale2) {
  shear sh;
  double a = 0.0, b = 0.0;
  for (index_t r = lo; r < hi; ++r) {
    double a1, a2;
    pr.pair(r, a1, a2);
    a += a1 * a1;
    b += a1 * a2;
  }
  if (!(a > 0.0) || !std::isfinite(a) || !std::isfinite(b)) return sh;
  sh.f = b / a;
  double c = 0.0;
  for (index_t r = lo; r < hi; ++r) {
    double a1, a2;
    pr.pair(r, a1, a2);
    const double v = a2 - sh.f * a1;
    c += v * v;
  }
  if (!std::isfinite(c)) {
    sh.f = 0.0;
    return sh;
  }
  if (!(c > 0.0)) return sh;
  // ‖g1‖/scale1 · 2^e ≈ ‖g2‖/scale2 · 2^−e.
  const double ratio = (c / a) * ((scale1 / scale2) * (scale1 / scale2));
  if (!(ratio > 0.0) || !std::isfinite(ratio)) return sh;
  const int e = static_cast<int>(std::lround(0.25 * std::log2(ratio)));
  sh.up = std::ldexp(1.0, e);
  sh.down = std::ldexp(1.0, -e);
  return sh;
}

// Pivots [i0, i0 + p) of half hf for a pass (their reduced generators and
// the reciprocals of their pivots are final).
void take_pivots(const half& hf, const double* s, index_t i0, int p, pivots& pv) {
  for (int q = 0; q < p; ++q) {
    const index_t i = i0 + q;
    pv.i[q] = i;
    pv.b1[q] = hf.g1[i];
    pv.b2[q] = hf.g2[i];
    pv.rd[q] = 1.0 / hf.d[i];
    for (int c = 0; c < 3; ++c) pv.rb[c][q] = c < hf.nrhs() ? hf.r[c * hf.m + i] : 0.0;
    pv.sp[q] = s + (i + hf.first - 1);
    pv.l[q] = hf.l.base != nullptr ? hf.l.column(hf.m, i) : nullptr;
  }
}

// The rows of one block, worked on in a copy of the task's own: the ends
// of a block row share cache lines with the neighbouring block rows, which
// other workers update meanwhile, and every pass writes the rows.
struct row_copy {
  alignas(64) double g1[max_block], g2[max_block], d[max_block], hist[max_block];
  // The right-hand side entries of a solve: r[c·max_block + j].
  alignas(64) double r[3 * max_block];
  const half& hf;
  index_t r0, count;
  int nr;
  double* start;  // without a growth array: the block's start_hist entries

  row_copy(const half& h, index_t first, index_t rows, double* start_hist)
      : hf(h), r0(first), count(rows), nr(h.nrhs()), start(start_hist) {
    for (index_t j = 0; j < count; ++j) {
      g1[j] = hf.g1[r0 + j];
      g2[j] = hf.g2[r0 + j];
      d[j] = hf.d[r0 + j];
      hist[j] = hf.growth != nullptr ? hf.growth[r0 + j] : (j < start_rows ? start[j] : 0.0);
    }
    for (int c = 0; c < nr; ++c)
      for (index_t j = 0; j < count; ++j) r[c * max_block + j] = hf.r[c * hf.m + r0 + j];
  }
  void write_back() const {
    for (index_t j = 0; j < count; ++j) {
      hf.g1[r0 + j] = g1[j];
      hf.g2[r0 + j] = g2[j];
      hf.d[r0 + j] = d[j];
      if (hf.growth != nullptr)
        hf.growth[r0 + j] = hist[j];
      else if (j < start_rows)
        start[j] = hist[j];
    }
    for (int c = 0; c < nr; ++c)
      for (index_t j = 0; j < count; ++j) hf.r[c * hf.m + r0 + j] = r[c * max_block + j];
  }
};

// The bordered rows of one block (a solve), in a copy of the task's own.
struct bordered_copy {
  alignas(64) double g1[max_block], g2[max_block], y[3 * max_block];  // y[c·max_block + k]
  const half& hf;
  index_t r0, count;
  int nr;

  bordered_copy(const half& h, index_t first, index_t rows)
      : hf(h), r0(first), count(rows), nr(h.nrhs()) {
    for (index_t k = 0; k < count; ++k) {
      g1[k] = hf.lg1[r0 + k];
      g2[k] = hf.lg2[r0 + k];
    }
    for (int c = 0; c < nr; ++c)
      for (index_t k = 0; k < count; ++k) y[c * max_block + k] = hf.y[c * hf.m + r0 + k];
  }
  void write_back() const {
    for (index_t k = 0; k < count; ++k) {
      hf.lg1[r0 + k] = g1[k];
      hf.lg2[r0 + k] = g2[k];
    }
    for (int c = 0; c < nr; ++c)
      for (index_t k = 0; k < count; ++k) hf.y[c * hf.m + r0 + k] = y[c * max_block + k];
  }
  // The change of generators at a period's end, on bordered rows [0, k1).
  void change_all(index_t k1, const shear& sh) {
    for (index_t k = 0; k < k1; ++k) change(g1[k], g2[k], sh);
  }
};

// The start_hist entries of the block row that starts at row r0 (null with
// a growth array).
double* block_start(const problem& pr, std::int32_t chain, index_t r0) {
  if (pr.h[chain].growth != nullptr) return nullptr;
  return pr.start_hist[chain] + (r0 / pr.block) * start_rows;
}

// Pivot a of a block's copy (row r0 + a) into slot q, for rows of the same
// copy (the table's start shifted by r0, as in diagonal()).
void take_pivot(const row_copy& rc, const double* s, index_t a, int q, pivots& pv) {
  const half& hf = rc.hf;
  const index_t i = rc.r0 + a;
  pv.i[q] = i;
  pv.b1[q] = rc.g1[a];
  pv.b2[q] = rc.g2[a];
  pv.rd[q] = 1.0 / rc.d[a];
  for (int c = 0; c < 3; ++c) pv.rb[c][q] = c < rc.nr ? rc.r[c * max_block + a] : 0.0;
  pv.sp[q] = s + (i + hf.first - 1) + rc.r0;
  pv.l[q] = hf.l.base != nullptr ? hf.l.column(hf.m, i) + rc.r0 : nullptr;
}

// The pass of the p pivots of pv over the copy's rows [j0, j1), the last
// pivot being row `done` − 1
// (the copy's entry j is row rc.r0 + j).  With a change of generators
// after it, the rows of the next period ([done, done + period)) record the
// size they had before the change: a small pivot at a period's end makes
// the rows after it grow, which the change hides from their reduced
// generators.  Rows further on record nothing (the trust test judges them
// by their own reduced generators, as without the changes).
void pass_recording(const problem& pr, row_copy& rc, index_t done, int p, index_t j0,
                    index_t j1, const double* s, pivots& pv, bool with_l) {
  double* const r = rc.r;
  if (pv.after == nullptr) {
    pv.hist = nullptr;
    pr.run_pass(p, j0, j1, rc.g1, rc.g2, rc.d, r, rc.nr, s, pv, with_l);
    return;
  }
  const index_t next_end = done + rebalance_period - rc.r0;  // local end of the next period
  const index_t split = std::clamp(next_end, j0, j1);
  pv.hist = rc.hist;
  if (split > j0) pr.run_pass(p, j0, split, rc.g1, rc.g2, rc.d, r, rc.nr, s, pv, with_l);
  pv.hist = nullptr;
  if (j1 > split) pr.run_pass(p, split, j1, rc.g1, rc.g2, rc.d, r, rc.nr, s, pv, with_l);
}

// Diagonal block [c0, c1) of half hf: four pivots at a time, first among
// themselves, then on the rows below them in one pass; every row still
// meets the pivots in ascending order.  Returns the pivots ≤ threshold.
std::int32_t diagonal(problem& pr, std::int32_t chain, index_t c0, index_t c1) {
  const half& hf = pr.h[chain];
  std::int32_t count = 0;
  const bool with_l = hf.l.base != nullptr;
  row_copy rows(hf, c0, c1 - c0, block_start(pr, chain, c0));
  // Entry j of the copy is row c0 + j: its pointers into the table and the
  // factor are shifted as in task().
  const double* const s = pr.s + c0;
  const index_t nb = c1 - c0;
  pivots pv;
  for (index_t i = 0; i < nb; i += 4) {
    const int p = static_cast<int>(nb - i < 4 ? nb - i : 4);
    for (int q = 0; q < p; ++q) {
      const index_t a = i + q;
      // The pivot is final once the rows above it were eliminated.
      if (with_l) hf.l.column(hf.m, c0 + a)[c0 + a] = rows.d[a];
      if (rows.d[a] <= pr.threshold) ++count;
      if (hf.trust != nullptr && pr.sure[chain]) {
        // pivots_trusted, one pivot at a time (written as it is there).
        const half::trust_test& tt = *hf.trust;
        const double x = std::fabs(rows.g1[a]) * tt.inv1;
        const double y = std::fabs(rows.g2[a]) * tt.inv2;
        const double h = rows.hist[a];
        if (std::isnan(x) || std::isnan(y) || std::isnan(h)) {
          pr.sure[chain] = false;
        } else {
          pr.growth[chain] = std::max({pr.growth[chain], x, y, h});
          if (!(std::fabs(rows.d[a]) >= tt.unit * pr.growth[chain] * pr.growth[chain]))
            pr.sure[chain] = false;
        }
        if (!pr.sure[chain] && tt.stop) {
          pr.stopped[chain].store(true, std::memory_order_relaxed);
          return count;  // nothing written back: the half is given up
        }
      }
      if (hf.probe) {
        // The last right-hand side is the condition probe: its entry of
        // L⁻¹·e is final here but for e(a) = ±1, taken with the sign that
        // makes it larger (the estimate of LINPACK's dtrco).
        double& z = rows.r[(rows.nr - 1) * max_block + a];
        z = z >= 0.0 ? z + 1.0 : z - 1.0;
      }
      pivots one;
      take_pivot(rows, pr.s, a, 0, one);
      double* const r = rows.r;
      if (rows.nr == 3)
        rows_by<double, 1, 1, false, 3>(a + 1, i + p, rows.g1, rows.g2, rows.d, r, s, one);
      else if (rows.nr == 2)
        rows_by<double, 1, 1, false, 2>(a + 1, i + p, rows.g1, rows.g2, rows.d, r, s, one);
      else if (rows.nr == 1)
        rows_by<double, 1, 1, false, 1>(a + 1, i + p, rows.g1, rows.g2, rows.d, r, s, one);
      else if (with_l)
        rows_by<double, 1, 1, true, 0>(a + 1, i + p, rows.g1, rows.g2, rows.d, r, s, one);
      else
        rows_by<double, 1, 1, false, 0>(a + 1, i + p, rows.g1, rows.g2, rows.d, r, s, one);
    }
    for (int q = 0; q < p; ++q) take_pivot(rows, pr.s, i + q, q, pv);
    // The end of a period with rows after it: its change of generators,
    // from its pivot rows (final now; those before c0 in the half), taken
    // by the rows of this block that are left at the end of this pass.
    const index_t done = c0 + i + p;
    pv.after = nullptr;
    pv.inv1 = pr.inv1[chain];
    pv.inv2 = pr.inv2[chain];
    if (done % rebalance_period == 0 && done < hf.m) {
      const period_rows from{hf.g1, hf.g2, rows.g1, rows.g2, c0};
      shear& sh = pr.shears[chain][done / rebalance_period - 1];
      sh = make_shear(from, done - rebalance_period, done, pr.scale1[chain], pr.scale2[chain]);
      pv.after = &sh;
    }
    pass_recording(pr, rows, done, p, i + p, nb, s, pv, with_l);
  }
  rows.write_back();
  return count;
}

void task(void* context, std::int32_t chain, std::int32_t i, std::int32_t k) {
  problem& pr = *static_cast<problem*>(context);
  const half& hf = pr.h[chain];
  if (pr.stopped[chain].load(std::memory_order_relaxed)) return;
  const index_t r0 = static_cast<index_t>(i - 1) * pr.block;
  const index_t r1 = r0 + pr.block < hf.m ? r0 + pr.block : hf.m;
  if (i == k) {
    // The chain orders its diagonal blocks: the count and the trust test
    // need no lock.
    pr.counts[chain] += diagonal(pr, chain, r0, r1);
    return;
  }
  const index_t c0 = static_cast<index_t>(k - 1) * pr.block;
  const index_t c1 = c0 + pr.block;
  row_copy rows(hf, r0, r1 - r0, block_start(pr, chain, r0));
  // The copy's entry j is row r0 + j: the rows' pointers into the table
  // (s(j + i + first), and s(j − i) through the table's start) and into
  // the factor are shifted by r0.
  pivots pv;
  pv.inv1 = pr.inv1[chain];
  pv.inv2 = pr.inv2[chain];
  for (index_t c = c0; c < c1; c += 4) {
    take_pivots(hf, pr.s, c, 4, pv);
    for (int q = 0; q < 4; ++q) {
      pv.sp[q] += r0;
      if (pv.l[q] != nullptr) pv.l[q] += r0;
    }
    // Pivot block k is final, so are the changes made at its periods' ends.
    pv.after = (c + 4) % rebalance_period == 0
                   ? &pr.shears[chain][(c + 4) / rebalance_period - 1]
                   : nullptr;
    pass_recording(pr, rows, c + 4, 4, 0, r1 - r0, pr.s + r0, pv, hf.l.base != nullptr);
  }
  rows.write_back();
}

// The change of generators made at the end of the period that ends with
// pivot done − 1, or null when none was made (no rows after it).
const shear* change_after(const problem& pr, std::int32_t chain, index_t done) {
  const half& hf = pr.h[chain];
  if (done % rebalance_period != 0 || done >= hf.m) return nullptr;
  return &pr.shears[chain][done / rebalance_period - 1];
}

// Bordered block row q of a solve by pivot block k ≥ q (1-based).  For
// k = q, each bordered row of the block starts at its own pivot, divided by
// it, and meets the block's later pivots; for k > q, every row of the block
// meets the pivots of block k.  The pivots are final (their block's flag):
// their rows hold the generators, pivot and right-hand side entry they had
// as pivot rows.
void bordered_task(void* context, std::int32_t chain, std::int32_t q, std::int32_t k) {
  const problem& pr = *static_cast<const problem*>(context);
  const half& hf = pr.h[chain];
  if (hf.nrhs() == 0) return;  // a half that is only counted
  const index_t r0 = static_cast<index_t>(q - 1) * pr.block;
  const index_t r1 = r0 + pr.block < hf.m ? r0 + pr.block : hf.m;
  const index_t c0 = static_cast<index_t>(k - 1) * pr.block;
  const index_t c1 = c0 + pr.block < hf.m ? c0 + pr.block : hf.m;
  const index_t nb = r1 - r0;
  bordered_copy rows(hf, r0, nb);
  pivots pv;
  for (index_t c = c0; c < c1; c += 4) {
    const int p = static_cast<int>(c1 - c < 4 ? c1 - c : 4);
    take_pivots(hf, pr.s, c, p, pv);
    // Entry k of the copy is bordered row r0 + k: s(c + q + first) and
    // s(c + q − (r0 + k)) = s[n − c − q + r0 + k] as k runs.
    for (int e = 0; e < p; ++e) {
      pv.sp[e] += r0;
      pv.sl[e] = pr.s + (pr.n - (c + e)) + r0;
    }
    // Bordered rows active before the pass: all of the block, or for its
    // own pivot block those of its earlier pivots.
    const index_t active = k == q ? c - r0 : nb;
    if (active > 0) pr.run_bordered(p, 0, active, rows.g1, rows.g2, rows.y, rows.nr, pv);
    if (k == q) {
      // Bordered row a starts as pivot row a divided by its pivot (kept
      // negated), and meets the pivots of the pass after it one by one.
      for (int e = 0; e < p; ++e) {
        const index_t a = c - r0 + e;
        rows.g1[a] = -(pv.b1[e] * pv.rd[e]);
        rows.g2[a] = -(pv.b2[e] * pv.rd[e]);
        for (int ch = 0; ch < rows.nr; ++ch) rows.y[ch * max_block + a] = pv.rb[ch][e] * pv.rd[e];
        for (int f = e + 1; f < p; ++f) {
          pivots one;
          one.b1[0] = pv.b1[f];
          one.b2[0] = pv.b2[f];
          one.rd[0] = pv.rd[f];
          for (int ch = 0; ch < 3; ++ch) one.rb[ch][0] = pv.rb[ch][f];
          one.sp[0] = pv.sp[f];
          one.sl[0] = pv.sl[f];
          if (rows.nr == 3)
            bordered_by<double, 1, 1, 3>(a, a + 1, rows.g1, rows.g2, rows.y, one);
          else if (rows.nr == 2)
            bordered_by<double, 1, 1, 2>(a, a + 1, rows.g1, rows.g2, rows.y, one);
          else
            bordered_by<double, 1, 1, 1>(a, a + 1, rows.g1, rows.g2, rows.y, one);
        }
      }
    }
    if (const shear* sh = change_after(pr, chain, c + p); sh != nullptr)
      rows.change_all(k == q ? c + p - r0 : nb, *sh);
  }
  rows.write_back();
}

}  // namespace

int vector_width() noexcept {
  const int limit = widest_vector.load(std::memory_order_relaxed);
  const int own = processor_width();
  const int bits = limit < own ? limit : own;
  return bits >= 512 ? 512 : bits >= 256 ? 256 : 128;
}

void inverse_sines(index_t n, dvec s) noexcept {
  const double step = std::numbers::pi / static_cast<double>(n + 1);
  const double root = std::sqrt(8.0 * static_cast<double>(n + 1));
  // Entries m and n + 1 − m are one value: each sine is taken once, from
  // the smaller argument.
  for (index_t m = 1; 2 * m <= n + 1; ++m) {
    const double v = 1.0 / (root * std::sin(static_cast<double>(m) * step));
    s[m - 1] = v;
    s[n - m] = v;
  }
}

void eliminate(index_t n, const double* s, const half h[2], double threshold,
               std::int32_t counts[2], std::int32_t threads, index_t block,
               workers::team* team) {
  counts[0] = counts[1] = 0;
  // Whole groups of four pivots, and a row block that fits a task's copy.
  index_t rows = (block + 3) / 4 * 4;
  rows = rows < 4 ? 4 : (rows > max_block ? max_block : rows);
  const int bits = vector_width();
  problem pr{h,      s,  rows, threshold, pass_of_width(bits), bordered_of_width(bits), n,
             counts, {}, {},   {},        {},                  {},                      {},
             {},     {}, {}};
  // One change of generators per period of each half (O(n/period)), and
  // without growth arrays the first rows' growth of every block.
  const index_t periods[2] = {h[0].m / rebalance_period + 1, h[1].m / rebalance_period + 1};
  index_t starts[2] = {0, 0};
  for (int c = 0; c < 2; ++c)
    if (h[c].growth == nullptr) starts[c] = ((h[c].m + rows - 1) / rows) * start_rows;
  workspace<shear> shears(periods[0] + periods[1]);
  workspace<double> start_hist(starts[0] + starts[1]);
  if (!shears.ok() || !start_hist.ok())
    fail_line(failure_kind::memory, "Error in tasks allocation( status = ", 1, ")");
  pr.shears[0] = shears.data();
  pr.shears[1] = shears.data() + periods[0];
  pr.start_hist[0] = start_hist.data();
  pr.start_hist[1] = start_hist.data() + starts[0];
  for (int c = 0; c < 2; ++c) {
    pr.growth[c] = 1.0;
    const half::trust_test* tt = h[c].trust;
    // pivots_trusted's own refusal of a scale that is no number.
    pr.sure[c] = tt == nullptr || (tt->unit > 0.0 && std::isfinite(tt->unit));
    pr.stopped[c].store(tt != nullptr && tt->stop && !pr.sure[c] && h[c].m > 0,
                        std::memory_order_relaxed);
  }
  for (int c = 0; c < 2; ++c) {
    double m1 = 0.0, m2 = 0.0;
    for (index_t j = 0; j < h[c].m; ++j) {
      m1 = std::max(m1, std::fabs(h[c].g1[j]));
      m2 = std::max(m2, std::fabs(h[c].g2[j]));
    }
    // A zero (or NaN) scale balances in plain units.
    pr.scale1[c] = m1 > 0.0 && std::isfinite(m1) ? m1 : 1.0;
    pr.scale2[c] = m2 > 0.0 && std::isfinite(m2) ? m2 : 1.0;
    pr.inv1[c] = m1 > 0.0 ? 1.0 / m1 : 0.0;
    pr.inv2[c] = m2 > 0.0 ? 1.0 / m2 : 0.0;
    if (h[c].growth != nullptr)
      for (index_t j = 0; j < h[c].m; ++j) h[c].growth[j] = 0.0;
  }
  task_pool::job j;
  j.chains = 2;
  j.order[0] = h[0].m;
  j.order[1] = h[1].m;
  j.block = pr.block;
  j.threads = threads;
  j.task = &task;
  j.context = &pr;
  // A solve: the bordered rows, and y zero before their pivots (the
  // bordered task sets each when its row starts).
  const bool solve = (h[0].m > 0 && h[0].nrhs() > 0) || (h[1].m > 0 && h[1].nrhs() > 0);
  if (solve) j.lower_task = &bordered_task;
  if (team != nullptr)
    task_pool::run(j, *team);
  else
    task_pool::run(j);
  for (int c = 0; c < 2; ++c)
    if (h[c].trusted != nullptr) *h[c].trusted = h[c].trust != nullptr && pr.sure[c];
}

}  // namespace symtoep::sine_cauchy
