// Interval balancing: every piece's counts against a dense eigenvalue
// count, the shape of the list, and the ends of the refinement on bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/c_api/symtoep.h"
#include "symtoep/common/threadsnumber.hpp"
#include "symtoep/slicing/balance.hpp"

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
                 std::int32_t n_max) {
  const auto n = static_cast<std::int32_t>(t.size());
  return m == method::cauchy ? seq_balance(head, n, t, a, b, n_max)
                             : seq_balance_levdur(head, n, t, a, b, n_max);
}

// Shape of a list for a matrix of order n: every node's counts add to n, the
// pieces are ordered and touch or leave out only empty stretches, and a
// piece holds more than n_max only when too narrow to divide.
void check_shape(const interval_node& head, std::int32_t n, double a, double b,
                 std::int32_t n_max) {
  double prev_right = a;
  std::int32_t prev_above = -1;
  for (const interval_node* p = head.next; p != nullptr; p = p->next) {
    EXPECT_EQ(p->n_below + p->n_in + p->n_above, n) << "[" << p->left << ", " << p->right << ")";
    EXPECT_GE(p->left, prev_right);
    EXPECT_LT(p->left, p->right);
    if (p->n_in > n_max) {
      const double mid = (p->left + p->right) * 0.5;
      EXPECT_TRUE(p->right - p->left < min_width || !(p->left < mid && mid < p->right))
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

// Each piece's counts equal the dense count at its ends.
void check_against_dense(const interval_node& head, const std::vector<double>& t) {
  const auto n = static_cast<index_t>(t.size());
  const auto dense = dense_toeplitz(t);
  for (const interval_node* p = head.next; p != nullptr; p = p->next) {
    const std::int32_t below_left = count_below(dense, n, p->left);
    const std::int32_t below_right = count_below(dense, n, p->right);
    EXPECT_EQ(p->n_below, below_left) << p->left;
    EXPECT_EQ(p->n_in, below_right - below_left) << p->left << " " << p->right;
    EXPECT_EQ(p->n_above, n - below_right) << p->right;
  }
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
      ASSERT_EQ(seq_balance(l.head, n, c.t, a, b, c.n_max), 0);
      check_shape(l.head, n, a, b, c.n_max);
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

      // The recursion agrees on these well-conditioned matrices.
      list ll;
      ASSERT_EQ(seq_balance_levdur(ll.head, n, c.t, a, b, c.n_max), 0);
      EXPECT_EQ(ll.flat(), l.flat());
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
// wider than min_width: the bisection reaches an interval one ulp wide whose
// midpoint rounds onto an end, and must stop there.
TEST(Balance, StopsOnIntervalOneUlpWide) {
  const double x = 0x1.0p20 + 0.5;
  const std::vector<double> t{x, 0.0, 0.0, 0.0};
  ASSERT_GT(std::nextafter(x, 2 * x) - x, min_width);
  for (method m : {method::cauchy, method::levinson}) {
    const double a = std::nextafter(x, 0.0), b = std::nextafter(x, 2 * x);
    list l;
    ASSERT_EQ(run(m, l.head, t, a, b, 3), 0);
    ASSERT_GE(ll_intervals::ll_length(l.head), 1);
    check_shape(l.head, 4, a, b, 3);
    std::int32_t in = 0;
    for (const interval_node* p = l.head.next; p != nullptr; p = p->next) {
      in += p->n_in;
      EXPECT_EQ(std::nextafter(p->left, b), p->right);  // one ulp wide
    }
    EXPECT_EQ(in, 4);
  }
}

TEST(Balance, DegenerateArgumentsEndAndStayConsistent) {
  std::vector<double> lap(8, 0.0);
  lap[0] = 2.0;
  lap[1] = -1.0;
  const auto dense = dense_toeplitz(lap);
  for (method m : {method::cauchy, method::levinson}) {
    // b <= a: one interval, never divided.
    for (auto [a, b] : {std::pair{3.0, 1.0}, std::pair{2.0, 2.0}}) {
      list l;
      ASSERT_EQ(run(m, l.head, lap, a, b, 1), 0);
      ASSERT_EQ(ll_intervals::ll_length(l.head), 1);
      const interval_node& p = *l.head.next;
      EXPECT_EQ(p.left, a);
      EXPECT_EQ(p.right, b);
      EXPECT_EQ(p.n_below + p.n_in + p.n_above, 8);
    }
    // n_max <= 0: every eigenvalue isolated in a piece narrower than min_width.
    for (std::int32_t n_max : {0, -1, -100}) {
      list l;
      ASSERT_EQ(run(m, l.head, lap, 0.1, 4.3, n_max), 0);
      EXPECT_EQ(ll_intervals::ll_length(l.head), 8) << n_max;
      check_shape(l.head, 8, 0.1, 4.3, n_max);
      // Piece j sits on eigenvalue j.  Without pivoting, a count at a shift
      // near an eigenvalue that a leading submatrix shares (1 and 3 here)
      // is decided to about sqrt(eps), not to min_width.
      const auto w = symtoep::testing::sym_eigenvalues(dense, 8);
      std::size_t j = 0;
      for (const interval_node* p = l.head.next; p != nullptr; p = p->next, ++j) {
        EXPECT_EQ(p->n_in, 1);
        EXPECT_EQ(p->n_below, static_cast<std::int32_t>(j));
        EXPECT_LT(p->right - p->left, min_width);
        EXPECT_NEAR(p->left, w[j], 1e-7);
      }
    }
  }
}

TEST(Balance, NaNInTheColumnEndsWithConsistentList) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t pos : {0u, 2u, 7u}) {
    std::vector<double> t(8, 0.0);
    t[0] = 2.0;
    t[1] = -1.0;
    t[pos] = nan;
    for (method m : {method::cauchy, method::levinson}) {
      for (std::int32_t n_max : {0, 2}) {
        list l;
        ASSERT_EQ(run(m, l.head, t, -1.0, 5.0, n_max), 0) << pos;
        for (const interval_node* p = l.head.next; p != nullptr; p = p->next) {
          EXPECT_EQ(p->n_below + p->n_in + p->n_above, 8) << pos;
          EXPECT_GE(p->n_in, 0);
          EXPECT_GE(p->n_below, 0);
          EXPECT_GE(p->n_above, 0);
          if (p->next != nullptr) {
            EXPECT_LE(p->right, p->next->left);
          }
        }
      }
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
