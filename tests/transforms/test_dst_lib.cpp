// The sine transform with its plan list: results against FFTW's RODFT00 on
// both routes (kernels and back end), strided and reversed vectors, the
// route the trial takes, borrowed plans in several threads, the list's
// order and removal, the route name, and the messages of missing plans and
// failed plan creation.
#include "symtoep/transforms/dst_lib.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "fftw_reference.hpp"
#include "memory_limit.hpp"
#include "symtoep/transforms/cosine_sums.hpp"
#include "support/test_support.hpp"

namespace {

using namespace symtoep::dst_lib;
using symtoep::dvec;
using symtoep::is_true;
using symtoep::testing::all_sizes;
using symtoep::dst_lib::route_rule;
using symtoep::testing::capture_stdout;
using symtoep::testing::dst_tol;
using symtoep::testing::end_handler_guard;
using symtoep::testing::fftw_dst1;
using symtoep::testing::random_vector;
using symtoep::testing::rel_err;

const std::string kNoPlan = " Error: trying to work with a non-initialized problem size\n";
const std::string kNoMemory = " Error allocating memory in ll_dst_add_n_dst\n";

// Lengths of the module list from the front.
std::vector<int> plan_lengths(const dst_node& list) {
  std::vector<int> out;
  for (const dst_node* p = list.next; p != nullptr; p = p->next) out.push_back(p->n);
  return out;
}

TEST(DstLib, RouteNameIsEmptyUntilTheFirstPlanThenFftpack) {
  EXPECT_EQ(dst_type(), std::string(20, '\0'));
  EXPECT_EQ(dst_time(), 0.0);
  ASSERT_EQ(init_dst(5), 0);
  EXPECT_EQ(dst_type(), "fftpack             ");
  EXPECT_EQ(dst_type().size(), 20u);
  dst_finalize();
  EXPECT_EQ(dst_type(), "fftpack             ");  // kept after finalize
  EXPECT_EQ(dst_time(), 0.0);
}

TEST(DstLib, MatchesFftwAndTwiceGivesTwoNPlusOneTimesTheVector) {
  for (int n : all_sizes()) {
    SCOPED_TRACE(n);
    const auto x = random_vector(n, 7 * n);
    auto y = x;
    dst(y);
    EXPECT_LT(rel_err(y, fftw_dst1(x)), dst_tol(n));
    dst(y);
    for (auto& v : y) v /= 2.0 * (n + 1);
    EXPECT_LT(rel_err(y, x), 2 * dst_tol(n));
  }
  EXPECT_EQ(ll_dst_length(ll_init_sizes), static_cast<int>(all_sizes().size()));
  dst_finalize();
}

// Plans made inside the scope follow `rule`.
struct forced_route {
  explicit forced_route(route_rule rule) { route_choice.store(rule); }
  ~forced_route() { route_choice.store(route_rule::trial); }
};

// Both routes, forced: the transform of FFTW, twice 2(n + 1) times the
// vector, strided views, the route flag and the route name.
TEST(DstLib, BothRoutesMatchFftw) {
  for (route_rule rule : {route_rule::kernels, route_rule::back_end}) {
    const bool kernels = rule == route_rule::kernels;
    SCOPED_TRACE(kernels ? "kernels" : "back end");
    forced_route force(rule);
    for (int n : all_sizes()) {
      SCOPED_TRACE(n);
      const auto x = random_vector(n, 3 * n);
      std::vector<double> big(2 * n, 7.0);  // every second element
      for (int i = 0; i < n; ++i) big[2 * i] = x[i];
      dst(dvec(big.data(), n, 2));
      std::vector<double> y(n);
      for (int i = 0; i < n; ++i) {
        y[i] = big[2 * i];
        EXPECT_EQ(big[2 * i + 1], 7.0);
      }
      EXPECT_LT(rel_err(y, fftw_dst1(x)), dst_tol(n));
      dst(y);
      for (auto& v : y) v /= 2.0 * (n + 1);
      EXPECT_LT(rel_err(y, x), 2 * dst_tol(n));
      dst_node* plan = nullptr;
      ll_dst_get_n_node(plan, ll_init_sizes, n);
      ASSERT_NE(plan, nullptr);
      EXPECT_EQ(is_true(plan->use_fftpack), kernels);
      EXPECT_EQ(plan->descriptor == nullptr, kernels);
    }
    EXPECT_EQ(dst_type(), kernels ? "fftpack             " : "fftw3               ");
    dst_finalize();
  }
}

// The trial keeps one of the two routes (bitwise its result), below
// trial_length always the kernels, and never one less accurate than the
// kernels on a vector of the kind the solvers transform.
TEST(DstLib, TrialTakesOneRouteAndNeverALessAccurateOne) {
  for (int n : {trial_length - 1, 100, 1000, 2047, 8000}) {
    SCOPED_TRACE(n);
    const auto x = random_vector(n, n + 11);
    std::vector<double> by[2];
    for (int r = 0; r < 2; ++r) {
      forced_route force(r == 0 ? route_rule::kernels : route_rule::back_end);
      by[r] = x;
      dst(by[r]);
      dst_finalize();
    }
    auto y = x;
    dst(y);
    dst_node* plan = nullptr;
    ll_dst_get_n_node(plan, ll_init_sizes, n);
    ASSERT_NE(plan, nullptr);
    const bool kernels = is_true(plan->use_fftpack);
    if (n < trial_length) {
      EXPECT_TRUE(kernels);
    }
    EXPECT_EQ(y, by[kernels ? 0 : 1]);
    const auto want = fftw_dst1(x);
    if (!kernels) {
      EXPECT_LE(rel_err(by[1], want), 2 * rel_err(by[0], want) + 4 * dst_tol(1));
    }
    dst_finalize();
  }
}

// Counts in several threads each borrow the plan and transform with
// scratch of their own, without the lock: bitwise the locked dst, on both
// routes.
TEST(DstLib, BorrowedPlansTransformInThreadsAsTheLockedDst) {
  const int n = 1000;
  const auto x = random_vector(n, 5);
  for (route_rule rule : {route_rule::kernels, route_rule::back_end}) {
    forced_route force(rule);
    auto want = x;
    dst(want);  // makes the plan, under the lock
    const dst_node* plan = plan_for(n);
    ASSERT_NE(plan, nullptr);
    std::vector<std::vector<double>> got(4, x);
    std::vector<std::thread> team;
    for (auto& g : got)
      team.emplace_back([&g, plan] {
        borrowed_plan guard(plan);
        EXPECT_TRUE(guard.ok());
        dst(g);
      });
    for (auto& t : team) t.join();
    for (const auto& g : got) EXPECT_EQ(g, want);
    dst_finalize();
  }
}

TEST(DstLib, SmallestLengths) {
  std::vector<double> one = {-1.25};
  dst(one);
  EXPECT_EQ(one[0], -2.5);
  std::vector<double> two = {2.0, 0.5};
  dst(two);
  EXPECT_DOUBLE_EQ(two[0], std::sqrt(3.0) * 2.5);
  EXPECT_DOUBLE_EQ(two[1], std::sqrt(3.0) * 1.5);
  dst_finalize();
}

TEST(DstLib, StridedAndReversedViewsTouchOnlyTheirElements) {
  for (int n : {1, 2, 7, 64, 1009}) {
    SCOPED_TRACE(n);
    // Every third element of a larger array; the others are sentinels.
    std::vector<double> big(3 * n + 2, 99.0);
    const auto x = random_vector(n, n + 3);
    for (int i = 0; i < n; ++i) big[1 + 3 * i] = x[i];
    dst(dvec(big.data() + 1, n, 3));
    const auto want = fftw_dst1(x);
    std::vector<double> got(n);
    for (int i = 0; i < n; ++i) got[i] = big[1 + 3 * i];
    EXPECT_LT(rel_err(got, want), dst_tol(n));
    for (std::size_t i = 0; i < big.size(); ++i) {
      const bool in_view = i % 3 == 1 && i <= static_cast<std::size_t>(3 * (n - 1) + 1);
      if (!in_view) {
        EXPECT_EQ(big[i], 99.0);
      }
    }

    // Negative stride: the view's element i is x(n − i).
    auto r = x;
    dst(dvec(r).reversed());
    std::vector<double> rev(x.rbegin(), x.rend());
    const auto want_rev = fftw_dst1(rev);
    std::vector<double> got_rev(r.rbegin(), r.rend());
    EXPECT_LT(rel_err(got_rev, want_rev), dst_tol(n));
  }
  dst_finalize();
}

TEST(DstLib, ApplyWithoutPlanOnlyWritesTheMessage) {
  std::vector<double> x = {1.0, 2.0, 3.0};
  const auto before = x;
  EXPECT_EQ(capture_stdout([&] { apply_dst(x); }), kNoPlan);
  EXPECT_EQ(x, before);
  EXPECT_EQ(ll_dst_length(ll_init_sizes), 0);
  // dst then makes the plan, silently, and transforms.
  EXPECT_EQ(capture_stdout([&] { dst(x); }), "");
  EXPECT_LT(rel_err(x, fftw_dst1(before)), dst_tol(3));
  EXPECT_TRUE(is_true(ll_dst_exists_n(ll_init_sizes, 3)));
  dst_finalize();
}

TEST(DstLib, ListKeepsOnePlanPerLengthNewestFirst) {
  EXPECT_EQ(ll_dst_add_n_dst(ll_init_sizes, 5), 0);
  EXPECT_EQ(ll_dst_add_n_dst(ll_init_sizes, 5), 1);
  EXPECT_EQ(ll_dst_length(ll_init_sizes), 1);
  EXPECT_EQ(init_dst(7), 0);
  EXPECT_EQ(init_dst(5), 1);
  EXPECT_EQ(plan_lengths(ll_init_sizes), std::vector<int>({7, 5}));

  dst_node* node = nullptr;
  ll_dst_get_n_node(node, ll_init_sizes, 5);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->n, 5);
  EXPECT_TRUE(is_true(node->use_fftpack));
  EXPECT_EQ(node->work.size(), 6);
  EXPECT_EQ(node->wsave.size(), 27);  // ⌊2.5·5 + 15⌋
  ll_dst_get_n_node(node, ll_init_sizes, 6);
  EXPECT_EQ(node, nullptr);
  EXPECT_FALSE(is_true(ll_dst_exists_n(ll_init_sizes, 6)));

