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
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "symtoep/transforms/chirp_convolution.hpp"
#include "symtoep/transforms/fftpack.hpp"
#include "symtoep/transforms/fftpack_detail.hpp"

namespace symtoep::fftpack {

using namespace detail;

namespace {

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

}  // namespace


void dradf2(const std::int32_t* ido_, const std::int32_t* l1_, const double* cc_, double* ch_,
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

void dradf3(const std::int32_t* ido_, const std::int32_t* l1_, const double* cc_, double* ch_,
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

void dradf4(const std::int32_t* ido_, const std::int32_t* l1_, const double* cc_, double* ch_,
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

void dradf5(const std::int32_t* ido_, const std::int32_t* l1_, const double* cc_, double* ch_,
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
void dradfg(const std::int32_t* ido_, const std::int32_t* ip_, const std::int32_t* l1_, const std::int32_t* idl1_,
             double* cc_, double* c1_, double* c2_, double* ch_, double* ch2_,
             const double* wa) {
  // c1/c2 and ch2 are further views of cc and ch; this pass addresses both
  // arrays through cc and ch only.
  (void)idl1_;
  (void)c1_;
  (void)c2_;
  (void)ch2_;
  const index_t ido = *ido_, p = *ip_, l1 = *l1_;
  if (p >= chirp_min_radix && chirp_pass(ido, p, l1, cc_, ch_, wa)) return;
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

void drfti1(const std::int32_t* n_, double* wa, std::int32_t* ifac) {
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

void drftf1(const std::int32_t* n_, double* c, double* ch, const double* wa, const std::int32_t* ifac) {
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
        dradf4(&ido32, &l132, src, dst, w, w + ido, w + 2 * ido);
        break;
      case 2:
        dradf2(&ido32, &l132, src, dst, w);
        break;
      case 3:
        dradf3(&ido32, &l132, src, dst, w, w + ido);
        break;
      case 5:
        dradf5(&ido32, &l132, src, dst, w, w + ido, w + 2 * ido, w + 3 * ido);
        break;
      default:
        dradfg(&ido32, &ip, &l132, &idl1, src, src, src, dst, dst, w);
        break;
    }
    in_scratch = !in_scratch;
    l2 = l1;
  }
  if (in_scratch) std::memcpy(c, ch, static_cast<std::size_t>(n) * sizeof(double));
}

// The factor table lives in the bytes of doubles; it is moved with memcpy
// so that no double is ever read through an integer pointer.
void drffti(const std::int32_t* n, double* wsave) {
  if (*n <= 1) return;
  const index_t nn = *n;
  std::int32_t ifac[64];
  drfti1(n, wsave + nn, ifac);
  std::memcpy(wsave + 2 * nn, ifac, static_cast<std::size_t>(ifac[1] + 2) * sizeof(std::int32_t));
}

void drfftf(const std::int32_t* n, double* r, double* wsave) {
  if (*n <= 1) return;
  const index_t nn = *n;
  std::int32_t ifac[64];
  std::memcpy(ifac, wsave + 2 * nn, 2 * sizeof(std::int32_t));
  std::memcpy(ifac, wsave + 2 * nn, static_cast<std::size_t>(ifac[1] + 2) * sizeof(std::int32_t));
  drftf1(n, r, wsave, wsave + nn, ifac);
}

}  // namespace symtoep::fftpack
