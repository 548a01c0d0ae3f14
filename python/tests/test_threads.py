"""Worker threads, the library lock and the GIL."""

import threading
import time

import numpy as np
import pytest

import symtoep
from conftest import MATRICES, eigenvalues_below, midpoints


def test_results_do_not_depend_on_the_thread_count():
    # Counts are threaded at every order, the triangular solves from 2048 on.
    t = np.random.default_rng(11).standard_normal(700)
    big = 0.9 ** np.arange(2500)
    b = np.random.default_rng(12).standard_normal((2500, 2))
    cores = max(4, symtoep.get_threads())
    one = (symtoep.count_below(t, 0.3, threads=1), symtoep.slice(t, max_per_piece=40, threads=1),
           symtoep.solve(big, b, threads=1), symtoep.eigh_interval(big, 1.0, 1.01, threads=1))
    with symtoep.threads(cores):
        assert symtoep.get_threads() == cores
        many = (symtoep.count_below(t, 0.3), symtoep.slice(t, max_per_piece=40),
                symtoep.solve(big, b), symtoep.eigh_interval(big, 1.0, 1.01))
    assert one[0] == many[0]
    np.testing.assert_array_equal(one[1], many[1])
    np.testing.assert_array_equal(one[2], many[2])
    assert len(one[3][0]) > 0
    np.testing.assert_allclose(one[3][0], many[3][0], rtol=1e-12)


def test_threads_context_is_per_python_thread():
    default = symtoep.get_threads()
    seen = {}
    with symtoep.threads(3):
        worker = threading.Thread(target=lambda: seen.setdefault("k", symtoep.get_threads()))
        worker.start()
        worker.join()
        assert symtoep.get_threads() == 3
    assert seen["k"] == default == symtoep.get_threads()


def test_concurrent_callers_get_correct_results():
    # Without the module's lock, two counts at once would share the kernels'
    # process-wide state and the transform plans.
    jobs = [(name, MATRICES[name]) for name in ("indefinite-300", "spd-kms-100-prime",
                                                 "indefinite-52-prime", "spd-kms-64")]
    expected = {}
    for name, t in jobs:
        sigma = midpoints(t, 1)[0]
        b = np.arange(len(t), dtype=float)
        expected[name] = (sigma, eigenvalues_below(t, sigma), symtoep.solve(t, b))
    failures = []

    def run(name, t):
        sigma, count, x = expected[name]
        b = np.arange(len(t), dtype=float)
        for _ in range(20):
            if symtoep.count_below(t, sigma, threads=2) != count:
                failures.append((name, "count"))
            if not np.array_equal(symtoep.solve(t, b), x):
                failures.append((name, "solve"))

    workers = [threading.Thread(target=run, args=job) for job in jobs]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    assert failures == []


def test_the_gil_is_released_during_a_long_count():
    # The Durbin recursion of order 12000 runs for a good tenth of a second
    # in one thread; a Python loop in the main thread must tick meanwhile.
    n = 12000
    t = 0.5 ** np.minimum(np.arange(n), 60)
    span = {}

    def count():
        span["start"] = time.perf_counter()
        span["count"] = symtoep.count_below(t, 0.9, method="levinson")
        span["end"] = time.perf_counter()

    worker = threading.Thread(target=count)
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    inside = [s for s in ticks if span["start"] < s < span["end"]]
    assert len(inside) > 100
    assert span["count"] == symtoep.count_below(t, 0.9)


def test_the_blas_runs_on_one_thread_inside_a_call_and_is_given_back():
    # OpenBLAS's pool, left at one thread per CPU, spun on every product of
    # the eigensolvers: inside a call the BLAS has one thread, and the
    # caller's count is back afterwards (NumPy shares the same BLAS).
    import ctypes
    try:
        blas = ctypes.CDLL("libopenblas.so.0")
        get, put = blas.openblas_get_num_threads, blas.openblas_set_num_threads
    except (OSError, AttributeError):
        pytest.skip("the BLAS is not OpenBLAS")
    before = get()
    put(3)
    try:
        n = 12000
        t = 0.5 ** np.minimum(np.arange(n), 60)
        seen = set()
        worker = threading.Thread(target=lambda: symtoep.count_below(t, 0.9, method="levinson"))
        worker.start()
        while worker.is_alive():
            seen.add(get())
        worker.join()
        assert 1 in seen
        assert get() == 3
        symtoep.eigh_interval(0.5 ** np.arange(300), 1.2, 1.3)
        assert get() == 3
    finally:
        put(before)
