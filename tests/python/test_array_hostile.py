"""quorix_array's functions on arrays that extension modules get wrong: odd layouts, views with zero or
negative strides, a buffer another thread rewrites, sizes at the extremes. Each case has a defined result
(that of a plain C-ordered float64 copy of the values, bit for bit) or a clear error; the process lives
(the large cases run in a subprocess) and keeps no memory (resident memory here, valgrind over the same
layouts in tools/leakcheck.sh)."""

import json
import subprocess
import sys
import threading

import mpmath
import numpy as np
import pytest

import quorix
import quorix_array
from quorix_testing.array_functions import (
    FUNCTIONS,
    LAYOUTS,
    THREADED,
    RefusingSubclass,
    assert_same_results,
    rows_equal,
)
from sanitizer import under_sanitizer, under_thread_sanitizer

pytestmark = pytest.mark.threaded  # quorix_array on several threads: tools/tsan.sh runs these


@pytest.fixture(scope="module")
def rows():
    """Polynomials of degrees 0 to 5, some with exact-zero leading entries, and one with none."""
    rng = np.random.default_rng(14)
    coefficients = rng.standard_normal((64, 6))
    for i in range(len(coefficients)):
        coefficients[i, : i % 6] = 0.0
    return coefficients


def plain_copy(given):
    return np.array(given, dtype=np.float64, order="C", copy=True)


@pytest.mark.parametrize("make", LAYOUTS.values(), ids=LAYOUTS)
@pytest.mark.parametrize("name", FUNCTIONS)
def test_a_layout_gives_the_results_of_a_plain_copy(rows, name, make):
    given = make(rows)
    values = plain_copy(given)
    function = FUNCTIONS[name]
    extra = {"threads": 3} if name in THREADED else {}
    results = function(given, **extra)
    assert_same_results(results, function(values, **extra))
    np.testing.assert_array_equal(plain_copy(given), values)  # only read
    assert all(result.flags.writeable and result.flags.c_contiguous for result in results)
    assert not any(np.shares_memory(result, np.asarray(given)) for result in results)


@pytest.mark.parametrize("make", LAYOUTS.values(), ids=LAYOUTS)
def test_at_takes_points_in_any_layout(rows, make):
    points = np.linspace(-3.0, 3.0, 12).reshape(3, 4)
    given = make(points)
    expected = quorix_array.at(rows[-1], plain_copy(given))
    values = quorix_array.at(rows[-1], given)
    np.testing.assert_array_equal(values.view(np.uint64), expected.view(np.uint64))
    assert values.shape == np.shape(np.asarray(given))


def released_memoryview():
    view = memoryview(np.ones((2, 3)))
    view.release()
    return view


@pytest.mark.parametrize(
    "given, message",
    [
        (released_memoryview(), "coefficients must be real (or complex )?numbers .* not dtype object"),
        (
            memoryview(np.ones((2, 3), dtype=np.str_)),
            "coefficients must be real (or complex )?numbers .* not dtype <U1",
        ),
        (np.ones((2, 3)).view(RefusingSubclass).astype(np.datetime64), "not dtype datetime64"),
        # A subclass of a masked array is one too; numpy.asarray would drop its mask.
        (
            np.ma.array(np.ones((2, 3)), mask=[[0, 1, 0], [0, 0, 0]]).view(type("Masked", (np.ma.MaskedArray,), {})),
            r"coefficients is a masked array, whose mask would be ignored",
        ),
        (np.ma.masked, r"coefficients is a masked array"),
    ],
    ids=["released memoryview", "memoryview of strings", "datetime subclass", "masked subclass", "masked constant"],
)
@pytest.mark.parametrize("name", FUNCTIONS)
def test_a_holder_of_no_real_values_is_refused(name, given, message):
    with pytest.raises(TypeError, match=message):
        FUNCTIONS[name](given)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_zero_rows_give_empty_results(name):
    results = FUNCTIONS[name](np.zeros((0, 5)))
    assert all(len(result) == 0 for result in results)
    assert results[0].shape[1:] == ((4,) if name != "at" else ())


