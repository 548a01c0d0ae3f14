// The real Fourier transform with its plan list: pack layout against
// FFTW's r2c, the unnormalised round trip, strided views through a copy,
// and the list's order, removal and messages.
#include "symtoep/transforms/rft_mkl.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "fftw_reference.hpp"
#include "support/test_support.hpp"

namespace {

using namespace symtoep::rft_mkl;
using symtoep::dvec;
using symtoep::is_true;
using symtoep::logical_true;
using symtoep::testing::all_sizes;
using symtoep::testing::capture_stdout;
using symtoep::testing::end_handler_guard;
using symtoep::testing::fft_tol;
using symtoep::testing::fftw_pack;
using symtoep::testing::random_vector;
using symtoep::testing::rel_err;

const std::string kNoPlan = " Error: trying to work with a non-initialized problem size\n";

// Lists the lengths in link order, leaving out the head, which carries no plan of its own. The
// tests use it to see which node a removal took.
std::vector<int> plan_lengths(const rft_node& list) {
  std::vector<int> out;
  for (const rft_node* p = list.next; p != nullptr; p = p->next) out.push_back(p->n);
  return out;
}

TEST(RftMkl, ForwardMatchesFftwAndBackwardAfterForwardMultipliesByN) {
  for (int n : all_sizes()) {
    SCOPED_TRACE(n);
    const auto x = random_vector(n, 3 * n + 1);
    auto y = x;
    rft(y);
    EXPECT_LT(rel_err(y, fftw_pack(x)), fft_tol(n));
    irft(y);
    // irft does not scale, so forward then backward gives n·x. The bound below is doubled because
    // two transforms add their rounding errors.
    for (auto& v : y) v /= n;
    EXPECT_LT(rel_err(y, x), 2 * fft_tol(n));
  }
  // Both directions share one plan per length, so the count equals the number of sizes. This holds
  // only if the list was empty at the start.
  EXPECT_EQ(ll_rft_length(ll_init_sizes), static_cast<int>(all_sizes().size()));
  rft_finalize();
  EXPECT_EQ(ll_rft_length(ll_init_sizes), 0);
}

TEST(RftMkl, LastPositionsHoldTheHighestFrequency) {
  // Odd n: the pair (R, I) of frequency (n−1)/2; even n: the real R_{n/2}.
  std::vector<double> odd = {1, 0, 0, 0, 0};  // impulse: R_k = 1, I_k = 0
  // The layout is R0, R1, I1, R2, I2, so the impulse gives 1, 1, 0, 1, 0.
  rft(odd);
  EXPECT_EQ(odd, std::vector<double>({1, 1, 0, 1, 0}));
  std::vector<double> odd2 = {0, 1, 0, 0, 0};  // e^{−2πik/5}
  rft(odd2);
  // Frequency 2 of the shifted impulse is e^{−4πi/5}: its real part is at index 3 and its
  // imaginary part, with the minus sign, at index 4.
  EXPECT_NEAR(odd2[3], std::cos(4 * M_PI / 5), 1e-15);
  EXPECT_NEAR(odd2[4], -std::sin(4 * M_PI / 5), 1e-15);
  std::vector<double> even = {1, 2, 3, 4, 5, 6};
  rft(even);
  // For n = 6 the last entry is R_3, the sum with alternating signs, here −3. It has no imaginary
  // partner.
  EXPECT_NEAR(even[5], 1 - 2 + 3 - 4 + 5 - 6, 1e-14);
  rft_finalize();
}

TEST(RftMkl, StridedAndReversedViewsGoThroughACopy) {
  for (int n : {1, 2, 5, 64, 1024, 1009}) {
    SCOPED_TRACE(n);
    // The view uses the even indices up to 2n − 2. The odd ones keep −7.0 and show any write
    // outside the view.
    std::vector<double> big(2 * n + 1, -7.0);
    const auto x = random_vector(n, n);
    for (int i = 0; i < n; ++i) big[2 * i] = x[i];
    const dvec view(big.data(), n, 2);
    rft(view);
    std::vector<double> got(n);
    for (int i = 0; i < n; ++i) got[i] = big[2 * i];
    EXPECT_LT(rel_err(got, fftw_pack(x)), fft_tol(n));
    for (int i = 0; i < n; ++i) EXPECT_EQ(big[2 * i + 1], -7.0);
    irft(view);
    // Dividing by n undoes the scale of the round trip, since irft worked on the output of rft in
    // the same view.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(big[2 * i] / n, x[i], 1e-13);

    auto r = x;
    // The transform sees x backwards and stores its result backwards, so r is turned round before
    // it is compared with the reference for rev.
    rft(dvec(r).reversed());
    std::vector<double> rev(x.rbegin(), x.rend());
    EXPECT_LT(rel_err(std::vector<double>(r.rbegin(), r.rend()), fftw_pack(rev)), fft_tol(n));
  }
  rft_finalize();
}

TEST(RftMkl, ListKeepsOnePlanPerLengthNewestFirst) {
  // Needs the earlier tests to have released their plans, because ll_init_sizes is shared by the
  // whole process.
  EXPECT_EQ(ll_rft_length(ll_init_sizes), 0);
  EXPECT_EQ(ll_rft_get_n_node(ll_init_sizes, 3), nullptr);
  std::vector<double> a(3, 1.0), b(4, 1.0);
  rft(a);
  rft(b);
  rft(a);  // a second transform of a length adds nothing
  // Using the plan for 3 again does not move it to the front; the order is that of insertion
  // alone.
  EXPECT_EQ(plan_lengths(ll_init_sizes), std::vector<int>({4, 3}));
  EXPECT_EQ(init_rft(3), 1);
  EXPECT_EQ(ll_rft_length(ll_init_sizes), 2);
  rft_node* node = ll_rft_get_n_node(ll_init_sizes, 3);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->n, 3);
  EXPECT_NE(node->descriptor, nullptr);
  EXPECT_TRUE(is_true(ll_rft_exists_n(ll_init_sizes, 4)));
  EXPECT_FALSE(is_true(ll_rft_exists_n(ll_init_sizes, 5)));

