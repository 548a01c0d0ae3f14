// The sine transform through the descriptor layer only: equal to the
// kernel route and to FFTW's RODFT00, strided views, its own plan list and
// messages.
#include "symtoep/transforms/dst_mkl_lib.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "fftw_reference.hpp"
#include "support/test_support.hpp"
#include "symtoep/transforms/dst_lib.hpp"

namespace {

using namespace symtoep::dst_mkl_lib;
using symtoep::dvec;
using symtoep::is_true;
using symtoep::testing::all_sizes;
using symtoep::testing::capture_stdout;
using symtoep::testing::dst_tol;
using symtoep::testing::end_handler_guard;
using symtoep::testing::fft_tol;
using symtoep::testing::fftw_dst1;
using symtoep::testing::random_vector;
using symtoep::testing::rel_err;

// Follows the links from list.next, so the head's own n is never reported and an empty list gives
// an empty vector. Comparing the whole vector checks order and content at once.
std::vector<int> plan_lengths(const dst_mkl_node& list) {
  std::vector<int> out;
  for (const dst_mkl_node* p = list.next; p != nullptr; p = p->next) out.push_back(p->n);
  return out;
}

TEST(DstMklLib, MatchesFftwAndTheKernelRoute) {
  for (int n : all_sizes()) {
    SCOPED_TRACE(n);
    const auto x = random_vector(n, 11 * n);
    auto y = x;
    // dst overwrites its argument, so x is kept as the input for the reference.
    dst(y);
    // No pre-processing: the accuracy of a real transform of length 2n + 2.
    EXPECT_LT(rel_err(y, fftw_dst1(x)), fft_tol(2 * n + 2));
  }
  for (int n : {1, 2, 3, 7, 64}) {
    SCOPED_TRACE(n);
    auto a = random_vector(n, n);
    auto b = a;
    dst(a);
    symtoep::dst_lib::dst(b);
    EXPECT_LT(rel_err(a, b), dst_tol(n));
  }
  // The result is 2·Σ x(k) sin(πjk/(n+1)). For n = 1 that is 2·3·sin(π/2) = 6; for n = 2 it is
  // (√3(a+b), √3(a−b)), so (1, −1) gives (0, 2√3).
  std::vector<double> one = {3.0}, two = {1.0, -1.0};
  dst(one);
  dst(two);
  EXPECT_NEAR(one[0], 6.0, 1e-15);
  EXPECT_NEAR(two[0], 0.0, 1e-15);
  EXPECT_NEAR(two[1], 2 * std::sqrt(3.0), 1e-15);
  // Both plan lists outlive this test, and the list test further down expects to start with them
  // empty.
  dst_mkl_finalize();
  symtoep::dst_lib::dst_finalize();
}

TEST(DstMklLib, StridedAndReversedViews) {
  const int n = 33;
  std::vector<double> big(4 * n, 5.0);
  const auto x = random_vector(n, 2);
  // The view starts at index 3 with stride 4, so its last element, 4·32 + 3 = 131, is also the
  // last of the buffer.
  for (int i = 0; i < n; ++i) big[4 * i + 3] = x[i];
  dst(dvec(big.data() + 3, n, 4));
  std::vector<double> got(n);
  for (int i = 0; i < n; ++i) got[i] = big[4 * i + 3];
  EXPECT_LT(rel_err(got, fftw_dst1(x)), fft_tol(2 * n + 2));
  for (int i = 0; i < 4 * n; ++i) {
    if (i % 4 != 3) {
      EXPECT_EQ(big[i], 5.0);
    }
  }
  auto r = x;
  // The reversed view is read and written from the end, so r holds the transform of the reversed x
  // back to front.
  dst(dvec(r).reversed());
  const auto want = fftw_dst1(std::vector<double>(x.rbegin(), x.rend()));
  EXPECT_LT(rel_err(std::vector<double>(r.rbegin(), r.rend()), want), fft_tol(2 * n + 2));
  dst_mkl_finalize();
}

TEST(DstMklLib, OwnListIndependentOfTheKernelModule) {
  EXPECT_EQ(init_dst(5), 0);
  EXPECT_EQ(init_dst(7), 0);
  // Status 1 reports a length that is already listed; the list stays as it was.
  EXPECT_EQ(ll_dst_add_n_dst(ll_init_sizes, 5), 1);
  EXPECT_EQ(plan_lengths(ll_init_sizes), std::vector<int>({7, 5}));
  EXPECT_EQ(symtoep::dst_lib::ll_dst_length(symtoep::dst_lib::ll_init_sizes), 0);

  dst_mkl_node* node = nullptr;
  ll_dst_get_n_node(node, ll_init_sizes, 7);
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node->descriptor, nullptr);
  EXPECT_TRUE(is_true(ll_dst_exists_n(ll_init_sizes, 5)));
  EXPECT_FALSE(is_true(ll_dst_exists_n(ll_init_sizes, 6)));
  // The argument is a position counted from 1 at the newest plan, not a length. Position 1 drops
  // the plan for 7, while position 5 below removes nothing although a plan of length 5 is there.
  EXPECT_EQ(ll_dst_remove_node(ll_init_sizes, 1), 0);
  EXPECT_EQ(plan_lengths(ll_init_sizes), std::vector<int>({5}));
  EXPECT_EQ(ll_dst_remove_node(ll_init_sizes, 5), 0);  // out of range
  EXPECT_EQ(ll_dst_length(ll_init_sizes), 1);
  dst_mkl_finalize();
  EXPECT_EQ(ll_init_sizes.next, nullptr);
  EXPECT_EQ(ll_dst_finalize(ll_init_sizes), 0);
}

TEST(DstMklLib, MissingPlanAndOddLengths) {
  std::vector<double> x = {4.0, 5.0};
  EXPECT_EQ(capture_stdout([&] { apply_dst(x); }),
            " Error: trying to work with a non-initialized problem size\n");
  EXPECT_EQ(x, std::vector<double>({4.0, 5.0}));
  EXPECT_EQ(ll_dst_length(ll_init_sizes), 0);

  std::vector<double> empty;
  EXPECT_EQ(capture_stdout([&] { dst(empty); }), "");
  EXPECT_TRUE(is_true(ll_dst_exists_n(ll_init_sizes, 0)));
  // Negative lengths give status 2 and add no node, so the count below is still the one plan for
  // length 0.
  EXPECT_EQ(init_dst(-1), 2);
  EXPECT_EQ(init_dst(INT_MIN), 2);
  EXPECT_EQ(ll_dst_length(ll_init_sizes), 1);

  double dummy = 0.0;
  // The length 2147483648 does not fit an int, so no plan can be made and dst ends with its
  // message. Stride 0 keeps every index on dummy.
  const dvec huge(&dummy, std::int64_t{INT_MAX} + 1, 0);  // never read
  end_handler_guard guard;
  try {
    dst(huge);
    ADD_FAILURE() << "dst returned";
  } catch (const symtoep::process_end& e) {
    EXPECT_STREQ(e.what(), "Error initializing dst()");
  }
  // EXPECT_THROW sits inside the captured call, so the exception stops there and the printed text
  // can still be compared.
  const std::string out = capture_stdout(
      [] { EXPECT_THROW(dftierrormanager(symtoep::dfti::DFTI_UNIMPLEMENTED), symtoep::process_end); });
  EXPECT_EQ(out, " Requested transform is not implemented  \n");
  dst_mkl_finalize();
}

}  // namespace