  // Out of range positions change nothing; position 1 is the newest plan.
  EXPECT_EQ(ll_dst_remove_node(ll_init_sizes, 3), 0);
  EXPECT_EQ(ll_dst_remove_node(ll_init_sizes, 0), 0);
  EXPECT_EQ(plan_lengths(ll_init_sizes), std::vector<int>({7, 5}));
  EXPECT_EQ(ll_dst_remove_node(ll_init_sizes, 1), 0);
  EXPECT_EQ(plan_lengths(ll_init_sizes), std::vector<int>({5}));

  EXPECT_EQ(init_dst(9), 0);
  EXPECT_EQ(init_dst(11), 0);
  EXPECT_EQ(ll_dst_remove_node(ll_init_sizes, 2), 0);  // from the middle
  EXPECT_EQ(plan_lengths(ll_init_sizes), std::vector<int>({11, 5}));
  dst_finalize();
  EXPECT_EQ(ll_dst_length(ll_init_sizes), 0);
  EXPECT_EQ(ll_init_sizes.next, nullptr);
  EXPECT_EQ(ll_dst_finalize(ll_init_sizes), 0);  // empty stays empty

  // After finalize, plans are made anew.
  std::vector<double> x = {1.0, 1.0, 1.0, 1.0, 1.0};
  dst(x);
  EXPECT_EQ(plan_lengths(ll_init_sizes), std::vector<int>({5}));
  dst_finalize();

