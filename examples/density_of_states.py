"""Density of states of a Toeplitz operator against its symbol (Szegő).

A real even symbol f(θ) = t₀ + 2·Σ_k t_k·cos(kθ) defines the symmetric
Toeplitz matrices T_n with first column (t₀, …, t_{n−1}).  Szegő's theorem:
the eigenvalues of T_n are distributed as the values of f, so the count
N(σ) of eigenvalues below σ approaches n·F(σ), with

    F(σ) = |{θ ∈ [0, π] : f(θ) < σ}| / π

the symbol's distribution function, and the density of states is its
derivative.  The counts here are `symtoep.count_below` (the inertia of
T − σI, no eigenvalue computed, O(n) memory); F is measured on a fine grid
of θ, the independent answer.  Two symbols:

- kms: f(θ) = (1 − ρ²)/(1 − 2ρ·cos θ + ρ²), t_k = ρ^k (not banded; F in
  closed form as well);
- band: f(θ) = cos θ + cos 2θ, t = (0, ½, ½, 0, …): not monotone, so F has
  a kink inside the spectrum and the density a van Hove singularity.

The checks, whatever n: for the band symbol (bandwidth w = 2), T differs
from the circulant of the same symbol, whose eigenvalues are f at n equally
spaced angles, by a matrix of rank 2w, so N(σ) is within 2w of the
circulant's count, itself within 2 per monotone piece of f on [0, π] of
n·F(σ): at most 8.  For the analytic kms symbol the difference from T's
circulant is confined to the corners and the counts stay within 2.

    python3 examples/density_of_states.py --plot dos.png        # n = 2000
    python3 examples/density_of_states.py --n 100000 --plot dos.png
"""

import argparse
import time

import example_support
import numpy as np

import symtoep

SYMBOLS = {
    "kms": lambda n, rho=0.5: rho ** np.arange(n),
    "band": lambda n: np.r_[0.0, 0.5, 0.5, np.zeros(n - 3)],
}


def symbol_values(t, m=1 << 20):
    """f at the m/2 + 1 angles 2πj/m in [0, π], by one FFT of the first
    coefficients (the kms coefficients ρ^k are below rounding long before
    the 1000th)."""
    k = min(len(t), 1000)
    c = np.zeros(m)
    c[:k] = t[:k]
    c[m - k + 1:] = t[1:k][::-1]
    return np.fft.rfft(c).real


def distribution(values, sigma):
    """F(σ): the share of the grid's angles where f < σ."""
    v = np.sort(values)
    return np.searchsorted(v, sigma, side="left") / len(v)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--n", type=int, default=2000)
    parser.add_argument("--points", type=int, default=41, help="shifts counted per symbol")
    parser.add_argument("--plot", metavar="FILE", help="draw the counts and the symbol's F")
    args = parser.parse_args()
    n = args.n
    fig = None
    if args.plot:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        fig, axes = plt.subplots(2, 2, figsize=(11, 7.5), layout="constrained")

    for col, (name, make) in enumerate(SYMBOLS.items()):
        t = make(n)
        values = symbol_values(t)
        lo, hi = values.min(), values.max()
        t0 = time.perf_counter()
        if fig is None:
            sigma = np.linspace(lo, hi, args.points)
            counts = np.array([symtoep.count_below(t, s) for s in sigma])
        else:
            # The picture's staircase is made of the same counts.
            ax = symtoep.plot_count(t, lo, hi, points=args.points, ax=axes[0, col])
            sigma, counts = ax.lines[0].get_data()
        seconds = time.perf_counter() - t0
        expected = n * distribution(values, sigma)
        gap = np.abs(counts - expected).max()
        bound = 8 if name == "band" else 2
        print(f"{name}: order {n}, spectrum in [{lo:.6g}, {hi:.6g}], {len(sigma)} counts in "
              f"{seconds:.2f} s, max |N(σ) − n·F(σ)| = {gap:.2f}")
        example_support.check(f"{name}: counts within {bound} of n·F(σ) (Szegő)", gap <= bound,
                              f"largest gap {gap:.2f}")
        if name == "kms":
            # F in closed form: f decreases on [0, π], f(θ) < σ exactly when
            # cos θ < c(σ) = ((1 + ρ²) − (1 − ρ²)/σ)/(2ρ).
            rho = 0.5
            c = np.clip(((1 + rho**2) - (1 - rho**2) / sigma) / (2 * rho), -1, 1)
            closed = 1 - np.arccos(c) / np.pi
            example_support.check("kms: the grid's F as its closed form",
                                  np.abs(closed - distribution(values, sigma)).max() < 1e-5)
        if fig is not None:
            ax = axes[0, col]
            fine = np.linspace(lo, hi, 2001)
            ax.plot(fine, n * distribution(values, fine), color="C3", lw=1, ls="--",
                    label="n·F(σ) from the symbol")
            ax.legend(loc="upper left", fontsize=8)
            ax.set_title(f"{name}: N(σ) of T (order {n}) and Szegő's n·F(σ)")
            # Density of states: eigenvalues per unit of σ, from the counts,
            # against the symbol's dF/dσ.
            ax = axes[1, col]
            mids = (sigma[1:] + sigma[:-1]) / 2
            ax.step(mids, np.diff(counts) / np.diff(sigma) / n, where="mid", color="C0",
                    label="ΔN/Δσ / n from the counts")
            dens, edges = np.histogram(values, bins=200, range=(lo, hi), density=True)
            ax.plot((edges[1:] + edges[:-1]) / 2, dens, color="C3", lw=1,
                    label="dF/dσ from the symbol")
            ax.set_xlim(lo, hi)
            ax.set_xlabel("σ")
            ax.set_ylabel("density of states")
            ax.set_ylim(0, 3 * np.median(dens[dens > 0]) + dens.max() * 0.1)
            ax.grid(True, alpha=0.3)
            ax.legend(fontsize=8)
    if fig is not None:
        fig.savefig(args.plot, dpi=110)
        print(f"picture: {args.plot}")
    example_support.finish()


if __name__ == "__main__":
    main()
