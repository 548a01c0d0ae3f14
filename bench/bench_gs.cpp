// Cost of one right-hand side after set-up: the Gohberg–Semencul product
// (gokh_sement with kept spectra) against a solve with a stored dtsyldl
// factor (dtsysv) and against the plain O(n²) Levinson solve, with the
// backward error ‖b − T·y‖ / (‖T‖·‖y‖ + ‖b‖) of each beside its time
// (b(i) = sin(0.37·(i−1) + 1); the last column is gokh_sement's for the
// ramp b(i) = i).  One run, so the ratios share the machine's state.
//
//   bench_gs [n …]              (default 8000 16384 32768 65536 1000000)
//   BENCH_GS_FACTOR_GB=g        largest dtsyldl factor to store (default 5):
//                               the factor is n·⌈n/2⌉ doubles, 17 GB at 65 536
//
// Set-up of x = T⁻¹·e₁: stoepsv with one refinement step (the form passes
// the errors of x on to every product) while its factors fit in 1 GB, then the
// Durbin recursion dtsy_levdur (O(n) memory), and for the largest orders of
// the KMS family its closed-form inverse (T⁻¹ is tridiagonal).  The spectra
// of gokh_sement are made on top of it.  A dash marks a method skipped for
// memory or time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toeplitz_bench.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "symtoep/toeplitz_products/gokh_sement_lib.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using vec = std::vector<double>;
using toeplitz_bench::levinson;
using toeplitz_bench::seconds_min;

double norm2(const vec& v) {
  double s = 0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

double backward_error(const vec& t, const vec& b, const vec& y) {
  vec r(t.size());
  conv_lib::conv(t, y, dvec(r));
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = b[i] - r[i];
  return norm2(r) / (eigen_toep::dtsy_norminf(t) * norm2(y) + norm2(b));
}

// x = T⁻¹·e₁ by the cheapest route that fits; its name into `route`.
vec inverse_column(const vec& t, const std::string& family, std::string& route) {
  const index_t n = static_cast<index_t>(t.size());
  vec x(n, 0.0);
  if (family == "kms" && n > 65536) {
    // T⁻¹ = tridiag(−ρ, 1 + ρ², −ρ)/(1 − ρ²) with corners 1/(1 − ρ²).
    const double rho = t[1];
    x[0] = 1.0 / (1.0 - rho * rho);
    x[1] = -rho / (1.0 - rho * rho);
    route = "closed form";
  } else if (n <= 16384) {
    vec e1(n, 0.0);
    e1[0] = 1.0;
    toeplitz_cauchy::stoepsv(t, e1, dvec(x), 1);
    route = "stoepsv+1";
  } else {
    double f = 0, df = 0;
    eigen_toep::dtsy_levdur(static_cast<std::int32_t>(n), t, 0.0, f, df, dvec(x));
    for (double& v : x) v = -v / f;
    route = "dtsy_levdur";
  }
  return x;
}

void row(const std::string& family, index_t n, double factor_gb) {
  const vec t = family == "kms" ? matrices::family("kms:" + std::to_string(n) + ":0.5")
                                : toeplitz_bench::column(n, 21, true);
  vec b(n);
  for (index_t i = 0; i < n; ++i) b[i] = std::sin(0.37 * double(i) + 1.0);
  const int reps = n <= 65536 ? 5 : 3;

  std::string route;
  vec x, y(n), scratch(n);
  const double t_setup = seconds_min(1, [&] {
    x = inverse_column(t, family, route);
    gokh_sement_lib::gokh_sement(x, scratch, std::nullopt, std::nullopt, logical_true,
                                 logical_true);
  });
  const double t_gs = seconds_min(reps, [&] {
    vec bb = b;
    gokh_sement_lib::gokh_sement(x, bb, std::nullopt, dvec(y));
  });
  const double e_gs = backward_error(t, b, y);
  // A ramp b(i) = i weighs the far entries of x = T⁻¹·e₁, where the set-up's
  // rounding errors sit: the Gohberg–Semencul form passes them on.
  vec ramp(n), yr(n);
  for (index_t i = 0; i < n; ++i) ramp[i] = double(i + 1);
  {
    vec bb = ramp;
    gokh_sement_lib::gokh_sement(x, bb, std::nullopt, dvec(yr));
  }
  const double e_ramp = backward_error(t, ramp, yr);

  double t_sv = -1, e_sv = -1, t_ldl = -1;
  const index_t nodd = (n + 1) / 2;
  if (double(n) * double(nodd) * 8.0 <= factor_gb * 1e9) {
    vec l;
    l.reserve(static_cast<std::size_t>(n * nodd));
    l.resize(static_cast<std::size_t>(n * nodd));
    t_ldl = seconds_min(1, [&] { toeplitz_cauchy::dtsyldl(t, dmat(l, n, nodd)); });
    vec xs(n);
    t_sv = seconds_min(n <= 16384 ? 3 : 2, [&] { toeplitz_cauchy::dtsysv(cdmat(l, n, nodd), xs, b); });
    e_sv = backward_error(t, b, xs);
  }
  double t_lev = -1, e_lev = -1;
  if (n <= 65536) {
    vec xl;
    t_lev = seconds_min(n <= 16384 ? 2 : 1, [&] { levinson(t, b, xl); });
    e_lev = backward_error(t, b, xl);
  }
  // A dash for what was skipped.
  struct cell {
    char text[24];
    cell(double v, const char* fmt) {
      if (v < 0) std::snprintf(text, sizeof text, "-");
      else std::snprintf(text, sizeof text, fmt, v);
    }
  };
  std::printf("%8lld %7s %12s %9.3f %11.6f %9s %11s %11s %9s %9s %9.1e %9s %9s %9.1e\n",
              static_cast<long long>(n), family.c_str(), route.c_str(), t_setup, t_gs,
              cell(t_ldl, "%.2f").text, cell(t_sv, "%.6f").text, cell(t_lev, "%.5f").text,
              cell(t_sv > 0 ? t_sv / t_gs : -1, "%.1f").text,
              cell(t_lev > 0 ? t_lev / t_gs : -1, "%.1f").text, e_gs, cell(e_sv, "%.1e").text,
              cell(e_lev, "%.1e").text, e_ramp);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<index_t> orders;
  for (int i = 1; i < argc; ++i) orders.push_back(std::atoll(argv[i]));
  if (orders.empty()) orders = {8000, 16384, 32768, 65536, 1000000};
  const char* gb = std::getenv("BENCH_GS_FACTOR_GB");
  const double factor_gb = gb ? std::atof(gb) : 5.0;
  std::printf("One right-hand side after set-up, SPD T, seconds (min of repetitions); "
              "factors up to %.1f GB stored\n", factor_gb);
  std::printf("%8s %7s %12s %9s %11s %9s %11s %11s %9s %9s %9s %9s %9s %9s\n", "n", "family",
              "x=T^-1e1", "setup", "gs/rhs", "dtsyldl", "dtsysv/rhs", "lev/rhs", "sv/gs",
              "lev/gs", "bwd gs", "bwd sv", "bwd lev", "gs ramp");
  for (index_t n : orders)
    for (const char* family : {"kms", "random"}) {
      if (std::string(family) == "random" && n > 65536) continue;
      row(family, n, factor_gb);
    }
  return 0;
}
