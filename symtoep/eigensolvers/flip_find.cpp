/*
 * Reverses vectors and matrix rows by copying from reversed views, and lists true flags in two
 * passes, with every size check ahead of the first write.
 */
#include "symtoep/eigensolvers/flip_find.hpp"

#include <limits>

#include "symtoep/common/workspace.hpp"

namespace symtoep::eigen_toep {

std::int32_t flipud_v(cdvec x, dvec y) {
  if (x.size() != y.size()) return -1;
  copy(x.reversed(), y);
  return 0;
}

std::int32_t flipud_m(cdmat A, dmat B) {
  if (A.rows() != B.rows() || A.cols() != B.cols()) return -1;
  for (index_t j = 0; j < A.cols(); ++j) copy(A.col(j).reversed(), B.col(j));
  return 0;
}

std::int32_t find(vec_view<const logical> mask, vec_view<std::int32_t> idx) {
  // Keeps i + 1 below within 32 bits, so the cast cannot change a position.
  if (mask.size() > std::numeric_limits<std::int32_t>::max()) return -1;
  index_t count = 0;
  for (index_t i = 0; i < mask.size(); ++i) count += is_true(mask[i]) ? 1 : 0;
  if (idx.size() < count) return -1;
  index_t k = 0;
  // Flags true, false, true write 1 and 3; k stays below count, which idx was checked to hold.
  for (index_t i = 0; i < mask.size(); ++i)
    if (is_true(mask[i])) idx[k++] = static_cast<std::int32_t>(i + 1);
  return 0;
}

}  // namespace symtoep::eigen_toep
