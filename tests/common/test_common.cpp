// Shared definitions: views, failure forms, workspace, thread count, generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/common/failure.hpp"
#include "symtoep/common/random.hpp"
#include "symtoep/common/types.hpp"
#include "symtoep/common/views.hpp"
#include "symtoep/common/workspace.hpp"

namespace {

using namespace symtoep;
using symtoep::testing::capture_stdout;

// The array holds 0 to 11, so each element equals its own offset in storage and every expected
// value below can be read as an address computation.
TEST(Views, StridedSubReversedAndMatrixSections) {
  std::vector<double> a(12);
  std::iota(a.begin(), a.end(), 0.0);
  dvec all(a);
  EXPECT_EQ(all.size(), 12);
  dvec odd = all.sub(1, 6, 2);  // 1, 3, 5, …, 11
  EXPECT_EQ(odd[0], 1.0);
  EXPECT_EQ(odd[5], 11.0);
  dvec rev = odd.reversed();  // a reversal is a view with a negative stride
  EXPECT_EQ(rev.stride(), -2);
  EXPECT_EQ(rev[0], 11.0);
  EXPECT_EQ(rev[5], 1.0);
  // The arguments are start, count and step, counted in the view's own order: rev is 11, 9, 7, 5,
  // 3, 1, so start 1 with step 2 picks 9 and then 5.
  EXPECT_EQ(rev.sub(1, 2, 2)[1], 5.0);

  dmat m(a, 3, 4);  // 3 × 4, column-major
  // Indices are zero-based and the row index runs fastest: offset 2 + 1·3 = 5.
  EXPECT_EQ(m(2, 1), 5.0);
  EXPECT_EQ(m.col(2)[0], 6.0);
  EXPECT_EQ(m.row(1)[3], 10.0);
  // A block keeps the leading dimension of its parent, 3, although it has only 2 rows; b(1, 2) is
  // m(2, 3), at offset 2 + 3·3 = 11.
  dmat b = m.block(1, 1, 2, 3);
  EXPECT_EQ(b.ld(), 3);
  EXPECT_EQ(b(0, 0), 4.0);
  EXPECT_EQ(b(1, 2), 11.0);
  cdmat cb = b;  // mutable converts to read-only
  EXPECT_EQ(cb(1, 0), 5.0);

  cdvec c(static_cast<const std::vector<double>&>(a));
  EXPECT_TRUE(c.contiguous());
  EXPECT_FALSE(odd.contiguous());
}

TEST(Views, CopyBetweenStridedViews) {
  std::vector<double> a{1, 2, 3, 4, 5, 6}, b(6, 0.0);
  // The source yields 1, 3, 5; the target starts at index 5 and steps back by 2, so they land at
  // indices 5, 3 and 1.
  copy(cdvec(a).sub(0, 3, 2), dvec(b).sub(5, 3, -2));
  EXPECT_EQ(b, (std::vector<double>{0, 5, 0, 3, 0, 1}));
}

// The test is on parity, not on being nonzero: 2 is false, while −1 is true because its lowest bit
// is set in two's complement.
TEST(Logical, LowestBitDecides) {
  EXPECT_TRUE(is_true(1));
  EXPECT_TRUE(is_true(-1));
  EXPECT_TRUE(is_true(3));
  EXPECT_FALSE(is_true(0));
  EXPECT_FALSE(is_true(2));
}

TEST(Failure, LinesBeginWithOneBlankAndCarryTheirValue) {
  EXPECT_EQ(capture_stdout([] { write_line(failure_kind::argument, "dtsyldl error"); }),
            " dtsyldl error\n");
  EXPECT_EQ(capture_stdout([] {
              write_line(failure_kind::memory, "Error in tasks allocation( status = ", 5, ")");
            }),
            " Error in tasks allocation( status = 5)\n");
}

TEST(Failure, ReplaceableHandlerTurnsTheEndIntoAnException) {
  // The guard must be in place before the first failing call, since the default handler would end
  // the whole test program.
  symtoep::testing::end_handler_guard guard;
  std::string out;
  try {
    out = capture_stdout([] { fail_line(failure_kind::argument, "Num threads not valid = ", 0); });
    FAIL() << "fail_line returned";
  } catch (const process_end& e) {
    EXPECT_EQ(e.kind(), end_kind::after_line);
    EXPECT_EQ(e.failure(), failure_kind::argument);
    // The exception carries the bare text, without the leading blank and the newline that the
    // written line has.
    EXPECT_STREQ(e.what(), "Num threads not valid = 0");
  }
  try {
    stop(failure_kind::memory, "Error initializing dst()");
    FAIL() << "stop returned";
  } catch (const process_end& e) {
    EXPECT_EQ(e.kind(), end_kind::stop_message);
    EXPECT_EQ(e.failure(), failure_kind::memory);
    EXPECT_STREQ(e.what(), "Error initializing dst()");
  }
}

TEST(FailureDeathTest, DefaultHandlerEndsWithNonZeroStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is a regular expression matched against the child's standard error, hence the
  // escaped parentheses; the empty pattern of the next check accepts any output.
  EXPECT_EXIT(stop(failure_kind::memory, "Error initializing rft()"),
              ::testing::ExitedWithCode(1), "Error initializing rft\\(\\)");
  EXPECT_EXIT(fail_line(failure_kind::argument, "dtsyldl error"), ::testing::ExitedWithCode(1),
              "");
}

TEST(FailureDeathTest, HandlerThatReturnsAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        set_end_handler([](end_kind, failure_kind, const char*) {});
        stop(failure_kind::internal, "x");
      },
      "");
}

