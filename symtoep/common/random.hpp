// The process-wide uniform generator on [0, 1).
//
// Shifts, test right-hand sides and start vectors are drawn from it.  The
// library never seeds it: results that use it depend on its state, which
// the caller sets with random_seed.  Every routine here holds the library
// lock (common/library_lock.hpp), so threads that draw at once each get
// draws of the one sequence.
#pragma once

#include <cstdint>

#include "symtoep/common/views.hpp"

namespace symtoep {

/// Next double, uniform on [0, 1).
double random_double() noexcept;
/// Next float, uniform on [0, 1).
float random_float() noexcept;

/// Fills x with uniform values on [0, 1) (any stride).
void random_number(dvec x) noexcept;
void random_number(double& x) noexcept;
void random_number(float& x) noexcept;

/// Restarts the generator from `seed`.
void random_seed(std::uint64_t seed) noexcept;

}  // namespace symtoep
