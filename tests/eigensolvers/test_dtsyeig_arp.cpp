// dtsyeig_arp: the persistent parameter block after one and after two
// calls, the converged count, the untouched arguments, the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/eigensolvers/eigen_toep.hpp"
#include "symtoep/utilities/matrices.hpp"

namespace {

using namespace symtoep;
using namespace symtoep::testing;
using vec = std::vector<double>;
using ivec = std::vector<std::int32_t>;

ivec block() { return ivec(eigen_toep::IPARAM, eigen_toep::IPARAM + 11); }
std::string which() { return std::string(eigen_toep::WHICH, 2); }

TEST(DtsyeigArp, ParameterBlockAfterOneAndTwoCalls) {
  EXPECT_EQ(block(), ivec(11, 0)) << "zero at load";
  EXPECT_EQ(which(), std::string(2, '\0'));

  const vec t = matrices::family("kms:40:0.5");
  vec vecs(40 * 5, 7.0), vals(5, 7.0);
  std::int32_t n_autov = 7, nconv = 7;
  // The missing-end markers are plain numbers here (midpoint 0).
  const std::string out = capture_stdout([&] {
    eigen_toep::dtsyeig_arp(40, t, eigen_toep::no_lower_end, eigen_toep::no_upper_end,
                            dmat(vecs, 40, 5), vals, n_autov, nconv);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(nconv, 0);
  EXPECT_EQ(block(), (ivec{1, 0, 40, 0, 0, 0, 3, 0, 0, 0, 0}));  // maxit defaults to n
  EXPECT_EQ(which(), "LM");
  EXPECT_EQ(vecs, vec(40 * 5, 7.0));
  EXPECT_EQ(vals, vec(5, 7.0));
  EXPECT_EQ(n_autov, 7);

  // A second call with another limit: the block is as the second call set
  // it; a larger ncv than n is accepted (only workspace sizes).
  nconv = 7;
  eigen_toep::dtsyeig_arp(40, t, 0.5, 1.5, dmat(vecs, 40, 5), vals, n_autov, nconv, 1e-10, 60,
                          17);
  EXPECT_EQ(nconv, 0);
  EXPECT_EQ(block(), (ivec{1, 0, 17, 0, 0, 0, 3, 0, 0, 0, 0}));
  EXPECT_EQ(which(), "LM");

  // Refusals change nothing, the block included.
  for (const auto& [nn, len, ncv] : {std::tuple{3, 40, 5}, std::tuple{40, 39, 5},
                                     std::tuple{40, 40, 0}}) {
    nconv = 7;
    const std::string line = capture_stdout([&] {
      eigen_toep::dtsyeig_arp(nn, cdvec(t.data(), len), 0.0, 1.0, dmat(vecs, 40, 5), vals,
                              n_autov, nconv, std::nullopt, ncv, 99);
    });
    EXPECT_EQ(line, " dtsyeig_arp error: Dimension error.\n");
    EXPECT_EQ(nconv, 7);
    EXPECT_EQ(block(), (ivec{1, 0, 17, 0, 0, 0, 3, 0, 0, 0, 0}));
  }
}

}  // namespace
