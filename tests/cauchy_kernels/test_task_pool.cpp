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

}  // namespace
