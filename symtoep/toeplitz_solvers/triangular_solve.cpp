// Blocked forward and backward solves with a unit lower triangular factor,
// written once and run by a team of threads.
//
// Forward (L·w = b), block k of columns c0..c1−1 once its entries are
// known:  w(i) ← w(i) − L(i, j)·w(j) for j = c0, …, c1−1 in turn, for all
// rows i below the block.  Rows are independent, so they are dealt to the
// threads; thread 0 takes the rows of the next diagonal block and solves
// it at once, so each block costs one synchronisation.  Every row sees
// its terms in ascending column order, as an unblocked column-oriented
// substitution would.
//
// Backward (Lᵀ·x = u, u = D⁻¹·w), block k from the last: each column j of
// the block gives one dot product of L(c1:m, j) with the known x(c1:m);
// columns are dealt to the threads.  The dot product has four partial sums
// in a fixed pattern (vector-friendly, the same on every path); thread 0
// then finishes the block inside its diagonal triangle.
#include "symtoep/toeplitz_solvers/triangular_solve.hpp"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>


// The vector helpers are always inlined into the entry compiled for their
// width, so no vector crosses a call: the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace symtoep::triangular_solve {

namespace {

constexpr index_t nb = solve_block;

index_t blocks_of(index_t m) { return (m + nb - 1) / nb; }

// Vectors of 2 and 4 doubles (loaded and stored at any address by copies of
// their bytes).  Each lane does exactly what the scalar code does for its
// row or its partial sum, so every width gives the same bits.
typedef double v2 __attribute__((vector_size(16)));
typedef double v4 __attribute__((vector_size(32)));

template <class T>
[[gnu::always_inline]] inline T load(const double* p) {
  T v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
[[gnu::always_inline]] inline void store(double* p, T v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// The kernels for vectors of type V (v2 or v4); compiled into each width's
// entry below, never called across a width.
template <class V>
struct kernels {
  static constexpr index_t lanes = sizeof(V) / sizeof(double);

  // Σ a(i)·x(i), i = 0 … len−1, with partial sums over i ≡ 0, 1, 2, 3 (mod 4)
  // and the leftover terms added in order at the end.
  [[gnu::always_inline]] static double dot4(const double* a, const double* x, index_t len) {
    V s[4 / lanes] = {};
    index_t i = 0;
    for (; i + 4 <= len; i += 4)
      for (index_t h = 0; h < 4 / lanes; ++h)
        s[h] += load<V>(a + i + h * lanes) * load<V>(x + i + h * lanes);
    double p[4];
    for (index_t h = 0; h < 4 / lanes; ++h) store(p + h * lanes, s[h]);
    double v = (p[0] + p[1]) + (p[2] + p[3]);
    for (; i < len; ++i) v += a[i] * x[i];
    return v;
  }

  // dot4 of C columns col[0..C−1] with the same x, in one pass over x;
  // out[c] is bitwise dot4 of column c.
  template <int C>
  [[gnu::always_inline]] static void dot4_columns(const double* const col[C], const double* x,
                                                  index_t len, double* out) {
    V s[C][4 / lanes] = {};
    index_t i = 0;
    for (; i + 4 <= len; i += 4)
      for (index_t h = 0; h < 4 / lanes; ++h) {
        const V xv = load<V>(x + i + h * lanes);
        for (int c = 0; c < C; ++c) s[c][h] += load<V>(col[c] + i + h * lanes) * xv;
      }
    for (int c = 0; c < C; ++c) {
      double p[4];
      for (index_t h = 0; h < 4 / lanes; ++h) store(p + h * lanes, s[c][h]);
      double v = (p[0] + p[1]) + (p[2] + p[3]);
      for (index_t k = i; k < len; ++k) v += col[c][k] * x[k];
      out[c] = v;
    }
  }

  // z(r0:r1) ← z(r0:r1) − L(r0:r1, c0:c1)·z(c0:c1), one column after the
  // other for every row; eight columns (then four, then one) share one
  // pass over the rows: a chain of eight subtractions rounds as two chains
  // of four, so the grouping changes no bit.
  [[gnu::always_inline]] static void update_rows(const ldlt_half& h, index_t c0, index_t c1,
                                                 index_t r0, index_t r1) {
    double* const z = h.z;
    index_t j = c0;
    for (; j + 8 <= c1; j += 8) {
      double w[8];
      const double* a[8];
      for (int k = 0; k < 8; ++k) {
        w[k] = z[j + k];
        a[k] = h.col(j + k);
      }
      index_t i = r0;
      for (; i + lanes <= r1; i += lanes) {
        V v = load<V>(z + i);
        for (int k = 0; k < 8; ++k) v = v - load<V>(a[k] + i) * w[k];
        store(z + i, v);
      }
      for (; i < r1; ++i) {
        double v = z[i];
        for (int k = 0; k < 8; ++k) v = v - a[k][i] * w[k];
        z[i] = v;
      }
    }
    for (; j + 4 <= c1; j += 4) {
      const double w0 = z[j], w1 = z[j + 1], w2 = z[j + 2], w3 = z[j + 3];
      const double* a0 = h.col(j);
      const double* a1 = h.col(j + 1);
      const double* a2 = h.col(j + 2);
      const double* a3 = h.col(j + 3);
      for (index_t i = r0; i < r1; ++i)
        z[i] = (((z[i] - a0[i] * w0) - a1[i] * w1) - a2[i] * w2) - a3[i] * w3;
    }
    for (; j < c1; ++j) {
      const double wj = z[j];
      const double* col = h.col(j);
      for (index_t i = r0; i < r1; ++i) z[i] = z[i] - col[i] * wj;
    }
  }

  // Forward solve inside the diagonal block c0..c1−1 (column by column, so
  // that each row sees its terms in ascending order as in update_rows).
  [[gnu::always_inline]] static void forward_diagonal(const ldlt_half& h, index_t c0,
                                                      index_t c1) {
    double* const z = h.z;
    for (index_t j = c0; j + 1 < c1; ++j) {
      const double wj = z[j];
      const double* col = h.col(j);
      for (index_t i = j + 1; i < c1; ++i) z[i] = z[i] - col[i] * wj;
    }
  }

  // Backward solve inside the diagonal block, given the dot products of its
  // columns with the rows below it:
  //   x(j) = (w(j)/d(j) − dot(j)) − Σ L(i, j)·x(i) over the block's rows i > j.
  [[gnu::always_inline]] static void backward_diagonal(const ldlt_half& h, index_t c0,
                                                       index_t c1, const double* dots) {
    double* const z = h.z;
    for (index_t j = c1 - 1; j >= c0; --j) {
      const double* col = h.col(j);
      z[j] = (z[j] / col[j] - dots[j - c0]) - dot4(col + j + 1, z + j + 1, c1 - j - 1);
    }
  }
};

// The part [lo, hi) of `count` items that member t of a team of `size` takes.
void share(index_t count, int t, int size, index_t& lo, index_t& hi) {
  lo = count * t / size;
  hi = count * (t + 1) / size;
}

struct team_work {
  const ldlt_half* halves[2];
  int size = 1;
  std::optional<std::barrier<>> sync;
  double dots[2][nb];

  int owner(int s) const { return s % size; }

  void wait() {
    if (size > 1) sync->arrive_and_wait();
  }

  // The whole solve as seen by member t, with the kernels K.
  template <class K>
  [[gnu::always_inline]] void run_with(int t) {
    index_t kmax = 0;
    for (const ldlt_half* h : halves) kmax = std::max(kmax, blocks_of(h->m));

    // Forward.  The diagonal blocks of the odd half belong to thread 0,
    // those of the even half to thread 1 (to thread 0 when it is alone);
    // the rows below the next diagonal block go to the other threads.
    for (int s = 0; s < 2; ++s)
      if (t == owner(s) && halves[s]->m > 0) K::forward_diagonal(*halves[s], 0, std::min(nb, halves[s]->m));
    wait();
    for (index_t k = 0; k + 1 < kmax; ++k) {
      for (int s = 0; s < 2; ++s) {
        const ldlt_half* h = halves[s];
        if (k + 1 >= blocks_of(h->m)) continue;
        const index_t c0 = k * nb, c1 = c0 + nb, c2 = std::min(c1 + nb, h->m);
        const int o = owner(s);
        if (size == 1 || t != o) {
          const int others = size > 1 ? size - 1 : 1;
          const int me = size == 1 ? 0 : (t < o ? t : t - 1);
          index_t lo = 0, hi = 0;
          share(h->m - c2, me, others, lo, hi);
          K::update_rows(*h, c0, c1, c2 + lo, c2 + hi);
        }
        if (t == o) {
          K::update_rows(*h, c0, c1, c1, c2);
          K::forward_diagonal(*h, c1, c2);
        }
      }
      wait();
    }

    // Backward, from the last block.
    for (index_t k = kmax - 1; k >= 0; --k) {
      for (int s = 0; s < 2; ++s) {
        const ldlt_half* h = halves[s];
        if (k >= blocks_of(h->m)) continue;
        const index_t c0 = k * nb, c1 = std::min(c0 + nb, h->m);
        index_t lo = 0, hi = 0;
        share(c1 - c0, t, size, lo, hi);
        index_t j = c0 + lo;
        for (; j + 8 <= c0 + hi; j += 8) {
          const double* cols[8];
          for (int c = 0; c < 8; ++c) cols[c] = h->col(j + c) + c1;
          K::template dot4_columns<8>(cols, h->z + c1, h->m - c1, &dots[s][j - c0]);
        }
        for (; j + 4 <= c0 + hi; j += 4) {
          const double* const cols[4] = {h->col(j) + c1, h->col(j + 1) + c1,
                                         h->col(j + 2) + c1, h->col(j + 3) + c1};
          K::template dot4_columns<4>(cols, h->z + c1, h->m - c1, &dots[s][j - c0]);
        }
        for (; j < c0 + hi; ++j) dots[s][j - c0] = K::dot4(h->col(j) + c1, h->z + c1, h->m - c1);
      }
      wait();
      for (int s = 0; s < 2; ++s) {
        const ldlt_half* h = halves[s];
        if (t != owner(s) || k >= blocks_of(h->m)) continue;
        K::backward_diagonal(*h, k * nb, std::min(k * nb + nb, h->m), dots[s]);
      }
      wait();
    }
  }

  void run(int t);
};

// The solve compiled for 128-bit and for 256-bit vectors (the widest the
// processor has is taken, once: no load-time resolver, which would run
// before the sanitizer run-times are ready).
void run_128(team_work& w, int t) { w.run_with<kernels<v2>>(t); }
[[gnu::target("avx2")]] void run_256(team_work& w, int t) { w.run_with<kernels<v4>>(t); }

void team_work::run(int t) {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (avx2 && widest_vector.load(std::memory_order_relaxed) >= 256)
    run_256(*this, t);
  else
    run_128(*this, t);
}

}  // namespace

std::atomic<int> widest_vector{256};

void ldlt_solve_halves(const ldlt_half& odd, const ldlt_half& even, std::int32_t threads) {
  team_work work;
  work.halves[0] = &odd;
  work.halves[1] = &even;

  // Two blocks of rows per thread at least: the solve is bound by memory
  // bandwidth, which a few threads already draw, while every thread adds to
  // the cost of each synchronisation (at n = 8000, 4 threads solved faster
  // than 15).  Halves of fewer than 4 blocks stay in the caller's thread.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int most = static_cast<int>(std::min<index_t>(cores, std::max(odd.m, even.m) / (2 * nb)));
  const int wanted = std::clamp(static_cast<int>(threads), 1, std::max(most, 1));
  if (wanted == 1) {
    work.run(0);
    return;
  }

  // Members wait until the team's size is known: a worker that could not
  // be started shrinks the team, which changes the dealing, not the result.
  std::atomic<int> go{0};
  std::vector<std::thread> members;
  members.reserve(static_cast<std::size_t>(wanted - 1));
  for (int t = 1; t < wanted; ++t) {
    try {
      members.emplace_back([&work, &go, t] {
        go.wait(0);
        if (t < go.load()) work.run(t);
      });
    } catch (...) {  // no thread (std::system_error) or no memory for it
      break;
    }
  }
  work.size = static_cast<int>(members.size()) + 1;
  if (work.size > 1) work.sync.emplace(work.size);
  go.store(work.size);
  go.notify_all();
  work.run(0);
  for (auto& m : members) m.join();
}

}  // namespace symtoep::triangular_solve
