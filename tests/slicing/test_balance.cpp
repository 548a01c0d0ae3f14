// Interval balancing: every piece's counts against a dense eigenvalue
// count, the shape of the list, and the ends of the refinement on bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/slicing/balance.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::balance;
using ll_intervals::interval_node;
using symtoep::testing::count_below;
using symtoep::testing::dense_toeplitz;

struct list {
  interval_node head{};
  ~list() { ll_intervals::ll_finalize(head); }
  std::vector<double> flat() const {
    std::vector<double> v(static_cast<std::size_t>(ll_intervals::ll_serialize_mem(head)));
    ll_intervals::ll_serialize(head, v);
    return v;
  }
};

// Counts made by the last balancing call, seen through the observer.
std::int32_t last_counts = -1;
struct counting_observer {
  progress_fn previous;
  counting_observer()
      : previous(set_progress(+[](std::int32_t, std::int32_t, std::int32_t c) { last_counts = c; })) {
    last_counts = -1;
  }
  ~counting_observer() { set_progress(previous); }
};

enum class method { cauchy, levinson };

std::int32_t run(method m, interval_node& head, const std::vector<double>& t, double a, double b,
                 std::int32_t n_max, balance_report* how = nullptr) {
  const auto n = static_cast<std::int32_t>(t.size());
  const auto none = std::nullopt;
  return m == method::cauchy ? seq_balance(head, n, t, a, b, n_max, none, none, none, how)
                             : seq_balance_levdur(head, n, t, a, b, n_max, none, none, none, how);
}

// |t(1)| + … + |t(n)|, the scale of the narrowest divided interval.
double row_sum(const std::vector<double>& t) {
  double s = 0;
  for (double x : t) s += std::abs(x);
  return s > 0 ? s : 1.0;
}

// Shape of a list for a matrix of order n and row sum nu: every node's
// counts add to n, the pieces are ordered and touch or leave out only empty
// stretches, and a piece holds more than n_max only when too narrow to
// divide.
void check_shape(const interval_node& head, std::int32_t n, double a, double b,
                 std::int32_t n_max, double nu) {
  double prev_right = a;
  std::int32_t prev_above = -1;
  for (const interval_node* p = head.next; p != nullptr; p = p->next) {
    EXPECT_EQ(p->n_below + p->n_in + p->n_above, n) << "[" << p->left << ", " << p->right << ")";
    EXPECT_GE(p->left, prev_right);
    EXPECT_LT(p->left, p->right);
    if (p->n_in > n_max) {
      const double mid = (p->left + p->right) * 0.5;
      EXPECT_TRUE(p->right - p->left < min_width * nu || !(p->left < mid && mid < p->right))
          << "over-full piece [" << p->left << ", " << p->right << ") is wide";
    }
    if (prev_above >= 0) {
      EXPECT_EQ(p->n_below, n - prev_above) << "gap with eigenvalues";
    }
    prev_above = p->n_above;
    prev_right = p->right;
  }
  EXPECT_LE(prev_right, b);
}

// Each piece's counts equal those of the spectrum w (ascending) at its ends.
// With delta > 0, an eigenvalue within delta of an end may be counted on
// either side of it: an end that is an eigenvalue to rounding has no count
// that the matrix's own rounding does not change (kms:400:0.5 has the
// eigenvalue 1 to 7e-16).
void check_against_spectrum(const interval_node& head, const std::vector<double>& w,
                            double delta = 0.0) {
  const auto n = static_cast<std::int32_t>(w.size());
  auto below = [&](double x) {
    return static_cast<std::int32_t>(std::lower_bound(w.begin(), w.end(), x) - w.begin());
  };
  auto count_at = [&](std::int32_t c, double x) {
    if (delta == 0.0) {
      EXPECT_EQ(c, below(x)) << x;
      return;
    }
    EXPECT_GE(c, below(x - delta)) << x;
    EXPECT_LE(c, below(x + delta)) << x;
  };
  for (const interval_node* p = head.next; p != nullptr; p = p->next) {
    count_at(p->n_below, p->left);
    count_at(p->n_below + p->n_in, p->right);
    EXPECT_EQ(p->n_above, n - p->n_below - p->n_in) << p->right;
  }
}

