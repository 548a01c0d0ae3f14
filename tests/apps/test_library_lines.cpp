// The programs' keeper of the library's lines: the cause of a failure is
// the first line of a failure's kind, not a warning that came before it
// (a count on many threads under a memory limit warns about each thread
// it could not start, then fails for its generators).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

}  // namespace
