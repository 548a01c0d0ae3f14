#include "piece.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <numeric>
#include <stdexcept>

#include "blas_start.hpp"
#include "eig_support.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/slicing/ll_intervals.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"
#include "text.hpp"
#include "timing.hpp"

namespace symtoep_mpi {

namespace {

namespace et = symtoep::eigen_toep;
namespace ll = symtoep::ll_intervals;
using symtoep_apps::clock_type;
using symtoep_apps::exact_text;

// What one eigensolver call returned, ascending.
struct run_output {
  std::vector<double> values;
  std::vector<double> vectors;  // n × values.size(), column-major
  std::string failure;          // the solver's own failure, in plain words
  std::string lines;            // the library's lines
  std::int64_t solves = 0;
};

// dtsyeig on (lo, hi], room for ncv pairs.
run_output run_arnoldi(const std::vector<double>& t, double lo, double hi, std::int32_t ncv,
                       const solve_settings& s) {
  const auto n = static_cast<std::int64_t>(t.size());
  run_output out;
  std::vector<double> vals(static_cast<std::size_t>(ncv));
  std::vector<double> vecs(static_cast<std::size_t>(n) * static_cast<std::size_t>(ncv));
  std::int32_t got = 0;
  symtoep_apps::gather_lines(out.lines, [&] {
    et::dtsyeig(static_cast<std::int32_t>(n), t, lo, hi, symtoep::dmat(vecs, n, ncv), vals, got,
                s.tol, ncv, s.maxit);
  });
  const et::dtsyeig_info& info = et::dtsyeig_last_info();
  out.solves = info.solves + info.shift_attempts;
  // A shift was accepted but the cycles ran out: the restart limit (with
  // no pair found, n_autov cannot carry the sign that tells it).
  if (info.rejected > 0)
    out.failure = std::to_string(info.rejected) +
                  " eigenpair(s) were left out: residual above the solver's bound";
  else if (got < 0 || (!std::isnan(info.sigma) && !info.finished && out.lines.empty()))
    out.failure = "the restart limit stopped the iteration (" + std::to_string(info.cycles) +
                  " cycles)";
  else if (out.lines.find("Suitable eigenvalue shift") != std::string::npos)
    out.failure = "no shift was accepted";
  else if (got == 0 && !out.lines.empty())
    out.failure = "the solver failed: " + symtoep_apps::split_lines(out.lines).front();
  const auto k = static_cast<std::size_t>(std::abs(got));
  out.values.assign(vals.begin(), vals.begin() + static_cast<std::ptrdiff_t>(k));
  vecs.resize(static_cast<std::size_t>(n) * k);
  out.vectors = std::move(vecs);
  return out;
}

// The split Lanczos solver's default tolerance.  Its estimate is relative
// to the largest Ritz value of (T − σI)⁻¹, not to ‖T‖: 1e-12 left residuals
// up to 2e-12·‖T‖ on the (2, −1) matrix of order 500, 1e-13 keeps them
// below 4e-13 for about 1% more steps.
constexpr double lanczos_tol = 1e-13;

// dtsyeig_nlanc on [lo, hi) asking for `wanted` pairs; sorted ascending.
run_output run_lanczos(const std::vector<double>& t, double lo, double hi, std::int32_t wanted,
                       const solve_settings& s) {
  const auto n = static_cast<std::int64_t>(t.size());
  run_output out;
  const auto cap = static_cast<std::size_t>(std::max(wanted, 1));
  std::vector<double> vals(cap);
  std::vector<double> vecs(static_cast<std::size_t>(n) * cap);
  std::int32_t got = 0;
  symtoep_apps::gather_lines(out.lines, [&] {
    got = et::dtsyeig_nlanc(static_cast<std::int32_t>(n), t, lo, hi, wanted, s.tol.value_or(lanczos_tol),
                            vals, symtoep::dmat(vecs.data(), n, static_cast<std::int64_t>(cap)));
  });
  const et::dtsyeig_nlanc_info& info = et::dtsyeig_nlanc_last_info();
  out.solves = info.solves;
  if (got < 0) {
    out.failure = out.lines.find("Restart needed") != std::string::npos
                      ? "the Krylov spaces reached their largest size first"
                      : "the solver failed with status " + std::to_string(got);
    return out;
  }
  // The pairs that came back are right; the piece fails unless the ones it
  // needs are among them (the selection tells).
  if (info.rejected > 0)
    out.failure = std::to_string(info.rejected) +
                  " eigenpair(s) were left out: residual above the solver's bound";
  std::vector<std::size_t> order(static_cast<std::size_t>(got));
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return vals[x] < vals[y]; });
  out.values.resize(order.size());
  out.vectors.resize(order.size() * static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < order.size(); ++i) {
    out.values[i] = vals[order[i]];
    std::copy_n(vecs.begin() + static_cast<std::ptrdiff_t>(order[i] * static_cast<std::size_t>(n)),
                n, out.vectors.begin() + static_cast<std::ptrdiff_t>(i * static_cast<std::size_t>(n)));
  }
  return out;
}

