// The coupled Lanczos iteration behind dtsyeig_nlanc (internal unit).
//
// For even n = 2k, T and (T − σI)⁻¹ commute with the reversal J, so the
// symmetric vectors [u; J·u] and the antisymmetric vectors [u; −J·u] are two
// invariant subspaces.  Two Lanczos processes run at once, one in each,
// holding only the upper halves u.  One solve per step serves both: it is
// applied to the sum of the two current full vectors, and its result splits
// back into its symmetric and antisymmetric parts.  A full vector's inner
// products are twice those of its halves, hence the factors 2 and √2.
#pragma once

#include <cstdint>

#include "symtoep/common/blas_lapack.hpp"
#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"
#include "symtoep/eigensolvers/shift_selection.hpp"
#include "symtoep/eigensolvers/shifted_operator.hpp"

namespace symtoep::eigen_toep::split_lanczos {

/// One Lanczos process (the symmetric or the antisymmetric half); every
/// view is caller-owned storage, steps_max = largest number of steps.
struct process {
  dmat V;                 ///< k × steps_max: column i is q of step i
  dvec q, q_prev, w;      ///< k each: current, previous and residual vector
  dvec h;                 ///< steps_max: projections of the orthogonalization
  dvec alpha, beta;       ///< steps_max: diagonal and off-diagonal
  dvec theta;             ///< steps_max: tridiagonal eigenvalues, then Ritz values
  dvec rho;               ///< steps_max: residual estimates
  dmat Z;                 ///< steps_max × steps_max: tridiagonal eigenvectors
  vec_view<logical> c;    ///< steps_max: accepted flags
  blas::fint m = 0;       ///< eigenvalues found at the last test
  double theta_max = 0;   ///< largest |θ| at the last test (the estimates' scale)
};

/// What both processes share.
struct problem {
  detail::shifted_operator* op = nullptr;  ///< (T − σI)⁻¹; its refinement is chosen at step 1
  double trigger = 0;     ///< refine from step 1 when its backward error is above it
  double target = 0;      ///< backward error refined solves need
  std::int32_t min_refine = 0;     ///< refinement steps at least (a factor that broke down)
  bool choose = true;     ///< choose op->refine at step 1 (else keep it)
  bool may_fail = false;  ///< step 1 may end the run when the target is out of reach
  double sigma = 0, a = 0, b = 0, tol = 0;
  std::int64_t wanted = 0;      ///< pairs to accept (n_autov_in)
  std::int32_t steps_max = 0;   ///< min(m_max, k)
  dvec y, z;              ///< n each: right-hand side and solution of the solve
  dvec r;                 ///< k: reversed lower half of z
  dvec d, e;              ///< steps_max each: copies handed to dstevr
  dvec work;              ///< dstevr real work (lwork entries)
  vec_view<blas::fint> iwork, isuppz;  ///< dstevr integer work and support
};

enum class outcome {
  converged,            ///< at least `wanted` pairs accepted at the last test
  exhausted,            ///< steps_max steps tested without enough pairs
  reversal_failure,     ///< flipud_v refused its arguments
  tridiagonal_failure,  ///< dstevr reported an error (result::lapack_info)
  not_finite,           ///< a coefficient is not finite
  inaccurate,           ///< step 1: refinement cannot reach the target (may_fail only)
};

struct result {
  outcome how = outcome::exhausted;
  std::int32_t steps = 0;   ///< steps taken (the columns of both bases)
  std::int64_t solves = 0;  ///< solves made, refinement's included
  detail::refinement_choice first;  ///< what the solve of step 1 showed (when chosen)
  blas::fint lapack_info = 0;       ///< dstevr's INFO (tridiagonal_failure)
  bool antisymmetric = false;       ///< the failing dstevr was the antisymmetric one's
};

/// Runs at most p.steps_max steps from the start vectors s.q and a.q (half
/// vectors scaled so that the full vectors have unit norm; they stay in
/// column 1 of the bases).  With p.choose, the solve of step 1 sets
/// p.op->refine (detail::choose_refinement with p.trigger, p.target and
/// p.min_refine); every later step applies the operator so.  Writes no
/// line: the outcome tells what failed.  On convergence, and on exhaustion
/// after at least one test, the bases (steps columns), the Ritz values in
/// theta, the eigenvectors in Z and the flags in c describe the pairs
/// accepted at the last test.  `progress` (may be empty) is told of every
/// test: the step, the pairs accepted, the solves made.
result run(problem& p, process& s, process& a, const detail::iteration_observer& progress = {});

/// The residual check of the accepted pairs after a converged run of
/// `steps` steps: clears the flag of every pair whose residual ‖T·x − λ·x‖₂
/// (x = [u; J·u] for s, [u; −J·u] for a, u = V·Z(:, i); λ = theta(i)) is
/// above bound·max(1, theta_max·|λ − sigma|), NaN included.  t: the n
/// entries of T's first column; y (n entries) receives each x, z (n) is
/// work.  Returns the pairs cleared; worst receives the largest residual of
/// those kept (0 when none).
std::int32_t check_pairs(process& s, process& a, std::int32_t steps, cdvec t, double sigma,
                         double bound, dvec y, dvec z, double& worst);

}  // namespace symtoep::eigen_toep::split_lanczos

namespace symtoep::eigen_toep {
struct dtsyeig_nlanc_info;
}

namespace symtoep::eigen_toep::detail {

/// dtsyeig_nlanc after its checks: n = T.size() even and at least 4, a < b,
/// autoval with at least `keep` ≥ `wanted` entries and autovec n rows and
/// at least `keep` columns.  The iteration stops at the first test that
/// accepts `wanted` pairs, and the `keep` accepted nearest the shift are
/// written (dtsyeig_nlanc: keep = wanted; a caller that numbers the pairs
/// keeps more, so that none near an end of the interval is dropped for
/// one nearer the shift).  steps_max: the largest number of steps (0: the
/// routine's 2·wanted + 30), capped at n/2.  With keep_exhausted, Krylov
/// spaces that run out before `wanted` pairs are accepted leave the pairs
/// accepted at the last test written, and the result is their number;
/// without, the result is −3 and nothing is written, as dtsyeig_nlanc
/// documents.  Fills `rec` (reset first) and writes no line: rec.failure
/// and rec.rejected tell what dtsyeig_nlanc writes.  `progress` is told of
/// every test.  `kind`: the operator asked for (operator_choice.hpp).
/// `threads`: those of its factors, solves and products (0: num_threads as
/// it is); the results are the same bits for any number.
std::int32_t run_nlanc(cdvec T, double a, double b, std::int64_t wanted, std::int64_t keep,
                       double tol, std::int64_t steps_max, bool keep_exhausted, dvec autoval,
                       dmat autovec, dtsyeig_nlanc_info& rec, const iteration_observer& progress,
                       shift_operator kind = shift_operator::gs, std::int32_t threads = 0);

}  // namespace symtoep::eigen_toep::detail
