"""matvec against the dense product, dst1 against scipy.fft.dst(type=1)."""

import numpy as np
import pytest
import scipy.fft

import symtoep
from conftest import EPS, dense


@pytest.mark.parametrize("k", [None, 3])
def test_matvec_matches_the_dense_product(column, k):
    n = len(column)
    x = np.random.default_rng(4).standard_normal((n,) if k is None else (n, k))
    y = symtoep.matvec(column, x)
    ref = dense(column) @ x
    assert y.shape == x.shape
    assert np.abs(y - ref).max() <= 10 * np.log2(2 * n) * EPS * np.abs(column).sum() * np.abs(x).max()


@pytest.mark.parametrize("n", [1, 2, 3, 5])
def test_matvec_of_small_orders(n):
    t = np.arange(1.0, n + 1)
    x = np.linspace(-1.0, 2.0, n)
    np.testing.assert_allclose(symtoep.matvec(t, x), dense(t) @ x, rtol=1e-14, atol=1e-14)


def test_matvec_reads_views_in_place():
    t = np.arange(40.0)[::-2]  # 20 entries, negative stride
    X = np.random.default_rng(5).standard_normal((3, 20)).T  # (20, 3), C-ordered rows of 3
    np.testing.assert_allclose(symtoep.matvec(t, X), dense(t) @ X, rtol=1e-13, atol=1e-12)


# Lengths: tiny, powers of two, n + 1 with a large prime factor (the chirp
# path), n + 1 prime.
@pytest.mark.parametrize("n", [1, 2, 5, 15, 100, 211, 256, 1000, 1020])
def test_dst1_matches_scipy(n):
    x = np.random.default_rng(n).standard_normal(n)
    y = symtoep.dst1(x)
    ref = scipy.fft.dst(x, type=1)
    assert np.abs(y - ref).max() <= 20 * np.log2(2 * n) * EPS * np.abs(x).sum()
    np.testing.assert_allclose(symtoep.dst1(y), 2 * (n + 1) * x, rtol=0, atol=1e-11 * n)


def test_dst1_along_an_axis_of_a_strided_array():
    x = np.random.default_rng(6).standard_normal((12, 30))[::2, ::3]  # (6, 10)
    before = x.copy()
    for axis in (0, 1, -1):
        np.testing.assert_allclose(symtoep.dst1(x, axis=axis), scipy.fft.dst(x, type=1, axis=axis),
                                   rtol=1e-13, atol=1e-13)
    np.testing.assert_array_equal(x, before)
    assert symtoep.dst1(np.ones((4, 0))).shape == (4, 0)
