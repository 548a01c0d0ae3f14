// The interval driver: checks, the interval's counts, the dense route, the
// solver on the widened window, the pairs picked by their numbers, the
// status; the header says why.
#include "symtoep/eigensolvers/eig_interval.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/library_lock.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/common/workspace.hpp"
#include "symtoep/eigensolvers/arnoldi_locking.hpp"
#include "symtoep/eigensolvers/shift_selection.hpp"
#include "symtoep/eigensolvers/split_lanczos.hpp"
#include "symtoep/eigensolvers/toeplitz_small.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"
#include "symtoep/toeplitz_solvers/count_plan.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace symtoep::eig_interval {

namespace {

namespace et = eigen_toep;
using clock_type = std::chrono::steady_clock;
using blas::fint;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double eps = std::numeric_limits<double>::epsilon();
// The window's margin: δ = max(margin_floor, margin_per_tol·τ)·‖T‖∞, τ the
// iteration's tolerance, at most loosest_tol (the header says why).
constexpr double margin_floor = 1e-10;
constexpr double margin_per_tol = 1000.0;
constexpr double loosest_tol = 1e-9;
// Arnoldi's default tolerance (dtsyeig's).
constexpr double arnoldi_default_tol = 2.220446049250313e-14;

double since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

std::string fmt(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

bool no_lower(double a) { return a == et::no_lower_end || a == -inf; }
bool no_upper(double b) { return b == et::no_upper_end || b == inf; }

// What the checks say of a request ("" when it is one the driver takes).
std::string check(const request& rq) {
  const index_t n = rq.t.size();
  if (n < 1) return "t must have at least one entry";
  if (n > std::numeric_limits<std::int32_t>::max())
    return "the order " + std::to_string(n) + " is above the largest supported";
  for (index_t i = 0; i < n; ++i)
    if (!std::isfinite(rq.t[i])) return "t has a non-finite entry";
  if (std::isnan(rq.a) || std::isnan(rq.b)) return "an end of the interval is NaN";
  if (rq.a == inf || rq.b == -inf || !(rq.a <= rq.b)) return "the interval [a, b) needs a <= b";
  if (rq.how == method::lanczos && n % 2 != 0)
    return "the lanczos method needs an even order, T has order " + std::to_string(n);
  if (rq.ncv && *rq.ncv < 1) return "ncv must be at least 1";
  if (rq.maxit && *rq.maxit < 0) return "maxit must be at least 0";
  if (rq.wanted && *rq.wanted < 1) return "the number of pairs wanted must be at least 1";
  if (rq.tol && !(*rq.tol > 0.0 && *rq.tol < 1.0)) return "tol must lie in (0, 1)";
  if (rq.threads < 0) return "threads must be at least 0";
  if (rq.below.has_value() != rq.count.has_value())
    return "the interval's counts are given both or neither";
  if (rq.below && (*rq.below < 0 || *rq.count < 0 || *rq.below + *rq.count > n))
    return "the interval's counts do not fit the order";
  if (rq.window_low && !(*rq.window_low <= rq.a)) return "the window's lower end lies above a";
  return "";
}

// Eigenvalues of T below x (n ≥ 4) by the call's plan; count_failed or
// count_refused when no count can be made.  `sure` (out) is false when the
// count is right to rounding only: an eigenvalue within its reach of x may
// be on either side.  A count that is only worth its cost when it is cheap
// (mode report) gives count_untrusted instead of counting again with
// pivoting, which next to an end of a smooth column's spectrum costs far
// more than the count itself.
std::int64_t below(count_plan::plan& counts, double x, bool& sure,
                   toeplitz_cauchy::on_breakdown mode = toeplitz_cauchy::on_breakdown::recount) {
  toeplitz_cauchy::count_report rep;
  const std::int64_t c = counts.below(x, mode, &rep);
  sure = !rep.within_rounding;
  return c;
}

// What a count that could not be made is about: refused, it lies within
// rounding of an eigenvalue; failed, the elimination broke down.
failure_kind uncounted(std::int64_t c) {
  return c == toeplitz_cauchy::count_refused ? failure_kind::untrusted : failure_kind::breakdown;
}

// ‖T·v − λ·v‖₂ / ‖T‖∞ (the plain 2-norm when ‖T‖∞ = 0) of each pair,
// formed on the column brought to a unit scale (no overflow or underflow
// in the products; the ratio does not change).
std::vector<double> relative_residuals(cdvec t, const std::vector<double>& values,
                                       const std::vector<double>& vectors) {
  const index_t n = t.size();
  const int e = et::detail::unit_scale_exponent(t);
  std::vector<double> ts(static_cast<std::size_t>(n)), tv(static_cast<std::size_t>(n));
  for (index_t i = 0; i < n; ++i) ts[i] = std::ldexp(t[i], -e);
  const double norm = std::fabs(et::dtsy_norminf(ts));  // t(1) itself at order 1
  std::vector<double> res(values.size());
  for (std::size_t j = 0; j < values.size(); ++j) {
    const cdvec v(vectors.data() + j * static_cast<std::size_t>(n), n);
    conv_lib::conv(ts, v, dvec(tv));
    const double lambda = std::ldexp(values[j], -e);
    double s = 0.0;
    for (index_t i = 0; i < n; ++i) {
      const double d = tv[i] - lambda * v[i];
      s += d * d;
    }
    res[j] = norm > 0.0 ? std::sqrt(s) / norm : std::sqrt(s);
  }
  return res;
}

// Eigenpairs number il … iu (from 1) of the dense T by dsyevr: none, or
// memory when the n² entries or LAPACK's work cannot be had, breakdown when
// LAPACK fails.
failure_kind dense_pairs(cdvec t, std::int64_t il, std::int64_t iu, std::vector<double>& values,
                         std::vector<double>& vectors) {
  const index_t n = t.size();
  const std::int64_t m = iu - il + 1;
  workspace<double> a;
  if (!a.allocate_uninitialized(n * n)) return failure_kind::memory;
  et::dtsy_sp2dns(static_cast<std::int32_t>(n), t, a.matrix(n, n));
  workspace<double> z, w(n);
  workspace<fint> isuppz(2 * std::max<std::int64_t>(m, 1));
  if (!z.allocate_uninitialized(n * m) || !w.ok() || !isuppz.ok()) return failure_kind::memory;
  const fint nn = static_cast<fint>(n), lo = static_cast<fint>(il), hi = static_cast<fint>(iu);
  const double zero = 0.0, abstol = 0.0;
  fint found = 0, info = 0, lwork = -1, liwork = -1, iquery = 0;
  double query = 0.0;
  dsyevr_("V", "I", "L", &nn, a.data(), &nn, &zero, &zero, &lo, &hi, &abstol, &found, w.data(),
          z.data(), &nn, isuppz.data(), &query, &lwork, &iquery, &liwork, &info, 1, 1, 1);
  if (info != 0) return failure_kind::breakdown;
  lwork = static_cast<fint>(query);
  liwork = iquery;
  workspace<double> work(lwork);
  workspace<fint> iwork(liwork);
  if (!work.ok() || !iwork.ok()) return failure_kind::memory;
  dsyevr_("V", "I", "L", &nn, a.data(), &nn, &zero, &zero, &lo, &hi, &abstol, &found, w.data(),
          z.data(), &nn, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1,
          1);
  if (info != 0 || found != m) return failure_kind::breakdown;
  values.assign(w.data(), w.data() + m);
  vectors.assign(z.data(), z.data() + n * m);
  return failure_kind::none;
}

// What one solver call gave: its pairs ascending, and how it ended.
struct run_output {
  std::vector<double> values, vectors;
  status ended = status::complete;  // complete: the solver reported nothing wrong
  failure_kind kind = failure_kind::none;
  std::string why;
};

// Pairs the solver found and left out for their residual.
void left_out(std::int32_t rejected, double bound, run_output& o) {
  o.ended = status::pairs_left_out;
  o.kind = failure_kind::left_out;
  o.why = std::to_string(rejected) +
          " eigenpair(s) found were left out: their residual stayed above the solver's bound " +
          fmt(bound);
}

// dtsyeig on (lo, hi] with room for ncv pairs.
run_output run_arnoldi(const request& rq, double lo, double hi, index_t ncv, double tol,
                       result& r) {
  const index_t n = rq.t.size();
  run_output o;
  workspace<double> vals(ncv), vecs;
  if (!vals.ok() || !vecs.allocate_uninitialized(n * ncv))
    stop(failure_kind::memory, "Error assignant memoria a l'entrar");
  std::int32_t got = 0;
  et::detail::run_dtsyeig(rq.t, lo, hi, ncv, tol, rq.maxit.value_or(static_cast<std::int32_t>(n)),
                          vecs.matrix(n, ncv), vals.view(), got, r.arnoldi, rq.progress,
                          rq.inverse, threadsnumber::checked_num_threads(rq.threads));
  const et::dtsyeig_info& info = r.arnoldi;
  ++r.runs;
  r.solves += info.solves + info.shift_attempts;
  const auto k = static_cast<std::size_t>(std::abs(got));
  o.values.assign(vals.data(), vals.data() + k);
  o.vectors.assign(vecs.data(), vecs.data() + static_cast<std::size_t>(n) * k);
  switch (info.failure) {
    case et::dtsyeig_failure::none: break;
    case et::dtsyeig_failure::no_shift:
      o.ended = status::no_shift;
      o.kind = failure_kind::no_shift;
      o.why = "no shift was accepted: every one tried lay too near an eigenvalue or gave "
              "inaccurate solves";
      return o;
    case et::dtsyeig_failure::schur_failed:
      o.ended = status::failed;
      o.kind = failure_kind::breakdown;
      o.why = "the Schur form of the Arnoldi matrix could not be computed";
      return o;
    default:
      o.ended = status::failed;
      o.kind = failure_kind::memory;
      o.why = "the Schur work arrays of the iteration could not be allocated";
      return o;
  }
  if (info.restart_limit_reached) {
    o.ended = status::restart_limit;
    o.kind = failure_kind::restart_limit;
    o.why = "the restart limit (maxit = " + std::to_string(rq.maxit.value_or(n)) +
            ") stopped the iteration after " + std::to_string(info.cycles) +
            (info.cycles == 1 ? " cycle" : " cycles");
  } else if (info.rejected > 0) {
    left_out(info.rejected, info.residual_bound, o);
  }
  return o;
}

// dtsyeig_nlanc on [lo, hi) asking for `wanted` pairs (steps: its largest
// number of steps, 0 for its own), every pair it accepted kept (room for
// as many as its steps allow; also when its Krylov spaces run out); sorted
// ascending.
run_output run_lanczos(const request& rq, double lo, double hi, std::int64_t wanted,
                       std::int64_t steps, double tol, result& r) {
  const index_t n = rq.t.size();
  run_output o;
  const std::int64_t room =
      std::min<std::int64_t>(std::max(wanted, steps > 0 ? steps : 2 * wanted + 30), n);
  workspace<double> vals(room), vecs;
  if (!vals.ok() || !vecs.allocate_uninitialized(n * room)) {
    o.ended = status::failed;
    o.kind = failure_kind::memory;
    o.why = "the eigenvector storage of " + std::to_string(wanted) +
            " pairs could not be allocated";
    return o;
  }
  const std::int32_t got =
      et::detail::run_nlanc(rq.t, lo, hi, wanted, room, tol, steps, true, vals.view(),
                            vecs.matrix(n, room), r.lanczos, rq.progress, rq.inverse,
                            threadsnumber::checked_num_threads(rq.threads));
  const et::dtsyeig_nlanc_info& info = r.lanczos;
  ++r.runs;
  r.solves += info.solves;
  using f = et::dtsyeig_nlanc_failure;
  if (got < 0) {
    o.ended = status::failed;
    o.kind = failure_kind::breakdown;
    switch (info.failure) {
      case f::no_shift:
        o.ended = status::no_shift;
        o.kind = failure_kind::no_shift;
        o.why = "no shift was accepted: every one tried lay too near an eigenvalue or gave "
                "inaccurate solves";
        break;
      case f::no_memory_1:
      case f::no_memory_2:
      case f::no_memory:
        o.kind = failure_kind::memory;
        o.why = "the Lanczos work storage could not be allocated";
        break;
      case f::symmetric_tridiagonal:
      case f::antisymmetric_tridiagonal:
        o.why = "the tridiagonal eigenproblem failed (dstevr info " +
                std::to_string(info.lapack_info) + ")";
        break;
      case f::not_finite:
        o.why = "the Lanczos coefficients are not finite: T - sigma*I is singular or its "
                "factorization broke down";
        break;
      default:
        o.kind = failure_kind::internal;
        o.why = "the split Lanczos iteration failed";
        break;
    }
    return o;
  }
  std::vector<std::size_t> order(static_cast<std::size_t>(got));
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return vals[x] < vals[y]; });
  o.values.resize(order.size());
  o.vectors.resize(order.size() * static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < order.size(); ++i) {
    o.values[i] = vals[order[i]];
    std::copy_n(vecs.data() + order[i] * static_cast<std::size_t>(n), n,
                o.vectors.begin() + static_cast<std::ptrdiff_t>(i * static_cast<std::size_t>(n)));
  }
  if (info.failure == f::exhausted) {
    o.ended = status::krylov_exhausted;
    o.kind = failure_kind::krylov_exhausted;
    o.why = "the Krylov spaces reached their largest size (" + std::to_string(info.steps) +
            " steps) before " + std::to_string(wanted) + " pairs converged";
  } else if (info.rejected > 0) {
    left_out(info.rejected, info.residual_bound, o);
  }
  return o;
}

