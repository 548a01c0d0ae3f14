"""Fit an autoregressive model from its autocovariances (Yule–Walker).

An AR(p) process x(k) = φ₁·x(k−1) + … + φ_p·x(k−p) + e(k), e white noise of
variance s², has autocovariances γ(h) that satisfy the Yule–Walker equations

    Γ·φ = (γ(1), …, γ(p)),   Γ(i, j) = γ(|i − j|),  i, j = 0 … p−1,

a symmetric Toeplitz system with first column (γ(0), …, γ(p−1)).  Given the
autocovariances, one `symtoep.solve` gives the coefficients back.

1. A stable AR(p) is made from partial autocorrelations in (−1, 1) by the
   Levinson step-up recursion, and its exact autocovariances from its
   spectral density s²/|1 − Σ φ_j·e^{−ijω}|² by one FFT (the independent
   answer: nothing here solves a Toeplitz system).
2. symtoep.solve on the exact autocovariances must return φ to rounding.
3. A series of the model is simulated, its sample autocovariances taken and
   the same system solved: symtoep against SciPy's Levinson solver on the
   same numbers, and the fitted coefficients against the true ones.

    python3 examples/yule_walker.py              # p = 60, a few tenths of a second
    python3 examples/yule_walker.py --order 4000 --length 400000
"""

import argparse
import time

import example_support
import numpy as np
import scipy.linalg
import scipy.signal

import symtoep

EPS = np.finfo(float).eps


def stable_ar(p, rng):
    """Coefficients φ₁ … φ_p of a stable AR(p), from partial autocorrelations
    κ_k in (−1, 1) that shrink with k (the Levinson step-up recursion)."""
    kappa = rng.uniform(-0.7, 0.7, p) * 0.9 ** np.arange(p)
    phi = np.zeros(0)
    for k in range(p):
        phi = np.r_[phi - kappa[k] * phi[::-1], kappa[k]]
    return phi


def autocovariances(phi, s2, count):
    """γ(0) … γ(count−1) of the AR model, from its spectral density on a grid
    of m frequencies: exact but for the aliases γ(h + m·l), l ≠ 0, which the
    geometric decay of γ makes far smaller than rounding for m ≫ p."""
    p = len(phi)
    m = 1 << max(16, int(np.ceil(np.log2(64 * (p + count)))))
    a = np.fft.rfft(np.r_[1.0, -phi], m)
    return np.fft.irfft(s2 / np.abs(a) ** 2, m)[:count]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--order", type=int, default=60, help="p, the order of the model")
    parser.add_argument("--length", type=int, default=50_000, help="length of the simulated series")
    parser.add_argument("--seed", type=int, default=2024)
    args = parser.parse_args()
    p, rng = args.order, np.random.default_rng(args.seed)
    s2 = 1.0

    phi = stable_ar(p, rng)
    gamma = autocovariances(phi, s2, p + 1)
    print(f"AR({p}) model: φ₁ … φ₃ = {phi[:3]}, γ(0) = {gamma[0]:.6g}")

    # 2. Exact autocovariances: the coefficients come back to rounding.
    t0 = time.perf_counter()
    fitted = symtoep.solve(gamma[:p], gamma[1:])
    t_ours = time.perf_counter() - t0
    # The conditioning of Γ is bounded by the spread of the spectral density.
    density = s2 / np.abs(np.fft.rfft(np.r_[1.0, -phi], 1 << 16)) ** 2
    cond = density.max() / density.min()
    err = np.abs(fitted - phi).max() / np.abs(phi).max()
    print(f"exact autocovariances: max|φ̂ − φ|/max|φ| = {err:.2e} "
          f"(cond(Γ) ≤ {cond:.3g}), symtoep.solve {t_ours * 1e3:.2f} ms")
    example_support.check("coefficients recovered from the exact autocovariances",
                          err <= 10 * p * EPS * cond, f"bound {10 * p * EPS * cond:.1e}")
    innovation = gamma[0] - fitted @ gamma[1:]
    example_support.check("innovation variance γ(0) − φ̂·γ = s²",
                          abs(innovation - s2) <= 10 * p * EPS * cond * gamma[0],
                          f"{innovation:.15f}")

    # 3. From data: sample autocovariances of a simulated series.
    n = args.length
    burn = 20 * p + 1000
    x = scipy.signal.lfilter([1.0], np.r_[1.0, -phi], rng.standard_normal(n + burn))[burn:]
    x -= x.mean()
    # The biased estimate (divided by n) keeps Γ positive definite.
    f = np.fft.rfft(x, 1 << int(np.ceil(np.log2(2 * n))))
    g_hat = np.fft.irfft(np.abs(f) ** 2)[:p + 1] / n
    t0 = time.perf_counter()
    phi_hat = symtoep.solve(g_hat[:p], g_hat[1:])
    t_ours = time.perf_counter() - t0
    t0 = time.perf_counter()
    phi_scipy = scipy.linalg.solve_toeplitz(g_hat[:p], g_hat[1:])
    t_scipy = time.perf_counter() - t0
    agree = np.abs(phi_hat - phi_scipy).max() / np.abs(phi_scipy).max()
    print(f"series of {n}: symtoep.solve {t_ours * 1e3:.2f} ms, "
          f"scipy.linalg.solve_toeplitz {t_scipy * 1e3:.2f} ms, relative difference {agree:.1e}")
    example_support.check("symtoep and SciPy solve the sample system alike", agree <= 1e-8)
    # The estimate's covariance is about s²·Γ⁻¹/n, and the eigenvalues of Γ
    # are at least the smallest value of the spectral density: each
    # coefficient's standard error is at most √(s²/(n·min density)).
    fit = np.abs(phi_hat - phi).max()
    se = np.sqrt(s2 / (n * density.min()))
    print(f"fitted against true coefficients: max|φ̂ − φ| = {fit:.4f} "
          f"(standard error at most {se:.4f})")
    example_support.check("fitted coefficients within 6 standard errors of the true ones",
                          fit <= 6 * se)
    example_support.finish()


if __name__ == "__main__":
    main()
