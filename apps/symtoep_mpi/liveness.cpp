#include "liveness.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace symtoep_mpi {

namespace {

using clock_type = std::chrono::steady_clock;

double seconds(clock_type::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

liveness::liveness(MPI_Comm world, double timeout)
    : world_(world), timeout_(timeout),
      // Several beats per timeout, at most one a second.
      beat_(std::clamp(timeout / 8.0, 0.01, 1.0)) {
  int size = 1;
  MPI_Comm_rank(world, &rank_);
  MPI_Comm_size(world, &size);
  const auto now = clock_type::now();
  last_tick_ = now;
  if (rank_ == 0) {
    for (int r = 1; r < size; ++r) peers_.push_back({r, now, now});
  } else {
    peers_.push_back({0, now, now});
  }
}

liveness::~liveness() {
  for (peer& p : peers_)
    if (p.beat != MPI_REQUEST_NULL) MPI_Request_free(&p.beat);
}

liveness::peer* liveness::find(int rank) {
  for (peer& p : peers_)
    if (p.rank == rank) return &p;
  return nullptr;
}

void liveness::heard(int rank) {
  if (peer* p = find(rank)) p->heard = clock_type::now();
}

void liveness::lost(int rank, double silent) const {
  std::fprintf(stderr,
               "symtoep-mpi: error: rank %d has sent nothing for %.3g s (more than "
               "--rank-timeout %g s): it stopped, hangs or was lost with its node; the run "
               "ends\n",
               rank, silent, timeout_);
  std::fflush(stdout);
  std::fflush(stderr);
  MPI_Abort(world_, 1);
  std::_Exit(1);
}

void liveness::tick() {
  // The beats that came, from whoever sent them.
  for (;;) {
    int flag = 0;
    MPI_Status st;
    MPI_Iprobe(MPI_ANY_SOURCE, tag_alive, world_, &flag, &st);
    if (!flag) break;
    MPI_Recv(nullptr, 0, MPI_BYTE, st.MPI_SOURCE, tag_alive, world_, MPI_STATUS_IGNORE);
    heard(st.MPI_SOURCE);
  }
  const auto now = clock_type::now();
  // This rank itself did not run for a while (it was stopped, or starved
  // of processors): the silence it would see is its own, not its peers'.
  if (seconds(now - last_tick_) > 0.5 * timeout_)
    for (peer& p : peers_) p.heard = now;
  last_tick_ = now;
  for (peer& p : peers_) {
    const double silent = seconds(now - p.heard);
    if (silent > timeout_) lost(p.rank, silent);
    if (!beating_ || now < p.next_beat) continue;
    // One beat in flight per peer: a peer that takes none cannot fill
    // this rank's sends.
    int done = 1;
    if (p.beat != MPI_REQUEST_NULL) MPI_Test(&p.beat, &done, MPI_STATUS_IGNORE);
    if (!done) continue;
    MPI_Isend(nullptr, 0, MPI_BYTE, p.rank, tag_alive, world_, &p.beat);
    p.next_beat = now + std::chrono::duration_cast<clock_type::duration>(
                            std::chrono::duration<double>(beat_));
  }
}

void liveness::stop_beating() {
  beating_ = false;
  for (peer& p : peers_)
    if (p.beat != MPI_REQUEST_NULL) MPI_Request_free(&p.beat);
}

void liveness::wait(MPI_Request& req) {
  std::chrono::microseconds pause(20);
  for (;;) {
    int done = 0;
    MPI_Test(&req, &done, MPI_STATUS_IGNORE);
    if (done) return;
    tick();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
}

bool liveness::poll(int source, int tag, MPI_Status& st) {
  tick();
  for (;;) {
    int flag = 0;
    MPI_Iprobe(source, tag, world_, &flag, &st);
    if (!flag) return false;
    heard(st.MPI_SOURCE);
    if (st.MPI_TAG != tag_alive) return true;
    // A beat that came since tick(), before the message sought.
    MPI_Recv(nullptr, 0, MPI_BYTE, st.MPI_SOURCE, tag_alive, world_, MPI_STATUS_IGNORE);
  }
}

MPI_Status liveness::probe(int source, int tag) {
  std::chrono::microseconds pause(20);
  MPI_Status st;
  while (!poll(source, tag, st)) {
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
  return st;
}

}  // namespace symtoep_mpi
