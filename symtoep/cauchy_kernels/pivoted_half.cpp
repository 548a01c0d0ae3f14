// The count with pivoting of the halves of S·T·S on a team of workers.
//
// Bunch–Kaufman on generators, as cauchy_neg_pivoted (pivoted_inertia.cpp):
// column i of the Schur complement from the current generators (its node
// differences from the table of inverse sines), one or two columns to
// choose a pivot, one pass of updates (the multipliers by the pivot's
// reciprocal, formed once, as the elimination without pivoting forms
// them).  The choice of each pivot
// is sequential, made in the leader's turn between two passes; what it
// needs, and the updates it leads to, are passes over the rows left,
// shared among the workers in chunks of rows:
//   - the update of the rows by the last pivot, fused with the column of
//     the next one (whose own row the leader's turn updates beforehand, by
//     the same operations its owner makes);
//   - the second column of a Bunch–Kaufman step, when the first does not
//     settle it;
//   - every eight pivots, the rebalancing of the generators, whose sums are
//     made chunk by chunk in the order of the rows and added chunk after
//     chunk, so that no sum depends on the number of workers.
// Each row undergoes the same operations in the same order whatever the
// workers: the counts, pivots and verdicts are bitwise the same on one
// worker and on many.  A barrier ends every pass; the last worker to reach
// it takes the leader's turn (the choice, the interchanges, the trust test
// of the pivot) before it releases the others, so a step costs one
// barrier, and its work is spread only where the rows left outnumber the
// workers' chunks.  Two halves are counted at once by two groups of
// workers, each with its own barrier.
//
// A count that the trust test can only refuse stops there: at a pivot
// that fails with the generators grown beyond rounding_growth, or at a
// number that is not finite (which makes it count_failed), unless the
// caller asked for the worst size of all pivots.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "symtoep/cauchy_kernels/pivoted_half.hpp"
#include "symtoep/cauchy_kernels/sine_cauchy.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/workers.hpp"
#include "symtoep/common/workspace.hpp"

