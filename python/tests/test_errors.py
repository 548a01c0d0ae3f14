"""Every failure raises the exception it should, and the interpreter goes on."""

import contextlib
import resource

import numpy as np
import pytest

import symtoep
from symtoep import LinAlgError, _symtoep

T = 0.5 ** np.arange(8)
B = np.arange(8.0)
NAN_T = np.r_[np.nan, T[1:]]
SINGULAR = np.ones(8)  # rank one: the factorization breaks down
ZERO = np.zeros(8)  # every pivot exactly 0
TINY = 1e-300 * T  # with HUGE: a solution beyond the largest double
HUGE = np.full(8, 1e300)


def _with_entry(a, index, value):
    a = np.array(a, dtype=float)
    a[index] = value
    return a


def _strided_column(v):
    m = np.zeros((len(v), 3))
    m[:, 1] = v
    return m[:, 1]

# (id, call, exception, words of the message)
BAD_CALLS = [
    ("t-2d", lambda: symtoep.solve(np.ones((8, 8)), B), ValueError, "one-dimensional"),
    ("t-empty", lambda: symtoep.solve([], []), ValueError, "empty"),
    ("t-nan", lambda: symtoep.solve(NAN_T, B), ValueError, "finite"),
    ("b-inf", lambda: symtoep.solve(T, np.r_[np.inf, B[1:]]), ValueError, "finite"),
    # Non-finite entries wherever they sit: a later column, the last entry of
    # a strided view, the small orders solved densely, b without columns.
    ("b-inf-last-column", lambda: symtoep.solve(T, _with_entry(np.ones((8, 3)), (7, 2), np.inf)),
     ValueError, "b must contain only finite"),
    ("b-nan-strided", lambda: symtoep.solve(T, _strided_column(_with_entry(B, 7, np.nan))),
     ValueError, "b must contain only finite"),
    ("t-nan-strided", lambda: symtoep.solve(_strided_column(_with_entry(T, 7, np.nan)), B),
     ValueError, "t must contain only finite"),
    ("t-nan-dense", lambda: symtoep.solve(NAN_T[:3], B[:3]), ValueError, "t must contain"),
    ("b-nan-dense", lambda: symtoep.solve(T[:3], [1.0, np.nan, 1.0]), ValueError, "b must contain"),
    ("t-nan-no-columns", lambda: symtoep.solve(NAN_T, np.empty((8, 0))), ValueError, "finite"),
    ("factor-t-nan", lambda: symtoep.factor(NAN_T), ValueError, "t must contain only finite"),
    ("factor-b-inf", lambda: symtoep.factor(T).solve(_with_entry(np.ones((8, 2)), (3, 1), -np.inf)),
     ValueError, "b must contain only finite"),
    ("factor-dense-b-nan", lambda: symtoep.factor(T[:2]).solve([np.nan, 1.0]), ValueError,
     "b must contain"),
    ("factor-unchecked-nan", lambda: symtoep.factor(NAN_T, check_finite=False), LinAlgError,
     "broke down"),
    # A solution that overflows (NaN from the library) is refused, not returned.
    ("solution-overflows", lambda: symtoep.solve(TINY, HUGE), LinAlgError, "not finite"),
    ("factor-solution-overflows", lambda: symtoep.factor(TINY).solve(np.c_[B, HUGE]), LinAlgError,
     "not finite"),
    ("b-rows", lambda: symtoep.solve(T, np.ones(9)), ValueError, "rows"),
    ("b-3d", lambda: symtoep.solve(T, np.ones((8, 2, 2))), ValueError, "shape"),
    ("t-complex", lambda: symtoep.solve(T + 1j, B), ValueError, "real"),
    ("t-strings", lambda: symtoep.solve(["a"] * 8, B), ValueError, "float64"),
    ("refine-negative", lambda: symtoep.solve(T, B, refine=-1), ValueError, "refine"),
    ("refine-float", lambda: symtoep.solve(T, B, refine=1.5), ValueError, "refine"),
    ("threads-zero", lambda: symtoep.solve(T, B, threads=0), ValueError, "threads"),
    ("threads-context", lambda: symtoep.threads(-2).__enter__(), ValueError, "threads"),
    ("factor-singular", lambda: symtoep.factor(ZERO), LinAlgError, "singular"),
    ("factor-small-singular", lambda: symtoep.factor([1.0, 1.0]), LinAlgError, "singular"),
    ("factor-b-rows", lambda: symtoep.factor(T).solve(np.ones(7)), ValueError, "rows"),
    ("factor-direct", lambda: symtoep.ToeplitzFactor(), TypeError, r"symtoep\.factor"),
    ("small-pivots", lambda: symtoep.factor([1.0, 0.5]).pivots(), ValueError, "densely"),
    ("sigma-nan", lambda: symtoep.count_below(T, np.nan), ValueError, "sigma"),
    ("sigma-text", lambda: symtoep.count_below(T, "1"), ValueError, "sigma"),
    ("method", lambda: symtoep.count_below(T, 0.0, method="qr"), ValueError, "method"),
    ("count-t-inf", lambda: symtoep.count_below(np.r_[T[:7], np.inf], 0.0), ValueError, "finite"),
    ("count-t-nan-levinson", lambda: symtoep.count_below(NAN_T, 0.0, method="levinson"),
     ValueError, "finite"),
    ("count-t-nan-dense", lambda: symtoep.count_below(NAN_T[:3], 0.0), ValueError, "finite"),
    ("max-zero", lambda: symtoep.slice(T, max_per_piece=0), ValueError, "max_per_piece"),
    ("empty-interval", lambda: symtoep.slice(T, 1.0, 1.0, max_per_piece=3), ValueError, "a < b"),
    ("infinite-end", lambda: symtoep.slice(T, 0.0, np.inf, max_per_piece=3), ValueError, "finite"),
    ("slice-small", lambda: symtoep.slice(T[:3], max_per_piece=1), ValueError, "levinson"),
    ("matvec-rows", lambda: symtoep.matvec(T, np.ones(7)), ValueError, "rows"),
    ("dst1-scalar", lambda: symtoep.dst1(1.0), ValueError, "dimension"),
    ("dst1-axis", lambda: symtoep.dst1(np.ones(4), axis=1), ValueError, "axis"),
    # The library ends the process on these; the module turns that into an
    # exception (the private layer skips the checks of the public one).
    ("library-end-threads", lambda: _symtoep.count_below(T, 0.0, False, -3), ValueError,
     "Num threads not valid = -3"),
    # A line the library writes before it returns becomes the exception text.
    ("library-line", lambda: _symtoep.matvec(T[:8], T[:7]), ValueError,
     "conv: Dimensions error"),
]


