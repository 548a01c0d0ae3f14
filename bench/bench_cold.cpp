// One solve T·x = b as a user meets it: the first call of a fresh process
// (a new process per measurement, started by this program) and a warm call
// (the best of several in one process), for stoepsv, the plain C Levinson
// recursion at -O3 and at -O3 -ffast-math, and SciPy's solve_toeplitz run by
// /usr/bin/python3.  Medians of the fresh-process runs; stoepsv's fresh
// process once more with OpenBLAS held to one thread.  A third way: calls
// in one process each after 2.5 s of idleness (a virtual machine hands the
// memory freed meanwhile back to its host, and a call that touches fresh
// memory pays for it again), stoepsv and SciPy.  And the peak memory of a
// fresh process that solves once, beyond that of one that only makes t, b
// and x (/usr/bin/time -f %M).
//
//   bench_cold [threads] [orders…]          the table (defaults 1, 8000 32000)
//   bench_cold once <what> <n> <threads>    one fresh measurement (internal;
//                                           what "none" makes the vectors only)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "c_durbin.h"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace {

using namespace symtoep;
using vec = std::vector<double>;

// A positive definite column (decaying, diagonally dominant) and a
// right-hand side, the same in every process and in the Python script.
vec column(long n) {
  vec t(static_cast<std::size_t>(n));
  for (long k = 0; k < n; ++k) t[k] = 1.0 / (1.0 + static_cast<double>(k) * k);
  t[0] = 3.0;
  return t;
}
vec rhs(long n) {
  vec b(static_cast<std::size_t>(n));
  for (long k = 0; k < n; ++k) b[k] = std::sin(0.001 * static_cast<double>(k) * k) + 1.0;
  return b;
}

