// Symmetric Toeplitz product by circulant embedding against the dense
// product, and the messages of the non-symmetric and mis-sized calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/toeplitz_products/conv_lib.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using conv_lib::conv;
using vec = std::vector<double>;

TEST(Conv, MatchesDenseProduct) {
  // Orders at and around the powers of two of the embedding (e = 2, 4, 8,
  // 16, …) and larger random ones.
  for (index_t n : {1, 2, 3, 4, 5, 8, 9, 16, 17, 33, 100, 257, 1000}) {
    SCOPED_TRACE(n);
    const vec t = random_vector(n, 10 + n), x = random_vector(n, 20 + n);
    const vec ref = dense_matvec(dense_toeplitz(cdvec(t)), n, x);
    vec y(n, 0.0);
    conv(cdvec(t), cdvec(x), y);
    EXPECT_LT(rel_err(y, ref), 20.0 * std::numeric_limits<double>::epsilon() *
                                   std::log2(double(4 * n)));
  }
  vec y1(1);
  conv(vec{3.0}, vec{-2.0}, y1);
  EXPECT_NEAR(y1[0], -6.0, 1e-15);
}

TEST(Conv, LeadingEntriesAndStridedViews) {
  const index_t n = 13;
  const vec t = random_vector(n, 1), x = random_vector(n, 2);
  const vec ref = dense_matvec(dense_toeplitz(cdvec(t)), n, x);
  vec y(5, 0.0);  // m < n: only the leading entries
  conv(cdvec(t), cdvec(x), y);
  for (index_t i = 0; i < 5; ++i) EXPECT_NEAR(y[i], ref[i], 1e-14);

  vec xs(2 * n, 0.0), ys(3 * n, -1.0), trev(t.rbegin(), t.rend());
  for (index_t i = 0; i < n; ++i) xs[2 * i] = x[i];
  conv(cdvec(trev).reversed(), cdvec(xs.data(), n, 2), dvec(ys.data(), n, 3));
  for (index_t i = 0; i < n; ++i) EXPECT_NEAR(ys[3 * i], ref[i], 1e-14);
  EXPECT_EQ(ys[1], -1.0);

  vec empty;
  conv(cdvec(empty), cdvec(empty), empty);  // order 0: nothing to do
}

TEST(Conv, RowArgumentAndBadSizesOnlyWriteALine) {
  const vec t = random_vector(6, 3), x = random_vector(6, 4), row = random_vector(6, 5);
  vec y(6, 7.0);
  EXPECT_EQ(capture_stdout([&] { conv(cdvec(t), cdvec(x), y, cdvec(row)); }),
            " conv: Non symmetric convolution still not implemented\n");
  EXPECT_EQ(y, vec(6, 7.0));

  const vec row5(5, 1.0);
  vec y5(5, 7.0);
  EXPECT_EQ(capture_stdout([&] { conv(cdvec(t), cdvec(x), y, cdvec(row5)); }),
            " conv: Dimensions error\n");
  EXPECT_EQ(capture_stdout([&] { conv(cdvec(t), cdvec(x), y5, cdvec(row)); }),
            " conv: Dimensions error\n");
  EXPECT_EQ(y, vec(6, 7.0));
  EXPECT_EQ(y5, vec(5, 7.0));

  // Symmetric case: x too short or y too long would read or write past T·x.
  const vec x5(5, 1.0);
  vec y7(7, 7.0);
  EXPECT_EQ(capture_stdout([&] { conv(cdvec(t), cdvec(x5), y); }), " conv: Dimensions error\n");
  EXPECT_EQ(capture_stdout([&] { conv(cdvec(t), cdvec(x), y7); }), " conv: Dimensions error\n");
  EXPECT_EQ(y, vec(6, 7.0));
  EXPECT_EQ(y7, vec(7, 7.0));
}

}  // namespace
