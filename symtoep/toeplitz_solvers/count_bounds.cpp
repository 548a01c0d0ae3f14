#include "symtoep/toeplitz_solvers/count_bounds.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace symtoep::toeplitz_detail {

namespace {

// An exact sum of doubles: the integer multiple of 2⁻¹⁰⁷⁴ it is, in chunks
// of 32 bits held in 64-bit limbs, so that up to 2³⁰ terms add without a
// carry.  A finite double is m·2^(p − 1074) with m < 2⁵³ and 0 ≤ p ≤ 2045:
// three chunks from limb p/32 on.  The sum of 2³⁰ terms of 2¹⁰²⁴ needs
// 1074 + 1024 + 30 bits: 67 limbs, and one for the sign.
class exact_sum {
 public:
  void add(double x, bool negate) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int p = 0;
    if (biased != 0) {
      m |= std::uint64_t{1} << 52;
      p = biased - 1;
    }
    const bool minus = ((bits >> 63) != 0) != negate;
    const unsigned __int128 v = static_cast<unsigned __int128>(m) << (p % 32);
    const int q = p / 32;
    for (int c = 0; c < 3; ++c) {
      const auto chunk = static_cast<std::int64_t>((v >> (32 * c)) & 0xffffffffu);
      limb_[q + c] += minus ? -chunk : chunk;
    }
    if (++terms_ == (1 << 30)) {
      carry(limb_);
      terms_ = 0;
    }
  }
  // −1, 0 or 1.
  int sign() const noexcept {
    std::int64_t l[limbs];
    std::copy(limb_, limb_ + limbs, l);
    carry(l);
    if (l[limbs - 1] != 0) return l[limbs - 1] < 0 ? -1 : 1;
    for (int i = 0; i < limbs - 1; ++i)
      if (l[i] != 0) return 1;
    return 0;
  }

 private:
  static constexpr int limbs = 68;
  // Every limb but the last into [0, 2³²); the last keeps the sign.
  static void carry(std::int64_t* l) noexcept {
    for (int i = 0; i < limbs - 1; ++i) {
      const std::int64_t c = l[i] >> 32;  // floor division
      l[i] -= c * (std::int64_t{1} << 32);
      l[i + 1] += c;
    }
  }
  std::int64_t limb_[limbs] = {};
  int terms_ = 0;
};

// Whether every off-diagonal row sum R(i) of |T| satisfies R(i) ≤ c, c the
// exact value of x − y (the bound is met: all R(i) + y − x ≤ 0), rows slid
// as in the floating-point sums below.
bool every_row_within(cdvec t, double x, double y) noexcept {
  const index_t n = t.size();
  exact_sum a;
  for (index_t k = 1; k < n; ++k) a.add(std::fabs(t[k]), false);
  a.add(y, false);
  a.add(x, true);
  if (a.sign() > 0) return false;
  // R(i+1) = R(i) + |t(i+1)| − |t(n−i+1)| (1-based); rows beyond the middle
  // repeat earlier ones (T is persymmetric).
  for (index_t i = 1; i <= (n + 1) / 2; ++i) {
    a.add(std::fabs(t[i]), false);
    a.add(std::fabs(t[n - i]), true);
    if (a.sign() > 0) return false;
  }
  return true;
}

}  // namespace

std::optional<std::int32_t> count_by_bounds(cdvec t, double sigma) noexcept {
  const index_t n = t.size();
  if (n < 1) return std::nullopt;
  const double t1 = t[0];
  // The largest off-diagonal row sum, and a bound on its rounding error:
  // each row sum is at most 3n additions of numbers no larger than ν.
  double row = 0.0, nu = std::fabs(t1);
  for (index_t k = 1; k < n; ++k) {
    row += std::fabs(t[k]);
    nu += std::fabs(t[k]);
  }
  double widest = row;
  for (index_t i = 1; i <= (n + 1) / 2; ++i) {
    row = row + std::fabs(t[i]) - std::fabs(t[n - i]);
    widest = std::max(widest, row);
  }
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const double slack = 4.0 * static_cast<double>(n + 4) * eps * nu;
  // σ against t(1) − R: c = t(1) − σ, the bound met when R ≤ c; then σ
  // against t(1) + R: c = σ − t(1).
  const struct {
    double x, y;
    std::int32_t count;
  } sides[2] = {{t1, sigma, 0}, {sigma, t1, static_cast<std::int32_t>(n)}};
  for (const auto& side : sides) {
    const double c = side.x - side.y;
    const double fuzz = slack + 2.0 * eps * std::fabs(c);
    if (c - widest > fuzz) return side.count;  // NaN comparisons are false
    if (widest - c > fuzz) continue;           // some row is clearly wider
    if (every_row_within(t, side.x, side.y)) return side.count;
  }
  return std::nullopt;
}

}  // namespace symtoep::toeplitz_detail