// Each piece's counts equal the dense count at its ends.
void check_against_dense(const interval_node& head, const std::vector<double>& t) {
  const auto n = static_cast<index_t>(t.size());
  check_against_spectrum(head, symtoep::testing::sym_eigenvalues(dense_toeplitz(t), n));
}

TEST(Balance, IdentityOfOrderFour) {
  const std::vector<double> t{1.0, 0.0, 0.0, 0.0};
  for (method m : {method::cauchy, method::levinson}) {
    counting_observer obs;
    {
      list l;
      ASSERT_EQ(run(m, l.head, t, 0.0, 3.0, 4), 0);
      EXPECT_EQ(l.flat(), (std::vector<double>{0.0, 3.0, 4, 0, 0}));
      EXPECT_EQ(last_counts, 2);  // only the end counts
    }
    {
      list l;
      ASSERT_EQ(run(m, l.head, t, 0.0, 3.0, 3), 0);
      ASSERT_EQ(ll_intervals::ll_length(l.head), 1);
      const interval_node& p = *l.head.next;
      EXPECT_EQ(p.right - p.left, 3.0 * std::ldexp(1.0, -37));
      EXPECT_LT(p.right - p.left, min_width);
      EXPECT_LE(p.left, 1.0);
      EXPECT_GT(p.right, 1.0);
      EXPECT_EQ(p.n_in, 4);
      EXPECT_EQ(p.n_below, 0);
      EXPECT_EQ(p.n_above, 0);
      EXPECT_EQ(last_counts, 2 + 37);  // one count per halving
    }
  }
}

TEST(Balance, GivenCountsSkipTheEndCounts) {
  std::vector<double> t(10, 0.0);
  t[0] = 2.0;
  t[1] = -1.0;
  counting_observer obs;
  list given, counted;
  ASSERT_EQ(seq_balance(given.head, 10, t, 0.0, 4.0, 3, 0, 10, 0), 0);
  const std::int32_t with_counts = last_counts;
  ASSERT_EQ(seq_balance(counted.head, 10, t, 0.0, 4.0, 3), 0);
  EXPECT_EQ(given.flat(), counted.flat());
  EXPECT_EQ(last_counts, with_counts + 2);
  // Each remaining count was a split: at least one per extra piece.
  EXPECT_GE(with_counts, ll_intervals::ll_length(given.head) - 1);
}

struct matrix_case {
  std::string name;
  std::vector<double> t;
  std::int32_t n_max;
};

std::vector<matrix_case> matrices() {
  std::vector<matrix_case> out;
  for (index_t n : {5, 60, 101}) {
    std::vector<double> t(static_cast<std::size_t>(n), 0.0);
    t[0] = 2.0;
    t[1] = -1.0;
    out.push_back({"laplace " + std::to_string(n), t, 7});
  }
  out.push_back({"spd 48", symtoep::testing::random_spd_column(48, 11), 5});
  out.push_back({"spd 73", symtoep::testing::random_spd_column(73, 12), 9});
  out.push_back({"indefinite 40", symtoep::testing::random_vector(40, 13), 4});
  out.push_back({"indefinite 67", symtoep::testing::random_vector(67, 14), 6});
  return out;
}

TEST(Balance, PiecesAgreeWithDenseCounts) {
  const std::int32_t saved = threadsnumber::num_threads;
  for (const auto& c : matrices()) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<std::int32_t>(c.t.size());
    const auto w = symtoep::testing::sym_eigenvalues(dense_toeplitz(c.t), n);
    // The whole spectrum, and a window that cuts through it.  The ends are
    // uneven so that no midpoint falls on t(1), where the recursion's first
    // pivot is zero.
    const double pad = 1e-3 * (1 + std::fabs(w.back()) + std::fabs(w.front()));
    const double a_all = w.front() - pad, b_all = w.back() + 1.37 * pad;
    const double a_cut = 0.75 * w.front() + 0.25 * w.back() + 1e-7;
    const double b_cut = 0.25 * w.front() + 0.75 * w.back() + 1e-7;
    for (auto [a, b] : {std::pair{a_all, b_all}, std::pair{a_cut, b_cut}}) {
      threadsnumber::num_threads = 2;
      list l;
      balance_report how_c;
      ASSERT_EQ(run(method::cauchy, l.head, c.t, a, b, c.n_max, &how_c), 0);
      check_shape(l.head, n, a, b, c.n_max, row_sum(c.t));
      check_against_dense(l.head, c.t);
      std::int64_t in = 0;
      for (const interval_node* p = l.head.next; p != nullptr; p = p->next) in += p->n_in;
      EXPECT_EQ(in, count_below(dense_toeplitz(c.t), n, b) - count_below(dense_toeplitz(c.t), n, a));
      if (a == a_all) {
        EXPECT_EQ(in, n);
      }

      // The C entry gives the same list and status.
      threadsnumber::num_threads = 1;
      list lc;
      ASSERT_EQ(calc_intervals(&lc.head, &n, c.t.data(), &a, &b, &c.n_max), 0);
      EXPECT_EQ(lc.flat(), l.flat());

      // The recursion agrees with the dense counts too; its pieces are the
      // same unless a split moved from a midpoint where the pivots of one of
      // the two were not trusted (t(1) is such a point for the recursion).
      list ll;
      balance_report how;
      ASSERT_EQ(run(method::levinson, ll.head, c.t, a, b, c.n_max, &how), 0);
      check_shape(ll.head, n, a, b, c.n_max, row_sum(c.t));
      check_against_dense(ll.head, c.t);
      if (how.moved_splits + how_c.moved_splits == 0) {
        EXPECT_EQ(ll.flat(), l.flat());
      }
    }
  }
  threadsnumber::num_threads = saved;
}

