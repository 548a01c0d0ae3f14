// Threaded LDLᵀ of Cauchy-like matrices: the sequential factor, bit for bit.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cauchy_kernels/cauchy_data.hpp"
#include "support/test_support.hpp"
#include "symtoep/cauchy_kernels/cauchy.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;

// Fills the factor storage before a run, so an entry the elimination never writes keeps a known
// value and a stray write shows up as a difference.
constexpr double sentinel = 31415.0;

struct factorization {
  cauchy_data c;
  std::vector<double> l;
};

// Works on a copy of the input, because the kernels replace the diagonal and generators by the
// pivots and reduced generators; the result carries those together with the factor.
factorization run(const cauchy_data& input, std::int32_t threads, bool threaded) {
  factorization f{input, {}};
  const index_t m = input.size();
  f.l.assign(static_cast<std::size_t>(m * m), sentinel);
  threads_guard t(threads);
  if (threaded)
    cauchy::cauchy_ldlt_threaded(f.c.lambda, f.c.diagc, f.c.g1, f.c.g2, dmat(f.l, m, m));
  else
    cauchy::cauchy_ldlt_seq(f.c.lambda, f.c.diagc, f.c.g1, f.c.g2, dmat(f.l, m, m));
  return f;
}

// Compares whole factor arrays, so both runs must also leave the same entries unwritten, still
// holding the sentinel.
void expect_same(const factorization& a, const factorization& b, const std::string& what) {
  EXPECT_TRUE(same_bits(a.l, b.l)) << what;
  EXPECT_TRUE(same_data(a.c, b.c)) << what;
}

TEST(Threaded, BitwiseEqualToSequential) {
  for (index_t m : {1, 30, 125, 200, 1000}) {
    const cauchy_data c = random_indefinite_cauchy(m, 900 + static_cast<std::uint64_t>(m));
    const factorization seq = run(c, 1, false);
    // At order 1 there are more threads than rows, so surplus workers must finish without touching
    // the result.
    for (std::int32_t threads : {1, 2, 5, 8, 16})
      expect_same(run(c, threads, true), seq,
                  "m " + std::to_string(m) + " threads " + std::to_string(threads));
  }
  EXPECT_EQ(cauchy::cauchy_time(), 0.0);
}

TEST(Threaded, InconsistentShapesEndTheProcessUntouched) {
  const index_t m = 100;
  const cauchy_data c = random_indefinite_cauchy(m, 3);
  struct shape {
    const char* what;
    // Entries cut from the diagonal: 1 leaves 99 of 100, while 0 makes the resize below change
    // nothing.
    index_t rows, cols, dshort;
  } cases[] = {{"n+1 rows", m + 1, m, 0},
               {"n-1 rows", m - 1, m, 0},
               {"n-1 columns", m, m - 1, 0},
               {"short diagonal", m, m, 1}};
  for (const auto& sc : cases) {
    cauchy_data w = c;
    w.diagc.resize(static_cast<std::size_t>(m - sc.dshort));
    std::vector<double> l(static_cast<std::size_t>(sc.rows * sc.cols), sentinel);
    threads_guard t(3);
    end_handler_guard guard;
    const std::string out = capture_stdout([&] {
      EXPECT_THROW(
          cauchy::cauchy_ldlt_threaded(w.lambda, w.diagc, w.g1, w.g2, dmat(l, sc.rows, sc.cols)),
          process_end);
    });
    EXPECT_EQ(out, " Error in dimensions in cauchy_ldlt_threaded\n") << sc.what;
    // The shapes must be checked before the first write: one changed factor entry, generator or
    // leading pivot fails the case.
    for (double x : l) ASSERT_EQ(x, sentinel) << sc.what;
    EXPECT_TRUE(same_bits(w.g1, c.g1)) << sc.what;
    EXPECT_EQ(w.diagc[0], c.diagc[0]) << sc.what;
  }
  // More columns than rows are allowed: the extra ones are not written.
  cauchy_data w = c;
  // Columns of m entries lie one after another, so of the 10200 values the first 10000 are the
  // square factor and the last 200 are the two extra columns.
  std::vector<double> l(static_cast<std::size_t>(m * (m + 2)), sentinel);
  {
    threads_guard t(2);
    cauchy::cauchy_ldlt_threaded(w.lambda, w.diagc, w.g1, w.g2, dmat(l, m, m + 2));
  }
  const factorization seq = run(c, 1, false);
  EXPECT_TRUE(same_bits(std::vector<double>(l.begin(), l.begin() + m * m), seq.l));
  for (index_t i = m * m; i < m * (m + 2); ++i) ASSERT_EQ(l[i], sentinel);
}

TEST(Threaded, InvalidThreadCountEndsTheProcess) {
  end_handler_guard guard;
  const cauchy_data c = random_indefinite_cauchy(10, 4);
  const std::string out = capture_stdout([&] {
    try {
      run(c, 0, true);
      ADD_FAILURE() << "returned";
    } catch (const process_end& e) {
      EXPECT_EQ(std::string(e.what()), "Num threads not valid = 0");
    }
  });
  EXPECT_EQ(out, " Num threads not valid = 0\n");
}

// The worker's number is read from the start of its argument, so this depends on the pool passing
// a pointer to a std::int32_t id.
int fail_odd_workers(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg) {
  if (*static_cast<const std::int32_t*>(arg) % 2 == 1) return EAGAIN;
  return pthread_create(t, a, f, arg);
}

TEST(Threaded, FailedThreadCreationStillCompletes) {
  create_guard cg(&fail_odd_workers);
  const cauchy_data c = random_indefinite_cauchy(500, 17);
  const factorization seq = run(c, 1, false);
  factorization got;
  const std::string out = capture_stdout([&] { got = run(c, 4, true); });
  expect_same(got, seq, "workers 1 and 3 missing");
  const std::string line = " Error in creating threads ( rc = " + std::to_string(EAGAIN) + ")\n";
  // Four threads have ids 0 to 3, so creation fails for 1 and 3 and the message appears exactly
  // twice.
  EXPECT_EQ(out, line + line);
}

}  // namespace