def test_singular_systems_warn_and_unchecked_nan_propagates():
    # T = ones: the factorization without pivoting breaks down, the pivoted
    # one gives a huge x whose size tells that T is singular.
    with pytest.warns(symtoep.LinAlgWarning, match="singular") as record:
        symtoep.solve(SINGULAR, B)
    assert record[0].filename == __file__  # the warning names the caller's line
    assert np.isnan(symtoep.solve(NAN_T, B, check_finite=False)).all()
    # The solution overflows: ±∞ (the column is scaled, so no NaN from the
    # elimination itself), returned unchecked.
    assert not np.isfinite(symtoep.solve(TINY, HUGE, check_finite=False)).any()


def _still_works():
    x = symtoep.solve(T, B)
    np.testing.assert_allclose(symtoep.matvec(T, x), B, rtol=1e-13, atol=1e-13)


@pytest.mark.parametrize("call,exc,words", [c[1:] for c in BAD_CALLS], ids=[c[0] for c in BAD_CALLS])
def test_bad_call_raises_and_the_next_call_works(call, exc, words, capfd):
    with pytest.raises(exc, match=words):
        call()
    _still_works()
    assert capfd.readouterr().out == ""  # no line of the library on standard output


def test_a_library_warning_becomes_a_runtime_warning(capfd):
    # T⁻¹·e₁ of 10¹³·KMS(0.5) has a first entry below the library's absolute
    # threshold for its warning; the form is accurate all the same.
    t = 1e13 * 0.5 ** np.arange(16)
    with pytest.warns(RuntimeWarning, match="gokh_sement_init warning: possible precision"):
        inv = symtoep.inverse(t)
    b = np.arange(16.0)
    np.testing.assert_allclose(symtoep.matvec(t, inv.apply(b)), b, rtol=1e-12, atol=1e-12)
    assert capfd.readouterr().out == ""


def _vm_size():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmSize")


@contextlib.contextmanager
def address_space_limit(extra):
    """While inside: at most `extra` more bytes of address space."""
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (_vm_size() + extra, hard))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))


def test_memory_errors_from_the_module_and_from_the_library():
    # The factor of order 40000 needs 6.4 GB (allocated by the module); the
    # count of order 2·10⁷ needs 640 MB of generators (allocated by the
    # library, which ends the process when it cannot).
    t_big = 0.5 ** np.minimum(np.arange(40000), 60)
    t_huge = np.zeros(20_000_000)
    t_huge[0] = 1.0
    with address_space_limit(256 << 20):
        with pytest.raises(MemoryError):
            symtoep.factor(t_big)
        with pytest.raises(MemoryError, match="dtsysv_neg"):
            symtoep.count_below(t_huge, 0.5, threads=1)
    # A solve of order 2·10⁶ whose sine transform's plan finds no room
    # ("Error initializing dst()") is a memory failure too.
    t_long, b_long = 0.5 ** np.minimum(np.arange(2_000_000), 60), np.ones(2_000_000)
    with address_space_limit(64 << 20):
        with pytest.raises(MemoryError):
            symtoep.solve(t_long, b_long)
    _still_works()


