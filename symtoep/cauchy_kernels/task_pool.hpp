// Internal: the task pool of the threaded Cauchy-like eliminations.
//
// The problem of order n is cut into ⌈n/92⌉ block rows; block row p belongs
// to worker (p − 1) mod num_threads.  A worker takes its block rows in
// ascending order; for each it applies the pivot blocks k = 1 … p−1 in
// ascending order, waiting for each until the readiness table says block
// k's pivots are final, then eliminates the diagonal block p and publishes
// column p of the table under the mutex, with a broadcast.  What a task
// does is the module's business (count or factor), given as a function.
//
// Waking a thread that sleeps on the condition variable takes tens of
// microseconds on a busy machine, longer than most waits for the next
// pivot block, and every such delay lies on the chain of diagonal blocks
// that bounds the whole call.  So a worker that finds its entry false first
// polls it for about half a millisecond (a plain look at the entry, read as
// an atomic object, without the mutex, which the thread that publishes must
// get at once) and only then takes the mutex, tests the entry again and
// sleeps while it is false; the broadcast is what wakes the sleepers.  It does not poll when
// there are more workers than processors: a polling worker would then take
// a processor from the one it waits for.
//
// Each module (cauchy, cauchy_inertia) owns one `state` and exposes its
// fields under their own names; the pool logic is written only here.
//
// A failure inside a task ends the process through the end handler of
// common/failure.hpp.  When that handler throws (a binding, a test, a C
// caller that asked for error statuses), the exception is caught in the
// worker, every other worker is told to stop instead of waiting for block
// rows that will never be ready, all are joined, and the first exception is
// raised again in the calling thread.
//
// Thread creation goes through `thread_create`, which tests replace to make
// creation fail on purpose; `before_task`, null unless a test sets it, runs
// before every task and lets a test make one fail.  A worker that cannot be created is reported
// and its block rows are run by the calling thread, after every other
// worker was started, in ascending order of block rows over all such
// workers together: each row then only waits for rows before it, so the
// call cannot hang.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

#include <pthread.h>

#include "symtoep/common/types.hpp"

namespace symtoep::task_pool {

/// Pool state of one module (one problem at a time).
struct state {
  /// Order of the problem.
  std::int32_t n = 0;
  /// ⌈n/92⌉ block rows.
  std::int32_t blocks = 0;
  /// blocks × blocks readiness table, column-major; (p, k) 1-based at
  /// (p−1) + (k−1)·blocks.  Owned by run() for the duration of a call;
  /// written under the mutex, always accessed as atomic objects.
  logical* task_available = nullptr;
  /// num_threads of the running call.
  std::int32_t threads = 1;
  /// The module's task: block row i, pivot block k ≤ i (1-based).
  void (*process_task)(std::int32_t i, std::int32_t k) = nullptr;
  /// Whether a worker polls its entry for a while before it sleeps on the
  /// condition variable (not when the workers outnumber the processors).
  bool poll_before_wait = false;
  /// Set once a task failed with an exception: workers stop taking tasks
  /// and waiting.  Written under the mutex, with a broadcast.
  std::atomic<bool> failed{false};
  /// The first such exception, raised again by run() in the calling thread.
  std::exception_ptr failure = nullptr;
  /// Guards every access to task_available.  On cache lines of their own:
  /// every lock and unlock writes them, and the fields above are read by
  /// every worker all the time.
  alignas(64) pthread_mutex_t task_queue_cond_lock = PTHREAD_MUTEX_INITIALIZER;
  /// Broadcast whenever entries of task_available become true.
  alignas(64) pthread_cond_t cond_queue_there_are_tasks = PTHREAD_COND_INITIALIZER;
};

/// First row (0-based) of block i (1-based).
inline index_t block_start(std::int32_t i) {
  return static_cast<index_t>(i - 1) * BLK_ITANIUM_SIZE;
}
/// Rows of block i of the state's problem: 92, fewer for the last block.
inline index_t block_rows(const state& s, std::int32_t i) {
  return i == s.blocks ? s.n - block_start(i) : BLK_ITANIUM_SIZE;
}

/// Thread creation used by run(); pthread_create unless a test replaced it.
using create_function = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
extern create_function thread_create;

/// Runs before every task when not null (tests make a task fail with it).
using task_function = void (*)(std::int32_t i, std::int32_t k);
extern task_function before_task;

/// num_threads when it is at least 1; otherwise writes "Num threads not
/// valid = " and the value, and ends the process.
std::int32_t checked_thread_count();

/// Body of worker `id` (0-based): its block rows, in ascending order.  An
/// exception raised by a task is kept in `s` for run(), not let out.
void worker(state& s, std::int32_t id) noexcept;

/// Runs one problem of order n (the module's views already point at it)
/// with num_threads workers that execute `routine` (the module's
/// thread_routine, which calls worker()).  Allocates the thread arrays and
/// the readiness table, sets up the mutex and the condition variable,
/// starts the workers, joins them and tears everything down; each failure
/// writes its line and, except for thread creation and join, ends the
/// process.  An exception raised by a task in any thread is raised again
/// here once every worker was joined and the pool torn down.
void run(state& s, index_t n, void* (*routine)(void*));

}  // namespace symtoep::task_pool
