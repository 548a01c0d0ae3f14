// Merge ranking: sorted pairs, a first pass from pairs to runs of four with
// dedicated comparisons, then ordinary merges of runs doubling in length.
//
// The merge keeps only the left run in scratch: the merged output is
// written from the front of the block, and it can never overtake the head
// of the right run, which is already in place.
#include "symtoep/utilities/m_mrgrnk.hpp"

#include "symtoep/common/failure.hpp"
#include "symtoep/common/workspace.hpp"

namespace symtoep::m_mrgrnk {

namespace {

// ranks is addressed from 0 here and holds 1-based positions of values.
template <class K>
void rank_keys(vec_view<const K> values, vec_view<std::int32_t> ranks, const char* name) {
  const index_t m = values.size() < ranks.size() ? values.size() : ranks.size();
  if (m <= 0) return;
  if (m == 1) {
    ranks[0] = 1;
    return;
  }
  // v(p): the key at 1-based position p.
  auto v = [&](std::int32_t p) -> const K& { return values[p - 1]; };
  auto less = [&](std::int32_t right, std::int32_t left) { return v(right) < v(left); };

  // Sorted pairs.
  for (index_t i = 1; i < m; i += 2) {
    const auto a = static_cast<std::int32_t>(i), b = static_cast<std::int32_t>(i + 1);
    if (less(b, a)) {
      ranks[i - 1] = b;
      ranks[i] = a;
    } else {
      ranks[i - 1] = a;
      ranks[i] = b;
    }
  }
  if (m % 2 == 1) ranks[m - 1] = static_cast<std::int32_t>(m);
  if (m == 2) return;

  // Pairs into runs of four.
  for (index_t g = 0; g <= m - 1; g += 4) {
    if (g + 4 <= m) {
      const std::int32_t a1 = ranks[g], a2 = ranks[g + 1], b1 = ranks[g + 2], b2 = ranks[g + 3];
      if (!less(b1, a2)) continue;  // A1 A2 B1 B2
      if (!less(b1, a1)) {
        ranks[g + 1] = b1;
        if (less(b2, a2)) {  // A1 B1 B2 A2
          ranks[g + 2] = b2;
          ranks[g + 3] = a2;
        } else {  // A1 B1 A2 B2
          ranks[g + 2] = a2;
        }
      } else {
        ranks[g] = b1;
        if (less(b2, a1)) {  // B1 B2 A1 A2
          ranks[g + 1] = b2;
          ranks[g + 2] = a1;
          ranks[g + 3] = a2;
        } else if (less(b2, a2)) {  // B1 A1 B2 A2
          ranks[g + 1] = a1;
          ranks[g + 2] = b2;
          ranks[g + 3] = a2;
        } else {  // B1 A1 A2 B2
          ranks[g + 1] = a1;
          ranks[g + 2] = a2;
        }
      }
    } else if (g + 2 < m) {
      // Last group of three: a sorted pair and one key.
      const std::int32_t a1 = ranks[g], a2 = ranks[g + 1], b1 = ranks[g + 2];
      if (less(b1, a2)) {
        if (less(b1, a1)) {  // B1 A1 A2
          ranks[g] = b1;
          ranks[g + 1] = a1;
        } else {  // A1 B1 A2
          ranks[g + 1] = b1;
        }
        ranks[g + 2] = a2;
      }
      break;
    } else {
      break;  // one or two keys: already sorted
    }
  }

  workspace<std::int32_t> scratch(ranks.size());
  if (!scratch.ok()) fail_line(failure_kind::memory, "Error allocating memory in ", name);
  std::int32_t* w = scratch.data();
  for (index_t len = 4; len < m; len *= 2) {
    for (index_t s = 0; s < m; s += 2 * len) {
      index_t e = s + 2 * len;
      if (e >= m) {
        if (s + len >= m) break;  // the last run has no partner
        e = m;
      }
      for (index_t k = 0; k < len; ++k) w[k] = ranks[s + k];
      index_t ia = 0, ib = s + len, out = s;
      while (ia < len && ib < e) {
        if (less(ranks[ib], w[ia])) {
          ranks[out++] = ranks[ib++];
        } else {
          ranks[out++] = w[ia++];
        }
      }
      while (ia < len) ranks[out++] = w[ia++];  // B ran out; the rest of B was in place
    }
  }
}

}  // namespace

void d_mrgrnk(cdvec values, vec_view<std::int32_t> ranks) {
  rank_keys(values, ranks, "d_mrgrnk");
}

void r_mrgrnk(vec_view<const float> values, vec_view<std::int32_t> ranks) {
  rank_keys(values, ranks, "r_mrgrnk");
}

void i_mrgrnk(vec_view<const std::int32_t> values, vec_view<std::int32_t> ranks) {
  rank_keys(values, ranks, "i_mrgrnk");
}

}  // namespace symtoep::m_mrgrnk
