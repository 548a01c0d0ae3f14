// The failure forms' sink and handler: where lines go, how long they may be,
// and that no failure path allocates (this program counts every operator
// new while a limit is armed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/failing_new.hpp"
#include "support/test_support.hpp"
#include "symtoep/common/failure.hpp"

namespace {

using namespace symtoep;
using symtoep::testing::allocation_limit;
using symtoep::testing::capture_stdout;

// Lines and their kinds kept in static storage: the sink itself must not
// allocate either.
char received[4096];
int lines_received = 0;
failure_kind kinds_received[8];
void keep_line(failure_kind kind, const char* line) {
  std::strncat(received, line, sizeof received - std::strlen(received) - 1);
  if (lines_received < 8) kinds_received[lines_received] = kind;
  ++lines_received;
}

struct sink_guard {
  line_sink previous;
  sink_guard() : previous(set_line_sink(&keep_line)) {
    received[0] = '\0';
    lines_received = 0;
  }
  ~sink_guard() { set_line_sink(previous); }
};

TEST(FailureSink, TakesEveryLineInsteadOfStandardOutput) {
  symtoep::testing::end_handler_guard guard;
  std::string out;
  {
    sink_guard sink;
    out = capture_stdout([] {
      write_line(failure_kind::memory, "Error in tasks allocation( status = ", 5, ")");
      try {
        fail_line(failure_kind::argument, "Num threads not valid = ", -2);
      } catch (const process_end& e) {
        EXPECT_STREQ(e.what(), "Num threads not valid = -2");
        EXPECT_EQ(e.failure(), failure_kind::argument);
      }
    });
    EXPECT_STREQ(received,
                 " Error in tasks allocation( status = 5)\n Num threads not valid = -2\n");
    EXPECT_EQ(lines_received, 2);
    EXPECT_EQ(kinds_received[0], failure_kind::memory);
    EXPECT_EQ(kinds_received[1], failure_kind::argument);
  }
  EXPECT_EQ(out, "");
  // Null restores standard output.
  EXPECT_EQ(capture_stdout([] { write_line(failure_kind::precision, "back"); }), " back\n");
}

TEST(FailureSink, NumbersAreWrittenAsAStreamWithPrecision17) {
  sink_guard sink;
  const double values[] = {0.1, 1e-20, -2.5, 1e300, 0.0, 123456789.0};
  for (double v : values) {
    received[0] = '\0';
    write_line(failure_kind::internal, "value = ", v, ";");
    char want[64];
    std::snprintf(want, sizeof want, " value = %.17g;\n", v);
    EXPECT_STREQ(received, want);
  }
  received[0] = '\0';
  write_line(failure_kind::threads, std::string("rc = "), std::int64_t{-9000000000},
             std::string_view(" and "), 7u);
  EXPECT_STREQ(received, " rc = -9000000000 and 7\n");
}

TEST(FailureSink, LongTextsAreCut) {
  symtoep::testing::end_handler_guard guard;
  sink_guard sink;
  const std::string longer(2 * max_line_text, 'x');
  write_line(failure_kind::argument, longer, 42);
  EXPECT_EQ(std::string(received), " " + std::string(max_line_text, 'x') + "\n");
  try {
    stop(failure_kind::argument, longer);
  } catch (const process_end& e) {
    EXPECT_EQ(std::strlen(e.what()), max_line_text);
  }
}

// An exhausted heap must not turn a documented failure into an abort: the
// line, the handler and the exception it throws get by without operator new.
TEST(FailureSink, FailurePathsDoNotAllocate) {
  symtoep::testing::end_handler_guard guard;
  sink_guard sink;
  bool ended_after_line = false, stopped = false;
  long requests = -1;
  {
    const allocation_limit none(0);
    write_line(failure_kind::memory, "Error in tasks allocation( status = ", 1, ")");
    try {
      fail_line(failure_kind::memory, "Error allocating memory in dtsysv_neg ", 0.5);
    } catch (const process_end& e) {
      ended_after_line = e.kind() == end_kind::after_line && e.failure() == failure_kind::memory;
    }
    try {
      stop(failure_kind::memory, "balance: out of memory allocating the work vector");
    } catch (const process_end& e) {
      stopped = e.kind() == end_kind::stop_message && e.failure() == failure_kind::memory;
    }
    requests = allocation_limit::requests();
  }
  EXPECT_EQ(requests, 0);
  EXPECT_TRUE(ended_after_line);
  EXPECT_TRUE(stopped);
  EXPECT_STREQ(received,
               " Error in tasks allocation( status = 1)\n"
               " Error allocating memory in dtsysv_neg 0.5\n");
}

}  // namespace
