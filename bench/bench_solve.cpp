// Side-by-side timings of the symmetric Toeplitz solvers on one SPD system
// per order: the one-call solver, the factorization and one solve with its
// factor, a dense Cholesky solve through LAPACK (all cores), and the plain
// O(n²) Levinson solve as the classical reference.  Times are the minimum of
// a few repetitions, taken in one run so that the ratios share the machine's
// state.
//
//   bench_solve [max_order]     (default 16000)
//
// A fourth table: the solve without a factor against one count of the same
// matrix, on one thread and on all (orders 8000 and 32 000, or those of
// BENCH_SOLVE_ORDERS, e.g. "8000 1000000").
//
// The last column is the largest relative difference of the three fast
// solutions from the Cholesky one; BENCH_SOLVE_ERRORS=1 prints each.
//
// A second table prices surviving a breakdown, in one run: stoepsv on the
// SPD system against stoepsv on T − σ·I with σ the (1,1) entry of the odd
// half (whose elimination without pivoting then breaks down, so the half is
// factored again with pivoting), with the backward errors they report; and
// the factorization of one half without and with pivoting on the same
// generators.
//
// A third table prices the triangular solves alone on the factor of the
// SPD system: triangular_solve::ldlt_solve_halves (forward, pivots,
// backward, both halves) on 1, 2, 4 and 8 threads, square and packed
// factor, against the four BLAS dtrsv calls and the division by the pivots
// it replaces (OPENBLAS_NUM_THREADS decides the BLAS's own threads), with
// whether every thread count gave the one-thread solution bit for bit.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "entry_limit.hpp"
#include "toeplitz_bench.hpp"
#include "symtoep/cauchy_kernels/cauchy.hpp"
#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/toeplitz_solvers/triangular_solve.hpp"
#include "symtoep/transforms/dst_lib.hpp"

namespace {

using namespace symtoep;
using vec = std::vector<double>;
using toeplitz_bench::column;
using toeplitz_bench::levinson;
using toeplitz_bench::seconds_min;

// Dense Cholesky solve (dpotrf + dpotrs) of the same system.
void dense_cholesky(const vec& a, index_t n, vec& x) {
  vec f = a;
  const blas::fint nn = static_cast<blas::fint>(n), one = 1;
  blas::fint info = 0;
  dpotrf_("L", &nn, f.data(), &nn, &info, 1);
  if (info != 0) std::fprintf(stderr, "dpotrf info %d\n", info);
  dpotrs_("L", &nn, &one, f.data(), &nn, x.data(), &nn, &info, 1);
}

double rel_diff(const vec& a, const vec& b) {
  double num = 0, den = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    num += (a[i] - b[i]) * (a[i] - b[i]);
    den += b[i] * b[i];
  }
  return std::sqrt(num / den);
}

// The odd half of S·T·S (nodes, diagonal, generators).
struct odd_half {
  vec lam, d, g1, g2;
  explicit odd_half(const vec& t) {
    const index_t n = static_cast<index_t>(t.size()), no = (n + 1) / 2, ne = n / 2;
    lam.resize(no);
    d.resize(no);
    g1.resize(no);
    g2.resize(no);
    vec le(ne), de(ne), h1(ne), h2(ne);
    toeplitz_cauchy::cauchy_toep_generators(cdvec(t), lam, le, d, de, g1, g2, h1, h2);
  }
};

