// Internal: how many levels of the bisection one round of the balancing
// counts, for tests and measurements that compare the choices.
#pragma once

#include <cstdint>

namespace symtoep::balance_detail {

/// Levels of the bisection settled per round by seq_balance and
/// seq_balance_levdur.  0 (the initial value): chosen for each round from
/// num_threads and the number of intervals to divide (balance.cpp says how);
/// 1: only the intervals' own split points; k ≥ 2: k levels in every round,
/// whatever the threads and the counting method (the recursion included).
/// Read at each call, under the library lock.
extern std::int32_t levels_per_round;

}  // namespace symtoep::balance_detail