// The halves of p (one count at the midpoint), or p with a moved window.
std::vector<piece> retry_pieces(const std::vector<double>& t, const piece& p, double delta,
                                piece_result& r) {
  const double mid = (p.left + p.right) * 0.5;
  std::vector<piece> out;
  if (p.n_in >= 2 && p.left < mid && mid < p.right && p.right - p.left > 2 * delta) {
    const auto n = static_cast<std::int64_t>(t.size());
    // A count that contradicts the piece's own (a count that broke down)
    // is held to them, so that the halves keep the piece's total.
    const std::int64_t c =
        std::clamp<std::int64_t>(count_below(t, mid), p.n_below, p.n_below + p.n_in);
    ++r.counts;
    // The halves through the interval list and its serialized form, as
    // they travel to the process that takes them.
    ll::interval_node head{};
    ll::ll_init(head, p.left, p.right, p.n_in, p.n_below, p.n_above);
    ll::ll_split_node(head, 1, static_cast<std::int32_t>(c), static_cast<std::int32_t>(n - c));
    std::vector<double> flat(static_cast<std::size_t>(std::max(0, ll::ll_serialize_mem(head))));
    ll::ll_serialize(head, flat);
    ll::ll_finalize(head);
    for (std::size_t k = 0; k + 5 <= flat.size(); k += 5) {
      piece h;
      h.parent = p.id;
      h.from = origin::half;
      h.left = flat[k];
      h.right = flat[k + 1];
      h.n_in = static_cast<std::int32_t>(flat[k + 2]);
      h.n_below = static_cast<std::int32_t>(flat[k + 3]);
      h.n_above = static_cast<std::int32_t>(flat[k + 4]);
      out.push_back(h);
    }
  } else {
    piece m = p;
    m.id = 0;
    m.parent = p.id;
    m.from = origin::moved;
    out.push_back(m);
  }
  return out;
}

}  // namespace

std::int64_t count_below(const std::vector<double>& t, double sigma) {
  // The library subtracts the shift after scaling the column, and counts a
  // half that breaks down again with pivoting.
  const std::int32_t c = symtoep::toeplitz_cauchy::dtsysv_neg_below(t, sigma);
  if (c < 0) throw std::runtime_error("no eigenvalue count could be made at " + exact_text(sigma));
  return c;
}

std::string vectors_file_name(std::int32_t id) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "piece_%04d.npy", id);
  return buf;
}

selection select_pairs(const std::vector<double>& values, const std::vector<double>& residuals,
                       const piece& p, double delta, const std::optional<window_counts>& counts) {
  selection sel;
  const std::size_t m = values.size();
  double block = 0;
  for (double r : residuals) block += r * r;
  block = std::sqrt(block);
  if (!(block <= 0.5 * delta)) {
    sel.reason = "the residuals (2-norm " + exact_text(block) + ") exceed half the margin " + exact_text(delta);
    return sel;
  }
  if (!counts) {
    for (double v : values)
      if (std::fabs(v - p.left) < delta || std::fabs(v - p.right) < delta) {
        sel.what = selection::verdict::need_counts;
        return sel;
      }
    const auto lo = std::lower_bound(values.begin(), values.end(), p.left);
    const auto hi = std::lower_bound(values.begin(), values.end(), p.right);
    const auto inside = static_cast<std::size_t>(hi - lo);
    if (inside != static_cast<std::size_t>(p.n_in)) {
      sel.reason = "found " + std::to_string(inside) + " of the " + std::to_string(p.n_in) +
                   " eigenvalues of the piece";
      return sel;
    }
    sel.what = selection::verdict::keep;
    sel.first = static_cast<std::size_t>(lo - values.begin());
    sel.count = inside;
    sel.first_index = std::int64_t{p.n_below} + 1;
    return sel;
  }
  if (static_cast<std::int64_t>(m) != counts->inside) {
    sel.reason = "the solver returned " + std::to_string(m) + " pairs, the window holds " +
                 std::to_string(counts->inside);
    return sel;
  }
  // Pair k (0-based) is eigenvalue number counts->below + k + 1.
  const std::int64_t lo = std::max<std::int64_t>(p.n_below + 1, counts->below + 1);
  const std::int64_t hi =
      std::min<std::int64_t>(std::int64_t{p.n_below} + p.n_in, counts->below + counts->inside);
  if (hi - lo + 1 != p.n_in) {
    sel.reason = "the window's counts (" + std::to_string(counts->below) + " below, " +
                 std::to_string(counts->inside) + " inside) do not cover the piece";
    return sel;
  }
  sel.what = selection::verdict::keep;
  sel.first = static_cast<std::size_t>(lo - counts->below - 1);
  sel.count = static_cast<std::size_t>(p.n_in);
  sel.first_index = lo;
  return sel;
}

