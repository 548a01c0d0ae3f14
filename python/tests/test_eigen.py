"""eigh_interval against scipy.linalg.eigh(subset_by_value=) on the table."""

import numpy as np
import pytest
import scipy.linalg

import symtoep
from conftest import EPS, MATRICES, dense, norm2, spectrum

SOLVABLE = [name for name, t in sorted(MATRICES.items()) if len(t) >= 4]


def _interval_around(ev, first, count):
    """[a, b) holding ev[first … first+count−1], ends half way to the neighbours."""
    lo = (ev[first - 1] + ev[first]) / 2 if first > 0 else ev[0] - 1.0
    last = first + count - 1
    hi = (ev[last] + ev[last + 1]) / 2 if last + 1 < len(ev) else ev[-1] + 1.0
    return lo, hi


def _check_pairs(t, w, v, a, b, ref=None):
    if ref is None:
        ref = scipy.linalg.eigh(dense(t), subset_by_value=(a, b), eigvals_only=True)
    scale = norm2(t)
    assert w.shape == ref.shape and v.shape == (len(t), len(ref))
    assert np.all(np.diff(w) >= 0)
    assert np.abs(w - ref).max(initial=0) <= 1e3 * len(t) * EPS * scale
    assert np.abs(dense(t) @ v - v * w).max(initial=0) <= 1e-9 * scale
    np.testing.assert_allclose(v.T @ v, np.eye(len(w)), atol=1e-9)


# Every matrix of order 4 or more with Arnoldi, the even ones with Lanczos,
# each on both operators (the Gohberg–Semencul form and the stored factor).
CASES = [(name, method, op) for name in SOLVABLE for method in ("arnoldi", "lanczos")
         for op in ("gs", "factor") if method == "arnoldi" or len(MATRICES[name]) % 2 == 0]


@pytest.mark.parametrize("name,method,op", CASES, ids=[f"{m}-{o}-{n}" for n, m, o in CASES])
def test_eigenpairs_in_an_interval(name, method, op):
    t = MATRICES[name]
    ev = spectrum(t)
    first = len(t) // 3
    count = min(5, len(t) - first)
    a, b = _interval_around(ev, first, count)
    w, v = symtoep.eigh_interval(t, a, b, method=method, operator=op)
    _check_pairs(t, w, v, a, b)
    assert len(w) == count


def test_half_lines_and_the_whole_line():
    t = MATRICES["spd-kms-64"]
    ev = spectrum(t)
    for method in ("arnoldi", "lanczos"):
        for a, b in [(-np.inf, (ev[2] + ev[3]) / 2), ((ev[60] + ev[61]) / 2, np.inf),
                     (-np.inf, np.inf)]:
            w, v = symtoep.eigh_interval(t, a, b, method=method)
            _check_pairs(t, w, v, a, b)


def test_whole_spectra_of_small_orders_the_same_every_run():
    # (2, -1) of order 80 and KMS 0.5 of order 200 raised "eigenpair(s) left
    # out" in one call, or not, by the state of the random generator.
    lap = np.r_[2.0, -1.0, np.zeros(78)]
    for t in (lap, 0.5 ** np.arange(200), np.arange(1.0, 151.0)):
        ref = scipy.linalg.eigh(dense(t), eigvals_only=True)
        runs = [symtoep.eigh_interval(t, -np.inf, np.inf, threads=k) for k in (1, 3, 3)]
        for w, v in runs:
            _check_pairs(t, w, v, -np.inf, np.inf, ref=ref)
        assert all(np.array_equal(runs[0][0], w) for w, _ in runs)


def test_an_eigenvalue_on_an_end():
    # 1 is an eigenvalue of KMS(0.5) of order 64: at the common end of
    # [0.5, 1) and [1, 2) it is in one of them, as the count at 1 says, the
    # same every time and with both methods.
    t = MATRICES["spd-kms-64"]
    ev = spectrum(t)
    assert np.any(np.abs(ev - 1.0) < 1e-14)
    ref = ev[(ev > 0.5) & (ev < 2.0)]
    below_one = symtoep.count_below(t, 1.0) - symtoep.count_below(t, 0.5)
    for method in ("arnoldi", "lanczos"):
        for _ in range(3):
            w1, v1 = symtoep.eigh_interval(t, 0.5, 1.0, method=method)
            w2, v2 = symtoep.eigh_interval(t, 1.0, 2.0, method=method)
            assert len(w1) == below_one
            _check_pairs(t, w1, v1, 0.5, 1.0, ref=ref[:below_one])
            _check_pairs(t, w2, v2, 1.0, 2.0, ref=ref[below_one:])


def test_an_interval_without_eigenvalues_and_small_orders():
    t = MATRICES["spd-kms-64"]
    w, v = symtoep.eigh_interval(t, 100.0, 200.0)
    assert w.shape == (0,) and v.shape == (64, 0)
    small = np.array([2.0, -1.0, 0.5])
    w, v = symtoep.eigh_interval(small, 0.0, 10.0, method="lanczos")
    _check_pairs(small, w, v, 0.0, 10.0)


# (id, keyword arguments, exception, words)
BAD = [
    ("odd-lanczos", dict(t=MATRICES["indefinite-45"], a=0, b=1, method="lanczos"), ValueError,
     "even"),
    ("empty-interval", dict(t=MATRICES["spd-kms-64"], a=1, b=1), ValueError, "a < b"),
    ("nan-end", dict(t=MATRICES["spd-kms-64"], a=np.nan, b=1), ValueError, "NaN"),
    ("method", dict(t=MATRICES["spd-kms-64"], a=0, b=1, method="qr"), ValueError, "method"),
    ("operator", dict(t=MATRICES["spd-kms-64"], a=0, b=1, operator="lu"), ValueError,
     "operator"),
    ("tol", dict(t=MATRICES["spd-kms-64"], a=0, b=1, tol=2.0), ValueError, "tol"),
    ("more-than-ncv", dict(t=MATRICES["spd-kms-64"], a=0, b=10, ncv=5), ValueError, "ncv"),
    ("no-restart", dict(t=MATRICES["spd-kms-64"], a=0.5, b=1.0, maxit=0), symtoep.LinAlgError,
     "found 0"),
]


@pytest.mark.parametrize("kwargs,exc,words", [c[1:] for c in BAD], ids=[c[0] for c in BAD])
def test_bad_requests(kwargs, exc, words):
    with pytest.raises(exc, match=words):
        symtoep.eigh_interval(**kwargs)
    w, _ = symtoep.eigh_interval(MATRICES["spd-kms-64"], 0.5, 1.0)
    assert len(w) > 0
