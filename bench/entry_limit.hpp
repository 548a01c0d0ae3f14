// The machine's per-entry limit of the Cauchy-like elimination.
//
// Eliminating one entry (row j, pivot i) of a Cauchy-like matrix on its
// generators takes two divisions and a few multiplications and subtractions:
//     W = (a1·g2(i) − a2·g1(i)) / (λj − λ(i));   x = W / d(i);
//     d ← d − W·x;   a1 ← a1 − g1(i)·x;   a2 ← a2 − g2(i)·x.
// entry_limit_ns() times exactly this arithmetic, four pivots per pass over
// 256 independent rows held in the first-level cache, vectorized as wide as
// the processor allows (AVX2 when present), with no store of a multiplier
// and no memory traffic.  No elimination of a real matrix can go faster per
// entry, so a benchmark reports its own ns per entry divided by this limit.
//
// Usage (header only, no library symbol needed):
//     #include "entry_limit.hpp"
//     const double limit = symtoep_bench::entry_limit_ns();   // ns per entry
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace symtoep_bench {

namespace entry_limit_detail {

constexpr int rows = 256;

struct block {
  alignas(64) double g1[rows];
  alignas(64) double g2[rows];
  alignas(64) double d[rows];
  alignas(64) double lam[rows];
  double p1[4], p2[4], pd[4], pl[4];
};

// `passes` passes of four pivots over the rows.  The pivots are chosen so
// that each group of four leaves the rows where they were (up to rounding):
// the values stay of order one, never subnormal, and the loop is timed on
// ordinary numbers.
[[gnu::always_inline]] inline void run_passes(block& b, std::int64_t passes) {
  for (std::int64_t r = 0; r < passes; ++r) {
    double* __restrict g1 = b.g1;
    double* __restrict g2 = b.g2;
    double* __restrict d = b.d;
    const double* __restrict lam = b.lam;
    const double b1[4] = {b.p1[0], b.p1[1], b.p1[2], b.p1[3]};
    const double b2[4] = {b.p2[0], b.p2[1], b.p2[2], b.p2[3]};
    const double bd[4] = {b.pd[0], b.pd[1], b.pd[2], b.pd[3]};
    const double bl[4] = {b.pl[0], b.pl[1], b.pl[2], b.pl[3]};
    for (int j = 0; j < rows; ++j) {
      double a1 = g1[j], a2 = g2[j], dj = d[j];
      const double lj = lam[j];
#pragma GCC unroll 4
      for (int q = 0; q < 4; ++q) {
        const double w = (a1 * b2[q] - a2 * b1[q]) / (lj - bl[q]);
        const double x = w / bd[q];
        dj = dj - w * x;
        a1 = a1 - b1[q] * x;
        a2 = a2 - b2[q] * x;
      }
      g1[j] = a1;
      g2[j] = a2;
      d[j] = dj;
    }
    asm volatile("" : : "r"(g1) : "memory");  // keep every pass
  }
}

[[gnu::target("avx2")]] inline void run_wide(block& b, std::int64_t passes) {
  run_passes(b, passes);
}
inline void run_base(block& b, std::int64_t passes) { run_passes(b, passes); }

inline void run(block& b, std::int64_t passes) {
  if (__builtin_cpu_supports("avx2"))
    run_wide(b, passes);
  else
    run_base(b, passes);
}

inline void fill(block& b) {
  for (int j = 0; j < rows; ++j) {
    b.g1[j] = 0.5 + 0.001 * j;
    b.g2[j] = -0.25 + 0.002 * j;
    b.d[j] = 3.0;
    b.lam[j] = 0.0;
  }
  // (λj − λ(i), d(i)) = (1, 1), (−1, 1), (1, −1), (−1, −1): the four updates
  // of each group cancel.
  const double pl[4] = {-1.0, 1.0, -1.0, 1.0}, pd[4] = {1.0, 1.0, -1.0, -1.0};
  for (int q = 0; q < 4; ++q) {
    b.p1[q] = 0.75;
    b.p2[q] = 0.125;
    b.pd[q] = pd[q];
    b.pl[q] = pl[q];
  }
}

}  // namespace entry_limit_detail

/// Nanoseconds per eliminated entry that the arithmetic of the elimination
/// needs at least on this machine: the best of five timings of at least
/// `seconds_per_timing` seconds each (default 0.05 s).
inline double entry_limit_ns(double seconds_per_timing = 0.05) {
  using namespace entry_limit_detail;
  using clock = std::chrono::steady_clock;
  block b;  // 8 KiB on the stack: callers in several threads do not share it
  fill(b);
  std::int64_t passes = 256;
  double best = 1e300;
  for (int trial = 0; trial < 5;) {
    const auto t0 = clock::now();
    run(b, passes);
    const double s = std::chrono::duration<double>(clock::now() - t0).count();
    if (s < seconds_per_timing) {  // too short to trust: lengthen and redo
      passes *= 2;
      continue;
    }
    best = std::min(best, s * 1e9 / (static_cast<double>(passes) * rows * 4));
    ++trial;
  }
  return best;
}

}  // namespace symtoep_bench
