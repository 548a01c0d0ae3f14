"""Pictures of the spectrum on matplotlib: the eigenvalue count N(σ) as a
staircase, and eigenpairs with their residuals.

matplotlib is imported only when a picture is drawn; without it the
functions raise ImportError with a hint, and the rest of the package works.
"""

import numpy as _np

from . import count_below, matvec, slice

_HINT = ("needs matplotlib: apt-get install python3-matplotlib (Debian), or "
         "pip install matplotlib in a virtual environment")


def _axes(ax, caller):
    if ax is not None:
        return ax
    try:
        import matplotlib.pyplot as plt
    except ImportError as e:
        raise ImportError(f"symtoep.{caller} {_HINT}") from e
    _, ax = plt.subplots(figsize=(8, 4.5), layout="constrained")
    return ax


def _check_ends(a, b):
    a, b = float(a), float(b)
    if not (_np.isfinite(a) and _np.isfinite(b) and a < b):
        raise ValueError(f"the interval needs finite ends a < b, got a = {a}, b = {b}")
    return a, b


def plot_count(t, a, b, *, points=129, max_per_piece=None, threads=None, ax=None):
    """Draw N(σ), the number of eigenvalues of T below σ, over [a, b].

    The staircase joins the counts made (:func:`count_below` at ``points``
    evenly spaced shifts, a to b): each step is exact where it is drawn,
    and a rise between two shifts says how many eigenvalues lie between
    them.  With ``max_per_piece``, the pieces of :func:`slice` are drawn
    as bands, each labelled with its count, and the counts at their ends
    join the staircase.

    Parameters
    ----------
    t : array_like, shape (n,)
        First column of T; must be finite.
    a, b : float
        The interval, finite, a < b.
    points : int, optional
        Shifts counted (at least 2); each costs one count, O(n²/2).
    max_per_piece : int, optional
        Slice [a, b) into pieces of at most this many eigenvalues and draw them.
    threads : int, optional
        Worker threads of the counts.
    ax : matplotlib.axes.Axes, optional
        Where to draw; a new figure by default.

    Returns
    -------
    matplotlib.axes.Axes
        The staircase is its first line (``ax.lines[0]``: shifts, counts).
    """
    ax = _axes(ax, "plot_count")
    a, b = _check_ends(a, b)
    if isinstance(points, bool) or not isinstance(points, int) or points < 2:
        raise ValueError(f"points must be an integer of at least 2, got {points!r}")
    t = _np.asarray(t, dtype=_np.float64)
    sigma = _np.linspace(a, b, points)
    counts = _np.array([count_below(t, s, threads=threads) for s in sigma])
    pieces = None
    if max_per_piece is not None:
        pieces = slice(t, a, b, max_per_piece=max_per_piece, threads=threads)
        ends = _np.r_[pieces["left"], pieces["right"]]
        made = _np.r_[pieces["n_below"], len(t) - pieces["n_above"]]
        sigma, first = _np.unique(_np.r_[sigma, ends], return_index=True)
        counts = _np.r_[counts, made][first]

    ax.step(sigma, counts, where="post", color="C0", lw=1.6, label="N(σ) from the counts")
    ax.plot(sigma, counts, "o", color="C0", ms=2.5)
    if pieces is not None:
        for k, p in enumerate(pieces):
            ax.axvspan(p["left"], p["right"], color="C1" if k % 2 else "C2", alpha=0.18, lw=0)
            ax.text((p["left"] + p["right"]) / 2, 0.98, str(p["n_in"]), ha="center", va="top",
                    fontsize=8, transform=ax.get_xaxis_transform())
        ax.plot([], [], "s", color="C2", alpha=0.4,
                label=f"{len(pieces)} piece{'' if len(pieces) == 1 else 's'} of at most "
                      f"{max_per_piece} (count on top)")
    inside = int(counts[-1] - counts[0])
    ax.set_xlim(a, b)
    ax.set_xlabel("σ")
    ax.set_ylabel("N(σ): eigenvalues below σ")
    ax.set_title(f"Eigenvalue count of T (order {len(t)}): {inside} in [{a:.6g}, {b:.6g})")
    ax.grid(True, alpha=0.3)
    ax.legend(loc="upper left", fontsize=8)
    return ax


def _row_sum_norm(t):
    # ‖T‖∞: the largest row sum, that of a middle row for a Toeplitz T.
    c = _np.cumsum(_np.abs(t))
    n = len(t)
    i = _np.arange(n)
    return float(_np.max(c[i] + c[n - 1 - i] - abs(t[0])))


def plot_eigen(result, t, a=None, b=None, *, ax=None):
    """Draw eigenpairs of T: each eigenvalue found against its relative
    residual ‖T·v − λ·v‖₂/‖T‖∞ on a log scale, with the interval's ends
    and its eigenvalue count.

    Parameters
    ----------
    result : (w, v)
        Eigenvalues and unit eigenvectors, as :func:`eigh_interval`
        returns them (``v[:, i]`` belongs to ``w[i]``).
    t : array_like, shape (n,)
        First column of T: the residuals are formed against it (one
        :func:`matvec` per pair).
    a, b : float, optional
        The interval that was asked for: drawn, and its eigenvalues counted
        (two :func:`count_below`) so that a short answer shows.
    ax : matplotlib.axes.Axes, optional

    Returns
    -------
    matplotlib.axes.Axes
        The pairs are its first line (``ax.lines[0]``: eigenvalues, residuals).
    """
    ax = _axes(ax, "plot_eigen")
    w, v = result
    w = _np.asarray(w, dtype=_np.float64)
    t = _np.asarray(t, dtype=_np.float64)
    v = _np.asarray(v, dtype=_np.float64)
    # One pair may come as a plain vector; no pair as (n, 0) or as nothing.
    v = v.reshape(-1, w.size) if w.size > 0 else v.reshape(v.shape[0] if v.ndim == 2 else len(t), 0)
    if v.shape[0] != t.shape[0]:
        raise ValueError(f"the eigenvectors have {v.shape[0]} rows but T has order {len(t)}")
    norm = _row_sum_norm(t)
    r = (_np.linalg.norm(matvec(t, v) - v * w, axis=0) / (norm if norm > 0 else 1.0)
         if w.size > 0 else _np.empty(0))
    eps = float(_np.finfo(_np.float64).eps)
    shown = _np.maximum(r, eps / 16)  # an exact zero has no place on a log scale

    ax.semilogy(w, shown, "o", color="C0", ms=4, label="eigenpairs found")
    ax.axhline(eps, color="0.5", ls=":", lw=1, label="ε")
    # Several decades at least, so that the scale reads at a glance.
    low = min(shown.min(initial=eps), eps) / 10
    ax.set_ylim(low, max(shown.max(initial=eps) * 10, 1e4 * low))
    title = f"Eigenpairs of T (order {len(t)}): {w.size} found"
    if a is not None and b is not None:
        a, b = _check_ends(a, b)
        counted = count_below(t, b) - count_below(t, a)
        for end, label in ((a, "interval"), (b, None)):
            ax.axvline(end, color="C3", lw=1, label=label)
        ax.set_xlim(a - 0.02 * (b - a), b + 0.02 * (b - a))
        title += f", {counted} counted in [{a:.6g}, {b:.6g})"
    ax.set_xlabel("eigenvalue λ")
    ax.set_ylabel("‖T·v − λ·v‖₂ / ‖T‖∞")
    ax.set_title(title)
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(loc="upper right", fontsize=8)
    return ax
