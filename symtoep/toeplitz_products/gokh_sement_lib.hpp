// Products with the inverse of a symmetric Toeplitz matrix from the first
// column of the inverse (Gohberg–Semencul).
//
// With x = T⁻¹·e₁ (order n) and u = (0, x(n), x(n−1), …, x(2)),
//   T⁻¹ = (1/x(1))·[L(x)·L(x)ᵀ − L(u)·L(u)ᵀ],
// L(v) the lower triangular Toeplitz matrix with first column v.  Each of the
// four triangular Toeplitz products is a correlation or a convolution, done
// by real FFTs (rft_mkl) at a length m ≥ 2n − 1, where the circular
// products do not wrap round onto the n entries that are kept.  Once the
// spectra of x and u are made, a right-hand side costs three forward and four
// backward transforms of length m: O(n log n) instead of the O(n²) of a
// solve.
//
// gokh_sement keeps the spectra of its last matrix between calls
// (process-wide: each call holds the library lock); gokh_sement_init and
// gokh_sement_apply leave them to the caller.  Every failure writes one line
// to standard output and returns with the outputs as they were; nothing here
// ends the process except the transforms' own failures (rft_mkl).
#pragma once

#include <optional>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep::gokh_sement_lib {

/// y = T⁻¹·b with the spectra of the matrix whose inverse has first column
/// x, made by this call (new_matrix_) or kept from the last call that made
/// them.
///
///   x           (in)  n ≥ 1 entries: T⁻¹·e₁ (any stride).
///   b           (in/out) n entries: the right-hand side; receives T⁻¹·b when
///                     y is absent.
///   x_row       (in, optional) the first row of a non-symmetric inverse: not
///                     implemented; nothing is computed.
///   y           (out, optional) n entries: receives T⁻¹·b, b is left alone.
///   new_matrix_ (in, optional logical) true: make and keep the spectra of
///                     x at the length e = the smallest power of two ≥ 2n − 1
///                     (e = 2 for n = 1), replacing the kept ones; false or
///                     absent: use the kept spectra (x is then only checked).
///   only_init_  (in, optional logical) with new_matrix_ true and only_init_
///                     true: make the spectra and return, b and y untouched.
///
/// Lines, in the order checked (nothing is computed after any but the first):
///   "gokh_sement warning: possible precision error (<x(1)>)" when
///       |x(1)| < 2.220446049250313e-12; the call goes on.
///   "gokh_sement: Dimensions error": n = 0, b or a given y not of n entries,
///       a given x_row not of n entries, or (without new_matrix_) kept spectra
///       made for an order other than n.
///   "gokh_sement: Non symmetric version still not implemented": x_row of n
///       entries.
///   "gokh_sement: only_init_ must be used with new_matrix=.true.": only_init_
///       given while new_matrix_ is absent or false (the kept spectra stay).
///   "Error allocating memory in gokh_sement": work vectors or spectra.
///   "First call to gokh_sement must be done with argument new_matrix_=.true.":
///       no spectra kept yet.
void gokh_sement(cdvec x, dvec b, std::optional<cdvec> x_row = std::nullopt,
                 std::optional<dvec> y = std::nullopt,
                 std::optional<logical> new_matrix_ = std::nullopt,
                 std::optional<logical> only_init_ = std::nullopt);

/// The spectra of x and u at the caller's length m, and the scale that
/// gokh_sement_apply needs.
///
///   x     (in)  n ≥ 1 entries: T⁻¹·e₁ (any stride).
///   rft_x (out) m entries, m ≥ 2n − 1 (any length, not only powers of two):
///               the real FFT (pack layout) of x padded with zeros.
///   rft_y (out) m entries: the same for u.
///   alpha (out) 1/(m·(x(1)·m)).
///   x_row (in, optional) first row of a non-symmetric inverse: not
///               implemented.
///
/// Lines: "gokh_sement_init: Dimensions error" (n = 0, m < 2n − 1: the
/// circular products would wrap round and give a wrong T⁻¹·b, rft_y not of
/// m entries, or x_row of a length other than n); "gokh_sement_init warning:
/// possible precision error (<x(1)>)" (|x(1)| < 2.220446049250313e-12; goes
/// on); "gokh_sement_init: Non symmetric version still not implemented".
/// Outputs are untouched after a line other than the warning.
void gokh_sement_init(cdvec x, dvec rft_x, dvec rft_y, double& alpha,
                      std::optional<cdvec> x_row = std::nullopt);

/// y = T⁻¹·b with spectra made by gokh_sement_init.
///
///   rft_x, rft_y (in) m entries each (any stride), from gokh_sement_init for
///                     the x of order n.
///   b            (in/out) n entries: the right-hand side; receives T⁻¹·b
///                     when y is absent.  n must be the order of the x the
///                     spectra were made from (the spectra do not record it).
///   alpha        (in) the scale from gokh_sement_init.
///   y            (out, optional) n entries: receives T⁻¹·b.
///
/// Lines: "gokh_sement_apply: Dimensions error" (n = 0, m < 2n − 1, rft_y
/// not of m entries, or y not of n entries); "Error allocating memory in
/// gokh_sement_apply" (three work vectors of m doubles).
void gokh_sement_apply(cdvec rft_x, cdvec rft_y, dvec b, double alpha,
                       std::optional<dvec> y = std::nullopt);

/// Product of two real-FFT spectra in pack layout (the spectrum of the
/// circular convolution, or with conj_first of the correlation).
///
///   spec_a     (in)  m entries (any stride).
///   spec_b     (in/out) at least m entries; receives the product when prod
///                    is absent.  Entries past m are untouched.
///   prod       (out, optional) at least m entries; entries past m untouched.
///   conj_first (in, optional logical) true: conj(A)·B.
///
/// Z(1) = A(1)·B(1); (Z(2k), Z(2k+1)) is the complex product of the pairs
/// (A(2k), A(2k+1)) and (B(2k), B(2k+1)) for 2k + 1 ≤ m; Z(m) = A(m)·B(m)
/// for even m.  Line: "error in rft_product: dimensions" when spec_b or prod
/// is shorter than spec_a; nothing is multiplied.
void rft_product(cdvec spec_a, dvec spec_b, std::optional<dvec> prod = std::nullopt,
                 std::optional<logical> conj_first = std::nullopt);

}  // namespace symtoep::gokh_sement_lib