void breakdown_costs(index_t n) {
  const vec t = column(n, 11, true);
  vec shifted = t;
  shifted[0] -= odd_half(t).d[0];
  vec b(n);
  std::mt19937_64 gen(13);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (auto& v : b) v = u(gen);
  const int reps = n <= 4000 ? 5 : 3;
  vec x(n), bb(n);
  toeplitz_cauchy::solve_report sound, broken;
  double t_sound = 1e300, t_broken = 1e300;
  for (int r = 0; r < reps; ++r) {  // interleaved
    t_sound = std::min(t_sound, seconds_min(1, [&] {
      bb = b;
      toeplitz_cauchy::stoepsv(cdvec(t), bb, dvec(x), 0, &sound);
    }));
    t_broken = std::min(t_broken, seconds_min(1, [&] {
      bb = b;
      toeplitz_cauchy::stoepsv(cdvec(shifted), bb, dvec(x), 0, &broken);
    }));
  }
  // One half factored without and with pivoting, same generators.
  const odd_half h(shifted);
  const index_t m = static_cast<index_t>(h.lam.size());
  vec l(static_cast<std::size_t>(m * m));
  std::vector<blas::fint> ipiv(static_cast<std::size_t>(m));
  double t_plain = 1e300, t_piv = 1e300;
  for (int r = 0; r < reps; ++r) {
    odd_half w = h;
    t_plain = std::min(t_plain, seconds_min(1, [&] {
      cauchy::cauchy_ldlt_seq(w.lam, w.d, w.g1, w.g2, dmat(l, m, m));
    }));
    w = h;
    t_piv = std::min(t_piv, seconds_min(1, [&] {
      cauchy_inertia::cauchy_ldlt_pivoted(w.lam, w.d, w.g1, w.g2, dmat(l, m, m), ipiv.data());
    }));
  }
  std::printf("%6lld %10.4f %9.1e %10.4f %9.1e %d %7.2f %10.4f %10.4f %7.2f\n",
              static_cast<long long>(n), t_sound, sound.backward_error, t_broken,
              broken.backward_error, broken.pivoted_halves, t_broken / t_sound, t_plain, t_piv,
              t_piv / t_plain);
  std::fflush(stdout);
}

}  // namespace

// Table 3 at order n.
void triangular_costs(index_t n) {
  const vec t = column(n, 11, true);
  const index_t nodd = (n + 1) / 2, neven = n / 2;
  vec sq(static_cast<std::size_t>(n) * nodd);
  toeplitz_cauchy::dtsyldl(cdvec(t), dmat(sq, n, nodd));
  // The same factors packed by columns, odd half then even half (the even
  // half's column j is column j of sq from row nodd on).
  const auto packed_size = [](index_t m) { return m * (m + 1) / 2; };
  vec pk(static_cast<std::size_t>(packed_size(nodd) + packed_size(neven)));
  {
    double* p = pk.data();
    for (int h = 0; h < 2; ++h) {
      const index_t m = h == 0 ? nodd : neven, off = h == 0 ? 0 : nodd;
      for (index_t j = 0; j < m; ++j)
        for (index_t i = j; i < m; ++i) *p++ = sq[(off + i) + j * n];
    }
  }
  vec b(n);
  for (index_t i = 0; i < n; ++i) b[i] = std::sin(0.37 * double(i)) + 0.1;
  vec x(n);
  const blas::fint mo = static_cast<blas::fint>(nodd), me = static_cast<blas::fint>(neven),
                   ld = static_cast<blas::fint>(n), one = 1;
  auto four_dtrsv = [&] {
    x = b;
    dtrsv_("L", "N", "U", &mo, sq.data(), &ld, x.data(), &one, 1, 1, 1);
    for (index_t i = 0; i < nodd; ++i) x[i] /= sq[i + i * n];
    dtrsv_("L", "T", "U", &mo, sq.data(), &ld, x.data(), &one, 1, 1, 1);
    dtrsv_("L", "N", "U", &me, sq.data() + nodd, &ld, x.data() + nodd, &one, 1, 1, 1);
    for (index_t i = 0; i < neven; ++i) x[nodd + i] /= sq[(nodd + i) + i * n];
    dtrsv_("L", "T", "U", &me, sq.data() + nodd, &ld, x.data() + nodd, &one, 1, 1, 1);
  };
  auto ours = [&](bool packed, std::int32_t threads) {
    threadsnumber::num_threads = threads;
    x = b;
    const double* odd = packed ? pk.data() : sq.data();
    const double* even = packed ? pk.data() + packed_size(nodd) : sq.data() + nodd;
    triangular_solve::ldlt_solve_halves({nodd, odd, packed ? 0 : n, x.data()},
                                        {neven, even, packed ? 0 : n, x.data() + nodd}, threads);
  };
  const std::int32_t threads[4] = {1, 2, 4, 8};
  double s_blas = 1e300, s_sq = 1e300, s_pk[4] = {1e300, 1e300, 1e300, 1e300};
  bool same = true;
  vec ref;
  for (int r = 0; r < 5; ++r) {
    s_blas = std::min(s_blas, seconds_min(1, four_dtrsv));
    s_sq = std::min(s_sq, seconds_min(1, [&] { ours(false, 1); }));
    if (r == 0) ref = x;
    same = same && x == ref;
    for (int k = 0; k < 4; ++k) {
      s_pk[k] = std::min(s_pk[k], seconds_min(1, [&] { ours(true, threads[k]); }));
      same = same && x == ref;
    }
  }
  threadsnumber::num_threads = 1;
  std::printf("%6lld %9.5f %9.5f %9.5f %9.5f %9.5f %9.5f %7.2f %7.2f %7.2f %s\n",
              static_cast<long long>(n), s_blas, s_sq, s_pk[0], s_pk[1], s_pk[2], s_pk[3],
              s_blas / s_sq, s_blas / s_pk[0], s_blas / s_pk[3], same ? "yes" : "NO");
  std::fflush(stdout);
}

