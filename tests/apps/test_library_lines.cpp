// The programs' keeper of the library's lines: the cause of a failure is
// the first line of a failure's kind, not a warning that came before it
// (a count on many threads under a memory limit warns about each thread
// it could not start, then fails for its generators).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "eig_support.hpp"
#include "library_lines.hpp"
#include "symtoep/common/failure.hpp"

namespace {

using symtoep::failure_kind;

TEST(LibraryLines, TheCauseIsTheFirstFailureNotAWarning) {
  symtoep_apps::keep_library_lines();
  struct case_row {
    const char* name;
    std::vector<std::pair<failure_kind, const char*>> lines;
    std::string cause;
  };
  const std::vector<case_row> cases = {
      {"warnings, then a failure",
       {{failure_kind::threads, "Error in creating threads ( rc = 11)"},
        {failure_kind::threads, "Error in creating threads ( rc = 11)"},
        {failure_kind::memory, "Error allocating memory in dtsysv_neg"},
        {failure_kind::argument, "Num threads not valid = 0"}},
       "Error allocating memory in dtsysv_neg"},
      {"warnings only",
       {{failure_kind::precision, "gokh_sement warning: possible precision error (1e-13)"}},
       "gokh_sement warning: possible precision error (1e-13)"},
      {"nothing", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    symtoep_apps::forget_library_lines();
    for (const auto& [kind, text] : c.lines) symtoep::write_line(kind, text);
    EXPECT_EQ(symtoep_apps::first_library_line(), c.cause);
    EXPECT_EQ(symtoep_apps::with_library_cause("the count failed"),
              c.cause.empty() ? "the count failed" : "the count failed (library: " + c.cause + ")");
  }
  symtoep_apps::forget_library_lines();
  symtoep::set_line_sink(nullptr);
}

// The lines a program gathers to show in its result (symtoep eig, the MPI
// driver's slicing) are counted as the kept ones are: a count that could
// not start 36 threads says so once, not 36 times.
TEST(LibraryLines, GatheredLinesAreCounted) {
  std::string text;
  symtoep_apps::gather_lines(text, [] {
    for (int i = 0; i < 36; ++i)
      symtoep::write_line(failure_kind::threads, "Error in creating threads ( rc = 11)");
    symtoep::write_line(failure_kind::precision, "gokh_sement warning: possible precision error");
    symtoep::write_line(failure_kind::threads, "Error in creating threads ( rc = 11)");
  });
  EXPECT_EQ(symtoep_apps::counted_lines(text),
            (std::vector<std::string>{"Error in creating threads ( rc = 11) (37 times)",
                                      "gokh_sement warning: possible precision error"}));
  EXPECT_TRUE(symtoep_apps::counted_lines("").empty());
  EXPECT_EQ(symtoep_apps::counted_lines(" one\n\n one   \n two"),
            (std::vector<std::string>{"one (2 times)", "two"}));
}

// The one line of a failure says memory when memory was what failed,
// whatever the library's words ("Error initializing dst()" is a plan that
// found no memory), and drops the blanks a padded message ends with.
TEST(LibraryLines, AFailureOfMemorySaysSo) {
  const struct {
    failure_kind kind;
    const char* words;
    const char* line;
  } cases[] = {
      {failure_kind::memory, "Error initializing dst()", "out of memory: Error initializing dst()"},
      {failure_kind::memory, "Memory allocation failed                ",
       "out of memory: Memory allocation failed"},
      {failure_kind::memory, "out of memory: the BLAS's buffer", "out of memory: the BLAS's buffer"},
      {failure_kind::memory, "", "out of memory"},
      {failure_kind::back_end, "Invalid or freed descriptor             ",
       "Invalid or freed descriptor"},
      {failure_kind::argument, "Num threads not valid = 0", "Num threads not valid = 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(symtoep_apps::failure_text(c.kind, c.words), c.line);
}

}  // namespace
