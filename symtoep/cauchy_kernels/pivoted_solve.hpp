// Solve of a symmetric Cauchy-like system with symmetric pivoting on the
// generators, in O(m) memory.
//
// The second method of a solve whose elimination without pivoting failed
// the trust test (cauchy_inertia::pivots_trusted): the Bunch–Kaufman choice
// of 1×1 and 2×2 pivots of cauchy_inertia::cauchy_neg_pivoted, with the
// bordered rows of the solve carried along instead of a stored factor.
#pragma once

#include <cstdint>

#include "symtoep/common/views.hpp"

namespace symtoep::cauchy_inertia {

/// Solves K·y = c for the Cauchy-like matrix K = (lambda, diagc, g1, g2)
/// by P·K·Pᵀ = L·D·Lᵀ with symmetric pivoting (the choice of
/// cauchy_neg_pivoted), without keeping L: the Schur complement of P·K·Pᵀ
/// in [P·K·Pᵀ P·c; −I 0] is P·K⁻¹·c, and the bordered rows keep the
/// displacement structure.  The bordered rows of a pivot start as its row
/// over the pivot (B⁻¹ times the two rows of a 2×2 block B, generators
/// included) and are eliminated by the later pivots like trailing rows;
/// after the last pivot they hold P·y.  About twice the work of the count
/// with pivoting, in the calling thread; 9m doubles of work space.
///   lambda  (in/out) m pairwise distinct nodes; permuted on return.
///   diagc   (in/out) m: diagonal before; pivots (in pivot order) after.
///   g1, g2  (in/out) m: generators before; permuted and reduced after.
///   c       (in/out) m: the right-hand side before, y = K⁻¹·c after.
///   probe   (out) empty, or m entries: K⁻¹·e for a vector e of ±1 chosen
///                 as the pivots are made, each sign the one that makes the
///                 entry of L⁻¹·e larger (LINPACK's estimate): ‖probe‖₂/√m
///                 estimates ‖K⁻¹‖₂ from below.
/// Result: the number of non-positive eigenvalues of K (as
/// cauchy_neg_pivoted counts them), or −1 when a number came out that is
/// not finite (K singular to working precision: y is then not usable).
/// Sizes that differ: writes "Error in dimensions in cauchy_solve_pivoted"
/// and ends the process; a failed allocation of its work space writes
/// "Error in cauchy_solve_pivoted allocation( status = 1)" and ends it.
/// Reentrant (no module state).
std::int32_t cauchy_solve_pivoted(dvec lambda, dvec diagc, dvec g1, dvec g2, dvec c,
                                  dvec probe = {});

}  // namespace symtoep::cauchy_inertia