TEST(Balance, LevinsonTakesAnyStride) {
  std::vector<double> t = symtoep::testing::random_spd_column(30, 21);
  std::vector<double> spaced(90, std::numeric_limits<double>::quiet_NaN());
  for (std::size_t i = 0; i < 30; ++i) spaced[3 * i] = t[i];
  list plain, strided;
  const double a = 0.1, b = 2.3 * t[0];  // no midpoint on t(1)
  ASSERT_EQ(seq_balance_levdur(plain.head, 30, t, a, b, 4), 0);
  ASSERT_EQ(seq_balance_levdur(strided.head, 30, cdvec(spaced.data(), 30, 3), a, b, 4), 0);
  EXPECT_EQ(plain.flat(), strided.flat());
  check_against_dense(plain.head, t);
}

TEST(Balance, RefusesNonFiniteEndsAndBadOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> t{2.0, -1.0, 0.0, 0.0, 0.0};
  interval_node sentinel{};
  for (auto [a, b] : {std::pair{-inf, 1.0}, std::pair{0.0, inf}, std::pair{nan, 1.0},
                      std::pair{0.0, nan}, std::pair{-inf, inf}}) {
    for (method m : {method::cauchy, method::levinson}) {
      interval_node head{};
      head.next = &sentinel;  // untouched on refusal
      EXPECT_EQ(run(m, head, t, a, b, 2), status_bad_ends) << a << " " << b;
      EXPECT_EQ(head.next, &sentinel);
    }
    const std::int32_t n = 5, n_max = 2;
    interval_node head{};
    EXPECT_EQ(calc_intervals(&head, &n, t.data(), &a, &b, &n_max), -3);
    EXPECT_EQ(head.next, nullptr);
  }
  for (method m : {method::cauchy, method::levinson}) {
    list empty;  // order 0: nothing to count
    ASSERT_EQ(run(m, empty.head, {}, 0.0, 4.0, 2), 0);
    EXPECT_EQ(empty.flat(), (std::vector<double>{0.0, 4.0, 0, 0, 0}));
  }
  interval_node head{};
  EXPECT_EQ(seq_balance(head, 6, t, 0.0, 4.0, 2), status_bad_order);  // t holds 5
  EXPECT_EQ(seq_balance_levdur(head, -1, t, 0.0, 4.0, 2), status_bad_order);
  EXPECT_EQ(head.next, nullptr);
}

