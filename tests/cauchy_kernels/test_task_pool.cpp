// The task pool under a throwing end handler: a task that fails in any
// thread (a worker, or the calling thread running the rows of a worker that
// could not be created) reaches the caller as its exception, the other
// workers stop instead of waiting for ever, and the next call is sound.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "cauchy_kernels/cauchy_data.hpp"
#include "support/test_support.hpp"
#include "symtoep/cauchy_kernels/cauchy.hpp"
#include "symtoep/cauchy_kernels/cauchy_inertia.hpp"
#include "symtoep/cauchy_kernels/task_pool.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;

// The task that fails, and how often it ran.
std::atomic<std::int32_t> fail_p{0}, fail_k{0};
std::atomic<int> failures{0};

void failing_task(std::int32_t p, std::int32_t k) {
  if (p == fail_p.load() && k == fail_k.load()) {
    failures.fetch_add(1);
    fail_line(failure_kind::internal, "injected failure in task (", p, ", ", k, ")");
  }
}

int fail_odd_workers(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg) {
  if (*static_cast<const std::int32_t*>(arg) % 2 == 1) return EAGAIN;
  return pthread_create(t, a, f, arg);
}

struct hook_guard {
  explicit hook_guard(task_pool::task_function f) { task_pool::before_task = f; }
  ~hook_guard() { task_pool::before_task = nullptr; }
};

TEST(TaskPool, FailureInAnyThreadReachesTheCaller) {
  // 11 block rows; block row p belongs to worker (p − 1) mod threads.
  const index_t m = 1000;
  std::int32_t negative = 0;
  const cauchy_data c = random_indefinite_cauchy(m, 77, &negative);
  const struct {
    const char* what;
    std::int32_t threads, p, k;
    bool odd_workers_missing;
  } cases[] = {
      {"first pivot block: every other row waits for it", 4, 1, 1, false},
      {"a trailing update in the middle", 4, 7, 3, false},
      {"the last diagonal block", 3, 11, 11, false},
      {"one worker", 1, 5, 5, false},
      {"more workers than rows", 16, 2, 2, false},
      {"a row the calling thread runs for a missing worker", 4, 2, 1, true},
      {"a started worker's row while the caller runs others", 4, 3, 2, true},
  };
  end_handler_guard guard;
  for (const auto& tc : cases) {
    for (bool factor : {false, true}) {
      const std::string what = std::string(tc.what) + (factor ? " (factor)" : " (count)");
      cauchy_data w = c;
      std::vector<double> l(static_cast<std::size_t>(m * m));
      fail_p = tc.p;
      fail_k = tc.k;
      failures = 0;
      std::string message;
      const std::string out = capture_stdout([&] {
        const hook_guard hook(&failing_task);
        create_guard cg(tc.odd_workers_missing ? &fail_odd_workers : &pthread_create);
        threads_guard threads(tc.threads);
        try {
          if (factor)
            cauchy::cauchy_ldlt_threaded(w.lambda, w.diagc, w.g1, w.g2, dmat(l, m, m));
          else
            cauchy_inertia::cauchy_neg(w.lambda, w.diagc, w.g1, w.g2);
          ADD_FAILURE() << what << ": returned";
        } catch (const process_end& e) {
          message = e.what();
        }
      });
      const std::string line = "injected failure in task (" + std::to_string(tc.p) + ", " +
                               std::to_string(tc.k) + ")";
      EXPECT_EQ(message, line) << what;
      EXPECT_EQ(failures.load(), 1) << what;
      EXPECT_NE(out.find(" " + line + "\n"), std::string::npos) << what << "\n" << out;
    }
  }
  // The pools are whole again: the same problems give their results.
  cauchy_data w = c;
  threads_guard threads(4);
  EXPECT_EQ(cauchy_inertia::cauchy_neg(w.lambda, w.diagc, w.g1, w.g2), negative);
  cauchy_data f = c, s = c;
  std::vector<double> lt(static_cast<std::size_t>(m * m)), ls(lt.size());
  cauchy::cauchy_ldlt_threaded(f.lambda, f.diagc, f.g1, f.g2, dmat(lt, m, m));
  cauchy::cauchy_ldlt_seq(s.lambda, s.diagc, s.g1, s.g2, dmat(ls, m, m));
  EXPECT_TRUE(same_data(f, s));
}

