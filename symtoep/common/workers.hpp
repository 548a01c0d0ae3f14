// Worker threads and their meetings, for the threaded kernels and the
// routines that share their threads (the count plans, the slicing).
//
// A team is a set of threads made once and kept: a call runs a region on
// some of them (team::parallel), whose workers meet at a barrier; between
// regions they sleep.  Threads are made through `thread_create`, which
// tests replace to make creation fail: a team that could not make all its
// threads is smaller, and what it runs must not depend on its size.
#pragma once

#include <atomic>
#include <cstdint>

#include <pthread.h>

namespace symtoep::workers {

/// Thread creation of the teams and the task pool; pthread_create unless a
/// test replaced it.  Created worker w receives the address of an int32
/// holding w (from 1 when the calling thread works as worker 0, else from
/// 0).
using create_function = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
extern create_function thread_create;

/// Processors this process may run on (its affinity mask).
long usable_processors() noexcept;

/// A pause in a loop that waits for another thread (some 200 ns).
inline void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  for (int i = 0; i < 8; ++i) __builtin_ia32_pause();
#endif
}

/// Workers that meet after every pass of a computation they share (the
/// count with pivoting, the regions of team::parallel).  The last worker to
/// arrive may take a turn alone before it releases the others: it sees what
/// every worker wrote before arriving, and they see what it wrote.  A
/// waiting worker looks at the barrier a while (about 100 µs) when `spin`,
/// then sleeps on it.
class barrier {
 public:
  /// workers ≥ 1; failed: null, or a flag a failure sets (see release).
  barrier(std::int32_t workers = 1, bool spin = true,
          const std::atomic<bool>* failed = nullptr) noexcept
      : workers_(workers), spin_(spin), failed_(failed) {}

  /// Waits until every worker arrived, the last running lead() first.
  /// False when the failed flag is set (the worker returns).
  template <class Lead>
  bool wait(Lead&& lead) {
    if (failing()) return false;
    if (workers_ > 1) {
      const std::uint32_t ph = phase_.load(std::memory_order_acquire);
      if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == workers_) {
        arrived_.store(0, std::memory_order_relaxed);
        lead();
        phase_.fetch_add(1, std::memory_order_acq_rel);
        phase_.notify_all();
      } else {
        // A failure's release may have come before this arrival (the flag
        // is set before the phase moves): then no one else will move it.
        if (failing()) return false;
        await(ph);
      }
    } else {
      lead();
    }
    return !failing();
  }
  bool wait() {
    return wait([] {});
  }
  /// A new computation's workers, between two uses only.
  void reset(std::int32_t workers, bool spin, const std::atomic<bool>* failed) noexcept {
    arrived_.store(0, std::memory_order_relaxed);
    workers_ = workers;
    spin_ = spin;
    failed_ = failed;
  }
  /// Releases every waiting worker (after a failure, with the flag set
  /// first).
  void release() noexcept {
    phase_.fetch_add(1, std::memory_order_acq_rel);
    phase_.notify_all();
  }

 private:
  void await(std::uint32_t ph) noexcept;
  bool failing() const noexcept {
    return failed_ != nullptr && failed_->load(std::memory_order_acquire);
  }
  alignas(64) std::atomic<std::int32_t> arrived_{0};
  alignas(64) std::atomic<std::uint32_t> phase_{0};
  std::int32_t workers_ = 1;
  bool spin_ = true;
  const std::atomic<bool>* failed_ = nullptr;
};

/// Workers kept between regions: `size` − 1 threads created once (through
/// thread_create, with stacks of 2 MiB), the thread that runs a region
/// being the other.  Between regions they sleep on a futex.  A worker that
/// cannot be created is reported ("Error in creating threads ( rc = " rc
/// ")", a line of kind threads) and the team is smaller; what runs on it
/// must not depend on its size.  One region at a time: a team is used by
/// one thread at a time (task_pool::run gives it a job's block rows).
class team {
 public:
  /// size ≥ 1 workers in all (1: no thread is created).
  explicit team(std::int32_t size) noexcept;
  ~team();
  team(const team&) = delete;
  team& operator=(const team&) = delete;

  /// Workers a job gets: the created ones and the calling thread.
  std::int32_t size() const noexcept { return size_; }
  /// Whether its workers look at a flag a while before sleeping on it
  /// (when the team has no more workers than the process has processors).
  bool spins() const noexcept;

  /// Runs body(context, w, workers) in `workers` ≤ size() threads at once,
  /// w = 0 … workers − 1, the calling thread as worker 0, and returns when
  /// every call returned.  The calls may meet at sync().  An exception in
  /// any of them stops the others at their next sync() (which then returns
  /// false) and is raised again here once all returned.
  void parallel(void (*body)(void* context, std::int32_t w, std::int32_t workers),
                void* context, std::int32_t workers);

  /// Inside parallel(): waits until every worker of the region reached it.
  /// Returns false when the region failed (the caller then returns).
  bool sync() noexcept;

 private:
  struct state;
  state* s_ = nullptr;
  std::int32_t size_ = 1;
};

}  // namespace symtoep::workers