// The pairs of `o` in [a, b) by value, the `keep` nearest `centre` of them
// (all when keep is larger), ascending.
void pairs_inside(const run_output& o, double a, double b, std::int64_t keep, double centre,
                  index_t n, result& r) {
  std::vector<std::size_t> in;
  for (std::size_t i = 0; i < o.values.size(); ++i)
    if ((no_lower(a) || a <= o.values[i]) && (no_upper(b) || o.values[i] < b)) in.push_back(i);
  if (static_cast<std::int64_t>(in.size()) > keep) {
    std::stable_sort(in.begin(), in.end(), [&](std::size_t x, std::size_t y) {
      return std::fabs(o.values[x] - centre) < std::fabs(o.values[y] - centre);
    });
    in.resize(static_cast<std::size_t>(keep));
    std::sort(in.begin(), in.end());
  }
  r.values.clear();
  r.vectors.clear();
  for (std::size_t i : in) {
    r.values.push_back(o.values[i]);
    r.vectors.insert(r.vectors.end(),
                     o.vectors.begin() + static_cast<std::ptrdiff_t>(i * static_cast<std::size_t>(n)),
                     o.vectors.begin() +
                         static_cast<std::ptrdiff_t>((i + 1) * static_cast<std::size_t>(n)));
  }
}

}  // namespace

