// The descriptor layer over FFTW: pack layout and scaling against FFTW's
// r2c, the plan kept in the descriptor on unaligned caller arrays, and the
// statuses and messages of misuse.
#include "symtoep/transforms/dfti.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fftw_reference.hpp"
#include "support/test_support.hpp"

namespace {

using namespace symtoep::dfti;
using symtoep::testing::all_sizes;
using symtoep::testing::fft_tol;
using symtoep::testing::fftw_pack;
using symtoep::testing::random_vector;
using symtoep::testing::rel_err;

// Creation, packed format and commit run in this order because computing on an uncommitted
// descriptor is refused. The checks are EXPECT, not ASSERT, since ASSERT cannot be used in a
// function that returns a value; after a failure the handle still comes back, possibly null. The
// caller has to free it.
descriptor_handle committed(std::int64_t n) {
  descriptor_handle h = nullptr;
  EXPECT_EQ(dfti_create_descriptor_1d(h, DFTI_DOUBLE, DFTI_REAL, 1, n), DFTI_NO_ERROR);
  EXPECT_EQ(dfti_set_value_intval(h, DFTI_PACKED_FORMAT, DFTI_PACK_FORMAT), DFTI_NO_ERROR);
  EXPECT_EQ(dfti_commit_descriptor_external(h), DFTI_NO_ERROR);
  return h;
}

// The buffer has one guard byte past the message length, and the '#' fill makes any position left
// unwritten show up in the returned text. The message is padded with blanks rather than
// null-terminated, so the string is built from an explicit length.
std::string message_of(std::int32_t status) {
  char text[DFTI_MAX_MESSAGE_LENGTH + 1];
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(dfti_error_message_external(status, text), DFTI_NO_ERROR);
  EXPECT_EQ(text[DFTI_MAX_MESSAGE_LENGTH], '#');  // exactly 40 written
  return std::string(text, DFTI_MAX_MESSAGE_LENGTH);
}

TEST(Dfti, ForwardIsPackLayoutAndBackwardUndoesItTimesN) {
  for (int n : all_sizes()) {
    SCOPED_TRACE(n);
    descriptor_handle h = committed(n);
    const auto x = random_vector(n, 40 + n);
    // One element of padding puts the data off FFTW's alignment: the kept
    // plan must still run correctly on it.
    std::vector<double> buf(n + 1);
    double* data = buf.data() + 1;
    std::copy(x.begin(), x.end(), data);
    ASSERT_EQ(dfti_compute_forward_d(h, data), DFTI_NO_ERROR);
    EXPECT_LT(rel_err(std::vector<double>(data, data + n), fftw_pack(x)), fft_tol(n));
    ASSERT_EQ(dfti_compute_backward_d(h, data), DFTI_NO_ERROR);
    std::vector<double> back(data, data + n);
    // Neither direction scales, so forward followed by backward returns n times the input. The
    // tolerance below is doubled because the errors of two transforms add up.
    for (auto& v : back) v /= n;
    EXPECT_LT(rel_err(back, x), 2 * fft_tol(n));
    EXPECT_EQ(dfti_free_descriptor_external(h), DFTI_NO_ERROR);
    EXPECT_EQ(h, nullptr);
  }
}

TEST(Dfti, BackwardOfOneFrequencyIsItsCosineAndSine) {
  // p = e_{2k} and e_{2k+1} (from 1) give 2cos(2πk(j−1)/n) and −2sin(…).
  const int n = 12;
  descriptor_handle h = committed(n);
  // Frequency k sits at positions 2k − 1 (real part) and 2k (imaginary part): k = 1 fills 1 and 2,
  // k = 5 fills 9 and 10. Position 11 is left for frequency 6 = n/2, which is tested separately
  // after the loop.
  for (int k = 1; k <= 5; ++k) {
    for (int part = 0; part < 2; ++part) {
      std::vector<double> p(n, 0.0);
      p[2 * k - 1 + part] = 1.0;
      ASSERT_EQ(dfti_compute_backward_d(h, p.data()), DFTI_NO_ERROR);
      for (int j = 0; j < n; ++j) {
        const double a = 2 * M_PI * k * j / n;
        // The factor 2 comes from the conjugate frequency n − k, which the layout does not store:
        // e^{ia} + e^{−ia} = 2cos(a), and i·e^{ia} − i·e^{−ia} = −2sin(a).
        EXPECT_NEAR(p[j], part == 0 ? 2 * std::cos(a) : -2 * std::sin(a), 1e-14);
      }
    }
  }
  // The last position of even n is the single real value of frequency n/2.
  std::vector<double> p(n, 0.0);
  p[n - 1] = 1.0;
  ASSERT_EQ(dfti_compute_backward_d(h, p.data()), DFTI_NO_ERROR);
  // Frequency n/2 is its own conjugate, so it counts once and gives ±1 instead of ±2.
  for (int j = 0; j < n; ++j) EXPECT_NEAR(p[j], j % 2 == 0 ? 1.0 : -1.0, 1e-15);
  dfti_free_descriptor_external(h);
}

TEST(Dfti, MisuseGivesStatusesAndNoHandle) {
  // Starting from a non-null value shows that a failed creation itself clears the handle.
  descriptor_handle h = reinterpret_cast<descriptor_handle>(&h);  // garbage in
  EXPECT_EQ(dfti_create_descriptor_1d(h, 35, DFTI_REAL, 1, 8), DFTI_INVALID_CONFIGURATION);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(dfti_create_descriptor_1d(h, DFTI_DOUBLE, 32, 1, 8), DFTI_INVALID_CONFIGURATION);
  EXPECT_EQ(dfti_create_descriptor_1d(h, DFTI_DOUBLE, DFTI_REAL, 2, 8), DFTI_UNIMPLEMENTED);
  EXPECT_EQ(dfti_create_descriptor_1d(h, DFTI_DOUBLE, DFTI_REAL, 1, -1),
            DFTI_INVALID_CONFIGURATION);
  // 2^31 is one more than the largest 32-bit int, the type in which FFTW's basic interface takes a
  // length.
  EXPECT_EQ(dfti_create_descriptor_1d(h, DFTI_DOUBLE, DFTI_REAL, 1, std::int64_t{1} << 31),
            DFTI_INVALID_CONFIGURATION);
  EXPECT_EQ(h, nullptr);

  double x[4] = {1, 2, 3, 4};
  // The handle is still null from the failed creations, so each of these calls must report it
  // instead of dereferencing it.
  EXPECT_EQ(dfti_set_value_intval(h, DFTI_PACKED_FORMAT, DFTI_PACK_FORMAT), DFTI_BAD_DESCRIPTOR);
  EXPECT_EQ(dfti_commit_descriptor_external(h), DFTI_BAD_DESCRIPTOR);
  EXPECT_EQ(dfti_compute_forward_d(h, x), DFTI_BAD_DESCRIPTOR);
  EXPECT_EQ(dfti_free_descriptor_external(h), DFTI_BAD_DESCRIPTOR);

  ASSERT_EQ(dfti_create_descriptor_1d(h, DFTI_DOUBLE, DFTI_REAL, 1, 4), DFTI_NO_ERROR);
  // A refused setting must leave the descriptor usable: the commit below succeeds although no
  // packed format was ever accepted, and the result still has the pack layout.
  EXPECT_EQ(dfti_set_value_intval(h, 20, DFTI_PACK_FORMAT), DFTI_INVALID_CONFIGURATION);
  EXPECT_EQ(dfti_set_value_intval(h, DFTI_PACKED_FORMAT, 54), DFTI_INVALID_CONFIGURATION);
  // Computing before the commit leaves the data alone.
  EXPECT_EQ(dfti_compute_forward_d(h, x), DFTI_INCONSISTENT_CONFIGURATION);
  EXPECT_EQ(dfti_compute_backward_d(h, x), DFTI_INCONSISTENT_CONFIGURATION);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(dfti_commit_descriptor_external(h), DFTI_NO_ERROR);
  EXPECT_EQ(dfti_commit_descriptor_external(h), DFTI_NO_ERROR);  // again: re-planned
  EXPECT_EQ(dfti_compute_forward_d(h, x), DFTI_NO_ERROR);
  // For 1, 2, 3, 4: R0 = 10, frequency 1 is (1 − 3) + i(4 − 2) = −2 + 2i, and R2 = 1 − 2 + 3 − 4 =
  // −2.
  EXPECT_EQ(std::vector<double>(x, x + 4), std::vector<double>({10, -2, 2, -2}));
  EXPECT_EQ(dfti_free_descriptor_external(h), DFTI_NO_ERROR);
}

TEST(Dfti, LengthZeroTransformsNothing) {
  descriptor_handle h = committed(0);
  // A null array is acceptable here because length 0 leaves no element to read or write.
  EXPECT_EQ(dfti_compute_forward_d(h, nullptr), DFTI_NO_ERROR);
  EXPECT_EQ(dfti_compute_backward_d(h, nullptr), DFTI_NO_ERROR);
  dfti_free_descriptor_external(h);
}

TEST(Dfti, ErrorClassesAndFortyCharacterMessages) {
  const std::vector<std::int32_t> statuses = {
      DFTI_NO_ERROR,      DFTI_MEMORY_ERROR, DFTI_INVALID_CONFIGURATION,
      DFTI_INCONSISTENT_CONFIGURATION,       DFTI_BAD_DESCRIPTOR,
      DFTI_UNIMPLEMENTED, DFTI_PLAN_ERROR,   -77};
  // Duplicate texts would collapse in the set, so its size reaches the number of statuses only if
  // all texts differ, including the one for the unnamed status −77.
  std::set<std::string> texts;
  for (std::int32_t st : statuses) {
    SCOPED_TRACE(st);
    EXPECT_EQ(dfti_error_class_external(st, DFTI_NO_ERROR), st == DFTI_NO_ERROR ? 1 : 0);
    EXPECT_EQ(dfti_error_class_external(st, st), 1);
    const std::string text = message_of(st);
    EXPECT_NE(text[0], ' ');
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), statuses.size());  // each status its own text
  EXPECT_EQ(message_of(DFTI_NO_ERROR), "No error" + std::string(32, ' '));
  // This text is exactly 40 characters long, so it fills the field without padding, while "No
  // error" needs 32 blanks.
  EXPECT_EQ(message_of(DFTI_INVALID_CONFIGURATION), "Invalid configuration parameter or value");
}

