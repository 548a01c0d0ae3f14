// What a call through the <module>_mp_<routine>_ exports costs beside the
// same call in C++: the descriptors built and checked, the arguments read,
// the entry's guard.  Side by side in one run, best of several repetitions
// of a loop of calls, for a routine that does almost nothing (the infinity
// norm of a short column), a sine transform with its plan made, and a solve
// with a stored factor; each with contiguous arrays and with every array a
// section of stride 2 (the exports read those in place, as views).
//
//   bench_exports [order of the solve]   (default 1024)
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "symtoep/c_api/symtoep.h"
#include "symtoep/eigensolvers/toeplitz_small.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/transforms/dst_lib.hpp"
#include "symtoep/utilities/matrices.hpp"
#include "toeplitz_bench.hpp"

namespace {

using namespace symtoep;
using toeplitz_bench::seconds_min;

volatile double sink;

// Nanoseconds per call of fn, best of 7 loops of `calls` calls.
double ns_per_call(int calls, const std::function<void()>& fn) {
  return 1e9 * seconds_min(7, [&] {
           for (int i = 0; i < calls; ++i) fn();
         }) / calls;
}

void row(const char* what, int calls, const std::function<void()>& cxx,
         const std::function<void()>& exported) {
  const double a = ns_per_call(calls, cxx);
  const double b = ns_per_call(calls, exported);
  std::printf("%-34s %12.1f %12.1f %8.3f\n", what, a, b, b / a);
}

}  // namespace

int main(int argc, char** argv) {
  const index_t n = argc > 1 ? std::atol(argv[1]) : 1024;
  std::printf("per call, ns: C++ routine beside its export (ratio export/C++)\n");
  std::printf("%-34s %12s %12s %8s\n", "call", "C++", "export", "ratio");

  for (const index_t stride : {1, 2}) {
    const char* tag = stride == 1 ? "contiguous" : "stride 2";
    char what[64];

    // The infinity norm of 16 entries: the call itself.
    std::vector<double> t16(16 * stride, 0.5);
    const cdvec v16(t16.data(), 16, stride);
    symtoep_desc1 d16;
    symtoep_dvec(&d16, t16.data(), 16, stride);
    std::snprintf(what, sizeof what, "dtsy_norminf n=16, %s", tag);
    row(what, 200000, [&] { sink = eigen_toep::dtsy_norminf(v16); },
        [&] { sink = eigen_toep_mp_dtsy_norminf_(reinterpret_cast<const CFI_cdesc_t*>(&d16)); });

    // A sine transform of 256 entries, its plan made.
    std::vector<double> x(256 * stride, 1.0);
    const dvec xv(x.data(), 256, stride);
    symtoep_desc1 dx;
    symtoep_dvec(&dx, x.data(), 256, stride);
    dst_lib::init_dst(256);
    std::snprintf(what, sizeof what, "dst n=256, %s", tag);
    row(what, 20000, [&] { dst_lib::dst(xv); },
        [&] { dst_lib_mp_dst_(reinterpret_cast<const CFI_cdesc_t*>(&dx)); });

    // A solve with a stored factor.
    const std::vector<double> t = matrices::family("kms:" + std::to_string(n) + ":0.5");
    const index_t nodd = (n + 1) / 2;
    std::vector<double> l(static_cast<std::size_t>(n * nodd));
    toeplitz_cauchy::dtsyldl(t, dmat(l, n, nodd));
    std::vector<double> b(n * stride, 1.0), sol(n * stride);
    const cdvec bv(b.data(), n, stride);
    const dvec sv(sol.data(), n, stride);
    symtoep_desc1 db, ds;
    symtoep_desc2 dl;
    symtoep_dvec(&db, b.data(), n, stride);
    symtoep_dvec(&ds, sol.data(), n, stride);
    symtoep_dmat(&dl, l.data(), n, nodd, n);
    std::snprintf(what, sizeof what, "dtsysv n=%ld, %s", static_cast<long>(n), tag);
    row(what, 200, [&] { toeplitz_cauchy::dtsysv(cdmat(l, n, nodd), sv, bv); },
        [&] {
          toeplitz_cauchy_mp_dtsysv_(reinterpret_cast<const CFI_cdesc_t*>(&dl),
                                     reinterpret_cast<const CFI_cdesc_t*>(&ds),
                                     reinterpret_cast<const CFI_cdesc_t*>(&db), nullptr,
                                     nullptr, nullptr);
        });
  }
  return 0;
}