@pytest.mark.parametrize("name", THREADED)
def test_a_million_threads_asked_run_on_at_most_the_thread_limit(rows, name):
    # The driver caps the threads at the rows and at max(256, CPUs); the result is that of one thread.
    assert_same_results(FUNCTIONS[name](rows, threads=10**6), FUNCTIONS[name](rows, threads=1))


@pytest.mark.parametrize("name", FUNCTIONS)
def test_an_array_another_thread_rewrites_during_the_call(name):
    # The writer switches every row between two polynomials as fast as it can; numpy releases the interpreter
    # lock in the copy that each call takes, so a call may see any mixture of the two, but each row's result
    # must be that of one mixture of its coefficients: a snapshot, never a stale or garbage read inside the
    # numerics. Copies race byte by byte (memmove), so the two differ in the last bit of every coefficient
    # only: any mixture, even inside one double, gives one of the two values.
    rng = np.random.default_rng(7)
    old = rng.standard_normal((20_000, 3))
    new = (old.view(np.uint64) ^ 1).view(np.float64)
    shared = old.copy()
    function = FUNCTIONS[name]
    mixtures = [np.where(np.array(mask, dtype=bool), new, old) for mask in np.ndindex(2, 2, 2)]
    expected = [function(mixture) for mixture in mixtures]
    stop = threading.Event()
    writes = []

    def writer():
        while not stop.is_set():
            shared[...] = new
            shared[...] = old
            writes.append(1)

    thread = threading.Thread(target=writer)
    thread.start()
    try:
        calls = [function(shared) for _ in range(5)]
    finally:
        stop.set()
        thread.join()
    assert len(writes) > 0
    for results in calls:
        explained = np.zeros(len(old), dtype=bool)
        for candidate in expected:
            explained |= rows_equal(results, candidate)
        assert explained.all(), f"{(~explained).sum()} rows match no mixture of the two polynomials"


def run_script(script, *arguments, timeout=900):
    """Runs `script` in a new interpreter outside the checkout; returns what it printed as JSON."""
    done = subprocess.run(
        [sys.executable, "-c", script, *map(str, arguments)], capture_output=True, text=True, cwd="/", timeout=timeout
    )
    assert done.returncode == 0, done.stdout + done.stderr
    return json.loads(done.stdout)


TEN_MILLION_ROWS = r"""
import json, os, sys
from fractions import Fraction
import numpy as np
import quorix, quorix_array

def resident():
    return int(open("/proc/self/statm").read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

rng = np.random.default_rng(3)
rows = rng.standard_normal((10**7, 2))
x = rng.standard_normal(10**7)
sample = rng.integers(0, 10**7, 2000)
before = resident()
checked = 0
for _ in range(2):
    if sys.argv[1] == "poly_solve":
        roots, counts = quorix_array.poly_solve(rows)
        assert roots.shape == (10**7, 1) and (counts == 1).all()
        for i in sample:
            out = []
            quorix.PolySolver(rows[i].tolist()).poly_solve(False, False, out)
            assert roots[i, 0] == out[0], i
        del roots, counts
    elif sys.argv[1] == "roots":
        roots, radii = quorix_array.roots(rows, return_radii=True)
        assert roots.shape == radii.shape == (10**7, 1) and np.isfinite(radii).all()
        for i in sample:
            # The root -b/a exactly, in rationals: inside the disc, and the row alone gives the same bits.
            exact = -Fraction(rows[i, 1]) / Fraction(rows[i, 0])
            assert roots[i, 0].imag == 0 and abs(Fraction(roots[i, 0].real) - exact) <= Fraction(radii[i, 0]), i
            alone, alone_radius = quorix_array.roots(rows[i], return_radii=True)
            assert alone[0] == roots[i, 0] and alone_radius[0] == radii[i, 0], i
        del roots, radii
    else:
        values = quorix_array.at(rows, x)
        for i in sample:
            assert values[i] == quorix.PolySolver(rows[i].tolist()).at(x[i]), i
        del values
    checked += len(sample)
print(json.dumps({"before": before, "after": resident(), "checked": checked}))
"""


