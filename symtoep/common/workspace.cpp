/*
 * Narrows a block to the whole 2 MiB pages inside it and advises those; madvise's result is
 * dropped, so failure changes nothing.
 */
#include "symtoep/common/workspace.hpp"

#include <cstdint>

#include <sys/mman.h>

namespace symtoep::detail {

void advise_huge_pages(void* p, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
  if (bytes < 2 * huge) return;
  const std::uintptr_t s = reinterpret_cast<std::uintptr_t>(p);
  // Start rounds up, end down, keeping neighbouring memory out: 4 MiB at 0x201000 gives 0x400000
  // to 0x600000.
  const std::uintptr_t a = (s + huge - 1) & ~(huge - 1);
  const std::uintptr_t e = (s + bytes) & ~(huge - 1);
  if (e > a) ::madvise(reinterpret_cast<void*>(a), e - a, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace symtoep::detail
