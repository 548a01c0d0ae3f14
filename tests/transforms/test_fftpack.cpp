// The real FFT and sine-transform kernels against FFTW, the factor tables,
// and the worked small cases.
#include "symtoep/c_api/fftpack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "fftw_reference.hpp"
#include "support/test_support.hpp"
#include "symtoep/transforms/dst_lib.hpp"

namespace {

using symtoep::testing::all_sizes;
using symtoep::testing::dst_tol;
using symtoep::testing::fft_tol;
using symtoep::testing::fftw_dst1;
using symtoep::testing::fftw_pack;
using symtoep::testing::random_vector;
using symtoep::testing::kEps;
using symtoep::testing::rel_err;

std::vector<double> real_transform(std::vector<double> x) {
  const int32_t n = static_cast<int32_t>(x.size());
  std::vector<double> wsave(2 * x.size() + 15);
  drffti_(&n, wsave.data());
  drfftf_(&n, x.data(), wsave.data());
  return x;
}

// dsint_ on x, through a copy with the extra scratch element.
std::vector<double> sine_transform(const std::vector<double>& x, std::vector<double>& wsave) {
  const int32_t n = static_cast<int32_t>(x.size());
  std::vector<double> y(x);
  y.push_back(0.0);
  dsint_(&n, y.data(), wsave.data());
  y.pop_back();
  return y;
}

std::vector<double> sine_table(int32_t n) {
  std::vector<double> wsave(static_cast<std::size_t>(2.5 * n + 15));
  dsinti_(&n, wsave.data());
  return wsave;
}

struct factor_case {
  int32_t n;
  std::vector<int32_t> factors;
};

TEST(Fftpack, FactorTablesPutTwoFirstThenFoursThenOddFactors) {
  const std::vector<factor_case> cases = {
      {8, {2, 4}},    {12, {4, 3}},    {16, {4, 4}},  {24, {2, 4, 3}},
      {30, {2, 3, 5}}, {49, {7, 7}},   {11, {11}},    {7, {7}},
      {2, {2}},       {4, {4}},        {6, {2, 3}},   {32, {2, 4, 4}},
      {1155, {3, 5, 7, 11}}, {4093, {4093}}, {2048, {2, 4, 4, 4, 4, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    // Through the table of drffti_: integers in the bytes of the doubles
    // from position 2n + 1 on.
    std::vector<double> wsave(2 * static_cast<std::size_t>(c.n) + 15);
    drffti_(&c.n, wsave.data());
    std::vector<int32_t> ifac(2 + c.factors.size());
    std::memcpy(ifac.data(), wsave.data() + 2 * c.n, ifac.size() * sizeof(int32_t));
    EXPECT_EQ(ifac[0], c.n);
    ASSERT_EQ(ifac[1], static_cast<int32_t>(c.factors.size()));
    EXPECT_EQ(std::vector<int32_t>(ifac.begin() + 2, ifac.end()), c.factors);
  }
}

TEST(Fftpack, RealTransformMatchesFftwInPackLayout) {
  for (int n : all_sizes()) {
    SCOPED_TRACE(n);
    const auto x = random_vector(n, 100 + n);
    const auto ours = real_transform(x);
    if (n == 1) {
      EXPECT_EQ(ours, x);  // length 1 is left as it is
      continue;
    }
    EXPECT_LT(rel_err(ours, fftw_pack(x)), fft_tol(n));
  }
}

TEST(Fftpack, LargePrimeLengthKeepsSmallSineSumsToTheirOwnScale) {
  // A prime length from 200 on goes through a convolution.  The sine sums
  // depend on the odd part x_j − x_{p−j} alone and must stay accurate
  // relative to it when the even part is a million times larger.  Both
  // parts are on grids (2^−12, 2^−40) that keep x_j = e_j ± o_j exact.
  for (int p : {211, 257, 1009, 4093}) {
    SCOPED_TRACE(p);
    const auto ue = random_vector(p, 40 + p), uo = random_vector(p, 80 + p);
    std::vector<double> x(p), even(p), odd(p);
    even[0] = x[0] = std::round(ue[0] * 4096.0) / 4096.0;
    for (int j = 1; 2 * j < p; ++j) {
      const double e = std::round(ue[j] * 4096.0) / 4096.0;
      const double o = std::ldexp(std::round(std::ldexp(uo[j], 20)), -40);
      x[j] = e + o;
      x[p - j] = e - o;
      even[j] = even[p - j] = e;
      odd[j] = o;
      odd[p - j] = -o;
    }
    const auto ours = real_transform(x), re = fftw_pack(even), ro = fftw_pack(odd);
    std::vector<double> cos_ours{ours[0]}, cos_ref{re[0]}, sin_ours, sin_ref;
    for (int k = 1; 2 * k < p; ++k) {
      cos_ours.push_back(ours[2 * k - 1]);
      cos_ref.push_back(re[2 * k - 1]);
      sin_ours.push_back(ours[2 * k]);
      sin_ref.push_back(ro[2 * k]);
    }
    EXPECT_LT(rel_err(cos_ours, cos_ref), fft_tol(p));
    EXPECT_LT(rel_err(sin_ours, sin_ref), fft_tol(p));
  }
}

TEST(Fftpack, SineTransformMatchesFftwRodft00) {
  for (int n : all_sizes()) {
    SCOPED_TRACE(n);
    auto wsave = sine_table(n);
    const auto x = random_vector(n, 500 + n);
    EXPECT_LT(rel_err(sine_transform(x, wsave), fftw_dst1(x)), dst_tol(n));
  }
}

TEST(Fftpack, SineTransformWorkedValuesAndInverse) {
  // n = 1 doubles, n = 2 is (√3(a+b), √3(a−b)).
  {
    auto w = sine_table(1);
    EXPECT_EQ(sine_transform({1.5}, w), std::vector<double>({3.0}));
  }
  {
    auto w = sine_table(2);
    const auto y = sine_transform({1.0, 2.0}, w);
    EXPECT_DOUBLE_EQ(y[0], std::sqrt(3.0) * 3.0);
    EXPECT_DOUBLE_EQ(y[1], -std::sqrt(3.0));
  }
  // n = 3: 2·Σ x(k) sin(πjk/4) worked by hand for x = (1, 0, 0): (√2, 2, √2).
  {
    auto w = sine_table(3);
    const auto y = sine_transform({1.0, 0.0, 0.0}, w);
    EXPECT_NEAR(y[0], std::sqrt(2.0), 4 * kEps);
    EXPECT_NEAR(y[1], 2.0, 4 * kEps);
    EXPECT_NEAR(y[2], std::sqrt(2.0), 4 * kEps);
  }
  // Twice gives 2(n+1)·x, with one table serving both transforms.
  for (int n : {1, 2, 3, 4, 5, 6, 10, 17, 63, 64, 1009, 4096}) {
    SCOPED_TRACE(n);
    auto w = sine_table(n);
    const auto x = random_vector(n, 900 + n);
    auto y = sine_transform(sine_transform(x, w), w);
    for (auto& v : y) v /= 2.0 * (n + 1);
    EXPECT_LT(rel_err(y, x), 2 * dst_tol(n));
  }
}

// Lengths whose transform takes the chirp convolution (n + 1 = 401 and 443
// are prime and above the radix where it starts), transformed by several
// threads at once, each with its own table: the chirp tables are shared
// process-wide, each pass brings its own work vectors, so every thread gets
// the result of a transform alone.  Releasing the tables (dst_finalize)
// changes no result: the next transform builds them again.
TEST(Fftpack, ChirpTablesAreSharedByThreadsAndReleasedByFinalize) {
  const std::vector<int32_t> lengths = {400, 442};
  std::vector<std::vector<double>> inputs, alone;
  for (int32_t n : lengths) {
    auto w = sine_table(n);
    inputs.push_back(random_vector(n, 70 + n));
    alone.push_back(sine_transform(inputs.back(), w));
    EXPECT_LT(rel_err(alone.back(), fftw_dst1(inputs.back())), dst_tol(n)) << n;
  }
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < 20; ++round) {
        const std::size_t c = static_cast<std::size_t>((k + round) % 2);
        auto w = sine_table(lengths[c]);
        if (sine_transform(inputs[c], w) != alone[c]) ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);

  symtoep::dst_lib::dst_finalize();
  for (std::size_t c = 0; c < lengths.size(); ++c) {
    auto w = sine_table(lengths[c]);
    EXPECT_EQ(sine_transform(inputs[c], w), alone[c]);
  }
}

}  // namespace
