"""Real symmetric Toeplitz matrices in double precision, on NumPy.

A matrix T of order n is given by its first column ``t``:
``T[i, j] = t[abs(i - j)]``.  The library carries T by the orthonormal
sine transform S into S·T·S, which splits into two Cauchy-like matrices of
half order (the odd and the even rows and columns); each half is factored
as L·D·Lᵀ on its generators in O(n²/4).  On that rest:

- :func:`solve` and :func:`factor` (with :meth:`ToeplitzFactor.solve` and
  :meth:`ToeplitzFactor.slogdet`): T·x = b for one or many right-hand sides
  and log|det T|, in O(n²) instead of the O(n³) of a dense solve;
- :func:`count_below`: the number of eigenvalues of T below a shift, from
  the inertia of T − σ·I, without computing any eigenvalue;
- :func:`slogdet`: log|det(T − σ·I)| and its sign in O(n) memory, from the
  pivots of the same elimination (no factor stored);
- :func:`slice`: an interval divided into pieces of at most a given number
  of eigenvalues, for separate workers;
- :func:`matvec` (T·x by circulant embedding) and :func:`dst1` (the sine
  transform of type I).

Inputs may have any dtype castable to float64 and any strides: a float64
view (a column of a matrix, ``x[::2]``, ``x[::-1]``) is read in place, not
copied.  Failures raise: ``ValueError`` for bad shapes, sizes, arguments or
(with ``check_finite``) non-finite input, ``numpy.linalg.LinAlgError`` for
a factorization that broke down, a solve that stays inaccurate or an
eigensolver that did not finish, ``MemoryError`` when memory runs out.  The
interpreter survives every one of them.  Every failure of the library has
a kind (a bad argument, memory, a numerical breakdown, no shift, …), and
the kind chooses the exception; the library's message lines become its
text, or a ``RuntimeWarning`` for its warnings (a worker thread that could
not start, a possible loss of precision); nothing is printed.

Threads and the lock.  The eigenvalue counts (and the slicing, which counts)
run on worker threads: ``threads=k`` on a call, or ``with
symtoep.threads(k):`` for the calls in a block of the current Python thread;
without either, the available cores, but for a count of order n no more than
⌈n/500⌉ (more would cost more to meet than they save).  Results do not depend on the number of threads.  The library keeps process-wide state
and is not reentrant, so this module serializes all calls into it with one
lock.  While a call runs, the GIL is released: other Python threads go on,
and a second call into the library waits for the first to finish.  A call
cannot be interrupted while the library works: Ctrl-C takes effect when it
returns.
"""

import contextlib as _contextlib
import contextvars as _contextvars
import math as _math
import numbers as _numbers
import os as _os

import warnings as _warnings

import numpy as _np
from numpy.linalg import LinAlgError

from . import _symtoep


class LinAlgWarning(RuntimeWarning):
    """A solution that may not be accurate: T is singular or ill-conditioned
    to working precision (as SciPy's warning of the same name)."""

__all__ = [
    "LinAlgError",
    "LinAlgWarning",
    "ToeplitzFactor",
    "ToeplitzInverse",
    "count_below",
    "dst1",
    "eigh_interval",
    "factor",
    "get_threads",
    "inverse",
    "inverse_apply",
    "matvec",
    "slice",
    "slogdet",
    "solve",
    "threads",
]

#: The record of one piece returned by :func:`slice`.
PIECE_DTYPE = _np.dtype([("left", "f8"), ("right", "f8"), ("n_in", "i4"),
                         ("n_below", "i4"), ("n_above", "i4")])

# The Cauchy-like route needs the order 4 at least; smaller systems are
# solved, factored and counted densely (a few operations).
_MIN_ORDER = 4
# Orders, counts and thread numbers are 32-bit integers in the library.
_MAX_ORDER = 2**31 - 1
_MAX_THREADS = 1024
_MAX_REFINE = 100
_EPS = float(_np.finfo(_np.float64).eps)


# ---- threads ---------------------------------------------------------------

_threads_var = _contextvars.ContextVar("symtoep_threads", default=None)


