// Module eigen_toep: everything the library offers on the eigenvalues of a
// real symmetric Toeplitz matrix, in one include.
//
// The module's routines live in units named by what they hold:
//   toeplitz_solvers/levinson_durbin.hpp  the Durbin recursions (counts below a
//                                         shift, the last pivot and its derivative)
//   eigensolvers/toeplitz_small.hpp       norm, spectrum bounds, dense form and
//                                         the unblocked pivot count
//   eigensolvers/flip_find.hpp            reversal of vectors and matrix rows,
//                                         positions of true flags
//   eigensolvers/dtsyeig_nlanc.hpp        the split Lanczos eigensolver for
//                                         even orders
//   eigensolvers/orthogonalization.hpp    Gram–Schmidt against an orthonormal basis
//   eigensolvers/dtsyeig.hpp              eigenpairs in an interval by restarted
//                                         shift-and-invert Arnoldi
//   eigensolvers/dtsyeig_arp.hpp          set-up for a reverse-communication driver
//                                         (IPARAM, WHICH)
// All of them are in namespace symtoep::eigen_toep.
#pragma once

#include "symtoep/eigensolvers/dtsyeig.hpp"
#include "symtoep/eigensolvers/dtsyeig_arp.hpp"
#include "symtoep/eigensolvers/dtsyeig_nlanc.hpp"
#include "symtoep/eigensolvers/flip_find.hpp"
#include "symtoep/eigensolvers/orthogonalization.hpp"
#include "symtoep/eigensolvers/toeplitz_small.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"
