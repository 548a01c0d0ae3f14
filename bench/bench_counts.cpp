// Side-by-side timings of the eigenvalue counts below a shift: the
// Cauchy-like pivot count on 1, 2, 4, 8 and all worker threads, the Durbin
// recursion, and a dense count by LAPACK's Bunch–Kaufman factorization of
// T − σI (all cores) where it finishes in reasonable time.  The shift sits
// in the middle of the spectrum, so about half the pivots are negative.
//
// A third table gives the route of the sine transform that a plan of each
// length takes by its trial, and what the route is worth: the generators of
// a count alone (two transforms, the diagonal, the nodes) and whole counts
// on 1 and 8 threads, with the plans forced onto the kernels and as the
// trial chose, interleaved in one run.
//
// A second table prices what makes the counts trustworthy, in one run: the
// count as it was (generators of the column and the pivots of both halves,
// nothing else) against dtsysv_neg (the column scaled first, the trust test
// on the pivots after), on 1 thread and on all; and the count with
// symmetric pivoting that replaces a half which fails the test (always in
// the calling thread) against the count without pivoting on 1 thread.
//
//   bench_counts [max_order] [max_dense_order]   (defaults 32000, 8000)
//   bench_counts --routes [max_order]             (the third table alone)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "c_durbin.h"
#include "toeplitz_bench.hpp"
#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "symtoep/transforms/dst_lib.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using vec = std::vector<double>;
using toeplitz_bench::column;
using toeplitz_bench::seconds_min;



// Negative eigenvalues of the dense T (column t) by the inertia of the block
// diagonal D of its factorization P·L·D·Lᵀ·Pᵀ (1×1 and 2×2 blocks).
std::int32_t dense_count(const vec& t) {
  const index_t n = static_cast<index_t>(t.size());
  vec a(static_cast<std::size_t>(n * n));
  for (index_t j = 0; j < n; ++j)
    for (index_t i = j; i < n; ++i) a[i + j * n] = t[i - j];
  const blas::fint nn = static_cast<blas::fint>(n);
  std::vector<blas::fint> ipiv(n);
  blas::fint info = 0, lwork = -1;
  double q = 0;
  dsytrf_("L", &nn, a.data(), &nn, ipiv.data(), &q, &lwork, &info, 1);
  lwork = static_cast<blas::fint>(q);
  vec work(std::max<blas::fint>(lwork, 1));
  dsytrf_("L", &nn, a.data(), &nn, ipiv.data(), work.data(), &lwork, &info, 1);
  std::int32_t neg = 0;
  for (index_t k = 0; k < n; ++k) {
    const double d = a[k + k * n];
    if (ipiv[k] > 0) {
      if (d < 0) ++neg;
    } else {  // 2×2 block in rows k, k+1
      const double e = a[k + 1 + k * n], c = a[k + 1 + (k + 1) * n];
      const double det = d * c - e * e;
      if (det < 0)
        neg += 1;
      else if (d + c < 0)
        neg += 2;
      ++k;
    }
  }
  return neg;
}

// The count as it was before the column was scaled and the pivots tested:
// generators of t, then the pivots of both halves.
struct plain_count {
  index_t n, nodd;
  vec lam, diag, g1, g2;
  explicit plain_count(index_t order)
      : n(order), nodd((order + 1) / 2), lam(order), diag(order), g1(order), g2(order) {}
  void build(const vec& t) {
    const index_t ne = n - nodd;
    toeplitz_cauchy::cauchy_toep_generators(
        cdvec(t), dvec(lam.data(), nodd), dvec(lam.data() + nodd, ne), dvec(diag.data(), nodd),
        dvec(diag.data() + nodd, ne), dvec(g1.data(), nodd), dvec(g2.data(), nodd),
        dvec(g1.data() + nodd, ne), dvec(g2.data() + nodd, ne));
  }
  std::int32_t half(bool odd) {
    const index_t o = odd ? 0 : nodd, m = odd ? nodd : n - nodd;
    return cauchy_inertia::cauchy_neg(cdvec(lam.data() + o, m), dvec(diag.data() + o, m),
                                      dvec(g1.data() + o, m), dvec(g2.data() + o, m));
  }
  std::int32_t operator()(const vec& t) {
    build(t);
    return half(true) + half(false);
  }
};

