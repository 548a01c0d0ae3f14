// The programs under a memory limit (ulimit -v, a batch system's address
// space or data limit).  What runs out first there is not the work's
// memory but the C library's per-thread heaps: every thread that allocates
// gets an arena reserving 64 MiB of address space, so that a slice of
// order 2000 on 15 threads (some 10 MB of work) failed under 512 MB.  A
// program started under such a limit keeps its threads to one heap; the
// threads' stacks (8 MiB each) come out of an address-space limit as well,
// and are made smaller under one.
#pragma once

namespace symtoep_apps {

/// Under a finite RLIMIT_AS or RLIMIT_DATA: one malloc arena
/// (mallopt M_ARENA_MAX); under a finite RLIMIT_AS also new threads'
/// default stack 1/128 of the limit (at least 256 KiB, at most the usual
/// size).  Otherwise nothing.  Call at the start of main, before any
/// thread is started.
void fit_heaps_to_memory_limit() noexcept;

}  // namespace symtoep_apps