@pytest.mark.parametrize("name", ["poly_solve", "at", "roots"])
def test_ten_million_rows_of_degree_one(name):
    report = run_script(TEN_MILLION_ROWS, name)
    assert report["checked"] == 4000
    # The results (hundreds of MB) are freed when dropped; anything kept per row would stay.
    if not under_sanitizer():
        assert report["after"] - report["before"] < 32 * 2**20, report


DEGREE_TEN_THOUSAND = r"""
import json, os, signal, threading, time
import numpy as np
import quorix_array

def resident():
    return int(open("/proc/self/statm").read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

row = np.random.default_rng(11).standard_normal(10_001)
delays, resident_after = [], []
for attempt in range(3):
    sent = []
    timer = threading.Timer(1.0, lambda: (sent.append(time.perf_counter()), os.kill(os.getpid(), signal.SIGINT)))
    timer.start()
    try:
        quorix_array.poly_solve(row)
        raise SystemExit("a solve of degree 10^4 ended within a second")
    except KeyboardInterrupt:
        delays.append(time.perf_counter() - sent[0])
    timer.join()
    # The allocator keeps freed pages for reuse; give them back first so that only what is held shows.
    import ctypes
    ctypes.CDLL(None).malloc_trim(0)
    resident_after.append(resident())
print(json.dumps({"delays": delays, "resident": resident_after}))
"""


# About 48 d^2 bytes (4.8 GB at d = 10^4) for the derivative chain of one row, and about an hour of search:
# the defined result is that Ctrl-C stops it, keeping nothing. Too much memory under ThreadSanitizer's shadow.
@pytest.mark.skipif(under_thread_sanitizer(), reason="the chain's memory times ThreadSanitizer's shadow")
def test_poly_solve_of_degree_ten_thousand_stops_on_ctrl_c_and_keeps_nothing():
    report = run_script(DEGREE_TEN_THOUSAND)
    # Stopping frees gigabytes of chain: more than the usual 0.02 s, far less than the solve.
    assert max(report["delays"]) < 5.0, report
    if not under_sanitizer():
        assert max(report["resident"]) - min(report["resident"]) < 32 * 2**20, report


def test_at_of_degree_ten_thousand_is_polysolvers():
    row = np.random.default_rng(11).standard_normal(10_001)
    points = np.array([0.0, 0.5, -0.999, 1.0, 1.001, -3.0])
    solver = quorix.PolySolver(row.tolist())
    expected = np.array([solver.at(x) for x in points])
    np.testing.assert_array_equal(quorix_array.at(row, points).view(np.uint64), expected.view(np.uint64))
    values = quorix_array.at(np.stack([row, row[::-1]]), points[:2])
    assert values[0] == expected[0] and values[1] == quorix.PolySolver(row[::-1].tolist()).at(points[1])


# Seconds of work (O(d^2) a sweep): the defined result is every root, each disc holding one. Checked by
# Newton's method at 40 digits from a few of the returned values, whose limits must lie in their discs.
@pytest.mark.skipif(under_thread_sanitizer(), reason="one row on one thread: nothing for ThreadSanitizer")
def test_roots_of_degree_ten_thousand_are_complete_and_certified():
    row = np.random.default_rng(11).standard_normal(10_001)
    found, radii = quorix_array.roots(row, return_radii=True)
    assert found.shape == radii.shape == (10_000,)
    assert np.isfinite(found).all() and np.isfinite(radii).all()
    assert (np.sort_complex(found) == np.sort_complex(np.conj(found))).all()
    with mpmath.workdps(40):
        coefficients = [mpmath.mpf(float(c)) for c in row]
        for k in np.random.default_rng(2).choice(len(found), 4, replace=False):
            centre = mpmath.mpc(complex(found[k]))
            z = centre
            for _ in range(8):
                value, slope = mpmath.polyval(coefficients, z, derivative=True)
                z -= value / slope
            magnitude = mpmath.polyval([abs(c) for c in coefficients], abs(z))
            assert abs(mpmath.polyval(coefficients, z)) < mpmath.mpf(10) ** -30 * magnitude  # converged
            assert abs(z - centre) <= radii[k], (k, found[k], radii[k])
