"""plot_count and plot_eigen draw what the counts and the pairs are, and say
what is missing without matplotlib."""

import io
import sys

import numpy as np
import pytest

import symtoep
from conftest import spectrum

LAPLACE = np.r_[2.0, -1.0, np.zeros(98)]  # eigenvalues 2 − 2cos(kπ/101)


def _closed_form_count(sigma):
    k = np.arange(1, 101)
    return int(np.count_nonzero(2 - 2 * np.cos(k * np.pi / 101) < sigma))


@pytest.fixture
def plt():
    plt = pytest.importorskip("matplotlib.pyplot")
    yield plt
    plt.close("all")


def _png_bytes(fig):
    out = io.BytesIO()
    fig.savefig(out, format="png")
    return out.getvalue()


@pytest.mark.parametrize("max_per_piece", [None, 12])
def test_the_staircase_is_the_count_at_every_step(plt, max_per_piece):
    a, b = 0.3, 2.7
    ax = symtoep.plot_count(LAPLACE, a, b, points=33, max_per_piece=max_per_piece)
    sigma, counts = ax.lines[0].get_data()
    assert sigma[0] == a and sigma[-1] == b and np.all(np.diff(sigma) > 0)
    assert [int(c) for c in counts] == [_closed_form_count(s) for s in sigma]
    assert str(counts[-1] - counts[0]) in ax.get_title()
    if max_per_piece is not None:
        pieces = symtoep.slice(LAPLACE, a, b, max_per_piece=max_per_piece)
        # One band and one label per piece, the labels their counts; the ends
        # of every piece are among the steps.
        assert len(ax.patches) == len(pieces)
        labels = sorted(int(x.get_text()) for x in ax.texts)
        assert labels == sorted(pieces["n_in"].tolist())
        assert set(pieces["left"]) <= set(sigma)
    assert ax.get_xlabel() and ax.get_ylabel()
    assert _png_bytes(ax.figure)[:8] == b"\x89PNG\r\n\x1a\n"


def test_residuals_show_a_wrong_pair(plt):
    t = LAPLACE
    ev = spectrum(t)
    a, b = (ev[9] + ev[10]) / 2, (ev[19] + ev[20]) / 2
    w, v = symtoep.eigh_interval(t, a, b)
    v_bad = v.copy()
    v_bad[:, 3] = np.roll(v_bad[:, 3], 1)  # no longer an eigenvector
    _, ax = plt.subplots()
    assert symtoep.plot_eigen((w, v_bad), t, a, b, ax=ax) is ax
    x, r = ax.lines[0].get_data()
    np.testing.assert_array_equal(x, w)
    assert np.all(np.delete(r, 3) < 1e-12) and r[3] > 1e-3
    assert ax.get_yscale() == "log"
    assert "10 found" in ax.get_title() and "10 counted" in ax.get_title()
    assert len(_png_bytes(ax.figure)) > 1000


def test_an_empty_answer_draws_its_count(plt):
    # No eigenvalue in [5, 6): w (0,), v (100, 0) as eigh_interval returns them.
    w, v = symtoep.eigh_interval(LAPLACE, 5.0, 6.0)
    for pairs in ((w, v), (np.empty(0), np.empty(0))):
        ax = symtoep.plot_eigen(pairs, LAPLACE, 5.0, 6.0)
        assert ax.lines[0].get_data()[0].size == 0
        assert "0 found" in ax.get_title() and "0 counted" in ax.get_title()
        assert _png_bytes(ax.figure)[:8] == b"\x89PNG\r\n\x1a\n"
    ax = symtoep.plot_eigen((w, v), LAPLACE)  # nor without an interval
    assert "0 found" in ax.get_title()


def test_bad_arguments(plt):
    with pytest.raises(ValueError, match="a < b"):
        symtoep.plot_count(LAPLACE, 1.0, 1.0)
    with pytest.raises(ValueError, match="points"):
        symtoep.plot_count(LAPLACE, 0.0, 1.0, points=1)
    with pytest.raises(ValueError, match="rows"):
        symtoep.plot_eigen((np.ones(2), np.ones((7, 2))), LAPLACE)


def test_without_matplotlib_a_hint(monkeypatch):
    # A None entry in sys.modules makes the import fail as a missing package does.
    for name in ("matplotlib", "matplotlib.pyplot"):
        monkeypatch.setitem(sys.modules, name, None)
    for call in (lambda: symtoep.plot_count(LAPLACE, 0.0, 1.0),
                 lambda: symtoep.plot_eigen((np.ones(1), np.ones((100, 1))), LAPLACE)):
        with pytest.raises(ImportError, match="needs matplotlib: apt-get install python3-matplotlib"):
            call()