namespace symtoep::cauchy_inertia {

namespace {

// (1 + √17)/8: the Bunch–Kaufman constant that balances the growth of 1×1
// and 2×2 steps.
constexpr double bk_alpha = 0.6403882032022076;

// Pivots between two rebalancings of the generators.
constexpr index_t rebalance_every = 8;

// Rows per chunk of the passes, the unit of the sums' order.
constexpr index_t chunk = 128;

// The largest |c| over a part of a column and where it is, as the
// sequential scan finds it: the first NaN, else the first of the largest.
struct column_part {
  double best = 0.0;
  index_t at = -1;
  bool nan = false;
};

// One chunk's sums for the rebalancing, in the order of its rows.
struct chunk_sums {
  double a = 0.0, b = 0.0, c = 0.0, g1max = 0.0, g2max = 0.0;
};

// The trust test of the pivoted elimination, pivot by pivot: a 1×1 pivot,
// or the off-diagonal entry of a 2×2 block (whose determinant is then
// negative by the choice of the block), must clear pivoted_margin·γ²·scale,
// γ the largest growth of the pivot rows' generators so far (and of the
// rows a change of generators hid it from), as pivots_trusted measures it.
struct pivot_trust {
  double inv1 = 0.0, inv2 = 0.0, unit = 0.0;
  double u1 = 1.0, u2 = 1.0;  // the units of the balance
  double growth = 1.0;
  double worst = std::numeric_limits<double>::infinity();  // of |size|/(γ²·scale)
  bool sure = true;
  void row(double g1, double g2) {
    const double a = std::fabs(g1) * inv1, b = std::fabs(g2) * inv2;
    if (std::isnan(a) || std::isnan(b)) sure = false;
    growth = std::max({growth, a, b});
  }
  void pivot(double size) {
    const double bound = unit * growth * growth;
    if (!(std::fabs(size) >= bound)) sure = false;
    worst = std::min(worst, std::fabs(size) / bound);
  }
};

// The loops of the passes, written once and compiled for the baseline
// instruction set, AVX2 and AVX-512 (the widest the processor has, as the
// elimination without pivoting chooses it): each lane does exactly the
// scalar operations, so every width gives the same bits.
struct row_loops {
  // Rows [lo, hi) updated by a 1×1 pivot: the multiplier c(j)·(1/d).
  [[gnu::always_inline]] static inline void one(double* __restrict d, double* __restrict g1,
                                                double* __restrict g2,
                                                const double* __restrict c, double b1,
                                                double b2, double rd, index_t lo, index_t hi) {
    for (index_t j = lo; j < hi; ++j) {
      const double x = c[j] * rd;
      d[j] = d[j] - c[j] * x;
      g1[j] = g1[j] - b1 * x;
      g2[j] = g2[j] - b2 * x;
    }
  }
  // Rows [lo, hi) updated by a 2×2 pivot (the multipliers of dsytf2).
  [[gnu::always_inline]] static inline void two(double* __restrict d, double* __restrict g1,
                                                double* __restrict g2,
                                                const double* __restrict ci,
                                                const double* __restrict cr, const double* q,
                                                index_t lo, index_t hi) {
    const double d11 = q[0], d22 = q[1], d21 = q[2], a1 = q[3], a2 = q[4], e1 = q[5], e2 = q[6];
    for (index_t j = lo; j < hi; ++j) {
      const double u = ci[j], v = cr[j];
      const double wk = d21 * (d11 * u - v);
      const double wk1 = d21 * (d22 * v - u);
      d[j] = d[j] - (u * wk + v * wk1);
      g1[j] = g1[j] - (a1 * wk + e1 * wk1);
      g2[j] = g2[j] - (a2 * wk + e2 * wk1);
    }
  }
  // c(j) = K(j, col) for j in [lo, hi) from row j's generators and the
  // column row's (q1, q2) and node index kc: 1/(λ(key j) − λ(kc)) =
  // ∓s((p + kc)/2)·s(|p − kc|/2) from the table (sine_cauchy.hpp), the
  // sign taken after the products (exact).
  [[gnu::always_inline]] static inline void column(const index_t* __restrict key,
                                                   const double* __restrict g1,
                                                   const double* __restrict g2,
                                                   const double* __restrict s, index_t kc,
                                                   double q1, double q2, double* __restrict c,
                                                   index_t lo, index_t hi) {
    for (index_t j = lo; j < hi; ++j) {
      const index_t p = key[j];
      const index_t plus = ((p + kc) >> 1) - 1;
      const index_t minus = ((p > kc ? p - kc : kc - p) >> 1) - 1;
      const double v = ((g1[j] * q2 - g2[j] * q1) * s[plus]) * s[minus];
      c[j] = p > kc ? -v : v;
    }
  }
};

struct loops_of_width {
  void (*one)(double*, double*, double*, const double*, double, double, double, index_t,
              index_t);
  void (*two)(double*, double*, double*, const double*, const double*, const double*, index_t,
              index_t);
  void (*column)(const index_t*, const double*, const double*, const double*, index_t, double,
                 double, double*, index_t, index_t);
};

void one_128(double* d, double* g1, double* g2, const double* c, double b1, double b2, double rd,
             index_t lo, index_t hi) {
  row_loops::one(d, g1, g2, c, b1, b2, rd, lo, hi);
}
[[gnu::target("avx2")]] void one_256(double* d, double* g1, double* g2, const double* c,
                                     double b1, double b2, double rd, index_t lo, index_t hi) {
  row_loops::one(d, g1, g2, c, b1, b2, rd, lo, hi);
}
[[gnu::target("avx512f")]] void one_512(double* d, double* g1, double* g2, const double* c,
                                        double b1, double b2, double rd, index_t lo,
                                        index_t hi) {
  row_loops::one(d, g1, g2, c, b1, b2, rd, lo, hi);
}
void two_128(double* d, double* g1, double* g2, const double* ci, const double* cr,
             const double* q, index_t lo, index_t hi) {
  row_loops::two(d, g1, g2, ci, cr, q, lo, hi);
}
[[gnu::target("avx2")]] void two_256(double* d, double* g1, double* g2, const double* ci,
                                     const double* cr, const double* q, index_t lo, index_t hi) {
  row_loops::two(d, g1, g2, ci, cr, q, lo, hi);
}
[[gnu::target("avx512f")]] void two_512(double* d, double* g1, double* g2, const double* ci,
                                        const double* cr, const double* q, index_t lo,
                                        index_t hi) {
  row_loops::two(d, g1, g2, ci, cr, q, lo, hi);
}
void column_128(const index_t* key, const double* g1, const double* g2, const double* s,
                index_t kc, double q1, double q2, double* c, index_t lo, index_t hi) {
  row_loops::column(key, g1, g2, s, kc, q1, q2, c, lo, hi);
}
[[gnu::target("avx2")]] void column_256(const index_t* key, const double* g1, const double* g2,
                                        const double* s, index_t kc, double q1, double q2,
                                        double* c, index_t lo, index_t hi) {
  row_loops::column(key, g1, g2, s, kc, q1, q2, c, lo, hi);
}
[[gnu::target("avx512f")]] void column_512(const index_t* key, const double* g1,
                                           const double* g2, const double* s, index_t kc,
                                           double q1, double q2, double* c, index_t lo,
                                           index_t hi) {
  row_loops::column(key, g1, g2, s, kc, q1, q2, c, lo, hi);
}

loops_of_width loops_for(int bits) {
  if (bits >= 512) return {&one_512, &two_512, &column_512};
  if (bits >= 256) return {&one_256, &two_256, &column_256};
  return {&one_128, &two_128, &column_128};
}

// The pass the workers make next.
enum class pass_kind {
  column,    // the rows updated by the last pivot (if any), and column i
  column_r,  // column r of a Bunch–Kaufman step
  rows,      // the rows updated only (the last row)
  sums,      // the rows updated, and the sums of the rebalancing
  shear,     // g2 loses its component along g1, and its sums
  scale,     // both generators scaled by powers of two
  done,
};

// One half: its rows, swapped and updated in place, and what its workers
// share.  The leader's fields are written in the leader's turn and read by
// every worker after the barrier that ends it.
struct half_count {
  // The rows: node index, diagonal, generators, the two columns.
  index_t* key = nullptr;
  double* d = nullptr;
  double* g1 = nullptr;
  double* g2 = nullptr;
  double* ci = nullptr;
  double* cr = nullptr;
  index_t m = 0;
  const double* s = nullptr;  // the table of inverse sines

