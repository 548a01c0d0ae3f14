// Internal: what the pass units of the real FFT share — the constants, the
// index views of a pass's input and output arrays, and the twiddle of a
// complex pair.
#pragma once

#include <cstdint>

#include "symtoep/common/types.hpp"

namespace symtoep::fftpack::detail {

constexpr double TPI = 6.283185307179586;
constexpr double PI = 3.141592653589793;
constexpr double SQRT3 = 1.7320508075688772;
constexpr double TAUI = 0.8660254037844386;   // √3/2 = sin 120°
constexpr double HSQT2 = 0.7071067811865476;  // √2/2
constexpr double TR11 = 0.30901699437494745;  // cos 72°
constexpr double TR12 = -0.8090169943749475;  // cos 144°
constexpr double TI11 = 0.9510565162951535;   // sin 72°
constexpr double TI12 = 0.5877852522924731;   // sin 144°
constexpr std::int32_t NTRYH[4] = {4, 2, 3, 5};

// Input of a pass: cc(i, k, j) of an (ido, l1, p) array, indices from 1.
struct in_view {
  const double* a;
  index_t ido, l1;
  const double& operator()(index_t i, index_t k, index_t j) const {
    return a[(i - 1) + ido * ((k - 1) + l1 * (j - 1))];
  }
};

// Output of a pass: ch(i, j, k) of an (ido, p, l1) array, indices from 1.
struct out_view {
  double* a;
  index_t ido, p;
  double& operator()(index_t i, index_t j, index_t k) const {
    return a[(i - 1) + ido * ((j - 1) + p * (k - 1))];
  }
};

// Z = ω^{jm}·X for the pair at rows i−1, i, from wa slice j: the slice
// holds cos θ, sin θ at (1-based) positions i−2, i−1.
inline void twiddle(const double* wa, index_t i, double re, double im, double& zr,
                    double& zi) {
  const double wc = wa[i - 3];
  const double ws = wa[i - 2];
  zr = wc * re + ws * im;
  zi = wc * im - ws * re;
}

// dsint with the real transform's scratch (n + 1 doubles) in `ch` instead
// of in wsave: wsave is then only read, and threads with scratch of their
// own may share one table.  x holds n + 1 doubles (the last is scratch).
void dsint_scratch(std::int32_t n, double* x, const double* wsave, double* ch);

// The cosine sums y(j) = 2·Σ_{k=1..n} x(k)·cos(π·j·k/(n+1)), j = 1 … n, with
// the table of dsinti(n): the type-I cosine transform of the n + 2 points
// (0, x(1), …, x(n), 0) read off the same real transform of length n + 1,
// its pairs folded with the weights 2 sin(kπ/(n+1)) of the table and
// 2 cos(kπ/(n+1)).  x holds n + 2 doubles: x[0] = 0, x(k) at x[k],
// x[n + 1] = 0 on entry; y(j) at x[j] on return.  ch: n + 1 doubles.
void dcost_scratch(std::int32_t n, double* x, const double* wsave, double* ch);

}  // namespace symtoep::fftpack::detail
