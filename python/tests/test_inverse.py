"""The Gohberg–Semencul inverse against dense solves."""

import numpy as np
import pytest

import symtoep
from conftest import EPS, MATRICES, backward_error, cond, dense

USABLE = [name for name in sorted(MATRICES) if name != "zero-diagonal-6" and len(MATRICES[name]) >= 4]


@pytest.mark.parametrize("name", USABLE)
@pytest.mark.parametrize("k", [None, 3])
def test_inverse_apply_matches_dense_solves(name, k):
    t = MATRICES[name]
    n = len(t)
    b = np.random.default_rng(8).standard_normal((n,) if k is None else (n, k))
    inv = symtoep.inverse(t)
    assert inv.n == n
    np.testing.assert_allclose(inv.first_column(), np.linalg.solve(dense(t), np.eye(n)[:, 0]),
                               rtol=0, atol=100 * n * EPS * cond(t) / abs(t).sum())
    y = inv.apply(b)
    ref = np.linalg.solve(dense(t), b)
    assert np.linalg.norm(y - ref) <= 1e3 * n * EPS * cond(t) * np.linalg.norm(ref)
    # Refinement through the same spectra reaches a small backward error.
    assert backward_error(t, inv.apply(b, refine=2), b) <= 10 * n * EPS
    np.testing.assert_array_equal(inv @ b, y)
    np.testing.assert_array_equal(symtoep.inverse_apply(t, b), y)


def test_a_vanishing_first_entry_is_refused():
    # T nonsingular, but (T⁻¹)₁₁ = 0: the form divides by it.
    with pytest.raises(symtoep.LinAlgError, match="too small"):
        symtoep.inverse(MATRICES["zero-diagonal-6"])
    with pytest.raises(ValueError, match="at least 4"):
        symtoep.inverse([1.0, 0.5])
    with pytest.raises(ValueError, match="rows"):
        symtoep.inverse(MATRICES["spd-kms-64"]).apply(np.ones(63))
