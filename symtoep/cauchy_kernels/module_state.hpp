// Internal: the process-wide state of the two threaded modules, cauchy
// (factorization) and cauchy_inertia (count), one problem at a time each.
// Their routines set it up and tear it down inside every call; between
// calls it keeps the last call's values (the views then point at the last
// caller's arrays and must not be used).  Kept out of the public headers:
// it is the modules' business, and it carries POSIX types.
#pragma once

#include <cstdint>

#include <pthread.h>

#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"

namespace symtoep::cauchy {

// Module state: the problem handed to the worker threads (views of the
// caller's arrays, owning nothing) and the task pool of the last call.
extern cdvec lambda_pointer;
extern dvec diagc_pointer;
extern dvec g1_pointer;
extern dvec g2_pointer;
extern dmat l_pointer;
/// Order of the problem.
extern std::int32_t& n;
/// ⌈n/92⌉ block rows.
extern std::int32_t& blocks;
/// blocks × blocks readiness table (column-major, 1-based (p, k) at
/// (p−1) + (k−1)·blocks); valid only during a call.
extern logical*& task_available;
extern pthread_mutex_t& task_queue_cond_lock;
extern pthread_cond_t& cond_queue_there_are_tasks;
extern double tiempo_cauchy;

}  // namespace symtoep::cauchy

namespace symtoep::cauchy_inertia {

// Module state: the problem being counted (views of the caller's arrays,
// owning nothing), the task pool of the last call and the running count.
extern cdvec lambda_pointer;
extern dvec diagc_pointer;
extern dvec g1_pointer;
extern dvec g2_pointer;
/// Order of the problem.
extern std::int32_t& n;
/// ⌈n/92⌉ block rows.
extern std::int32_t& blocks;
/// blocks × blocks readiness table (column-major, 1-based (p, k) at
/// (p−1) + (k−1)·blocks); valid only during a call.
extern logical*& task_available;
extern pthread_mutex_t& task_queue_cond_lock;
extern pthread_cond_t& cond_queue_there_are_tasks;
/// Running count of non-positive pivots; after a call, its result.
extern std::int32_t neg;
extern double tiempo_inertia;

}  // namespace symtoep::cauchy_inertia