double iteration_tol(method how, std::optional<double> tol) noexcept {
  return std::min(
      tol.value_or(how == method::lanczos ? et::lanczos_default_tol : arnoldi_default_tol),
      loosest_tol);
}

double window_margin(cdvec t, method how, std::optional<double> tol) noexcept {
  const double tau = std::max(iteration_tol(how, tol), 2.0 * eps);
  const double norm = std::fabs(et::dtsy_norminf(t));  // t(1) itself at order 1
  return std::max(margin_floor, margin_per_tol * tau) * (norm > 0.0 ? norm : 1.0);
}

std::int32_t ncv_for(std::int64_t count, std::int64_t n) noexcept {
  const std::int64_t k = std::max<std::int64_t>(count, 1);
  const std::int64_t want = std::max((5 * k + 1) / 2, k + 40);
  return static_cast<std::int32_t>(std::min(want, n));
}

const char* status_name(status s) noexcept {
  switch (s) {
    case status::complete: return "complete";
    case status::restart_limit: return "restart limit";
    case status::pairs_left_out: return "pairs left out";
    case status::short_of_count: return "short of the count";
    case status::no_shift: return "no shift";
    case status::krylov_exhausted: return "Krylov spaces exhausted";
    case status::failed: return "failed";
    case status::bad_argument: return "bad argument";
  }
  return "failed";
}