// One stoepsv against one count of the same KMS matrix (a count at a shift
// below the spectrum runs the same elimination without the bordered rows).
void solve_against_count(index_t n, std::int32_t threads) {
  threadsnumber::num_threads = threads;
  vec t(n), b(n, 1.0), x(n);
  for (index_t k = 0; k < n; ++k) t[k] = std::pow(0.5, static_cast<double>(k));
  const int reps = n <= 32000 ? 5 : 1;
  toeplitz_cauchy::solve_report rep;
  vec bb = b;
  toeplitz_cauchy::stoepsv(cdvec(t), bb, dvec(x), 0, &rep);  // plans made outside the timing
  double best_solve = 1e300, best_count = 1e300;
  for (int r = 0; r < reps; ++r) {
    best_solve = std::min(best_solve, seconds_min(1, [&] {
      bb = b;
      toeplitz_cauchy::stoepsv(cdvec(t), bb, dvec(x), 0);
    }));
    best_count = std::min(best_count,
                          seconds_min(1, [&] { toeplitz_cauchy::dtsysv_neg_below(cdvec(t), 0.1); }));
  }
  std::printf("%8lld %7d %10.4f %10.4f %7.2f %9.1e\n", static_cast<long long>(n), threads,
              best_solve, best_count, best_solve / best_count, rep.backward_error);
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  const index_t max_order = argc > 1 ? std::atoll(argv[1]) : 16000;
  const double limit = symtoep_bench::entry_limit_ns();
  std::printf("Symmetric Toeplitz solve, SPD system, min of repetitions (seconds)\n");
  std::printf("%6s %10s %10s %10s %10s %10s %9s %8s %8s %9s %9s %9s\n", "n", "stoepsv", "dtsyldl",
              "dtsysv", "levinson", "cholesky", "dst", "ns/entry", "limit", "lev/stp",
              "chol/stp", "err");
  // 3999 and 15999 beside 4000 and 16000: n + 1 = 4001 and 16001 are prime,
  // which the sine transform of length n pays for.
  for (index_t n : {1000, 2000, 3999, 4000, 8000, 15999, 16000}) {
    if (n > max_order) break;
    const vec t = column(n, 11, true);
    vec b(n);
    std::mt19937_64 gen(12);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (auto& v : b) v = u(gen);
    const int reps = n <= 4000 ? 5 : (n <= 8000 ? 3 : 2);

    vec x(n), bb(n);
    bb = b;
    toeplitz_cauchy::stoepsv(cdvec(t), bb, dvec(x), 0);  // plans made outside the timing
    const double t_stoepsv = seconds_min(reps, [&] {
      bb = b;
      toeplitz_cauchy::stoepsv(cdvec(t), bb, dvec(x), 0);
    });

    const index_t nodd = (n + 1) / 2, neven = n / 2;
    vec l(n * nodd);
    const double t_ldl = seconds_min(reps, [&] { toeplitz_cauchy::dtsyldl(cdvec(t), dmat(l, n, nodd)); });
    vec xs(n);
    const double t_sv = seconds_min(reps, [&] {
      toeplitz_cauchy::dtsysv(cdmat(l, n, nodd), xs, cdvec(b));
    });
    l = vec();

    vec xl;
    const double t_lev = seconds_min(reps, [&] { levinson(t, b, xl); });

    double t_chol = -1;
    vec xc = b;
    {
      vec a(static_cast<std::size_t>(n * n));
      for (index_t j = 0; j < n; ++j)
        for (index_t i = 0; i < n; ++i) a[i + j * n] = t[i > j ? i - j : j - i];
      const int creps = n <= 4000 ? 3 : 1;
      t_chol = seconds_min(creps, [&] {
        xc = b;
        dense_cholesky(a, n, xc);
      });
    }
    // Entries below the diagonal eliminated in both halves.
    const double entries = 0.5 * double(nodd) * double(nodd - 1) + 0.5 * double(neven) * double(neven - 1);
    const double ns_entry = 1e9 * t_ldl / entries;
    const double err = std::max({rel_diff(x, xc), rel_diff(xs, xc), rel_diff(xl, xc)});
    if (std::getenv("BENCH_SOLVE_ERRORS"))
      std::printf("  errors against Cholesky: stoepsv %.1e dtsysv %.1e levinson %.1e\n",
                  rel_diff(x, xc), rel_diff(xs, xc), rel_diff(xl, xc));
    vec d = b;
    const double t_dst = seconds_min(reps, [&] { dst_lib::dst(dvec(d)); });
    std::printf("%6lld %10.4f %10.4f %10.5f %10.4f %10.3f %9.5f %8.3f %8.3f %9.2f %9.1f %9.1e\n",
                static_cast<long long>(n), t_stoepsv, t_ldl, t_sv, t_lev, t_chol, t_dst, ns_entry,
                limit, t_lev / t_stoepsv, t_chol / t_stoepsv, err);
    std::fflush(stdout);
  }

  std::printf("\nSurviving a breakdown (seconds, best of interleaved repetitions): stoepsv on the "
              "SPD system and on T - sI with s the\n(1,1) entry of its odd half, with their "
              "backward errors and the halves factored again; one half factored\nwithout and "
              "with pivoting on the same generators, one thread\n");
  std::printf("%6s %10s %9s %10s %9s %s %7s %10s %10s %7s\n", "n", "sound", "bwd err", "broken",
              "bwd err", "p", "ratio", "ldlt_seq", "pivoted", "ratio");
  for (index_t n : {2000, 4000, 8000}) {
    if (n > max_order) break;
    breakdown_costs(n);
  }

  std::printf("\nTriangular solves of both halves (seconds, best of interleaved repetitions): "
              "four dtrsv and the pivots against\n"
              "ldlt_solve_halves on 1, 2, 4, 8 threads, square "
              "(ld = n) and packed factor; ratios dtrsv/ours\n");
  std::printf("%6s %9s %9s %9s %9s %9s %9s %7s %7s %7s %s\n", "n", "dtrsv", "sq_t1", "pk_t1",
              "pk_t2", "pk_t4", "pk_t8", "sq/t1", "pk/t1", "pk/t8", "bitwise");
  for (index_t n : {2000, 4000, 8000, 16000}) {
    if (n > max_order) break;
    triangular_costs(n);
  }

  std::printf("\nThe solve without a factor (stoepsv: both halves with their bordered rows) "
              "against one count of the same\nmatrix (dtsysv_neg_below), best of interleaved "
              "repetitions (seconds), on one thread and on all; the\nbackward error stoepsv "
              "reports (no refinement)\n");
  std::printf("%8s %7s %10s %10s %7s %9s\n", "n", "threads", "stoepsv", "count", "ratio",
              "bwd err");
  const std::int32_t all = static_cast<std::int32_t>(std::thread::hardware_concurrency());
  std::vector<index_t> orders = {8000, 32000};
  // BENCH_SOLVE_ORDERS="8000 1000000" replaces them.
  if (const char* env = std::getenv("BENCH_SOLVE_ORDERS")) {
    orders.clear();
    for (char* p = const_cast<char*>(env); *p != '\0';) {
      char* end = nullptr;
      const long long v = std::strtoll(p, &end, 10);
      if (end == p) break;
      orders.push_back(v);
      p = end;
    }
  }
  for (index_t n : orders)
    for (std::int32_t threads : {1, all}) solve_against_count(n, threads);
  return 0;
}
