// Internal: the elimination of the two Cauchy-like halves of S·T·S, whose
// nodes are known in closed form.
//
// The nodes are λ(k) = 4(n+1)·cos(πk/(n+1)), k = 1 … n; the odd half holds
// k = 1, 3, 5, …, the even half k = 2, 4, 6, ….  Within a half, k(j) ± k(i)
// is even, and a node difference is a product of two sines:
//     λ(k(j)) − λ(k(i)) = −8(n+1)·sin(π·m₊/(n+1))·sin(π·m₋/(n+1)),
//     m₊ = (k(j) + k(i))/2,  m₋ = (k(j) − k(i))/2.
// With the table s(m) = 1/(√(8(n+1))·sin(πm/(n+1))), m = 1 … n, the step of
// row j by pivot i (half indices: m₊ = j + i + first, m₋ = j − i) is
//     W = ((a2·g1(i) − a1·g2(i))·s(m₊))·s(m₋);   x = W·(1/d(i));
//     d ← d − W·x;   a1 ← a1 − g1(i)·x;   a2 ← a2 − g2(i)·x,
// with no division per entry (the reciprocal of a pivot is formed once per
// pass over a tile of rows), and s(m₊), s(m₋) read contiguously as j runs.
// It is also more accurate than subtracting computed cosines: near the ends
// of the spectrum two nearby cosines cancel, while each sine of the table
// is taken from the mirrored argument (m or n+1−m, whichever is smaller)
// to a unit or two of rounding.
//
// Both halves are eliminated on one task pool at once (task_pool.hpp), in
// blocks of rows; the step is written once and compiled for the baseline
// instruction set, AVX2 and AVX-512, the widest the processor has chosen at
// run time.  Each row meets its pivots in ascending order through the same
// step whatever the blocking, the vector width or the thread count, and
// every operation is a correctly rounded IEEE operation (no fused
// multiply-add anywhere in the library): the results are bitwise the same
// on every path.
#pragma once

#include <atomic>
#include <cstdint>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep::workers {
class team;
}

namespace symtoep::sine_cauchy {

/// s(m) = 1/(√(8(n+1))·sin(πm/(n+1))) for m = 1 … n, into s[m − 1], each
/// sine from the mirrored argument (no cancellation near m = n).
///   n  (in) order of T (≥ 1);  s (out) n entries, any stride.
void inverse_sines(index_t n, dvec s) noexcept;

/// Where the factor of a half goes: column i of L (the pivot on its
/// diagonal) is read and written through column().
struct factor_out {
  /// Null: no factor is written (a count).
  double* base = nullptr;
  /// Leading dimension of a column-major square array; 0: the lower
  /// triangle packed by columns (column i holds rows i … m−1, m(m+1)/2
  /// entries in all, as LAPACK's packed storage 'L').
  index_t ld = 0;

  /// Doubles a packed triangle of order m takes.
  static index_t packed_size(index_t m) { return m * (m + 1) / 2; }
  /// p with p[j] = L(j, i) for j = i … m−1 (0-based).
  double* column(index_t m, index_t i) const {
    return ld > 0 ? base + i * ld : base + (i * (2 * m - i - 1)) / 2;
  }
};

/// One half of S·T·S.
struct half {
  /// Order of the half (⌈n/2⌉ odd, ⌊n/2⌋ even).
  index_t m = 0;
  /// Node index k of its row 0: 1 for the odd half, 2 for the even half.
  index_t first = 1;
  /// m contiguous entries each: generators and diagonal before; the
  /// reduced generators (entry i as it was when row i became the pivot
  /// row) and the pivots after, as cauchy_ldlt_seq leaves them.
  double* g1 = nullptr;
  double* g2 = nullptr;
  double* d = nullptr;
  /// m entries, out: for each row, the larger of |g1|/g1_scale and
  /// |g2|/g2_scale it had just before the change of generators at the end
  /// of the period before its own (0 for the first period; g1_scale,
  /// g2_scale the largest |g1|, |g2| before the elimination, as the trust
  /// test takes them).  A small pivot late in a period makes the rows
  /// after it grow, and the change then hides that growth from their
  /// reduced generators; the trust test takes it from here.  Null: not
  /// kept (the test below sees it all the same).
  double* growth = nullptr;
  /// Null, or the trust test of cauchy_inertia::pivots_trusted made as
  /// the pivots are made, on each pivot, its reduced generators and their
  /// hidden growth, in the order of the rows: the same verdict as
  /// pivots_trusted(d, g1, g2, g1_scale, g2_scale, scale, growth) after
  /// the elimination, with no pass and no array more.
  struct trust_test {
    double unit = 0.0;  ///< trust_margin·scale
    double inv1 = 0.0;  ///< 1/g1_scale (0 for a scale that is 0 or NaN)
    double inv2 = 0.0;  ///< 1/g2_scale
    /// The elimination of the half stops at its first pivot that fails
    /// (its count and its generators are then no use): a count that will
    /// be refused or made again costs only what came before.
    bool stop = false;
  };
  const trust_test* trust = nullptr;
  /// With trust: out, whether every pivot passed (false also when the
  /// scale of the test is not a positive finite number).
  bool* trusted = nullptr;
  /// The factor, or no factor.
  factor_out l;
  /// Null (a count or a factorization), or the right-hand sides c of a
  /// solve K·y = c, rhs·m entries (column c at r + c·m), in/out: c before;
  /// after, entry i as it was when row i became the pivot row (L⁻¹·c,
  /// carried along as the rows are eliminated).  No factor is written in a
  /// solve.
  double* r = nullptr;
  /// Right-hand sides of a solve: 1, 2 or 3.
  int rhs = 1;
  /// Whether the last right-hand side is the condition probe: given as
  /// zeros, it becomes e = (±1, …) as the pivots are made, each sign the
  /// one that makes |(L⁻¹·e)(i)| larger (the estimate of LINPACK's dtrco),
  /// so that ‖K⁻¹·e‖/‖e‖ estimates ‖K⁻¹‖ from below.
  bool probe = false;
  /// With r: y (out, rhs·m entries, column c at y + c·m) receives K⁻¹·c;
  /// lg1, lg2 (m entries each) are the work of the bordered rows (see
  /// eliminate).
  double* y = nullptr;
  double* lg1 = nullptr;
  double* lg2 = nullptr;

