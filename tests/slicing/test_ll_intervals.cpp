// Interval list: splits with their counts, index ranges, serialization.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/failing_new.hpp"
#include "support/test_support.hpp"
#include "symtoep/slicing/ll_intervals.hpp"

namespace {

using namespace symtoep::ll_intervals;

struct counts {
  double left, right;
  std::int32_t n_in, n_below, n_above;
  bool operator==(const counts&) const = default;
};

std::vector<counts> contents(const interval_node& head) {
  std::vector<counts> out;
  for (const interval_node* p = head.next; p != nullptr; p = p->next)
    out.push_back({p->left, p->right, p->n_in, p->n_below, p->n_above});
  return out;
}

// A list owned by the test, released on every way out.
struct list {
  interval_node head{};
  ~list() { ll_finalize(head); }
};

// Three touching intervals of a matrix of order 10.
void three(interval_node& head) {
  ll_init(head, 0.0, 1.0, 2, 1, 7);
  ASSERT_EQ(ll_split_node(head, 1, 2, 8), 2);  // [0,.5) 1  [.5,1) 1
  ASSERT_EQ(ll_length(head), 2);
  std::vector<double> tail{1.0, 2.0, 3, 3, 4};
  ASSERT_EQ(ll_add_serialized(head, 5, tail), 0);
}

TEST(LlIntervals, EmptyListAndInit) {
  list l;
  EXPECT_EQ(ll_length(l.head), 0);
  ll_finalize(l.head);  // nothing to free
  EXPECT_EQ(l.head.next, nullptr);
  EXPECT_EQ(ll_split_node(l.head, 1, 0, 0), -1);

  ll_init(l.head, -1.0, 2.0, 5);
  EXPECT_EQ(contents(l.head), (std::vector<counts>{{-1.0, 2.0, 5, 0, 0}}));
  ll_finalize(l.head);
  ll_init(l.head, -1.0, 2.0, 5, 3, 4);
  EXPECT_EQ(contents(l.head), (std::vector<counts>{{-1.0, 2.0, 5, 3, 4}}));
  ll_finalize(l.head);
  EXPECT_EQ(ll_length(l.head), 0);
  EXPECT_EQ(l.head.next, nullptr);
}

TEST(LlIntervals, INodeRanges) {
  list l;
  l.head.left = 7.5;
  l.head.right = 8.5;
  l.head.n_in = 9;
  three(l.head);
  double a = -1, b = -1;
  std::int32_t c = -1;
  EXPECT_EQ(ll_i_node(l.head, 2, a, b, c), 2);
  EXPECT_EQ(a, 0.5);
  EXPECT_EQ(b, 1.0);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(ll_i_node(l.head, 0, a, b, c), 0);  // the head's own fields
  EXPECT_EQ(a, 7.5);
  EXPECT_EQ(b, 8.5);
  EXPECT_EQ(c, 9);
  for (std::int32_t bad : {4, -1, std::numeric_limits<std::int32_t>::min()}) {
    a = b = 5;
    c = 5;
    EXPECT_EQ(ll_i_node(l.head, bad, a, b, c), -1) << bad;
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    EXPECT_EQ(c, 0);
  }
  // The head's fields are never written by the list.
  EXPECT_EQ(l.head.left, 7.5);
  EXPECT_EQ(l.head.n_in, 9);
}

// [0, 1] holding 4 of 9 eigenvalues (2 below, 3 above), split at 0.5.
TEST(LlIntervals, SplitKeepsHalvesWithEigenvalues) {
  struct split_case {
    std::int32_t below_mid, above_mid, result;
    std::vector<counts> after;
  };
  const std::vector<split_case> cases = {
      {3, 6, 2, {{0.0, 0.5, 1, 2, 6}, {0.5, 1.0, 3, 3, 3}}},
      {2, 7, 1, {{0.5, 1.0, 4, 2, 3}}},
      {6, 3, 1, {{0.0, 0.5, 4, 2, 3}}},
      {2, 3, 0, {}},
      {1, 2, 0, {}},  // negative differences count as empty
      {1, 8, 1, {{0.5, 1.0, 5, 2, 3}}},  // d1 < 0: only the right half
  };
  for (const auto& c : cases) {
    list l;
    ll_init(l.head, 0.0, 1.0, 4, 2, 3);
    EXPECT_EQ(ll_split_node(l.head, 1, c.below_mid, c.above_mid), c.result)
        << c.below_mid << " " << c.above_mid;
    EXPECT_EQ(contents(l.head), c.after) << c.below_mid << " " << c.above_mid;
  }
}

TEST(LlIntervals, SplitInTheMiddleRelinksNeighbours) {
  list l;
  three(l.head);
  // Index 0 designates interval 1.
  EXPECT_EQ(ll_split_node(l.head, 0, 1, 8), 0);  // [0,.5) disappears
  EXPECT_EQ(contents(l.head),
            (std::vector<counts>{{0.5, 1.0, 1, 2, 7}, {1.0, 2.0, 3, 3, 4}}));
  EXPECT_EQ(ll_split_node(l.head, 2, 4, 6), 2);  // [1,2) → [1,1.5) 1, [1.5,2) 2
  EXPECT_EQ(contents(l.head), (std::vector<counts>{{0.5, 1.0, 1, 2, 7},
                                                   {1.0, 1.5, 1, 3, 6},
                                                   {1.5, 2.0, 2, 4, 4}}));
  EXPECT_EQ(ll_split_node(l.head, 2, 3, 6), 0);  // empty middle: 1 links to 3
  EXPECT_EQ(contents(l.head),
            (std::vector<counts>{{0.5, 1.0, 1, 2, 7}, {1.5, 2.0, 2, 4, 4}}));
  // Out of range: unchanged.
  EXPECT_EQ(ll_split_node(l.head, 3, 0, 0), -2);
  EXPECT_EQ(ll_split_node(l.head, -1, 0, 0), -2);
  EXPECT_EQ(ll_length(l.head), 2);
}

TEST(LlIntervals, RemoveNode) {
  list l;
  three(l.head);
  ll_remove_node(l.head, 2);
  EXPECT_EQ(contents(l.head),
            (std::vector<counts>{{0.0, 0.5, 1, 1, 8}, {1.0, 2.0, 3, 3, 4}}));
  ll_remove_node(l.head, -3);  // below 1: the first interval
  EXPECT_EQ(contents(l.head), (std::vector<counts>{{1.0, 2.0, 3, 3, 4}}));
  ll_remove_node(l.head, 5);  // past the end: nothing
  EXPECT_EQ(ll_length(l.head), 1);
  ll_remove_node(l.head, 1);
  EXPECT_EQ(l.head.next, nullptr);
  ll_remove_node(l.head, 1);  // empty list: nothing
}

TEST(LlIntervals, SerializeRanges) {
  list l;
  three(l.head);
  EXPECT_EQ(ll_serialize_mem(l.head), 15);
  EXPECT_EQ(ll_serialize_mem(l.head, 2), 10);
  EXPECT_EQ(ll_serialize_mem(l.head, 2, 2), 5);
  EXPECT_EQ(ll_serialize_mem(l.head, 3, 1), -5);
  EXPECT_EQ(ll_serialize_mem(l.head, 2, 1), 0);

  std::vector<double> all(15, -9.0);
  ll_serialize(l.head, all);
  EXPECT_EQ(all, (std::vector<double>{0.0, 0.5, 1, 1, 8, 0.5, 1.0, 1, 2, 7, 1.0, 2.0, 3, 3, 4}));

  std::vector<double> tail(12, -9.0);
  ll_serialize(l.head, tail, 2);
  EXPECT_EQ(tail, (std::vector<double>{0.5, 1.0, 1, 2, 7, 1.0, 2.0, 3, 3, 4, -9, -9}));

  std::vector<double> mid(5, -9.0);
  ll_serialize(l.head, mid, 2, 2);
  EXPECT_EQ(mid, (std::vector<double>{0.5, 1.0, 1, 2, 7}));

  std::vector<double> none(5, -9.0);
  ll_serialize(l.head, none, 3, 2);
  EXPECT_EQ(none, std::vector<double>(5, -9.0));

  // Never past the end of the buffer, never past the end of the list.
  std::vector<double> short_buf(7, -9.0);
  ll_serialize(l.head, short_buf);
  EXPECT_EQ(short_buf, (std::vector<double>{0.0, 0.5, 1, 1, 8, -9, -9}));
  std::vector<double> long_buf(20, -9.0);
  ll_serialize(l.head, long_buf, 2, 5);
  EXPECT_EQ(long_buf[9], 4.0);
  EXPECT_EQ(long_buf[10], -9.0);
}

TEST(LlIntervals, AddSerializedRoundTripAndErrors) {
  list src;
  three(src.head);
  std::vector<double> buf(static_cast<std::size_t>(ll_serialize_mem(src.head)));
  ll_serialize(src.head, buf);

  list dst;
  EXPECT_EQ(ll_add_serialized(dst.head, 0, buf), 0);
  EXPECT_EQ(ll_length(dst.head), 0);
  for (std::int32_t m : {7, 14, 16, -3})
    EXPECT_EQ(ll_add_serialized(dst.head, m, buf), -1) << m;
  EXPECT_EQ(ll_add_serialized(dst.head, 20, buf), -1);  // more than buf holds
  EXPECT_EQ(ll_length(dst.head), 0);

  EXPECT_EQ(ll_add_serialized(dst.head, 15, buf), 0);
  EXPECT_EQ(contents(dst.head), contents(src.head));
  // Appended behind the current last interval, in order.
  EXPECT_EQ(ll_add_serialized(dst.head, 5, symtoep::cdvec(buf.data() + 10, 5)), 0);
  auto want = contents(src.head);
  want.push_back(want.back());
  EXPECT_EQ(contents(dst.head), want);
}

// A damaged array is refused whole: the list keeps what it held.
TEST(LlIntervals, DamagedRecordsAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double big = 2147483647.0;  // 2³¹ − 1
  struct record_case {
    const char* what;
    std::vector<double> record;
    bool taken;
  };
  const std::vector<record_case> cases = {
      {"left > right", {2.0, 1.0, 3, 0, 0}, false},
      {"NaN left", {nan, 1.0, 3, 0, 0}, false},
      {"NaN right", {0.0, nan, 3, 0, 0}, false},
      {"empty piece", {1.0, 1.0, 0, 4, 5}, true},
      {"infinite ends", {-inf, inf, 9, 0, 0}, true},
      {"fractional count", {0.0, 1.0, 2.9999999, 0, 0}, false},
      {"negative count", {0.0, 1.0, 3, -1, 0}, false},
      {"NaN count", {0.0, 1.0, 3, 0, nan}, false},
      {"count past 32 bits", {0.0, 1.0, 3, 0, big + 1}, false},
      {"largest count", {0.0, 1.0, big, 0, 0}, true},
      {"sum past 32 bits", {0.0, 1.0, big, 1, 0}, false},
  };
  for (const auto& c : cases) {
    list l;
    ll_init(l.head, -5.0, -4.0, 1);
    // A good record first: nothing of the array may be appended.
    std::vector<double> buf{0.0, 0.5, 1, 1, 1};
    buf.insert(buf.end(), c.record.begin(), c.record.end());
    EXPECT_EQ(ll_add_serialized(l.head, 10, buf), c.taken ? 0 : -1) << c.what;
    EXPECT_EQ(ll_length(l.head), c.taken ? 3 : 1) << c.what;
  }
}

// Counts that leave the 32-bit range saturate instead of overflowing (the
// sanitizer build checks that no signed arithmetic overflows on the way).
TEST(LlIntervals, ExtremeCountsSaturate) {
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
  struct split_case {
    std::int32_t n_below, n_above, below_mid, above_mid;
    std::vector<counts> after;
  };
  const std::vector<split_case> cases = {
      // d1 = 2³² − 1 and d2 = 2³² − 1: both halves, every count saturated.
      {lo, lo, hi, hi, {{0.0, 0.5, hi, lo, hi}, {0.5, 1.0, hi, hi, lo}}},
      {hi, hi, lo, lo, {}},                              // both differences negative
      {0, hi, hi, hi, {{0.0, 0.5, hi, 0, hi}}},          // n_above + 0
      {hi, 0, hi, hi, {{0.5, 1.0, hi, hi, 0}}},          // n_below + 0
      {hi - 1, hi - 1, hi, hi, {{0.0, 0.5, 1, hi - 1, hi}, {0.5, 1.0, 1, hi, hi - 1}}},
  };
  for (const auto& c : cases) {
    list l;
    ll_init(l.head, 0.0, 1.0, 0, c.n_below, c.n_above);
    EXPECT_EQ(ll_split_node(l.head, 1, c.below_mid, c.above_mid),
              static_cast<std::int32_t>(c.after.size()));
    EXPECT_EQ(contents(l.head), c.after) << c.n_below << " " << c.below_mid;
  }

  list l;
  three(l.head);
  EXPECT_EQ(ll_serialize_mem(l.head, 1, hi), hi);
  EXPECT_EQ(ll_serialize_mem(l.head, lo, hi), hi);
  EXPECT_EQ(ll_serialize_mem(l.head, hi, lo), lo);
  EXPECT_EQ(ll_serialize_mem(l.head, lo, -1), hi);
  EXPECT_EQ(ll_serialize_mem(l.head, hi, hi), 5);
  // A saturated count still serializes only what the list holds.
  std::vector<double> buf(20, -9.0);
  ll_serialize(l.head, buf, lo, hi);
  EXPECT_EQ(buf[14], 4.0);
  EXPECT_EQ(buf[15], -9.0);
}

// Exhausted memory under a throwing handler: the stop message, and the list
// as it was (the sanitizer build also checks that nothing leaks).
TEST(LlIntervals, FailedAllocationLeavesTheListWhole) {
  using symtoep::testing::allocation_limit;
  symtoep::testing::end_handler_guard guard;
  list l;
  three(l.head);
  const auto before = contents(l.head);
  auto expect_stop = [&](const char* what, long allowed, auto change) {
    try {
      const allocation_limit limit(allowed);
      change();
      ADD_FAILURE() << what << ": returned";
    } catch (const symtoep::process_end& e) {
      EXPECT_EQ(e.kind(), symtoep::end_kind::stop_message) << what;
      EXPECT_STREQ(e.what(), "ll_intervals: out of memory allocating an interval node") << what;
    }
    EXPECT_EQ(contents(l.head), before) << what;
  };
  // The second half cannot be made: the first one is not linked either.
  expect_stop("split", 1, [&] { ll_split_node(l.head, 3, 4, 6); });
  std::vector<double> buf(15);
  ll_serialize(l.head, buf);
  // The third record cannot be made: the first two are not appended.
  expect_stop("add", 2, [&] { ll_add_serialized(l.head, 15, buf); });
  interval_node other{};
  expect_stop("init", 0, [&] { ll_init(other, 0.0, 1.0, 1); });
  EXPECT_EQ(other.next, nullptr);
}

// The midpoint does not overflow near the largest doubles, and a split
// at a given point keeps the counts of ll_split_node.
TEST(LlIntervals, MidpointAndSplitAtAPoint) {
  const double big = std::numeric_limits<double>::max();
  const struct {
    double a, b, mid;
  } mids[] = {{0.0, 1.0, 0.5},          {-3.0, 1.0, -1.0},      {1e308, 1.6e308, 1.3e308},
              {-big, big, 0.0},          {-1.6e308, -1e308, -1.3e308}, {big, big, big}};
  for (const auto& m : mids) EXPECT_EQ(ll_midpoint(m.a, m.b), m.mid) << m.a << " " << m.b;

  // [0, 1) of a matrix of order 9 (counts 4, 2, 3) split at 0.3.
  list l;
  ll_init(l.head, 0.0, 1.0, 4, 2, 3);
  EXPECT_EQ(ll_split_node_at(l.head, 1, 0.3, 3, 6), 2);
  EXPECT_EQ(contents(l.head), (std::vector<counts>{{0.0, 0.3, 1, 2, 6}, {0.3, 1.0, 3, 3, 3}}));
  EXPECT_EQ(ll_split_node_at(l.head, 2, 0.7, 3, 6), 1);  // [0.3, 0.7) is empty
  EXPECT_EQ(contents(l.head), (std::vector<counts>{{0.0, 0.3, 1, 2, 6}, {0.7, 1.0, 3, 3, 3}}));
  EXPECT_EQ(ll_split_node_at(l.head, 3, 0.5, 3, 6), -2);
}

}  // namespace
