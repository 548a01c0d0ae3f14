// The real transform in pieces against FFTW's own r2c and c2r, and the same
// bits for every size of team.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <vector>

#include "support/test_support.hpp"
#include "symtoep/common/thread_team.hpp"
#include "symtoep/transforms/dfti.hpp"
#include "symtoep/transforms/split_fft.hpp"

namespace {

using namespace symtoep;
using vec = std::vector<double>;

// FFTW's r2c of x: the m/2 + 1 complex values.
std::vector<std::complex<double>> reference(const vec& x) {
  const int m = static_cast<int>(x.size());
  vec in(x);
  std::vector<std::complex<double>> z(static_cast<std::size_t>(m / 2 + 1));
  fftw_plan p = fftw_plan_dft_r2c_1d(m, in.data(), reinterpret_cast<fftw_complex*>(z.data()),
                                     FFTW_ESTIMATE);
  fftw_execute(p);
  fftw_destroy_plan(p);
  return z;
}

// Lengths split in pieces: powers of two (square and oblong splits), the
// operator's 5-smooth lengths (2·10⁶ for order 10⁶), one with a factor 3;
// and lengths that are not split (too short, or no split of m/2 into
// factors of the pieces' sizes).
TEST(SplitFft, SplitsTheOperatorsLengths) {
  for (index_t m : {262144, 524288, 360000, 393216, 2000000})
    EXPECT_TRUE(split_fft::splits(m)) << m;
  for (index_t m : {131072, 262146, 2 * 262147}) EXPECT_FALSE(split_fft::splits(m)) << m;
}

// Every frequency of the forward transform against FFTW's, at the slot the
// plan puts it; backward(forward(x)) = m·x; teams of 1, 3 and 8 threads
// give every bit the same.
TEST(SplitFft, AgainstFftwAndTheSameBitsForAnyTeam) {
  for (index_t m : {262144, 360000, 393216}) {
    SCOPED_TRACE(m);
    split_fft::plan p;
    ASSERT_TRUE(split_fft::make(p, m));
    EXPECT_EQ(p.N1 * p.N2 * 2, m);
    const vec x = symtoep::testing::random_vector(m, 7, -1.0, 1.0);
    const auto ref = reference(x);
    double scale = 0;
    for (const auto& z : ref) scale = std::max(scale, std::abs(z));
    std::vector<vec> spectra, inverses;
    for (std::int32_t threads : {1, 3, 8}) {
      thread_team team(threads);
      dfti::transform_buffer buf(m);
      std::copy(x.begin(), x.end(), buf.data());
      split_fft::forward(p, team, buf.data());
      spectra.emplace_back(buf.data(), buf.data() + m + 2);
      split_fft::backward(p, team, buf.data());
      inverses.emplace_back(buf.data(), buf.data() + m);
    }
    double worst = 0;
    for (index_t k = 0; k <= m / 2; ++k) {
      const index_t s = split_fft::slot(p, k);
      const std::complex<double> got(spectra[0][2 * s], spectra[0][2 * s + 1]);
      worst = std::max(worst, std::abs(got - ref[static_cast<std::size_t>(k)]));
    }
    EXPECT_LE(worst, 64 * std::log2(double(m)) * 2.220446049250313e-16 * scale);
    double back = 0;
    for (index_t j = 0; j < m; ++j)
      back = std::max(back, std::fabs(inverses[0][j] / double(m) - x[j]));
    EXPECT_LE(back, 64 * std::log2(double(m)) * 2.220446049250313e-16);
    for (std::size_t r = 1; r < spectra.size(); ++r) {
      EXPECT_EQ(spectra[r], spectra[0]);
      EXPECT_EQ(inverses[r], inverses[0]);
    }
  }
}

}  // namespace
