// Module m_mrgrnk: ranking by a bottom-up merge sort on an index array.
//
// A ranking lists the indices of a vector in ascending order of value and
// leaves the values where they are.  The three routines differ only in the
// type of the keys; one template does the work for all of them.
//
// Every comparison asks whether a key further right is strictly smaller
// than a key further left, so equal keys keep ascending index order (the
// ranking is stable), and a comparison with a NaN counts as "not smaller":
// a NaN is never moved ahead of a key that stood to its left.
#pragma once

#include <cstdint>

#include "symtoep/common/views.hpp"

namespace symtoep::m_mrgrnk {

/// d_mrgrnk: ranks double keys.
///
///   values (in)  the keys; any stride.
///   ranks  (out) receives the permutation; any stride.
///
/// With m = min(values.size(), ranks.size()): on return ranks(1..m) is a
/// permutation of 1, …, m (indices count from 1, as the keys' positions
/// are numbered in the documentation) with
///   values(ranks(1)) ≤ values(ranks(2)) ≤ … ≤ values(ranks(m)),
/// equal keys in ascending index order.  Keys beyond position m are
/// ignored; entries of ranks beyond m are left untouched; m = 0 writes
/// nothing.  No status is returned.
///
/// Workspace: one scratch array of ranks.size() 32-bit integers for the
/// call.  If it cannot be allocated the line "Error allocating memory in
/// d_mrgrnk" is written and the process ends (no ranking could be given).
void d_mrgrnk(cdvec values, vec_view<std::int32_t> ranks);

/// r_mrgrnk: as d_mrgrnk for single-precision keys ("... in r_mrgrnk").
void r_mrgrnk(vec_view<const float> values, vec_view<std::int32_t> ranks);

/// i_mrgrnk: as d_mrgrnk for 32-bit signed integer keys ("... in i_mrgrnk").
void i_mrgrnk(vec_view<const std::int32_t> values, vec_view<std::int32_t> ranks);

}  // namespace symtoep::m_mrgrnk
