"""Every entry returns float64 for any real input dtype, at every order: the
small orders solved densely here as the larger ones the compiled layer
solves (and as SciPy's functions return)."""

import numpy as np
import pytest

import symtoep

# First columns of positive definite T of orders 1 to 3, and 5 (compiled).
COLUMNS = {n: 4.0 * 0.5 ** np.arange(n) for n in (1, 2, 3, 5)}

# (name, call on t and b); eigenvectors up to their signs, which the
# iterations' random start vectors choose.
ENTRIES = [
    ("solve", lambda t, b: symtoep.solve(t, b)),
    ("solve-2d", lambda t, b: symtoep.solve(t, np.c_[b, b])),
    ("factor-solve", lambda t, b: symtoep.factor(t).solve(b)),
    ("factor-slogdet", lambda t, b: np.array(symtoep.factor(t).slogdet())),
    ("eigh_interval-w", lambda t, b: symtoep.eigh_interval(t, -np.inf, np.inf)[0]),
    ("eigh_interval-v", lambda t, b: np.abs(symtoep.eigh_interval(t, -np.inf, np.inf)[1])),
    ("matvec", lambda t, b: symtoep.matvec(t, b)),
    ("dst1", lambda t, b: symtoep.dst1(b)),
]


@pytest.mark.parametrize("dtype", [np.float32, np.float16, np.int32, ">f4"])
@pytest.mark.parametrize("n", sorted(COLUMNS))
@pytest.mark.parametrize("call", [e[1] for e in ENTRIES], ids=[e[0] for e in ENTRIES])
def test_results_are_float64_for_every_dtype_and_order(call, n, dtype):
    t64 = COLUMNS[n]
    b64 = np.arange(1.0, n + 1)
    t, b = t64.astype(dtype), b64.astype(dtype)
    got = call(t, b)
    assert got.dtype == np.float64
    # The same numbers as the float64 call on the values the dtype holds.
    want = call(t.astype(np.float64), b.astype(np.float64))
    np.testing.assert_allclose(got, want, rtol=1e-13, atol=1e-13)


@pytest.mark.parametrize("dtype", [np.float32, np.float16, np.int32])
@pytest.mark.parametrize("n", sorted(COLUMNS))
def test_counts_take_every_dtype(n, dtype):
    t = COLUMNS[n].astype(dtype)
    assert symtoep.count_below(t, 3.0) == symtoep.count_below(t.astype(np.float64), 3.0)
