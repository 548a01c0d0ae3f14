// Scalar types shared by every module of the library.
//
// Sizes and offsets are 64-bit throughout: the factor of order n holds
// n·⌈n/2⌉ entries, which leaves the 32-bit range near n = 65 536.
// Counts, orders and statuses that the interfaces fix at 32 bits stay so.
#pragma once

#include <cstdint>

namespace symtoep {

/// Sizes, strides and offsets into arrays.
using index_t = std::int64_t;

/// 32-bit logical of the interfaces: true when its lowest bit is set.
using logical = std::int32_t;

inline constexpr logical logical_true = 1;
inline constexpr logical logical_false = 0;

/// Truth of a 32-bit logical.
constexpr bool is_true(logical v) noexcept { return (v & 1) != 0; }

/// Block size of the Cauchy-like kernels: rows per diagonal block.
inline constexpr std::int32_t BLK_ITANIUM_SIZE = 92;

}  // namespace symtoep
