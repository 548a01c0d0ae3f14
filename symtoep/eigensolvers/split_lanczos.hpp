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
};

/// What both processes share.
struct problem {
  cdmat F;                ///< dtsyldl factor of T − σI (n rows)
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
  reversal_failure,     ///< flipud_v refused its arguments ("Error in flipud_v")
  tridiagonal_failure,  ///< dstevr reported an error (its line is written)
  not_finite,           ///< a coefficient is not finite (its line is written)
};

struct result {
  outcome how = outcome::exhausted;
  std::int32_t steps = 0;  ///< steps taken (the columns of both bases)
};

/// Runs at most p.steps_max steps from the start vectors s.q and a.q (half
/// vectors scaled so that the full vectors have unit norm).  Writes the
/// failure lines itself.  On convergence the bases (steps columns), the
/// Ritz values in theta, the eigenvectors in Z and the flags in c describe
/// the accepted pairs.
result run(problem& p, process& s, process& a);

}  // namespace symtoep::eigen_toep::split_lanczos