selection select_pairs(const std::vector<double>& values, const std::vector<double>& residuals,
                       double left, double right, std::int64_t n_below, std::int64_t n_in,
                       double delta, const std::optional<window_counts>& counts) {
  selection sel;
  const std::size_t m = values.size();
  // The residuals' 2-norm, scaled by the largest: absolute residuals of a
  // matrix of norm 1e170 and above square to infinity.
  double big = 0;
  for (double r : residuals) big = std::max(big, std::fabs(r));
  double block = big;
  if (big > 0 && std::isfinite(big)) {
    double sum = 0;
    for (double r : residuals) sum += (r / big) * (r / big);
    block = big * std::sqrt(sum);
  }
  if (!(block <= 0.5 * delta)) {
    sel.reason = "the residuals (2-norm " + fmt(block) + ") exceed half the margin " + fmt(delta);
    return sel;
  }
  if (!counts) {
    for (double v : values)
      if (std::fabs(v - left) < delta || std::fabs(v - right) < delta) {
        sel.what = selection::verdict::need_counts;
        return sel;
      }
    const auto lo = std::lower_bound(values.begin(), values.end(), left);
    const auto hi = std::lower_bound(values.begin(), values.end(), right);
    const auto inside = static_cast<std::int64_t>(hi - lo);
    if (inside != n_in) {
      sel.reason = "found " + std::to_string(inside) + " of the " + std::to_string(n_in) +
                   " eigenvalues";
      return sel;
    }
    sel.what = selection::verdict::keep;
    sel.first = static_cast<std::size_t>(lo - values.begin());
    sel.count = static_cast<std::size_t>(inside);
    sel.first_index = n_below + 1;
    return sel;
  }
  if (static_cast<std::int64_t>(m) != counts->inside) {
    sel.reason = "the solver returned " + std::to_string(m) + " pairs, the window holds " +
                 std::to_string(counts->inside);
    return sel;
  }
  // Pair k (0-based) is eigenvalue number counts->below + k + 1.
  const std::int64_t lo = std::max<std::int64_t>(n_below + 1, counts->below + 1);
  const std::int64_t hi = std::min<std::int64_t>(n_below + n_in, counts->below + counts->inside);
  if (hi - lo + 1 != n_in) {
    sel.reason = "the window's counts (" + std::to_string(counts->below) + " below, " +
                 std::to_string(counts->inside) + " inside) do not cover the interval";
    return sel;
  }
  sel.what = selection::verdict::keep;
  sel.first = static_cast<std::size_t>(lo - counts->below - 1);
  sel.count = static_cast<std::size_t>(n_in);
  sel.first_index = lo;
  return sel;
}