// A fourfold eigenvalue above 2^20, where one unit in the last place is
// wider than the absolute 100000·2⁻⁵²: the narrowest divided width grows
// with the matrix, so the bisection stops at an over-full piece of a few
// hundred thousand ulps instead of splitting intervals whose counts no
// rounding could resolve.  A starting interval one ulp wide is not divided.
TEST(Balance, NarrowestWidthScalesWithTheMatrix) {
  const double x = 0x1.0p20 + 0.5;
  const std::vector<double> t{x, 0.0, 0.0, 0.0};
  ASSERT_GT(std::nextafter(x, 2 * x) - x, min_width);
  for (method m : {method::cauchy, method::levinson}) {
    counting_observer obs;
    list l;
    ASSERT_EQ(run(m, l.head, t, x - 1.0, x + 3.0, 3), 0);
    ASSERT_EQ(ll_intervals::ll_length(l.head), 1);
    const interval_node& p = *l.head.next;
    EXPECT_EQ(p.n_in, 4);
    EXPECT_LE(p.left, x);
    EXPECT_GT(p.right, x);
    EXPECT_LT(p.right - p.left, min_width * x);
    EXPECT_GE(p.right - p.left, 0.5 * min_width * x);
    EXPECT_EQ(last_counts, 2 + 18);  // 4·2⁻¹⁸ is the first width below min_width·x

    list one_ulp;
    const double a = std::nextafter(x, 0.0), b = std::nextafter(x, 2 * x);
    ASSERT_EQ(run(m, one_ulp.head, t, a, b, 3), 0);
    EXPECT_EQ(one_ulp.flat(), (std::vector<double>{a, b, 4, 0, 0}));
  }
}

TEST(Balance, DegenerateArgumentsEndAndStayConsistent) {
  std::vector<double> lap(8, 0.0);
  lap[0] = 2.0;
  lap[1] = -1.0;
  const auto dense = dense_toeplitz(lap);
  for (method m : {method::cauchy, method::levinson}) {
    // b = a: one empty interval, never divided; b < a: refused, nothing done.
    {
      list l;
      ASSERT_EQ(run(m, l.head, lap, 2.0, 2.0, 1), 0);
      EXPECT_EQ(l.flat(), (std::vector<double>{2.0, 2.0, 0, 4, 4}));
      interval_node sentinel{}, head{};
      head.next = &sentinel;
      EXPECT_EQ(run(m, head, lap, 3.0, 1.0, 1), status_bad_interval);
      EXPECT_EQ(head.next, &sentinel);
    }
    // n_max <= 0: every eigenvalue isolated in a piece narrower than
    // min_width·ν that holds it.  Near an eigenvalue that a leading
    // submatrix shares (1 and 3 here) the recursion's pivots are not
    // trusted and its second method counts, so this holds for it too.
    const double nu = row_sum(lap);
    for (std::int32_t n_max : {0, -1, -100}) {
      list l;
      ASSERT_EQ(run(m, l.head, lap, 0.1, 4.3, n_max), 0);
      EXPECT_EQ(ll_intervals::ll_length(l.head), 8) << n_max;
      check_shape(l.head, 8, 0.1, 4.3, n_max, nu);
      const auto w = symtoep::testing::sym_eigenvalues(dense, 8);
      std::size_t j = 0;
      for (const interval_node* p = l.head.next; p != nullptr; p = p->next, ++j) {
        EXPECT_EQ(p->n_in, 1);
        EXPECT_EQ(p->n_below, static_cast<std::int32_t>(j));
        EXPECT_LT(p->right - p->left, min_width * nu);
        EXPECT_LE(p->left, w[j] + 1e-14);
        EXPECT_GT(p->right, w[j] - 1e-14);
      }
    }
  }
}

TEST(Balance, NonFiniteColumnIsRefusedBeforeAnyCount) {
  counting_observer obs;
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    for (std::size_t pos : {0u, 2u, 7u}) {
      std::vector<double> t(8, 0.0);
      t[0] = 2.0;
      t[1] = -1.0;
      t[pos] = bad;
      for (method m : {method::cauchy, method::levinson}) {
        interval_node sentinel{}, head{};
        head.next = &sentinel;
        EXPECT_EQ(run(m, head, t, -1.0, 5.0, 2), status_bad_column) << pos;
        EXPECT_EQ(head.next, &sentinel);
        EXPECT_EQ(last_counts, -1);  // no count, no observer call
      }
    }
  }
}

std::vector<double> scaled(std::vector<double> t, double c) {
  for (double& x : t) x *= c;
  return t;
}