  // Any head serves as a list, apart from the module's.
  dst_node mine;
  EXPECT_EQ(ll_dst_add_n_dst(mine, 4), 0);
  EXPECT_EQ(ll_dst_length(mine), 1);
  EXPECT_EQ(ll_dst_length(ll_init_sizes), 0);
  EXPECT_EQ(ll_dst_finalize(mine), 0);
  EXPECT_EQ(mine.next, nullptr);
}

TEST(DstLib, EmptyAndNegativeLengthsMakeInertPlans) {
  std::vector<double> empty;
  EXPECT_EQ(capture_stdout([&] { dst(empty); }), "");
  EXPECT_TRUE(is_true(ll_dst_exists_n(ll_init_sizes, 0)));
  for (int n : {-1, -6, -100, INT_MIN}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(init_dst(n), 0);
    dst_node* node = nullptr;
    ll_dst_get_n_node(node, ll_init_sizes, n);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->work.size(), 0);
  }
  dst_finalize();
}

TEST(DstLib, VectorTooLongForAnyPlan) {
  // The view is never read: no plan can hold its length.
  double dummy = 0.0;
  const dvec huge(&dummy, std::int64_t{INT_MAX} + 1, 0);
  EXPECT_EQ(capture_stdout([&] { apply_dst(huge); }), kNoPlan);
  end_handler_guard guard;
  try {
    dst(huge);
    ADD_FAILURE() << "dst returned";
  } catch (const symtoep::process_end& e) {
    EXPECT_EQ(e.kind(), symtoep::end_kind::stop_message);
    EXPECT_STREQ(e.what(), "Error initializing dst()");
  }
  EXPECT_EQ(ll_dst_length(ll_init_sizes), 0);
}

