// The division-free elimination of the Toeplitz halves.
//
// A pass takes up to four pivots over a run of rows: the rows' generators
// and diagonal stay in registers while the four pivots pass, and the two
// table entries of each (row, pivot) are loaded from consecutive addresses
// as the row runs.  The vector bodies use the compiler's vector types, so
// that each lane does exactly the scalar step; the rows left over after the
// last full vector take the scalar step itself.
#include "symtoep/cauchy_kernels/sine_cauchy.hpp"

#include <cmath>
#include <numbers>

#include "symtoep/cauchy_kernels/task_pool.hpp"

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

// Up to four pivots of one pass.
struct pivots {
  double b1[4], b2[4], rd[4];
  const double* sp[4];  // sp[q][j] = s(j + i_q + first) for row j
  index_t i[4];         // the pivots' rows
  double* l[4];         // l[q][j] = L(j, i_q), or null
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
template <class T, int U, int P, bool WithL>
[[gnu::always_inline]] inline void rows_by(index_t j0, index_t j1, double* __restrict g1,
                                        double* __restrict g2, double* __restrict d,
                                        const double* __restrict s, const pivots& pv) {
  constexpr index_t lanes = sizeof(T) / sizeof(double);
  constexpr index_t width = lanes * U;
  index_t j = j0;
  for (; j + width <= j1; j += width) {
    T a1[U], a2[U], dj[U];
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      a1[u] = load<T>(g1 + j + u * lanes);
      a2[u] = load<T>(g2 + j + u * lanes);
      dj[u] = load<T>(d + j + u * lanes);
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
      }
    }
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) {
      store<T>(g1 + j + u * lanes, a1[u]);
      store<T>(g2 + j + u * lanes, a2[u]);
      store<T>(d + j + u * lanes, dj[u]);
    }
  }
  if constexpr (U > 1)
    rows_by<T, 1, P, WithL>(j, j1, g1, g2, d, s, pv);
  else if constexpr (lanes > 1)
    rows_by<double, 1, P, WithL>(j, j1, g1, g2, d, s, pv);
}

// Vectors interleaved per width: as many as the registers hold.
template <class T>
inline constexpr int interleave = sizeof(T) == 64 ? 4 : sizeof(T) == 32 ? 3 : 2;

template <class T, bool WithL>
[[gnu::always_inline]] inline void pass(int p, index_t j0, index_t j1, double* g1, double* g2,
                                        double* d, const double* s, const pivots& pv) {
  switch (p) {
    case 4: rows_by<T, interleave<T>, 4, WithL>(j0, j1, g1, g2, d, s, pv); break;
    case 3: rows_by<T, interleave<T>, 3, WithL>(j0, j1, g1, g2, d, s, pv); break;
    case 2: rows_by<T, interleave<T>, 2, WithL>(j0, j1, g1, g2, d, s, pv); break;
    default: rows_by<T, interleave<T>, 1, WithL>(j0, j1, g1, g2, d, s, pv); break;
  }
}

// A pass of p pivots over rows [j0, j1), compiled once per vector width.
using pass_fn = void (*)(int p, index_t j0, index_t j1, double* g1, double* g2, double* d,
                         const double* s, const pivots& pv, bool with_l);

