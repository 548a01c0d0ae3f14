#include "symtoep/cauchy_kernels/task_pool.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <new>

#include <sched.h>
#include <unistd.h>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/workspace.hpp"

namespace symtoep::task_pool {

task_function before_task = nullptr;

namespace {

// Looks at a flag before sleeping on it: some 20 µs, about the time a
// task of the faster kernels takes, far below a scheduler's time slice.
constexpr int polls = 400;

// Readiness values: not yet, done, and given up (a task failed).
constexpr logical not_ready = 0;
constexpr logical ready = 1;
constexpr logical abandoned = 2;

using workers::relax;
using workers::usable_processors;

// The state of one running job, on the calling thread's stack.
struct shared {
  const job* j = nullptr;
  std::int32_t blocks[2] = {0, 0};
  index_t total = 0;  // block rows of both chains
  index_t lower = 0;  // lower block rows of both chains (0 without lower_task)
  logical* flags = nullptr;
  bool poll = false;
  task_function hook = nullptr;
  // Next block row to hand out, on a cache line of its own.
  alignas(64) std::atomic<index_t> next{0};
  alignas(64) std::atomic<bool> failed{false};
  std::mutex failure_lock;
  std::exception_ptr failure = nullptr;

  std::atomic_ref<logical> flag(std::int32_t chain, std::int32_t k) const {
    return std::atomic_ref<logical>(flags[(chain == 0 ? 0 : blocks[0]) + (k - 1)]);
  }

  // The c-th block row handed out (0-based): the chains interleaved while
  // both have rows, then the rest of the longer one.
  void row(index_t c, std::int32_t& chain, std::int32_t& p) const {
    const index_t both = 2 * static_cast<index_t>(blocks[0] < blocks[1] ? blocks[0] : blocks[1]);
    if (j->chains == 1 || blocks[1] == 0) {
      chain = 0;
      p = static_cast<std::int32_t>(c + 1);
    } else if (blocks[0] == 0) {
      chain = 1;
      p = static_cast<std::int32_t>(c + 1);
    } else if (c < both) {
      chain = static_cast<std::int32_t>(c % 2);
      p = static_cast<std::int32_t>(c / 2 + 1);
    } else {
      chain = blocks[0] > blocks[1] ? 0 : 1;
      p = static_cast<std::int32_t>(c - both / 2 + 1);
    }
  }

  // Waits until pivot block k of `chain` is final; false once the job
  // failed.
  bool wait_for(std::int32_t chain, std::int32_t k) const {
    const std::atomic_ref<logical> f = flag(chain, k);
    logical v = f.load(std::memory_order_acquire);
    if (v == not_ready && poll)
      for (int i = 0; i < polls && v == not_ready; ++i) {
        relax();
        v = f.load(std::memory_order_acquire);
      }
    while (v == not_ready) {
      f.wait(not_ready, std::memory_order_acquire);
      v = f.load(std::memory_order_acquire);
    }
    return v == ready;
  }

  void run_task(std::int32_t chain, std::int32_t i, std::int32_t k) const {
    if (hook != nullptr) hook(i, k);
    j->task(j->context, chain, i, k);
  }

  void work() {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      const index_t c = next.fetch_add(1, std::memory_order_relaxed);
      if (c >= total + lower) return;
      std::int32_t chain = 0, p = 0;
      if (c >= total) {
        // A lower block row: every block row was handed out before it.
        row(c - total, chain, p);
        for (std::int32_t k = p; k <= blocks[chain]; ++k) {
          if (!wait_for(chain, k)) return;
          if (hook != nullptr) hook(p, k);
          j->lower_task(j->context, chain, p, k);
        }
        continue;
      }
      row(c, chain, p);
      for (std::int32_t k = 1; k < p; ++k) {
        if (!wait_for(chain, k)) return;
        run_task(chain, p, k);
      }
      if (failed.load(std::memory_order_relaxed)) return;
      run_task(chain, p, p);
      const std::atomic_ref<logical> f = flag(chain, p);
      f.store(ready, std::memory_order_release);
      f.notify_all();
    }
  }

