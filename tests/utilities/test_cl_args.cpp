// The command-line and environment readers: worked command lines through
// the stand-in argument vector, the process's own command line in a child,
// and environment variables.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "symtoep/utilities/cl_args.hpp"
#include "symtoep/utilities/ioutils.hpp"

extern char** environ;

namespace {

using namespace symtoep;
using strings = std::vector<std::string>;

// While alive, the readers see `args` after a program name.
class fake_command_line {
 public:
  explicit fake_command_line(strings args) {
    args.insert(args.begin(), "prog");
    cl_args::cl_set_arguments(&args);
  }
  ~fake_command_line() { cl_args::cl_set_arguments(nullptr); }
};

struct reader_case {
  strings args;
  std::string name;
  char type;  // 'i', 'r' or 'c'
  std::int32_t status;
  double value;  // expected value when status is 0 (a char as its code)
};

TEST(ClArgs, WorkedCommandLines) {
  const std::string long_arg(70, '7');
  const std::string long_name = "-" + std::string(63, 'x');  // 64 characters
  const std::vector<reader_case> cases = {
      {{"-n", "12"}, "-n", 'i', 0, 12},
      {{"-n", "12"}, "-m", 'i', -1, 0},
      {{"-n"}, "-n", 'i', -2, 0},
      {{"-n", "abc"}, "-n", 'i', -3, 0},
      {{"-t", "yes"}, "-t", 'c', 0, 'y'},
      {{}, "-n", 'i', -1, 0},
      {{}, "-t", 'c', -1, 0},
      {{}, "-x", 'r', -1, 0},
      // Trailing blanks do not count on either side; leading ones do.
      {{"-n  ", "5"}, "-n", 'i', 0, 5},
      {{"-n", "5"}, "-n   ", 'i', 0, 5},
      {{" -n", "5"}, "-n", 'i', -1, 0},
      // The first match wins, also as the value of an earlier option.
      {{"-a", "-n", "-n", "3"}, "-n", 'i', -3, 0},
      {{"-n", "1", "-n", "2"}, "-n", 'i', 0, 1},
      // Numbers: signs, blanks, exponents, range.
      {{"-n", "-42"}, "-n", 'i', 0, -42},
      {{"-n", "+7 "}, "-n", 'i', 0, 7},
      {{"-n", "12abc"}, "-n", 'i', -3, 0},
      {{"-n", "2147483648"}, "-n", 'i', -3, 0},
      {{"-n", "1.5"}, "-n", 'i', -3, 0},
      {{"-n", ""}, "-n", 'i', -3, 0},
      {{"-x", "1.5e-3"}, "-x", 'r', 0, 1.5e-3},
      {{"-x", "-2"}, "-x", 'r', 0, -2.0},
      {{"-x", "1,5"}, "-x", 'r', -3, 0},
      {{"-x", "e5"}, "-x", 'r', -3, 0},
      {{"-t", ""}, "-t", 'c', 0, ' '},
      // Arguments are cut to 64 characters: a long value is read from its
      // first 64, a long argument matches a name equal to its first 64.
      {{"-n", long_arg}, "-n", 'r', 0, std::stod(long_arg.substr(0, 64))},
      {{long_name + "tail", "9"}, long_name, 'i', 0, 9},
      {{long_name + "tail", "9"}, long_name + "tail", 'i', -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " after " + std::to_string(c.args.size()) + " arguments, first " +
                 (c.args.empty() ? "" : c.args[0]));
    fake_command_line line(c.args);
    std::int32_t status = 99;
    double got = -77;
    if (c.type == 'i') {
      std::int32_t v = -77;
      status = cl_args::cl_get_int(c.name, v);
      got = v;
    } else if (c.type == 'r') {
      status = cl_args::cl_get_real(c.name, got);
    } else {
      char v = '?';
      status = cl_args::cl_get_char(c.name, v);
      got = v == '?' ? -77 : v;
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(got, c.status == 0 ? c.value : -77);  // untouched on failure
  }
}

TEST(ClArgs, ProcessOwnCommandLine) {
  // The child is this program, with a command line of our choosing.
  if (std::getenv("SYMTOEP_CL_ARGS_CHILD") != nullptr) {
    std::int32_t n = 0;
    double x = 0;
    char c = 0;
    const bool ok = cl_args::cl_get_int("-n", n) == 0 && n == 12 &&
                    cl_args::cl_get_real("-x", x) == 0 && x == 0.25 &&
                    cl_args::cl_get_char("-t", c) == 0 && c == 'y' &&
                    cl_args::cl_get_int("-m", n) == -1;
    std::_Exit(ok ? 0 : 3);
  }
  char exe[4096];
  const ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(len, 0);
  exe[len] = '\0';
  std::vector<std::string> args = {exe, "--gtest_filter=ClArgs.ProcessOwnCommandLine",
                                   "-n", "12", "-x", "0.25", "-t", "yes"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = {"SYMTOEP_CL_ARGS_CHILD=1"};
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe, nullptr, nullptr, argv.data(), envp.data()), 0);
  int ws = 0;
  ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
  ASSERT_TRUE(WIFEXITED(ws));
  EXPECT_EQ(WEXITSTATUS(ws), 0);
}

TEST(IoUtils, EnvironmentVariables) {
  struct env_case {
    const char* value;  // null: unset
    std::int32_t result;
  };
  const std::string long_value(101, '1');
  const std::string hundred = std::string(98, ' ') + "42";  // exactly 100 characters
  const std::vector<env_case> cases = {
      {nullptr, -1},  {"8", 8},         {"  17 ", 17},          {"0", 0},
      {"abc", -1},    {"12abc", -1},    {"", -1},               {"-5", -1},
      {"+5", -1},     {"2147483647", 2147483647},               {"2147483648", -1},
      {long_value.c_str(), -1},         {hundred.c_str(), 42},
  };
  const char* var = "SYMTOEP_TEST_NAT_VAR";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      ::setenv(var, c.value, 1);
    else
      ::unsetenv(var);
    EXPECT_EQ(ioutils::read_nat_env_var(var), c.result);
    // Trailing blanks are not part of the name.
    EXPECT_EQ(ioutils::read_nat_env_var(std::string(var) + "   "), c.result);
  }
  // The name is a 100-character text: a longer one is cut.
  const std::string name100(100, 'N');
  ::setenv(name100.c_str(), "3", 1);
  EXPECT_EQ(ioutils::read_nat_env_var(name100 + "MORE"), 3);
  ::unsetenv(name100.c_str());
  ::unsetenv(var);
  EXPECT_EQ(ioutils::read_nat_env_var("   "), -1);
}

}  // namespace