namespace {

// The counts at the ends that could not tell a side.  A count at x is
// exact for a matrix within its backward error of T; where it says it is
// right to rounding only (within_rounding), an eigenvalue within its reach
// ρ of x — about 2⁻⁴² of the scaled matrix, taken as 2⁻⁴⁰·‖T‖∞ — may be on
// either side, and a multiple eigenvalue there may come out split.  Such a
// count, and no other, is settled from the window's values (the window's
// counts, made δ away from the ends, number them; each lies within its
// error of its own eigenvalue): a value within ρ of x and farther than its
// error from it lies on its side; the other values keep the count's
// verdict.  A numerical cluster (values within their errors of each other)
// is not resolved value by value: it lies on one side when all of it does,
// else each member takes the count's verdict; and a cluster the cut would
// then split goes whole, to the side that holds most of it.  A sure count
// is never changed: a Krylov space cannot resolve a cluster of eigenvalues
// within rounding of each other, and its values there are not one per
// eigenvalue in order.  `sel` (kept with the window's counts `wc`) is made
// again when a count changed; returns the ends whose count changed so (0,
// 1 or 2) and sets below_a, below_b to the counts used.
std::int32_t settle_ends(const std::vector<double>& values, const std::vector<double>& absolute,
                         double a, double b, bool settle_a, bool settle_b, double delta,
                         double norm, const window_counts& wc, std::int64_t& below_a,
                         std::int64_t& below_b, selection& sel) {
  const auto m = static_cast<std::int64_t>(values.size());
  const double reach = std::min(delta, 0x1p-40 * norm);
  auto err = [&](std::int64_t j, double x) {
    return absolute[j] + 4.0 * eps * std::max(std::fabs(x), norm);
  };
  // The number of window values below the cut at x (now `cut` eigenvalues
  // below it); −1 when no value lies within δ of x (the count stands).
  auto settle = [&](double x, std::int64_t cut) -> std::int64_t {
    std::int64_t first = m, last = -1;
    for (std::int64_t j = 0; j < m; ++j)
      if (std::fabs(values[j] - x) < delta) {
        first = std::min(first, j);
        last = std::max(last, j);
      }
    if (last < 0) return -1;
    // The count's verdict (window index j is eigenvalue wc.below + j + 1).
    std::vector<bool> below(static_cast<std::size_t>(m), false);
    for (std::int64_t j = first; j <= last; ++j) below[j] = wc.below + j + 1 <= cut;
    for (std::int64_t j = first; j <= last;) {
      std::int64_t e = j;
      while (e + 1 <= last && values[e + 1] - values[e] <= err(e, x) + err(e + 1, x)) ++e;
      // Values j … e: one cluster.  Within the count's reach and clear of
      // x by their errors, all of them on one side: that side.
      bool all_below = true, all_above = true, near = false;
      for (std::int64_t i = j; i <= e; ++i) {
        const double ei = err(i, x);
        all_below = all_below && values[i] < x - ei;
        all_above = all_above && values[i] > x + ei;
        near = near || std::fabs(values[i] - x) <= reach + ei;
      }
      if (near && (all_below || all_above))
        for (std::int64_t i = j; i <= e; ++i) below[i] = all_below;
      // A cluster the cut splits goes whole.
      std::int64_t under = 0;
      for (std::int64_t i = j; i <= e; ++i) under += below[i] ? 1 : 0;
      const std::int64_t size = e - j + 1;
      if (under > 0 && under < size)
        for (std::int64_t i = j; i <= e; ++i) below[i] = 2 * under >= size;
      j = e + 1;
    }
    std::int64_t count = first;
    for (std::int64_t j = first; j <= last; ++j) count += below[j] ? 1 : 0;
    return count;
  };
  std::int32_t changed = 0;
  if (settle_a) {
    const std::int64_t c = settle(a, below_a);
    if (c >= 0 && wc.below + c != below_a) {
      below_a = wc.below + c;
      ++changed;
    }
  }
  if (settle_b) {
    const std::int64_t c = settle(b, below_b);
    if (c >= 0 && wc.below + c != below_b) {
      below_b = wc.below + c;
      ++changed;
    }
  }
  if (changed > 0)
    sel = select_pairs(values, absolute, a, b, below_a, below_b - below_a, delta, wc);
  return changed;
}

}  // namespace

