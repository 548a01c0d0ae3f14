"""Matrices and oracles shared by the tests: dense NumPy/SciPy on the same T."""

import functools

import numpy as np
import pytest
import scipy.linalg

EPS = np.finfo(np.float64).eps


def _random_column(n, seed, diag=None):
    t = np.random.default_rng(seed).uniform(-1.0, 1.0, n)
    if diag is not None:
        t[0] = diag
    return t


# First columns: positive definite, indefinite, n + 1 prime (the sine
# transform's large-prime path), the smallest order of the Cauchy-like route,
# and a zero diagonal (every odd leading minor of T vanishes: Levinson fails).
MATRICES = {
    "spd-kms-64": 0.5 ** np.arange(64),
    "spd-kms-100-prime": 0.9 ** np.arange(100),      # n + 1 = 101
    "indefinite-45": _random_column(45, 3),
    "indefinite-52-prime": _random_column(52, 5, 0.1),  # n + 1 = 53
    "indefinite-300": np.random.default_rng(7).standard_normal(300),
    "order-4": np.array([1.0, 2.0, 3.0, 4.0]),
    "zero-diagonal-6": np.array([0.0, 1.0, 0.0, 0.0, 0.0, 0.0]),
}


@pytest.fixture(params=sorted(MATRICES), ids=sorted(MATRICES))
def column(request):
    return MATRICES[request.param].copy()


def dense(t):
    return scipy.linalg.toeplitz(t)


@functools.lru_cache(maxsize=None)
def _spectrum(data):
    return np.linalg.eigvalsh(dense(np.frombuffer(data)))


def spectrum(t):
    """The eigenvalues of T, ascending (dense, kept per column)."""
    return _spectrum(np.ascontiguousarray(t, dtype=np.float64).tobytes())


def norm2(t):
    return float(np.abs(spectrum(t)).max())


def cond(t):
    ev = np.abs(spectrum(t))
    return float(ev.max() / ev.min())


def backward_error(t, x, b):
    """‖T·x − b‖ / (‖T‖·‖x‖ + ‖b‖), column by column, largest."""
    T = dense(t)
    x2, b2 = x.reshape(len(t), -1), b.reshape(len(t), -1)
    r = np.linalg.norm(T @ x2 - b2, axis=0)
    return float(np.max(r / (norm2(t) * np.linalg.norm(x2, axis=0)
                             + np.linalg.norm(b2, axis=0))))


def eigenvalues_below(t, sigma):
    return int(np.count_nonzero(spectrum(t) < sigma))


def midpoints(t, k=5, seed=0):
    """k shifts between distinct eigenvalues of T (never on one)."""
    ev = spectrum(t)
    gaps = np.flatnonzero(np.diff(ev) > 1e-6 * max(1.0, abs(ev).max()))
    pick = np.random.default_rng(seed).choice(gaps, size=min(k, gaps.size), replace=False)
    return [(ev[i] + ev[i + 1]) / 2 for i in pick]