def _available_cores():
    try:
        return len(_os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return _os.cpu_count() or 1


def _check_threads(k):
    if isinstance(k, bool) or not isinstance(k, _numbers.Integral):
        raise ValueError(f"threads must be an integer, got {k!r}")
    if not 1 <= k <= _MAX_THREADS:
        raise ValueError(f"threads must be between 1 and {_MAX_THREADS}, got {k}")
    return int(k)


def _resolve_threads(threads):
    # The CPUs of the affinity mask by default; the library itself gives a
    # count no more of them than a count of its order can use.
    if threads is None:
        threads = _threads_var.get()
    if threads is not None:
        return _check_threads(threads)
    return _available_cores()


@_contextlib.contextmanager
def threads(k):
    """Context manager: the calls of this Python thread inside the block use
    ``k`` worker threads (each call passes its count to the library; the
    library's process-wide ``num_threads`` is left alone), unless a call
    passes ``threads=`` itself.

    >>> with symtoep.threads(4):
    ...     symtoep.count_below(t, 1.5)
    """
    k = _check_threads(k)
    token = _threads_var.set(k)
    try:
        yield k
    finally:
        _threads_var.reset(token)


def get_threads():
    """The number of worker threads a call made here would be given (a count
    of small order uses no more of them than it can use)."""
    return _resolve_threads(None)


# ---- argument checks -------------------------------------------------------
#
# The solves of order 4 and more and the counts the library makes check
# finiteness, and the solves their solution, in the compiled layer (a loop over each array, a
# few microseconds, where NumPy's expressions right after a long call cost
# a few hundred); the checks here serve the other functions and the orders
# solved densely.

def _as_real(x, name):
    # An array of the caller's dtype: the compiled layer reads float64 views
    # in place and converts anything else once.  Only a dtype that is not a
    # number (objects, strings) is converted here.
    a = _np.asarray(x)
    if a.dtype.kind == "c":
        raise ValueError(f"{name} must be real, got dtype {a.dtype}")
    if a.dtype.kind not in "biuf":
        try:
            a = a.astype(_np.float64)
        except (TypeError, ValueError) as e:
            raise ValueError(f"{name} cannot be read as float64: {e}") from None
    return a


def _column(t, check_finite=True):
    t = _as_real(t, "t")
    if t.ndim != 1:
        raise ValueError(f"t must be one-dimensional (the first column of T), got shape {t.shape}")
    n = t.shape[0]
    if n == 0:
        raise ValueError("t must not be empty")
    if n > _MAX_ORDER:
        raise ValueError(f"the order {n} is above the largest supported, {_MAX_ORDER}")
    if check_finite:
        _require_finite(t, "t")
    return t


def _vectors(x, n, name, check_finite):
    x = _as_real(x, name)
    if x.ndim not in (1, 2):
        raise ValueError(f"{name} must have shape (n,) or (n, k), got {x.shape}")
    if x.shape[0] != n:
        raise ValueError(f"{name} has {x.shape[0]} rows but T has order {n}")
    if check_finite:
        _require_finite(x, name)
    return x


def _require_finite(a, name):
    if not _np.isfinite(a).all():
        raise ValueError(f"{name} must contain only finite numbers")


def _finite_scalar(v, name):
    if type(v) is not float:
        if isinstance(v, (bool, _np.bool_)) or not isinstance(v, (_numbers.Real, _np.ndarray)):
            raise ValueError(f"{name} must be a real number, got {v!r}")
        v = float(v)
    if not _math.isfinite(v):
        raise ValueError(f"{name} must be finite, got {v}")
    return v


def _whole(v, name, lo, hi):
    if isinstance(v, bool) or not isinstance(v, _numbers.Integral):
        raise ValueError(f"{name} must be an integer, got {v!r}")
    if not lo <= v <= hi:
        raise ValueError(f"{name} must be between {lo} and {hi}, got {v}")
    return int(v)


def _method(method):
    if method not in ("cauchy", "levinson"):
        raise ValueError(f"method must be 'cauchy' or 'levinson', got {method!r}")
    return method == "levinson"


def _dense(t):
    # In float64, as the compiled layer computes and as SciPy returns: the
    # orders solved here gave float32 for float32 input, and NumPy's LAPACK
    # refused float16 with a TypeError.
    t = _np.asarray(t, dtype=_np.float64)
    i = _np.arange(t.shape[0])
    return t[_np.abs(i[:, None] - i[None, :])]


def _abs_sum(t):
    return float(_np.abs(t).sum())


def _check_solution(x, nu=None, b=None):
    # max|x| per column is NaN or ∞ exactly when the column is not finite.
    xnorm = _np.abs(x).max(axis=0) if x.size else _np.zeros(0)
    if not _np.isfinite(xnorm).all():
        raise LinAlgError("the solution is not finite: T is singular or too ill-conditioned "
                          "for the factorization without pivoting")
    if nu is None:
        return
    # ν·‖x‖/‖b‖ (ν = Σ|t| ≥ ‖T‖∞/2) is at most about the condition number of
    # T, since ‖T⁻¹‖ ≥ ‖x‖/‖b‖: when it passes 1/ε, T is singular to working
    # precision.
    bnorm = _np.abs(b).max(axis=0)
    if _np.any(nu * _EPS * xnorm > bnorm):
        _warn_singular(float(_np.max(nu * xnorm / _np.where(bnorm > 0, bnorm, _np.inf))), 4)


def _warn_singular(bound, stacklevel=3):
    # `bound`: the largest condition estimate of the columns above 1/(n·ε),
    # from the compiled solves' reports (or ν·‖x‖/‖b‖ from _check_solution
    # for the dense orders).  The default stacklevel names the caller of
    # the public function that calls this one.
    if bound is not None:
        _warnings.warn(f"T is singular or ill-conditioned to working precision (condition "
                       f"estimate {bound:.2e}): the solution may not be accurate",
                       LinAlgWarning, stacklevel=stacklevel)


def _refine_steps(refine):
    # None: until the backward error stops halving (-1 to the compiled
    # layer, whose library calls stop by themselves).
    return -1 if refine is None else _whole(refine, "refine", 0, _MAX_REFINE)


# ---- solves ----------------------------------------------------------------

class ToeplitzFactor:
    """The factorization of a symmetric Toeplitz matrix T, made by
    :func:`factor`: the L·D·Lᵀ factors of both Cauchy-like halves of S·T·S
    (``toeplitz_cauchy::dtsyldl``), n·⌈n/2⌉ doubles, and a copy of ``t`` for
    refinement.

    Attributes
    ----------
    n : int
        The order of T.
    breakdown : bool
        The elimination without pivoting of a half failed the library's
        trust test (a pivot near zero for the growth before it).
    """

    __slots__ = ("n", "_factor", "_dense", "_nu")

    def __init__(self, *args, **kwargs):
        raise TypeError("make a ToeplitzFactor with symtoep.factor(t)")

    @classmethod
    def _make(cls, t, threads, check_finite):
        self = object.__new__(cls)
        self.n = t.shape[0]
        if self.n < _MIN_ORDER:
            if check_finite:
                _require_finite(t, "t")
            self._nu = _abs_sum(t)
            self._factor = None
            self._dense = _dense(t)
            if _np.linalg.matrix_rank(self._dense) < self.n:
                raise LinAlgError("T is singular")
        else:
            self._nu = None  # the compiled factor keeps its own
            self._factor = _symtoep.factor(t, threads, check_finite)
            self._dense = None
        return self

    def __repr__(self):
        return f"<symtoep.ToeplitzFactor of order {self.n}>"

    @property
    def breakdown(self):
        return self._factor is not None and self._factor.breakdown

    def solve(self, b, *, refine=None, check_finite=True, threads=None):
        """Solve T·x = b with this factorization.

        Parameters
        ----------
        b : array_like, shape (n,) or (n, k)
            Right-hand side(s); every column is solved with the one factor.
        refine : int or None, optional
            Steps of iterative refinement per column (0 … 100); None (the
            default): until the backward error ‖b − T·x‖∞/(Σ|t|·‖x‖∞ + ‖b‖∞)
            stops halving.  Each step forms the residual b − T·x by the
            symmetric convolution and adds the solved correction (``dtsysv``
            with ``t`` and ``nref``).  A column whose backward error stays
            above 1e-10 after the steps asked gets up to 4 more (a step that
            does not halve it ends the refinement); if it is still above,
            LinAlgError.  A condition estimate above 1/(n·ε) (from the
            solution and the pivots) gives a :class:`LinAlgWarning`.
        check_finite : bool, optional
            Check that b holds only finite numbers, and that the solution
            does (else LinAlgError).
        threads : int, optional
            Worker threads of the library for this call.

        Returns
        -------
        x : ndarray, shape of b
            The solution, one ``toeplitz_cauchy::dtsysv`` per column: two
            sine transforms and four triangular solves of order n/2.
        """
        b = _vectors(b, self.n, "b", False)
        refine = _refine_steps(refine)
        if b.ndim == 2 and b.shape[1] == 0:
            return _np.empty((self.n, 0))
        if self._factor is not None:
            x, bound = self._factor.solve(b, refine, _resolve_threads(threads), check_finite)
            _warn_singular(bound)
            return x
        if check_finite:
            _require_finite(b, "b")
        x = _np.linalg.solve(self._dense, _np.asarray(b, dtype=_np.float64))
        if check_finite:
            _check_solution(x, self._nu, b)
        return x

    def slogdet(self):
        """Sign and natural logarithm of the absolute value of det T, as
        :func:`numpy.linalg.slogdet` returns them.

        det T is the product of the pivots of both halves: S is orthogonal,
        so det T = det(S·T·S) = det(K_odd)·det(K_even), and each half is
        L·D·Lᵀ with unit triangular L.  The sum of the logarithms does not
        overflow where the product would (a Gaussian log-likelihood at order
        10⁵).
        """
        if self._factor is None:
            sign, logdet = _np.linalg.slogdet(self._dense)
            return float(sign), float(logdet)
        if self._factor.breakdown:
            raise LinAlgError("the factorization without pivoting failed the trust test (a "
                              "pivot near zero for the growth before it): its pivots do not "
                              "give det T reliably")
        p = self.pivots()
        sign = -1.0 if _np.count_nonzero(p < 0) % 2 else 1.0
        return sign, float(_np.sum(_np.log(_np.abs(p))))

    def pivots(self):
        """The pivots D of both halves, odd half first (n values); their
        product is det T, their signs the inertia of T."""
        if self._factor is None:
            raise ValueError(f"an order below {_MIN_ORDER} is factored densely: no pivots")
        return self._factor.pivots()


def factor(t, *, check_finite=True, threads=None):
    """Factor the symmetric Toeplitz matrix T once, for many solves and its
    log-determinant.

    Parameters
    ----------
    t : array_like, shape (n,)
        First column of T.
    check_finite : bool, optional
        Check that t holds only finite numbers.
    threads : int, optional
        Worker threads of the library for this call.

    Returns
    -------
    ToeplitzFactor
        Holds n·⌈n/2⌉ doubles (``toeplitz_cauchy::dtsyldl``), with
        ``.solve(b)``, ``.slogdet()`` and ``.n``.

    Raises
    ------
    LinAlgError
        A pivot is zero or not finite: T, or a leading minor of one of the
        halves of S·T·S, is singular (there is no pivoting).

    The factor has no pivoting.  When its elimination fails the library's
    trust test, ``.breakdown`` is true: solves are then checked by their
    backward error and refined (LinAlgError if that does not help; the
    one-call :func:`solve` factors such a T with pivoting), and
    ``.slogdet()`` refuses.  Orders 1 to 3 are factored densely by NumPy.
    """
    t = _column(t, False)
    return ToeplitzFactor._make(t, _resolve_threads(threads), check_finite)


def solve(t, b, *, refine=None, check_finite=True, threads=None):
    """Solve T·x = b for the symmetric Toeplitz matrix T with first column t.

    Like ``scipy.linalg.solve_toeplitz(t, b)`` (with c = r = t), in O(n²)
    operations and O(n) memory (no factor is stored: n = 10⁶ takes some
    100 MB), but no leading minor of T needs to be non-singular.

    Parameters
    ----------
    t : array_like, shape (n,)
        First column of T.
    b : array_like, shape (n,) or (n, k)
        Right-hand side(s).
    refine : int or None, optional
        Steps of iterative refinement per column (0 … 100); None (the
        default): until the backward error stops halving.  As in
        :meth:`ToeplitzFactor.solve`, a column whose backward error stays
        above 1e-10 after the steps asked gets up to 4 more.
    check_finite : bool, optional
        Check that t and b hold only finite numbers (else ValueError), and
        that the solution does (else LinAlgError).
    threads : int, optional
        Worker threads of the library for this call.

    Returns
    -------
    x : ndarray, shape of b

    The library's call: ``toeplitz_cauchy::stoepsv`` per column (with
    ``nref = refine``): both Cauchy-like halves of S·T·S eliminated at once
    with their bordered rows, on the library's threads; a half whose
    elimination without pivoting fails the library's trust test (a pivot
    near zero for the growth before it, which an indefinite T can meet) is
    solved again with symmetric pivoting.  A condition estimate of the solve
    above 1/(n·ε) (T singular to working precision) gives a
    :class:`LinAlgWarning`, as SciPy's solvers do.  Orders 1 to 3 are solved
    densely by NumPy.

    Raises
    ------
    LinAlgError
        The solution is not finite, or its backward error stays above 1e-10.
    """
    t = _column(t, False)
    b = _vectors(b, t.shape[0], "b", False)
    refine = _refine_steps(refine)
    n = t.shape[0]
    if n >= _MIN_ORDER and b.size:
        x, bound = _symtoep.solve(t, b, refine, _resolve_threads(threads), check_finite)
        _warn_singular(bound)
        return x
    if check_finite:
        _require_finite(t, "t")
        _require_finite(b, "b")
    if b.ndim == 2 and b.shape[1] == 0:
        return _np.empty((n, 0))
    x = _np.linalg.solve(_dense(t), _np.asarray(b, dtype=_np.float64))
    if check_finite:
        _check_solution(x, _abs_sum(t), b)
    return x


# ---- eigenvalue counts and slicing -------------------------------------------

def count_below(t, sigma, *, method="cauchy", threads=None):
    """The number of eigenvalues of T below ``sigma``.

    The inertia of T − σ·I: the negative pivots of its factorization, which
    Sylvester's law makes the number of its negative eigenvalues.  Nothing
    is stored, so very large orders can be counted.

    Parameters
    ----------
    t : array_like, shape (n,)
        First column of T; must be finite.
    sigma : float
        The shift; must be finite.
    method : {"cauchy", "levinson"}, optional
        ``"cauchy"``: both Cauchy-like halves, O(n²/2) on worker threads
        (``toeplitz_cauchy::dtsysv_neg_below``; orders 1 to 3 are counted
        densely).  ``"levinson"``: the Durbin recursion, O(n²) on one thread
        (``eigen_toep::dtsy_neg_lev_below``).  Either count is checked by
        the library's trust test (a pivot near zero for the growth before
        it: σ near an eigenvalue of a leading submatrix) and made again by a
        second method when it fails (with pivoting; for the recursion, the
        Cauchy-like count).
    threads : int, optional
        Worker threads of the cauchy count (no more than a count of this
        order can use are used).

    Returns
    -------
    int
        An eigenvalue at σ itself (up to rounding) may or may not count.

    Raises
    ------
    LinAlgError
        No count could be made, not even by the second method, or the
        second method's count failed its own trust test (σ within rounding
        of an eigenvalue): a count is right or refused.
    """
    t = _column(t, False)
    sigma = _finite_scalar(sigma, "sigma")
    levinson = _method(method)
    if t.shape[0] < _MIN_ORDER and not levinson:
        _require_finite(t, "t")
        return int(_np.count_nonzero(_np.linalg.eigvalsh(_dense(t)) < sigma))
    # The compiled count checks that t is finite.
    return _symtoep.count_below(t, sigma, levinson, _resolve_threads(threads))


def slogdet(t, *, sigma=0.0, threads=None):
    """Sign and natural logarithm of the absolute value of det(T − σ·I), as
    :func:`numpy.linalg.slogdet` returns them, in O(n) memory.

    det(T − σ·I) is the product of the pivots of both Cauchy-like halves of
    S·(T − σ·I)·S, eliminated as :func:`count_below` eliminates them and
    kept as a running mantissa and power of two: nothing is stored (order
    10⁵ takes a few MB, where :func:`factor` would hold 40 GB) and nothing
    overflows where det itself would.  The pivots pass through the
    library's trust test as they are made; a half that fails it is
    eliminated again with symmetric pivoting (its 1×1 pivots and the
    determinants of its 2×2 blocks).

    Parameters
    ----------
    t : array_like, shape (n,)
        First column of T; must be finite.
    sigma : float, optional
        The shift (0: det T itself); must be finite.
    threads : int, optional
        Worker threads of the elimination.

    Returns
    -------
    sign : float
        1.0 or −1.0; 0.0 when T − σ·I is zero (then logdet is −inf).
    logdet : float
        log|det(T − σ·I)|, accurate to some units of rounding of
        n·max|log pivot| where T − σ·I is well conditioned.  Next to an
        eigenvalue λ its error grows with the condition of the
        determinant, about ε·‖T‖·Σ 1/|λⱼ − σ| (up to twice that was seen;
        a dense LU stays some ten times below it): a shift 10⁻¹⁴·‖T‖ from
        an eigenvalue gives log|det| to about 0.1.

    Raises
    ------
    LinAlgError
        σ lies within rounding of an eigenvalue (the trust test cannot vouch
        for the sign of some pivot even with pivoting), or the elimination
        broke down: no determinant is given rather than a wrong one.

    Orders 1 to 3 are done densely by NumPy.
    """
    t = _column(t, False)
    sigma = _finite_scalar(sigma, "sigma")
    n = t.shape[0]
    if n < _MIN_ORDER:
        _require_finite(t, "t")
        sign, logdet = _np.linalg.slogdet(_dense(t) - sigma * _np.eye(n))
        return float(sign), float(logdet)
    # The compiled routine checks that t is finite.
    sign, logdet = _symtoep.slogdet(t, sigma, _resolve_threads(threads))
    return float(sign), float(logdet)


def _spectrum_interval(t):
    # An interval [a, b) that holds every eigenvalue: the library's bounds
    # (dtsy_eigen_bounds) may be attained, and the right end is open, so
    # both are widened a little.  The right end goes out further, so that
    # the first midpoint is not t[0], where the recursion's first pivot of
    # T − σ·I vanishes.
    lo, hi = _symtoep.spectrum_bounds(t)
    pad = 2.0**-20 * max(1.0, abs(lo), abs(hi))
    return lo - pad, hi + pad + (hi - lo) / 64.0


def slice(t, a=None, b=None, *, max_per_piece, threads=None, method="cauchy"):
    """Divide the interval [a, b) into pieces of at most ``max_per_piece``
    eigenvalues of T each, by bisection on eigenvalue counts.

    Parameters
    ----------
    t : array_like, shape (n,)
        First column of T; must be finite.
    a, b : float, optional
        Ends of the half-open interval [a, b); by default an interval
        slightly wider than the library's spectrum bounds (every eigenvalue).
    max_per_piece : int
        Largest number of eigenvalues in one piece (at least 1).
    threads : int, optional
        Worker threads of the counts (shared among the counts made at once).
    method : {"cauchy", "levinson"}, optional
        The counting routine, as in :func:`count_below`:
        ``balance::seq_balance`` or ``balance::seq_balance_levdur``.  The
        cauchy route needs an order of at least 4.

    Returns
    -------
    pieces : ndarray of dtype PIECE_DTYPE
        One record per piece, left to right: ``left``, ``right`` (the piece
        is [left, right)), ``n_in``, ``n_below`` (eigenvalues below left) and
        ``n_above`` (at or above right).  Empty pieces are dropped.  A piece
        narrower than 100000·2⁻⁵² (or one unit in the last place wide) is
        not divided further and may hold more than max_per_piece (a multiple
        or tightly clustered eigenvalue).
    """
    t = _column(t)
    levinson = _method(method)
    n_max = _whole(max_per_piece, "max_per_piece", 1, _MAX_ORDER)
    if t.shape[0] < _MIN_ORDER and not levinson:
        raise ValueError(f"the cauchy method needs an order of at least {_MIN_ORDER}, "
                         f"T has order {t.shape[0]}: use method='levinson'")
    if a is None or b is None:
        lo, hi = _spectrum_interval(t)
        a = lo if a is None else a
        b = hi if b is None else b
    a = _finite_scalar(a, "a")
    b = _finite_scalar(b, "b")
    if not a < b:
        raise ValueError(f"the interval [a, b) needs a < b, got a = {a}, b = {b}")
    flat = _symtoep.slice(t, a, b, n_max, levinson, _resolve_threads(threads))
    pieces = _np.empty(flat.shape[0], dtype=PIECE_DTYPE)
    for k, name in enumerate(PIECE_DTYPE.names):
        pieces[name] = flat[:, k]
    return pieces


# ---- eigenpairs ----------------------------------------------------------------

def _end(v, name):
    if isinstance(v, (bool, _np.bool_)) or not isinstance(v, (_numbers.Real, _np.ndarray)):
        raise ValueError(f"{name} must be a real number, got {v!r}")
    v = float(v)
    if _np.isnan(v):
        raise ValueError(f"{name} must not be NaN")
    return v


def eigh_interval(t, a, b, *, method="arnoldi", tol=None, ncv=None, maxit=None, threads=None,
                  operator="gs"):
    """Eigenvalues of T in the half-open interval [a, b) and their
    eigenvectors, ascending, with the convention of the program's ``eig``,
    ``symtoep-mpi`` and :func:`slice`: the pieces [a, x), [x, b) tile.

    The library's interval driver (``eig_interval::solve``) counts the
    eigenvalues below a and below b (:func:`count_below`), solves on the
    interval widened by a small margin (10⁻¹⁰·‖T‖∞, more for a loose
    ``tol``) and returns eigenvalues number ``below + 1 … below + count`` of
    T, picked by their numbers, not their computed values: an eigenvalue at
    an end counts as below it, as the counts have it, a cluster on an end
    comes back whole, and two intervals that share an end share its
    eigenvalues out exactly once.  The same call gives the same bits every
    time, for any thread count.

    - ``method="arnoldi"``: the restarted shift-and-invert Arnoldi iteration
      with locking (``eigen_toep::dtsyeig``) on (T − σ·I)⁻¹, one
      application of the operator per step.
    - ``method="lanczos"``: the split Lanczos iteration
      (``eigen_toep::dtsyeig_nlanc``) on the symmetric and antisymmetric
      halves, for even n only.

    The operator (T − σ·I)⁻¹ (``operator``): ``"gs"`` (default) applies
    the Gohberg–Semencul form of its first column, a few FFTs of length
    about 2n per step, refined against T, in O(n) memory (the largest
    array is the Krylov basis: order 10⁶ fits); where the form is refused
    at every shift tried (its first entry too small, or its solves
    not refined to the target in two steps) the stored factor serves if it
    fits in memory.  ``"factor"`` stores the factor of T − σ·I
    (n·⌈n/2⌉ doubles) and solves with it, for comparison.

    Either end may be infinite; the shift is taken inside the part of the
    interval where eigenvalues can lie.  A whole spectrum of a small matrix
    (and orders 1 to 3) is solved densely (LAPACK ``dsyevr``), as fast and
    accurate as ``scipy.linalg.eigh`` there.

    Parameters
    ----------
    t : array_like, shape (n,)
        First column of T; must be finite.
    a, b : float
        The interval [a, b), a < b.
    tol : float, optional
        Convergence tolerance in (0, 1): arnoldi, of the Schur vectors
        relative to their own Ritz values (library default 100·2⁻⁵²);
        lanczos, on the relative residual estimate of a Ritz pair (default
        1e-13, so that the returned pairs have residuals within about
        1e-12·‖T‖).  A tolerance looser than 1e-9 runs as 1e-9.
    ncv : int, optional
        arnoldi: largest Krylov dimension, and most pairs found (default
        min(n, max(⌈5k/2⌉, k + 40)) for the k eigenvalues of the interval).
    maxit : int, optional
        arnoldi: largest number of restart cycles (default n).
    threads : int, optional
        Worker threads of the solves and counts.
    operator : {"gs", "factor"}, optional
        How (T − σ·I)⁻¹ is applied (above); default ``"gs"``.

    Returns
    -------
    w : ndarray, shape (m,)
        The eigenvalues, ascending.
    v : ndarray, shape (n, m)
        Unit eigenvectors, column ``v[:, i]`` for ``w[i]``.

    Raises
    ------
    ValueError
        A bad argument, or an ``ncv`` below the interval's count.
    LinAlgError
        The driver could not deliver every eigenvalue of the interval: no
        shift was accepted, the restart limit, Krylov spaces exhausted,
        pairs left out because their residual ‖T·v − λ·v‖₂ stayed above the
        solver's bound, no count at an end could be trusted, or a
        breakdown; the message says which and how many pairs were found.
    MemoryError
        The solver's storage could not be allocated.
    """
    t = _column(t)
    a, b = _end(a, "a"), _end(b, "b")
    if not a < b:
        raise ValueError(f"the interval [a, b) needs a < b, got a = {a}, b = {b}")
    if method not in ("arnoldi", "lanczos"):
        raise ValueError(f"method must be 'arnoldi' or 'lanczos', got {method!r}")
    if operator not in ("gs", "factor"):
        raise ValueError(f"operator must be 'gs' or 'factor', got {operator!r}")
    n = t.shape[0]
    # Orders 1 to 3 are solved densely whatever the method.
    lanczos = method == "lanczos" and n >= _MIN_ORDER
    if lanczos and n % 2:
        raise ValueError(f"the lanczos method needs an even order, T has order {n}: "
                         "use method='arnoldi'")
    if tol is not None:
        tol = _finite_scalar(tol, "tol")
        if not 0 < tol < 1:
            raise ValueError(f"tol must lie in (0, 1), got {tol}")
    ncv = 0 if ncv is None else _whole(ncv, "ncv", 1, _MAX_ORDER)
    maxit = -1 if maxit is None else _whole(maxit, "maxit", 0, _MAX_ORDER)
    k_threads = _resolve_threads(threads)
    # error: None, or the exception class of the kind of the driver's status.
    w, v, error, message, count, _first = _symtoep.eigh_interval(
        t, a, b, lanczos, ncv, maxit, 0, 0.0 if tol is None else tol, k_threads,
        operator == "factor")
    if error is not None and 0 < ncv < count:
        raise ValueError(f"[a, b) holds {count} eigenvalues, more than ncv = {ncv} can "
                         f"return ({message})")
    if error is not None:
        raise error(message)
    return w, v


# ---- the inverse -----------------------------------------------------------------

class ToeplitzInverse:
    """T⁻¹ in the Gohberg–Semencul form, made by :func:`inverse`:

        T⁻¹ = (1/x₁)·[L(x)·L(x)ᵀ − L(u)·L(u)ᵀ],  x = T⁻¹·e₁,
        u = (0, xₙ, …, x₂),

    L(·) lower triangular Toeplitz.  The spectra of x and u are kept
    (``gokh_sement_lib::gokh_sement_init``), so :meth:`apply` costs seven real
    FFTs of length m ≥ 2n − 1 per column (``gokh_sement_apply``) and the
    object O(n) memory, against the O(n²/2) of a solve and of a factor.  Its
    accuracy follows the conditioning of T more closely than a solve does:
    refine against T where that matters.

    Attributes
    ----------
    n : int
        The order of T.
    """

    __slots__ = ("n", "_inverse")

    def __init__(self, *args, **kwargs):
        raise TypeError("make a ToeplitzInverse with symtoep.inverse(t)")

    def __repr__(self):
        return f"<symtoep.ToeplitzInverse of order {self.n}>"

    def apply(self, b, *, refine=0, check_finite=True):
        """T⁻¹·b for b of shape (n,) or (n, k); ``refine`` steps of
        y ← y + T⁻¹·(b − T·y) per column, the residual by :func:`matvec`."""
        b = _vectors(b, self.n, "b", check_finite)
        refine = _whole(refine, "refine", 0, _MAX_REFINE)
        if b.ndim == 2 and b.shape[1] == 0:
            return _np.empty((self.n, 0))
        y = self._inverse.apply(b, refine)
        if check_finite:
            _check_solution(y)
        return y

    def __matmul__(self, b):
        return self.apply(b)

    def first_column(self):
        """x = T⁻¹·e₁, the column the form is made of."""
        return self._inverse.first_column()


def inverse(t, *, check_finite=True, threads=None):
    """T⁻¹ as a reusable Gohberg–Semencul operator (:class:`ToeplitzInverse`).

    x = T⁻¹·e₁ is solved once (``toeplitz_cauchy::dtsy_inverse_column``:
    O(n) memory, refined until its backward error stops halving), then only
    its spectra are kept.  Needs an order of at least 4.

    Raises
    ------
    LinAlgError
        The factorization broke down, or x₁ is too small beside the largest
        entry of x (below 10⁴·2⁻⁵² of it): the form, which divides by x₁,
        would keep no accurate digit.
    """
    t = _column(t, check_finite)
    if t.shape[0] < _MIN_ORDER:
        raise ValueError(f"the inverse needs an order of at least {_MIN_ORDER}, "
                         f"T has order {t.shape[0]}")
    self = object.__new__(ToeplitzInverse)
    self.n = t.shape[0]
    self._inverse = _symtoep.inverse(t, _resolve_threads(threads))
    return self


def inverse_apply(t, b, *, refine=0, check_finite=True, threads=None):
    """T⁻¹·b through the Gohberg–Semencul form: ``inverse(t).apply(b)``."""
    return inverse(t, check_finite=check_finite, threads=threads).apply(
        b, refine=refine, check_finite=check_finite)


# ---- products and transforms ---------------------------------------------------

def matvec(t, x, *, check_finite=True):
    """T·x for the symmetric Toeplitz matrix T with first column t.

    By embedding T in a symmetric circulant of power-of-two order e ≥ 2n − 1
    and three real FFTs of length e (``conv_lib::conv``): O(n log n) per
    column, as ``scipy.linalg.matmul_toeplitz(t, x)``.

    Parameters
    ----------
    t : array_like, shape (n,)
    x : array_like, shape (n,) or (n, k)
    check_finite : bool, optional

    Returns
    -------
    y : ndarray, shape of x
    """
    t = _column(t, check_finite)
    x = _vectors(x, t.shape[0], "x", check_finite)
    if x.ndim == 2 and x.shape[1] == 0:
        return _np.empty((t.shape[0], 0))
    return _symtoep.matvec(t, x)


def dst1(x, axis=-1):
    """The discrete sine transform of type I along ``axis``, unnormalised:

        y[j] = 2 · Σ_k x[k] · sin(π·(j+1)·(k+1)/(n+1)),

    the same as ``scipy.fft.dst(x, type=1)``; applying it twice multiplies
    by 2(n+1).  One prepared plan per length is kept for the life of the
    process (``dst_lib::dst``).
    """
    a = _as_real(x, "x")
    if a.ndim == 0:
        raise ValueError("x must have at least one dimension")
    moved = _np.moveaxis(a, axis, -1)
    out = _np.array(moved, dtype=_np.float64, order="C", copy=True)
    if out.size:
        _symtoep.dst1_rows(out.reshape(-1, out.shape[-1]))
    return _np.moveaxis(out, -1, axis)


# Pictures, on matplotlib when it is installed (imported when one is drawn).
from .plot import plot_count, plot_eigen  # noqa: E402

__all__ += ["plot_count", "plot_eigen"]

__version__ = _symtoep.__version__
