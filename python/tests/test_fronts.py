"""The program's eig, symtoep-mpi and eigh_interval return the same pairs, by
their numbers in the spectrum, on intervals whose ends are eigenvalues.

All three call the library's interval driver with the convention [a, b):
an eigenvalue at an end counts as below it, as the counts have it.  The
programs come from the build tree (SYMTOEP_CLI, SYMTOEP_MPI, MPIEXEC, set by
the build's test); where they are not given, the test is skipped."""

import json
import os
import subprocess

import numpy as np
import pytest

import symtoep

CLI = os.environ.get("SYMTOEP_CLI")
MPI = os.environ.get("SYMTOEP_MPI")
MPIEXEC = os.environ.get("MPIEXEC")


def _laplace(n):
    t = np.zeros(n)
    t[0], t[1] = 2.0, -1.0
    return t


def _laplace_eigenvalue(n, k):
    return 2.0 - 2.0 * np.cos(np.pi * k / (n + 1))


# (name, --matrix, column, a, b): both ends on eigenvalues (closed forms,
# and 1, an eigenvalue of KMS 0.5 of order 64), or the upper end on one and
# the lower in a gap.
CASES = [
    ("laplace:60 [l20, l28)", "laplace:60", _laplace(60), _laplace_eigenvalue(60, 20),
     _laplace_eigenvalue(60, 28)),
    ("laplace:60 [2.5, l41)", "laplace:60", _laplace(60), 2.5, _laplace_eigenvalue(60, 41)),
    ("kms:64:0.5 [0.5, 1)", "kms:64:0.5", 0.5 ** np.arange(64), 0.5, 1.0),
]


def _text(x):
    return repr(float(x))


def _program(family_text, a, b, method):
    args = [CLI, "eig", "--matrix", family_text, "--interval", _text(a), _text(b), "--method", method,
            "--json"]
    if method == "lanczos":
        args.append("--ascending")
    out = subprocess.run(args, capture_output=True, text=True, check=False)
    assert out.returncode == 0, out.stderr
    j = json.loads(out.stdout)
    return [(j["first_index"] + k, p["eigenvalue"]) for k, p in enumerate(j["pairs"])]


def _mpi(family_text, a, b, method):
    env = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
    out = subprocess.run([MPIEXEC, "-np", "2", "--oversubscribe", "--bind-to", "none", MPI,
                          "--matrix", family_text, "--interval", _text(a), _text(b), "--max", "3",
                          "--method", method, "--json"],
                         capture_output=True, text=True, env=env, check=False)
    assert out.returncode == 0, out.stderr
    j = json.loads(out.stdout)
    return [(p["index"], p["eigenvalue"]) for p in j["pairs"]]


def _python(t, a, b, method):
    w, _ = symtoep.eigh_interval(t, a, b, method=method)
    first = symtoep.count_below(t, a) + 1
    return [(first + k, x) for k, x in enumerate(w)]


@pytest.mark.skipif(not (CLI and MPI and MPIEXEC), reason="the programs are not given")
@pytest.mark.parametrize("method", ["arnoldi", "lanczos"])
@pytest.mark.parametrize("name,family_text,t,a,b", CASES, ids=[c[0] for c in CASES])
def test_the_fronts_return_the_same_pairs(name, family_text, t, a, b, method):
    ours = _python(t, a, b, method)
    assert len(ours) > 0
    scale = np.abs(t).sum() * 2
    for other in (_program(family_text, a, b, method), _mpi(family_text, a, b, method)):
        assert [i for i, _ in other] == [i for i, _ in ours]
        assert max(abs(x - y) for (_, x), (_, y) in zip(other, ours)) <= 1e-12 * scale
