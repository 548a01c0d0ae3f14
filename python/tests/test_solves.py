"""solve and factor against dense NumPy on the table of matrices."""

import numpy as np
import pytest

import symtoep
from symtoep import _symtoep
from conftest import EPS, MATRICES, backward_error, cond, dense, spectrum


@pytest.mark.parametrize("k", [None, 3])
@pytest.mark.parametrize("refine", [0, 2])
def test_solve_matches_dense(column, k, refine):
    n = len(column)
    shape = (n,) if k is None else (n, k)
    b = np.random.default_rng(n).standard_normal(shape)
    x = symtoep.solve(column, b, refine=refine)
    assert x.shape == shape
    assert backward_error(column, x, b) <= 10 * n * EPS
    ref = np.linalg.solve(dense(column), b)
    assert np.linalg.norm(x - ref) <= 20 * n * EPS * cond(column) * np.linalg.norm(ref)


def test_factor_serves_many_solves_and_the_log_determinant(column):
    n = len(column)
    f = symtoep.factor(column)
    assert f.n == n
    B = np.random.default_rng(1).standard_normal((n, 4))
    X = f.solve(B)
    assert backward_error(column, X, B) <= 10 * n * EPS
    np.testing.assert_array_equal(f.solve(B[:, 2]), X[:, 2])
    sign, logdet = f.slogdet()
    ref_sign, ref_logdet = np.linalg.slogdet(dense(column))
    assert sign == ref_sign
    assert abs(logdet - ref_logdet) <= 1e3 * n * EPS * max(1.0, abs(ref_logdet))
    p = f.pivots()
    assert p.shape == (n,) and np.count_nonzero(p < 0) == np.count_nonzero(spectrum(column) < 0)


def test_a_breakdown_of_the_factorization_without_pivoting():
    # T − σ·I with σ = s₁ᵀ·T·s₁ (s₁ the first sine vector): the first pivot
    # of the odd half is 0 up to rounding, T itself well conditioned.
    n = 120
    t = 0.9 ** np.arange(n)
    s1 = np.sqrt(2 / (n + 1)) * np.sin(np.pi * np.arange(1, n + 1) / (n + 1))
    t[0] -= s1 @ dense(t) @ s1
    b = np.random.default_rng(9).standard_normal((n, 2))
    x = symtoep.solve(t, b)  # factored again with pivoting
    assert backward_error(t, x, b) <= 10 * n * EPS
    f = symtoep.factor(t)
    assert f.breakdown
    try:
        y = f.solve(b)
    except symtoep.LinAlgError as e:
        assert "broke down" in str(e)
    else:
        assert backward_error(t, y, b) <= 1e-10
    with pytest.raises(symtoep.LinAlgError, match="trust test"):
        f.slogdet()
    assert not symtoep.factor(MATRICES["indefinite-300"]).breakdown


@pytest.mark.parametrize("n", [4, 5, 1000, 1001, 4000])
def test_solve_against_scipys_recursion(n):
    # scipy.linalg.solve_toeplitz (Levinson) on systems where it is sound:
    # positive definite, all leading minors well away from singular.
    scipy_linalg = pytest.importorskip("scipy.linalg")
    for t in (0.5 ** np.arange(n), 1.0 / (1.0 + np.arange(n)) ** 2):
        b = np.random.default_rng(n).standard_normal(n)
        x = symtoep.solve(t, b)
        ref = scipy_linalg.solve_toeplitz(t, b)
        assert backward_error(t, x, b) <= 4 * EPS
        assert np.abs(x - ref).max() <= 1e3 * EPS * np.abs(ref).max()


def test_second_difference_with_its_exact_solution():
    # T(2, −1) of order 10 000, x = 1 … n: b = (0, …, 0, n + 1).  κ is about
    # n²/2; SciPy's recursion is 1.1e-10 off.
    n = 10000
    t = np.zeros(n)
    t[:2] = 2.0, -1.0
    b = np.zeros(n)
    b[-1] = n + 1
    x = symtoep.solve(t, b)
    assert np.abs(x - np.arange(1, n + 1)).max() / n <= 1e-11


@pytest.mark.parametrize("n", [6, 102, 1002])
def test_a_singular_column_warns(n):
    # (2, 2, 1, 0, …) from SciPy's own tests of solve_toeplitz: singular.
    t = np.zeros(n)
    t[:3] = 2.0, 2.0, 1.0
    with pytest.warns(symtoep.LinAlgWarning, match="condition estimate"):
        symtoep.solve(t, np.ones(n))
    with pytest.warns(symtoep.LinAlgWarning, match="condition estimate"):
        symtoep.factor(t).solve(np.ones(n))