  workers::barrier sync;
  std::int32_t workers = 1;
  loops_of_width loops{};  // of the processor's widest vectors
  std::vector<column_part> parts;  // one per worker
  std::vector<chunk_sums> sums;    // one per chunk

  // The leader's state: the step's row, pivots since the rebalancing, the
  // count and the test.
  index_t i = 0, since = 0;
  std::int32_t count = 0;
  bool finite = true;
  pivot_trust trust;
  bool want_worst = false;
  bool want_det = false;
  pivot_product det;
  // The next pass: its kind, first row, column row.
  pass_kind pass = pass_kind::column;
  index_t from = 0, col = 0;
  // The last pivot's update of the rows from `from` on: 0 none, 1 a 1×1
  // pivot (column c1, pivot row b1, b2, pivot dp), 2 a 2×2 pivot.
  int update = 0;
  const double* c1 = nullptr;
  double b1 = 0, b2 = 0, dp = 0, rd = 0;
  double a1 = 0, a2 = 0, e1 = 0, e2 = 0, d11 = 0, d22 = 0, d21 = 0;
  // Column i's own row's generators, as the update leaves them.
  double r1 = 0, r2 = 0;
  // Column r's step: r and the largest of column i.
  index_t r = -1;
  double w1 = 0;
  // The rebalancing's shear and power of two.
  double f = 0;
  int k = 0;
  double sum_a = 0;

