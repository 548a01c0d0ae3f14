#!/usr/bin/env python3
"""The Python package against SciPy, side by side in one run, and what the
binding adds to the library's own time.

    PYTHONPATH=build/python /usr/bin/python3 bench/bench_python.py [n] [--overhead]

n defaults to 8000; --overhead gives the overhead table alone (no SciPy).

Matrix: the Kac–Murdock–Szegő matrix t(k) = 0.5^(k−1) (eigenvalues in
[1/3, 3]).  Times are minima of a few repetitions (one run for the slow dense
SciPy calls); a ratio is SciPy's time over symtoep's.  The overhead table
compares the wall time of a Python call with the time it spent inside the
library (measured in the compiled module around the library calls, with the
library lock held, the calls a C++ caller would make for the same result,
the release of their workspace included): the difference is argument
checking, conversion, output allocation, the checks of the solution, GIL
release and locking.
"""

import sys
import time

import numpy as np
import scipy.linalg

import symtoep
from symtoep import _symtoep


def best(fn, reps):
    out, t_min = None, float("inf")
    for _ in range(reps):
        t0 = time.perf_counter()
        out = fn()
        t_min = min(t_min, time.perf_counter() - t0)
    return t_min, out


def rel(a, b):
    return float(np.linalg.norm(np.asarray(a) - np.asarray(b)) / max(np.linalg.norm(b), 1e-300))


def ldl_inertia(t, sigma):
    lu, d, _ = scipy.linalg.ldl(scipy.linalg.toeplitz(t) - sigma * np.eye(len(t)))
    ev = scipy.linalg.eigvalsh_tridiagonal(np.diag(d).copy(), np.diag(d, -1).copy())
    return int(np.count_nonzero(ev < 0))


def interval_of(t, k):
    """An interval (a, b] in the middle of the spectrum holding k eigenvalues,
    b found by bisection on eigenvalue counts."""
    a = 1.0 + 1e-7
    base = symtoep.count_below(t, a)
    lo, hi = a, a + 0.5
    while True:
        mid = (lo + hi) / 2
        c = symtoep.count_below(t, mid) - base
        if c == k:
            return a, mid, k
        lo, hi = (mid, hi) if c < k else (lo, mid)


def main():
    args = [a for a in sys.argv[1:] if a != "--overhead"]
    n = int(args[0]) if args else 8000
    rng = np.random.default_rng(1)
    if "--overhead" not in sys.argv[1:]:
        comparison(n, rng)
    overhead(n, rng)


def comparison(n, rng):
    t = 0.5 ** np.minimum(np.arange(n), 1074)
    b = rng.standard_normal(n)
    B = rng.standard_normal((n, 100))
    sigma = 1.0 + 1e-3
    rows = []

    ts, x = best(lambda: symtoep.solve(t, b), 5)
    tr, xr = best(lambda: scipy.linalg.solve_toeplitz(t, b), 3)
    rows.append(("solve, 1 right-hand side", "solve_toeplitz", ts, tr, rel(x, xr)))

    def factor_solve():
        return symtoep.factor(t).solve(B)
    ts, X = best(factor_solve, 3)
    tr, Xr = best(lambda: scipy.linalg.solve_toeplitz(t, B), 1)
    rows.append(("factor(t).solve(B), 100 columns", "solve_toeplitz, 100 columns", ts, tr, rel(X, Xr)))

    ts, c = best(lambda: symtoep.count_below(t, sigma), 5)
    tr, cr = best(lambda: ldl_inertia(t, sigma), 1)
    rows.append(("count_below", "ldl inertia", ts, tr, float(c != cr)))

    if hasattr(symtoep, "eigh_interval"):
        a, bb, k = interval_of(t, 20)
        for method in ("arnoldi", "lanczos"):
            ts, (w, v) = best(lambda: symtoep.eigh_interval(t, a, bb, method=method), 3)
            rows.append((f"eigh_interval {method}, {k} pairs", "eigh subset_by_value", ts, None, w))
        tr, (wr, vr) = best(lambda: scipy.linalg.eigh(scipy.linalg.toeplitz(t),
                                                      subset_by_value=(a, bb)), 1)
        rows = [r if r[3] is not None else r[:3] + (tr, rel(r[4], wr)) for r in rows]

    print(f"symtoep {symtoep.__version__} against SciPy {scipy.__version__}, order {n}, "
          f"{symtoep.get_threads()} threads (seconds, min of repetitions)")
    print(f"{'symtoep':36} {'SciPy':30} {'symtoep':>9} {'SciPy':>9} {'ratio':>7} {'difference':>10}")
    for name, ref, ts, tr, diff in rows:
        print(f"{name:36} {ref:30} {ts:9.4f} {tr:9.4f} {tr / ts:7.1f} {diff:10.1e}")
    print()


def overhead(n, rng):
    sigma = 1.0 + 1e-3
    print(f"symtoep {symtoep.__version__}, {symtoep.get_threads()} threads")
    print("overhead of the binding: wall time of the Python call against the time spent in "
          "the library")
    print(f"{'call':28} {'n':>6} {'python s':>11} {'library s':>11} {'overhead':>9}")
    for m in (100, n):
        tm = 0.5 ** np.minimum(np.arange(m), 1074)
        bm = rng.standard_normal(m)
        f = symtoep.factor(tm)
        reps = 2000 if m <= 1000 else 15
        for name, fn in (("solve(t, b)", lambda: symtoep.solve(tm, bm)),
                         ("factor(t).solve(b)", lambda: f.solve(bm)),
                         ("count_below(t, sigma)", lambda: symtoep.count_below(tm, sigma))):
            walls, insides = [], []
            for _ in range(reps):
                lib0 = _symtoep.library_seconds()
                t0 = time.perf_counter()
                fn()
                walls.append(time.perf_counter() - t0)
                insides.append(_symtoep.library_seconds() - lib0)
            # The overhead of each call is its wall time less its time in the
            # library; the median of these over the median library time (the
            # difference of the two medians could pair different calls).
            wall, inside = float(np.median(walls)), float(np.median(insides))
            extra = float(np.median(np.subtract(walls, insides)))
            print(f"{name:28} {m:6d} {wall:11.3e} {inside:11.3e} {100 * extra / inside:8.1f}%")


if __name__ == "__main__":
    main()
