// Descriptors and arguments the exports refuse: one row per fault, with the
// line it must write.  The routine must not have run (its outputs keep their
// sentinels) and the entry gives up with its failure value, the line's text
// being the calling thread's last failure.  The descriptors come from the
// builders of the C header, spoiled one field at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/slicing/ll_intervals.hpp"

namespace {

namespace ll = symtoep::ll_intervals;
using symtoep::testing::capture_stdout;
using symtoep::testing::end_handler_guard;

constexpr int n = 8;

// The arguments of one call of stoepsv(t, b, x) or dtsysv(l, x, b).
struct call_args {
  std::vector<double> t = std::vector<double>(n, 0.0), b = std::vector<double>(n, 1.0),
                      x = std::vector<double>(n, -5.0), l = std::vector<double>(n * n, 0.5);
  symtoep_desc1 dt{}, db{}, dx{};
  symtoep_desc2 dl{};
  const CFI_cdesc_t *pt, *pb, *px, *pl;
  call_args() {
    t[0] = 2.0;
    t[1] = -1.0;
    pt = symtoep_dvec(&dt, t.data(), n, 1);
    pb = symtoep_dvec(&db, b.data(), n, 1);
    px = symtoep_dvec(&dx, x.data(), n, 1);
    pl = symtoep_dmat(&dl, l.data(), n, n / 2, n);
  }
};

struct refused {
  const char* what;
  std::function<void(call_args&)> spoil;
  std::string line;
};

// Runs `entry` under the throwing handler: the line it wrote.
std::string refusal(const std::function<void()>& entry) {
  const end_handler_guard guard;
  return capture_stdout(entry);
}

void expect_refused(const refused& c, const std::string& line_written, const call_args& a) {
  EXPECT_EQ(line_written, " " + c.line + "\n") << c.what;
  const char* message = symtoep_last_failure(nullptr);
  ASSERT_NE(message, nullptr) << c.what;
  EXPECT_EQ(message, c.line) << c.what;
  // Nothing ran: the right-hand side and the solution keep their values.
  EXPECT_EQ(a.b, std::vector<double>(n, 1.0)) << c.what;
  EXPECT_EQ(a.x, std::vector<double>(n, -5.0)) << c.what;
}

const std::string sv = "toeplitz_cauchy_mp_stoepsv_: ";

TEST(Descriptors, VectorsRefusedBeforeTheRoutineRuns) {
  const std::vector<refused> cases = {
      {"missing", [](call_args& a) { a.pb = nullptr; }, sv + "argument 2 (b) is missing"},
      {"not a descriptor", [](call_args& a) { a.db.version = 0; },
       sv + "argument 2 (b) is not a C descriptor (version 0, not 1)"},
      {"rank 2", [](call_args& a) { a.pb = a.pl; }, sv + "argument 2 (b) has rank 2, not 1"},
      {"int32 elements",
       [](call_args& a) {
         a.db.type = CFI_type_int32_t;
         a.db.elem_len = 4;
       },
       sv + "argument 2 (b) holds elements of type int32 (code 1025), not double (code 2051)"},
      {"float elements", [](call_args& a) { a.db.type = CFI_type_float; },
       sv + "argument 2 (b) holds elements of type float (code 1027), not double (code 2051)"},
      {"double of 4 bytes", [](call_args& a) { a.db.elem_len = 4; },
       sv + "argument 2 (b) has elements of 4 bytes, not 8"},
      {"negative extent", [](call_args& a) { a.db.dim[0].extent = -8; },
       sv + "argument 2 (b) has the negative extent -8 in dimension 1"},
      {"stride between elements", [](call_args& a) { a.db.dim[0].sm = 12; },
       sv + "argument 2 (b) has a stride of 12 bytes in dimension 1, not a whole number of "
            "elements"},
      {"zero stride", [](call_args& a) { a.db.dim[0].sm = 0; },
       sv + "argument 2 (b) has a zero stride in dimension 1"},
      {"null base", [](call_args& a) { a.db.base_addr = nullptr; },
       sv + "argument 2 (b) has no storage (a null base address)"},
      {"beyond the address space", [](call_args& a) { a.db.dim[0].sm = PTRDIFF_MAX / 8 * 8; },
       sv + "argument 2 (b) reaches beyond the address space"},
      // An optional array that is given is checked like a required one.
      {"optional but spoilt", [](call_args& a) { a.px = a.pl; },
       sv + "argument 3 (x) has rank 2, not 1"},
      // The first unsound argument is the one reported.
      {"two unsound",
       [](call_args& a) {
         a.dt.version = 7;
         a.db.rank = 0;
       },
       sv + "argument 1 (t) is not a C descriptor (version 7, not 1)"},
  };
  for (const refused& c : cases) {
    call_args a;
    c.spoil(a);
    const std::string line = refusal([&] {
      toeplitz_cauchy_mp_stoepsv_(a.pt, a.pb, a.px, nullptr, nullptr);
    });
    expect_refused(c, line, a);
  }
}

TEST(Descriptors, MatricesNeedAdjacentRowsAndSeparateColumns) {
  const std::string dv = "toeplitz_cauchy_mp_dtsysv_: ";
  const std::vector<refused> cases = {
      {"a vector", [](call_args& a) { a.pl = a.pt; }, dv + "argument 1 (l) has rank 1, not 2"},
      {"rows apart", [](call_args& a) { a.dl.dim[0].sm = 16; },
       dv + "argument 1 (l) has its rows 16 bytes apart: a matrix needs adjacent rows"},
      {"reversed rows",
       [](call_args& a) {
         a.dl.dim[0].sm = -8;
         a.dl.base_addr = a.l.data() + n - 1;
       },
       dv + "argument 1 (l) has its rows -8 bytes apart: a matrix needs adjacent rows"},
      {"overlapping columns", [](call_args& a) { a.dl.dim[1].sm = 32; },
       dv + "argument 1 (l) has its columns 32 bytes apart for 8 rows: columns must not "
            "overlap nor run backwards"},
      {"columns backwards",
       [](call_args& a) {
         a.dl.dim[1].sm = -64;
         a.dl.base_addr = a.l.data() + n * (n / 2 - 1);
       },
       dv + "argument 1 (l) has its columns -64 bytes apart for 8 rows: columns must not "
            "overlap nor run backwards"},
  };
  for (const refused& c : cases) {
    call_args a;
    c.spoil(a);
    const std::string line = refusal([&] {
      toeplitz_cauchy_mp_dtsysv_(a.pl, a.px, a.pb, nullptr, nullptr, nullptr);
    });
    expect_refused(c, line, a);
  }
}

// Scalars, modes, texts, flags and the sized arrays of the explicit-size
// routines, each through an export that takes one; an entry with a result
// returns SYMTOEP_FAILED (NaN for a double).
TEST(Descriptors, OtherArgumentKinds) {
  std::vector<double> t(n, 0.0), d(n, -5.0), buf(4, -5.0);
  t[0] = 2.0;
  t[1] = -1.0;
  symtoep_desc1 dt, dbuf, dflags;
  symtoep_desc0 text;
  const CFI_cdesc_t* pt = symtoep_dvec(&dt, t.data(), n, 1);
  const double sigma = 1.0;
  const int32_t mode = 7, eight = 8;
  std::vector<float> flags(n, 1.0f);
  std::vector<int32_t> idx(n, 0);
  symtoep_desc1 didx;
  struct row {
    std::function<double()> entry;  // its result, as a double
    double failed;                  // the failure value of the entry
    std::string line;
  };
  const double nan = std::nan("");
  const std::vector<row> rows = {
      {[&] { return toeplitz_cauchy_mp_dtsysv_neg_below_(pt, nullptr, nullptr, nullptr); },
       SYMTOEP_FAILED, "toeplitz_cauchy_mp_dtsysv_neg_below_: argument 2 (sigma) is missing"},
      {[&] { return toeplitz_cauchy_mp_dtsysv_neg_below_(pt, &sigma, &mode, nullptr); },
       SYMTOEP_FAILED,
       "toeplitz_cauchy_mp_dtsysv_neg_below_: argument 3 (mode) is 7, neither "
       "SYMTOEP_COUNT_RECOUNT (0) nor SYMTOEP_COUNT_REPORT (1)"},
      {[&] { return eigen_toep_mp_dtsy_norminf_(nullptr); }, nan,
       "eigen_toep_mp_dtsy_norminf_: argument 1 (t) is missing"},
      {[&] { return ioutils_mp_read_nat_env_var_(pt); }, SYMTOEP_FAILED,
       "ioutils_mp_read_nat_env_var_: argument 1 (name) has rank 1, not 0"},
      {[&] {
         symtoep_text(&text, "HOME", 4);
         text.type = CFI_type_int32_t;
         return ioutils_mp_read_nat_env_var_(reinterpret_cast<const CFI_cdesc_t*>(&text));
       },
       SYMTOEP_FAILED,
       "ioutils_mp_read_nat_env_var_: argument 1 (name) holds elements of type int32 (code "
       "1025), not character (code 261)"},
      {[&] {
         return eigen_toep_mp_find_(symtoep_svec(&dflags, flags.data(), n, 1),
                                    symtoep_ivec(&didx, idx.data(), n, 1));
       },
       SYMTOEP_FAILED,
       "eigen_toep_mp_find_: argument 1 (mask) holds elements of type float (code 1027), not "
       "logical (code 1026)"},
      {[&] {
         diagcauchy_mp_diagcx_("Y", &eight, nullptr, nullptr, d.data());
         return 0.0;
       },
       0.0, "diagcauchy_mp_diagcx_: argument 3 (c) is missing"},
      {[&] {
         diagcauchy_mp_ddiagcx_("N", &eight, t.data(), t.data(), d.data(), nullptr);
         return 0.0;
       },
       0.0, "diagcauchy_mp_ddiagcx_: argument 6 (work) is missing"},
      {[&] {
         interval_node head{};
         const double a = 0.0, b = 1.0;
         const int32_t in = 2;
         ll_intervals_mp_ll_init_(&head, &a, &b, &in, nullptr, nullptr);
         ll_intervals_mp_ll_serialize_(&head, symtoep_dvec(&dbuf, buf.data(), 4, 1), nullptr,
                                       nullptr);
         EXPECT_EQ(buf, std::vector<double>(4, -5.0));  // nothing written
         ll::ll_finalize(head);
         return 0.0;
       },
       0.0,
       "ll_intervals_mp_ll_serialize_: argument 2 (buf) holds 4 doubles, not the 5 the "
       "intervals need"},
  };
  for (const row& r : rows) {
    double got = 0;
    const std::string line = refusal([&] { got = r.entry(); });
    EXPECT_EQ(line, " " + r.line + "\n");
    if (std::isnan(r.failed))
      EXPECT_TRUE(std::isnan(got)) << r.line;
    else
      EXPECT_EQ(got, r.failed) << r.line;
  }
  EXPECT_EQ(d, std::vector<double>(n, -5.0));
}

// What is accepted: an empty array with a null base, C's int32_t flags for
// logicals, a text of any length, absent optional arguments.
TEST(Descriptors, AcceptedForms) {
  symtoep_desc1 de, db, dmask, didx;
  const std::string line = refusal([&] {
    toeplitz_cauchy_mp_stoepsv_(symtoep_dvec(&de, nullptr, 0, 1),
                                symtoep_dvec(&db, nullptr, 0, 1), nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(line, "");
  EXPECT_EQ(symtoep_last_failure(nullptr), nullptr);

  std::vector<int32_t> mask = {0, 1, 0, 3, 2}, idx(5, 0);
  EXPECT_EQ(eigen_toep_mp_find_(symtoep_ivec(&dmask, mask.data(), 5, 1),
                                symtoep_ivec(&didx, idx.data(), 5, 1)),
            0);
  EXPECT_EQ(idx, (std::vector<int32_t>{2, 4, 0, 0, 0}));  // lowest bit set: 1 and 3

  symtoep_desc0 name;
  EXPECT_EQ(ioutils_mp_read_nat_env_var_(symtoep_text(&name, "SYMTOEP_UNSET_VARIABLE  ", 24)),
            -1);
}

}  // namespace
