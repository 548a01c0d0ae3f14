// Merge ranking over the three key types: worked cases, stability, NaN keys,
// the lengths that reach every tail of the passes, and agreement with a
// stable sort on random keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "symtoep/utilities/m_mrgrnk.hpp"

namespace {

using namespace symtoep;
using ivec = std::vector<std::int32_t>;

// One entry per key type, so that every table runs through all three.
ivec rank_as(char type, const std::vector<double>& keys, index_t nranks, std::int32_t fill = -9) {
  ivec ranks(static_cast<std::size_t>(nranks), fill);
  if (type == 'd') {
    m_mrgrnk::d_mrgrnk(keys, ranks);
  } else if (type == 'r') {
    std::vector<float> k(keys.begin(), keys.end());
    m_mrgrnk::r_mrgrnk(k, ranks);
  } else {
    std::vector<std::int32_t> k(keys.begin(), keys.end());
    m_mrgrnk::i_mrgrnk(k, ranks);
  }
  return ranks;
}

// The 1-based ranking a stable sort gives.
ivec stable_ranks(const std::vector<double>& keys) {
  ivec r(keys.size());
  std::iota(r.begin(), r.end(), 1);
  std::stable_sort(r.begin(), r.end(), [&](std::int32_t p, std::int32_t q) {
    return keys[static_cast<std::size_t>(p - 1)] < keys[static_cast<std::size_t>(q - 1)];
  });
  return r;
}

class Ranking : public ::testing::TestWithParam<char> {};

TEST_P(Ranking, WorkedCases) {
  struct worked {
    std::vector<double> keys;
    index_t nranks;
    ivec want;  // the whole ranks array after the call (-9: untouched)
  };
  const std::vector<worked> cases = {
      {{}, 3, {-9, -9, -9}},
      {{5}, 1, {1}},
      {{3, 1, 2}, 3, {2, 3, 1}},
      {{2, 1, 2, 1}, 4, {2, 4, 1, 3}},
      {{7, 7, 7, 7, 7}, 5, {1, 2, 3, 4, 5}},
      {{-3, -1, 0, 2, 4, 8}, 6, {1, 2, 3, 4, 5, 6}},
      {{9, 8, 7, 6, 5, 4, 3}, 7, {7, 6, 5, 4, 3, 2, 1}},
      // ranks shorter than the keys: only the leading keys are ranked
      {{4, 3, 2, 1, 0}, 3, {3, 2, 1}},
      // ranks longer than the keys: the tail is left alone
      {{2, 1}, 4, {2, 1, -9, -9}},
      {{3}, 2, {1, -9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    EXPECT_EQ(rank_as(GetParam(), c.keys, c.nranks), c.want);
  }
}

// Random keys with many ties, at every length up to 40 and a few long ones,
// against a stable sort: this reaches each tail of the first pass (groups
// of one, two and three) and unpaired last runs of the later passes.
TEST_P(Ranking, AgreesWithStableSortOnRandomKeys) {
  std::mt19937_64 gen(7);
  std::vector<index_t> lengths;
  for (index_t m = 1; m <= 40; ++m) lengths.push_back(m);
  for (index_t m : {63, 64, 65, 127, 1000, 1025}) lengths.push_back(m);
  for (index_t m : lengths) {
    for (int spread : {3, 1000}) {  // few distinct keys (ties) and mostly distinct ones
      std::uniform_int_distribution<int> u(-spread, spread);
      std::vector<double> keys(static_cast<std::size_t>(m));
      for (auto& k : keys) k = u(gen);
      ASSERT_EQ(rank_as(GetParam(), keys, m), stable_ranks(keys)) << "m " << m;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KeyTypes, Ranking, ::testing::Values('d', 'r', 'i'));

// A NaN compares as not smaller than anything: the result is a permutation,
// no NaN moves ahead of a key that stood to its left, and the numbers
// before the first NaN come out in their stable order ahead of it.
TEST(RankingNaN, NaNsStayBehindEveryKeyToTheirLeft) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937_64 gen(11);
  for (index_t m : {2, 3, 5, 6, 7, 9, 17, 33, 200}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::uniform_real_distribution<double> u(0.0, 1.0);
      std::vector<double> keys(static_cast<std::size_t>(m));
      for (auto& k : keys) k = u(gen) < 0.2 ? nan : std::floor(10 * u(gen));
      const ivec r = rank_as('d', keys, m);
      ivec sorted = r;
      std::sort(sorted.begin(), sorted.end());
      ivec ident(static_cast<std::size_t>(m));
      std::iota(ident.begin(), ident.end(), 1);
      ASSERT_EQ(sorted, ident);
      std::vector<index_t> pos(static_cast<std::size_t>(m) + 1);
      for (index_t k = 0; k < m; ++k) pos[static_cast<std::size_t>(r[k])] = k;
      for (index_t p = 1; p <= m; ++p) {
        if (!std::isnan(keys[static_cast<std::size_t>(p - 1)])) continue;
        for (index_t q = 1; q < p; ++q)
          ASSERT_LT(pos[static_cast<std::size_t>(q)], pos[static_cast<std::size_t>(p)])
              << "m " << m << ": NaN at " << p << " passed key " << q;
      }
    }
  }
  // Worked: a NaN in front stays in front; one at the end stays last.
  EXPECT_EQ(rank_as('d', {nan, 1, 0}, 3), (ivec{1, 3, 2}));
  EXPECT_EQ(rank_as('d', {1, 0, nan}, 3), (ivec{2, 1, 3}));
  EXPECT_EQ(rank_as('r', {2, 1, nan, 0}, 4), (ivec{2, 1, 3, 4}));
}

TEST(RankingViews, StridedKeysAndRanks) {
  // Keys read backwards through a negative stride, ranks written every
  // other entry.
  std::vector<double> store = {5, 1, 4, 2, 3};
  const cdvec keys = cdvec(store.data(), 5).reversed();  // 3 2 4 1 5
  ivec out(10, 0);
  m_mrgrnk::d_mrgrnk(keys, vec_view<std::int32_t>(out.data(), 5, 2));
  EXPECT_EQ(out, (ivec{4, 0, 2, 0, 1, 0, 3, 0, 5, 0}));
}

}  // namespace
