// Symmetric Toeplitz systems and inertia through Cauchy-like halves.
//
// With S the orthonormal DST-I matrix of order n, K = S·T·S has no entries
// between rows and columns of different parity.  Its odd half (rows and
// columns 1, 3, 5, …) and even half (2, 4, 6, …) are symmetric Cauchy-like
// matrices whose generators cost two sine transforms, and whose LDLᵀ
// factorizations cost O(n²/4) each without ever forming K.  A solve with T is
// then two sine transforms and four triangular solves; the inertia of T is
// the sign count of the pivots of both halves.
//
// Throughout, n is the order of T, nodd = ⌈n/2⌉ and neven = ⌊n/2⌋.
#pragma once

#include <cstdint>
#include <optional>

#include "symtoep/common/views.hpp"

namespace symtoep::toeplitz_cauchy {

/// Nodes, generators and diagonals of the two Cauchy-like halves of S·T·S.
///
///   t           (in)  n entries, first column of T: T(i, j) = t(|i − j| + 1).
///   lambda_odd  (out) ⌈n/2⌉ entries: nodes of the odd half,
///                     lambda(j) = 4·(n+1)·cos(π·j/(n+1)) for odd j.
///   lambda_even (out) ⌊n/2⌋ entries: nodes of the even half (even j).
///   diagc_odd   (out) ⌈n/2⌉ entries: diagonal of the odd half of S·T·S.
///   diagc_even  (out) ⌊n/2⌋ entries: diagonal of the even half.
///   g1_odd, g2_odd   (out) ⌈n/2⌉ entries each: generators of the odd half.
///   g1_even, g2_even (out) ⌊n/2⌋ entries each: generators of the even half.
///
/// Each half is K(i, j) = (g1(i)·g2(j) − g2(i)·g1(j)) / (lambda(i) − lambda(j))
/// for i ≠ j and K(i, i) = diagc(i).  Each output receives as many leading
/// entries of its half as its own length.  Nothing is checked here; orders
/// below 4 reach the check of diagcauchy::ddiagcx (xerbla "DDIAGCX"; the
/// diagonals then receive zeros).  A failed allocation of its work vector
/// of n doubles writes "Error allocating memory in cauchy_toep_generators"
/// and returns with the outputs untouched.  Any strides.
void cauchy_toep_generators(cdvec t, dvec lambda_odd, dvec lambda_even, dvec diagc_odd,
                            dvec diagc_even, dvec g1_odd, dvec g2_odd, dvec g1_even,
                            dvec g2_even);

/// LDLᵀ factorization (no pivoting) of both Cauchy-like halves of S·T·S.
///
///   t  (in)  n entries, first column of T (any stride).
///   l  (out) n rows, at least ⌈n/2⌉ columns, column-major:
///            rows 1..nodd, columns 1..nodd: factor of the odd half
///              (l(i,i) = pivot, l(i,j), i > j, = multiplier);
///            rows nodd+1..n, columns 1..neven: factor of the even half
///              (pivot i at l(nodd+i, i), multiplier (i,j) at l(nodd+i, j));
///            every other entry keeps what the caller left there.
///
/// Failures: `l` with fewer than n rows or fewer than ⌈n/2⌉ columns writes
/// the line "dtsyldl error" and ends the process; so does a failed
/// allocation of the 4n temporaries, with "Error allocating memory in
/// dtsyldl".  Orders below 4 reach the
/// xerbla check "DDIAGCX" of the diagonal routine.  No pivot is checked: a
/// singular leading minor of a half gives non-finite entries in `l`.
void dtsyldl(cdvec t, dmat l);

/// Solves T·x = b with the factor left by dtsyldl, optionally refining.
///
///   l    (in)  the factor of dtsyldl: exactly n rows, at least ⌈n/2⌉ columns.
///   x    (out) n entries, the solution; n is the size of x (any stride).
///   b    (in)  n entries, the right-hand side (any stride).
///   t    (in, optional) n entries, first column of T; only the refinement
///              uses it, to form residuals b − T·x by the symmetric convolution.
///   nref (in, optional) number of refinement steps.  It is stored, before
///              any check, as the process-wide count of this routine (0 at
///              load); calls that omit it use the stored count.  Refinement
///              runs only when t is given; a count ≤ 0 makes no step.
///
/// Failures: nref without t writes "Error in dtsysv arguments" and ends the
/// process.  n = 0 returns at once.  n < 4 writes "dtsysv error: dimension
/// must be greater than 4." and returns, x untouched.  A size of b or a row
/// count of l other than n, fewer than ⌈n/2⌉ columns in l, or a given t of
/// a size other than n writes "dtsysv error: Dimension error." and returns,
/// x untouched.  A failed workspace allocation (4n doubles) writes "Error
/// allocating memory in dtsysv" and returns, x untouched.
///
/// The four triangular solves run on threadsnumber::num_threads threads
/// (from order 2048 on); x is bitwise the same for every thread count.
void dtsysv(cdmat l, dvec x, cdvec b, std::optional<cdvec> t = std::nullopt,
            std::optional<std::int32_t> nref = std::nullopt);

/// Factors T and solves T·x = b in one call; the factor is not kept.
///
///   t    (in)  n entries, first column of T; n is the size of t (any stride).
///   b    (in/out) n entries, the right-hand side; receives the solution when
///              x is absent, otherwise left unchanged.
///   x    (out, optional) n entries, the solution.
///   nref (in, optional) number of refinement steps against t; stored first as
///              this routine's own process-wide count (0 at load, separate from
///              dtsysv's); calls that omit it use the stored count.
///
/// Failures: n = 0 returns.  n < 4 writes "stoepsv error: dimension must be
/// greater than 4." and returns.  A size of b, or of a given x, other than n
/// writes "stoepsv error: Dimension error." and returns.  Nothing is changed
/// in either case.  If the two factors (⌈n/2⌉² + ⌊n/2⌋² doubles, one block)
/// or the O(n) temporaries cannot be allocated: the line "Error in tasks
/// allocation( status = <s>)" and the end of the process.  A singular
/// leading minor gives a non-finite solution.  The triangular solves run
/// on num_threads threads, as in dtsysv, with the same result for any count.
void stoepsv(cdvec t, dvec b, std::optional<dvec> x = std::nullopt,
             std::optional<std::int32_t> nref = std::nullopt);

/// Number of negative eigenvalues of T, counted as the pivots of both halves
/// at or below 1000·2⁻⁵² = 2.220446049250313e-13.
///
///   t (in) n entries, first column of T (pass the column of T − σ·I for the
///          number of eigenvalues below σ); not changed.  Any stride.
///
/// A failed allocation of the 4n temporaries writes "Error allocating memory
/// in dtsysv_neg" and ends the process (no count could be trusted).
/// The pivots are counted by cauchy_inertia::cauchy_neg on num_threads
/// worker threads, one half after the other; its failures (e.g. num_threads
/// below 1) are its own.  Orders below 4 reach the xerbla check "DDIAGCX";
/// if xerbla returns, the line "dtsysv_neg error: dimension must be greater
/// than 4." is written and the process ends (there is no count to return).
/// Non-finite entries in t give a count (NaN pivots do not count), no hang.
std::int32_t dtsysv_neg(cdvec t);

/// The elapsed-time accumulator of this module; nothing measures into it, so 0.
double dtsysv_time();

/// Elapsed-time accumulator read by dtsysv_time; 0 at load, never changed.
extern double tiempo_dtsysv;

}  // namespace symtoep::toeplitz_cauchy