// What the trust test costs (table 2), for the column t of order n.
void trust_costs(const char* name, const vec& t, std::int32_t cores) {
  const index_t n = static_cast<index_t>(t.size());
  const int reps = n <= 4000 ? 9 : 5;
  plain_count plain(n);
  toeplitz_cauchy::count_report how;
  double old_s[2], new_s[2];
  std::int32_t c_old = 0, c_new = 0;
  const std::int32_t threads[2] = {1, cores};
  for (int k = 0; k < 2; ++k) {
    threadsnumber::num_threads = threads[k];
    // Interleaved, best of the repetitions each.
    old_s[k] = new_s[k] = 1e300;
    for (int r = 0; r < reps; ++r) {
      old_s[k] = std::min(old_s[k], seconds_min(1, [&] { c_old = plain(t); }));
      new_s[k] = std::min(new_s[k], seconds_min(1, [&] {
        c_new = toeplitz_cauchy::dtsysv_neg_below(cdvec(t), 0.0,
                                                  toeplitz_cauchy::on_breakdown::recount, &how);
      }));
    }
  }
  // The test alone, on the pivots and reduced generators a count left: the
  // O(n) part that the counts above include, timed by itself.
  plain.build(t);
  double s1[2], s2[2];
  for (int h = 0; h < 2; ++h) {
    const index_t o = h == 0 ? 0 : plain.nodd, m = h == 0 ? plain.nodd : n - plain.nodd;
    s1[h] = s2[h] = 0;
    for (index_t i = 0; i < m; ++i) {
      s1[h] = std::max(s1[h], std::abs(plain.g1[o + i]));
      s2[h] = std::max(s2[h], std::abs(plain.g2[o + i]));
    }
  }
  (void)(plain.half(true) + plain.half(false));
  bool sure = false;
  const double test_s = seconds_min(20, [&] {
    sure = true;
    for (int h = 0; h < 2; ++h) {
      const index_t o = h == 0 ? 0 : plain.nodd, m = h == 0 ? plain.nodd : n - plain.nodd;
      sure = cauchy_inertia::pivots_trusted(cdvec(plain.diag.data() + o, m),
                                            cdvec(plain.g1.data() + o, m),
                                            cdvec(plain.g2.data() + o, m), s1[h], s2[h], 1.0) &&
             sure;
    }
  });
  (void)sure;
  // The count with pivoting of both halves against the one without, both
  // in one thread on the same generators.
  threadsnumber::num_threads = 1;
  std::int32_t c_piv = 0;
  double piv_s = 1e300, seq_s = 1e300;
  for (int r = 0; r < 3; ++r) {
    plain.build(t);
    piv_s = std::min(piv_s, seconds_min(1, [&] {
      c_piv = 0;
      for (bool odd : {true, false}) {
        const index_t o = odd ? 0 : plain.nodd, m = odd ? plain.nodd : n - plain.nodd;
        c_piv += cauchy_inertia::cauchy_neg_pivoted(
            dvec(plain.lam.data() + o, m), dvec(plain.diag.data() + o, m),
            dvec(plain.g1.data() + o, m), dvec(plain.g2.data() + o, m));
      }
    }));
    plain.build(t);
    seq_s = std::min(seq_s, seconds_min(1, [&] { (void)(plain.half(true) + plain.half(false)); }));
  }
  std::printf("%-8s %6lld %8d %10.4f %10.4f %7.3f %10.4f %10.4f %7.3f %9.1f %7.3f%% %10.4f %10.4f "
              "%7.2f%s%s\n",
              name, static_cast<long long>(n), c_new, old_s[0], new_s[0], new_s[0] / old_s[0], old_s[1],
              new_s[1], new_s[1] / old_s[1], 1e6 * test_s, 100.0 * test_s / old_s[1], seq_s, piv_s,
              piv_s / seq_s,
              how.breakdown ? "  test failed: counted again with pivoting" : "",
              c_old == c_new && c_piv == c_new ? "" : "  counts differ");
  std::fflush(stdout);
}

}  // namespace

