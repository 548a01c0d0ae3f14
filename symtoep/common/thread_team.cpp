// The team's members and the hand-out of a phase; the header says why.
#include "symtoep/common/thread_team.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "symtoep/common/failure.hpp"

namespace symtoep {

struct thread_team::shared {
  std::mutex mutex;
  std::condition_variable wake, done;
  // The phase: its number (members wait for the next), its items, how
  // many members are still at it, the first exception raised in it.
  std::uint64_t phase = 0;
  index_t count = 0;
  body_function body = nullptr;
  void* context = nullptr;
  std::int32_t size = 1;
  std::int32_t busy = 0;
  bool quit = false;
  std::exception_ptr error;
  std::vector<std::thread> members;

  // Items member, member + size, … of the current phase.
  void work(std::int32_t member) {
    for (index_t i = member; i < count; i += size) body(context, i);
  }

  void loop(std::int32_t member) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(mutex);
    for (;;) {
      wake.wait(hold, [&] { return quit || phase != seen; });
      if (quit) return;
      seen = phase;
      hold.unlock();
      std::exception_ptr failed;
      try {
        work(member);
      } catch (...) {
        failed = std::current_exception();
      }
      hold.lock();
      if (failed && !error) error = failed;
      if (--busy == 0) done.notify_all();
    }
  }
};

thread_team::thread_team(std::int32_t threads) : state_(std::make_unique<shared>()) {
  shared& s = *state_;
  for (std::int32_t k = 1; k < threads; ++k) {
    try {
      // Members are numbered in the order they start: 1, 2, … (the size
      // is fixed only once all are started, before any phase).
      const std::int32_t member = static_cast<std::int32_t>(s.members.size()) + 1;
      s.members.emplace_back([&s, member] { s.loop(member); });
    } catch (const std::system_error& e) {
      write_line(failure_kind::threads, "Error in creating threads ( rc = ", e.code().value(),
                 ")");
      break;
    }
  }
  size_ = 1 + static_cast<std::int32_t>(s.members.size());
  s.size = size_;
}

thread_team::~thread_team() {
  shared& s = *state_;
  {
    const std::lock_guard<std::mutex> hold(s.mutex);
    s.quit = true;
  }
  s.wake.notify_all();
  for (std::thread& m : s.members) m.join();
}

void thread_team::run(index_t count, body_function body, void* context) {
  if (count <= 0) return;
  shared& s = *state_;
  if (size_ == 1) {
    for (index_t i = 0; i < count; ++i) body(context, i);
    return;
  }
  {
    const std::lock_guard<std::mutex> hold(s.mutex);
    s.count = count;
    s.body = body;
    s.context = context;
    s.busy = size_ - 1;
    s.error = nullptr;
    ++s.phase;
  }
  s.wake.notify_all();
  std::exception_ptr mine;
  try {
    s.work(0);
  } catch (...) {
    mine = std::current_exception();
  }
  std::unique_lock<std::mutex> hold(s.mutex);
  s.done.wait(hold, [&] { return s.busy == 0; });
  const std::exception_ptr theirs = s.error;
  s.error = nullptr;
  hold.unlock();
  if (mine) std::rethrow_exception(mine);
  if (theirs) std::rethrow_exception(theirs);
}

}  // namespace symtoep
