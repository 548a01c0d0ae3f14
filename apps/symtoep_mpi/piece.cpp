/*
 * Finds the eigenvalues of a symmetric Toeplitz matrix, given by its column t, that lie in one
 * interval, and reports failures in the returned result. solve_piece turns a piece and the
 * settings into a solver request, checks the outcome, then moves the values and residuals into the
 * result and may write the vectors to a file. When a piece cut by the original slicing fails,
 * retry_pieces proposes what to solve next: two halves, or the same interval with a moved window.
 * The proposals are only returned in r.retry, not solved here.
 */
#include "piece.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <numeric>
#include <stdexcept>

#include "blas_start.hpp"
#include "eig_support.hpp"
#include "library_lines.hpp"
#include "symtoep/eigensolvers/eig_interval.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/slicing/ll_intervals.hpp"
#include "symtoep/toeplitz_solvers/count_plan.hpp"
#include "text.hpp"
#include "timing.hpp"

namespace symtoep_mpi {

namespace {

namespace et = symtoep::eigen_toep;
namespace ei = symtoep::eig_interval;
namespace ll = symtoep::ll_intervals;
using symtoep_apps::clock_type;
using symtoep_apps::exact_text;

// The halves of p (one count at the midpoint), or p with a moved window.
std::vector<piece> retry_pieces(const std::vector<double>& t, const piece& p, double delta,
                                std::int32_t threads, piece_result& r) {
  const double mid = std::midpoint(p.left, p.right);
  std::vector<piece> out;
  // Halving needs at least two eigenvalues, a midpoint that rounding has not pushed onto an end,
  // and halves each wider than delta. With delta 0.1, a width of 0.3 may be split, while a width
  // of 0.15 gives a moved piece instead.
  if (p.n_in >= 2 && p.left < mid && mid < p.right && p.right - p.left > 2 * delta) {
    const auto n = static_cast<std::int64_t>(t.size());
    // A count that contradicts the piece's own (a count that broke down)
    // is held to them, so that the halves keep the piece's total.
    const std::int64_t c =
        std::clamp<std::int64_t>(count_below(t, mid, threads), p.n_below, p.n_below + p.n_in);
    ++r.counts;
    // The halves through the interval list and its serialized form, as
    // they travel to the process that takes them.
    ll::interval_node head{};
    ll::ll_init(head, p.left, p.right, p.n_in, p.n_below, p.n_above);
    ll::ll_split_node(head, 1, static_cast<std::int32_t>(c), static_cast<std::int32_t>(n - c));
    // The max keeps a negative size from turning into a huge unsigned one.
    std::vector<double> flat(static_cast<std::size_t>(std::max(0, ll::ll_serialize_mem(head))));
    ll::ll_serialize(head, flat);
    ll::ll_finalize(head);
    // Each interval takes five doubles: left, right, n_in, n_below, n_above. The counts are 32-bit
    // integers, which a double holds exactly, so the casts back lose nothing.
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
    // The copy must not keep the failed piece's id; parent keeps the link to it.
    m.id = 0;
    m.parent = p.id;
    m.from = origin::moved;
    out.push_back(m);
  }
  return out;
}

}  // namespace

// Builds a new plan for t on every call. A negative count becomes an exception, which solve_piece
// catches when the call comes through retry_pieces.
std::int64_t count_below(const std::vector<double>& t, double sigma, std::int32_t threads) {
  // The library subtracts the shift after scaling the column, and counts a
  // half that breaks down again with pivoting.
  symtoep::count_plan::plan counts(t, threads);
  const std::int32_t c = counts.below(sigma);
  if (c < 0) throw std::runtime_error("no eigenvalue count could be made at " + exact_text(sigma));
  return c;
}

// Pads the id to four digits, so 7 gives piece_0007.npy; longer ids simply widen the name and
// still fit the buffer.
std::string vectors_file_name(std::int32_t id) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "piece_%04d.npy", id);
  return buf;
}