def test_a_well_conditioned_solve_does_not_warn():
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        symtoep.solve(0.5 ** np.arange(500), np.ones(500))
        symtoep.factor(0.5 ** np.arange(500)).solve(np.ones(500))


def _ar_covariance(phi, n):
    # Autocovariance of the AR(p) process with unit innovations: γ(0 … p)
    # from the Yule–Walker system, then the recursion.
    p = len(phi)
    a = np.eye(p + 1)
    for k in range(p + 1):
        for j in range(1, p + 1):
            a[k, abs(k - j)] -= phi[j - 1]
    g = list(np.linalg.solve(a, np.r_[1.0, np.zeros(p)]))
    for k in range(p + 1, n):
        g.append(sum(phi[j - 1] * g[k - j] for j in range(1, p + 1)))
    return np.array(g[:n])


# The log-determinant from a stored factor and from the elimination alone
# (O(n) memory).
SLOGDET_ROUTES = {
    "factor": lambda t: symtoep.factor(t).slogdet(),
    "no factor": lambda t: symtoep.slogdet(t),
}


@pytest.mark.parametrize("route", sorted(SLOGDET_ROUTES))
@pytest.mark.parametrize("n", [1000, 3000])
def test_slogdet_against_closed_forms(n, route):
    # KMS: det = (1 − ρ²)^(n−1).  AR(p) with unit innovations: det Γₙ =
    # det Γₚ for n ≥ p.  (2, −1): det = n + 1, whose small eigenvalues
    # (about π²/n²) carry the absolute rounding of the transformed
    # diagonal: a relative error growing like n²·ε there (dense LDLᵀ too
    # grows, more slowly).
    slogdet = SLOGDET_ROUTES[route]
    for rho in (0.5, 0.9):
        sign, logdet = slogdet(rho ** np.arange(n))
        exact = (n - 1) * np.log1p(-rho * rho)
        assert sign == 1.0 and abs(logdet - exact) <= 4 * n * EPS * abs(exact)
    g = _ar_covariance([0.5, -0.3, 0.2], n)
    sign, logdet = slogdet(g)
    exact = np.linalg.slogdet(dense(g[:3]))[1]
    assert sign == 1.0 and abs(logdet - exact) <= 4 * n * EPS * abs(exact)
    t = np.zeros(n)
    t[:2] = 2.0, -1.0
    sign, logdet = slogdet(t)
    assert sign == 1.0 and abs(logdet - np.log(n + 1)) <= 4 * n * n * EPS * np.log(n + 1)


@pytest.mark.parametrize("route", sorted(SLOGDET_ROUTES))
def test_slogdet_where_the_determinant_overflows(route):
    # det of 3·KMS(0.5) of order n is 3ⁿ·0.75ⁿ⁻¹: about 10^352 at n = 1000.
    n = 1000
    sign, logdet = SLOGDET_ROUTES[route](3.0 * 0.5 ** np.arange(n))
    exact = n * np.log(3.0) + (n - 1) * np.log(0.75)
    assert sign == 1.0 and abs(logdet - exact) <= 1e-12 * abs(exact)


