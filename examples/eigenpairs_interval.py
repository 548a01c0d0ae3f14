"""Eigenpairs in an interval, from Python and from the program.

The second difference matrix T = tridiag(−1, 2, −1) of order n (first column
(2, −1, 0, …, 0), the program's `laplace:n`) has the closed-form eigenpairs

    λ_k = 2 − 2·cos(kπ/(n+1)),   v_k(j) = √(2/(n+1))·sin(jkπ/(n+1)),

the independent answer here.  An interval in the middle of the spectrum,
its ends half way between eigenvalues, is asked of `symtoep.eigh_interval`
(shift-and-invert Arnoldi on one factorization of T − σI) and of
`symtoep eig --json --vectors FILE.npy`, the same solver from the command
line.  Both must return the closed form's eigenvalues of the interval, index
by index, with residuals at rounding and the same eigenvectors (up to sign).

    python3 examples/eigenpairs_interval.py               # n = 1000, 20 pairs
    python3 examples/eigenpairs_interval.py --n 8000 --pairs 40 --plot pairs.png
"""

import argparse
import json
import subprocess
import tempfile
import time
from pathlib import Path

import example_support
import numpy as np

import symtoep

EPS = np.finfo(float).eps


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--n", type=int, default=1000)
    parser.add_argument("--pairs", type=int, default=20, help="eigenvalues in the interval")
    parser.add_argument("--plot", metavar="FILE", help="draw the pairs and their residuals")
    args = parser.parse_args()
    n, m = args.n, args.pairs

    k = np.arange(1, n + 1)
    exact = 2 - 2 * np.cos(k * np.pi / (n + 1))
    first = n // 2 - m // 2  # index (from 0) of the interval's first eigenvalue
    a = (exact[first - 1] + exact[first]) / 2
    b = (exact[first + m - 1] + exact[first + m]) / 2
    wanted = exact[first:first + m]
    j = np.arange(1, n + 1)[:, None]
    vectors = np.sqrt(2 / (n + 1)) * np.sin(j * k[first:first + m] * np.pi / (n + 1))
    t = np.r_[2.0, -1.0, np.zeros(n - 2)]
    tol = 10 * n * EPS * 4  # ‖T‖₂ < 4
    print(f"T = laplace:{n}, interval ({a!r}, {b!r}): eigenvalues {first + 1} … {first + m}")

    # From Python.
    t0 = time.perf_counter()
    w, v = symtoep.eigh_interval(t, a, b)
    seconds = time.perf_counter() - t0
    residual = np.linalg.norm(symtoep.matvec(t, v) - v * w, axis=0).max(initial=0) / 4
    print(f"python: {len(w)} pairs in {seconds:.3f} s, largest |λ − λ_exact| = "
          f"{np.abs(w - wanted).max(initial=0) if len(w) == m else np.nan:.2e}, "
          f"largest residual {residual:.2e}")
    example_support.check("python: the interval's eigenvalues, index by index",
                          len(w) == m and np.abs(w - wanted).max() <= tol)
    example_support.check("python: residuals at rounding", residual <= 1e-12)
    if len(w) == m:
        example_support.check("python: the closed form's eigenvectors (up to sign)",
                              np.abs(np.abs(np.sum(v * vectors, axis=0)) - 1).max() <= 1e-8)

    # From the program: the same request on the command line.
    with tempfile.TemporaryDirectory() as tmp:
        npy = Path(tmp) / "vectors.npy"
        command = [example_support.program("symtoep"), "eig", "--matrix", f"laplace:{n}",
                   "--interval", repr(a), repr(b), "--json", "--vectors", str(npy)]
        print("program:", " ".join(command[1:]).replace(str(npy), "vectors.npy"))
        run = subprocess.run(command, capture_output=True, text=True)
        report = json.loads(run.stdout)
        w_prog = np.array([p["eigenvalue"] for p in report["pairs"]])
        v_prog = np.load(npy)
    print(f"program: exit status {run.returncode}, {report['found']} found of "
          f"{report['in_interval']} counted, largest residual "
          f"{max((p['relative_residual'] for p in report['pairs']), default=0):.2e}")
    example_support.check("program: complete, exit status 0", run.returncode == 0
                          and report["complete"])
    example_support.check("program: the interval's eigenvalues, index by index",
                          len(w_prog) == m and np.abs(w_prog - wanted).max() <= tol)
    if len(w_prog) == len(w) == m:
        example_support.check("program and python: the same eigenvectors (up to sign)",
                              np.abs(np.abs(np.sum(v * v_prog, axis=0)) - 1).max() <= 1e-8)

    if args.plot:
        import matplotlib
        matplotlib.use("Agg")
        ax = symtoep.plot_eigen((w, v), t, a, b)
        ax.plot(wanted, np.full(m, EPS / 8), "|", color="C2", ms=12,
                label="closed-form eigenvalues")
        ax.legend(loc="upper right", fontsize=8)
        ax.figure.savefig(args.plot, dpi=110)
        print(f"picture: {args.plot}")
    example_support.finish()


if __name__ == "__main__":
    main()