TEST(Workspace, FailsCleanlyOnImpossibleRequests) {
  workspace<double> w(4);
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(w[3], 0.0);
  EXPECT_FALSE(w.allocate(-1));
  EXPECT_FALSE(w.allocate(std::numeric_limits<index_t>::max()));
  EXPECT_FALSE(w.ok());
  EXPECT_NE(w.status(), 0);
  // An empty request succeeds and clears the failed state left by the refusals above.
  EXPECT_TRUE(w.allocate(0));
  EXPECT_TRUE(w.ok());
  // n·⌈n/2⌉ at n = 70 000 is past 2³¹ and must be formed in 64 bits.
  const index_t n = 70000;
  EXPECT_GT(n * ((n + 1) / 2), index_t{std::numeric_limits<std::int32_t>::max()});
  // The factor of order 1.6·10⁹, n·⌈n/2⌉ = 1.28·10¹⁸ doubles: fewer than
  // SIZE_MAX/8, but past the largest array a new-expression makes
  // (PTRDIFF_MAX bytes), where new throws bad_array_new_length even
  // without throwing on failure: refused, not thrown through noexcept.
  const index_t big = 1600000000;
  // The product still fits in a signed 64-bit integer; it is the size in bytes, 1.024·10¹⁹ against
  // a limit of about 9.22·10¹⁸, that is too large.
  for (const bool zeroed : {true, false})
    EXPECT_FALSE(zeroed ? w.allocate(big * ((big + 1) / 2))
                        : w.allocate_uninitialized(big * ((big + 1) / 2)));
}

TEST(Workspace, UninitializedBlocksFailAndSucceedLikeZeroedOnes) {
  workspace<double> w;
  const index_t big = index_t{1} << 21;  // 16 MiB: advised for huge pages
  ASSERT_TRUE(w.allocate_uninitialized(big));
  EXPECT_EQ(w.size(), big);
  // The contents are indeterminate until written, so both ends are stored to before they are read.
  w[0] = 1.0;
  w[big - 1] = 2.0;
  EXPECT_EQ(w[0] + w[big - 1], 3.0);
  EXPECT_FALSE(w.allocate_uninitialized(-1));
  EXPECT_FALSE(w.allocate_uninitialized(std::numeric_limits<index_t>::max()));
  EXPECT_EQ(w.status(), 1);
  EXPECT_TRUE(w.allocate_uninitialized(0));
  EXPECT_TRUE(w.ok());
}

TEST(Random, UniformOnHalfOpenUnitIntervalAndReproducibleAfterSeeding) {
  random_seed(42);
  std::vector<double> a(1000);
  random_number(dvec(a));
  for (double x : a) {
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
  }
  float f = 0;
  random_number(f);
  EXPECT_GE(f, 0.0f);
  EXPECT_LT(f, 1.0f);
  // Seeding again must restart the sequence whatever was drawn since, here 1000 doubles and one
  // float; the comparison below is exact.
  random_seed(42);
  std::vector<double> b(1000);
  random_number(dvec(b));
  EXPECT_EQ(a, b);
  const double mean = std::accumulate(a.begin(), a.end(), 0.0) / 1000.0;
  // The mean of 1000 uniform draws has a standard deviation of about 0.009, so the tolerance is
  // more than five of them.
  EXPECT_NEAR(mean, 0.5, 0.05);
}

}  // namespace