  // work() that keeps the first exception of a task and wakes every
  // waiting worker, which then gives up: no pivot block will be finished.
  void work_caught() noexcept {
    try {
      work();
    } catch (...) {
      {
        const std::lock_guard<std::mutex> hold(failure_lock);
        if (!failure) failure = std::current_exception();
      }
      failed.store(true, std::memory_order_relaxed);
      for (std::int32_t chain = 0; chain < 2; ++chain)
        for (std::int32_t k = 1; k <= blocks[chain]; ++k) {
          const std::atomic_ref<logical> f = flag(chain, k);
          logical expected = not_ready;
          f.compare_exchange_strong(expected, abandoned, std::memory_order_acq_rel);
          f.notify_all();
        }
    }
  }
};

// What a created worker receives: its number first (the test hooks of
// thread creation read it), then the job.
struct worker_arg {
  std::int32_t id = 0;
  shared* s = nullptr;
};

void* worker_routine(void* arg) {
  static_cast<worker_arg*>(arg)->s->work_caught();
  return nullptr;
}

// The job's shared state and its readiness flags (own: when the job brings
// none); false when there is nothing to do.
bool prepare(const job& j, shared& s, workspace<logical>& own) {
  s.j = &j;
  const std::int32_t chains = j.chains >= 2 ? 2 : 1;
  for (std::int32_t c = 0; c < chains; ++c) s.blocks[c] = blocks_of(j.order[c], j.block);
  s.total = static_cast<index_t>(s.blocks[0]) + s.blocks[1];
  if (s.total == 0) return false;
  s.lower = j.lower_task != nullptr ? s.total : 0;
  s.hook = before_task;
  s.flags = j.readiness;
  if (s.flags == nullptr) {
    if (!own.allocate(s.total))
      fail_line(failure_kind::memory, "Error in tasks allocation( status = ", 1, ")");
    s.flags = own.data();
  } else {
    for (index_t i = 0; i < s.total; ++i) s.flags[i] = not_ready;
  }
  return true;
}

// Workers a job can use: no more than its block rows (the others would
// find nothing to do) when the calling thread works.
index_t workers_for(const job& j, const shared& s) {
  const index_t asked = j.threads < 1 ? 1 : j.threads;
  const index_t rows = s.total + s.lower;
  return j.caller_works && asked > rows ? rows : asked;
}

}  // namespace

void run(const job& j) {
  shared s;
  workspace<logical> own;
  if (!prepare(j, s, own)) return;
  const index_t wanted = workers_for(j, s);
  const auto extra = static_cast<std::int32_t>(j.caller_works ? wanted - 1 : wanted);
  s.poll = wanted > 1 && usable_processors() >= wanted;

  workspace<pthread_t> thread_id(extra);
  workspace<worker_arg> args(extra);
  workspace<logical> started(extra);
  if (extra > 0 && (!thread_id.ok() || !args.ok() || !started.ok()))
    fail_line(failure_kind::memory, "Error in tids array allocation( status = ", 1, ")");
  bool caller = j.caller_works;
  for (std::int32_t w = 0; w < extra; ++w) {
    args[w].id = j.caller_works ? w + 1 : w;
    args[w].s = &s;
    const int rc = thread_create(&thread_id[w], nullptr, &worker_routine, &args[w]);
    if (rc != 0) {
      write_line(failure_kind::threads, "Error in creating threads ( rc = ", rc, ")");
      caller = true;
    } else {
      started[w] = logical_true;
    }
  }
  if (caller) s.work_caught();
  for (std::int32_t w = 0; w < extra; ++w) {
    if (!is_true(started[w])) continue;
    const int rc = pthread_join(thread_id[w], nullptr);
    if (rc != 0) write_line(failure_kind::threads, "Error in joining threads ( rc = ", rc, ")");
  }
  // Every worker is joined: the task's failure may now go on in the
  // caller's thread.
  if (s.failure) std::rethrow_exception(s.failure);
}

void run_module(index_t m, void (*task)(std::int32_t i, std::int32_t k), std::int32_t& n,
                std::int32_t& blocks, logical*& readiness, std::int32_t threads) {
  n = static_cast<std::int32_t>(m);
  blocks = blocks_of(m, BLK_ITANIUM_SIZE);
  workspace<logical> flags(blocks);
  if (!flags.ok())
    fail_line(failure_kind::memory, "Error in tasks allocation( status = ", flags.status(), ")");
  job j;
  j.order[0] = m;
  j.threads = threads;
  j.caller_works = false;  // the modules' calls create all their threads
  j.task = [](void* f, std::int32_t, std::int32_t i, std::int32_t k) {
    (*static_cast<void (**)(std::int32_t, std::int32_t)>(f))(i, k);
  };
  j.context = &task;
  j.readiness = flags.data();
  readiness = flags.data();
  struct clear {
    logical*& r;
    ~clear() { r = nullptr; }
  } on_exit{readiness};
  run(j);
}

void run(const job& j, workers::team& t) {
  shared s;
  workspace<logical> own;
  if (!prepare(j, s, own)) return;
  const index_t wanted = std::min<index_t>(workers_for(j, s), t.size());
  s.poll = t.spins() && wanted > 1;
  t.parallel([](void* c, std::int32_t, std::int32_t) { static_cast<shared*>(c)->work_caught(); },
             &s, static_cast<std::int32_t>(wanted));
  if (s.failure) std::rethrow_exception(s.failure);
}

}  // namespace symtoep::task_pool
