// Ranks that stop answering.  MPI waits for ever on a rank that was
// stopped (SIGSTOP, a debugger), lost with its node, or hung: a message
// that never comes, a collective that never completes, MPI's own end.  So
// every rank says that it is alive every `beat` seconds while it works and
// while it waits: the workers to rank 0, rank 0 to every worker.  A rank
// that has sent nothing (no beat, no message) for `timeout` seconds is
// lost; the run cannot end normally then, so the rank that sees it writes
// one line and ends the whole job (MPI_Abort, status 1).
//
// The main thread of each rank is the only one that calls MPI; it never
// works for long: the work (reading the input, the slicing, a piece, the
// report) runs beside it (run_beside) while it beats and watches.  Beats
// are empty messages sent without blocking, one in flight per peer, so
// that a peer that stopped taking them cannot stop the sender too.
#pragma once

#include <mpi.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace symtoep_mpi {

/// Default of --rank-timeout, seconds.
inline constexpr double default_rank_timeout = 60.0;

class liveness {
 public:
  /// Rank 0 watches every other rank, the others watch rank 0; the clock
  /// of every peer starts now.
  liveness(MPI_Comm world, double timeout);
  ~liveness();
  liveness(const liveness&) = delete;
  liveness& operator=(const liveness&) = delete;

  /// Sends the beats that are due, takes the beats that came, and ends the
  /// job when a peer is lost.  Called every few milliseconds.
  void tick();
  /// A message other than a beat came from `rank`: it is alive.
  void heard(int rank);
  /// Waits for `req`, ticking.
  void wait(MPI_Request& req);
  /// The status of the next message from `source` (MPI_ANY_SOURCE) with
  /// tag `tag` (MPI_ANY_TAG: any but a beat's), not yet received; waits,
  /// ticking.  Does not receive it.
  MPI_Status probe(int source, int tag);
  /// Whether such a message is there now (ticking once).
  bool poll(int source, int tag, MPI_Status& st);
  /// Ends the beats (before the last collective of the run): pending ones
  /// are left to complete on their own.
  void stop_beating();

  /// Runs fn() on a thread of its own while this thread ticks; returns
  /// what it returns or throws what it threw.
  template <class F>
  auto run_beside(F&& fn) -> decltype(fn());

 private:
  [[noreturn]] void lost(int rank, double silent) const;
  MPI_Comm world_;
  int rank_ = 0;
  double timeout_, beat_;
  bool beating_ = true;
  std::chrono::steady_clock::time_point last_tick_;
  struct peer {
    int rank;
    std::chrono::steady_clock::time_point heard, next_beat;
    MPI_Request beat = MPI_REQUEST_NULL;
  };
  std::vector<peer> peers_;
  peer* find(int rank);
};

/// The tag of a beat (apart from the work queue's tags).
inline constexpr int tag_alive = 9;

template <class F>
auto liveness::run_beside(F&& fn) -> decltype(fn()) {
  using result = decltype(fn());
  std::exception_ptr failure;
  std::atomic<bool> done{false};
  std::optional<std::conditional_t<std::is_void_v<result>, bool, result>> value;
  std::thread worker([&] {
    try {
      if constexpr (std::is_void_v<result>) {
        fn();
      } else {
        value.emplace(fn());
      }
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true, std::memory_order_release);
  });
  while (!done.load(std::memory_order_acquire)) {
    tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<result>) return std::move(*value);
}

}  // namespace symtoep_mpi
