#include "symtoep/cauchy_kernels/task_pool.hpp"

#include <atomic>

#include <sched.h>
#include <unistd.h>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/common/workspace.hpp"

namespace symtoep::task_pool {

create_function thread_create = &pthread_create;
task_function before_task = nullptr;

namespace {

// About half a millisecond of polling.
constexpr int polls = 10000;  // some 50 ns each

inline void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
  __builtin_ia32_pause();
#endif
}

// Processors this process may run on.
long usable_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return sysconf(_SC_NPROCESSORS_ONLN);
}

// The block rows whose owner satisfies `owns`, in ascending order.  The
// problem's shape is read once: it is fixed before the workers start.  Ends
// early, leaving its rows undone, once a task of any thread has failed.
template <class Owns>
void work_rows(state& s, Owns owns) {
  const std::int32_t blocks = s.blocks;
  const std::int32_t threads = s.threads;
  logical* const table = s.task_available;
  void (*const task)(std::int32_t, std::int32_t) = s.process_task;
  const task_function hook = before_task;
  const bool poll = s.poll_before_wait;
  // Entries are read and written as atomic objects, so that the look
  // taken while polling (without the mutex) is not a data race; the mutex
  // still orders everything else.
  auto entry = [&](std::int32_t p, std::int32_t k) {
    return std::atomic_ref<logical>(table[(p - 1) + static_cast<index_t>(k - 1) * blocks]);
  };
  auto set = [&](std::int32_t p, std::int32_t k) {
    return is_true(entry(p, k).load(std::memory_order_relaxed));
  };
  auto failed = [&] { return s.failed.load(std::memory_order_relaxed); };
  auto run_task = [&](std::int32_t p, std::int32_t k) {
    if (hook != nullptr) hook(p, k);
    task(p, k);
  };
  for (std::int32_t p = 1; p <= blocks; ++p) {
    if (!owns((p - 1) % threads)) continue;
    for (std::int32_t k = 1; k < p; ++k) {
      if (poll)
        for (int i = 0; i < polls && !set(p, k) && !failed(); ++i) relax();
      pthread_mutex_lock(&s.task_queue_cond_lock);
      while (!set(p, k) && !failed())
        pthread_cond_wait(&s.cond_queue_there_are_tasks, &s.task_queue_cond_lock);
      pthread_mutex_unlock(&s.task_queue_cond_lock);
      if (failed()) return;
      run_task(p, k);
    }
    if (failed()) return;
    run_task(p, p);
    pthread_mutex_lock(&s.task_queue_cond_lock);
    for (std::int32_t j = p + 1; j <= blocks; ++j)
      entry(j, p).store(logical_true, std::memory_order_relaxed);
    pthread_cond_broadcast(&s.cond_queue_there_are_tasks);
    pthread_mutex_unlock(&s.task_queue_cond_lock);
  }
}

// work_rows that keeps the first exception of a task in `s` and wakes every
// waiting thread, which then gives up: no row will be finished any more.
template <class Owns>
void work_rows_caught(state& s, Owns owns) noexcept {
  try {
    work_rows(s, owns);
  } catch (...) {
    pthread_mutex_lock(&s.task_queue_cond_lock);
    if (!s.failure) s.failure = std::current_exception();
    s.failed.store(true, std::memory_order_relaxed);
    pthread_cond_broadcast(&s.cond_queue_there_are_tasks);
    pthread_mutex_unlock(&s.task_queue_cond_lock);
  }
}

}  // namespace

std::int32_t checked_thread_count() {
  const std::int32_t nt = threadsnumber::num_threads;
  if (nt < 1) fail_line("Num threads not valid = ", nt);
  return nt;
}

void worker(state& s, std::int32_t id) noexcept {
  work_rows_caught(s, [id](std::int32_t owner) { return owner == id; });
}

void run(state& s, index_t n, void* (*routine)(void*)) {
  const std::int32_t nt = threadsnumber::num_threads;
  workspace<pthread_t> thread_id(nt);
  workspace<std::int32_t> tid(nt);
  workspace<logical> started(nt);
  if (!thread_id.ok() || !tid.ok() || !started.ok())
    fail_line("Error in tids array allocation( status = ", 1, ")");

  const index_t nblocks = (n + BLK_ITANIUM_SIZE - 1) / BLK_ITANIUM_SIZE;
  s.n = static_cast<std::int32_t>(n);
  s.blocks = static_cast<std::int32_t>(nblocks);
  s.threads = nt;
  s.poll_before_wait = nt > 1 && usable_processors() >= nt;
  s.failed.store(false, std::memory_order_relaxed);
  s.failure = nullptr;

  // Sized in 64 bits: blocks² leaves the 32-bit range near n = 4.3 million.
  workspace<logical> table(nblocks * nblocks);
  if (!table.ok()) fail_line("Error in tasks allocation( status = ", table.status(), ")");
  s.task_available = table.data();

  int rc = pthread_mutex_init(&s.task_queue_cond_lock, nullptr);
  if (rc != 0) fail_line("Error in pthread_mutex_init ( rc = ", rc, ")");
  rc = pthread_cond_init(&s.cond_queue_there_are_tasks, nullptr);
  if (rc != 0) fail_line("Error in pthread_cond_init ( rc = ", rc, ")");

  bool orphans = false;
  for (std::int32_t i = 0; i < nt; ++i) {
    tid[i] = i;
    rc = thread_create(&thread_id[i], nullptr, routine, &tid[i]);
    if (rc != 0) {
      write_line("Error in creating threads ( rc = ", rc, ")");
      orphans = true;
    } else {
      started[i] = logical_true;
    }
  }
  // Rows of workers that do not exist: all of them in one ascending sweep,
  // so that no row waits for a row that this thread has yet to reach.
  if (orphans)
    work_rows_caught(s, [&](std::int32_t owner) { return !is_true(started[owner]); });

  for (std::int32_t i = 0; i < nt; ++i) {
    if (!is_true(started[i])) continue;
    rc = pthread_join(thread_id[i], nullptr);
    if (rc != 0) write_line("Error in joining threads ( rc = ", rc, ")");
  }

  rc = pthread_mutex_destroy(&s.task_queue_cond_lock);
  if (rc != 0) fail_line("Error in mutex destroy ( rc = ", rc, ")");
  rc = pthread_cond_destroy(&s.cond_queue_there_are_tasks);
  if (rc != 0) fail_line("Error in cond destroy ( rc = ", rc, ")");
  s.task_available = nullptr;

  // Every worker is joined and the pool torn down: the task's failure may
  // now go on in the caller's thread.
  if (s.failure) {
    std::exception_ptr failure = nullptr;
    failure.swap(s.failure);
    s.failed.store(false, std::memory_order_relaxed);
    std::rethrow_exception(failure);
  }
}

}  // namespace symtoep::task_pool
