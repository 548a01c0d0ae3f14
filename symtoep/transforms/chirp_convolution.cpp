// Large odd radices of the real FFT by chirp convolution.
#include "symtoep/transforms/chirp_convolution.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include "symtoep/common/workspace.hpp"
#include "symtoep/transforms/fftpack.hpp"

namespace symtoep::fftpack::detail {

namespace {

// Large odd radices.  The direct pass costs p² per group, so a length
// whose factor p is a large prime (n + 1 = 65537 for the sine transform of
// length 65536) would cost O(n·p).  From p = chirp_min_radix on, the p-point DFT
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
// of a length L ≥ 2p − 1.
//
// The tables (chirp, transformed kernels, twiddles) are read-only once
// built, so one table serves concurrent transforms; each pass brings its
// own work vectors (chirp_work).
class chirp_dft {
 public:
  chirp_dft(index_t p, bool complex)
      : p_(p), h_((p - 1) / 2), fft_(pow2_at_least(p)),
        full_fft_(complex ? pow2_at_least(2 * p - 1) : 0) {
    if (!fft_.ok() || (complex && !full_fft_.ok())) return;
    const index_t L = fft_.size();
    const index_t stride = L + 2 * kSkew;
    const index_t full_stride = complex ? full_fft_.size() + 2 * kSkew : 0;
    store_.reset(new (std::nothrow)
                     double[static_cast<std::size_t>(4 * stride + 2 * full_stride + 2 * p)]);
    if (!store_) return;
    double* at = store_.get();
    for (double** v : {&br_, &bi_, &dr_, &di_}) {
      *v = at;
      at += stride;
    }
    if (complex) {
      fbr_ = at;
      fbi_ = at + full_stride;
      at += 2 * full_stride;
    }
    cr_ = at;
    ci_ = at + p;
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
    if (complex) {
      // b_l for −(p−1) ≤ l ≤ p − 1, wrapped.
      const index_t LF = full_fft_.size();
      const double fscale = 1.0 / static_cast<double>(LF);
      for (index_t l = 0; l < LF; ++l) fbr_[l] = fbi_[l] = 0.0;
      for (index_t l = 0; l < p_; ++l) {
        fbr_[l] = cr_[l] * fscale;
        fbi_[l] = -ci_[l] * fscale;
        if (l > 0) fbr_[LF - l] = fbr_[l], fbi_[LF - l] = fbi_[l];
      }
      full_fft_.forward(fbr_, fbi_, false);
    }
  }
  bool ok() const { return store_ != nullptr; }
  index_t radix() const { return p_; }
  bool has_complex() const { return fbr_ != nullptr; }
  // Doubles of work that one pass needs: the transform's re, im vectors,
  // the complex convolution's (when built), and two vectors of p.
  index_t work_size() const {
    const index_t full = has_complex() ? 2 * (full_fft_.size() + 2 * kSkew) : 0;
    return 2 * (fft_.size() + 2 * kSkew) + full + 2 * p_;
  }

  // e: e_0 … e_h of the even part, overwritten by Re A_0 … Re A_h; with
  // odd set, o_0 … o_h (o_0 = 0) of the odd part, by Im A_0 … Im A_h.
  // work: work_size() doubles.
  void run_real(double* x, bool odd, double* work) const {
    const index_t L = fft_.size();
    double* const ur = work;
    double* const ui = work + L + 2 * kSkew;
    const double y0 = x[0];
    ur[0] = ui[0] = 0.0;
    for (index_t j = 1; j <= h_; ++j) {
      ur[j] = x[j] * cr_[j];
      ui[j] = x[j] * ci_[j];
    }
    for (index_t j = h_ + 1; j < L / 2; ++j) ur[j] = ui[j] = 0.0;
    fft_.forward(ur, ui, true);
    if (odd)
      fold_product<true>(ur, ui, br_, bi_, dr_, di_, L);
    else
      fold_product<false>(ur, ui, br_, bi_, dr_, di_, L);
    fft_.inverse(ur, ui, h_ + 1);
    for (index_t q = 0; q <= h_; ++q) {
      const double sr = ur[q] + y0 * cr_[q], si = ui[q] - y0 * ci_[q];
      x[q] = odd ? sr * ci_[q] + si * cr_[q] : sr * cr_[q] - si * ci_[q];
    }
  }