TEST(Dfti, CheckStatusWritesTheMessageLineAndEndsTheProcess) {
  symtoep::testing::end_handler_guard guard;
  EXPECT_EQ(symtoep::testing::capture_stdout([] { check_status(DFTI_NO_ERROR); }), "");
  // Stays empty if check_status returns normally, so the comparison with the message text below
  // also detects a missing process end.
  std::string what;
  const std::string out = symtoep::testing::capture_stdout([&] {
    // The exception is caught inside the captured call so that capture_stdout returns normally and
    // the line written before the end can be compared.
    try {
      check_status(DFTI_MEMORY_ERROR);
    } catch (const symtoep::process_end& e) {
      EXPECT_EQ(e.kind(), symtoep::end_kind::after_line);
      what = e.what();
    }
  });
  const std::string text = message_of(DFTI_MEMORY_ERROR);
  EXPECT_EQ(what, text);
  EXPECT_EQ(out, " " + text + "\n");
}

// FFTW ends the process when one of its own allocations fails.  The layer
// tries the room first, so an address space too small for a plan, or for
// the buffers of a transform, is DFTI_MEMORY_ERROR and the caller's array
// is left as it was.  In a child process whose address space is limited
// to a little more than it uses; the length is twice a prime, so that
// FFTW plans Bluestein's or Rader's algorithm with tables of several N.
void limit_address_space(std::size_t more) {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  const rlim_t bytes = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + more;
  const rlimit as{bytes, bytes};
  ::setrlimit(RLIMIT_AS, &as);
}

