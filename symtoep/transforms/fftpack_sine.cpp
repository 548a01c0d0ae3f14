// The type-I sine transform as a real transform of length n + 1 of a
// folded vector, after the table of sines of kπ/(n+1).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "symtoep/transforms/fftpack.hpp"
#include "symtoep/transforms/fftpack_detail.hpp"

namespace symtoep::fftpack {

using namespace detail;

void dsinti(const std::int32_t* n, double* wsave) {
  // The real transform has length n + 1, which must be a 32-bit integer.
  if (*n <= 1 || *n == INT32_MAX) return;
  const index_t nn = *n;
  const index_t ns2 = nn / 2;
  const double dt = PI / static_cast<double>(nn + 1);
  for (index_t k = 1; k <= ns2; ++k) wsave[k - 1] = 2.0 * std::sin(static_cast<double>(k) * dt);
  const std::int32_t np1 = *n + 1;
  drffti(&np1, wsave + ns2);
}

// The sine transform of length n is read off a real transform of length
// n + 1 of a folded vector: the pairs x(k+1), x(n+1−k) are combined with the
// weights 2 sin(kπ/(n+1)) so that the real transform's imaginary parts and
// running sums of its real parts give the result.
void dsint(const std::int32_t* n_, double* x, double* wsave) {
  if (*n_ <= 0 || *n_ == INT32_MAX) return;
  dsint_scratch(*n_, x, wsave, wsave + *n_ / 2);
}

void detail::dsint_scratch(std::int32_t n_, double* x, const double* wsave, double* ch) {
  const index_t n = n_;
  if (n <= 0 || n == INT32_MAX) return;
  if (n == 1) {
    x[0] = 2.0 * x[0];
    return;
  }
  if (n == 2) {
    const double a = x[0], b = x[1];
    x[0] = SQRT3 * (a + b);
    x[1] = SQRT3 * (a - b);
    return;
  }
  // 1-based positions below: X(j) is x[j − 1].
  auto X = [x](index_t j) -> double& { return x[j - 1]; };
  const index_t ns2 = n / 2;
  double h = X(1);
  X(1) = 0.0;
  for (index_t k = 1; k <= ns2; ++k) {
    const index_t kc = n + 1 - k;
    const double t1 = h - X(kc);
    const double t2 = wsave[k - 1] * (h + X(kc));
    h = X(k + 1);
    X(k + 1) = t1 + t2;
    X(kc + 1) = t2 - t1;
  }
  if (n % 2 == 1) X(ns2 + 2) = 4.0 * h;
  // The real transform of length n + 1 (drfftf on wsave + ns2, with its
  // scratch in ch): twiddles after n + 1 doubles, then the factor table.
  const std::int32_t np1 = n_ + 1;
  const double* rw = wsave + ns2;
  std::int32_t ifac[64];
  std::memcpy(ifac, rw + 2 * (n + 1), 2 * sizeof(std::int32_t));
  std::memcpy(ifac, rw + 2 * (n + 1), static_cast<std::size_t>(ifac[1] + 2) * sizeof(std::int32_t));
  drftf1(&np1, x, ch, rw + (n + 1), ifac);
  X(1) = 0.5 * X(1);
  for (index_t i = 3; i <= n; i += 2) {
    const double old_i = X(i);
    X(i) = X(i - 1) + X(i - 2);
    X(i - 1) = -old_i;
  }
  if (n % 2 == 0) X(n) = -X(n + 1);
}

// The points are X(1) … X(N), N = n + 2, with X(1) = X(N) = 0; the real
// transform of length N − 1 = n + 1 of the folded vector gives the even
// outputs directly and the odd ones as running differences of its
// imaginary parts, started from c1 = Σ X(K)·2cos((K−1)π/(N−1))·(…).
void detail::dcost_scratch(std::int32_t n_, double* x, const double* wsave, double* ch) {
  const index_t n = n_;
  if (n <= 0 || n >= INT32_MAX - 1) return;
  const index_t big = n + 2;  // N
  auto X = [x](index_t j) -> double& { return x[j - 1]; };
  if (n == 1) {
    // N = 3: X(2)·2cos(jπ/2) for j = 0, 1, 2.
    const double v = X(2);
    X(1) = 2.0 * v;
    X(2) = 0.0;
    X(3) = -2.0 * v;
    return;
  }
  const index_t ns2 = big / 2;
  const double dt = PI / static_cast<double>(n + 1);
  double c1 = X(1) - X(big);
  X(1) = X(1) + X(big);
  for (index_t k = 2; k <= ns2; ++k) {
    const index_t kc = big + 1 - k;
    const double t1 = X(k) + X(kc);
    double t2 = X(k) - X(kc);
    c1 = c1 + 2.0 * std::cos(static_cast<double>(k - 1) * dt) * t2;
    t2 = wsave[k - 2] * t2;  // 2 sin((k − 1)π/(n + 1))
    X(k) = t1 - t2;
    X(kc) = t1 + t2;
  }
  if (big % 2 != 0) X(ns2 + 1) = X(ns2 + 1) + X(ns2 + 1);
  const std::int32_t np1 = n_ + 1;
  const double* rw = wsave + n / 2;
  std::int32_t ifac[64];
  std::memcpy(ifac, rw + 2 * (n + 1), 2 * sizeof(std::int32_t));
  std::memcpy(ifac, rw + 2 * (n + 1), static_cast<std::size_t>(ifac[1] + 2) * sizeof(std::int32_t));
  drftf1(&np1, x, ch, rw + (n + 1), ifac);
  double xim2 = X(2);
  X(2) = c1;
  for (index_t i = 4; i <= big; i += 2) {
    const double xi = X(i);
    X(i) = X(i - 2) - X(i - 1);
    X(i - 1) = xim2;
    xim2 = xi;
  }
  if (big % 2 != 0) X(big) = xim2;
}

}  // namespace symtoep::fftpack