// The cases of a user's first tries that used to give wrong answers with
// success, one row each: counts (an interval [σ, σ) is the count at σ) and
// slicings against the dense spectrum, by both counting methods.
TEST(Balance, HardCasesAgreeWithTheDenseSpectrum) {
  std::vector<double> tiny(50);
  for (std::size_t k = 0; k < tiny.size(); ++k) tiny[k] = 1e-14 * std::ldexp(1.0, -int(k));
  const std::vector<double> kms = matrices::family("kms:1200:0.9");
  const double odd_11 = 18.988490927387936;  // (1,1) entry of the odd half of S·T·S
  std::vector<double> identity(8, 0.0);
  identity[0] = 1.0;
  const std::vector<double> kms50 = matrices::family("kms:50:0.5");
  const struct {
    const char* name;
    const std::vector<double>* t;
    std::vector<double> column;  // used when t is null
    double a, b;
    std::int32_t n_max;
  } rows[] = {
      {"small entries: count at 0", &tiny, {}, 0.0, 0.0, 1},
      {"small entries: slice", &tiny, {}, 0.0, 1e-13, 10},
      {"order 400 scaled by 5e-13", nullptr, scaled(matrices::family("kms:400:0.5"), 5e-13),
       0.0, 2e-12, 40},
      {"count at the (1,1) entry of the odd half", &kms, {}, odd_11, odd_11, 1},
      {"slice through it", &kms, {}, 18.0, odd_11 + 0.25, 1},
      {"midpoint at t(1) for the recursion", &kms, {}, 0.0, 2.0, 100},
      {"c·I: count at c", &identity, {}, 1.0, 1.0, 3},
      {"c·I: slice", &identity, {}, 0.999999, 1.000001, 3},
      {"huge shift", &kms50, {}, 1e307, 1e307, 10},
      {"huge ends", &kms50, {}, -1e308, 1e308, 10},
      {"ends whose sum overflows", &kms50, {}, 1e308, 1.7e308, 10},
      {"huge entries", nullptr, scaled(kms50, 1e306), -1e308, 1e308, 10},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<double>& t = row.t != nullptr ? *row.t : row.column;
    const auto n = static_cast<std::int32_t>(t.size());
    static std::vector<double> w_kms;  // the order-1200 spectrum, once
    if (row.t == &kms && w_kms.empty()) w_kms = symtoep::testing::sym_eigenvalues(dense_toeplitz(t), n);
    const std::vector<double> w =
        row.t == &kms ? w_kms : symtoep::testing::sym_eigenvalues(dense_toeplitz(t), n);
    for (method m : {method::cauchy, method::levinson}) {
      list l;
      ASSERT_EQ(run(m, l.head, t, row.a, row.b, row.n_max), 0);
      if (row.a < row.b) check_shape(l.head, n, row.a, row.b, row.n_max, row_sum(t));
      // Eigenvalues within rounding of an end (8·√n·ε·‖T‖) may fall on
      // either side of it.
      check_against_spectrum(l.head, w,
                             8.0 * std::sqrt(static_cast<double>(n)) * 0x1p-52 * row_sum(t));
    }
  }
  // c·I: the n-fold eigenvalue ends in one over-full piece narrower than
  // min_width that holds it; no eigenvalue lies below c itself.
  list l;
  ASSERT_EQ(seq_balance(l.head, 8, identity, 0.999999, 1.000001, 3), 0);
  ASSERT_EQ(ll_intervals::ll_length(l.head), 1);
  EXPECT_EQ(l.head.next->n_in, 8);
  EXPECT_LE(l.head.next->left, 1.0);
  EXPECT_GT(l.head.next->right, 1.0);
  EXPECT_LT(l.head.next->right - l.head.next->left, min_width);  // ν = 1
  // a > b: refused, nothing counted, the head untouched.
  interval_node head{};
  const std::int32_t n = 50, n_max = 10;
  const double a = 2.0, b = 1.0;
  EXPECT_EQ(calc_intervals(&head, &n, kms50.data(), &a, &b, &n_max), status_bad_interval);
  EXPECT_EQ(head.next, nullptr);
}

