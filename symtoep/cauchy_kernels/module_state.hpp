// Internal: the process-wide state of the two threaded modules, cauchy
// (factorization) and cauchy_inertia (count), one problem at a time each.
// Their routines set it up and tear it down inside every call; between
// calls it keeps the last call's values (the views then point at the last
// caller's arrays and must not be used).  Kept out of the public headers:
// it is the modules' business.
#pragma once

#include <cstdint>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep::cauchy {

// Module state: the problem handed to the worker threads (views of the
// caller's arrays, owning nothing) and the shape of the last call.
extern cdvec lambda_pointer;
extern dvec diagc_pointer;
extern dvec g1_pointer;
extern dvec g2_pointer;
extern dmat l_pointer;
/// Order of the problem.
extern std::int32_t n;
/// ⌈n/92⌉ block rows.
extern std::int32_t blocks;
/// Readiness of the pivot blocks, one flag per block (entry k−1 true once
/// block k's pivots are final); valid only during a call.
extern logical* task_available;
extern double tiempo_cauchy;

}  // namespace symtoep::cauchy

namespace symtoep::cauchy_inertia {

// Module state: the problem being counted (views of the caller's arrays,
// owning nothing), the shape of the last call and the running count.
extern cdvec lambda_pointer;
extern dvec diagc_pointer;
extern dvec g1_pointer;
extern dvec g2_pointer;
/// Order of the problem.
extern std::int32_t n;
/// ⌈n/92⌉ block rows.
extern std::int32_t blocks;
/// Readiness of the pivot blocks, one flag per block (entry k−1 true once
/// block k's pivots are final); valid only during a call.
extern logical* task_available;
/// Running count of non-positive pivots; after a call, its result.
extern std::int32_t neg;
extern double tiempo_inertia;

}  // namespace symtoep::cauchy_inertia
