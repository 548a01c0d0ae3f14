// Speed of the Cauchy-like LDLᵀ kernels against the machine's per-entry
// limit, and the scaling of the threaded count.
//
//   bench_kernels [max_order] [--threads-only]
//
// Table 1: ns per eliminated entry (m(m−1)/2 entries) of cauchy_ldlt_seq
// and of a one-thread cauchy_neg, and their ratio to the per-entry limit
// (entry_limit.hpp), measured again beside every row; the ratios use the
// least limit seen in the run, so a disturbed limit measurement cannot
// flatter them.  Table 2: cauchy_neg with 1, 2, 4, 8 and all cores for
// m = 8000 and 16000: seconds, speed-up, parallel efficiency.  Each time is
// the best of several runs on fresh copies of the same data.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "entry_limit.hpp"
#include "symtoep/cauchy_kernels/cauchy.hpp"
#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/common/threadsnumber.hpp"

namespace {

using namespace symtoep;
using clock_type = std::chrono::steady_clock;

struct problem {
  std::vector<double> lambda, diagc, g1, g2;
};

// Sorted nodes spaced at least 1/2 apart, generators on [−1, 1) and a
// diagonal above the bound 8·(ln m + 1) of the off-diagonal row sums: a
// diagonally dominant matrix whose elimination stays on ordinary numbers.
problem make_problem(index_t m, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  problem p;
  p.lambda.resize(m);
  p.diagc.resize(m);
  p.g1.resize(m);
  p.g2.resize(m);
  const double dom = 8.0 * (std::log(static_cast<double>(m)) + 1.0) + 1.0;
  for (index_t i = 0; i < m; ++i) {
    p.lambda[i] = static_cast<double>(i) + 0.5 * u(gen);
    p.g1[i] = 2.0 * u(gen) - 1.0;
    p.g2[i] = 2.0 * u(gen) - 1.0;
    p.diagc[i] = dom * (1.0 + u(gen));
  }
  return p;
}

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

double entries(index_t m) { return 0.5 * static_cast<double>(m) * static_cast<double>(m - 1); }

// Best time of `run` on fresh copies of p.
template <class Run>
double best_of(const problem& p, Run run) {
  double best = 1e300;
  for (int r = 0; r < 5; ++r) {
    problem w = p;
    const auto t0 = clock_type::now();
    run(w);
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

double time_seq(const problem& p, std::vector<double>& l) {
  const index_t m = static_cast<index_t>(p.lambda.size());
  return best_of(p, [&](problem& w) {
    cauchy::cauchy_ldlt_seq(w.lambda, w.diagc, w.g1, w.g2, dmat(l, m, m));
  });
}

double time_neg(const problem& p, std::int32_t threads, std::int32_t* count) {
  threadsnumber::num_threads = threads;
  const double s = best_of(p, [&](problem& w) {
    *count = cauchy_inertia::cauchy_neg(w.lambda, w.diagc, w.g1, w.g2);
  });
  threadsnumber::num_threads = 1;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  index_t max_m = 16000;
  bool threads_only = false;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--threads-only") == 0)
      threads_only = true;
    else
      max_m = std::atoll(argv[a]);
  }
  const std::int32_t cores =
      static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));

  double limit = symtoep_bench::entry_limit_ns();
  if (!threads_only) {
    struct row {
      index_t m;
      double seq_s, seq_ns, neg_ns;
    };
    std::vector<row> rows;
    for (index_t m : {500, 1000, 2000, 4000, 8000, 16000}) {
      if (m > max_m) break;
      const problem p = make_problem(m, 7 + static_cast<std::uint64_t>(m));
      std::vector<double> l(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
      const double ts = time_seq(p, l);
      std::int32_t count = 0;
      const double tn = time_neg(p, 1, &count);
      rows.push_back({m, ts, ts * 1e9 / entries(m), tn * 1e9 / entries(m)});
      limit = std::min(limit, symtoep_bench::entry_limit_ns());
    }
    std::printf("per-entry limit: %.3f ns (two divisions and the updates of one entry)\n\n",
                limit);
    std::printf("%7s %12s %12s %10s %12s %10s\n", "m", "seq s", "seq ns/ent", "seq/limit",
                "neg1 ns/ent", "neg1/limit");
    for (const row& r : rows)
      std::printf("%7lld %12.4f %12.3f %10.2f %12.3f %10.2f\n", static_cast<long long>(r.m),
                  r.seq_s, r.seq_ns, r.seq_ns / limit, r.neg_ns, r.neg_ns / limit);
    std::printf("\n");
  } else {
    std::printf("per-entry limit: %.3f ns\n\n", limit);
  }

  std::printf("%7s %8s %10s %9s %11s %7s\n", "m", "threads", "seconds", "speed-up",
              "efficiency", "count");
  for (index_t m : {8000, 16000}) {
    if (m > max_m) break;
    const problem p = make_problem(m, 11 + static_cast<std::uint64_t>(m));
    std::vector<std::int32_t> counts;
    for (std::int32_t t : {1, 2, 4, 8, cores}) {
      if (t > cores && t != 1) continue;
      counts.push_back(t);
    }
    double t1 = 0;
    for (std::int32_t t : counts) {
      std::int32_t count = 0;
      const double s = time_neg(p, t, &count);
      if (t == 1) t1 = s;
      std::printf("%7lld %8d %10.4f %9.2f %10.0f%% %7d\n", static_cast<long long>(m), t, s,
                  t1 / s, 100.0 * t1 / s / t, count);
      std::fflush(stdout);
    }
  }
  return 0;
}