void pass_128(int p, index_t j0, index_t j1, double* g1, double* g2, double* d,
              const double* s, const pivots& pv, bool with_l) {
  if (with_l)
    pass<v2, true>(p, j0, j1, g1, g2, d, s, pv);
  else
    pass<v2, false>(p, j0, j1, g1, g2, d, s, pv);
}
[[gnu::target("avx2")]] void pass_256(int p, index_t j0, index_t j1, double* g1, double* g2,
                                      double* d, const double* s, const pivots& pv,
                                      bool with_l) {
  if (with_l)
    pass<v4, true>(p, j0, j1, g1, g2, d, s, pv);
  else
    pass<v4, false>(p, j0, j1, g1, g2, d, s, pv);
}
[[gnu::target("avx512f")]] void pass_512(int p, index_t j0, index_t j1, double* g1,
                                         double* g2, double* d, const double* s,
                                         const pivots& pv, bool with_l) {
  if (with_l)
    pass<v8, true>(p, j0, j1, g1, g2, d, s, pv);
  else
    pass<v8, false>(p, j0, j1, g1, g2, d, s, pv);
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

// One job: both halves and what they share.
struct problem {
  const half* h;
  const double* s;
  index_t block;
  double threshold;
  pass_fn run_pass;
  std::int32_t* counts;
};

// Pivots [i0, i0 + p) of half hf for a pass (their reduced generators and
// the reciprocals of their pivots are final).
void take_pivots(const half& hf, const double* s, index_t i0, int p, pivots& pv) {
  for (int q = 0; q < p; ++q) {
    const index_t i = i0 + q;
    pv.i[q] = i;
    pv.b1[q] = hf.g1[i];
    pv.b2[q] = hf.g2[i];
    pv.rd[q] = 1.0 / hf.d[i];
    pv.sp[q] = s + (i + hf.first - 1);
    pv.l[q] = hf.l.base != nullptr ? hf.l.column(hf.m, i) : nullptr;
  }
}

// The rows of one block, worked on in a copy of the task's own: the ends
// of a block row share cache lines with the neighbouring block rows, which
// other workers update meanwhile, and every pass writes the rows.
struct row_copy {
  alignas(64) double g1[max_block], g2[max_block], d[max_block];
  const half& hf;
  index_t r0, count;

  row_copy(const half& h, index_t first, index_t rows) : hf(h), r0(first), count(rows) {
    for (index_t j = 0; j < count; ++j) {
      g1[j] = hf.g1[r0 + j];
      g2[j] = hf.g2[r0 + j];
      d[j] = hf.d[r0 + j];
    }
  }
  void write_back() const {
    for (index_t j = 0; j < count; ++j) {
      hf.g1[r0 + j] = g1[j];
      hf.g2[r0 + j] = g2[j];
      hf.d[r0 + j] = d[j];
    }
  }
};

// Pivot a of a block's copy (row r0 + a) into slot q, for rows of the same
// copy (the table's start shifted by r0, as in diagonal()).
void take_pivot(const row_copy& rc, const double* s, index_t a, int q, pivots& pv) {
  const half& hf = rc.hf;
  const index_t i = rc.r0 + a;
  pv.i[q] = i;
  pv.b1[q] = rc.g1[a];
  pv.b2[q] = rc.g2[a];
  pv.rd[q] = 1.0 / rc.d[a];
  pv.sp[q] = s + (i + hf.first - 1) + rc.r0;
  pv.l[q] = hf.l.base != nullptr ? hf.l.column(hf.m, i) + rc.r0 : nullptr;
}

// Diagonal block [c0, c1) of half hf: four pivots at a time, first among
// themselves, then on the rows below them in one pass; every row still
// meets the pivots in ascending order.  Returns the pivots ≤ threshold.
std::int32_t diagonal(const problem& pr, const half& hf, index_t c0, index_t c1) {
  std::int32_t count = 0;
  const bool with_l = hf.l.base != nullptr;
  row_copy rows(hf, c0, c1 - c0);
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
      pivots one;
      take_pivot(rows, pr.s, a, 0, one);
      if (with_l)
        rows_by<double, 1, 1, true>(a + 1, i + p, rows.g1, rows.g2, rows.d, s, one);
      else
        rows_by<double, 1, 1, false>(a + 1, i + p, rows.g1, rows.g2, rows.d, s, one);
    }
    for (int q = 0; q < p; ++q) take_pivot(rows, pr.s, i + q, q, pv);
    pr.run_pass(p, i + p, nb, rows.g1, rows.g2, rows.d, s, pv, with_l);
  }
  rows.write_back();
  return count;
}

void task(void* context, std::int32_t chain, std::int32_t i, std::int32_t k) {
  const problem& pr = *static_cast<const problem*>(context);
  const half& hf = pr.h[chain];
  const index_t r0 = static_cast<index_t>(i - 1) * pr.block;
  const index_t r1 = r0 + pr.block < hf.m ? r0 + pr.block : hf.m;
  if (i == k) {
    // The chain orders its diagonal blocks: the count needs no lock.
    pr.counts[chain] += diagonal(pr, hf, r0, r1);
    return;
  }
  const index_t c0 = static_cast<index_t>(k - 1) * pr.block;
  const index_t c1 = c0 + pr.block;
  row_copy rows(hf, r0, r1 - r0);
  // The copy's entry j is row r0 + j: the rows' pointers into the table
  // (s(j + i + first), and s(j − i) through the table's start) and into
  // the factor are shifted by r0.
  pivots pv;
  for (index_t c = c0; c < c1; c += 4) {
    take_pivots(hf, pr.s, c, 4, pv);
    for (int q = 0; q < 4; ++q) {
      pv.sp[q] += r0;
      if (pv.l[q] != nullptr) pv.l[q] += r0;
    }
    pr.run_pass(4, 0, r1 - r0, rows.g1, rows.g2, rows.d, pr.s + r0, pv, hf.l.base != nullptr);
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
  for (index_t m = 1; m <= n; ++m) {
    const index_t near = 2 * m <= n + 1 ? m : n + 1 - m;
    s[m - 1] = 1.0 / (root * std::sin(static_cast<double>(near) * step));
  }
}

void eliminate(index_t n, const double* s, const half h[2], double threshold,
               std::int32_t counts[2], std::int32_t threads, index_t block) {
  (void)n;
  counts[0] = counts[1] = 0;
  // Whole groups of four pivots, and a row block that fits a task's copy.
  index_t rows = (block + 3) / 4 * 4;
  rows = rows < 4 ? 4 : (rows > max_block ? max_block : rows);
  const problem pr{h, s, rows, threshold, pass_of_width(vector_width()), counts};
  task_pool::job j;
  j.chains = 2;
  j.order[0] = h[0].m;
  j.order[1] = h[1].m;
  j.block = pr.block;
  j.threads = threads;
  j.task = &task;
  j.context = const_cast<problem*>(&pr);
  task_pool::run(j);
}

}  // namespace symtoep::sine_cauchy