  // 1/(λ(key j) − λ(key k)) times num, from the table (sine_cauchy.hpp).
  double quotient(double num, index_t j, index_t kk) const {
    const index_t p = key[j], q = key[kk];
    return p > q ? -((num * s[(p + q) / 2 - 1]) * s[(p - q) / 2 - 1])
                 : (num * s[(p + q) / 2 - 1]) * s[(q - p) / 2 - 1];
  }
  void swap_rows(index_t x, index_t y) const {
    std::swap(key[x], key[y]);
    std::swap(d[x], d[y]);
    std::swap(g1[x], g1[y]);
    std::swap(g2[x], g2[y]);
  }
  // Rows [lo, hi) of worker w among those from `first` on: whole chunks,
  // the first cut at `first`.
  void rows_of(std::int32_t w, index_t first, index_t& lo, index_t& hi) const {
    const index_t q0 = first / chunk, q1 = (m + chunk - 1) / chunk;
    const index_t qs = q1 - q0;
    lo = std::max(first, (q0 + (qs * w) / workers) * chunk);
    hi = std::min(m, (q0 + (qs * (w + 1)) / workers) * chunk);
    if (lo > hi) lo = hi;
  }
  // Row j's diagonal and generators updated by the last pivot (the
  // sequential step's operations).
  void updated(index_t j, double& dj, double& x1, double& x2) const {
    dj = d[j];
    x1 = g1[j];
    x2 = g2[j];
    if (update == 1) {
      const double x = c1[j] * rd;
      dj = dj - c1[j] * x;
      x1 = x1 - b1 * x;
      x2 = x2 - b2 * x;
    } else if (update == 2) {
      const double u = ci[j], v = cr[j];
      const double wk = d21 * (d11 * u - v);
      const double wk1 = d21 * (d22 * v - u);
      dj = dj - (u * wk + v * wk1);
      x1 = x1 - (a1 * wk + e1 * wk1);
      x2 = x2 - (a2 * wk + e2 * wk1);
    }
  }

