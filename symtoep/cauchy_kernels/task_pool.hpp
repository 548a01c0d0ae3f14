// Internal: the task pool of the threaded Cauchy-like eliminations.
//
// A job is one or two independent chains of block rows (one Cauchy-like
// matrix, or the two halves of S·T·S at once).  Chain c of order m is cut
// into ⌈m/block⌉ block rows.  Block row p must receive the pivot blocks
// k = 1 … p−1 in ascending order, each once its pivots are final, and then
// has its own diagonal block eliminated, which makes block p's pivots
// final.  What a task does is the caller's business (count or factor).
//
// Block rows are handed out dynamically: a worker that is free takes the
// next block row nobody has taken (the two chains interleaved, so that both
// advance together), works it to its end and takes the next.  Rows are
// taken in ascending order, so the lowest row still being worked always has
// every pivot block it needs and the job cannot hang; and a worker that the
// system stops for a while holds up one block row, not a fixed share of
// them.  The readiness of the pivots is one flag per block (O(blocks)
// memory), set once the diagonal block is done.  A worker whose flag is not
// set yet looks at it for a few microseconds (when there are no more
// workers than processors: otherwise the look would take a processor from
// the one it waits for) and then sleeps on the flag itself (a futex), so
// that a processor shared with another process is soon given back.
//
// A job may add lower block rows (job::lower_task), which wait for the
// pivot blocks from their own on and finish none: they are handed out only
// after every block row, so a worker that waits in one never holds up a
// pivot block.
//
// Every row undergoes the same operations in the same order whatever the
// number of workers and whoever works it: results do not depend on them.
//
// The workers are created per job through `thread_create` (tests replace
// it to make creation fail), or kept between jobs in a `workers::team`
// (the count plans, which make one count after another on the same
// threads: creating fourteen threads cost some 0.3 ms, a tenth of a count
// at order 8000);
// the calling thread is one of them, or, for the modules whose calls
// create their threads, joins them.  A
// worker that cannot be created is reported and the job goes on with the
// others (the calling thread then among them): they take the rows it would
// have taken.  `before_task`,
// null unless a test sets it, runs before every task and lets a test make
// one fail.
//
// A failure inside a task ends the process through the end handler of
// common/failure.hpp.  When that handler throws (a binding, a test, a C
// caller that asked for error statuses), the exception is caught in the
// worker, every other worker is told to stop instead of waiting for pivot
// blocks that will never be ready, all are joined, and the first exception
// is raised again in the calling thread.
//
// All state of a job lives in the call: jobs may run concurrently from
// several threads (the concurrent counts of the slicing do so).
#pragma once

#include <cstdint>

#include "symtoep/common/types.hpp"
#include "symtoep/common/workers.hpp"

namespace symtoep::task_pool {

/// One job.
struct job {
  /// Independent chains: 1 or 2.
  std::int32_t chains = 1;
  /// Rows of each chain (≥ 0).
  index_t order[2] = {0, 0};
  /// Rows per block (≥ 1).
  index_t block = BLK_ITANIUM_SIZE;
  /// Workers (≥ 1).
  std::int32_t threads = 1;
  /// Whether the calling thread is one of them (threads − 1 are created,
  /// and never more than there are block rows); otherwise `threads` are
  /// created and the calling thread only works when a creation failed.
  bool caller_works = true;
  /// The task: block row i of `chain` by pivot block k ≤ i (1-based; i = k
  /// is the diagonal block).
  void (*task)(void* context, std::int32_t chain, std::int32_t i, std::int32_t k) = nullptr;
  void* context = nullptr;
  /// Null, or a second kind of block row per block of each chain, taken by
  /// the workers once every block row above was handed out: lower block
  /// row q of `chain` receives the pivot blocks k = q, q+1, …, blocks in
  /// ascending order, each once it is final (the bordered rows of a solve,
  /// which start at their own pivot block and meet every later one).
  void (*lower_task)(void* context, std::int32_t chain, std::int32_t q, std::int32_t k) = nullptr;
  /// Null, or `blocks` flags per chain (chain 0 first): set to true as each
  /// diagonal block is done.  Null: the job allocates its own.
  logical* readiness = nullptr;
};

/// Blocks of a chain of m rows.
inline std::int32_t blocks_of(index_t m, index_t block) {
  return static_cast<std::int32_t>((m + block - 1) / block);
}

/// Thread creation used by run() and the teams (workers.hpp).
using workers::create_function;
using workers::thread_create;

/// Runs before every task when not null (tests make a task fail with it).
using task_function = void (*)(std::int32_t i, std::int32_t k);
extern task_function before_task;

/// Runs the job on job.threads workers (see caller_works).  A failed allocation of the readiness
/// flags writes "Error in tasks allocation( status = " 1 ")" and ends the
/// process; a worker that cannot be created writes "Error in creating
/// threads ( rc = " rc ")" and the job goes on; a failed join writes "Error
/// in joining threads ( rc = " rc ")".  An exception raised by a task in any
/// thread is raised again here once every worker was joined.
void run(const job& j);

/// The job of a module with one problem of order m in blocks of 92 rows
/// (cauchy, cauchy_inertia) on `threads` created workers (≥ 1): sets the
/// module's order, block count and readiness flags (null again afterwards)
/// and runs `task(i, k)` as above.
void run_module(index_t m, void (*task)(std::int32_t i, std::int32_t k), std::int32_t& n,
                std::int32_t& blocks, logical*& readiness, std::int32_t threads);

/// Runs the job as run(j) does, on min(j.threads, t.size()) of the team's
/// workers, the calling thread among them.  Failures as run().
void run(const job& j, workers::team& t);

}  // namespace symtoep::task_pool