// No piece rests on a refused count.  prolate's eigenvalues lie within
// rounding of 0 and 1, where the counts with pivoting fail their test with
// grown generators: ends there are refused (status −7, nothing made); over
// a slightly wider interval every piece's counts agree with the dense
// spectrum to rounding, splits that cannot be counted leave their interval
// whole, and the pieces still cover every eigenvalue once.  I + J keeps its
// 199-fold eigenvalue in one piece.
TEST(Balance, NoPieceRestsOnARefusedCount) {
  const std::vector<double> prolate = matrices::family("prolate:200:0.3");
  const auto w = symtoep::testing::sym_eigenvalues(dense_toeplitz(prolate), 200);
  std::vector<double> ipj(200, 1.0);
  ipj[0] = 2.0;
  for (method m : {method::cauchy, method::levinson}) {
    SCOPED_TRACE(m == method::cauchy ? "cauchy" : "levinson");
    {
      interval_node sentinel{}, head{};
      head.next = &sentinel;
      EXPECT_EQ(run(m, head, prolate, 0.0, 1.0, 10), status_count_failed);
    }
    list l;
    balance_report how;
    ASSERT_EQ(run(m, l.head, prolate, -0.01, 1.01, 10, &how), 0);
    check_against_spectrum(l.head, w, 1e-12 * row_sum(prolate));
    // Every eigenvalue in one piece; a wide over-full piece only where a
    // split was refused.
    std::int32_t total = 0, wide_over_full = 0;
    for (const interval_node* p = l.head.next; p != nullptr; p = p->next) {
      total += p->n_in;
      EXPECT_EQ(p->n_below + p->n_in + p->n_above, 200);
      if (p->n_in > 10 && p->right - p->left >= min_width * row_sum(prolate)) ++wide_over_full;
    }
    EXPECT_EQ(total, 200);
    EXPECT_EQ(wide_over_full, how.refused_splits);
    list c;
    ASSERT_EQ(run(m, c.head, ipj, -1.0, 250.0, 10), 0);
    bool cluster = false;
    for (const interval_node* p = c.head.next; p != nullptr; p = p->next)
      cluster = cluster || (p->n_in == 199 && p->left <= 1.0 && 1.0 < p->right);
    EXPECT_TRUE(cluster);
  }
}

// Counts do not change when T is scaled: T, 1e-12·T and 1e12·T over the
// correspondingly scaled interval give the same pieces, ends to rounding.
TEST(Balance, ScaledMatricesGiveTheSamePieces) {
  const std::vector<double> t = symtoep::testing::random_vector(160, 31);  // indefinite
  const auto n = static_cast<std::int32_t>(t.size());
  const auto w = symtoep::testing::sym_eigenvalues(dense_toeplitz(t), n);
  const double a = w.front() - 0.013, b = w.back() + 0.029;
  for (method m : {method::cauchy, method::levinson}) {
    list base;
    ASSERT_EQ(run(m, base.head, t, a, b, 6), 0);
    check_against_spectrum(base.head, w);
    const std::vector<double> ref = base.flat();
    for (double c : {1e-12, 1e12}) {
      SCOPED_TRACE(c);
      list l;
      ASSERT_EQ(run(m, l.head, scaled(t, c), a * c, b * c, 6), 0);
      const std::vector<double> got = l.flat();
      ASSERT_EQ(got.size(), ref.size());
      for (std::size_t k = 0; k < got.size(); ++k) {
        if (k % 5 < 2) {
          EXPECT_NEAR(got[k] / c, ref[k], 1e-13 * (std::abs(ref[k]) + 1.0)) << k;
        } else {
          EXPECT_EQ(got[k], ref[k]) << k;
        }
      }
    }
  }
}

// Where the count at a midpoint cannot be trusted the split moves, and the
// moves cost counts only there: the recursion on the (2, −1) matrix of even
// order meets t(1) = 2 at the first midpoint of [0, 4).
TEST(Balance, MovedSplitsCostCountsOnlyWhereTheTestFailed) {
  std::vector<double> lap(40, 0.0);
  lap[0] = 2.0;
  lap[1] = -1.0;
  const auto w = symtoep::testing::sym_eigenvalues(dense_toeplitz(lap), 40);
  for (method m : {method::cauchy, method::levinson}) {
    list l;
    balance_report how;
    ASSERT_EQ(run(m, l.head, lap, 0.0, 4.0, 5, &how), 0);
    check_against_spectrum(l.head, w);
    // A split moves, or is counted by the second method, only after a
    // count failed the test.
    EXPECT_LE(how.moved_splits + how.second_method, how.breakdowns);
    if (m == method::levinson) {
      EXPECT_GE(how.moved_splits, 1);  // at least the first midpoint, t(1)
    } else {
      EXPECT_EQ(how.breakdowns, 0);  // the halves of this matrix are diagonal
    }
  }
}

