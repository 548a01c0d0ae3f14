"""The whole spectrum on several processes, with mpirun.

`symtoep-mpi` slices the spectrum of T into pieces of at most --max
eigenvalues (eigenvalue counts on rank 0), hands the pieces out through a
work queue and solves each on the rank that takes it; rank 0 gathers every
eigenvalue with its number in the spectrum and checks that each one the
slicing counted came back exactly once.  This example starts it with
mpirun on the second difference matrix laplace:n, whose eigenvalues
2 − 2·cos(kπ/(n+1)) are known in closed form (the independent answer), and
checks all n of them, index by index.

    python3 examples/whole_spectrum_mpi.py                  # n = 600 on 4 ranks
    python3 examples/whole_spectrum_mpi.py --n 2000 --ranks 8

The command it runs, for a terminal (as root OpenMPI wants
--allow-run-as-root; with fewer cores than ranks, --oversubscribe):

    mpirun -np 4 --bind-to none build/apps/symtoep-mpi --matrix laplace:600 --json
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

import example_support
import numpy as np

EPS = np.finfo(float).eps


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--n", type=int, default=600)
    parser.add_argument("--ranks", type=int, default=4)
    parser.add_argument("--max", type=int, default=50, help="most eigenvalues per piece")
    args = parser.parse_args()
    n = args.n
    mpirun = shutil.which("mpirun")
    if mpirun is None:
        sys.exit("mpirun not found: install openmpi-bin (scripts/setup.sh does)")
    command = [mpirun, "-np", str(args.ranks), "--bind-to", "none", "--oversubscribe"]
    if os.geteuid() == 0:
        command.append("--allow-run-as-root")
    command += [example_support.program("symtoep-mpi"), "--matrix", f"laplace:{n}",
                "--max", str(args.max), "--json"]
    print("running:", " ".join(command))
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0 and not run.stdout.strip():
        sys.exit(f"symtoep-mpi failed (status {run.returncode}):\n{run.stderr}")
    report = json.loads(run.stdout)

    pairs = sorted(report["pairs"], key=lambda p: p["index"])
    got = np.array([p["eigenvalue"] for p in pairs])
    index = np.array([p["index"] for p in pairs])
    exact = 2 - 2 * np.cos(np.arange(1, n + 1) * np.pi / (n + 1))
    residual = max((p["relative_residual"] for p in pairs), default=np.nan)
    t = report["timings"]
    print(f"{report['ranks']} ranks, {len(report['pieces'])} pieces, slicing "
          f"{t['slicing']:.3f} s ({t['slicing_counts']} counts), solving {t['solving']:.3f} s")
    for r in report["rank_loads"]:
        print(f"  rank {r['rank']}: {r['pieces']} pieces, {r['eigenvalues']} eigenvalues, "
              f"busy {r['busy']:.3f} s")
    err = np.abs(got - exact).max() if len(got) == n else np.nan
    print(f"{len(got)} eigenvalues, largest |λ − λ_exact| = {err:.2e}, "
          f"largest relative residual {residual:.2e}")

    example_support.check("exit status 0 and the answer complete",
                          run.returncode == 0 and report["complete"])
    example_support.check("every eigenvalue once, numbered 1 … n",
                          np.array_equal(index, np.arange(1, n + 1)))
    example_support.check("the closed form's eigenvalues", len(got) == n
                          and err <= 10 * n * EPS * 4)
    example_support.check("residuals at rounding", residual <= 1e-12)
    example_support.finish()


if __name__ == "__main__":
    main()
