// The interval driver's Krylov dimension for Arnoldi, measured: on a table
// of intervals (k eigenvalues each), the driver's default ncv (ncv_for:
// max(⌈5k/2⌉, k + 40), at most n) beside the old default min(n, 100) and
// beside ncv = ⌈1.25k⌉ (an answer of 0.8·ncv pairs), side by side in one
// run: restart cycles, solves, solves per pair, seconds, and the Lanczos
// iteration's steps on the same interval.  Every answer is checked
// complete.
//
//   bench_eig_ncv [threads]     (default 4)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "symtoep/eigensolvers/eig_interval.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace ei = symtoep::eig_interval;

namespace {

struct run_figures {
  ei::status what = ei::status::failed;
  std::int32_t ncv = 0, cycles = 0, steps = 0;
  std::int64_t count = 0, solves = 0;
  double seconds = 0;
};

run_figures run(const std::vector<double>& t, double a, double b, ei::method how,
                std::optional<std::int32_t> ncv, std::int32_t threads) {
  ei::request rq;
  rq.t = t;
  rq.a = a;
  rq.b = b;
  rq.how = how;
  rq.ncv = ncv;
  rq.threads = threads;
  const auto t0 = std::chrono::steady_clock::now();
  const ei::result r = ei::solve(rq);
  run_figures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.what = r.what;
  f.ncv = r.ncv;
  f.cycles = r.arnoldi.cycles;
  f.steps = r.lanczos.steps;
  f.count = r.count;
  f.solves = r.solves;
  return f;
}

void row(const char* what, const run_figures& f) {
  std::printf("    %-22s ncv %5d  cycles %4d  solves %6lld  per pair %6.2f  %7.2f s  %s\n", what,
              f.ncv, f.cycles, static_cast<long long>(f.solves),
              f.count > 0 ? static_cast<double>(f.solves) / static_cast<double>(f.count) : 0.0,
              f.seconds, ei::status_name(f.what));
}

}  // namespace

int main(int argc, char** argv) {
  const std::int32_t threads = argc > 1 ? std::atoi(argv[1]) : 4;
  struct interval_case {
    const char* family_text;
    double a, b;
  };
  const std::vector<interval_case> cases = {
      {"kms:4000:0.5", 1.2, 1.3},     {"laplace:3000", 0.5, 0.6},
      {"kms:2000:0.5", 0.34, 0.36},   {"kms:600:0.5", -3.0, 0.4},
      {"kms:4000:0.5", 2.0, 2.02},    {"kms:8000:0.5", 1.0, 1.003},
      {"kms:4000:0.5", 0.332, 0.333385},
  };
  std::printf("bench_eig_ncv: the driver's Arnoldi ncv, %d threads\n", threads);
  for (const auto& c : cases) {
    const std::vector<double> t = symtoep::matrices::family(c.family_text);
    const auto n = static_cast<std::int64_t>(t.size());
    const run_figures rule = run(t, c.a, c.b, ei::method::arnoldi, std::nullopt, threads);
    std::printf("%s on [%g, %g): %lld eigenvalues\n", c.family_text, c.a, c.b,
                static_cast<long long>(rule.count));
    row("ncv_for (default)", rule);
    row("min(n, 100) (old)",
        run(t, c.a, c.b, ei::method::arnoldi,
            static_cast<std::int32_t>(std::min<std::int64_t>(n, 100)), threads));
    row("1.25k (0.8 ncv pairs)",
        run(t, c.a, c.b, ei::method::arnoldi,
            static_cast<std::int32_t>(std::min<std::int64_t>(n, (5 * rule.count + 3) / 4)),
            threads));
    const run_figures lz = run(t, c.a, c.b, ei::method::lanczos, std::nullopt, threads);
    std::printf("    %-22s steps %4d  solves %6lld  per pair %6.2f  %7.2f s  %s\n", "lanczos",
                lz.steps, static_cast<long long>(lz.solves),
                lz.count > 0 ? static_cast<double>(lz.solves) / static_cast<double>(lz.count) : 0.0,
                lz.seconds, ei::status_name(lz.what));
  }
  return 0;
}