def test_sizes_beyond_any_array_are_memory_errors():
    # A factor of order 1.6·10⁹ from a view that costs nothing: n·⌈n/2⌉
    # doubles, past the largest array C++ can make (PTRDIFF_MAX bytes),
    # where `new` throws bad_array_new_length; the size is checked first,
    # before anything of order n is allocated.
    n = 1_600_000_000
    t = np.broadcast_to(np.float64(1.0), (n,))
    with pytest.raises(MemoryError):
        symtoep.factor(t, check_finite=False)
    _still_works()


# ---- one row per kind of failure ------------------------------------------------
#
# Every failure of the library has a kind, and the kind alone chooses the
# exception (or the warning): a call per kind that provokes it.  The kinds no
# call from here can reach (pairs left out, short of the count with the
# default ncv, the transform back end, an internal inconsistency) are the
# C face's to show.

_N = 200
_LAPLACE = np.r_[2.0, -1.0, np.zeros(_N - 2)]
_W = 2.0 - 2.0 * np.cos(np.pi * np.arange(1, _N + 1) / (_N + 1))
_A, _B = 0.5 * (_W[59] + _W[60]), 0.5 * (_W[80] + _W[81])  # 21 eigenvalues
_K = np.arange(1, 200)
_PROLATE = np.r_[0.6, np.sin(2 * np.pi * 0.3 * _K) / (np.pi * _K)]  # clusters at 0 and 1


def _count_without_room():
    t = np.zeros(20_000_000)  # 640 MB of generators
    t[0] = 1.0
    with address_space_limit(256 << 20):
        return symtoep.count_below(t, 0.5, threads=1)


def _count_without_room_for_threads():
    # Sixteen workers (a count of order 8000 can use them), most of whose
    # 2 MiB stacks do not fit: the caller counts what they would have, and
    # the count is right.
    t = np.r_[2.0, -1.0, np.zeros(7998)]
    symtoep.count_below(t, 2.0, threads=1)  # its plan made with room
    with address_space_limit(12 << 20):
        count = symtoep.count_below(t, 2.0, threads=16)
    assert count == 4000


def _inverse_of_a_tiny_first_entry():
    t = 1e13 * 0.5 ** np.arange(16)
    b = np.arange(16.0)
    np.testing.assert_allclose(symtoep.matvec(t, symtoep.inverse(t).apply(b)), b, rtol=1e-12,
                               atol=1e-12)


# (kind, call, exception or warning class, words of the message)
KIND_CALLS = [
    ("argument", lambda: _symtoep.count_below(T, 0.0, False, -3), ValueError,
     "Num threads not valid"),
    ("memory", _count_without_room, MemoryError, "Error allocating memory in dtsysv_neg"),
    # Told by the factorization's own out-argument, as the kind says.
    ("breakdown", lambda: symtoep.factor(NAN_T, check_finite=False), LinAlgError, "broke down"),
    ("untrusted", lambda: symtoep.eigh_interval(_PROLATE, 0.5, 1.0), LinAlgError,
     "within rounding of an eigenvalue"),
    ("no shift", lambda: symtoep.eigh_interval(_LAPLACE, _W[40] - 2**-40, _W[40] + 2**-40),
     LinAlgError, "no shift was accepted"),
    ("restart limit", lambda: symtoep.eigh_interval(_LAPLACE, _A, _B, ncv=22, maxit=1),
     LinAlgError, "restart limit"),
    ("Krylov spaces exhausted",
     lambda: symtoep.eigh_interval(np.r_[_LAPLACE, np.zeros(_N)], 0.1, 0.11, method="lanczos",
                                   tol=1e-300),
     LinAlgError, "Krylov spaces reached their largest size"),
    ("threads", _count_without_room_for_threads, RuntimeWarning, "Error in creating threads"),
    ("precision", _inverse_of_a_tiny_first_entry, RuntimeWarning, "possible precision error"),
]


@pytest.mark.parametrize("call,cls,words", [c[1:] for c in KIND_CALLS],
                         ids=[c[0] for c in KIND_CALLS])
def test_each_kind_of_failure_reaches_python_as_its_class(call, cls, words, capfd):
    if issubclass(cls, Warning):
        with pytest.warns(cls, match=words):
            call()
    else:
        with pytest.raises(cls, match=words) as caught:
            call()
        assert type(caught.value) is cls  # not a subclass by accident
    _still_works()
    assert capfd.readouterr().out == ""