result solve(const request& rq) {
  result r;
  const std::string bad = check(rq);
  if (!bad.empty()) {
    r.what = status::bad_argument;
    r.kind = failure_kind::argument;
    r.message = bad;
    return r;
  }
  const library_guard hold;  // the random stream is the call's
  const random_stream stream(rq.seed);
  const index_t n = rq.t.size();
  const double a = rq.a, b = rq.b;
  const bool lower = !no_lower(a), upper = !no_upper(b);
  const double tol = iteration_tol(rq.how, rq.tol);
  const double norm = std::fabs(et::dtsy_norminf(rq.t));  // t(1) itself at order 1
  const double delta = window_margin(rq.t, rq.how, tol);
  r.margin = delta;

  // The interval's count, from two counts (dense ones below order 4).
  auto t0 = clock_type::now();
  std::vector<double> tiny;  // the dense spectrum of orders 1 to 3
  failure_kind tiny_failure = failure_kind::none;
  if (n < 4) {
    std::vector<double> v;
    tiny_failure = dense_pairs(rq.t, 1, n, tiny, v);
  }
  // sure: whether the count said it could tell the side of every
  // eigenvalue (the dense spectrum of orders 1 to 3 always does).
  bool sure = true;
  // The counts of the call from one plan, on the call's threads.
  std::optional<count_plan::plan> counts;
  const std::function<std::int64_t(double)> count_at = [&](double x) -> std::int64_t {
    ++r.counts;
    sure = true;
    if (n < 4) return std::lower_bound(tiny.begin(), tiny.end(), x) - tiny.begin();
    if (!counts) counts.emplace(rq.t, threadsnumber::checked_num_threads(rq.threads));
    return below(*counts, x, sure);
  };
  const bool given = rq.below.has_value();
  std::int64_t below_a = given ? *rq.below : lower ? count_at(a) : 0;
  const bool sure_a = given || !lower || sure;
  std::int64_t below_b = given ? *rq.below + *rq.count : !upper ? n : below_a < 0 ? -1 : count_at(b);
  const bool sure_b = given || !upper || sure;
  r.time_counts = since(t0);
  if (below_a < 0 || below_b < 0) {
    const std::int64_t c = below_a < 0 ? below_a : below_b;
    r.what = status::failed;
    r.kind = uncounted(c);
    r.message = "no eigenvalue count could be made at " + fmt(below_a < 0 ? a : b) +
                (c == toeplitz_cauchy::count_refused
                     ? ": it lies within rounding of an eigenvalue, for the accuracy the "
                       "counts reach there"
                     : ": the elimination broke down also with pivoting");
    return r;
  }
  if (below_b < below_a) {
    r.what = status::failed;
    r.kind = failure_kind::untrusted;
    r.message = "the counts disagree: " + std::to_string(below_a) + " eigenvalues below " +
                fmt(a) + ", " + std::to_string(below_b) + " below " + fmt(b);
    return r;
  }
  r.below = below_a;
  r.count = below_b - below_a;
  const std::int64_t k = r.count;
  const std::int64_t wanted = std::min(rq.wanted.value_or(k), k);
  const bool numbered = wanted == k;  // all of the count: the pairs are numbered
  r.used = rq.how == method::lanczos ? route::lanczos : route::arnoldi;
  if (k == 0) {
    r.what = status::complete;
    return r;
  }

  // The window (a − δ, b + δ) and its counts, made when the numbers need
  // them (a value within δ of an end) or for the dense route.  Made after
  // a solve, each count is taken in the window's margin at a point clear
  // of every value the solver returned, and the values beyond that point
  // are numbered from it: a count at the window's very end, within
  // rounding of an eigenvalue the solver did or did not return, failed
  // requests whose pairs had all been found (ends δ above an eigenvalue of
  // laplace:100: "found 4 of the 4 …: the solver returned 6 pairs, the
  // window holds 5").
  double lo = !lower          ? et::no_lower_end
              : rq.window_low ? std::min(*rq.window_low, a - delta)
                              : a - delta;
  double hi = upper ? b + delta : et::no_upper_end;
  struct cut_counts {
    bool by_values = false;     // the points chosen clear of the values
    double x_lo = 0, x_hi = 0;  // where the counts were made
    std::int64_t lo = 0, hi = 0;
  };
  std::optional<cut_counts> cuts;
  std::optional<window_counts> wc;
  // The window's counts for the solver's values v (ascending): values
  // below x_lo are the eigenvalues just below it, values above x_hi those
  // just above it.
  auto derive = [&](const std::vector<double>& v) {
    std::int64_t v_lo = 0, v_hi = 0;
    if (cuts->by_values) {
      if (lower) v_lo = std::lower_bound(v.begin(), v.end(), cuts->x_lo) - v.begin();
      if (upper) v_hi = v.end() - std::upper_bound(v.begin(), v.end(), cuts->x_hi);
    }
    wc = window_counts{cuts->lo - v_lo, cuts->hi - cuts->lo + v_lo + v_hi};
  };
  // Of nine points from `from` to `to`, the one farthest from every value.
  auto clear_point = [](const std::vector<double>& v, double from, double to) {
    double best = from, room = -1.0;
    for (int i = 0; i <= 8; ++i) {
      const double x = from + (to - from) * (static_cast<double>(i) / 8.0);
      const auto it = std::lower_bound(v.begin(), v.end(), x);
      double d = inf;
      if (it != v.end()) d = std::min(d, *it - x);
      if (it != v.begin()) d = std::min(d, x - *std::prev(it));
      if (d > room) {
        room = d;
        best = x;
      }
    }
    return best;
  };
  const std::vector<double> no_values;
  auto make_counts = [&](const std::vector<double>* v) -> bool {
    if (!cuts) {
      const auto c0 = clock_type::now();
      cut_counts c;
      c.by_values = v != nullptr;
      c.x_lo = lo;
      c.x_hi = hi;
      // Never at the window's very end: an eigenvalue there (an end δ or
      // δ/2 from one) may or may not have come back from the solver, and
      // the count there may put it on either side.
      if (v != nullptr) {
        if (lower) c.x_lo = clear_point(*v, lo + 0.0625 * delta, lo + 0.5 * delta);
        if (upper) c.x_hi = clear_point(*v, hi - 0.5 * delta, hi - 0.0625 * delta);
      }
      c.lo = lower ? count_at(c.x_lo) : 0;
      c.hi = c.lo < 0 ? -1 : upper ? count_at(c.x_hi) : n;
      r.time_counts += since(c0);
      if (c.lo < 0 || c.hi < c.lo) return false;
      cuts = c;
    }
    derive(v != nullptr ? *v : no_values);
    return true;
  };

  // The Krylov dimension (Arnoldi) or steps (Lanczos) the request needs,
  // and whether that would be the whole space: then the dense route.  T =
  // c·I is answered exactly by the solvers themselves.
  const std::int32_t ncv = rq.ncv ? static_cast<std::int32_t>(std::min<std::int64_t>(*rq.ncv, n))
                                  : ncv_for(wanted, n);
  const bool whole = n < 4 || (!et::detail::multiple_of_identity(rq.t) &&
                               (rq.how == method::arnoldi ? ncv >= n : 2 * wanted + 30 >= n / 2));
  run_output o;
  bool dense = false;
  if (whole && make_counts(nullptr)) {
    t0 = clock_type::now();
    dense = wc->inside == 0 || dense_pairs(rq.t, wc->below + 1, wc->below + wc->inside,
                                           o.values, o.vectors) == failure_kind::none;
    r.time_solver = since(t0);
    if (dense) r.used = route::dense;
  }
  if (!dense && n < 4) {
    r.what = status::failed;
    r.kind = tiny_failure != failure_kind::none ? tiny_failure : failure_kind::breakdown;
    r.message = "the dense eigensolver failed";
    return r;
  }

  // A half line: the solvers take their shift from the middle of the
  // interval's part inside the spectrum's range, whose missing end can lie
  // far beyond the spectrum (a random column's symbol reaches 3.5 times
  // past its extreme eigenvalue: the shift 42 beyond it, 90 solves a
  // pair).  Where that bound is loose, counts bring the missing end near
  // the spectrum: one count an eighth of the way in (an eigenvalue there:
  // the bound is tight enough and the solvers' own range stays, whose
  // shift may lie just beyond the spectrum: inside the bottom of (2, −1)
  // no shift is conditioned well enough), then bisection while that side
  // surely holds nothing, until the bracket is an eighth of what is left;
  // the window then stops δ beyond the last point known to hold nothing.
  // These counts give up rather than count again with pivoting (slow next
  // to the spectrum's end of a smooth column).
  if (!dense && lower != upper) {
    const auto c0 = clock_type::now();
    double range_lo = 0, range_hi = 0;
    et::detail::spectrum_range(rq.t, range_lo, range_hi);
    // Nothing beyond x on the missing side, by a count sure of it; a count
    // that would need its slow second method tells nothing.
    auto empty_beyond = [&](double x) {
      ++r.counts;
      bool sure_here = true;
      if (!counts) counts.emplace(rq.t, threadsnumber::checked_num_threads(rq.threads));
      const std::int64_t c = below(*counts, x, sure_here, toeplitz_cauchy::on_breakdown::report);
      return sure_here && c == (lower ? n : 0);
    };
    double out = lower ? range_hi : range_lo;  // nothing beyond: a bound
    double in = lower ? std::max(a, range_lo) : std::min(b, range_hi);
    if (std::isfinite(out) && std::isfinite(in) && (lower ? in < out : out < in)) {
      const double probe = out + (in - out) / 8.0;
      if (empty_beyond(probe)) {
        out = probe;
        for (int step = 0; step < 8 && std::fabs(in - out) > std::fabs(probe - in) / 8.0;
             ++step) {
          const double mid = std::midpoint(in, out);
          if (empty_beyond(mid))
            out = mid;
          else
            in = mid;
        }
        if (lower)
          hi = out + delta;
        else
          lo = out - delta;
      }
    }
    r.time_counts += since(c0);
  }

  // The solver on the window, its pairs numbered by the interval's counts
  // or, when a value lies within δ of an end, by the window's own.
  auto run = [&](std::int64_t pairs, std::int64_t steps) {
    const auto s0 = clock_type::now();
    run_output out;
    if (rq.how == method::lanczos) {
      out = run_lanczos(rq, lo, hi, pairs, steps, tol, r);
    } else {
      const index_t dim = rq.ncv ? ncv : ncv_for(pairs, n);
      r.ncv = static_cast<std::int32_t>(dim);
      out = run_arnoldi(rq, lo, hi, dim, tol, r);
    }
    r.time_solver += since(s0);
    return out;
  };
  std::vector<double> residuals, absolute;
  selection sel;
  bool window_uncounted = false;
  auto pick = [&] {
    const auto r0 = clock_type::now();
    residuals = relative_residuals(rq.t, o.values, o.vectors);
    r.time_residuals += since(r0);
    absolute = residuals;
    for (double& x : absolute) x *= norm > 0.0 ? norm : 1.0;
    if (cuts) derive(o.values);
    sel = select_pairs(o.values, absolute, a, b, below_a, k, delta, wc);
    if (sel.what == selection::verdict::need_counts) {
      if (!make_counts(&o.values)) {
        sel.what = selection::verdict::fail;
        sel.reason = "the window's eigenvalues could not be counted";
        window_uncounted = true;
        return;
      }
      sel = select_pairs(o.values, absolute, a, b, below_a, k, delta, wc);
    }
  };
  std::int64_t asked = wanted;
  if (!dense) o = run(asked, 0);
  if (numbered) {
    pick();
    // No shift inside the window was conditioned well enough: next to an
    // end of a smooth column's spectrum the gaps shrink with the square of
    // the distance (laplace:4000 on [0, 1e-5): every shift within 2e-6 of
    // an eigenvalue).  Once more on the window reaching to that end of the
    // spectrum (a half line's end brought in above included), whose last
    // shift lies beyond it (shift_selection), when that adds no more
    // eigenvalues than the interval holds.
    if (!dense && o.ended == status::no_shift && std::min(below_a, n - below_b) <= k) {
      const bool low_side = below_a <= n - below_b;
      double& end = low_side ? lo : hi;
      const double missing = low_side ? et::no_lower_end : et::no_upper_end;
      if (end != missing) {
        end = missing;
        cuts.reset();
        wc.reset();
        if (make_counts(nullptr)) {
          asked = wc->inside;
          o = run(asked, 0);
          pick();
        }
      }
    }
    // Asked for too few (the window holds neighbours of the interval):
    // once more, asking for all the window holds.  Arnoldi's own counts
    // may say so where no value came back near an end (a cluster within δ
    // beyond an end, more than its Krylov space could return: none came
    // back at all).
    if (!dense && sel.what != selection::verdict::keep && !wc && rq.how == method::arnoldi &&
        !rq.ncv && r.arnoldi.counted > asked)
      make_counts(&o.values);
    if (!dense && sel.what != selection::verdict::keep && wc && wc->inside > asked &&
        static_cast<std::int64_t>(o.values.size()) != wc->inside && wc->inside <= n &&
        o.ended != status::no_shift && o.ended != status::failed) {
      asked = wc->inside;
      // A Krylov space of the whole order: densely, as at the start.
      run_output whole_space;
      const auto d0 = clock_type::now();
      if (rq.how == method::arnoldi && !rq.ncv && ncv_for(asked, n) >= n &&
          dense_pairs(rq.t, wc->below + 1, wc->below + wc->inside, whole_space.values,
                      whole_space.vectors) == failure_kind::none) {
        r.time_solver += since(d0);
        o = std::move(whole_space);
        dense = true;
        r.used = route::dense;
      } else {
        o = run(asked, 0);
      }
      pick();
    }
    // Lanczos whose Krylov spaces ran out: once more with twice the steps.
    if (!dense && sel.what != selection::verdict::keep && o.ended == status::krylov_exhausted &&
        r.lanczos.steps < n / 2) {
      o = run(asked, 2 * std::int64_t{r.lanczos.steps});
      pick();
    }
  }
  if (numbered && sel.what == selection::verdict::keep) {
    // T = c·I is counted exactly (nothing below c), its copies of c too.
    if (wc && !et::detail::multiple_of_identity(rq.t) && !(sure_a && sure_b)) {
      r.ends_settled = settle_ends(o.values, absolute, a, b, !sure_a, !sure_b, delta, norm, *wc,
                                   below_a, below_b, sel);
      r.below = below_a;
      r.count = below_b - below_a;
    }
    if (sel.what == selection::verdict::keep) {
      const auto first = static_cast<std::ptrdiff_t>(sel.first);
      const auto count = static_cast<std::ptrdiff_t>(sel.count);
      r.values.assign(o.values.begin() + first, o.values.begin() + first + count);
      r.vectors.assign(o.vectors.begin() + first * static_cast<std::ptrdiff_t>(n),
                       o.vectors.begin() + (first + count) * static_cast<std::ptrdiff_t>(n));
      r.residuals.assign(residuals.begin() + first, residuals.begin() + first + count);
      r.first_index = sel.first_index;
      r.what = status::complete;
      return r;
    }
  }

  // Not every pair asked for, or fewer asked for than the interval holds:
  // the solver's pairs in [a, b), by value.
  const double centre = dense ? std::midpoint(o.values.front(), o.values.back())
                        : rq.how == method::lanczos ? r.lanczos.sigma
                                                    : r.arnoldi.sigma;
  pairs_inside(o, a, b, wanted, std::isnan(centre) ? 0.0 : centre, n, r);
  const auto r0 = clock_type::now();
  r.residuals = relative_residuals(rq.t, r.values, r.vectors);
  r.time_residuals += since(r0);
  const auto got = static_cast<std::int64_t>(r.values.size());
  if (!numbered && got >= wanted && o.ended == status::complete) {
    r.what = status::complete;
    return r;
  }
  r.what = o.ended == status::complete ? status::short_of_count : o.ended;
  r.kind = o.ended != status::complete ? o.kind
           : window_uncounted         ? failure_kind::untrusted
                                      : failure_kind::short_of_count;
  std::string why = o.why;
  if (why.empty()) {
    if (rq.how == method::arnoldi && rq.ncv && *rq.ncv < k)
      why = "the interval holds " + std::to_string(k) + " eigenvalues, more than ncv = " +
            std::to_string(*rq.ncv) + " can return";
    else if (numbered && !sel.reason.empty())
      why = sel.reason;
  }
  r.message = "found " + std::to_string(got) + " of the " + std::to_string(wanted) +
              (numbered ? " eigenvalues of the interval" : " pairs wanted") +
              (why.empty() ? "" : ": " + why);
  return r;
}

}  // namespace symtoep::eig_interval