  void work(std::int32_t w);
  void lead();
  void start_step(index_t next);
  void after_rebalance();
  void pivot_one(index_t p, const double* c);
  void pivot_two(index_t rr);
  void last_row();
  // Whether the count can only be refused from here (or has failed).
  // A determinant is given only from sure pivots.
  bool settled() const {
    return !want_worst &&
           (!finite || (!trust.sure && (want_det || trust.growth > rounding_growth)));
  }
};

// Rows [lo, hi) of h updated by its last pivot.
void update_rows(const half_count& h, const loops_of_width& f, index_t lo, index_t hi) {
  if (h.update == 1) {
    f.one(h.d, h.g1, h.g2, h.c1, h.b1, h.b2, h.rd, lo, hi);
  } else if (h.update == 2) {
    const double q[7] = {h.d11, h.d22, h.d21, h.a1, h.a2, h.e1, h.e2};
    f.two(h.d, h.g1, h.g2, h.ci, h.cr, q, lo, hi);
  }
}

// The scan of c over [lo, hi) into part, as the sequential scan goes: the
// largest |c| first, in a loop without branches, and only when it beats
// the part's so far (or a NaN came) the place where it is.
void scan(const double* c, index_t lo, index_t hi, column_part& part) {
  if (part.nan || lo >= hi) return;
  double big = 0.0;
  bool nan = false;
  for (index_t j = lo; j < hi; ++j) {
    const double v = std::fabs(c[j]);
    big = v > big ? v : big;
    nan = nan | (v != v);
  }
  if (!nan && !(big > part.best)) return;
  for (index_t j = lo; j < hi; ++j) {
    const double v = std::fabs(c[j]);
    if (!(v <= part.best)) {  // larger, or NaN
      part.best = v;
      part.at = j;
      if (std::isnan(v)) {
        part.nan = true;
        return;
      }
    }
  }
}

void half_count::work(std::int32_t w) {
  index_t lo = 0, hi = 0;
  rows_of(w, from, lo, hi);
  column_part part;
  const loops_of_width& loop = loops;
  switch (pass) {
    case pass_kind::column:
      // Chunk by chunk: the update, then the column's entries and their
      // scan while the rows are in cache; the column's own row is updated
      // only.
      for (index_t a = lo; a < hi;) {
        const index_t b = std::min(hi, (a / chunk + 1) * chunk);
        update_rows(*this, loop, a, b);
        const index_t a1 = a == col ? a + 1 : a;
        loop.column(key, g1, g2, s, key[col], r1, r2, ci, a1, b);
        scan(ci, a1, b, part);
        a = b;
      }
      break;
    case pass_kind::column_r: {
      // From row i on: its own entry the diagonal, entry i the one column i
      // has (as the sequential step takes it); the scan leaves out its own.
      const double q1 = g1[col], q2 = g2[col];
      for (index_t a = lo; a < hi;) {
        const index_t b = std::min(hi, (a / chunk + 1) * chunk);
        if (a <= col && col < b) {
          // Its own row has no node difference: the table is not read there.
          loop.column(key, g1, g2, s, key[col], q1, q2, cr, a, col);
          loop.column(key, g1, g2, s, key[col], q1, q2, cr, col + 1, b);
          cr[col] = d[col];
          if (a <= i && i < b) cr[i] = ci[col];
          scan(cr, a, col, part);
          scan(cr, col + 1, b, part);
        } else {
          loop.column(key, g1, g2, s, key[col], q1, q2, cr, a, b);
          if (a <= i && i < b) cr[i] = ci[col];
          scan(cr, a, b, part);
        }
        a = b;
      }
      break;
    }
    case pass_kind::rows:
      update_rows(*this, loop, lo, hi);
      break;
    case pass_kind::sums:
      for (index_t q = lo / chunk; q * chunk < hi; ++q) {
        const index_t j0 = std::max(lo, q * chunk), j1 = std::min(hi, (q + 1) * chunk);
        update_rows(*this, loop, j0, j1);
        chunk_sums cs;
        for (index_t j = j0; j < j1; ++j) {
          cs.a += g1[j] * g1[j];
          cs.b += g1[j] * g2[j];
          cs.g1max = std::max(cs.g1max, std::fabs(g1[j]));
          cs.g2max = std::max(cs.g2max, std::fabs(g2[j]));
        }
        sums[static_cast<std::size_t>(q)] = cs;
      }
      break;
    case pass_kind::shear:
      for (index_t q = lo / chunk; q * chunk < hi; ++q) {
        double c = 0.0;
        const index_t j1 = std::min(hi, (q + 1) * chunk);
        for (index_t j = std::max(lo, q * chunk); j < j1; ++j) {
          g2[j] = g2[j] - f * g1[j];
          c += g2[j] * g2[j];
        }
        sums[static_cast<std::size_t>(q)].c = c;
      }
      break;
    case pass_kind::scale:
      for (index_t j = lo; j < hi; ++j) {
        g1[j] = std::ldexp(g1[j], k);
        g2[j] = std::ldexp(g2[j], -k);
      }
      break;
    case pass_kind::done: break;
  }
  parts[static_cast<std::size_t>(w)] = part;
}

// The step at row `next`, after the last pivot's bookkeeping: its first
// pass (the rebalancing when it is due, with the rows' update).
void half_count::start_step(index_t next) {
  i = next;
  from = next;
  if (i >= m || settled()) {
    pass = pass_kind::done;
    return;
  }
  if (++since >= rebalance_every) {
    since = 0;
    pass = pass_kind::sums;
    return;
  }
  if (i == m - 1) {
    pass = pass_kind::rows;
    return;
  }
  // Row i as the update leaves it (its owner writes the same numbers).
  double di = 0.0;
  updated(i, di, r1, r2);
  col = i;
  pass = pass_kind::column;
}

// The rebalancing done (the rows are up to date): the step's column.
void half_count::after_rebalance() {
  update = 0;
  if (settled()) {
    pass = pass_kind::done;
    return;
  }
  if (i == m - 1) {
    last_row();
    return;
  }
  r1 = g1[i];
  r2 = g2[i];
  col = i;
  from = i;
  pass = pass_kind::column;
}

void half_count::last_row() {
  finite = finite && std::isfinite(d[i]);
  if (d[i] <= 0.0) ++count;
  if (want_det) det.times(d[i]);
  trust.row(g1[i], g2[i]);
  trust.pivot(d[i]);
  pass = pass_kind::done;
}

void half_count::pivot_one(index_t p, const double* c) {
  if (p != i) {
    // Row and column r become the pivot: its column, read in the rows'
    // new places.
    swap_rows(i, p);
    std::swap(cr[i], cr[p]);
  }
  dp = d[i];
  finite = finite && std::isfinite(dp) && std::isfinite(g1[i]) && std::isfinite(g2[i]);
  if (dp <= 0.0) ++count;
  if (want_det) det.times(dp);
  trust.row(g1[i], g2[i]);
  trust.pivot(dp);
  b1 = g1[i];
  b2 = g2[i];
  rd = 1.0 / dp;
  c1 = c;
  update = dp != 0.0 ? 1 : 0;  // a zero column with a zero pivot: nothing to eliminate
  start_step(i + 1);
}

void half_count::pivot_two(index_t rr) {
  // 2×2 pivot on rows i and rr: rr moves to i + 1.
  if (rr != i + 1) {
    swap_rows(i + 1, rr);
    std::swap(ci[i + 1], ci[rr]);
    std::swap(cr[i + 1], cr[rr]);
  }
  const double b = ci[i + 1];
  d11 = d[i + 1] / b;
  d22 = d[i] / b;
  const double tt = 1.0 / (d11 * d22 - 1.0);
  d21 = tt / b;
  finite = finite && std::isfinite(d21) && std::isfinite(g1[i]) && std::isfinite(g2[i]) &&
           std::isfinite(g1[i + 1]) && std::isfinite(g2[i + 1]);
  // The chosen block has a negative determinant (|a·c| < α²·b²): one
  // eigenvalue of each sign.
  ++count;
  // The block's determinant, negative by its choice (no cancellation:
  // |d(i)·d(i+1)| < α²·b²).
  if (want_det) det.times(d[i] * d[i + 1] - b * b);
  trust.row(g1[i], g2[i]);
  trust.row(g1[i + 1], g2[i + 1]);
  trust.pivot(b);
  a1 = g1[i];
  a2 = g2[i];
  e1 = g1[i + 1];
  e2 = g2[i + 1];
  update = 2;
  start_step(i + 2);
}

// The leader's turn: what the pass found decides the next.
void half_count::lead() {
  switch (pass) {
    case pass_kind::column:
    case pass_kind::column_r: {
      column_part all;
      for (const column_part& p : parts) {
        if (p.nan) {
          all = p;
          break;
        }
        if (p.best > all.best) all = p;
      }
      const double aii = std::fabs(d[i]);
      if (pass == pass_kind::column) {
        w1 = all.best;
        r = all.at;
        if (w1 > 0.0 && !(aii >= bk_alpha * w1)) {
          // Column r decides.
          pass = pass_kind::column_r;
          col = r;
          from = i;
          update = 0;
          return;
        }
        pivot_one(i, ci);
        return;
      }
      const double wr = all.best;
      if (aii * wr >= bk_alpha * w1 * w1)
        pivot_one(i, ci);
      else if (std::fabs(d[r]) >= bk_alpha * wr)
        pivot_one(r, cr);
      else
        pivot_two(r);
      return;
    }
    case pass_kind::rows:
      last_row();
      return;
    case pass_kind::sums: {
      double a = 0.0, b = 0.0, g1max = 0.0, g2max = 0.0;
      for (index_t q = i / chunk; q * chunk < m; ++q) {
        const chunk_sums& cs = sums[static_cast<std::size_t>(q)];
        a += cs.a;
        b += cs.b;
        g1max = std::max(g1max, cs.g1max);
        g2max = std::max(g2max, cs.g2max);
      }
      // The largest generators before the change: the growth it hides
      // from the trust test.
      const double hidden = std::max(g1max / trust.u1, g2max / trust.u2);
      if (std::isnan(hidden)) trust.sure = false;
      trust.growth = std::max(trust.growth, hidden);
      if (!(a > 0.0) || !std::isfinite(a) || !std::isfinite(b)) {
        after_rebalance();
        return;
      }
      f = b / a;
      sum_a = a;
      update = 0;
      pass = pass_kind::shear;
      return;
    }
    case pass_kind::shear: {
      double c = 0.0;
      for (index_t q = i / chunk; q * chunk < m; ++q) c += sums[static_cast<std::size_t>(q)].c;
      if (!(c > 0.0) || !std::isfinite(c)) {
        after_rebalance();
        return;
      }
      // (‖g1‖/u1)·2ᵏ ≈ (‖g2‖/u2)·2⁻ᵏ.
      const double ratio = (c / sum_a) * ((trust.u1 / trust.u2) * (trust.u1 / trust.u2));
      if (!(ratio > 0.0) || !std::isfinite(ratio)) {
        after_rebalance();
        return;
      }
      k = static_cast<int>(std::lround(0.25 * std::log2(ratio)));
      if (k == 0) {
        after_rebalance();
        return;
      }
      pass = pass_kind::scale;
      return;
    }
    case pass_kind::scale:
      after_rebalance();
      return;
    case pass_kind::done: return;
  }
}

// The halves being counted, and the workers of each.
struct team_count {
  half_count* h[2] = {nullptr, nullptr};
  std::int32_t groups = 1;
  std::int32_t first_of[2] = {0, 0};  // the first worker of each group
  std::atomic<bool> failed{false};
  std::exception_ptr failure;