def test_slogdet_without_a_factor_at_any_shift(column):
    # det(T − σ·I) against the dense one at 0 and between the two middle
    # eigenvalues (indefinite, about half the pivots negative); the breakdown
    # column of the test above, whose odd half is eliminated again with
    # pivoting.
    n = len(column)
    ev = spectrum(column)
    for sigma in (0.0, 0.5 * (ev[n // 2 - 1] + ev[n // 2])):
        shifted = column.copy()
        shifted[0] -= sigma
        ref_sign, ref_logdet = np.linalg.slogdet(dense(shifted))
        sign, logdet = symtoep.slogdet(column, sigma=sigma, threads=3)
        assert sign == ref_sign
        gap = np.min(np.abs(ev - sigma))
        tol = 1e3 * n * EPS * (max(1.0, abs(ref_logdet)) + np.max(np.abs(ev)) / gap)
        assert abs(logdet - ref_logdet) <= tol
    m = 120
    t = 0.9 ** np.arange(m)
    s1 = np.sqrt(2 / (m + 1)) * np.sin(np.pi * np.arange(1, m + 1) / (m + 1))
    sigma = s1 @ dense(t) @ s1
    shifted = t.copy()
    shifted[0] -= sigma
    ref_sign, ref_logdet = np.linalg.slogdet(dense(shifted))
    sign, logdet = symtoep.slogdet(t, sigma=sigma)
    assert sign == ref_sign and abs(logdet - ref_logdet) <= 1e-10 * abs(ref_logdet)


def test_slogdet_refuses_rather_than_guesses():
    # I + J at its (n − 1)-fold eigenvalue 1: T − I = J is singular; no
    # pivot's sign can be vouched for.
    t = np.ones(200)
    t[0] = 2.0
    try:
        sign, logdet = symtoep.slogdet(t, sigma=1.0)
    except symtoep.LinAlgError as e:
        assert "within rounding" in str(e)
    else:
        assert sign == 0.0 and logdet == -np.inf
    with pytest.raises(ValueError):
        symtoep.slogdet(np.r_[1.0, np.nan, np.zeros(10)])


@pytest.mark.parametrize("t", [[2.0], [1.0, 3.0], [0.0, 1.0, 0.5]], ids=["n1", "n2", "n3"])
def test_orders_below_four_are_solved_densely(t):
    b = np.arange(1.0, len(t) + 1)
    T = dense(np.array(t))
    np.testing.assert_allclose(symtoep.solve(t, b), np.linalg.solve(T, b), rtol=1e-14)
    f = symtoep.factor(t)
    np.testing.assert_allclose(f.solve(b), np.linalg.solve(T, b), rtol=1e-14)
    assert f.slogdet() == pytest.approx(tuple(np.linalg.slogdet(T)))
    assert symtoep.slogdet(t) == pytest.approx(tuple(np.linalg.slogdet(T)))
    ev = np.linalg.eigvalsh(T)
    assert symtoep.count_below(t, ev.mean()) == np.count_nonzero(ev < ev.mean())


def _structured_field(a):
    rec = np.zeros(a.shape, dtype=[("v", "f8"), ("pad", "i4")])  # itemsize 12
    rec["v"] = a
    return rec["v"]


def _c_column(a):
    m = np.zeros((a.shape[0], 3))
    m[:, 1] = a
    return m[:, 1]  # stride of three doubles


# (name, make t, make b, copies made): every form gives the solution of the
# contiguous float64 system, bitwise; float64 views of any stride are read
# in place, other dtypes and strides that are no whole number of doubles are
# copied once.
FORMS = [
    ("contiguous", lambda t: t, lambda b: b, 0),
    ("matrix-column", _c_column, _c_column, 0),
    ("every-other", lambda t: np.repeat(t, 2)[::2], lambda b: np.repeat(b, 2)[::2], 0),
    ("reversed", lambda t: t[::-1].copy()[::-1], lambda b: b[::-1].copy()[::-1], 0),
    ("integers", lambda t: np.rint(8 * t).astype(np.int32), lambda b: np.rint(b).astype(int), 2),
    ("float32-bigendian", lambda t: t.astype(">f8"), lambda b: b.astype(np.float32), 2),
    ("lists", lambda t: list(t), lambda b: list(b), 0),
    ("struct-field", _structured_field, _structured_field, 2),
]


@pytest.mark.parametrize("name,make_t,make_b,copies", FORMS, ids=[f[0] for f in FORMS])
def test_input_forms(name, make_t, make_b, copies):
    t0 = MATRICES["indefinite-45"]
    b0 = np.random.default_rng(2).standard_normal(45)
    t, b = make_t(t0), make_b(b0)
    ref = symtoep.solve(np.array(t, dtype=np.float64), np.array(b, dtype=np.float64))
    before = _symtoep.input_copies()
    x = symtoep.solve(t, b)
    assert _symtoep.input_copies() - before == copies
    np.testing.assert_array_equal(x, ref)


def test_matrix_of_right_hand_sides_in_any_layout():
    t = MATRICES["spd-kms-64"]
    B = np.random.default_rng(3).standard_normal((64, 5))
    ref = symtoep.solve(t, np.asfortranarray(B))
    before = _symtoep.input_copies()
    for view in (B, np.asfortranarray(B), np.ascontiguousarray(B[:, ::-1])[:, ::-1]):
        np.testing.assert_array_equal(symtoep.solve(t, view), ref)
    assert _symtoep.input_copies() == before
    assert symtoep.solve(t, np.empty((64, 0))).shape == (64, 0)
