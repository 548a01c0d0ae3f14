// The programs under a memory limit (ulimit -v, a batch system's address
// space or data limit).  What runs out first there is not the work's
// memory but the C library's per-thread heaps: every thread that allocates
// gets an arena reserving 64 MiB of address space, so that a slice of
// order 2000 on 15 threads (some 10 MB of work) failed under 512 MB.  A
// program started under such a limit keeps its threads to two heaps; the
// threads' stacks (8 MiB each) and the work remain.
#pragma once

namespace symtoep_apps {

/// Under a finite RLIMIT_AS or RLIMIT_DATA: at most two malloc arenas
/// (mallopt M_ARENA_MAX).  Otherwise nothing.  Call at the start of main.
void fit_heaps_to_memory_limit() noexcept;

}  // namespace symtoep_apps
