#!/usr/bin/env bash
# Sets up the machine, builds the benchmarks and runs them, each printing its
# side-by-side table: scripts/bench.sh [name …]   (default: all of them)
#   bench_transforms  sine and Fourier transforms against FFTW, with errors
#   bench_kernels     LDLᵀ kernels against the per-entry limit, thread scaling
#   bench_solve       solvers against Levinson and a dense Cholesky solve
#   bench_counts      eigenvalue counts against the recursion and dsytrf
#   bench_slicing     calc_intervals against one count and dsyevr
#   bench_gs          Gohberg–Semencul products against dtsysv and Levinson
#   bench_eig         dtsyeig and dtsyeig_nlanc against dsyevr and ARPACK (add 40000
#                     as its second argument for the large run: 6.4 GB factor)
#   bench_eig_ncv     the interval driver's Arnoldi ncv against the old default
#   bench_python      the Python package against SciPy, and the binding's
#                     overhead (run only when named)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DSYMTOEP_BUILD_BENCH=ON
names=("$@")
((${#names[@]})) || names=(bench_transforms bench_kernels bench_solve bench_counts bench_slicing bench_gs
  bench_eig bench_eig_ncv)
for b in "${names[@]}"; do
  echo "== $b"
  if [ "$b" = bench_python ]; then
    PYTHONPATH=build/python /usr/bin/python3 bench/bench_python.py
  else
    "./build/bench/$b"
  fi
done