TEST(DftiDeathTest, AnAddressSpaceTooSmallIsAMemoryError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address space limits do not mix with the sanitizers";
#endif
  const std::int64_t n = 2 * 2097143;
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(double);
  // The descriptor's buffer fits, what FFTW's plan takes beside it not.
  EXPECT_EXIT(
      {
        limit_address_space(2 * bytes + (16u << 20));
        descriptor_handle h = nullptr;
        dfti_create_descriptor_1d(h, DFTI_DOUBLE, DFTI_REAL, 1, n);
        dfti_set_value_intval(h, DFTI_PACKED_FORMAT, DFTI_PACK_FORMAT);
        std::_Exit(dfti_commit_descriptor_external(h) == DFTI_MEMORY_ERROR ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  // A committed plan, then no room for what computing may take.
  EXPECT_EXIT(
      {
        descriptor_handle h = committed(n);
        std::vector<double> x(static_cast<std::size_t>(n), 1.0);
        limit_address_space(bytes / 2);
        const bool refused = dfti_compute_forward_d(h, x.data()) == DFTI_MEMORY_ERROR &&
                             dfti_compute_backward_d(h, x.data()) == DFTI_MEMORY_ERROR;
        const bool kept = std::all_of(x.begin(), x.end(), [](double v) { return v == 1.0; });
        std::_Exit(refused && kept ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
