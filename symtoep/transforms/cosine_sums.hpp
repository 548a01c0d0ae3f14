// Internal: cosine sums with the plans of the sine transform, for the
// diagonal of S·T·S (diagcauchy.hpp).
#pragma once

#include "symtoep/common/views.hpp"

namespace symtoep::dst_lib {

/// cosine_sums: x(j) ← 2·Σ_{k=1..n} x(k)·cos(π·j·k/(n+1)), j = 1..n (the
/// inner points of the type-I cosine transform of (0, x(1), …, x(n), 0)),
/// with the plan of the sine transform of length n and on its route (made
/// first if the list has none; in a thread that borrowed a plan of length
/// n, with that plan, without the lock).
///   x (in/out) any stride.
/// It works where dst() does: in the borrowed plan's scratch, else under
/// the lock in the plan's own buffer (the back end) or in 2n + 3 doubles of
/// its own (the kernels: without them the line "Error allocating memory in
/// cosine_sums" and the end of the process).  A plan that cannot be made
/// ends the process as in dst().
void cosine_sums(dvec x);

}  // namespace symtoep::dst_lib
