// Internal: the real Fourier transform of a long vector on a team of
// threads, every bit the same for any number of them.
//
// The eigensolvers' Gohberg–Semencul operator makes some twenty transforms
// of length m ≈ 2n per step, 17 ms each at m = 2·10⁶ on one thread.  One
// plan of FFTW on several threads may be planned differently for another
// thread count (and give other bits); here the work is cut in pieces that
// do not depend on the team: m = 2N, the complex transform of
// z(j) = x(2j) + i·x(2j+1) of length N = N1·N2 in four steps —
//   columns: N1 transforms of length N2 (stride N1), four a piece, each
//            times the twiddles ω_N^(n1·k2);
//   rows:    N2 transforms of length N1 (contiguous), four a piece;
//   then the real spectrum from pairs k, N − k (X(k) = E(k) + ω_m^k·O(k),
//   E, O the transforms of the even and the odd samples), in pieces of
//   pairs —
// each piece one FFTW plan of four transforms (the same plan for every
// piece), run on the piece's place in the buffer.  The backward transform
// runs the steps in reverse.
//
// The layout.  The spectrum is left where the four steps put it: X(k) for
// k = k2 + N2·k1 < N at complex slot k1 + N1·k2 of the buffer, X(N) at slot
// N; no transposition.  Products of spectra made by one plan are products
// slot by slot, which is all the operator does in the frequency domain;
// nothing else may read a spectrum of this layout.  The scale is FFTW's:
// backward(forward(x)) = m·x.
//
// Memory: the plan's tables, 1.5·m doubles (the twiddles ω_N^j, j < N, and
// ω_m^k, k ≤ N/2, computed in long double); the transforms work in place on
// the caller's buffer of m + 2 doubles, aligned to 64 bytes
// (dfti::transform_buffer).  Planning and the tables are made in the
// calling thread; the team's members only run the plans.
#pragma once

#include <cstdint>

#include "symtoep/common/thread_team.hpp"
#include "symtoep/common/types.hpp"
#include "symtoep/common/workspace.hpp"

namespace symtoep::split_fft {

/// Shortest length transformed in pieces.  Measured (a forward and a
/// backward transform, load 7): at 2·10⁶ 26.7 ms for FFTW's one plan
/// against 38.9, 23.0, 12.3, 6.5 and 3.9 ms in pieces on 1, 2, 4, 8 and 15
/// threads; at 524 288 4.4 against 6.5, 4.8, 2.7, 1.5, 1.2; at 262 144
/// 1.7 against 3.2, 2.5, 1.4, 1.4, 0.75; at 80 000 0.52 against 0.96 …
/// 0.49: below 2¹⁸ the pieces do not pay.  On one thread they cost some
/// 1.5 times FFTW's plan, the price of the same bits on any team.
inline constexpr index_t split_length = index_t{1} << 18;

/// The plan of one length.
struct plan {
  plan() = default;
  ~plan();
  plan(const plan&) = delete;
  plan& operator=(const plan&) = delete;

  index_t m = 0, N = 0, N1 = 0, N2 = 0;  ///< m = 2N, N = N1·N2 (0: not made)
  void* columns[2] = {nullptr, nullptr};  ///< FFTW plans: forward, backward
  void* rows[2] = {nullptr, nullptr};
  workspace<double> twiddle;  ///< 2N: ω_N^j = (cos, −sin)(2πj/N), j < N
  workspace<double> half;     ///< 2(N/2 + 1): ω_m^k, k ≤ N/2
  /// The members' scratch: 16·N2 doubles each (grown by forward and
  /// backward in the calling thread; a failure writes "Error allocating
  /// memory in split_fft" and ends the process).
  mutable workspace<double> scratch;
};

/// Whether length m is transformed in pieces: m ≥ split_length and m/2 =
/// N1·N2, N1 the largest divisor of N not above √N that is a multiple of
/// eight (the columns' pieces) with N2 a multiple of four (the rows'), and
/// N2 at most 8·N1 (so that neither step is a few long transforms).
bool splits(index_t m) noexcept;

/// Makes p for length m (splits(m)).  Returns false, p not made, when the
/// tables or FFTW's room cannot be had (dfti::has_room) or FFTW makes no
/// plan.
bool make(plan& p, index_t m);

/// The unnormalised real DFT of buf[0 … m−1] into buf (m + 2 doubles) in
/// the plan's layout; work shared by the team.
void forward(const plan& p, thread_team& team, double* buf);

/// Its inverse, unnormalised: a spectrum of the plan's layout into the m
/// real values buf[0 … m−1] (times m).
void backward(const plan& p, thread_team& team, double* buf);

/// The complex slot of frequency k (0 ≤ k ≤ N) in the plan's layout.
index_t slot(const plan& p, index_t k) noexcept;

}  // namespace symtoep::split_fft