  void body(std::int32_t w) {
    const std::int32_t g = groups == 2 && w >= first_of[1] ? 1 : 0;
    half_count& hc = *h[g];
    const std::int32_t local = w - first_of[g];
    try {
      while (hc.pass != pass_kind::done) {
        hc.work(local);
        if (!hc.sync.wait([&hc] { hc.lead(); })) return;
      }
    } catch (...) {
      if (!failed.exchange(true)) failure = std::current_exception();
      for (int c = 0; c < groups; ++c) h[c]->sync.release();
    }
  }
};

// The rows of a half in work arrays, its test's units and scale.
struct half_rows {
  workspace<double> work;
  workspace<index_t> keys;
  half_count hc;
  bool usable = false;

  void make(const pivoted_half_job& job, const double* s, double scale) {
    const index_t m = job.diagc.size();
    if (!work.allocate_uninitialized(5 * m) || !keys.allocate_uninitialized(m))
      fail_line(failure_kind::memory, "Error in cauchy_neg_pivoted allocation( status = ", 1, ")");
    hc.m = m;
    hc.s = s;
    hc.key = keys.data();
    hc.ci = work.data();
    hc.cr = hc.ci + m;
    hc.d = hc.ci + 2 * m;
    hc.g1 = hc.ci + 3 * m;
    hc.g2 = hc.ci + 4 * m;
    for (index_t j = 0; j < m; ++j) hc.key[j] = job.first + 2 * j;
    copy(cdvec(job.diagc), dvec(hc.d, m));
    copy(cdvec(job.g1), dvec(hc.g1, m));
    copy(cdvec(job.g2), dvec(hc.g2, m));
    double s1 = 0.0, s2 = 0.0;
    for (index_t j = 0; j < m; ++j) {
      s1 = std::max(s1, std::fabs(hc.g1[j]));
      s2 = std::max(s2, std::fabs(hc.g2[j]));
    }
    pivot_trust& t = hc.trust;
    t.inv1 = s1 > 0.0 ? 1.0 / s1 : 0.0;
    t.inv2 = s2 > 0.0 ? 1.0 / s2 : 0.0;
    t.u1 = s1 > 0.0 && std::isfinite(s1) ? s1 : 1.0;
    t.u2 = s2 > 0.0 && std::isfinite(s2) ? s2 : 1.0;
    t.unit = pivoted_margin * scale;
    usable = scale > 0.0 && std::isfinite(scale) && std::isfinite(s1) && std::isfinite(s2);
    hc.want_worst = job.worst != nullptr;
    hc.want_det = job.want_det;
    hc.loops = loops_for(sine_cauchy::vector_width());
    hc.sums.assign(static_cast<std::size_t>((m + chunk - 1) / chunk + 1), chunk_sums{});
    hc.start_step(0);
  }

