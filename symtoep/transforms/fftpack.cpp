// Mixed-radix forward real FFT and the type-I sine transform built on it.
//
// Why this method: the sine transform is the hot transform of the Toeplitz
// solvers and must run without any outside component, in O(n log n) for
// every length.  A table prepared once per length (factors, twiddles)
// makes each transform a sequence of in-place passes, one per factor; small
// radices 4, 2, 3, 5 get dedicated butterflies and any other odd factor a
// general pass (for large prime factors a chirp convolution), so every
// length costs O(n log n).
//
// The pass of radix p.  Its input holds, per group k, p interleaved
// transforms X_0 … X_{p-1} of length ido in pack layout; its output is the
// pack layout of the transform of length M = p·ido
//     Y(m + q·ido) = Σ_j ω_p^{jq} · Z_j(m),   Z_j(m) = ω_M^{jm} · X_j(m),
// for m = 0 … ido−1, q = 0 … p−1.  Only Y(r) with r ≤ M/2 is stored; the
// value of an r beyond M/2 is kept as the conjugate at M − r.  With
// i = 2m + 1 (the pair of m sits at rows i−1, i of a column) and
// ic = ido + 2 − i, that places, in the output column block ch(·, ·, k):
//     A_q, 2q < p      at rows i−1, i   of column 2q + 1
//     A_q, 2q ≥ p      conjugated at rows ic−1, ic of column 2(p − q)
// and for m = 0 (real X_j(0)): A_0 at ch(1, 1, k), Re A_q at ch(ido, 2q, k),
// Im A_q at ch(1, 2q + 1, k), and for even p the real A_{p/2} at
// ch(ido, p, k).  An even ido (radix 2 and 4 only) adds the real entry
// m = ido/2, whose twiddle is e^{−iπj/p}.
#include "symtoep/transforms/fftpack.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "symtoep/common/types.hpp"

namespace {

using symtoep::index_t;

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

// The pass table of an odd radix: cos and sin of l·2π/p for l = 0 … p−1,
// from cos and sin of TPI/p by the angle-addition recurrence.  Start and
// recurrence are in extended precision: a rotation whose modulus is off by
// ε (as the pair of rounded doubles is) scales its l-th power by 1 + l·ε,
// which at p ≈ 4000 costs three digits.
class root_table {
 public:
  explicit root_table(index_t p) : p_(p) {
    if (p <= kStack) {
      c_ = stack_;
      s_ = stack_ + kStack;
    } else {
      heap_.reset(new (std::nothrow) double[2 * static_cast<std::size_t>(p)]);
      if (!heap_) return;  // direct sine and cosine below
      c_ = heap_.get();
      s_ = heap_.get() + p;
    }
    const long double angle = static_cast<long double>(TPI) / static_cast<long double>(p);
    const long double dc = std::cos(angle);
    const long double ds = std::sin(angle);
    long double cr = 1.0L, sr = 0.0L;
    for (index_t l = 0; l < p; ++l) {
      c_[l] = static_cast<double>(cr);
      s_[l] = static_cast<double>(sr);
      const long double cn = cr * dc - sr * ds;
      sr = cr * ds + sr * dc;
      cr = cn;
    }
  }
  void get(index_t l, double& c, double& s) const {
    if (c_ != nullptr) {
      c = c_[l];
      s = s_[l];
    } else {
      const double a = (TPI / static_cast<double>(p_)) * static_cast<double>(l);
      c = std::cos(a);
      s = std::sin(a);
    }
  }