void route_costs(index_t max_order);

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--routes") {
    route_costs(argc > 2 ? std::atoll(argv[2]) : 32000);
    return 0;
  }
  const index_t max_order = argc > 1 ? std::atoll(argv[1]) : 32000;
  const index_t max_dense = argc > 2 ? std::atoll(argv[2]) : 8000;
  const std::int32_t cores = static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  const std::int32_t thread_counts[] = {1, 2, 4, 8, cores};
  std::printf("Eigenvalue count below a shift (seconds, min of repetitions); %d cores\n", cores);
  std::printf("%6s %8s", "n", "count");
  for (std::int32_t k : thread_counts) std::printf("   neg_t%-3d", k);
  std::printf(" %9s %9s %8s %8s %8s %8s %8s %9s %9s %7s %7s %7s %7s\n", "neg_lev", "dense",
              "lev/t1", "dns/all", "eff2", "eff4", "eff8", "C_O3", "C_fast", "t1/O3", "t1/fast",
              "O3/t8", "ns/ent");
  // 15999 and 31999 beside 16000 and 32000: n + 1 = 16001 is prime and
  // 32001 = 3·10667, which the sine transform of length n pays for.
  for (index_t n : {2000, 4000, 8000, 15999, 16000, 31999, 32000}) {
    if (n > max_order) break;
    vec t = column(n, 5, false);
    // σ near t(1), the middle of the spectrum; not t(1) itself, which would
    // make the first leading minor of T − σI singular for the recursion.
    t[0] = 0.0123;
    const int reps = n <= 8000 ? 7 : (n <= 16000 ? 3 : 2);
    double secs[5];
    std::int32_t counts[5];
    toeplitz_cauchy::dtsysv_neg(cdvec(t));  // plan for n made outside the timing
    for (int i = 0; i < 5; ++i) {
      threadsnumber::num_threads = thread_counts[i];
      secs[i] = seconds_min(reps, [&] { counts[i] = toeplitz_cauchy::dtsysv_neg(cdvec(t)); });
    }
    threadsnumber::num_threads = 1;
    std::int32_t c_lev = 0;
    const double s_lev = seconds_min(reps, [&] {
      c_lev = eigen_toep::dtsy_neg_lev(static_cast<std::int32_t>(n), cdvec(t));
    });
    double s_dense = -1;
    std::int32_t c_dense = -1;
    if (n <= max_dense) s_dense = seconds_min(1, [&] { c_dense = dense_count(t); });
    bool agree = c_lev == counts[0] && (c_dense < 0 || c_dense == counts[0]);
    for (int i = 1; i < 5; ++i) agree = agree && counts[i] == counts[0];
    std::printf("%6lld %8d", static_cast<long long>(n), counts[0]);
    for (int i = 0; i < 5; ++i) std::printf(" %10.4f", secs[i]);
    std::printf(" %9.4f %9.3f %8.2f", s_lev, s_dense, s_lev / secs[0]);
    if (s_dense > 0)
      std::printf(" %8.0f", s_dense / secs[4]);
    else
      std::printf(" %8s", "-");
    // The plain C recursion in its two builds, one thread.
    std::int32_t c_o3 = 0, c_fast = 0;
    const int n32 = static_cast<int>(n);
    const double s_o3 = seconds_min(reps, [&] { c_o3 = durbin_neg_o3(n32, t.data()); });
    const double s_fast = seconds_min(reps, [&] { c_fast = durbin_neg_fast(n32, t.data()); });
    agree = agree && c_o3 == counts[0] && c_fast == counts[0];
    // Entries eliminated by one count: m²/2 for each half of order m ≈ n/2.
    const double entries = static_cast<double>(n) * static_cast<double>(n) / 4.0;
    std::printf(" %7.0f%% %7.0f%% %7.0f%% %9.4f %9.4f %7.3f %7.3f %7.1f %7.3f%s\n",
                100.0 * secs[0] / (2 * secs[1]), 100.0 * secs[0] / (4 * secs[2]),
                100.0 * secs[0] / (8 * secs[3]), s_o3, s_fast, secs[0] / s_o3,
                secs[0] / s_fast, s_o3 / secs[3], 1e9 * secs[0] / entries,
                agree ? "" : "  counts differ:");
    if (!agree) {
      for (int i = 0; i < 5; ++i) std::printf(" t%d=%d", thread_counts[i], counts[i]);
      std::printf(" lev=%d dense=%d C_O3=%d C_fast=%d\n", c_lev, c_dense, c_o3, c_fast);
    }
    std::fflush(stdout);
  }

  std::printf("\nWhat the trust test costs (seconds, best of interleaved repetitions): the count "
              "as it was against dtsysv_neg,\non 1 and %d threads; the trust test alone (both "
              "halves) and its share of the count on all threads; the count\nwith pivoting "
              "against the one without, both halves, 1 thread\n", cores);
  std::printf("%-8s %6s %8s %10s %10s %7s %10s %10s %7s %9s %8s %10s %10s %7s\n", "matrix", "n",
              "count", "old_t1", "new_t1", "ratio", "old_all", "new_all", "ratio", "test us",
              "of all", "unpiv_t1", "pivoted", "ratio");
  // The prolate matrix at the middle of its spectrum (the test passes), and
  // the column of the first table at its shift (the test fails from order
  // 2000 on: generator growth of 10³ to 10⁴ against pivots of 10⁻⁴).
  for (index_t n : {2000, 4000, 8000, 16000}) {
    if (n > max_order) break;
    vec p(static_cast<std::size_t>(n));
    matrices::prolate(0.25, dvec(p));
    p[0] -= 0.5 + 1e-3;
    trust_costs("prolate", p, cores);
    vec t = column(n, 5, false);
    t[0] = 0.0123;
    trust_costs("column", t, cores);
  }
  route_costs(max_order);
  return 0;
}