TEST(Balance, ObserverSeesProgressToTheEnd) {
  static std::vector<std::int32_t> settled;
  static std::int32_t total = -1;
  settled.clear();
  const progress_fn previous = set_progress(+[](std::int32_t s, std::int32_t tot, std::int32_t) {
    settled.push_back(s);
    total = tot;
  });
  std::vector<double> t(40, 0.0);
  t[0] = 2.0;
  t[1] = -1.0;
  list l;
  ASSERT_EQ(seq_balance(l.head, 40, t, -0.5, 4.5, 6), 0);
  set_progress(previous);
  EXPECT_EQ(total, 40);
  ASSERT_FALSE(settled.empty());
  EXPECT_EQ(settled.front(), 0);
  EXPECT_EQ(settled.back(), 40);
  for (std::size_t k = 1; k < settled.size(); ++k) EXPECT_GE(settled[k], settled[k - 1]);
}

}  // namespace

namespace {

// With several threads the splits run at once, as threads become free, in
// an order that depends on the timing: the pieces and the report are those
// of the bisection on one thread, bit for bit, for either counting method.
// The rows include splits that move because a count was not trusted: the
// random column for the Cauchy-like count; for the recursion the (2, −1)
// matrix, whose interval [0, 4) moves at once (t(1) = 2 at the midpoint),
// [0, 8) one level down, and n_max = 0, which ends near 1 and 3, where the
// recursion's second method counts.
TEST(Balance, ConcurrentSplitsGiveTheSequentialPieces) {
  struct restore_threads {
    std::int32_t saved = threadsnumber::num_threads;
    ~restore_threads() { threadsnumber::num_threads = saved; }
  } restore;
  std::vector<double> lap40(40, 0.0), lap8(8, 0.0);
  lap40[0] = lap8[0] = 2.0;
  lap40[1] = lap8[1] = -1.0;
  const struct {
    const char* name;
    std::vector<double> t;
    double a, b;  // a = b: the spectrum, padded
    std::int32_t n_max;
    method m;
    bool moves;  // the bisection moves a split
  } rows[] = {
      {"random:600", matrices::family("random:600"), 0, 0, 20, method::cauchy, true},
      {"kms:500:0.7", matrices::family("kms:500:0.7"), 0, 0, 7, method::cauchy, false},
      {"prolate:300:0.25", matrices::family("prolate:300:0.25"), 0, 0, 30, method::cauchy,
       true},
      {"laplace 40", lap40, 0, 0, 5, method::cauchy, false},
      {"laplace 40 on [0, 4), recursion", lap40, 0.0, 4.0, 5, method::levinson, true},
      {"laplace 40 on [0, 8), recursion", lap40, 0.0, 8.0, 5, method::levinson, true},
      {"laplace 8, n_max 0, recursion", lap8, 0.1, 4.3, 0, method::levinson, true},
      {"kms:500:0.7, recursion", matrices::family("kms:500:0.7"), 0, 0, 7, method::levinson,
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto n = static_cast<std::int32_t>(row.t.size());
    const auto w = symtoep::testing::sym_eigenvalues(dense_toeplitz(row.t), n);
    double a = row.a, b = row.b;
    if (a == b) {
      a = w.front() - 0.01;
      b = w.back() + 0.013;
    }
    threadsnumber::num_threads = 1;
    list ref;
    balance_report ref_how;
    ASSERT_EQ(run(row.m, ref.head, row.t, a, b, row.n_max, &ref_how), 0);
    EXPECT_EQ(ref_how.moved_splits > 0, row.moves);
    check_shape(ref.head, n, a, b, row.n_max, row_sum(row.t));
    check_against_spectrum(ref.head, w, 1e-13 * row_sum(row.t));
    for (std::int32_t threads : {2, 3, 7, 15}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      threadsnumber::num_threads = threads;
      counting_observer obs;
      list l;
      balance_report how;
      ASSERT_EQ(run(row.m, l.head, row.t, a, b, row.n_max, &how), 0);
      EXPECT_EQ(l.flat(), ref.flat());
      EXPECT_EQ(how.counts, ref_how.counts);
      EXPECT_EQ(how.breakdowns, ref_how.breakdowns);
      EXPECT_EQ(how.moved_splits, ref_how.moved_splits);
      EXPECT_EQ(how.second_method, ref_how.second_method);
      EXPECT_EQ(how.refused_splits, ref_how.refused_splits);
      EXPECT_EQ(how.wasted, 0);
      EXPECT_EQ(last_counts, how.counts);  // the observer saw every count
    }
  }
}

}  // namespace