  EXPECT_EQ(ll_rft_remove_node(ll_init_sizes, 1), 0);  // the plan for 4
  EXPECT_EQ(plan_lengths(ll_init_sizes), std::vector<int>({3}));
  EXPECT_EQ(ll_rft_remove_node(ll_init_sizes, 2), 0);  // out of range: nothing
  // Adding 8 and then 9 in front of 3 gives 9, 8, 3, so position 2 is the plan for 8 and its
  // removal must join 9 to 3.
  EXPECT_EQ(init_rft(8), 0);
  EXPECT_EQ(init_rft(9), 0);
  EXPECT_EQ(ll_rft_remove_node(ll_init_sizes, 2), 0);
  EXPECT_EQ(plan_lengths(ll_init_sizes), std::vector<int>({9, 3}));
  rft_finalize();
  EXPECT_EQ(ll_init_sizes.next, nullptr);
  EXPECT_EQ(ll_rft_finalize(ll_init_sizes), 0);

  rft_node mine;  // any head serves as a list
  // A separate head keeps its own plans: the first 6 is added, the second is refused with status
  // 1, and ll_init_sizes stays empty. It needs its own ll_rft_finalize call.
  EXPECT_EQ(ll_rft_add_n_rft(mine, 6), 0);
  EXPECT_EQ(ll_rft_add_n_rft(mine, 6), 1);
  EXPECT_EQ(ll_rft_length(mine), 1);
  EXPECT_EQ(ll_rft_length(ll_init_sizes), 0);
  EXPECT_EQ(ll_rft_finalize(mine), 0);
}

TEST(RftMkl, MissingPlanAndOddLengths) {
  std::vector<double> x = {1.0, 2.0, 3.0};
  // apply_rft expects an existing plan and does not make one as rft does. Without it, the message
  // is printed, and both the data and the list stay unchanged.
  EXPECT_EQ(capture_stdout([&] { apply_rft(x, logical_true); }), kNoPlan);
  EXPECT_EQ(x, std::vector<double>({1.0, 2.0, 3.0}));
  EXPECT_EQ(ll_rft_length(ll_init_sizes), 0);

  std::vector<double> empty;  // a plan that transforms nothing
  EXPECT_EQ(capture_stdout([&] { rft(empty); irft(empty); }), "");
  EXPECT_TRUE(is_true(ll_rft_exists_n(ll_init_sizes, 0)));
  EXPECT_EQ(init_rft(-4), 2);  // no plan for a negative length
  EXPECT_FALSE(is_true(ll_rft_exists_n(ll_init_sizes, -4)));

  double dummy = 0.0;
  const dvec huge(&dummy, std::int64_t{INT_MAX} + 1, 0);  // never read
  // A length beyond int must count as having no plan; the list holds only the plan for length 0
  // here.
  EXPECT_EQ(capture_stdout([&] { apply_rft(huge, logical_true); }), kNoPlan);
  end_handler_guard guard;
  try {
    // irft makes a missing plan itself, through the same initialization as rft, which is why its
    // message names rft().
    irft(huge);
    ADD_FAILURE() << "irft returned";
  } catch (const symtoep::process_end& e) {
    EXPECT_EQ(e.kind(), symtoep::end_kind::stop_message);
    EXPECT_STREQ(e.what(), "Error initializing rft()");
  }
  rft_finalize();
}

TEST(RftMkl, ErrorManagerEndsOnAnyStatusButSuccess) {
  // Status 0 returns without printing, so this call needs no guard; the next one ends the process
  // and does.
  EXPECT_EQ(capture_stdout([] { dftierrormanager(0); }), "");
  end_handler_guard guard;
  const std::string out = capture_stdout(
      [] { EXPECT_THROW(dftierrormanager(symtoep::dfti::DFTI_MEMORY_ERROR), symtoep::process_end); });
  // After the leading blank, the 24 characters of the message are filled with 16 blanks to a width
  // of 40.
  EXPECT_EQ(out, " Memory allocation failed" + std::string(16, ' ') + "\n");
}

}  // namespace