TEST(DstLib, FailedPlanAllocationIsReportedAndNothingIsLinked) {
  symtoep::testing::address_space_limit limit(std::uint64_t{1} << 30);
  if (!limit.ok()) GTEST_SKIP() << "address-space limit not available";
  // 16 GiB of work and 40 GiB of table cannot be had under the limit.
  EXPECT_EQ(capture_stdout([] { EXPECT_EQ(init_dst(INT_MAX), 2); }), kNoMemory);
  EXPECT_EQ(ll_dst_length(ll_init_sizes), 0);

  double dummy = 0.0;
  const dvec big(&dummy, INT_MAX, 0);  // never read: the plan fails first
  end_handler_guard guard;
  std::string what;
  const std::string out = capture_stdout([&] {
    try {
      dst(big);
    } catch (const symtoep::process_end& e) {
      EXPECT_EQ(e.kind(), symtoep::end_kind::stop_message);
      what = e.what();
    }
  });
  EXPECT_EQ(out, kNoMemory);
  EXPECT_EQ(what, "Error initializing dst()");
  EXPECT_EQ(ll_dst_length(ll_init_sizes), 0);
}

TEST(DstLib, ErrorManagerEndsOnAnyStatusButSuccess) {
  EXPECT_EQ(capture_stdout([] { dftierrormanager(symtoep::dfti::DFTI_NO_ERROR); }), "");
  end_handler_guard guard;
  const std::string out = capture_stdout([] {
    EXPECT_THROW(dftierrormanager(symtoep::dfti::DFTI_BAD_DESCRIPTOR), symtoep::process_end);
  });
  EXPECT_EQ(out, " Invalid or freed descriptor" + std::string(13, ' ') + "\n");
}

// The cosine sums of a plan, on both routes, against the sums in long
// double (orders with every special case of the folding: 1, 2, odd, even,
// n + 1 prime), a strided view, and a borrowed plan.
TEST(DstLib, CosineSumsOnBothRoutes) {
  for (route_rule rule : {route_rule::kernels, route_rule::back_end}) {
    forced_route forced(rule);
    for (int n : {1, 2, 3, 4, 5, 6, 30, 63, 100, 257}) {
      std::vector<double> x(static_cast<std::size_t>(2 * n));
      for (int k = 0; k < 2 * n; ++k) x[k] = std::sin(1.7 * k + 0.3) + 0.01 * k;
      const std::vector<double> keep = x;
      cosine_sums(dvec(x.data(), n, 2));  // every other entry
      const long double pi = 3.141592653589793238462643383279502884L;
      double err = 0.0, size = 0.0;
      for (int j = 1; j <= n; ++j) {
        long double s = 0;
        for (int k = 1; k <= n; ++k)
          s += 2.0L * keep[2 * (k - 1)] * std::cos(pi * j * k / static_cast<long double>(n + 1));
        err = std::max(err, static_cast<double>(std::fabs(x[2 * (j - 1)] - s)));
        size = std::max(size, static_cast<double>(std::fabs(s)));
        EXPECT_EQ(x[2 * j - 1], keep[2 * j - 1]);  // the entries between untouched
      }
      EXPECT_LE(err, dst_tol(n) * std::max(size, 1.0))
          << "n " << n << " kernels " << (rule == route_rule::kernels);
      std::vector<double> y(keep.begin(), keep.begin() + n), z = y;
      cosine_sums(dvec(z));
      {
        borrowed_plan b(plan_for(n));
        ASSERT_TRUE(b.ok());
        cosine_sums(dvec(y));
      }
      EXPECT_EQ(y, z) << "a borrowed plan gives the same bits";
    }
    dst_finalize();
  }
}

}  // namespace
