// Module eigen_toep: everything the library offers on the eigenvalues of a
// real symmetric Toeplitz matrix, in one include.
//
// The module's routines live in units named by what they hold:
//   toeplitz_solvers/levinson_durbin.hpp  the Durbin recursions (counts below a
//                                         shift, the last pivot and its derivative)
//   eigensolvers/toeplitz_small.hpp       norm, spectrum bounds, dense form and
//                                         the unblocked pivot count
// All of them are in namespace symtoep::eigen_toep.
#pragma once

#include "symtoep/eigensolvers/toeplitz_small.hpp"
#include "symtoep/toeplitz_solvers/levinson_durbin.hpp"
