/*
 * Rank 0 runs an event loop that passes pieces to idle ranks and files their results, while every
 * other rank loops over report, receive and solve. A report does two jobs: it delivers the last
 * result, if there is one, and marks its sender as idle. Rank 0's own solving thread follows the
 * same cycle, but through a mutex-guarded box instead of messages. The encode and decode pairs
 * define the message layouts, so each pair has to change together.
 */
#include "queue.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "symtoep/slicing/ll_intervals.hpp"
#include "timing.hpp"

namespace symtoep_mpi {

namespace {

namespace ll = symtoep::ll_intervals;
using symtoep_apps::clock_type;

constexpr int tag_report = 1;  // worker → rank 0: "ready" or a result
constexpr int tag_piece = 2;   // rank 0 → worker: a piece
constexpr int tag_stop = 3;    // rank 0 → worker: no more pieces

// The kind is the first four bytes of every report. run_queue reads it before decoding anything
// else, so it must stay first and stay an int32.
constexpr std::int32_t kind_ready = 0;
constexpr std::int32_t kind_result = 1;

// Bytes in, bytes out.
struct packer {
  std::vector<char> buf;
  template <class T>
  void put(const T& v) {
    // Raw object bytes are copied, and MPI_BYTE converts nothing in transit, so sender and
    // receiver must share type sizes and byte order.
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const char*>(&v);
    buf.insert(buf.end(), p, p + sizeof v);
  }
  // The length goes first as eight bytes, then the characters without a terminator: "gs" takes 10
  // bytes. Being a non-template, this overload wins over the generic put, which would reject a
  // string at compile time.
  void put(const std::string& s) {
    put(static_cast<std::uint64_t>(s.size()));
    buf.insert(buf.end(), s.begin(), s.end());
  }
  void put(const std::vector<double>& v) {
    put(static_cast<std::uint64_t>(v.size()));
    for (double x : v) put(x);
  }
};

// Holds a reference to the message, which must therefore outlive it.
struct unpacker {
  const std::vector<char>& buf;
  std::size_t at = 0;
  // Each getter calls this before it moves `at`, so `at` stays within the buffer and the unsigned
  // subtraction cannot wrap.
  void need(std::size_t k) const {
    if (buf.size() - at < k) throw std::runtime_error("a result message is truncated");
  }
  template <class T>
  T get() {
    static_assert(std::is_trivially_copyable_v<T>);
    need(sizeof(T));
    T v;
    // The fields are packed without padding, so a value may start at an unaligned address; memcpy
    // reads it correctly where a pointer cast would not.
    std::memcpy(&v, buf.data() + at, sizeof v);
    at += sizeof v;
    return v;
  }
  std::string get_string() {
    const auto k = get<std::uint64_t>();
    need(k);
    std::string s(buf.data() + at, k);
    at += k;
    return s;
  }
  std::vector<double> get_doubles() {
    const auto k = get<std::uint64_t>();
    need(k * sizeof(double));
    std::vector<double> v(k);
    for (auto& x : v) x = get<double>();
    return v;
  }
};

std::vector<char> ready_report() {
  packer p;
  p.put(kind_ready);
  return p.buf;
}

// Rank 0's own worker and the queue talk through this box.
struct mailbox {
  std::mutex m;
  std::condition_variable cv;
  // One slot each way is enough: rank 0 gets a new piece only after its report has been taken, so
  // neither slot is overwritten while full.
  std::optional<std::vector<char>> report;  // worker → queue
  std::optional<piece> next;                // queue → worker
  bool stop = false;
};

}  // namespace

std::vector<double> encode_piece(const piece& p) {
  // Nine doubles in all: four here and five from the serialized interval. A double holds every
  // int32 exactly, so ids and counts survive the conversion.
  std::vector<double> msg = {static_cast<double>(p.id), static_cast<double>(p.parent),
                             static_cast<double>(static_cast<std::int32_t>(p.from)), 0.0};
  ll::interval_node head{};
  ll::ll_init(head, p.left, p.right, p.n_in, p.n_below, p.n_above);
  std::vector<double> rec(5);
  ll::ll_serialize(head, rec);
  ll::ll_finalize(head);
  msg.insert(msg.end(), rec.begin(), rec.end());
  return msg;
}

piece decode_piece(const std::vector<double>& msg) {
  if (msg.size() != 9) throw std::runtime_error("a piece message has the wrong length");
  piece p;
  p.id = static_cast<std::int32_t>(msg[0]);
  p.parent = static_cast<std::int32_t>(msg[1]);
  p.from = static_cast<origin>(static_cast<std::int32_t>(msg[2]));
  ll::interval_node head{};
  // The interval starts at msg[4], after id, parent, origin and the unused zero. It is added
  // behind an empty head, so the rebuilt node is head.next.
  if (ll::ll_add_serialized(head, 5, symtoep::cdvec(msg.data() + 4, 5)) != 0 ||
      head.next == nullptr)
    throw std::runtime_error("a piece message does not hold an interval");
  // iv refers to a node of the list, so its fields are copied out before ll_finalize.
  const ll::interval_node& iv = *head.next;
  p.left = iv.left;
  p.right = iv.right;
  p.n_in = iv.n_in;
  p.n_below = iv.n_below;
  p.n_above = iv.n_above;
  ll::ll_finalize(head);
  return p;
}

std::vector<char> encode_result(const piece_result& r) {
  packer p;
  // The fields carry no names or tags: decode_result must read them in exactly this order and with
  // these widths.
  p.put(kind_result);
  p.put(r.id);
  p.put(static_cast<std::int32_t>(r.ok));
  p.put(r.reason);
  p.put(r.first_index);
  p.put(r.values);
  p.put(r.residuals);
  p.put(r.file);
  p.put(r.file_error);
  p.put(r.seconds);
  p.put(r.solves);
  p.put(r.runs);
  p.put(r.counts);
  p.put(r.operator_used);
  p.put(static_cast<std::int32_t>(r.fallback));
  p.put(r.peak_memory);
  p.put(static_cast<std::uint64_t>(r.retry.size()));
  for (const piece& h : r.retry) p.put(encode_piece(h));
  return p.buf;
}

piece_result decode_result(const std::vector<char>& msg) {
  unpacker u{msg};
  if (u.get<std::int32_t>() != kind_result) throw std::runtime_error("not a result message");
  piece_result r;
  r.id = u.get<std::int32_t>();
  r.ok = u.get<std::int32_t>() != 0;
  r.reason = u.get_string();
  r.first_index = u.get<std::int64_t>();
  r.values = u.get_doubles();
  r.residuals = u.get_doubles();
  r.file = u.get_string();
  r.file_error = u.get_string();
  r.seconds = u.get<double>();
  r.solves = u.get<std::int64_t>();
  r.runs = u.get<std::int32_t>();
  r.counts = u.get<std::int32_t>();
  r.operator_used = u.get_string();
  r.fallback = u.get<std::int32_t>() != 0;
  r.peak_memory = u.get<std::int64_t>();
  const auto k = u.get<std::uint64_t>();
  // A failed piece is replaced by two halves at most, or by itself once.
  if (k > 2) throw std::runtime_error("a result message proposes too many retries");
  for (std::uint64_t i = 0; i < k; ++i) r.retry.push_back(decode_piece(u.get_doubles()));
  return r;
}

queue_outcome run_queue(std::vector<piece> pieces, MPI_Comm world, const std::vector<double>& t,
                        const solve_settings& s, liveness& alive) {
  int size = 1;
  MPI_Comm_size(world, &size);
  queue_outcome out;
  out.ranks.resize(static_cast<std::size_t>(size));
  out.pieces = pieces;
  out.results.resize(pieces.size());
  // pieces, results and solved_by are parallel, indexed by id − 1, and must grow together; -1
  // means not handed out yet.
  out.solved_by.assign(pieces.size(), -1);

  // Largest first: the pieces that cost most start early, the small ones
  // fill the gaps at the end.
  std::deque<piece> queue(pieces.begin(), pieces.end());
  // Stable, so pieces with equal counts keep the slicing's order: counts 5, 9, 5 are queued as ids
  // 2, 1, 3.
  std::stable_sort(queue.begin(), queue.end(),
                   [](const piece& x, const piece& y) { return x.n_in > y.n_in; });

  mailbox box;
  std::thread local([&] {
    for (;;) {
      piece p;
      {
        std::unique_lock<std::mutex> lk(box.m);
        box.cv.wait(lk, [&] { return box.next.has_value() || box.stop; });
        // A waiting piece is taken even if stop is set; the thread ends only when the slot is
        // empty.
        if (!box.next) return;
        p = *box.next;
        box.next.reset();
      }
      // Solved without the lock, so the queue's thread can go on serving the other ranks
      // meanwhile.
      std::vector<char> rep = encode_result(solve_piece(t, p, s));
      {
        std::lock_guard<std::mutex> lk(box.m);
        box.report = std::move(rep);
      }
      box.cv.notify_all();
    }
  });

  std::vector<int> idle = {0};  // rank 0's worker starts ready
  // Pieces handed out whose results have not come back. Each may still add retries, so an empty
  // queue alone does not mean the work is done.
  std::int32_t outstanding = 0;
  int stopped = 0;
  const auto t0 = clock_type::now();

  // Files a report from any rank. A ready report skips the bookkeeping and only makes the rank
  // idle.
  auto take = [&](int rank, const std::vector<char>& msg) {
    if (msg.size() >= sizeof(std::int32_t)) {
      std::int32_t kind;
      std::memcpy(&kind, msg.data(), sizeof kind);
      if (kind == kind_result) {
        piece_result r = decode_result(msg);
        if (r.id < 1 || static_cast<std::size_t>(r.id) > out.results.size())
          throw std::runtime_error("a result names a piece that was never handed out");
        --outstanding;
        rank_load& load = out.ranks[static_cast<std::size_t>(rank)];
        ++load.pieces;
        load.eigenvalues += static_cast<std::int64_t>(r.values.size());
        load.busy += r.seconds;
        load.peak_memory = std::max(load.peak_memory, r.peak_memory);
        // Retries get the next free ids: with 10 pieces so far, two halves become 11 and 12,
        // stored at indices 10 and 11.
        for (piece h : r.retry) {
          h.id = static_cast<std::int32_t>(out.pieces.size()) + 1;
          out.pieces.push_back(h);
          out.results.emplace_back();
          out.solved_by.push_back(-1);
          queue.push_back(h);
        }
        out.results[static_cast<std::size_t>(r.id) - 1] = std::move(r);
      }
    }
    idle.push_back(rank);
  };

  // Whatever ends the loop, rank 0's worker is stopped and joined first.
  struct joiner {
    mailbox& box;
    std::thread& local;
    ~joiner() {
      {
        std::lock_guard<std::mutex> lk(box.m);
        box.stop = true;
      }
      box.cv.notify_all();
      if (local.joinable()) local.join();
    }
  } join_local{box, local};

  while (stopped < size) {
    bool progress = false;
    {
      std::optional<std::vector<char>> rep;
      {
        std::lock_guard<std::mutex> lk(box.m);
        // Only the swap is done under the lock; decoding follows outside it.
        rep.swap(box.report);
      }
      if (rep) {
        take(0, *rep);
        progress = true;
      }
    }
    MPI_Status st;
    if (alive.poll(MPI_ANY_SOURCE, tag_report, st)) {
      int bytes = 0;
      MPI_Get_count(&st, MPI_BYTE, &bytes);
      std::vector<char> msg(static_cast<std::size_t>(bytes));
      // Not a blocking receive: a rank stopped half way through sending a
      // long result would hold this thread, and its beats to the others.
      MPI_Request req;
      // Receives from the probed source and not from any source, so that the message matches the
      // size just read.
      MPI_Irecv(msg.data(), bytes, MPI_BYTE, st.MPI_SOURCE, tag_report, world, &req);
      alive.wait(req);
      take(st.MPI_SOURCE, msg);
      progress = true;
    }
    while (!queue.empty() && !idle.empty()) {
      const int rank = idle.back();
      idle.pop_back();
      const piece p = queue.front();
      queue.pop_front();
      out.solved_by[static_cast<std::size_t>(p.id) - 1] = rank;
      ++outstanding;
      if (rank == 0) {
        {
          std::lock_guard<std::mutex> lk(box.m);
          box.next = p;
        }
        box.cv.notify_all();
      } else {
        // The rank asked for it: it is there to take it.
        const std::vector<double> msg = encode_piece(p);
        MPI_Request req;
        MPI_Isend(msg.data(), static_cast<int>(msg.size()), MPI_DOUBLE, rank, tag_piece, world,
                  &req);
        // msg must stay alive and unchanged until the send completes, hence the wait inside its
        // scope.
        alive.wait(req);
      }
      progress = true;
    }
    // Nothing left to hand out and nothing that could still fail: stop
    // whoever waits (a rank still solving stops when it next asks).
    if (queue.empty() && outstanding == 0 && !idle.empty()) {
      for (int rank : idle) {
        if (rank == 0) {
          {
            std::lock_guard<std::mutex> lk(box.m);
            box.stop = true;
          }
          box.cv.notify_all();
        } else {
          MPI_Request req;
          MPI_Isend(nullptr, 0, MPI_BYTE, rank, tag_stop, world, &req);
          alive.wait(req);
        }
        ++stopped;
      }
      // Cleared so that no rank is stopped twice; `stopped` reaches `size` when each rank has been
      // told once.
      idle.clear();
      progress = true;
    }
    if (!progress) {
      std::unique_lock<std::mutex> lk(box.m);
      // Sleeps for at most about a millisecond. A local report ends the wait early, while an MPI
      // message is noticed at the next poll.
      box.cv.wait_for(lk, std::chrono::milliseconds(1), [&] { return box.report.has_value(); });
    }
  }
  out.seconds = symtoep_apps::seconds_since(t0);
  return out;
}

void run_worker(MPI_Comm world, const std::vector<double>& t, const solve_settings& s,
                liveness& alive) {
  std::vector<char> report = ready_report();
  for (;;) {
    MPI_Request req;
    MPI_Isend(report.data(), static_cast<int>(report.size()), MPI_BYTE, 0, tag_report, world,
              &req);
    alive.wait(req);
    // Probed with any tag, since the answer is either a piece or an empty stop message, and the
    // tag decides how to receive it.
    const MPI_Status st = alive.probe(0, MPI_ANY_TAG);
    if (st.MPI_TAG == tag_stop) {
      MPI_Recv(nullptr, 0, MPI_BYTE, 0, tag_stop, world, MPI_STATUS_IGNORE);
      return;
    }
    int count = 0;
    MPI_Get_count(&st, MPI_DOUBLE, &count);
    std::vector<double> msg(static_cast<std::size_t>(count));
    MPI_Request recv;
    MPI_Irecv(msg.data(), count, MPI_DOUBLE, 0, tag_piece, world, &recv);
    alive.wait(recv);
    const piece p = decode_piece(msg);
    // Replacing the report is allowed here because the wait above has completed its send. The next
    // pass sends this result, which also asks for more work.
    report = alive.run_beside([&] { return encode_result(solve_piece(t, p, s)); });
  }
}

}  // namespace symtoep_mpi