piece_result solve_piece(const std::vector<double>& t, const piece& p, const solve_settings& s) {
  const auto t0 = clock_type::now();
  const auto n = static_cast<std::int64_t>(t.size());
  const double norm = et::dtsy_norminf(t);
  const double delta = margin_factor * (norm > 0 ? norm : 1.0);
  const bool lanczos = s.method == "lanczos";
  piece_result r;
  r.id = p.id;
  try {
    symtoep_apps::reserve_blas_buffer();  // in the thread that solves
    symtoep::random_seed(s.seed * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(p.id));
    double lo = p.left - delta;
    const double hi = p.right + delta;
    if (p.from == origin::moved)
      lo -= std::max(p.right - p.left, 0x1.0p-16 * (norm > 0 ? norm : 1.0));

    std::optional<window_counts> wc;
    auto make_counts = [&] {
      window_counts c;
      c.below = count_below(t, lo);
      c.inside = count_below(t, hi) - c.below;
      r.counts += 2;
      wc = c;
    };
    if (p.from == origin::moved) make_counts();

    // Pairs wanted (lanczos) or room (arnoldi) from the window's count.
    auto solve = [&](std::int64_t k) {
      ++r.runs;
      run_output o;
      if (lanczos) {
        o = run_lanczos(t, lo, hi, static_cast<std::int32_t>(k), s);
      } else {
        const std::int64_t ncv = s.ncv ? *s.ncv : std::min<std::int64_t>(n, 2 * k + 40);
        o = run_arnoldi(t, lo, hi, static_cast<std::int32_t>(std::min<std::int64_t>(ncv, n)), s);
      }
      r.solves += o.solves;
      return o;
    };

    selection sel;
    std::vector<double> abs_res;
    run_output o;
    std::string failure;
    if (s.fail_piece == p.id && p.from == origin::sliced) {
      failure = "injected fault (--fail-piece)";
    } else {
      auto pick = [&] {
        abs_res = symtoep_apps::relative_residuals(t, o.values.data(), o.vectors.data(),
                                                   static_cast<std::int64_t>(o.values.size()));
        for (double& x : abs_res) x *= norm > 0 ? norm : 1.0;
        sel = select_pairs(o.values, abs_res, p, delta, wc);
        if (sel.what == selection::verdict::need_counts) {
          make_counts();
          sel = select_pairs(o.values, abs_res, p, delta, wc);
        }
      };
      o = solve(wc ? wc->inside : p.n_in);
      pick();
      // Asked for too few (the window holds neighbours of the piece):
      // once more, asking for all the window holds.
      if (sel.what != selection::verdict::keep && wc &&
          static_cast<std::int64_t>(o.values.size()) != wc->inside && wc->inside > 0 &&
          wc->inside <= n) {
        o = solve(wc->inside);
        pick();
      }
      if (sel.what != selection::verdict::keep) {
        failure = !o.failure.empty() ? o.failure + " (" + sel.reason + ")" : sel.reason;
      } else {
        double worst = 0;
        for (std::size_t k = sel.first; k < sel.first + sel.count; ++k)
          worst = std::max(worst, abs_res[k]);
        worst /= norm > 0 ? norm : 1.0;
        if (worst > s.residual_limit)
          failure = "a relative residual of " + exact_text(worst) + " is above the limit " +
                    exact_text(s.residual_limit);
      }
    }

    if (failure.empty()) {
      r.ok = true;
      r.first_index = sel.first_index;
      const auto first = static_cast<std::ptrdiff_t>(sel.first);
      const auto count = static_cast<std::ptrdiff_t>(sel.count);
      r.values.assign(o.values.begin() + first, o.values.begin() + first + count);
      r.residuals.assign(abs_res.begin() + first, abs_res.begin() + first + count);
      for (double& x : r.residuals) x /= norm > 0 ? norm : 1.0;
      if (!s.vectors_dir.empty() && count > 0) {
        const std::string name = vectors_file_name(p.id);
        try {
          symtoep_apps::write_npy(s.vectors_dir + "/" + name,
                                  o.vectors.data() + first * static_cast<std::ptrdiff_t>(n), n,
                                  count);
          r.file = name;
        } catch (const std::exception& e) {
          r.file_error = e.what();
        }
      }
    } else {
      r.reason = failure;
      if (p.from == origin::sliced) r.retry = retry_pieces(t, p, delta, r);
    }
  } catch (const std::bad_alloc&) {
    r.ok = false;
    r.reason = "out of memory";
  } catch (const std::exception& e) {
    r.ok = false;
    r.reason = e.what();
  }
  r.seconds = symtoep_apps::seconds_since(t0);
  return r;
}

}  // namespace symtoep_mpi
