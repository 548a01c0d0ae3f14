#include "symtoep/common/workers.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>

#include <sched.h>
#include <unistd.h>

#include "symtoep/common/failure.hpp"
#include "symtoep/common/workspace.hpp"

namespace symtoep::workers {

create_function thread_create = &pthread_create;

long usable_processors() noexcept {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return sysconf(_SC_NPROCESSORS_ONLN);
}

namespace {

// Looks at a flag before sleeping on it: some 20 µs.
constexpr int polls = 400;

}  // namespace

void barrier::await(std::uint32_t ph) noexcept {
  std::uint32_t v = phase_.load(std::memory_order_acquire);
  for (int i = 0; spin_ && i < 500 && v == ph; ++i) {
    relax();
    v = phase_.load(std::memory_order_acquire);
  }
  while (v == ph) {
    phase_.wait(ph, std::memory_order_acquire);
    v = phase_.load(std::memory_order_acquire);
  }
}

// ---- A team kept between jobs ----
//
// Dispatch: the calling thread publishes the region's body and bumps
// `generation`; every created worker wakes, runs the body when its number
// is below the region's size, and counts itself in `done`.  The waits look
// at their word for a few microseconds (when the team has no more workers
// than processors) and then sleep on it; the region's workers meet at a
// barrier.

struct team::state {
  // What a created worker receives: its number first (the test hooks of
  // thread creation read it).
  struct start {
    std::int32_t id = 0;
    state* s = nullptr;
  };
  workspace<pthread_t> threads;
  workspace<start> starts;
  std::int32_t created = 0;
  bool poll = false;

  void (*body)(void*, std::int32_t, std::int32_t) = nullptr;
  void* context = nullptr;
  std::int32_t workers = 1;
  bool quit = false;
  alignas(64) std::atomic<std::uint32_t> generation{0};
  alignas(64) std::atomic<std::int32_t> done{0};
  alignas(64) std::atomic<bool> failed{false};
  barrier region;
  std::mutex failure_lock;
  std::exception_ptr failure = nullptr;

  template <class T>
  void await_change(const std::atomic<T>& word, T old) const noexcept {
    T v = word.load(std::memory_order_acquire);
    if (v == old && poll)
      for (int i = 0; i < polls && v == old; ++i) {
        relax();
        v = word.load(std::memory_order_acquire);
      }
    while (v == old) {
      word.wait(old, std::memory_order_acquire);
      v = word.load(std::memory_order_acquire);
    }
  }

  // Runs the body as worker w, keeping the first exception and releasing
  // every worker that waits at the barrier.
  void run_body(std::int32_t w) noexcept {
    try {
      body(context, w, workers);
    } catch (...) {
      {
        const std::lock_guard<std::mutex> hold(failure_lock);
        if (!failure) failure = std::current_exception();
      }
      failed.store(true, std::memory_order_release);
      region.release();
    }
  }

  void member_loop(std::int32_t w) noexcept {
    std::uint32_t seen = 0;
    for (;;) {
      await_change(generation, seen);
      seen = generation.load(std::memory_order_acquire);
      if (quit) return;
      if (w < workers) run_body(w);
      if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == created) done.notify_one();
    }
  }

  static void* member_routine(void* arg) {
    const start& st = *static_cast<const start*>(arg);
    st.s->member_loop(st.id);
    return nullptr;
  }

  // Starts a region on the created workers (they wake and run or skip it).
  void dispatch() noexcept {
    done.store(0, std::memory_order_relaxed);
    generation.fetch_add(1, std::memory_order_acq_rel);
    generation.notify_all();
  }
  void wait_members() noexcept {
    std::int32_t d = done.load(std::memory_order_acquire);
    while (d != created) {
      if (poll)
        for (int i = 0; i < polls && d != created; ++i) {
          relax();
          d = done.load(std::memory_order_acquire);
        }
      if (d == created) break;
      done.wait(d, std::memory_order_acquire);
      d = done.load(std::memory_order_acquire);
    }
  }
};

team::team(std::int32_t size) noexcept {
  s_ = new (std::nothrow) state;
  if (s_ == nullptr || size <= 1) return;
  const std::int32_t extra = size - 1;
  if (!s_->threads.allocate(extra) || !s_->starts.allocate(extra)) {
    write_line(failure_kind::threads, "Error in tids array allocation( status = ", 1, ")");
    return;
  }
  s_->poll = usable_processors() >= size;
  // Stacks of 2 MiB instead of the usual 8; where the process's default is
  // smaller (a program under an address-space limit makes it so), half of
  // it, at least 256 KiB: a worker's frames take some 50 KB (a task's
  // copies of its rows, a transform's scratch of at most 64 KiB), and
  // under such a limit the teams of a slicing's slots (some 2 threads per
  // thread asked for) would otherwise take what its counts need.
  constexpr std::size_t usual = std::size_t{2} << 20, least = std::size_t{256} << 10;
  std::size_t stack = usual;
  pthread_attr_t given;
  if (pthread_getattr_default_np(&given) == 0) {
    std::size_t s = 0;
    if (pthread_attr_getstacksize(&given, &s) == 0 && s < usual)
      stack = std::max(least, s / 2);
    pthread_attr_destroy(&given);
  }
  pthread_attr_t attr;
  const bool small = pthread_attr_init(&attr) == 0;
  const bool sized = small && pthread_attr_setstacksize(&attr, stack) == 0;
  for (std::int32_t w = 0; w < extra; ++w) {
    // Numbered as created: a worker that could not be made leaves no gap.
    s_->starts[s_->created] = state::start{s_->created + 1, s_};
    const int rc = thread_create(&s_->threads[s_->created], sized ? &attr : nullptr,
                                 &state::member_routine, &s_->starts[s_->created]);
    if (rc != 0) {
      write_line(failure_kind::threads, "Error in creating threads ( rc = ", rc, ")");
      continue;
    }
    ++s_->created;
  }
  if (small) pthread_attr_destroy(&attr);
  size_ = s_->created + 1;
}

team::~team() {
  if (s_ == nullptr) return;
  if (s_->created > 0) {
    s_->quit = true;
    s_->dispatch();
    for (std::int32_t w = 0; w < s_->created; ++w) {
      const int rc = pthread_join(s_->threads[w], nullptr);
      if (rc != 0) write_line(failure_kind::threads, "Error in joining threads ( rc = ", rc, ")");
    }
  }
  delete s_;
}

bool team::spins() const noexcept { return s_ != nullptr && s_->poll; }

void team::parallel(void (*body)(void*, std::int32_t, std::int32_t), void* context,
                    std::int32_t workers) {
  workers = workers < 1 ? 1 : (workers > size_ ? size_ : workers);
  if (s_ == nullptr) {  // no memory for the team: the calling thread alone
    body(context, 0, 1);
    return;
  }
  state& st = *s_;
  st.body = body;
  st.context = context;
  st.workers = workers;
  st.failure = nullptr;
  st.failed.store(false, std::memory_order_relaxed);
  st.region.reset(workers, st.poll, &st.failed);
  if (workers > 1) st.dispatch();
  st.run_body(0);
  if (workers > 1) st.wait_members();
  if (st.failure) {
    std::exception_ptr f = st.failure;
    st.failure = nullptr;
    std::rethrow_exception(f);
  }
}

bool team::sync() noexcept {
  if (s_ == nullptr) return true;
  return s_->region.wait();
}

}  // namespace symtoep::workers
