// A team of threads kept for the length of a computation that runs many
// short parallel phases (the transforms of the eigensolvers' operator: tens
// of phases a step, each of a few milliseconds), where making threads per
// phase would cost as much as the phase.
//
// run(count, body) has body(i) done for every item i in [0, count), item i
// by member i mod size() (the calling thread is member 0), and returns when
// every item is done.  Which member does an item never changes what the
// item computes: a caller whose items each do the same arithmetic whoever
// runs them gets the same bits for any team size.
//
// Members wait for work on a condition variable; a phase costs some
// microseconds to hand out.  A member that cannot be started is reported
// ("Error in creating threads ( rc = " rc ")", a warning of kind threads)
// and the team goes on with those it has.  A failure inside an item ends
// the process through the end handler (common/failure.hpp); when the
// handler throws instead, the exception is caught in the member, the phase
// still completes on the others, and the first exception is raised again
// in the calling thread.  Workers never take the library lock.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "symtoep/common/types.hpp"

namespace symtoep {

class thread_team {
 public:
  /// A team of `threads` (values below 1 count as 1): the calling thread
  /// and threads − 1 members started now.
  explicit thread_team(std::int32_t threads);
  ~thread_team();
  thread_team(const thread_team&) = delete;
  thread_team& operator=(const thread_team&) = delete;

  /// The threads that work: 1 + the members started.
  std::int32_t size() const noexcept { return size_; }

  using body_function = void (*)(void* context, index_t item);
  /// body(context, i) for i in [0, count) as above; count ≤ 0 does nothing.
  void run(index_t count, body_function body, void* context);

  /// The same with a callable f(i).
  template <class F>
  void run(index_t count, F& f) {
    run(count, [](void* c, index_t i) { (*static_cast<F*>(c))(i); }, static_cast<void*>(&f));
  }

 private:
  struct shared;
  std::unique_ptr<shared> state_;
  std::int32_t size_ = 1;
};

}  // namespace symtoep
