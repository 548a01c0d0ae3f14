// The process-wide uniform generator on [0, 1).
//
// Shifts, test right-hand sides and start vectors are drawn from it.  The
// library never seeds it: results that use it depend on its state, which
// the caller sets with random_seed.  Every routine here holds the library
// lock (common/library_lock.hpp), so threads that draw at once each get
// draws of the one sequence.
#pragma once

#include <cstdint>
#include <memory>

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

/// While alive: the generator restarted from `seed`, so that what draws
/// from it in the meantime gives the same numbers on every run; the state
/// it had before is put back at the end, so that the caller's sequence goes
/// on as if nothing had drawn.  The caller holds the library lock for the
/// object's lifetime (common/library_lock.hpp).
class random_stream {
 public:
  explicit random_stream(std::uint64_t seed);
  ~random_stream();
  random_stream(const random_stream&) = delete;
  random_stream& operator=(const random_stream&) = delete;

 private:
  struct saved;
  std::unique_ptr<saved> saved_;
};

}  // namespace symtoep