  // Complex inputs (a table built with complex set): re, im hold
  // Z_0 … Z_{p−1}, overwritten by A_0 … A_{p−1}.  work: work_size() doubles.
  void run(double* re, double* im, double* work) const {
    const index_t L = full_fft_.size();
    double* const wr = work + 2 * (fft_.size() + 2 * kSkew);
    double* const wi = wr + L + 2 * kSkew;
    for (index_t j = 0; j < p_; ++j) {
      const cplx z = mul({re[j], im[j]}, {cr_[j], ci_[j]});
      wr[j] = z.re;
      wi[j] = z.im;
    }
    for (index_t j = p_; j < L / 2; ++j) wr[j] = wi[j] = 0.0;
    full_fft_.forward(wr, wi, true);
    for (index_t s = 0; s < L; ++s) {
      const cplx z = mul({wr[s], wi[s]}, {fbr_[s], fbi_[s]});
      wr[s] = z.re;
      wi[s] = z.im;
    }
    full_fft_.inverse(wr, wi, p_);
    for (index_t q = 0; q < p_; ++q) {
      const cplx z = mul({wr[q], wi[q]}, {cr_[q], ci_[q]});
      re[q] = z.re;
      im[q] = z.im;
    }
  }

 private:
  index_t p_, h_;
  pow2_fft fft_;
  pow2_fft full_fft_;  // empty for a table of real inputs only
  std::unique_ptr<double[]> store_;
  double* br_ = nullptr;  // the kernels' transforms
  double* bi_ = nullptr;
  double* dr_ = nullptr;
  double* di_ = nullptr;
  double* fbr_ = nullptr;  // the complex convolution's kernel transform
  double* fbi_ = nullptr;
  double* cr_ = nullptr;  // the chirp c_j
  double* ci_ = nullptr;
};

// The table of the last radix is kept process-wide: it serves every
// transform of its length, and building it costs ~p sines and three
// transforms.  It is shared, not copied: a pass holds it while it runs, so
// a release or a replacement by another thread never pulls it away.
std::mutex cache_lock;
std::shared_ptr<const chirp_dft> cached;

std::shared_ptr<const chirp_dft> table_for(index_t p, bool complex) {
  {
    const std::lock_guard<std::mutex> hold(cache_lock);
    if (cached && cached->radix() == p && (!complex || cached->has_complex())) return cached;
  }
  // Built outside the lock: other lengths' transforms need not wait.
  std::shared_ptr<const chirp_dft> made(new (std::nothrow) chirp_dft(p, complex));
  if (!made || !made->ok()) return nullptr;
  const std::lock_guard<std::mutex> hold(cache_lock);
  cached = made;
  return made;
}

}  // namespace

bool chirp_pass(index_t ido, index_t p, index_t l1, const double* cc_, double* ch_,
                const double* wa) {
  const std::shared_ptr<const chirp_dft> table = table_for(p, ido > 1);
  if (!table) return false;
  const chirp_dft& dft = *table;
  workspace<double> work;  // every entry is written before it is read
  if (!work.allocate_uninitialized(dft.work_size())) return false;
  const in_view cc{cc_, ido, l1};
  const out_view ch{ch_, ido, p};
  const index_t h = (p - 1) / 2;
  double* const s1 = work.data() + dft.work_size() - 2 * p;
  double* const s2 = s1 + p;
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
      const double xj = cc(1, k, j + 1), xpj = cc(1, k, p - j + 1);  // x_j, x_{p−j}
      even[j] = (xj + xpj) * 0.5;
      odd[j] = (xj - xpj) * 0.5;
    }
    dft.run_real(even, false, work.data());
    dft.run_real(odd, true, work.data());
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
      dft.run(zr, zi, work.data());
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

void release_chirp_tables() noexcept {
  std::shared_ptr<const chirp_dft> gone;
  const std::lock_guard<std::mutex> hold(cache_lock);
  gone.swap(cached);  // freed after the lock, when `gone` ends
}

}  // namespace symtoep::fftpack::detail

namespace symtoep::fftpack {
void release_chirp_tables() noexcept { detail::release_chirp_tables(); }
}  // namespace symtoep::fftpack
