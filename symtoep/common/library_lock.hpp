// The library lock: one recursive mutex for the process-wide state.
//
// The plan lists of the transforms, the pools of the threaded kernels, the
// remembered refinement counts of the solvers, the balancing's observer, the
// random generator and the failure handler and sink are process-wide.  The
// public routines that use them hold this lock for the whole call, so that
// calls from several threads run one after the other instead of corrupting
// that state; routines that use none of it (the interval list, the matrix
// families, the sequential kernels, the Durbin recursions) take no lock and
// run concurrently.  The lock is recursive: a locked routine calls others
// (the balancing calls the counts, which call the sine transform).
//
// Worker threads never take it: the code they run (the pools' tasks, the
// block kernels) keeps its scratch on its own stack and reads only what the
// calling thread, which holds the lock, set up for it.  A handler or sink
// installed by a caller runs in the thread that failed, possibly a worker,
// and must not call a routine that takes the lock.
//
// A caller that sets threadsnumber::num_threads while other threads call
// the library holds a library_guard around the change.
#pragma once

namespace symtoep {

/// Holds the library lock for its lifetime (recursive).
class library_guard {
 public:
  library_guard() noexcept;
  ~library_guard();
  library_guard(const library_guard&) = delete;
  library_guard& operator=(const library_guard&) = delete;
};

}  // namespace symtoep
