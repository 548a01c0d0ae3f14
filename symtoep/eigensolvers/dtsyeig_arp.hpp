// Set-up of a shift-and-invert computation for a reverse-communication
// Arnoldi driver: the factor of T − σI at the midpoint σ of (a, b] and the
// driver's parameter block.  No eigenpair is computed here.
#pragma once

#include <cstdint>
#include <optional>

#include "symtoep/common/views.hpp"

namespace symtoep::eigen_toep {

/// The driver's parameter block, kept between calls (zero at load):
/// IPARAM(1) = 1 (exact shifts), IPARAM(3) = the iteration limit,
/// IPARAM(7) = 3 (shift-and-invert mode) after a call; IPARAM(5), the
/// converged count, is only read (nothing sets it, so it stays 0); the
/// other entries stay 0.  Indices count from 1 here: IPARAM(k) is IPARAM[k-1].
/// The storage is the C symbol eigen_toep_mp_iparam_ (symtoep/c_api/modules.h),
/// so that a driver in C or Fortran reads the same block.
extern std::int32_t (&IPARAM)[11];
/// "LM" after a call (largest magnitude of the inverted operator); two
/// zero characters at load.  Not terminated.
extern char (&WHICH)[2];  // storage: eigen_toep_mp_which_

/// dtsyeig_arp: factors T − σI with σ = (a + b)/2 as a reverse-communication
/// driver would need it, sizes that driver's workspace and fills IPARAM and
/// WHICH.  It takes no Arnoldi step: nconv_out receives IPARAM(5), always 0.
///
///   n         (in)  order of T, at least 4.
///   t         (in)  at least n entries, first column of T (any stride).
///   a, b      (in)  the interval; only their midpoint is used, and the
///                   extreme values that dtsyeig reads as missing ends have
///                   no special meaning here.
///   autovec, autoval, n_autov (—) accepted for a driver's argument list,
///                   never read nor written.
///   nconv_out (out) IPARAM(5), that is 0.
///   tol       (—, optional) accepted, never read.
///   ncv       (in, optional) subspace dimension for the workspace sizes
///                   (ncv·(ncv + 8) doubles and ncv logicals); default
///                   min(n, 100); not reduced to n; at least 1.
///   maxit     (in, optional) iteration limit stored in IPARAM(3); default n.
///
/// Failures: n below 4, t shorter than n or a given ncv below 1 write the
/// line "dtsyeig_arp error: Dimension error." and return before anything
/// is changed (nconv_out included).  The process ends with the stop message
/// "Error assignant memoria en dtsyeig" when the shifted column or the
/// factor (n·⌈n/2⌉ doubles) cannot be allocated, and with "Error assignant
/// memoria en dtsyeig_arp" when the driver's work arrays cannot.  IPARAM and
/// WHICH are process-wide: the call holds the library lock.
void dtsyeig_arp(std::int32_t n, cdvec t, double a, double b, dmat autovec, dvec autoval,
                 std::int32_t& n_autov, std::int32_t& nconv_out,
                 std::optional<double> tol = std::nullopt,
                 std::optional<std::int32_t> ncv = std::nullopt,
                 std::optional<std::int32_t> maxit = std::nullopt);

}  // namespace symtoep::eigen_toep