piece_result solve_piece(const std::vector<double>& t, const piece& p, const solve_settings& s) {
  const auto t0 = clock_type::now();
  const double norm = std::fabs(et::dtsy_norminf(t));
  piece_result r;
  r.id = p.id;
  try {
    symtoep_apps::reserve_blas_buffer();  // in the thread that solves
    ei::request rq;
    rq.t = t;
    rq.a = p.left;
    rq.b = p.right;
    rq.how = s.method == "lanczos" ? ei::method::lanczos : ei::method::arnoldi;
    rq.inverse = symtoep_apps::operator_named(s.inverse);
    rq.ncv = s.ncv;
    rq.maxit = s.maxit;
    rq.tol = s.tol;
    rq.below = p.n_below;
    rq.count = p.n_in;
    // Unsigned arithmetic wraps, so the seed is well defined for any id. The same setting and id
    // repeat the same seed, while different ids under one setting get different seeds.
    rq.seed = s.seed * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(p.id);
    rq.threads = s.threads;
    // A moved piece: its window reaches further below, so that the shift,
    // taken from its middle, moves.
    if (p.from == origin::moved)
      rq.window_low = p.left - std::max(p.right - p.left, 0x1.0p-16 * (norm > 0 ? norm : 1.0));

    std::string failure;
    ei::result res;
    // Only a sliced piece can match, so its halves or moved copy are solved normally and the retry
    // path can be exercised.
    if (s.fail_piece == p.id && p.from == origin::sliced) {
      failure = "injected fault (--fail-piece)";
    } else {
      res = ei::solve(rq);
      // These are assignments, so they must come before retry_pieces, which adds its own count to
      // r.counts.
      r.runs = res.runs;
      r.counts = res.counts;
      r.solves = res.solves;
      const et::operator_record& op =
          res.used == ei::route::lanczos ? res.lanczos.op : res.arnoldi.op;
      r.operator_used = res.used == ei::route::dense ? "dense" : et::shift_operator_name(op.used);
      r.fallback = res.used != ei::route::dense && op.fallback;
      if (res.what != ei::status::complete) {
        failure = std::string(ei::status_name(res.what)) + ": " +
                  symtoep_apps::failure_text(res.kind, res.message);
      } else {
        // One residual over the limit rejects the whole piece, even though the solver reported it
        // complete.
        double worst = 0;
        for (double x : res.residuals) worst = std::max(worst, x);
        if (worst > s.residual_limit)
          failure = "a relative residual of " + exact_text(worst) + " is above the limit " +
                    exact_text(s.residual_limit);
      }
    }

    if (failure.empty()) {
      r.ok = true;
      r.first_index = res.first_index;
      r.values = std::move(res.values);
      r.residuals = std::move(res.residuals);
      const auto count = static_cast<std::int64_t>(r.values.size());
      if (!s.vectors_dir.empty() && count > 0) {
        const std::string name = vectors_file_name(p.id);
        // A failed write leaves the piece ok with its values; only file_error records it, and
        // r.file stays unset.
        try {
          symtoep_apps::write_npy(s.vectors_dir + "/" + name, res.vectors.data(),
                                  static_cast<std::int64_t>(t.size()), count);
          r.file = name;
        } catch (const std::exception& e) {
          r.file_error = e.what();
        }
      }
    } else {
      r.reason = failure;
      // Halves and moved pieces get no further retry, which bounds the retries to one generation.
      if (p.from == origin::sliced)
        r.retry = retry_pieces(t, p, ei::window_margin(t, rq.how, rq.tol), s.threads, r);
    }
  } catch (const std::bad_alloc&) {
    // An exception can arrive after ok was set, for example while the file name is built, so it is
    // cleared again.
    r.ok = false;
    r.reason = "out of memory";
  } catch (const std::exception& e) {
    r.ok = false;
    r.reason = e.what();
  }
  // Reached on success and failure alike, so the time includes any file write and the midpoint
  // count for a retry.
  r.seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
  r.peak_memory = symtoep_apps::peak_memory_bytes();
  return r;
}

}  // namespace symtoep_mpi
