"""The log-likelihood of a Gaussian process on a regular grid.

Observations y at x_i = i·h of a stationary Gaussian process with covariance
k(|x − x'|) and noise variance τ² have the covariance matrix K(i, j) =
k(|i − j|·h) + τ²·[i = j]: symmetric Toeplitz.  The log-likelihood

    log L = −½·yᵀK⁻¹y − ½·log det K − (n/2)·log 2π

needs no stored factor: `symtoep.slogdet(t)` gives log det K from the pivots
of the elimination of the two halves of S·K·S as they are made (no overflow
where det K itself would) and `symtoep.solve(t, y)` gives K⁻¹y, both in
O(n²) work and O(n) memory (a factor would hold n·⌈n/2⌉ doubles, 40 GB at
n = 10⁵).  Here the kernel is a Matérn-3/2,
k(r) = s²·(1 + √3·r/ℓ)·exp(−√3·r/ℓ), and log L is scanned over the
length-scale ℓ; at the default order every value is checked against a
dense Cholesky factorization (SciPy), the independent answer.

    python3 examples/gp_loglik.py                # n = 2000, checked, about a second
    python3 examples/gp_loglik.py --n 100000     # symtoep alone, some 20 MB
"""

import argparse
import time

import example_support
import numpy as np
import scipy.linalg

import symtoep

DENSE_LIMIT = 4000  # a dense check beyond this costs more than the example


def matern32(r, length, s2=1.0):
    u = np.sqrt(3.0) * r / length
    return s2 * (1.0 + u) * np.exp(-u)


def loglik_toeplitz(t, y):
    sign, logdet = symtoep.slogdet(t)
    if sign <= 0:
        raise ValueError("the covariance matrix is not positive definite")
    quad = float(y @ symtoep.solve(t, y))
    return -0.5 * (quad + logdet + len(y) * np.log(2 * np.pi)), quad, logdet


def loglik_dense(t, y):
    c, low = scipy.linalg.cho_factor(scipy.linalg.toeplitz(t))
    quad = float(y @ scipy.linalg.cho_solve((c, low), y))
    logdet = 2.0 * float(np.sum(np.log(np.diag(c))))
    return -0.5 * (quad + logdet + len(y) * np.log(2 * np.pi)), quad, logdet


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--n", type=int, default=2000, help="grid points")
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    n = args.n

    # Data: a smooth signal on [0, 10] plus noise of variance τ².
    h, tau2 = 10.0 / n, 0.01
    x = h * np.arange(n)
    rng = np.random.default_rng(args.seed)
    y = np.sin(2.0 * x) + 0.5 * np.cos(5.3 * x) + np.sqrt(tau2) * rng.standard_normal(n)

    dense = n <= DENSE_LIMIT
    print(f"n = {n}, grid step {h:.3g}, noise variance {tau2}; "
          + ("checked against a dense Cholesky" if dense else "symtoep alone"))
    print(f"{'length':>8} {'log L':>16} {'log det K':>16} {'yᵀK⁻¹y':>14} {'symtoep s':>10}"
          + (f" {'dense s':>8} {'|Δ log L|':>10}" if dense else ""))
    best, checks = None, []
    for length in (0.1, 0.2, 0.4, 0.8, 1.6):
        t = matern32(x, length)
        t[0] += tau2
        t0 = time.perf_counter()
        ll, quad, logdet = loglik_toeplitz(t, y)
        t_ours = time.perf_counter() - t0
        line = f"{length:8.2f} {ll:16.8f} {logdet:16.8f} {quad:14.6f} {t_ours:10.3f}"
        if dense:
            t0 = time.perf_counter()
            ll_d, quad_d, logdet_d = loglik_dense(t, y)
            t_dense = time.perf_counter() - t0
            # Both are right to about 10⁻¹² of the terms' sizes here; a wrong
            # pivot, or a solve gone astray, moves log L by far more.
            bound = 1e-9 * (abs(quad_d) + abs(logdet_d) + n)
            line += f" {t_dense:8.3f} {abs(ll - ll_d):10.2e}"
            checks.append((f"log L at length {length} as the dense Cholesky gives it",
                           abs(ll - ll_d) <= bound, f"bound {bound:.1e}"))
        print(line)
        if best is None or ll > best[1]:
            best = (length, ll)
    print(f"largest log-likelihood at length-scale {best[0]}: {best[1]:.6f}")
    for c in checks:
        example_support.check(*c)
    example_support.finish()


if __name__ == "__main__":
    main()
