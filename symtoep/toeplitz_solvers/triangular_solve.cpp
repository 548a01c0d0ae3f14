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

#include "symtoep/common/threadsnumber.hpp"

namespace symtoep::triangular_solve {

namespace {

constexpr index_t nb = solve_block;

index_t blocks_of(index_t m) { return (m + nb - 1) / nb; }

// Σ a(i)·x(i), i = 0 … len−1, with partial sums over i ≡ 0, 1, 2, 3 (mod 4)
// and the leftover terms added in order at the end.
double dot4(const double* a, const double* x, index_t len) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  index_t i = 0;
  for (; i + 4 <= len; i += 4) {
    s0 += a[i] * x[i];
    s1 += a[i + 1] * x[i + 1];
    s2 += a[i + 2] * x[i + 2];
    s3 += a[i + 3] * x[i + 3];
  }
  double s = (s0 + s1) + (s2 + s3);
  for (; i < len; ++i) s += a[i] * x[i];
  return s;
}

// dot4 of four columns col[0..3] with the same x, in one pass over x;
// out[c] is bitwise dot4 of column c.
void dot4_columns(const double* const col[4], const double* x, index_t len, double* out) {
  double s[4][4] = {};
  index_t i = 0;
  for (; i + 4 <= len; i += 4)
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) s[c][r] += col[c][i + r] * x[i + r];
  for (int c = 0; c < 4; ++c) {
    double v = (s[c][0] + s[c][1]) + (s[c][2] + s[c][3]);
    for (index_t k = i; k < len; ++k) v += col[c][k] * x[k];
    out[c] = v;
  }
}

// w(r0:r1) ← w(r0:r1) − L(r0:r1, c0:c1)·w(c0:c1), one column after the
// other for every row; four columns share one pass over the rows.
void update_rows(const ldlt_half& h, index_t c0, index_t c1, index_t r0, index_t r1) {
  double* const z = h.z;
  index_t j = c0;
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
void forward_diagonal(const ldlt_half& h, index_t c0, index_t c1) {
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
void backward_diagonal(const ldlt_half& h, index_t c0, index_t c1, const double* dots) {
  double* const z = h.z;
  for (index_t j = c1 - 1; j >= c0; --j) {
    const double* col = h.col(j);
    z[j] = (z[j] / col[j] - dots[j - c0]) - dot4(col + j + 1, z + j + 1, c1 - j - 1);
  }
}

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

  // The whole solve as seen by member t.
  void run(int t) {
    index_t kmax = 0;
    for (const ldlt_half* h : halves) kmax = std::max(kmax, blocks_of(h->m));

    // Forward.  The diagonal blocks of the odd half belong to thread 0,
    // those of the even half to thread 1 (to thread 0 when it is alone);
    // the rows below the next diagonal block go to the other threads.
    for (int s = 0; s < 2; ++s)
      if (t == owner(s) && halves[s]->m > 0) forward_diagonal(*halves[s], 0, std::min(nb, halves[s]->m));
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
          update_rows(*h, c0, c1, c2 + lo, c2 + hi);
        }
        if (t == o) {
          update_rows(*h, c0, c1, c1, c2);
          forward_diagonal(*h, c1, c2);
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
        for (; j + 4 <= c0 + hi; j += 4) {
          const double* const cols[4] = {h->col(j) + c1, h->col(j + 1) + c1,
                                         h->col(j + 2) + c1, h->col(j + 3) + c1};
          dot4_columns(cols, h->z + c1, h->m - c1, &dots[s][j - c0]);
        }
        for (; j < c0 + hi; ++j) dots[s][j - c0] = dot4(h->col(j) + c1, h->z + c1, h->m - c1);
      }
      wait();
      for (int s = 0; s < 2; ++s) {
        const ldlt_half* h = halves[s];
        if (t != owner(s) || k >= blocks_of(h->m)) continue;
        backward_diagonal(*h, k * nb, std::min(k * nb + nb, h->m), dots[s]);
      }
      wait();
    }
  }
};

}  // namespace

void ldlt_solve_halves(const ldlt_half& odd, const ldlt_half& even) {
  team_work work;
  work.halves[0] = &odd;
  work.halves[1] = &even;

  // Two blocks of rows per thread at least: the solve is bound by memory
  // bandwidth, which a few threads already draw, while every thread adds to
  // the cost of each synchronisation (at n = 8000, 4 threads solved faster
  // than 15).  Halves of fewer than 4 blocks stay in the caller's thread.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int most = static_cast<int>(std::min<index_t>(cores, std::max(odd.m, even.m) / (2 * nb)));
  const int wanted = std::clamp(static_cast<int>(threadsnumber::num_threads), 1, std::max(most, 1));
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
