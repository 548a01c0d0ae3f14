"""count_below and slice against dense eigenvalues on the table of matrices."""

import numpy as np
import pytest

import symtoep
from conftest import eigenvalues_below, midpoints, spectrum


@pytest.mark.parametrize("method", ["cauchy", "levinson"])
def test_count_below_matches_dense_eigenvalues(column, method):
    for sigma in midpoints(column):
        assert symtoep.count_below(column, sigma, method=method) == eigenvalues_below(column, sigma)
    ev = spectrum(column)
    span = ev[-1] - ev[0] + 1.0
    assert symtoep.count_below(column, ev[0] - span, method=method) == 0
    assert symtoep.count_below(column, ev[-1] + span, method=method) == len(column)


# (T, σ) where a leading minor of T − σ·I vanishes: a zero diagonal, and
# for KMS(0.5) the 2 × 2 minor at σ = 0.5 and the diagonal at σ = 1.
VANISHING_MINORS = [
    ("zero-diagonal", np.array([0.0, 1.0, 0.0, 0.0, 0.0, 0.0]), 0.0),
    ("kms-2x2", 0.5 ** np.arange(64), 0.5),
    ("kms-diagonal", 0.5 ** np.arange(64), 1.0),
]


@pytest.mark.parametrize("t,sigma", [c[1:] for c in VANISHING_MINORS],
                         ids=[c[0] for c in VANISHING_MINORS])
def test_levinson_count_through_a_vanishing_leading_minor(t, sigma):
    # The recursion divides by the pivots: the count must be right or
    # refused, never a wrong number.
    try:
        got = symtoep.count_below(t, sigma, method="levinson")
    except symtoep.LinAlgError:
        return
    ev = spectrum(t)
    near = np.count_nonzero(np.abs(ev - sigma) < 1e-12)
    below = eigenvalues_below(t, sigma - 1e-12)
    assert below <= got <= below + near


def test_laplace_counts_in_closed_form():
    # t = (2, −1, 0, …): eigenvalues 2 − 2·cos(πj/(n+1)), j = 1 … n.
    n = 185
    t = np.zeros(n)
    t[:2] = 2.0, -1.0
    ev = 2.0 - 2.0 * np.cos(np.pi * np.arange(1, n + 1) / (n + 1))
    for j in (0, 1, 92, 184):
        sigma = (ev[j] + ev[j + 1]) / 2 if j + 1 < n else ev[j] + 1.0
        assert symtoep.count_below(t, sigma) == j + 1


def _check_pieces(t, pieces, a, b, n_max):
    n = len(t)
    ev = spectrum(t)
    assert pieces.dtype == symtoep.PIECE_DTYPE
    assert pieces["left"][0] >= a and pieces["right"][-1] <= b
    assert np.all(pieces["left"][1:] >= pieces["right"][:-1])
    assert np.all(pieces["n_in"] >= 1) and np.all(pieces["n_in"] <= n_max)
    np.testing.assert_array_equal(pieces["n_below"] + pieces["n_in"] + pieces["n_above"], n)
    for p in pieces:
        assert p["n_below"] == np.count_nonzero(ev < p["left"])
        assert p["n_in"] == np.count_nonzero((ev >= p["left"]) & (ev < p["right"]))
    assert pieces["n_in"].sum() == np.count_nonzero((ev >= a) & (ev < b))


@pytest.mark.parametrize("method", ["cauchy", "levinson"])
def test_slice_of_the_whole_spectrum(column, method):
    pieces = symtoep.slice(column, max_per_piece=7, method=method)
    a, b = pieces["left"][0], pieces["right"][-1]
    _check_pieces(column, pieces, a, b, 7)
    assert pieces["n_in"].sum() == len(column)


def test_slice_of_a_given_interval():
    t = 0.5 ** np.arange(200)
    pieces = symtoep.slice(t, 0.5, 2.0, max_per_piece=20, threads=3)
    _check_pieces(t, pieces, 0.5, 2.0, 20)


def test_slice_keeps_a_multiple_eigenvalue_in_one_narrow_piece():
    # The identity: one eigenvalue of multiplicity n, never divided.
    t = np.zeros(8)
    t[0] = 1.0
    pieces = symtoep.slice(t, 0.0, 3.0, max_per_piece=3)
    assert len(pieces) == 1 and pieces["n_in"][0] == 8
    assert pieces["left"][0] <= 1.0 < pieces["right"][0]
    assert pieces["right"][0] - pieces["left"][0] < 1e-10


@pytest.mark.parametrize("method", ["cauchy", "levinson"])
def test_counts_near_a_multiple_eigenvalue_are_right_or_refused(method):
    # I + J: the eigenvalue 1 n − 1 times, and n + 1.  2.2e-7 above 1 the
    # count said 9998 (9999 below); a shift within rounding of an
    # eigenvalue whose count cannot be trusted raises, never a number.
    t = np.r_[2.0, np.ones(9999)]
    assert symtoep.count_below(t, 1.0000002220668094, method=method) == 9999
    assert symtoep.count_below(t, 1.0 - 1e-4, method=method) == 0
    assert symtoep.count_below(t, 10001.0, method=method) == 10000  # on the bound
    w = 0.3  # prolate: eigenvalues within rounding of 1
    k = np.arange(1, 200)
    col = np.r_[2 * w, np.sin(2 * np.pi * w * k) / (np.pi * k)]
    with pytest.raises(np.linalg.LinAlgError, match="trusted"):
        symtoep.count_below(col, 1.0, method=method)