// A team made once serves job after job: every task runs once, each block
// row meets its pivot blocks in ascending order after they are final, on
// any size of team and whatever workers a job asks for; a task that fails
// reaches the caller and the team serves the next job; the workers of a
// parallel region meet at sync().
struct job_record {
  std::atomic<int> runs[2][12][12] = {};
  std::atomic<bool> final_block[2][12] = {};
  std::atomic<int> out_of_order{0};
};

void recording_task(void* context, std::int32_t chain, std::int32_t i, std::int32_t k) {
  job_record& r = *static_cast<job_record*>(context);
  if (k < i && !r.final_block[chain][k - 1].load()) r.out_of_order.fetch_add(1);
  for (std::int32_t q = 1; q < k; ++q)
    if (r.runs[chain][i - 1][q - 1].load() == 0) r.out_of_order.fetch_add(1);
  r.runs[chain][i - 1][k - 1].fetch_add(1);
  if (i == k) r.final_block[chain][i - 1].store(true);
}

TEST(TaskPool, TeamServesJobAfterJob) {
  end_handler_guard guard;
  for (std::int32_t size : {1, 2, 5}) {
    workers::team t(size);
    EXPECT_EQ(t.size(), size);
    for (int round = 0; round < 3; ++round) {
      for (std::int32_t asked : {1, 3, 8}) {
        job_record r;
        task_pool::job j;
        j.chains = 2;
        j.order[0] = 11 * 4;  // 11 blocks
        j.order[1] = 7 * 4 - 1;
        j.block = 4;
        j.threads = asked;
        j.task = &recording_task;
        j.context = &r;
        task_pool::run(j, t);
        EXPECT_EQ(r.out_of_order.load(), 0);
        for (int c = 0; c < 2; ++c)
          for (int i = 0; i < (c == 0 ? 11 : 7); ++i)
            for (int k = 0; k <= i; ++k) EXPECT_EQ(r.runs[c][i][k].load(), 1);
      }
      // A task that fails: its exception here, the team whole afterwards.
      fail_p = 3;
      fail_k = 2;
      failures = 0;
      std::string message;
      const std::string out = capture_stdout([&] {
        const hook_guard hook(&failing_task);
        job_record r;
        task_pool::job j;
        j.order[0] = 40;
        j.block = 4;
        j.threads = size;
        j.task = &recording_task;
        j.context = &r;
        try {
          task_pool::run(j, t);
          ADD_FAILURE() << "returned";
        } catch (const process_end& e) {
          message = e.what();
        }
      });
      EXPECT_EQ(message, "injected failure in task (3, 2)");
      EXPECT_EQ(failures.load(), 1);
    }
    std::atomic<int> arrived{0}, seen_all{0};
    struct region {
      workers::team* t;
      std::atomic<int>* arrived;
      std::atomic<int>* seen_all;
    } ctx{&t, &arrived, &seen_all};
    t.parallel(
        [](void* c, std::int32_t, std::int32_t workers) {
          region& g = *static_cast<region*>(c);
          for (int step = 1; step <= 50; ++step) {
            g.arrived->fetch_add(1);
            if (!g.t->sync()) return;
            if (g.arrived->load() == step * workers) g.seen_all->fetch_add(1);
            if (!g.t->sync()) return;
          }
        },
        &ctx, size);
    EXPECT_EQ(arrived.load(), 50 * size);
    EXPECT_EQ(seen_all.load(), 50 * size);
  }
}

}  // namespace