  void finish(pivoted_half_job& job) {
    const index_t m = hc.m;
    copy(cdvec(hc.d, m), job.diagc);
    copy(cdvec(hc.g1, m), job.g1);
    copy(cdvec(hc.g2, m), job.g2);
    const std::int32_t count = hc.finite ? hc.count : -1;
    const bool finite = usable && count >= 0 && !std::isnan(hc.trust.worst);
    job.verdict = pivoted_trust::refused;
    if (finite && hc.trust.sure)
      job.verdict = pivoted_trust::sure;
    else if (finite && hc.trust.growth <= rounding_growth)
      job.verdict = pivoted_trust::within_rounding;
    if (job.worst != nullptr) *job.worst = hc.trust.worst * pivoted_margin;
    job.count = count;
    job.det = hc.det;
  }
};

}  // namespace

void cauchy_neg_pivoted_halves(const double* s, double scale, pivoted_half_job* jobs, int halves,
                               workers::team* team, std::int32_t workers) {
  halves = halves >= 2 ? 2 : 1;
  for (int c = 0; c < halves; ++c) {
    const pivoted_half_job& j = jobs[c];
    const index_t m = j.diagc.size();
    if (j.g1.size() != m || j.g2.size() != m || (j.first != 1 && j.first != 2))
      fail_line(failure_kind::argument, "Error in dimensions in cauchy_neg_pivoted");
  }
  half_rows rows[2];
  team_count tc;
  half_count* pending[2] = {nullptr, nullptr};
  std::int32_t busy = 0;  // halves with rows to count
  for (int c = 0; c < halves; ++c) {
    jobs[c].verdict = pivoted_trust::refused;
    jobs[c].count = 0;
    if (jobs[c].worst != nullptr) *jobs[c].worst = std::numeric_limits<double>::infinity();
    if (jobs[c].diagc.size() == 0) {
      jobs[c].verdict = pivoted_trust::sure;
      continue;
    }
    rows[c].make(jobs[c], s, scale);
    pending[busy++] = &rows[c].hc;
  }
  if (busy == 0) return;
  // The workers: all of them on one half, or shared by the halves in
  // proportion to their rows (one each at least).
  const std::int32_t size = team != nullptr ? std::min(workers, team->size()) : 1;
  const std::int32_t total = std::max<std::int32_t>(1, size);
  tc.groups = busy;
  std::int32_t in_group[2] = {total, 0};
  if (busy == 2) {
    if (total < 2) {
      tc.groups = 1;  // one worker: the halves one after the other
    } else {
      const double m0 = static_cast<double>(pending[0]->m), m1 = static_cast<double>(pending[1]->m);
      in_group[0] = std::clamp<std::int32_t>(
          static_cast<std::int32_t>(std::lround(total * m0 / (m0 + m1))), 1, total - 1);
      in_group[1] = total - in_group[0];
    }
  }
  const auto run = [&](std::int32_t groups, half_count* first, half_count* second) {
    tc.groups = groups;
    tc.h[0] = first;
    tc.h[1] = second;
    tc.first_of[1] = groups == 2 ? in_group[0] : total;
    std::int32_t all = 0;
    for (int g = 0; g < groups; ++g) {
      half_count& hc = *tc.h[g];
      hc.workers = groups == 2 ? in_group[g] : total;
      hc.parts.assign(static_cast<std::size_t>(hc.workers), column_part{});
      hc.sync.reset(hc.workers, team != nullptr && team->spins(), &tc.failed);
      all += hc.workers;
    }
    if (all <= 1 || team == nullptr) {
      tc.body(0);
    } else {
      team->parallel([](void* c, std::int32_t w, std::int32_t) { static_cast<team_count*>(c)->body(w); },
                     &tc, all);
    }
    if (tc.failure) std::rethrow_exception(tc.failure);
  };
  if (tc.groups == 2)
    run(2, pending[0], pending[1]);
  else
    for (int c = 0; c < busy; ++c) run(1, pending[c], nullptr);
  for (int c = 0; c < halves; ++c)
    if (jobs[c].diagc.size() != 0) rows[c].finish(jobs[c]);
}

std::int32_t cauchy_neg_pivoted_half(index_t first, const double* s, dvec diagc, dvec g1,
                                     dvec g2, double scale, pivoted_trust& verdict,
                                     double* worst) {
  pivoted_half_job job;
  job.first = first;
  job.diagc = diagc;
  job.g1 = g1;
  job.g2 = g2;
  job.worst = worst;
  cauchy_neg_pivoted_halves(s, scale, &job, 1, nullptr, 1);
  verdict = job.verdict;
  return job.count;
}

}  // namespace symtoep::cauchy_inertia