double seconds(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double solve_once(const std::string& what, long n) {
  const vec t = column(n);
  vec b = rhs(n), x(static_cast<std::size_t>(n));
  const int nn = static_cast<int>(n);
  if (what == "none") return 0.0;
  if (what == "stoepsv")
    return seconds([&] { toeplitz_cauchy::stoepsv(cdvec(t), dvec(b), dvec(x), 0); });
  if (what == "c_o3") return seconds([&] { levinson_solve_o3(nn, t.data(), b.data(), x.data()); });
  return seconds([&] { levinson_solve_fast(nn, t.data(), b.data(), x.data()); });
}

const char* python_script =
    "import sys, time, numpy as np\n"
    "from scipy.linalg import solve_toeplitz\n"
    "n = int(sys.argv[1]); reps = int(sys.argv[2])\n"
    "k = np.arange(n, dtype=float)\n"
    "t = 1.0 / (1.0 + k * k); t[0] = 3.0\n"
    "b = np.sin(0.001 * k * k) + 1.0\n"
    "best = []\n"
    "for r in range(reps):\n"
    "    s = time.perf_counter(); solve_toeplitz(t, b); best.append(time.perf_counter() - s)\n"
    "idle = []\n"
    "for r in range(int(sys.argv[3]) if len(sys.argv) > 3 else 0):\n"
    "    time.sleep(2.5)\n"
    "    s = time.perf_counter(); solve_toeplitz(t, b); idle.append(time.perf_counter() - s)\n"
    "print(best[0], min(best), sorted(idle)[len(idle) // 2] if idle else -1)\n";

// Runs a command and reads the numbers it prints.
std::vector<double> numbers_of(const std::string& cmd) {
  std::vector<double> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  double v = 0;
  while (std::fscanf(p, "%lf", &v) == 1) out.push_back(v);
  pclose(p);
  return out;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Peak resident kilobytes of a fresh `once` process (/usr/bin/time -f %M).
double peak_kb(const std::string& self, const std::string& what, long n, int threads) {
  const auto v = numbers_of("/usr/bin/time -f %M " + self + " once " + what + " " +
                            std::to_string(n) + " " + std::to_string(threads) +
                            " 2>&1 >/dev/null");
  return v.empty() ? -1 : v.back();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "once") == 0) {
    threadsnumber::num_threads = std::atoi(argv[4]);
    std::printf("%.6f\n", solve_once(argv[2], std::atol(argv[3])));
    return 0;
  }
  const int threads = argc > 1 ? std::atoi(argv[1]) : 1;
  std::vector<long> orders;
  for (int i = 2; i < argc; ++i) orders.push_back(std::atol(argv[i]));
  if (orders.empty()) orders = {8000, 32000};
  const std::string self = argv[0];
  const std::string script = "/tmp/symtoep_bench_cold.py";
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(python_script, f);
    std::fclose(f);
  }
  const int runs = 5;
  std::printf("One solve (seconds): first call of a fresh process (median of %d processes) and "
              "warm (best of 5 in one process); stoepsv on %d thread(s)\n", runs, threads);
  std::printf("%6s %-9s %10s %10s %10s %9s\n", "n", "solver", "fresh", "warm", "idle 2.5 s",
              "fresh/warm");
  for (long n : orders) {
    const char* names[] = {"stoepsv", "c_o3", "c_fast"};
    double fresh[4], warm[4], idle[4] = {-1, -1, -1, -1};
    for (int w = 0; w < 3; ++w) {
      std::vector<double> f;
      for (int r = 0; r < runs; ++r) {
        const auto v = numbers_of(self + " once " + names[w] + " " + std::to_string(n) + " " +
                                  std::to_string(threads));
        if (!v.empty()) f.push_back(v[0]);
      }
      fresh[w] = median(f);
      threadsnumber::num_threads = threads;
      warm[w] = 1e300;
      for (int r = 0; r < 5; ++r) warm[w] = std::min(warm[w], solve_once(names[w], n));
    }
    // The calls of a user who solves now and then: 2.5 s of idleness
    // before each (median of 3).
    {
      std::vector<double> v;
      for (int r = 0; r < 3; ++r) {
        std::fflush(stdout);
        const auto t0 = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(2500)) {
          struct timespec ts = {0, 100000000};
          nanosleep(&ts, nullptr);
        }
        v.push_back(solve_once("stoepsv", n));
      }
      idle[0] = median(v);
    }
    std::vector<double> f, wm;
    for (int r = 0; r < runs; ++r) {
      const auto v = numbers_of("OPENBLAS_NUM_THREADS=1 /usr/bin/python3 " + script + " " +
                                std::to_string(n) + " 5 " + (r == 0 ? "3" : "0") +
                                " 2>/dev/null");
      if (v.size() == 3) {
        f.push_back(v[0]);
        wm.push_back(v[1]);
        if (r == 0) idle[3] = v[2];
      }
    }
    fresh[3] = median(f);
    warm[3] = median(wm);
    // stoepsv's fresh process again with OpenBLAS on one thread: its
    // threads, started when the process loads it, spin for their first
    // tenth of a second or so and take processors from the solve's workers.
    std::vector<double> quiet;
    for (int r = 0; r < runs; ++r) {
      const auto v = numbers_of("OPENBLAS_NUM_THREADS=1 " + self + " once stoepsv " +
                                std::to_string(n) + " " + std::to_string(threads));
      if (!v.empty()) quiet.push_back(v[0]);
    }
    const char* labels[] = {"stoepsv", "C -O3", "C fast", "SciPy"};
    for (int w = 0; w < 4; ++w)
      std::printf("%6ld %-9s %10.4f %10.4f %10.4f %9.2f\n", n, labels[w], fresh[w], warm[w],
                  idle[w], fresh[w] / warm[w]);
    std::printf("%6ld %-9s %10.4f %10s %10s %9.2f   (fresh with OPENBLAS_NUM_THREADS=1)\n", n,
                "stoepsv", median(quiet), "", "", median(quiet) / warm[0]);
    std::printf("%6ld ratios stoepsv/SciPy: fresh %.3f warm %.3f idle %.3f; stoepsv/C fast: "
                "fresh %.3f warm %.3f\n", n, fresh[0] / fresh[3], warm[0] / warm[3],
                idle[0] / idle[3], fresh[0] / fresh[2], warm[0] / warm[2]);
    const double base = peak_kb(self, "none", n, threads);
    const double solve = peak_kb(self, "stoepsv", n, threads);
    std::printf("%6ld peak memory: %.0f kB with the solve, %.0f kB without: %.1f·n doubles for "
                "the solve\n", n, solve, base, (solve - base) * 1024.0 / (8.0 * n));
    std::fflush(stdout);
  }
  return 0;
}