 private:
  static constexpr index_t kStack = 64;
  index_t p_;
  double stack_[2 * kStack];
  std::unique_ptr<double[]> heap_;
  double* c_ = nullptr;
  double* s_ = nullptr;
};

// Large odd radices.  The direct pass costs p² per group, so a length
// whose factor p is a large prime (n + 1 = 65537 for the sine transform of
// length 65536) would cost O(n·p).  From p = kChirpMin on, the p-point DFT
// of each group is computed as a convolution instead (jq = (j² + q² −
// (q−j)²)/2):
//     A_q = c_q · Σ_j (Z_j·c_j)·conj(c_{q−j}),   c_j = e^{−iπ j²/p},
// with the convolution done by complex FFTs of a power-of-two length
// (about 2p; for a real input, about p: see chirp_dft), so the pass costs
// O(p log p) per group and every length stays O(n log n).
//
// The convolution's transforms are radix-4: decimation in frequency
// forward (natural order in, bit-reversed out) and its adjoint, decimation
// in time with conjugated twiddles, back (bit-reversed in, natural out).
// The pointwise products do not care about the order, so there is no
// reordering pass; the kernels are kept in the same order.  Real and
// imaginary parts sit in separate arrays and every stage reads its own
// contiguous twiddle table, so the butterflies run on packed doubles;
// blocks above kBlock points are split depth-first, so that the stages
// below run in cache.
constexpr index_t kChirpMin = 200;
constexpr index_t kBlock = 2048;
// Arrays whose starts are a power of two apart compete for the same cache
// sets; the twiddle arrays and the re, im vectors are set off by a few
// cache lines (in doubles).
constexpr index_t kSkew = 8;

// e^{−2πi t/N} for 0 ≤ t < N.  The angle is reduced in integers to at most
// π/4 before its cosine and sine are taken: every root is correct to about
// an ulp, and none comes from a recurrence.
void unit_root(index_t t, index_t N, double& c, double& s) {
  const bool upper = 2 * t > N;
  if (upper) t = N - t;  // θ = 2πt/N ≤ π; the root is then e^{+iθ}
  const double u = PI / (2.0 * static_cast<double>(N));
  const index_t k = 4 * t;  // θ = u·k; π/4, π/2, 3π/4, π at k = N/2, N, 3N/2, 2N
  double cs, sn;
  if (2 * k <= N) {
    const double a = u * static_cast<double>(k);
    cs = std::cos(a);
    sn = std::sin(a);
  } else if (k <= N) {  // θ = π/2 − a
    const double a = u * static_cast<double>(N - k);
    cs = std::sin(a);
    sn = std::cos(a);
  } else if (2 * k <= 3 * N) {  // θ = π/2 + a
    const double a = u * static_cast<double>(k - N);
    cs = -std::sin(a);
    sn = std::cos(a);
  } else {  // θ = π − a
    const double a = u * static_cast<double>(2 * N - k);
    cs = -std::cos(a);
    sn = std::sin(a);
  }
  c = cs;
  s = upper ? sn : -sn;
}

struct cplx {
  double re, im;
};
inline cplx mul(cplx a, cplx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline cplx mul_conj(cplx a, cplx w) {
  return {a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im};
}

// A radix-4 stage works on blocks of 4m points, a_r at positions r·m + j
// (j < m).  Its twiddles ω^j, ω^{2j}, ω^{3j}, ω = e^{−2πi/4m}, are six
// arrays of m, m + kSkew apart: re and im of ω^j, then of ω^{2j}, then of
// ω^{3j}.  Forward, the sub-transforms of the outputs ≡ 0, 2, 1, 3 (mod 4)
// go to positions 0, 1, 2, 3 (two radix-2 stages in one); back, the
// adjoint: conjugated twiddles, then the inverse butterfly.
//
// The butterflies without twiddles, in place.
inline void forward_butterfly(cplx& a0, cplx& a1, cplx& a2, cplx& a3) {
  const cplx t0{a0.re + a2.re, a0.im + a2.im}, t1{a0.re - a2.re, a0.im - a2.im};
  const cplx t2{a1.re + a3.re, a1.im + a3.im}, t3{a1.re - a3.re, a1.im - a3.im};
  a0 = {t0.re + t2.re, t0.im + t2.im};
  a1 = {t0.re - t2.re, t0.im - t2.im};  // ≡ 2
  a2 = {t1.re + t3.im, t1.im - t3.re};  // ≡ 1: t1 − i·t3
  a3 = {t1.re - t3.im, t1.im + t3.re};  // ≡ 3: t1 + i·t3
}
inline void inverse_butterfly(cplx& a0, cplx& a1, cplx& a2, cplx& a3) {
  const cplx s0{a0.re + a1.re, a0.im + a1.im}, s1{a0.re - a1.re, a0.im - a1.im};
  const cplx s2{a2.re + a3.re, a2.im + a3.im}, s3{a2.re - a3.re, a2.im - a3.im};
  a0 = {s0.re + s2.re, s0.im + s2.im};
  a2 = {s0.re - s2.re, s0.im - s2.im};
  a1 = {s1.re - s3.im, s1.im + s3.re};  // s1 + i·s3
  a3 = {s1.re + s3.im, s1.im - s3.re};  // s1 − i·s3
}

enum class stage {
  forward,
  forward_half_zero,  // a_2 = a_3 = 0, not read
  inverse,
  inverse_first_half,     // only the results at positions 0 and 1
  inverse_first_quarter,  // only the result at position 0
};

// The butterflies for j in [begin, end).  Quarters and twiddle arrays come
// as separate restrict pointers so that the loop is compiled to packed
// arithmetic without run-time overlap checks.
template <stage S>
void radix4_loop(index_t begin, index_t end, double* __restrict r0, double* __restrict r1,
                 double* __restrict r2, double* __restrict r3, double* __restrict i0,
                 double* __restrict i1, double* __restrict i2, double* __restrict i3,
                 const double* __restrict w1r, const double* __restrict w1i,
                 const double* __restrict w2r, const double* __restrict w2i,
                 const double* __restrict w3r, const double* __restrict w3i) {
  for (index_t j = begin; j < end; ++j) {
    const cplx w1{w1r[j], w1i[j]}, w2{w2r[j], w2i[j]}, w3{w3r[j], w3i[j]};
    if constexpr (S == stage::forward || S == stage::forward_half_zero) {
      cplx a0{r0[j], i0[j]}, a1{r1[j], i1[j]}, a2{0.0, 0.0}, a3{0.0, 0.0};
      if constexpr (S == stage::forward) a2 = {r2[j], i2[j]}, a3 = {r3[j], i3[j]};
      forward_butterfly(a0, a1, a2, a3);
      a1 = mul(a1, w2);
      a2 = mul(a2, w1);
      a3 = mul(a3, w3);
      r0[j] = a0.re, i0[j] = a0.im;
      r1[j] = a1.re, i1[j] = a1.im;
      r2[j] = a2.re, i2[j] = a2.im;
      r3[j] = a3.re, i3[j] = a3.im;
    } else {
      cplx a0{r0[j], i0[j]};
      cplx a1 = mul_conj({r1[j], i1[j]}, w2);
      cplx a2 = mul_conj({r2[j], i2[j]}, w1);
      cplx a3 = mul_conj({r3[j], i3[j]}, w3);
      inverse_butterfly(a0, a1, a2, a3);
      r0[j] = a0.re, i0[j] = a0.im;
      if constexpr (S != stage::inverse_first_quarter) r1[j] = a1.re, i1[j] = a1.im;
      if constexpr (S == stage::inverse) {
        r2[j] = a2.re, i2[j] = a2.im;
        r3[j] = a3.re, i3[j] = a3.im;
      }
    }
  }
}

// One stage on the block of 4m points at re, im, for j in [begin, end).
template <stage S>
void radix4(double* re, double* im, index_t m, const double* w, index_t begin, index_t end) {
  const index_t s = m + kSkew;
  radix4_loop<S>(begin, end, re, re + m, re + 2 * m, re + 3 * m, im, im + m, im + 2 * m, im + 3 * m,
                 w, w + s, w + 2 * s, w + 3 * s, w + 4 * s, w + 5 * s);
}
template <stage S>
void radix4(double* re, double* im, index_t m, const double* w) {
  radix4<S>(re, im, m, w, 0, m);
}

// The twiddle-free last stage on consecutive groups of 4 (or 2) points,
// forward or back.
template <bool Forward>
void leaf(double* __restrict re, double* __restrict im, index_t n, index_t len) {
  if (len == 2) {
    for (index_t b = 0; b < n; b += 2) {
      const double ar = re[b], ai = im[b];
      re[b] = ar + re[b + 1];
      im[b] = ai + im[b + 1];
      re[b + 1] = ar - re[b + 1];
      im[b + 1] = ai - im[b + 1];
    }
    return;
  }
  for (index_t b = 0; b < n; b += 4) {
    cplx a0{re[b], im[b]}, a1{re[b + 1], im[b + 1]}, a2{re[b + 2], im[b + 2]},
        a3{re[b + 3], im[b + 3]};
    if constexpr (Forward)
      forward_butterfly(a0, a1, a2, a3);
    else
      inverse_butterfly(a0, a1, a2, a3);
    re[b] = a0.re, im[b] = a0.im;
    re[b + 1] = a1.re, im[b + 1] = a1.im;
    re[b + 2] = a2.re, im[b + 2] = a2.im;
    re[b + 3] = a3.re, im[b + 3] = a3.im;
  }
}

// Complex transforms of one power-of-two length L ≥ 8 with their twiddle
// tables: forward (e^{−2πi/L}) from natural to bit-reversed order, and
// its adjoint, the unnormalised inverse, from bit-reversed to natural.
class pow2_fft {
 public:
  explicit pow2_fft(index_t L) : L_(L) {
    index_t need = 0;
    for (index_t len = L; len >= 8; len /= 4) need += 6 * (len / 4 + kSkew);
    store_.reset(new (std::nothrow) double[static_cast<std::size_t>(need)]);
    if (!store_) return;
    double* w = store_.get();
    for (index_t len = L; len >= 8; len /= 4) {
      const index_t m = len / 4;
      tw_[log2(len)] = w;
      for (index_t j = 0; j < m; ++j) {
        for (index_t r = 1; r <= 3; ++r)
          unit_root(r * j, len, w[(2 * r - 2) * (m + kSkew) + j], w[(2 * r - 1) * (m + kSkew) + j]);
      }
      w += 6 * (m + kSkew);
    }
  }
  bool ok() const { return store_ != nullptr; }
  index_t size() const { return L_; }

  // In place; with half_zero the second half of the input is taken as
  // zero and not read.
  void forward(double* re, double* im, bool half_zero) const {
    if (!half_zero) {
      forward_block(re, im, L_);
      return;
    }
    const index_t m = L_ / 4;
    radix4<stage::forward_half_zero>(re, im, m, tw(L_));
    for (index_t q = 0; q < 4; ++q) forward_block(re + q * m, im + q * m, m);
  }
  // In place; only the results q < nout ≤ L/2 are made, the rest of the
  // vector is left as scratch.
  void inverse(double* re, double* im, index_t nout) const {
    const index_t m = L_ / 4;
    for (index_t q = 0; q < 4; ++q) inverse_block(re + q * m, im + q * m, m);
    // Positions j and j + m together where both are wanted, then j alone.
    const index_t both = nout > m ? nout - m : 0;
    radix4<stage::inverse_first_half>(re, im, m, tw(L_), 0, both);
    radix4<stage::inverse_first_quarter>(re, im, m, tw(L_), both, nout < m ? nout : m);
  }

 private:
  static int log2(index_t len) { return std::countr_zero(static_cast<std::uint64_t>(len)); }
  const double* tw(index_t len) const { return tw_[log2(len)]; }

  // Blocks above kBlock points are split depth-first, so that the stages
  // below run on data in cache; the rest goes stage by stage.
  void forward_block(double* re, double* im, index_t n) const {
    if (n > kBlock) {
      const index_t m = n / 4;
      radix4<stage::forward>(re, im, m, tw(n));
      for (index_t q = 0; q < 4; ++q) forward_block(re + q * m, im + q * m, m);
      return;
    }
    index_t len = n;
    for (; len >= 8; len /= 4) {
      const double* const w = tw(len);
      for (index_t b = 0; b < n; b += len) radix4<stage::forward>(re + b, im + b, len / 4, w);
    }
    leaf<true>(re, im, n, len);
  }
  void inverse_block(double* re, double* im, index_t n) const {
    if (n > kBlock) {
      const index_t m = n / 4;
      for (index_t q = 0; q < 4; ++q) inverse_block(re + q * m, im + q * m, m);
      radix4<stage::inverse>(re, im, m, tw(n));
      return;
    }
    index_t len = log2(n) % 2 == 0 ? 4 : 2;
    leaf<false>(re, im, n, len);
    for (len *= 4; len <= n; len *= 4) {
      const double* const w = tw(len);
      for (index_t b = 0; b < n; b += len) radix4<stage::inverse>(re + b, im + b, len / 4, w);
    }
  }

  index_t L_;
  std::unique_ptr<double[]> store_;
  const double* tw_[64] = {};
};

index_t pow2_at_least(index_t n) {
  index_t L = 8;
  while (L < n) L *= 2;
  return L;
}

// Pointwise products of a transform U (bit-reversed order) with kernel
// transforms: S(k) = U(k)·B(k) + τ·U(−k)·D(k), τ = ±1.  In bit-reversed
// order the entry of −k sits, within each octave [M, 2M) of positions, at
// the mirror 3M − 1 − s; positions 0 and 1 (k = 0, L/2) are their own.
template <bool Minus>
void fold_product(double* __restrict ur, double* __restrict ui, const double* __restrict br,
                  const double* __restrict bi, const double* __restrict dr,
                  const double* __restrict di, index_t L) {
  auto one = [&](index_t s, cplx u, cplx v) {
    const cplx a = mul(u, {br[s], bi[s]});
    const cplx d = mul(v, {dr[s], di[s]});
    ur[s] = Minus ? a.re - d.re : a.re + d.re;
    ui[s] = Minus ? a.im - d.im : a.im + d.im;
  };
  for (index_t s = 0; s < 2; ++s) one(s, {ur[s], ui[s]}, {ur[s], ui[s]});
  for (index_t M = 2; M < L; M *= 2) {
    for (index_t s = M; s < M + M / 2; ++s) {
      const index_t t = 3 * M - 1 - s;
      const cplx u = {ur[s], ui[s]}, v = {ur[t], ui[t]};
      one(s, u, v);
      one(t, v, u);
    }
  }
}

// The p-point DFT by chirp convolution, for a real input (the sine
// transform's case) and for a complex one.
//
// Real input: even part e (e_{p−j} = e_j) and odd part o (o_{p−j} =
// −o_j) go separately.  As c_{p−j} = −c_j, the chirped input y = x·c of
// either is ∓y_j at p − j, so with u_j = y_j on 1 … h (h = (p−1)/2) and
// b_l = conj(c_|l|)
//     S_q = y_0·b_q + Σ_j u_j·b_{q−j} ± Σ_j u_j·b_{q+j}     (q = 0 … h),
// + for the even part, − for the odd; q − j and q + j span 2h = p − 1
// values each, so one forward and one inverse transform of a length
// L ≥ p − 1 give both sums, the second through U(−k).  A_q = c_q·S_q.
// L is the power of two above p: u then fills less than half of it, and
// at p = 2^k + 1 the tight L = p − 1 measured less accurate.
//
// Complex input: the convolution of y = Z·c with b over −(p−1) … p − 1,
// of a length L ≥ 2p − 1, built on first use.
class chirp_dft {
 public:
  explicit chirp_dft(index_t p) : p_(p), h_((p - 1) / 2), fft_(pow2_at_least(p)) {
    if (!fft_.ok()) return;
    const index_t L = fft_.size();
    const index_t stride = L + 2 * kSkew;
    store_.reset(new (std::nothrow) double[static_cast<std::size_t>(6 * stride + 4 * p)]);
    if (!store_) return;
    double* at = store_.get();
    for (double** v : {&br_, &bi_, &dr_, &di_, &ur_, &ui_}) {
      *v = at;
      at += stride;
    }
    for (double** v : {&cr_, &ci_, &s1_, &s2_}) {
      *v = at;
      at += p;
    }
    // j² reduced mod 2p keeps the chirp's angle exact in integers.
    for (index_t j = 0; j < p; ++j) unit_root((j * j) % (2 * p), 2 * p, cr_[j], ci_[j]);
    // B: b_l for −h ≤ l < h (wrapped), D: b_l for 1 ≤ l ≤ 2h; transformed
    // once, with the 1/L of the inverse transform folded in.
    const double scale = 1.0 / static_cast<double>(L);
    for (index_t l = 0; l < L; ++l) br_[l] = bi_[l] = dr_[l] = di_[l] = 0.0;
    for (index_t l = 0; l <= h_; ++l) {
      const double r = cr_[l] * scale, i = -ci_[l] * scale;
      if (l < h_) br_[l] = r, bi_[l] = i;
      if (l > 0) br_[L - l] = r, bi_[L - l] = i;
    }
    for (index_t l = 1; l <= 2 * h_; ++l) {
      dr_[l] = cr_[l] * scale;
      di_[l] = -ci_[l] * scale;
    }
    fft_.forward(br_, bi_, false);
    fft_.forward(dr_, di_, false);
  }
  bool ok() const { return store_ != nullptr; }
  index_t radix() const { return p_; }

  // e: e_0 … e_h of the even part, overwritten by Re A_0 … Re A_h; with
  // odd set, o_0 … o_h (o_0 = 0) of the odd part, by Im A_0 … Im A_h.
  void run_real(double* x, bool odd) const {
    const index_t L = fft_.size();
    const double y0 = x[0];
    ur_[0] = ui_[0] = 0.0;
    for (index_t j = 1; j <= h_; ++j) {
      ur_[j] = x[j] * cr_[j];
      ui_[j] = x[j] * ci_[j];
    }
    for (index_t j = h_ + 1; j < L / 2; ++j) ur_[j] = ui_[j] = 0.0;
    fft_.forward(ur_, ui_, true);
    if (odd)
      fold_product<true>(ur_, ui_, br_, bi_, dr_, di_, L);
    else
      fold_product<false>(ur_, ui_, br_, bi_, dr_, di_, L);
    fft_.inverse(ur_, ui_, h_ + 1);
    for (index_t q = 0; q <= h_; ++q) {
      const double sr = ur_[q] + y0 * cr_[q], si = ui_[q] - y0 * ci_[q];
      x[q] = odd ? sr * ci_[q] + si * cr_[q] : sr * cr_[q] - si * ci_[q];
    }
  }

  // The tables of complex inputs; false when they cannot be had.
  bool prepare_complex() {
    if (full_) return true;
    std::unique_ptr<full_conv> f(new (std::nothrow) full_conv(pow2_at_least(2 * p_ - 1)));
    if (!f || !f->fft.ok()) return false;
    const index_t L = f->fft.size();
    const index_t stride = L + 2 * kSkew;
    f->store.reset(new (std::nothrow) double[static_cast<std::size_t>(4 * stride)]);
    if (!f->store) return false;
    f->br = f->store.get();
    f->bi = f->br + stride;
    f->wr = f->bi + stride;
    f->wi = f->wr + stride;
    // b_l for −(p−1) ≤ l ≤ p − 1, wrapped.
    const double scale = 1.0 / static_cast<double>(L);
    for (index_t l = 0; l < L; ++l) f->br[l] = f->bi[l] = 0.0;
    for (index_t l = 0; l < p_; ++l) {
      f->br[l] = cr_[l] * scale;
      f->bi[l] = -ci_[l] * scale;
      if (l > 0) f->br[L - l] = f->br[l], f->bi[L - l] = f->bi[l];
    }
    f->fft.forward(f->br, f->bi, false);
    full_ = std::move(f);
    return true;
  }
  // Complex inputs (after prepare_complex): re, im hold Z_0 … Z_{p−1},
  // overwritten by A_0 … A_{p−1}.
  void run(double* re, double* im) const {
    const full_conv& f = *full_;
    const index_t L = f.fft.size();
    for (index_t j = 0; j < p_; ++j) {
      const cplx z = mul({re[j], im[j]}, {cr_[j], ci_[j]});
      f.wr[j] = z.re;
      f.wi[j] = z.im;
    }
    for (index_t j = p_; j < L / 2; ++j) f.wr[j] = f.wi[j] = 0.0;
    f.fft.forward(f.wr, f.wi, true);
    for (index_t s = 0; s < L; ++s) {
      const cplx z = mul({f.wr[s], f.wi[s]}, {f.br[s], f.bi[s]});
      f.wr[s] = z.re;
      f.wi[s] = z.im;
    }
    f.fft.inverse(f.wr, f.wi, p_);
    for (index_t q = 0; q < p_; ++q) {
      const cplx z = mul({f.wr[q], f.wi[q]}, {cr_[q], ci_[q]});
      re[q] = z.re;
      im[q] = z.im;
    }
  }
  // Two vectors of p doubles for the caller's inputs and outputs.
  double* scratch() const { return s1_; }
  double* scratch2() const { return s2_; }

 private:
  struct full_conv {
    explicit full_conv(index_t L) : fft(L) {}
    pow2_fft fft;
    std::unique_ptr<double[]> store;
    double* br = nullptr;  // the kernel's transform
    double* bi = nullptr;
    double* wr = nullptr;  // the work vector
    double* wi = nullptr;
  };

  index_t p_, h_;
  pow2_fft fft_;
  std::unique_ptr<double[]> store_;
  double* br_ = nullptr;  // the kernels' transforms
  double* bi_ = nullptr;
  double* dr_ = nullptr;
  double* di_ = nullptr;
  double* ur_ = nullptr;  // the work vector
  double* ui_ = nullptr;
  double* cr_ = nullptr;  // the chirp c_j
  double* ci_ = nullptr;
  double* s1_ = nullptr;
  double* s2_ = nullptr;
  std::unique_ptr<full_conv> full_;
};

// The pass of a large odd radix through chirp_dft; false (nothing written)
// when its workspace cannot be had, and the direct pass runs instead.
bool chirp_pass(index_t ido, index_t p, index_t l1, const double* cc_, double* ch_,
                const double* wa) {
  // The chirp tables of the last radix are kept per thread: a table serves
  // every transform of its length, and building it costs ~p sines.
  thread_local std::unique_ptr<chirp_dft> cached;
  if (!cached || cached->radix() != p) {
    cached.reset();
    cached.reset(new (std::nothrow) chirp_dft(p));
    if (cached && !cached->ok()) cached.reset();
  }
  if (!cached || (ido > 1 && !cached->prepare_complex())) return false;
  const chirp_dft& dft = *cached;
  const in_view cc{cc_, ido, l1};
  const out_view ch{ch_, ido, p};
  const index_t h = (p - 1) / 2;
  double* const s1 = dft.scratch();
  double* const s2 = dft.scratch2();
  for (index_t k = 1; k <= l1; ++k) {
    // Real input: the cosine sums come from the even part x_j + x_{p−j} and
    // the sine sums from the odd part x_j − x_{p−j}, each convolved on its
    // own.  One convolution of the whole input would spread its rounding,
    // of the size of the larger part, over both: the sine transform's small
    // high-frequency outputs (odd part) would lose about three digits.
    double* const even = s1;
    double* const odd = s2;
    even[0] = cc(1, k, 1);
    odd[0] = 0.0;
    for (index_t j = 1; j <= h; ++j) {
      const double a = cc(1, k, j + 1), b = cc(1, k, p - j + 1);
      even[j] = (a + b) * 0.5;
      odd[j] = (a - b) * 0.5;
    }
    dft.run_real(even, false);
    dft.run_real(odd, true);
    ch(1, 1, k) = even[0];
    for (index_t q = 1; q <= h; ++q) {
      ch(ido, 2 * q, k) = even[q];
      ch(1, 2 * q + 1, k) = odd[q];
    }
    double* const zr = s1;
    double* const zi = s2;
    for (index_t i = 3; i <= ido; i += 2) {
      const index_t ic = ido + 2 - i;
      zr[0] = cc(i - 1, k, 1);
      zi[0] = cc(i, k, 1);
      for (index_t j = 1; j < p; ++j)
        twiddle(wa + (j - 1) * ido, i, cc(i - 1, k, j + 1), cc(i, k, j + 1), zr[j], zi[j]);
      dft.run(zr, zi);
      ch(i - 1, 1, k) = zr[0];
      ch(i, 1, k) = zi[0];
      for (index_t q = 1; q <= h; ++q) {
        ch(i - 1, 2 * q + 1, k) = zr[q];
        ch(i, 2 * q + 1, k) = zi[q];
        ch(ic - 1, 2 * q, k) = zr[p - q];
        ch(ic, 2 * q, k) = -zi[p - q];
      }
    }
  }
  return true;
}

}  // namespace

extern "C" {

void dradf2_(const int32_t* ido_, const int32_t* l1_, const double* cc_, double* ch_,
             const double* wa1) {
  const index_t ido = *ido_, l1 = *l1_;
  const in_view cc{cc_, ido, l1};
  const out_view ch{ch_, ido, 2};
  for (index_t k = 1; k <= l1; ++k) {
    ch(1, 1, k) = cc(1, k, 1) + cc(1, k, 2);
    ch(ido, 2, k) = cc(1, k, 1) - cc(1, k, 2);
  }
  if (ido < 2) return;
  if (ido > 2) {
    for (index_t k = 1; k <= l1; ++k) {
      for (index_t i = 3; i <= ido; i += 2) {
        const index_t ic = ido + 2 - i;
        double tr, ti;
        twiddle(wa1, i, cc(i - 1, k, 2), cc(i, k, 2), tr, ti);
        ch(i - 1, 1, k) = cc(i - 1, k, 1) + tr;
        ch(i, 1, k) = cc(i, k, 1) + ti;
        ch(ic - 1, 2, k) = cc(i - 1, k, 1) - tr;
        ch(ic, 2, k) = ti - cc(i, k, 1);
      }
    }
  }
  if (ido % 2 == 1) return;
  // Real entry m = ido/2: twiddle e^{−iπ/2} = −i.
  for (index_t k = 1; k <= l1; ++k) {
    ch(1, 2, k) = -cc(ido, k, 2);
    ch(ido, 1, k) = cc(ido, k, 1);
  }
}

void dradf3_(const int32_t* ido_, const int32_t* l1_, const double* cc_, double* ch_,
             const double* wa1, const double* wa2) {
  const index_t ido = *ido_, l1 = *l1_;
  const in_view cc{cc_, ido, l1};
  const out_view ch{ch_, ido, 3};
  for (index_t k = 1; k <= l1; ++k) {
    const double s = cc(1, k, 2) + cc(1, k, 3);
    ch(1, 1, k) = cc(1, k, 1) + s;
    ch(ido, 2, k) = cc(1, k, 1) - 0.5 * s;
    ch(1, 3, k) = TAUI * (cc(1, k, 3) - cc(1, k, 2));
  }
  if (ido == 1) return;
  for (index_t k = 1; k <= l1; ++k) {
    for (index_t i = 3; i <= ido; i += 2) {
      const index_t ic = ido + 2 - i;
      double z1r, z1i, z2r, z2i;
      twiddle(wa1, i, cc(i - 1, k, 2), cc(i, k, 2), z1r, z1i);
      twiddle(wa2, i, cc(i - 1, k, 3), cc(i, k, 3), z2r, z2i);
      const double sr = z1r + z2r, si = z1i + z2i;
      const double z0r = cc(i - 1, k, 1), z0i = cc(i, k, 1);
      ch(i - 1, 1, k) = z0r + sr;
      ch(i, 1, k) = z0i + si;
      // A_1 = R − iT, A_2 = R + iT with R = Z0 − s/2, T = (√3/2)(Z1 − Z2).
      const double rr = z0r - 0.5 * sr, ri = z0i - 0.5 * si;
      const double tr = TAUI * (z1r - z2r), ti = TAUI * (z1i - z2i);
      ch(i - 1, 3, k) = rr + ti;
      ch(i, 3, k) = ri - tr;
      ch(ic - 1, 2, k) = rr - ti;
      ch(ic, 2, k) = -(ri + tr);
    }
  }
}

void dradf4_(const int32_t* ido_, const int32_t* l1_, const double* cc_, double* ch_,
             const double* wa1, const double* wa2, const double* wa3) {
  const index_t ido = *ido_, l1 = *l1_;
  const in_view cc{cc_, ido, l1};
  const out_view ch{ch_, ido, 4};
  for (index_t k = 1; k <= l1; ++k) {
    const double a = cc(1, k, 1) + cc(1, k, 3);
    const double b = cc(1, k, 2) + cc(1, k, 4);
    ch(1, 1, k) = a + b;
    ch(ido, 4, k) = a - b;
    ch(ido, 2, k) = cc(1, k, 1) - cc(1, k, 3);
    ch(1, 3, k) = cc(1, k, 4) - cc(1, k, 2);
  }
  if (ido < 2) return;
  if (ido > 2) {
    for (index_t k = 1; k <= l1; ++k) {
      for (index_t i = 3; i <= ido; i += 2) {
        const index_t ic = ido + 2 - i;
        double z1r, z1i, z2r, z2i, z3r, z3i;
        twiddle(wa1, i, cc(i - 1, k, 2), cc(i, k, 2), z1r, z1i);
        twiddle(wa2, i, cc(i - 1, k, 3), cc(i, k, 3), z2r, z2i);
        twiddle(wa3, i, cc(i - 1, k, 4), cc(i, k, 4), z3r, z3i);
        const double z0r = cc(i - 1, k, 1), z0i = cc(i, k, 1);
        const double ar = z0r + z2r, ai = z0i + z2i;  // Z0 + Z2
        const double br = z1r + z3r, bi = z1i + z3i;  // Z1 + Z3
        const double cr = z0r - z2r, ci = z0i - z2i;  // Z0 − Z2
        const double dr = z1r - z3r, di = z1i - z3i;  // Z1 − Z3
        ch(i - 1, 1, k) = ar + br;  // A_0
        ch(i, 1, k) = ai + bi;
        ch(i - 1, 3, k) = cr + di;  // A_1 = c − i·d
        ch(i, 3, k) = ci - dr;
        ch(ic - 1, 4, k) = ar - br;  // A_2 = a − b, conjugated
        ch(ic, 4, k) = bi - ai;
        ch(ic - 1, 2, k) = cr - di;  // A_3 = c + i·d, conjugated
        ch(ic, 2, k) = -(ci + dr);
      }
    }
  }
  if (ido % 2 == 1) return;
  // Real entry m = ido/2: twiddles e^{−iπj/4}, j = 1, 2, 3.
  for (index_t k = 1; k <= l1; ++k) {
    const double x0 = cc(ido, k, 1), x1 = cc(ido, k, 2);
    const double x2 = cc(ido, k, 3), x3 = cc(ido, k, 4);
    const double u = HSQT2 * (x1 - x3);
    const double v = HSQT2 * (x1 + x3);
    ch(ido, 1, k) = x0 + u;
    ch(1, 2, k) = -x2 - v;
    ch(ido, 3, k) = x0 - u;
    ch(1, 4, k) = x2 - v;
  }
}

void dradf5_(const int32_t* ido_, const int32_t* l1_, const double* cc_, double* ch_,
             const double* wa1, const double* wa2, const double* wa3, const double* wa4) {
  const index_t ido = *ido_, l1 = *l1_;
  const in_view cc{cc_, ido, l1};
  const out_view ch{ch_, ido, 5};
  for (index_t k = 1; k <= l1; ++k) {
    const double x0 = cc(1, k, 1);
    const double s1 = cc(1, k, 2) + cc(1, k, 5), d1 = cc(1, k, 2) - cc(1, k, 5);
    const double s2 = cc(1, k, 3) + cc(1, k, 4), d2 = cc(1, k, 3) - cc(1, k, 4);
    ch(1, 1, k) = x0 + s1 + s2;
    ch(ido, 2, k) = x0 + TR11 * s1 + TR12 * s2;
    ch(1, 3, k) = -(TI11 * d1 + TI12 * d2);
    ch(ido, 4, k) = x0 + TR12 * s1 + TR11 * s2;
    ch(1, 5, k) = TI11 * d2 - TI12 * d1;
  }
  if (ido == 1) return;
  for (index_t k = 1; k <= l1; ++k) {
    for (index_t i = 3; i <= ido; i += 2) {
      const index_t ic = ido + 2 - i;
      double z1r, z1i, z2r, z2i, z3r, z3i, z4r, z4i;
      twiddle(wa1, i, cc(i - 1, k, 2), cc(i, k, 2), z1r, z1i);
      twiddle(wa2, i, cc(i - 1, k, 3), cc(i, k, 3), z2r, z2i);
      twiddle(wa3, i, cc(i - 1, k, 4), cc(i, k, 4), z3r, z3i);
      twiddle(wa4, i, cc(i - 1, k, 5), cc(i, k, 5), z4r, z4i);
      const double z0r = cc(i - 1, k, 1), z0i = cc(i, k, 1);
      const double s1r = z1r + z4r, s1i = z1i + z4i, d1r = z1r - z4r, d1i = z1i - z4i;
      const double s2r = z2r + z3r, s2i = z2i + z3i, d2r = z2r - z3r, d2i = z2i - z3i;
      ch(i - 1, 1, k) = z0r + s1r + s2r;
      ch(i, 1, k) = z0i + s1i + s2i;
      // A_1 = R1 − iT1, A_4 = R1 + iT1; A_2 = R2 − iT2, A_3 = R2 + iT2.
      const double r1r = z0r + TR11 * s1r + TR12 * s2r, r1i = z0i + TR11 * s1i + TR12 * s2i;
      const double t1r = TI11 * d1r + TI12 * d2r, t1i = TI11 * d1i + TI12 * d2i;
      const double r2r = z0r + TR12 * s1r + TR11 * s2r, r2i = z0i + TR12 * s1i + TR11 * s2i;
      const double t2r = TI12 * d1r - TI11 * d2r, t2i = TI12 * d1i - TI11 * d2i;
      ch(i - 1, 3, k) = r1r + t1i;
      ch(i, 3, k) = r1i - t1r;
      ch(i - 1, 5, k) = r2r + t2i;
      ch(i, 5, k) = r2i - t2r;
      ch(ic - 1, 4, k) = r2r - t2i;
      ch(ic, 4, k) = -(r2i + t2r);
      ch(ic - 1, 2, k) = r1r - t1i;
      ch(ic, 2, k) = -(r1i + t1r);
    }
  }
}

// General odd radix.  The inputs are first twiddled and folded in place
// into s_j = Z_j + Z_{p−j}, d_j = Z_j − Z_{p−j} (j = 1 … h, h = (p−1)/2),
// then, for q = 1 … h,
//     R_q = Z_0 + Σ_j cos(2πjq/p)·s_j,   T_q = Σ_j sin(2πjq/p)·d_j,
//     A_q = R_q − i·T_q,                 A_{p−q} = R_q + i·T_q,
// with R_q gathered where A_q goes and T_q where A_{p−q} goes, combined
// at the end.  Large radices take the convolution route of chirp_pass.
void dradfg_(const int32_t* ido_, const int32_t* ip_, const int32_t* l1_, const int32_t* idl1_,
             double* cc_, double* c1_, double* c2_, double* ch_, double* ch2_,
             const double* wa) {
  // c1/c2 and ch2 are further views of cc and ch; this pass addresses both
  // arrays through cc and ch only.
  (void)idl1_;
  (void)c1_;
  (void)c2_;
  (void)ch2_;
  const index_t ido = *ido_, p = *ip_, l1 = *l1_;
  if (p >= kChirpMin && chirp_pass(ido, p, l1, cc_, ch_, wa)) return;
  const index_t h = (p - 1) / 2;
  auto cc = [&](index_t i, index_t k, index_t j) -> double& {
    return cc_[(i - 1) + ido * ((k - 1) + l1 * (j - 1))];
  };
  const out_view ch{ch_, ido, p};

  // Twiddle and fold.
  for (index_t j = 1; j <= h; ++j) {
    const index_t jc = p - j;
    const double* wj = wa + (j - 1) * ido;
    const double* wjc = wa + (jc - 1) * ido;
    for (index_t k = 1; k <= l1; ++k) {
      const double a = cc(1, k, j + 1), b = cc(1, k, jc + 1);
      cc(1, k, j + 1) = a + b;
      cc(1, k, jc + 1) = a - b;
      for (index_t i = 3; i <= ido; i += 2) {
        double zr, zi, wr, wi;
        twiddle(wj, i, cc(i - 1, k, j + 1), cc(i, k, j + 1), zr, zi);
        twiddle(wjc, i, cc(i - 1, k, jc + 1), cc(i, k, jc + 1), wr, wi);
        cc(i - 1, k, j + 1) = zr + wr;
        cc(i, k, j + 1) = zi + wi;
        cc(i - 1, k, jc + 1) = zr - wr;
        cc(i, k, jc + 1) = zi - wi;
      }
    }
  }

  // Start the sums: A_0 and R_q at Z_0, T_q at 0.
  for (index_t k = 1; k <= l1; ++k) {
    ch(1, 1, k) = cc(1, k, 1);
    for (index_t q = 1; q <= h; ++q) {
      ch(ido, 2 * q, k) = cc(1, k, 1);
      ch(1, 2 * q + 1, k) = 0.0;
    }
    for (index_t i = 3; i <= ido; i += 2) {
      const index_t ic = ido + 2 - i;
      ch(i - 1, 1, k) = cc(i - 1, k, 1);
      ch(i, 1, k) = cc(i, k, 1);
      for (index_t q = 1; q <= h; ++q) {
        ch(i - 1, 2 * q + 1, k) = cc(i - 1, k, 1);
        ch(i, 2 * q + 1, k) = cc(i, k, 1);
        ch(ic - 1, 2 * q, k) = 0.0;
        ch(ic, 2 * q, k) = 0.0;
      }
    }
  }
  for (index_t j = 1; j <= h; ++j) {
    for (index_t k = 1; k <= l1; ++k) {
      ch(1, 1, k) += cc(1, k, j + 1);
      for (index_t i = 3; i <= ido; i += 2) {
        ch(i - 1, 1, k) += cc(i - 1, k, j + 1);
        ch(i, 1, k) += cc(i, k, j + 1);
      }
    }
  }

  const root_table roots(p);
  for (index_t q = 1; q <= h; ++q) {
    for (index_t j = 1; j <= h; ++j) {
      double c, s;
      roots.get((j * q) % p, c, s);
      const index_t jc = p - j;
      for (index_t k = 1; k <= l1; ++k) {
        ch(ido, 2 * q, k) += c * cc(1, k, j + 1);
        ch(1, 2 * q + 1, k) += s * cc(1, k, jc + 1);
        for (index_t i = 3; i <= ido; i += 2) {
          const index_t ic = ido + 2 - i;
          ch(i - 1, 2 * q + 1, k) += c * cc(i - 1, k, j + 1);
          ch(i, 2 * q + 1, k) += c * cc(i, k, j + 1);
          ch(ic - 1, 2 * q, k) += s * cc(i - 1, k, jc + 1);
          ch(ic, 2 * q, k) += s * cc(i, k, jc + 1);
        }
      }
    }
  }

  // Combine R and T into A_q (direct) and A_{p−q} (conjugated).
  for (index_t k = 1; k <= l1; ++k) {
    for (index_t q = 1; q <= h; ++q) {
      ch(1, 2 * q + 1, k) = -ch(1, 2 * q + 1, k);
      for (index_t i = 3; i <= ido; i += 2) {
        const index_t ic = ido + 2 - i;
        const double rr = ch(i - 1, 2 * q + 1, k), ri = ch(i, 2 * q + 1, k);
        const double tr = ch(ic - 1, 2 * q, k), ti = ch(ic, 2 * q, k);
        ch(i - 1, 2 * q + 1, k) = rr + ti;
        ch(i, 2 * q + 1, k) = ri - tr;
        ch(ic - 1, 2 * q, k) = rr - ti;
        ch(ic, 2 * q, k) = -(ri + tr);
      }
    }
  }
}

void drfti1_(const int32_t* n_, double* wa, int32_t* ifac) {
  const index_t n = *n_;
  ifac[0] = *n_;
  ifac[1] = 0;
  if (n < 2) return;

  // Factorisation: 4, 2, 3, 5, then odd trial divisors; a 2 goes first.
  index_t nl = n;
  std::int32_t nf = 0;
  index_t ntry = 0;
  for (int j = 1; nl != 1; ++j) {
    ntry = j <= 4 ? NTRYH[j - 1] : ntry + 2;
    // Past 4 and 2 every smaller prime is divided out, so a cofactor below
    // ntry² is prime: take it at once instead of trying up to it.
    if (j >= 3 && ntry * ntry > nl) ntry = nl;
    while (nl % ntry == 0) {
      ++nf;
      ifac[nf + 1] = static_cast<std::int32_t>(ntry);
      nl /= ntry;
      if (ntry == 2 && nf != 1) {
        for (std::int32_t i = nf; i >= 2; --i) ifac[i + 1] = ifac[i];
        ifac[2] = 2;
      }
      if (nl == 1) break;
    }
  }
  ifac[1] = nf;

  // Twiddles: for each factor but the last, p − 1 slices of ido entries
  // holding cos, sin of (2π/n)·(j·l1)·m.
  const double argh = TPI / static_cast<double>(n);
  index_t is = 0;
  index_t l1 = 1;
  for (std::int32_t k1 = 1; k1 <= nf - 1; ++k1) {
    const index_t p = ifac[k1 + 1];
    const index_t l2 = l1 * p;
    const index_t ido = n / l2;
    for (index_t j = 1; j <= p - 1; ++j) {
      const double argld = static_cast<double>(j * l1) * argh;
      for (index_t m = 1; m <= (ido - 1) / 2; ++m) {
        const double theta = argld * static_cast<double>(m);
        wa[is + 2 * m - 2] = std::cos(theta);
        wa[is + 2 * m - 1] = std::sin(theta);
      }
      is += ido;
    }
    l1 = l2;
  }
}

void drftf1_(const int32_t* n_, double* c, double* ch, const double* wa, const int32_t* ifac) {
  const index_t n = *n_;
  const std::int32_t nf = ifac[1];
  bool in_scratch = false;
  index_t l2 = n;
  index_t iw = n;  // 1-based start of the current twiddle slices
  for (std::int32_t k1 = 1; k1 <= nf; ++k1) {
    const std::int32_t ip = ifac[nf - k1 + 2];
    const index_t l1 = l2 / ip;
    const index_t ido = n / l2;
    iw -= (ip - 1) * ido;
    const std::int32_t ido32 = static_cast<std::int32_t>(ido);
    const std::int32_t l132 = static_cast<std::int32_t>(l1);
    const std::int32_t idl1 = static_cast<std::int32_t>(ido * l1);
    double* src = in_scratch ? ch : c;
    double* dst = in_scratch ? c : ch;
    const double* w = wa + (iw - 1);
    switch (ip) {
      case 4:
        dradf4_(&ido32, &l132, src, dst, w, w + ido, w + 2 * ido);
        break;
      case 2:
        dradf2_(&ido32, &l132, src, dst, w);
        break;
      case 3:
        dradf3_(&ido32, &l132, src, dst, w, w + ido);
        break;
      case 5:
        dradf5_(&ido32, &l132, src, dst, w, w + ido, w + 2 * ido, w + 3 * ido);
        break;
      default:
        dradfg_(&ido32, &ip, &l132, &idl1, src, src, src, dst, dst, w);
        break;
    }
    in_scratch = !in_scratch;
    l2 = l1;
  }
  if (in_scratch) std::memcpy(c, ch, static_cast<std::size_t>(n) * sizeof(double));
}

// The factor table lives in the bytes of doubles; it is moved with memcpy
// so that no double is ever read through an integer pointer.
void drffti_(const int32_t* n, double* wsave) {
  if (*n <= 1) return;
  const index_t nn = *n;
  int32_t ifac[64];
  drfti1_(n, wsave + nn, ifac);
  std::memcpy(wsave + 2 * nn, ifac, static_cast<std::size_t>(ifac[1] + 2) * sizeof(int32_t));
}

void drfftf_(const int32_t* n, double* r, double* wsave) {
  if (*n <= 1) return;
  const index_t nn = *n;
  int32_t ifac[64];
  std::memcpy(ifac, wsave + 2 * nn, 2 * sizeof(int32_t));
  std::memcpy(ifac, wsave + 2 * nn, static_cast<std::size_t>(ifac[1] + 2) * sizeof(int32_t));
  drftf1_(n, r, wsave, wsave + nn, ifac);
}

void dsinti_(const int32_t* n, double* wsave) {
  // The real transform has length n + 1, which must be a 32-bit integer.
  if (*n <= 1 || *n == INT32_MAX) return;
  const index_t nn = *n;
  const index_t ns2 = nn / 2;
  const double dt = PI / static_cast<double>(nn + 1);
  for (index_t k = 1; k <= ns2; ++k) wsave[k - 1] = 2.0 * std::sin(static_cast<double>(k) * dt);
  const int32_t np1 = *n + 1;
  drffti_(&np1, wsave + ns2);
}

// The sine transform of length n is read off a real transform of length
// n + 1 of a folded vector: the pairs x(k+1), x(n+1−k) are combined with the
// weights 2 sin(kπ/(n+1)) so that the real transform's imaginary parts and
// running sums of its real parts give the result.
void dsint_(const int32_t* n_, double* x, double* wsave) {
  const index_t n = *n_;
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
  const int32_t np1 = *n_ + 1;
  drfftf_(&np1, x, wsave + ns2);
  X(1) = 0.5 * X(1);
  for (index_t i = 3; i <= n; i += 2) {
    const double old_i = X(i);
    X(i) = X(i - 1) + X(i - 2);
    X(i - 1) = -old_i;
  }
  if (n % 2 == 0) X(n) = -X(n + 1);
}

}  // extern "C"
