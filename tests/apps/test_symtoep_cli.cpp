// The symtoep program on good and bad input: exit statuses, messages,
// JSON that parses, the serialized file.  The program is started with
// fixed argument vectors (no shell), support/program_runner.hpp.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/program_runner.hpp"
#include "support/test_support.hpp"
#include "symtoep/toeplitz_solvers/toeplitz_cauchy.hpp"

namespace {

using nlohmann::json;

// What a test sees of one run. The status starts at -1, which no expectation here accepts, and
// run() fills the three fields from the runner's own record, leaving its timeout flag behind.
struct result {
  int status = -1;
  std::string out, err;
};

// Scratch folder of this test program, removed at the end.
class scratch {
 public:
  // mkdtemp writes the unique name over the X's in place, so the template has to be a writable
  // array, and the pointer it returns is that same local buffer. The name is therefore copied into
  // dir_ before the constructor ends. Without a folder no test could write its input, so the
  // process aborts.
  scratch() {
    char tmpl[] = "/tmp/symtoep_cli_XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    if (d == nullptr) std::abort();
    dir_ = d;
  }
  // rmdir removes an empty folder only, so the registered files go first. The results of unlink
  // are ignored on purpose: a path may have been registered for a file that was never created, and
  // a name used again, as bad_long.txt is in a loop, is listed more than once.
  ~scratch() {
    for (const auto& f : files_) ::unlink(f.c_str());
    ::rmdir(dir_.c_str());
  }
  // The stream is a temporary that is destroyed at the end of its statement, so the content is
  // flushed and the file closed before the path is handed to the program. Writing a name again
  // replaces its old content.
  std::string file(const std::string& name, const std::string& content) {
    const std::string p = path(name);
    std::ofstream(p) << content;
    return p;
  }
  // Registers a name for removal and creates nothing. Tests use it directly for outputs the
  // program must create itself and for inputs that must be missing.
  std::string path(const std::string& name) {
    const std::string p = dir_ + "/" + name;
    files_.push_back(p);
    return p;
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::vector<std::string> files_;
};

// The folder is made on first use and removed by the static's destructor at normal exit. The tests
// share it, so two tests that choose the same file name write to the same file.
scratch& tmp() {
  static scratch s;
  return s;
}

// Binary mode keeps the bytes of the serialized and .npy files as they are. A file that cannot be
// opened gives an empty string and no error, so callers that decode the bytes check the size or
// the leading bytes first.
std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Runs the program with args; stdin from `input_file` (empty: /dev/null);
// with `memory` > 0 its address space is limited to that many bytes.  A
// run that has not ended after two minutes is killed (status 137).
result run(std::vector<std::string> args, const std::string& input_file = "",
           rlim_t memory = 0) {
  // The runner takes a complete argument vector, so the program's path goes in front as argument
  // zero. The tests pass what follows it, and an empty list is a run without a subcommand.
  args.insert(args.begin(), SYMTOEP_CLI);
  symtoep::testing::run_settings s;
  s.input = input_file;
  s.address_space = memory;
  const symtoep::testing::program_run p = symtoep::testing::run_program(args, s, tmp().dir());
  return {p.status, p.out, p.err};
}

// 2 − 2·cos(π·j/(n+1)) below sigma.
int laplace_below(int n, double sigma) {
  int c = 0;
  // Addition binds tighter than the comparison, so each term adds 1 or 0. The comparison is
  // strict, which leaves an eigenvalue equal to sigma uncounted, as the program's "below" does.
  // For n = 3 and sigma = 2.5 the eigenvalues are about 0.586, 2 and 3.414, and the result is 2.
  for (int j = 1; j <= n; ++j) c += 2.0 - 2.0 * std::cos(std::numbers::pi * j / (n + 1)) < sigma;
  return c;
}

// The closed-form spectrum is the reference here: both the count below each left end and the count
// inside each piece are computed again by laplace_below and compared exactly.
TEST(SymtoepCli, SliceJsonPiecesMatchKnownSpectrum) {
  const result r = run({"slice", "--matrix", "laplace:50", "--max", "10", "--json", "--threads", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress bar: stderr is not a terminal
  const json j = json::parse(r.out);
  EXPECT_EQ(j["n"], 50);
  EXPECT_EQ(j["interval_from"], "bounds");
  EXPECT_EQ(j["threads"], 2);
  // Fifty eigenvalues at no more than ten a piece need at least five pieces, hence at least four
  // inner cuts. Counts at the two ends of the interval alone could not have found them.
  EXPECT_GT(j["counts"].get<int>(), 2);
  std::int64_t total = 0;
  for (const auto& p : j["pieces"]) {
    const double l = p["left"], rr = p["right"];
    EXPECT_LE(p["n_in"].get<int>(), 10);
    EXPECT_EQ(p["n_below"].get<int>(), laplace_below(50, l));
    // A piece is half open: an eigenvalue on its left end belongs to it, one on its right end to
    // the next piece. The difference of two strict counts says just that, so neighbours that share
    // an end neither lose nor repeat an eigenvalue, and the sizes add up to 50 below.
    EXPECT_EQ(p["n_in"].get<int>(), laplace_below(50, rr) - laplace_below(50, l));
    total += p["n_in"].get<int>();
  }
  EXPECT_EQ(total, 50);
  EXPECT_EQ(j["eigenvalues_in_pieces"], 50);
  // Times differ from run to run, so the phases are checked for being present and not for their
  // values.
  for (const char* phase : {"input", "bounds", "slicing", "per_count", "serialize"})
    EXPECT_TRUE(j["timings"].contains(phase)) << phase;
}

// The default interval of slice is padded relative to the matrix's scale:
// the same matrix times a power of two is cut into the same pieces by the
// same number of counts (an absolute pad made thousands at 2^-1000).
TEST(SymtoepCli, SliceDefaultIntervalFollowsTheScale) {
  // One entry per scale: the number of counts and the piece sizes joined as text. The first scale,
  // 1, is the reference that the later ones must equal.
  std::vector<std::pair<int, std::string>> runs;
  for (const double scale : {1.0, 0x1p-40, 0x1p-1000, 0x1p600}) {
    SCOPED_TRACE(scale);
    std::string column;
    char num[40];
    for (int k = 0; k < 100; ++k) {
      // Seventeen significant digits bring the same double back when the program reads the text.
      // Scaling by a power of two is exact until the range ends: at 2^-1000 the entry k = 74 is
      // 2^-1074, the smallest subnormal, and from k = 75 on the entries are zero. They are
      // negligible beside the first entry at any scale, so the cuts should not move.
      std::snprintf(num, sizeof num, "%.17g\n", scale * std::ldexp(1.0, -k));
      column += num;
    }
    const result r = run({"slice", "--column", tmp().file("scaled.txt", column), "--max", "10",
                          "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    std::string sizes;
    for (const auto& p : j["pieces"]) sizes += std::to_string(p["n_in"].get<int>()) + " ";
    runs.emplace_back(j["counts"].get<int>(), sizes);
    EXPECT_EQ(runs.back(), runs.front());
  }
}

TEST(SymtoepCli, SerializedFileHoldsLittleEndianRecords) {
  // The numbers are spread over lines of uneven length, with a blank line, a leading blank and a
  // tab. The reader must take any white space as a separator and find 2 + 3 + 7 = 12 numbers, the
  // order checked below.
  const std::string column = tmp().file("lap.txt", "2 -1\n0 0 0\n\n 0\t0 0 0 0 0 0\n");
  const std::string bin = tmp().path("pieces.bin");
  for (const char* method : {"cauchy", "levinson"}) {
    // The interval leaves one eigenvalue out: the smallest at order 12 is 2 − 2·cos(π/13), about
    // 0.058, below 0.1. So n_below is not zero even for the first piece. Both methods write to the
    // same path, and each file is read before the next run replaces it.
    const result r = run({"slice", "--column", column, "--interval", "0.1", "4.3", "--max", "3",
                          "--method", method, "--serialized", bin, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["n"], 12);
    const std::string raw = slurp(bin);
    // A record is five doubles of 8 bytes, 40 bytes a piece, with nothing before or between the
    // records. This has to hold before the decoding loop, which indexes by piece.
    ASSERT_EQ(raw.size(), 8 * 5 * j["pieces"].size());
    std::vector<double> v(raw.size() / 8);
    for (std::size_t k = 0; k < v.size(); ++k) {
      std::uint64_t bits = 0;
      // The value is put together from byte 7, the most significant, down to byte 0, so the result
      // does not depend on the byte order of the machine running the test. Without the cast to
      // unsigned char, a byte of 0x80 or more could be sign-extended and overwrite the bits
      // already gathered.
      for (int b = 7; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>(raw[8 * k + b]);
      std::memcpy(&v[k], &bits, 8);
    }
    std::size_t k = 0;
    for (const auto& p : j["pieces"]) {
      // Compared for equality, not within a tolerance: the JSON has to print enough digits to give
      // back the double that was written to the file. The three counts are stored as doubles as
      // well, so that a record has one element type.
      EXPECT_EQ(v[k], p["left"].get<double>());
      EXPECT_EQ(v[k + 1], p["right"].get<double>());
      EXPECT_EQ(v[k + 2], p["n_in"].get<double>());
      EXPECT_EQ(v[k + 3], p["n_below"].get<double>());
      EXPECT_EQ(v[k + 4], p["n_above"].get<double>());
      k += 5;
    }
  }
}

TEST(SymtoepCli, TableCountAndStdin) {
  const result table = run({"slice", "--matrix", "kms:40:0.5", "--max", "8", "--a=-1", "--b", "4"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("pieces:"), std::string::npos);
  EXPECT_NE(table.out.find("time: input"), std::string::npos);

  const result c = run({"count", "--matrix", "laplace:20", "--sigma", "1.1", "--json"});
  ASSERT_EQ(c.status, 0) << c.err;
  const json j = json::parse(c.out);
  // Seven of the twenty eigenvalues lie below 1.1, since acos(0.45)·21/π is about 7.38, and
  // thirteen at or above it. The two fields together must account for the whole order.
  EXPECT_EQ(j["below"], laplace_below(20, 1.1));
  EXPECT_EQ(j["at_or_above"], 20 - laplace_below(20, 1.1));

  // Standard input, and the recursion on an order the Cauchy route refuses.
  const std::string in = tmp().file("small.txt", "2 -1 0\n");
  // The column arrives on standard input through the "-" name. It has three numbers, and without
  // --method levinson an order below 4 is refused, as the bad-input table shows.
  const result s = run({"count", "--column", "-", "--sigma", "2.5", "--method", "levinson", "--json"}, in);
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(json::parse(s.out)["below"], laplace_below(3, 2.5));
}

TEST(SymtoepCli, SolveMatchesDenseSolve) {
  const std::string b = tmp().file("b.txt", "1 2 3 4 5 6 7 8 9 10");
  const result r = run({"solve", "--matrix", "kms:10:0.5", "--rhs", b, "--refine", "1", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = json::parse(r.out);
  std::vector<double> t(10), rhs(10);
  for (int k = 0; k < 10; ++k) {
    t[k] = std::pow(0.5, k);
    rhs[k] = k + 1;
  }
  // The reference is a dense solve of the same system, with the column built here from powers of
  // 0.5 and not taken from the program. The eigenvalues of this matrix lie between 1/3 and 3, so
  // its condition number is at most 9 and a small residual also means a small error in x.
  const auto want = symtoep::testing::dense_solve(symtoep::testing::dense_toeplitz(t), 10, rhs);
  EXPECT_LT(symtoep::testing::rel_err(j["x"].get<std::vector<double>>(), want), 1e-12);
  EXPECT_LT(j["relative_residual"].get<double>(), 1e-13);
}

TEST(SymtoepCli, SeveralRightHandSidesByEachMethod) {
  // Three right-hand sides, one per line; the second spans two lines.
  const int n = 12;
  std::string text;
  std::vector<std::vector<double>> rhs(3, std::vector<double>(n));
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < n; ++i) {
      rhs[c][i] = std::sin(1.0 + c + 0.7 * i);
      // The break falls after the sixth number of the second right-hand side. A reader that took
      // each line for a right-hand side would find four of them with wrong lengths; the numbers
      // must be grouped by the order of the matrix.
      text += std::to_string(rhs[c][i]) + (c == 1 && i == 5 ? "\n" : " ");
      // to_string keeps six decimals, so the file holds a rounded value. Reading it back makes the
      // reference use the same numbers as the program; otherwise the two systems would differ by
      // up to 5e-7, far more than the 1e-13 allowed below.
      rhs[c][i] = std::stod(std::to_string(rhs[c][i]));
    }
    text += "\n";
  }
  const std::string b = tmp().file("many.txt", text);
  std::vector<double> t(n);
  for (int k = 0; k < n; ++k) t[k] = std::pow(0.5, k);
  const auto dense = symtoep::testing::dense_toeplitz(t);
  for (const char* method : {"cauchy", "gs"}) {
    for (const char* refine : {"0", "1"}) {
      const result r = run({"solve", "--matrix", "kms:12:0.5", "--rhs", b, "--method", method,
                            "--refine", refine, "--json"});
      ASSERT_EQ(r.status, 0) << method << r.err;
      EXPECT_EQ(r.err, "");
      const json j = json::parse(r.out);
      EXPECT_EQ(j["method"], method);
      ASSERT_EQ(j["rhs"], 3);
      for (int c = 0; c < 3; ++c) {
        const auto want = symtoep::testing::dense_solve(dense, n, rhs[c]);
        EXPECT_LT(symtoep::testing::rel_err(j["solutions"][c].get<std::vector<double>>(), want),
                  1e-13)
            << method << " " << c;
        EXPECT_LT(j["relative_residuals"][c].get<double>(), 1e-14) << method << " " << c;
      }
      // With several right-hand sides "x" still holds the first solution, so a reader of the JSON
      // that expects a single one keeps working.
      EXPECT_EQ(j["x"], j["solutions"][0]);
    }
  }
  const result table = run({"solve", "--matrix", "kms:12:0.5", "--rhs", b, "--method", "gs"});
  ASSERT_EQ(table.status, 0) << table.err;
  // The third solution has a column heading of its own in the table, which shows that the table is
  // not cut after the first.
  EXPECT_NE(table.out.find("x3(i)"), std::string::npos);
  EXPECT_NE(table.out.find("per right-hand side"), std::string::npos);
}

// The hard cases of the library's counts and solves seen from the
// program: right answers (the counts are the dense ones, checked by the
// library's tests), and what the program says about them.
TEST(SymtoepCli, HardCasesGiveRightAnswersOrFail) {
  std::string tiny;
  for (int k = 0; k < 50; ++k) tiny += std::to_string(1e-14 * std::ldexp(1.0, -k)) + " ";
  const std::string tiny_file = tmp().file("tiny.txt", tiny);
  const std::string identity = tmp().file("identity.txt", "1 0 0 0 0 0 0 0\n");
  // Each row gives the arguments, the exact count below the shift and whether the run must report
  // a breakdown. A count can be right although a breakdown was reported, so the two are checked
  // apart. For the identity at sigma 1, all eight eigenvalues equal the shift and the strict count
  // is 0.
  const struct {
    std::vector<std::string> args;
    int below;
    bool breakdown;
  } counts[] = {
      {{"count", "--column", tiny_file, "--sigma", "0"}, 0, false},
      {{"count", "--matrix", "kms:1200:0.9", "--sigma", "18.988490927387936"}, 1199, true},
      {{"count", "--matrix", "kms:1200:0.9", "--sigma", "1", "--method", "levinson"}, 1027, true},
      {{"count", "--column", identity, "--sigma", "1"}, 0, false},
      {{"count", "--matrix", "kms:50:0.5", "--sigma", "1e307"}, 50, false},
      // 1e-14 below λ11 (the count with pivoting said 11), and the extremes
      // of the symbol at order 10⁶ (2 and 999 999), known from the bounds.
      {{"count", "--matrix", "laplace:100", "--sigma", "0.11593147306001174"}, 10, true},
      {{"count", "--matrix", "laplace:1000000", "--sigma", "0"}, 0, false},
      {{"count", "--matrix", "kms:1000000:0.5", "--sigma", "3"}, 1000000, false},
  };
  for (const auto& c : counts) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--json", "--threads", "2"});
    const result r = run(args);
    ASSERT_EQ(r.status, 0) << args[2] << " " << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["below"], c.below) << args[2];
    EXPECT_EQ(j["breakdown"], c.breakdown) << args[2];
  }
  // prolate's eigenvalues lie within rounding of 1, where the count with
  // pivoting fails its test with grown generators: refused, not printed.
  const result refused = run({"count", "--matrix", "prolate:200:0.3", "--sigma", "1"});
  // Status 1 marks a run whose input was accepted but whose answer could not be given; input that
  // is refused ends with 2. Standard output must stay empty so that a script cannot take a partial
  // result for a count.
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  EXPECT_NE(refused.err.find("no eigenvalue count can be trusted"), std::string::npos);

  const result sl = run({"slice", "--column", identity, "--max", "3", "--json"});
  ASSERT_EQ(sl.status, 0) << sl.err;
  const json pieces = json::parse(sl.out)["pieces"];
  // Eight equal eigenvalues cannot be separated by any cut, so the limit of 3 cannot be met. The
  // slicing has to stop with one piece that holds all eight instead of halving the interval
  // without end.
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0]["n_in"], 8);
  // The piece must contain 1 in the half-open sense: its left end may equal the eigenvalue, its
  // right end must lie beyond it.
  EXPECT_LE(pieces[0]["left"].get<double>(), 1.0);
  EXPECT_GT(pieces[0]["right"].get<double>(), 1.0);

  // T − σ·I at that shift: the factorization without pivoting breaks down,
  // the half is factored again with pivoting, and the solution is the dense
  // one.
  const int n = 60;
  std::vector<double> t(n), b(n);
  for (int k = 0; k < n; ++k) {
    t[k] = std::pow(0.9, k);
    b[k] = std::sin(1.0 + k);
  }
  // The two halves have (n+1)/2 and n/2 unknowns, here 30 each. The buffer g holds two columns of
  // length n, and each is divided between the halves: the views below start at 0, 60, 30 and 90
  // and cover its 120 entries without overlap.
  std::vector<double> lam((n + 1) / 2), le(n / 2), d((n + 1) / 2), de(n / 2), g(2 * n);
  symtoep::toeplitz_cauchy::cauchy_toep_generators(
      t, lam, le, d, de, symtoep::dvec(g.data(), (n + 1) / 2),
      symtoep::dvec(g.data() + n, (n + 1) / 2), symtoep::dvec(g.data() + (n + 1) / 2, n / 2),
      symtoep::dvec(g.data() + n + (n + 1) / 2, n / 2));
  // The first entry of the column fills the whole diagonal of T, so this one subtraction forms T −
  // d[0]·I. The reference solve further down uses the changed t too.
  t[0] -= d[0];
  std::ostringstream col, rhs;
  // The default of six digits would move the shift by far more than rounding, and the breakdown
  // this case depends on would not happen. Seventeen digits give the program the same doubles as
  // the test has.
  col.precision(17);
  rhs.precision(17);
  for (int k = 0; k < n; ++k) {
    col << t[k] << " ";
    rhs << b[k] << " ";
  }
  const result sv = run({"solve", "--column", tmp().file("shifted.txt", col.str()), "--rhs",
                         tmp().file("shifted_b.txt", rhs.str()), "--json"});
  ASSERT_EQ(sv.status, 0) << sv.err;
  const json js = json::parse(sv.out);
  EXPECT_EQ(js["breakdown"], true);
  EXPECT_EQ(js["pivoted_halves"], 1);
  EXPECT_LT(js["backward_error"].get<double>(), 1e-13);
  const auto want = symtoep::testing::dense_solve(symtoep::testing::dense_toeplitz(t), n, b);
  // The bound on the error is looser than that on the backward error because the shift changes the
  // conditioning: the error in x can exceed the backward error by the condition number of the
  // shifted matrix.
  EXPECT_LT(symtoep::testing::rel_err(js["x"].get<std::vector<double>>(), want), 1e-10);

  // A singular matrix has no solution to report: one line, status 1.
  const std::string singular = tmp().file("singular.txt", "0 1 0 0 0 0 0\n");
  const std::string b7 = tmp().file("b7.txt", "1 2 3 4 5 6 7\n");
  const result bad = run({"solve", "--column", singular, "--rhs", b7});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "symtoep: error: the solution is not finite (the matrix is singular)\n");
}

// A table of refusals. Each row needs a message that points at the offending option or value, and
// the loop at the end applies the same five checks to every row.
TEST(SymtoepCli, BadInputGivesOneLineAndStatusTwo) {
  // Five valid numbers, so a row that uses this column fails for the other thing wrong in it. The
  // same file is given as standard input to every run, which keeps a row that reads "-" from
  // failing on empty input.
  const std::string good = tmp().file("good.txt", "4 1 0.5 0.25 0.1\n");
  const std::string nonnum = tmp().file("nonnum.txt", "4 1\n0.5 x 0.1\n");
  const std::string empty = tmp().file("empty.txt", " \n\n");
  const std::string inf = tmp().file("inf.txt", "4 inf 1 1\n");
  const std::string nan = tmp().file("nan.txt", "4 1 nan 1\n");
  // A number written in full that exceeds the largest double, about 1.8e308, is reported as out of
  // range, while the words inf and nan in the two files before it are read and then refused as not
  // finite.
  const std::string huge = tmp().file("huge.txt", "4 1 1e999 1\n");
  const std::string three = tmp().file("three.txt", "4 1 0.5\n");
  const std::string rhs4 = tmp().file("rhs4.txt", "1 2 3 4\n");
  struct bad_case {
    std::vector<std::string> args;
    // A fragment and not the whole line, so wording around it may change. It should still be
    // particular enough to show that the run failed for the reason its row is about.
    std::string message;  // part of the one line on stderr
  };
  // The first row has no arguments at all. Where two things could be wrong, the fragment settles
  // which check must speak: with a right-hand side of four numbers and an order of 5, a bad
  // --method or --refine is reported and not the length.
  const std::vector<bad_case> cases = {
      {{}, "subcommand"},
      {{"slice", "--max", "3"}, "give the matrix"},
      {{"slice", "--matrix", "laplace:8"}, "--max"},
      {{"slice", "--matrix", "foo:10", "--max", "3"}, "unknown family"},
      {{"slice", "--matrix", "kms:abc", "--max", "3"}, "order"},
      {{"slice", "--matrix", "kms:0", "--max", "3"}, "order"},
      {{"slice", "--matrix", "kms:10:zz", "--max", "3"}, "not a number"},
      {{"slice", "--matrix", "laplace:10:3", "--max", "3"}, "no parameter"},
      {{"slice", "--matrix", "laplace:3", "--max", "3"}, "at least 4"},
      {{"slice", "--matrix", "laplace:8", "--max", "0"}, "--max"},
      {{"slice", "--matrix", "laplace:8", "--max", "3", "--interval", "3", "1"}, "A < B"},
      {{"slice", "--matrix", "laplace:8", "--max", "3", "--interval", "nan", "1"}, "finite"},
      {{"slice", "--matrix", "laplace:8", "--max", "3", "--a", "0"}, "--b"},
      {{"slice", "--matrix", "laplace:8", "--max", "3", "--threads", "0"}, "--threads"},
      {{"slice", "--matrix", "laplace:8", "--max", "3", "--method", "qr"}, "--method"},
      {{"slice", "--matrix", "laplace:8", "--column", good, "--max", "3"}, "excludes"},
      {{"slice", "--column", tmp().path("missing.txt"), "--max", "3"}, "cannot open"},
      {{"slice", "--column", "/", "--max", "3"}, "cannot read"},
      {{"slice", "--column", nonnum, "--max", "3"}, "line 2: 'x' is not a number"},
      {{"slice", "--column", empty, "--max", "3"}, "no numbers"},
      {{"slice", "--column", inf, "--max", "3"}, "not finite"},
      {{"slice", "--column", nan, "--max", "3"}, "not finite"},
      {{"slice", "--column", huge, "--max", "3"}, "out of range"},
      {{"count", "--column", three, "--sigma", "1"}, "at least 4"},
      {{"count", "--matrix", "laplace:8", "--sigma", "inf"}, "finite"},
      {{"count", "--matrix", "laplace:8"}, "--sigma"},
      {{"solve", "--column", good, "--rhs", rhs4}, "4 numbers, not a multiple of the order 5"},
      {{"solve", "--column", good, "--rhs", rhs4, "--method", "lu"}, "--method"},
      {{"solve", "--column", good, "--rhs", rhs4, "--refine", "-1"}, "--refine"},
      {{"solve", "--column", "-", "--rhs", "-"}, "standard input"},
      {{"slice", "--matrix", "laplace:8", "--max", "3", "--bogus"}, "bogus"},
      {{"eig", "--matrix", "laplace:8"}, "--interval"},
      {{"eig", "--matrix", "laplace:8", "--interval", "2", "1"}, "A < B"},
      {{"eig", "--matrix", "laplace:8", "--interval", "0.5", "0.5"}, "A < B"},
      {{"eig", "--matrix", "laplace:8", "--interval", "x", "1"}, "'x' is not a number"},
      {{"eig", "--matrix", "laplace:8", "--interval", "inf", "1"}, "lower end cannot be inf"},
      {{"eig", "--matrix", "laplace:8", "--interval", "0", "1", "--ncv", "0"}, "--ncv"},
      {{"eig", "--matrix", "laplace:8", "--interval", "0", "1", "--tol", "0"}, "--tol"},
      {{"eig", "--matrix", "laplace:8", "--interval", "0", "1", "--maxit", "-1"}, "--maxit"},
      {{"eig", "--matrix", "laplace:8", "--interval", "0", "1", "--method", "qr"}, "--method"},
      {{"eig", "--column", three, "--interval", "0", "1"}, "at least 4"},
      {{"eig", "--matrix", "laplace:9", "--interval", "0", "1", "--method", "lanczos"},
       "even order"},
      {{"eig", "--matrix", "laplace:8", "--interval", "0", "1", "--count", "2"}, "--count"},
      {{"eig", "--matrix", "laplace:8", "--interval", "0", "1", "--method", "lanczos", "--count",
        "0"},
       "--count"},
      // Empty, partial or negative numbers are none.
      {{"count", "--matrix", "laplace:8", "--sigma", ""}, "--sigma: '' is not a number"},
      {{"count", "--matrix", "laplace:8", "--sigma", " 1"}, "--sigma: ' 1' is not a number"},
      {{"count", "--matrix", "laplace:8", "--sigma", "+-1"}, "not a number"},
      {{"count", "--matrix", "laplace:8", "--sigma", "1", "--threads", "-1"}, "--threads must be"},
      {{"count", "--matrix", "laplace:8", "--sigma", "1", "--threads", ""}, "--threads: ''"},
      {{"count", "--matrix", "laplace:8", "--sigma", "1", "--threads", "2.5"}, "whole number"},
      {{"slice", "--matrix", "laplace:8", "--max", ""}, "--max: ''"},
      {{"slice", "--matrix", "laplace:8", "--max", "99999999999"}, "--max must be"},
      {{"slice", "--matrix", "laplace:8", "--max", "3", "--interval", "", "2"}, "--interval"},
      {{"slice", "--matrix", "laplace:8", "--max", "3", "--a", "0", "--b", ""}, "--b: ''"},
      {{"solve", "--column", good, "--rhs", rhs4, "--refine", ""}, "--refine: ''"},
      {{"eig", "--matrix", "laplace:8", "--interval", "0", "1", "--threads", "-1"}, "--threads"},
      {{"eig", "--matrix", "laplace:8", "--interval", "0", "1", "--ncv", ""}, "--ncv: ''"},
      {{"eig", "--matrix", "laplace:8", "--interval", "0", "1", "--tol", ""}, "--tol: ''"},
      // An output that cannot be written is refused before any work.
      {{"slice", "--matrix", "laplace:8", "--max", "3", "--serialized", ""}, "--serialized"},
      {{"slice", "--matrix", "laplace:8", "--max", "3", "--serialized", tmp().path("no/such")},
       "cannot open the file for writing"},
      {{"slice", "--matrix", "laplace:8", "--max", "3", "--serialized", "/"},
       "cannot open the file for writing"},
      {{"eig", "--matrix", "laplace:8", "--interval", "0", "1", "--vectors", "/"},
       "cannot open the file for writing"},
      {{"eig", "--matrix", "laplace:8", "--interval", "0", "1", "--vectors", ""}, "--vectors"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    // Standard input is a valid column on purpose, see `good` above.
    const result r = run(c.args, good);
    EXPECT_EQ(r.status, 2) << shown << "\n" << r.err;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << "\n" << r.err;
    // rfind with position 0 can match at the start only, so this tests the prefix without
    // searching the rest of the line. Together with the single newline checked before it, the
    // message is one line in the program's own form.
    EXPECT_EQ(r.err.rfind("symtoep: error: ", 0), 0u) << shown << "\n" << r.err;
  }
}

// The .npy file of --vectors: header fields and the column-major doubles.
struct npy {
  // The header values as they stand in the file's text, quotes and parentheses included: descr
  // reads '<f8' with its quotes, shape reads like (60, 7).
  std::string descr, fortran, shape;
  std::vector<double> data;
};
npy read_npy(const std::string& path) {
  const std::string raw = slurp(path);
  npy r;
  // The length is given because the eighth byte is zero: a string built from the literal alone
  // would end before it and the comparison would fail. The bytes are the magic word followed by
  // format version 1.0. EXPECT is used since ASSERT cannot return from a function with a result.
  EXPECT_EQ(raw.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
  // The header's length is a 16-bit little-endian number in bytes 8 and 9, and the header follows
  // at byte 10. A length of 118, for example, ends the header at byte 128, a multiple of 64 as the
  // next check demands.
  const std::size_t len = static_cast<unsigned char>(raw[8]) | (static_cast<unsigned char>(raw[9]) << 8);
  EXPECT_EQ((10 + len) % 64, 0u) << "data aligned";
  const std::string header = raw.substr(10, len);
  EXPECT_EQ(header.back(), '\n');
  // Returns the text of one value in the header's dictionary, or an empty string when the key is
  // missing, which then fails the caller's comparison.
  auto field = [&](const std::string& key) {
    const std::size_t p = header.find("'" + key + "': ");
    if (p == std::string::npos) return std::string();
    // The key is followed by its value after two quotes, a colon and a blank, hence the 4. For
    // descr the match has 5 + 4 = 9 characters, and the value starts right after them.
    const std::size_t b = p + key.size() + 4;
    // The shape has a comma inside, so a value that opens with a parenthesis runs through the
    // closing one. Other values end before the next comma.
    const std::size_t e = header[b] == '(' ? header.find(')', b) + 1 : header.find(',', b);
    return header.substr(b, e - b);
  };
  r.descr = field("descr");
  r.fortran = field("fortran_order");
  r.shape = field("shape");
  const std::string body = raw.substr(10 + len);
  r.data.resize(body.size() / 8);
  for (std::size_t k = 0; k < r.data.size(); ++k) {
    std::uint64_t bits = 0;
    for (int b = 7; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>(body[8 * k + b]);
    std::memcpy(&r.data[k], &bits, 8);
  }
  return r;
}

TEST(SymtoepCli, EigFindsTheClosedFormEigenpairs) {
  const int n = 60;
  // The eigenvalues grow with k, counted from 1, so lam(first + k) below is the k-th expected
  // value in ascending order.
  auto lam = [&](int k) { return 2.0 - 2.0 * std::cos(std::numbers::pi * k / (n + 1)); };
  const std::string vfile = tmp().path("v.npy");
  struct eig_case {
    std::string lo, hi;
    int first, last;  // λ_first … λ_last expected
  };
  // Each finite end lies halfway between two neighbouring eigenvalues. The gaps there are above
  // 0.01, so the six decimals of to_string cannot move an end past an eigenvalue, nor does it
  // matter which end is closed. The rows cover an inner interval, one open below ("-") and one
  // open above ("inf"), with 7, 4 and 5 eigenvalues.
  const std::vector<eig_case> cases = {
      {std::to_string(0.5 * (lam(20) + lam(21))), std::to_string(0.5 * (lam(27) + lam(28))), 21, 27},
      {"-", std::to_string(0.5 * (lam(4) + lam(5))), 1, 4},
      {std::to_string(0.5 * (lam(55) + lam(56))), "inf", 56, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lo + " " + c.hi);
    const result r = run({"eig", "--matrix", "laplace:60", "--interval", c.lo, c.hi, "--json",
                          "--threads", "2", "--vectors", vfile});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json j = json::parse(r.out);
    const int want = c.last - c.first + 1;
    EXPECT_EQ(j["in_interval"], want);
    EXPECT_EQ(j["found"], want);
    EXPECT_EQ(j["complete"], true);
    ASSERT_EQ(j["pairs"].size(), std::size_t(want));
    for (int k = 0; k < want; ++k) {
      // Compared by position and not sorted first: without --method the pairs have to come in
      // ascending order.
      EXPECT_NEAR(j["pairs"][k]["eigenvalue"].get<double>(), lam(c.first + k), 1e-12);
      EXPECT_LT(j["pairs"][k]["relative_residual"].get<double>(), 1e-12);
    }
    for (const char* phase : {"input", "counts", "factorization", "solves", "orthogonalization",
                              "schur", "eigenpairs", "residuals", "write"})
      EXPECT_TRUE(j["timings"].contains(phase)) << phase;
    // The vectors file: (n, k) float64 in column order, each column an
    // eigenvector of its eigenvalue.
    const npy v = read_npy(vfile);
    EXPECT_EQ(v.descr, "'<f8'");
    EXPECT_EQ(v.fortran, "True");
    EXPECT_EQ(v.shape, "(60, " + std::to_string(want) + ")");
    // Checked before the loop, which reads n values for each of the `want` columns straight from
    // the data.
    ASSERT_EQ(v.data.size(), std::size_t(n * want));
    for (int k = 0; k < want; ++k) {
      const double l = j["pairs"][k]["eigenvalue"];
      double res = 0;
      for (int i = 0; i < n; ++i) {
        const double* x = v.data.data() + k * n;
        // Row i of T·x written out for the 2, −1 stencil, with neighbours beyond either end taken
        // as zero. The residual is formed from the file's vector and the JSON's eigenvalue, so it
        // also fails if the columns and the pairs are in different orders.
        const double tx = 2 * x[i] - (i > 0 ? x[i - 1] : 0) - (i + 1 < n ? x[i + 1] : 0);
        res = std::max(res, std::abs(tx - l * x[i]));
      }
      EXPECT_LT(res, 1e-12) << "column " << k;
    }
  }
}

// Both operators give the same pairs, by index, for both methods; the
// JSON says which operator served and the peak memory, the table too.
TEST(SymtoepCli, EigOperatorsGiveTheSamePairs) {
  for (const char* method : {"arnoldi", "lanczos"}) {
    // Holds two lists for each method, the gs run first and the factor run second; they are
    // compared after the inner loop.
    std::vector<std::vector<double>> values;
    for (const char* op : {"gs", "factor"}) {
      SCOPED_TRACE(std::string(method) + " " + op);
      const result r = run({"eig", "--matrix", "kms:400:0.5", "--interval", "1.3", "1.4",
                            "--method", method, "--operator", op, "--json"});
      ASSERT_EQ(r.status, 0) << r.err;
      const json j = json::parse(r.out);
      EXPECT_EQ(j["solver"]["operator"]["used"], op);
      // Without this check a gs run that had quietly gone over to the factor would compare the
      // factor with itself.
      EXPECT_EQ(j["solver"]["operator"]["fallback"], false);
      EXPECT_GT(j["peak_memory_bytes"].get<std::int64_t>(), 0);
      std::vector<double> v;
      for (const auto& p : j["pairs"]) v.push_back(p["eigenvalue"].get<double>());
      // Lanczos may return the pairs grouped by symmetry, so both lists are sorted before they are
      // compared by index.
      std::sort(v.begin(), v.end());
      values.push_back(v);
    }
    // The sizes must agree before the loop indexes the second list by the length of the first.
    ASSERT_EQ(values[0].size(), values[1].size());
    for (std::size_t k = 0; k < values[0].size(); ++k)
      EXPECT_NEAR(values[0][k], values[1][k], 1e-13) << k;
  }
  // No --operator is given here, so the line also fixes which operator the program takes by
  // default for this matrix.
  const result table = run({"eig", "--matrix", "kms:400:0.5", "--interval", "1.3", "1.4"});
  EXPECT_NE(table.out.find("operator: gs (Gohberg-Semencul form"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("peak memory: "), std::string::npos) << table.out;
  EXPECT_EQ(run({"eig", "--matrix", "kms:400:0.5", "--interval", "1.3", "1.4", "--operator",
                 "lu"})
                .status,
            2);
}

// The split Lanczos method: [A, B) on an even order, pairs grouped
// (symmetric eigenvectors first) unless --ascending, each pair right.
TEST(SymtoepCli, EigLanczosFindsTheClosedFormEigenpairs) {
  const int n = 60;
  auto lam = [&](int k) { return 2.0 - 2.0 * std::cos(std::numbers::pi * k / (n + 1)); };
  const std::string lo = std::to_string(0.5 * (lam(20) + lam(21)));
  const std::string hi = std::to_string(0.5 * (lam(27) + lam(28)));
  for (const bool ascending : {false, true}) {
    std::vector<std::string> args = {"eig", "--matrix", "laplace:60", "--interval", lo, hi,
                                     "--method", "lanczos", "--json"};
    if (ascending) args.push_back("--ascending");
    const result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["in_interval"], 7);
    ASSERT_EQ(j["found"], 7);
    std::vector<double> got;
    for (const auto& p : j["pairs"]) {
      got.push_back(p["eigenvalue"].get<double>());
      EXPECT_LT(p["relative_residual"].get<double>(), 1e-12);
    }
    // This must be false in the plain run, not merely allowed to be. The eigenvector of λk is
    // symmetric for odd k, so the seven pairs come as k = 21, 23, 25, 27 followed by 22, 24, 26 in
    // some order within each group, and that sequence cannot be ascending.
    EXPECT_EQ(std::is_sorted(got.begin(), got.end()), ascending);
    std::sort(got.begin(), got.end());
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(got[k], lam(21 + k), 1e-12);
  }
}

TEST(SymtoepCli, EigSaysPlainlyWhenItFoundFewer) {
  const int n = 60;
  auto lam = [&](int k) { return 2.0 - 2.0 * std::cos(std::numbers::pi * k / (n + 1)); };
  struct short_case {
    std::vector<std::string> args;
    std::string note;
  };
  // An interval of width 2^-39 around λ30 contains that one eigenvalue and leaves hardly any room
  // for a shift away from it. The ends need 17 digits: with six decimals both would read 1.948504,
  // and the run would be refused for A < B.
  const double h = 0x1p-40;
  char lo[64], hi[64];
  std::snprintf(lo, sizeof lo, "%.17g", lam(30) - h);
  std::snprintf(hi, sizeof hi, "%.17g", lam(30) + h);
  // The first row asks for more than the subspace can give: [0.5, 1.45) holds λ15 … λ25, eleven
  // eigenvalues against --ncv 4. The second is the narrow interval built above.
  const std::vector<short_case> cases = {
      // Not [0.5, 1.5): its middle 1 is an eigenvalue of the leading block
      // of order 59, where the Gohberg–Semencul form moves the shift.
      {{"--interval", "0.5", "1.45", "--ncv", "4"}, "more than --ncv = 4"},
      {{"--interval", lo, hi}, "no shift was accepted"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"eig", "--matrix", "laplace:60", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const result r = run(args);
    // An incomplete answer is a failure by its status, yet the JSON is still written, unlike the
    // refusals above that leave standard output empty. A caller can use the pairs that were found
    // and read in the notes why others are missing.
    EXPECT_EQ(r.status, 1) << c.note << "\n" << r.err;
    const json j = json::parse(r.out);  // the library's lines do not spoil the JSON
    EXPECT_EQ(j["complete"], false);
    EXPECT_LT(j["found"].get<int>(), j["in_interval"].get<int>());
    bool told = false;
    // The wanted text may stand in any of the notes, since a run can leave several.
    for (const auto& note : j["notes"]) told = told || note.get<std::string>().find(c.note) != std::string::npos;
    EXPECT_TRUE(told) << j["notes"];
  }
  // The table says it too, from the driver's status (the library writes
  // no line for it).
  const result table = run({"eig", "--matrix", "laplace:60", "--interval", lo, hi});
  EXPECT_NE(table.out.find("note: found 0 of the 1 eigenvalues of the interval: no shift was "
                           "accepted"),
            std::string::npos)
      << table.out;
}

// Numbers of any length are read; tokens that cannot be one are refused
// once past 64 characters.  The long spellings give the same doubles as the
// short ones, so the same solution.
TEST(SymtoepCli, LongNumbersAreRead) {
  const std::string zeros(100, '0');
  // Each line moves the digits far from the point and brings the value back by other means. In the
  // second, the 1 stands at the 100th decimal and e100 makes it 1; in the fourth, 25 with 200
  // zeros times 1e-202 is 0.25. In the last, the digit after 3000 zeros is too small to change the
  // double nearest to 0.1.
  const std::string long_column =
      "4." + zeros + "\n" +                                 // 4
      "0." + std::string(99, '0') + "1e100\n" +             // 1
      "+" + std::string(80, '0') + ".5\n" +                 // 0.5
      "25" + std::string(200, '0') + "e-202\n" +            // 0.25
      "0.1" + std::string(3000, '0') + "1\n";               // 0.1, rounded
  const std::string short_file = tmp().file("short.txt", "4 1 0.5 0.25 0.1\n");
  const std::string long_file = tmp().file("long.txt", long_column);
  const std::string rhs = tmp().file("rhs5.txt", "1 2 3 4 5\n");
  const result a = run({"solve", "--column", short_file, "--rhs", rhs, "--json"});
  const result b = run({"solve", "--column", long_file, "--rhs", rhs, "--json"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  // Equality of the whole solutions shows that both files gave the same doubles; a tolerance would
  // let a small reading error through.
  EXPECT_EQ(json::parse(a.out)["x"], json::parse(b.out)["x"]);

  // A long shift on the command line too.
  const result c = run({"count", "--matrix", "laplace:20", "--json", "--sigma",
                        "1.1" + std::string(70, '0') + "1"});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(json::parse(c.out)["below"], laplace_below(20, 1.1));

  struct bad_token {
    std::string token, message;
  };
  // The first two look like numbers for more than 64 characters and go wrong at their last one, so
  // they cannot be judged by a prefix. The next two are well formed but beyond a double: 1e400 is
  // too large, and the fourth, 1e-501, too small. The last is a megabyte that could never become a
  // number.
  const std::vector<bad_token> bad = {
      {"1" + zeros + "x", "is not a number"},
      {std::string(70, '1') + "e", "is not a number"},
      {"1" + std::string(400, '0'), "is out of range"},
      {"0." + std::string(400, '0') + "1e-100", "is out of range"},
      {std::string(1 << 20, 'x'), "is not a number"},  // garbage ends at once
  };
  for (const auto& t : bad) {
    const std::string f = tmp().file("bad_long.txt", "4 1 " + t.token + " 1\n");
    const result r = run({"count", "--column", f, "--sigma", "1"});
    // The token is cut in the test's own output too, as one of them is a megabyte long.
    EXPECT_EQ(r.status, 2) << t.token.substr(0, 80);
    EXPECT_NE(r.err.find(t.message), std::string::npos) << r.err;
    // The message must quote the token shortened, with dots before the closing quote, so that the
    // error stays a readable line whatever the file holds.
    EXPECT_NE(r.err.find("...'"), std::string::npos) << r.err;  // shown cut
  }
}

// Bytes that are not UTF-8 text are shown as \xHH in every message, so that
// the line is valid UTF-8 (and without control characters).
TEST(SymtoepCli, MessagesEscapeBytesThatAreNotText) {
  // The bytes 0xFF and 0xFE never occur in UTF-8, and 0x01 is valid there but a control character.
  // The three cover both reasons for escaping.
  const std::string bad_bytes = "\xff\xfe\x01";
  const std::string column = tmp().file("bytes.txt", "4 1 " + bad_bytes + " 1\n");
  struct escape_case {
    std::vector<std::string> args;
    std::string shown;
  };
  // The bytes reach the message by different ways: from a column file, a family's text, a file
  // name, a number and a method name. In "1\xc3" and "\xe9" a lead byte lacks the bytes that must
  // follow it, so it is escaped, while the complete pair in the last row is left alone.
  const std::vector<escape_case> cases = {
      {{"count", "--column", column, "--sigma", "1"}, "'\\xFF\\xFE\\x01' is not a number"},
      {{"count", "--matrix", "kms:" + bad_bytes + ":2", "--sigma", "1"}, "kms:\\xFF\\xFE\\x01"},
      {{"count", "--column", tmp().path("no\xff.txt"), "--sigma", "1"}, "no\\xFF.txt"},
      {{"count", "--matrix", "laplace:8", "--sigma", "1\xc3"}, "'1\\xC3'"},
      {{"count", "--matrix", "laplace:8", "--sigma", "1", "--method", "\xe9"}, "\\xE9"},
      // Valid UTF-8 stays as it is.
      {{"count", "--matrix", "laplace:8", "--sigma", "\xc3\xa9"}, "'\xc3\xa9'"},
  };
  for (const auto& c : cases) {
    const result r = run(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    // Past the one valid character, only printable ASCII and the newline.
    std::string rest = r.err;
    // The pair is taken out wherever it occurs, since its bytes are above the ASCII range and
    // would fail the check below. Each turn shortens the string, so the loop ends.
    for (std::size_t p; (p = rest.find("\xc3\xa9")) != std::string::npos;) rest.erase(p, 2);
    for (const char ch : rest) {
      const auto b = static_cast<unsigned char>(ch);
      EXPECT_TRUE((b >= 0x20 && b < 0x7f) || b == '\n') << r.err;
    }
  }
}

// A refused run leaves the named output as it was: an existing file keeps
// its content, a new one is not left behind.
TEST(SymtoepCli, RefusedRunLeavesTheOutputAlone) {
  const std::string kept = tmp().file("kept.bin", "old content");
  const std::string fresh = tmp().path("fresh.bin");
  const std::string bad = tmp().file("bad_col.txt", "4 1 x\n");
  // The column fails at its third token, after --serialized has been parsed. Both kinds of target
  // are tried because they can go wrong differently: one by being emptied, the other by being
  // created.
  for (const std::string& out : {kept, fresh}) {
    const result r = run({"slice", "--column", bad, "--max", "3", "--serialized", out});
    EXPECT_EQ(r.status, 2) << r.err;
  }
  EXPECT_EQ(slurp(kept), "old content");
  struct stat st {};
  // A stat that fails means the name does not exist. Reading the file would not do, as slurp gives
  // an empty string both for a missing file and for an empty one.
  EXPECT_NE(::stat(fresh.c_str(), &st), 0);
  // A run that succeeds replaces the content; a device is written as it is.
  for (const std::string& out : {kept, std::string("/dev/null")}) {
    // With --max equal to the order one piece suffices, so the size of the file is known.
    // /dev/null has to be written through and not replaced by a regular file.
    const result ok = run({"slice", "--matrix", "laplace:8", "--max", "8", "--serialized", out});
    ASSERT_EQ(ok.status, 0) << ok.err;
  }
  EXPECT_EQ(slurp(kept).size(), 8u * 5u);  // one piece of five doubles
}

// Exhausted memory, in the program or in the library, ends with one line on
// standard error and status 1; standard output stays empty (no partial
// JSON).  Not under the sanitizers, which reserve more address space than
// the limit.
TEST(SymtoepCli, OutOfMemoryEndsWithOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address space limits do not mix with the sanitizers";
#endif
  const rlim_t gib = rlim_t{1} << 30;
  struct memory_case {
    std::string matrix;
    rlim_t limit;
  };
  // Orders of 10⁸ and 3·10⁷ doubles take 800 MB and 240 MB, against limits of 512 MiB and 1 GiB.
  // The first order is the largest that a family accepts, so that run is stopped by memory and not
  // by the check of the order.
  const std::vector<memory_case> cases = {
      {"kms:100000000:0.5", gib / 2},  // the column itself does not fit
      {"kms:30000000:0.5", gib},       // the column fits, the count's workspace not
  };
  for (const auto& c : cases) {
    const result r =
        run({"count", "--matrix", c.matrix, "--sigma", "1", "--json", "--threads", "1"}, "",
            c.limit);
    EXPECT_EQ(r.status, 1) << c.matrix << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.matrix;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The prefix is shorter than in the tests of bad input: what counts here is that the line
    // comes from the program and speaks of memory.
    EXPECT_EQ(r.err.rfind("symtoep: ", 0), 0u) << r.err;
    EXPECT_TRUE(r.err.find("memory") != std::string::npos) << r.err;
  }
}

// The same bits in every fresh process and for any thread count (the sine
// transform's route was once chosen by timing); a warning on standard error
// for a singular matrix; no factor's memory.
TEST(SymtoepCli, SolveIsTheSameEveryRunWarnsWhenSingularAndNeedsNoFactor) {
  std::string ones;
  for (int i = 0; i < 20000; ++i) ones += "1\n";
  const std::string b = tmp().file("ones20000.txt", ones);
  std::vector<std::vector<double>> xs;
  // One thread against four checks the thread count, and the second run with four checks a fresh
  // process under the same settings.
  for (const char* threads : {"1", "4", "4"}) {
    const result r = run({"solve", "--matrix", "kms:20000:0.5", "--rhs", b, "--threads", threads,
                          "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json j = json::parse(r.out);
    EXPECT_LE(j["backward_error"].get<double>(), 1e-15);
    xs.push_back(j["x"].get<std::vector<double>>());
  }
  // The vectors are compared element for element with no tolerance, since a different order of the
  // sums would already change the last bits.
  EXPECT_TRUE(xs[0] == xs[1] && xs[1] == xs[2]);

  // Unlike the singular matrix of order 7 above, this system still yields a finite solution. The
  // run therefore succeeds with status 0, and the doubt is told on standard error, where it does
  // not mix with the result.
  const std::string col = tmp().file("singular6.txt", "2 2 1 0 0 0");
  const std::string b6 = tmp().file("ones6.txt", "1 1 1 1 1 1");
  const result s = run({"solve", "--column", col, "--rhs", b6});
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.err.find("warning: T is singular or ill-conditioned"), std::string::npos) << s.err;
  EXPECT_NE(s.err.find("condition estimate"), std::string::npos) << s.err;

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Order 40 000 in 256 MB: a factor alone would take 3.2 GB.
  std::string ones40;
  for (int i = 0; i < 40000; ++i) ones40 += "1\n";
  const std::string b40 = tmp().file("ones40000.txt", ones40);
  // One thread keeps the stacks and buffers of further threads out of the address space, so the
  // limit measures what the solve itself needs.
  const result m = run({"solve", "--matrix", "kms:40000:0.5", "--rhs", b40, "--threads", "1",
                        "--json"},
                       "", rlim_t{256} << 20);
  EXPECT_EQ(m.status, 0) << m.err;
#endif
}

// Asking for help must win over the checks for required options: neither a matrix nor --max is
// given, and the text goes to standard output with status 0.
TEST(SymtoepCli, HelpSucceeds) {
  const result r = run({"slice", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--serialized"), std::string::npos);
}

}  // namespace