// Table 3, up to max_order.
void route_costs(index_t max_order) {
  std::printf("\nRoute of the sine transform by the plan's trial, and the generator phase of a "
              "count (seconds, best of\ninterleaved repetitions) with the plan on the kernels "
              "against the route the trial took; ms_trial: making the plan\n");
  std::printf("%6s %-8s %8s %10s %10s %7s %10s %10s %7s %10s %10s %7s\n", "n", "route",
              "ms_trial", "gen_kern", "gen_trial", "ratio", "t1_kern", "t1_trial", "ratio",
              "t8_kern", "t8_trial", "ratio");
  for (index_t n : {2000, 4000, 8000, 15999, 16000, 31999, 32000}) {
    if (n > max_order) break;
    vec t = column(n, 5, false);
    t[0] = 0.0123;
    plain_count plain(n);
    double make_ms = 0;
    std::string route;
    double gen[2] = {1e300, 1e300}, t1[2] = {1e300, 1e300}, t8[2] = {1e300, 1e300};
    const int reps = n <= 8000 ? 7 : 3;
    for (int r = 0; r < reps; ++r) {
      for (int k = 0; k < 2; ++k) {
        // A fresh plan each time: the route is fixed when the plan is made.
        dst_lib::dst_finalize();
        dst_lib::route_choice = k == 0 ? dst_lib::route_rule::kernels : dst_lib::route_rule::trial;
        const double made = seconds_min(1, [&] { dst_lib::init_dst(static_cast<std::int32_t>(n)); });
        if (k == 1) {
          make_ms = 1e3 * made;
          route = dst_lib::dst_type();
          route.erase(route.find_last_not_of(' ') + 1);
        }
        gen[k] = std::min(gen[k], seconds_min(3, [&] { plain.build(t); }));
        threadsnumber::num_threads = 1;
        t1[k] = std::min(t1[k], seconds_min(1, [&] { (void)toeplitz_cauchy::dtsysv_neg(cdvec(t)); }));
        threadsnumber::num_threads = 8;
        t8[k] = std::min(t8[k], seconds_min(2, [&] { (void)toeplitz_cauchy::dtsysv_neg(cdvec(t)); }));
      }
    }
    dst_lib::route_choice = dst_lib::route_rule::trial;
    threadsnumber::num_threads = 1;
    std::printf("%6lld %-8s %8.2f %10.5f %10.5f %7.2f %10.5f %10.5f %7.2f %10.5f %10.5f %7.2f\n",
                static_cast<long long>(n), route.c_str(), make_ms, gen[0], gen[1], gen[1] / gen[0],
                t1[0], t1[1], t1[1] / t1[0], t8[0], t8[1], t8[1] / t8[0]);
    std::fflush(stdout);
  }
}