  /// Right-hand sides carried: 0 unless r is given.
  int nrhs() const { return r != nullptr ? (rhs >= 3 ? 3 : (rhs == 2 ? 2 : 1)) : 0; }
};

/// Rows per block of the task pool, and the most a job takes.
inline constexpr index_t default_block = 128;
inline constexpr index_t max_block = 512;

/// Pivots between two changes of generators (a multiple of 4, so that no
/// pass of four pivots straddles one; see eliminate).  On random-like
/// columns at n = 4000–8000, 8 brought the worst growth from 10⁴ to 10³
/// and the counts failing the trust test from 5 in 40 to 0–1 (128: 2–6),
/// for some 2 % of the step's time.
inline constexpr index_t rebalance_period = 8;

/// Eliminates the halves h[0], h[1] (either of order 0) without pivoting,
/// both at once on `threads` workers (the calling thread among them), and
/// writes in counts[c] the number of pivots of half c that are ≤ threshold.
///
/// Without pivoting the two generators of the rows left can grow large and
/// nearly parallel while the entries they stand for stay small (on
/// random-like columns, by 10³–10⁴), and the trust test then fails counts
/// that were right.  The pair of generators is one representation among
/// many: K(j, i)·(λ(j) − λ(i)) = g1(j)·g2(i) − g2(j)·g1(i) is unchanged when
/// (g1, g2) of every row left is multiplied on the right by a 2×2 matrix of
/// determinant 1.  A small pivot makes the rows after it grow along its own
/// generators, so after every rebalance_period pivots the rows left take
/// one such change, made from that period's own pivot rows once they are
/// final: g2 loses its component along g1, and both are scaled by powers of
/// two to about one length in units of their largest entries before the
/// elimination.  The change is made by the task that finishes the period
/// (the diagonal block's) and read by the others after its readiness flag
/// (no barrier), and taken in registers at the end of the pass that
/// brings the period's last pivot; every row takes it after the same pivot
/// whatever the blocking, so the results do not depend on the block size,
/// the thread count or the vector width.  The reduced generators left in
/// g1, g2 are those of the representation each row was eliminated in; the
/// rows of the period after a change also record in `growth` how large
/// they were before it.
///
/// A solve (r given for a half of order ≥ 1) needs no factor: the Schur
/// complement of K in the bordered matrix [K c; −I 0] is K⁻¹·c, and the
/// bordered rows keep the displacement structure.  Bordered row i is zero
/// until pivot i, then becomes pivot row i divided by its pivot (its
/// generator pair and right-hand side entry, with the node λ(i)), and from
/// then on is eliminated by the later pivots like any row, its entry in
/// pivot column k > i coming from its generators and λ(i) − λ(k) through
/// the same table (s(i − k) = −s(n + 1 − k + i), read in ascending order of
/// i; the bordered generators are kept negated, which makes the step the
/// row step with the signs of the updates turned, bit for bit the same
/// rounding), its right-hand side entry taking the place of the diagonal.
/// After the last pivot, bordered row i holds y(i).  The bordered rows are
/// the task pool's lower block rows: they need no pivot of their own, so
/// they follow the elimination on the workers left over.  About twice the
/// work of a count, O(m) memory.  They take the changes of generators too
/// (every row of the bordered matrix is in one representation).
///   n        (in) order of T; the halves must be those of order n (their
///                 node indices k stay in 1 … n).
///   s        (in) the table of inverse_sines(n), n contiguous entries.
///   threads  (in) ≥ 1 workers.
///   block    (in) rows per block, rounded up to a multiple of 4 and
///                 brought into [4, max_block]; the results do not depend
///                 on it.
///   team     (in) null: the workers are created for the call; else the
///                 job runs on the team (min(threads, team size) workers).
/// The failures are those of task_pool::run (its lines, the end of the
/// process, or a task's exception raised again here once every worker was
/// joined: the halves then hold a partial elimination); no memory for the
/// changes of generators (2 doubles per period) writes "Error in tasks
/// allocation( status = " 1 ")" and ends the process.  It keeps no
/// process-wide state: calls may run concurrently on different data.
void eliminate(index_t n, const double* s, const half h[2], double threshold,
               std::int32_t counts[2], std::int32_t threads, index_t block = default_block,
               workers::team* team = nullptr);

/// Widest vector body (in bits: 512, 256 or 128) that eliminate may use;
/// 512 unless a test narrowed it to compare the bodies.  The processor's
/// own limit applies as well.
extern std::atomic<int> widest_vector;

/// Width in bits of the body eliminate uses now (512, 256 or 128).
int vector_width() noexcept;

}  // namespace symtoep::sine_cauchy
