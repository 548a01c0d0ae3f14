/*
 * Settles the thread count of a call and refuses one below 1.
 */
#include "symtoep/common/threadsnumber.hpp"

#include "symtoep/common/failure.hpp"

namespace symtoep::threadsnumber {

std::int32_t checked_num_threads() { return checked_num_threads(0); }

std::int32_t checked_num_threads(std::int32_t asked) {
  // Only 0 falls back to num_threads: asked = −2 stays −2 and is refused.
  const std::int32_t nt = asked != 0 ? asked : num_threads;
  if (nt < 1) fail_line(failure_kind::argument, "Num threads not valid = ", nt);
  return nt;
}

}  // namespace symtoep::threadsnumber
