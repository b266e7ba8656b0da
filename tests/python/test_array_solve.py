"""quorix_array.poly_solve and quorix_array.at against quorix.PolySolver, row by row and bit for bit, at every
flag combination and thread count; the shapes, dtypes and padding of their inputs and results."""
import itertools
import math
import threading

import numpy as np
import pytest

import quorix
import quorix_array

pytestmark = pytest.mark.threaded  # quorix_array on several threads: tools/tsan.sh runs these

FLAGS = list(itertools.product([False, True], repeat=2))
WIDTH = 9  # coefficients a row: degrees up to 8, lower ones left-padded with zeros
SEVERAL_THREADS = 5  # not a divisor of the row count, so the rows split unevenly

EDGE_ROWS = {
    "(x-1)^2(x+2)": [1, 0, -3, 2],
    "x^2+1": [1, 0, 1],
    "(x-1)^4": [1, -4, 6, -4, 1],
    "4x^2+3x-8, no root found": [4, 3, -8],
    "x^8-1": [1, 0, 0, 0, 0, 0, 0, 0, -1],
    "(x-1)(x-2)(x-3)": [1, -6, 11, -6],
    "zeros": [0, 0, 0],
    "constant": [5],
    "2x+4": [2, 4],
    "0x^2+0x+3": [0, 0, 3],
    "-0.0 leading": [-0.0, 1, 2],
    "tiny leading": [1e-300, 1, 1],
    "huge leading": [1e300, 1, 1],
    "subnormal terms": [1, 5e-324, -5e-324],
    "huge and tiny": [1e200, 0, -1e-200],
    "1e-6x^2+x+1": [1e-6, 1, 1],
    "near-double root": [1, -2, 1 - 1e-15],
    "x^8": [1, 0, 0, 0, 0, 0, 0, 0, 0],
}


def padded(rows, width=WIDTH):
    out = np.zeros((len(rows), width))
    for i, row in enumerate(rows):
        out[i, width - len(row):] = row
    return out


def corpus(seed=20240611):
    """A few thousand rows: random normal, small integers (exact zeros and repeated roots), coefficients
    spread over 16 orders of magnitude, and the named edge rows, each degree from 0 to 8, left-padded."""
    rng = np.random.default_rng(seed)
    rows = []
    for _ in range(1500):
        rows.append(rng.standard_normal(rng.integers(1, WIDTH + 1)))
    for _ in range(1000):
        rows.append(rng.integers(-3, 4, rng.integers(1, WIDTH + 1)).astype(float))
    for _ in range(500):
        size = rng.integers(2, WIDTH + 1)
        rows.append(rng.standard_normal(size) * 10.0 ** rng.uniform(-8, 8, size))
    rows.extend(EDGE_ROWS.values())
    return padded(rows)


def polysolver_rows(rows, refine, reverse):
    """What PolySolver gives for each row, laid out as poly_solve lays it out."""
    width = rows.shape[1] - 1
    roots = np.full((len(rows), width), complex(math.nan, math.nan))
    counts = np.zeros(len(rows), dtype=np.int64)
    for i, row in enumerate(rows):
        out = []
        counts[i] = quorix.PolySolver(row.tolist()).poly_solve(refine, reverse, out)
        roots[i, : len(out)] = out
    return roots, counts


def assert_same_bits(actual, expected):
    assert actual.dtype == expected.dtype and actual.shape == expected.shape
    mismatched = np.flatnonzero((actual.view(np.uint64) != expected.view(np.uint64)).reshape(len(actual), -1).any(axis=1))
    assert mismatched.size == 0, f"{mismatched.size} rows differ, first {mismatched[0]}: {actual[mismatched[0]]} vs {expected[mismatched[0]]}"


@pytest.fixture(scope="module")
def rows():
    return corpus()


@pytest.mark.parametrize("refine, reverse", FLAGS, ids=[f"refine={a}-reverse={b}" for a, b in FLAGS])
def test_every_row_is_polysolvers_bit_for_bit_at_every_thread_count(rows, refine, reverse):
    expected_roots, expected_counts = polysolver_rows(rows, refine, reverse)
    for threads in (1, SEVERAL_THREADS, None):
        roots, counts = quorix_array.poly_solve(rows, refine, reverse, threads=threads)
        assert counts.dtype == np.int64
        np.testing.assert_array_equal(counts, expected_counts)
        assert_same_bits(roots, expected_roots)


def test_the_corpus_has_short_and_full_rows_of_every_degree(rows):
    # The identity above means something only if the rows exercise both outcomes of a search.
    _, counts = quorix_array.poly_solve(rows, threads=1)
    nonzero = rows != 0
    degrees = np.where(nonzero.any(axis=1), WIDTH - 1 - nonzero.argmax(axis=1), 0)
    assert set(degrees) == set(range(WIDTH))
    assert (counts < degrees).sum() > 10 and (counts == degrees).sum() > 1000


def test_one_polynomial_gives_a_row_of_roots_and_an_int():
    roots, count = quorix_array.poly_solve([1, 0, -3, 2])
    assert type(count) is int and count == 3
    assert roots.shape == (3,) and roots.dtype == np.complex128
    assert roots.tolist() == [1, 1, -2]
    roots, count = quorix_array.poly_solve([0, 1, 0, 1], reverse=True)
    assert count == 2 and roots[0] in (1j, -1j) and roots[1] == roots[0].conjugate() and np.isnan(roots[2])


@pytest.mark.parametrize(
    "coefficients, roots_shape",
    [(np.zeros((0, 4)), (0, 3)), (np.zeros((3, 1)), (3, 0)), (np.ones(1), (0,)), (np.zeros((0, 1)), (0, 0))],
    ids=["no rows", "constants", "one constant", "no rows of constants"],
)
def test_empty_shapes(coefficients, roots_shape):
    roots, counts = quorix_array.poly_solve(coefficients)
    assert roots.shape == roots_shape and roots.dtype == np.complex128
    assert np.all(counts == 0)


@pytest.mark.parametrize(
    "convert",
    [
        lambda a: a.astype(np.float32),
        lambda a: a.astype(np.int8),
        lambda a: a.astype(np.uint64),
        lambda a: a.astype(bool),
        lambda a: a.tolist(),
        lambda a: np.asfortranarray(a),
        lambda a: np.repeat(a, 2, axis=1)[:, ::2],
        lambda a: a.astype(a.dtype.newbyteorder()),
    ],
    ids=["float32", "int8", "uint64", "bool", "nested list", "Fortran order", "strided", "byte-swapped"],
)
def test_any_real_dtype_and_layout_solves_as_its_float64_values(convert):
    source = np.random.default_rng(3).integers(0, 4, (50, 5))
    given = convert(source)
    as_float64 = np.asarray(given, dtype=np.float64)
    roots, counts = quorix_array.poly_solve(given)
    expected_roots, expected_counts = polysolver_rows(as_float64, False, False)
    np.testing.assert_array_equal(counts, expected_counts)
    assert_same_bits(roots, expected_roots)


def test_thread_counts_beyond_rows_and_cores_give_the_same_result(rows):
    sample = rows[:40]
    expected = quorix_array.poly_solve(sample, threads=1)
    for threads in (40, 41, 10**6, 2**70, np.int64(7)):
        roots, counts = quorix_array.poly_solve(sample, threads=threads)
        np.testing.assert_array_equal(counts, expected[1])
        assert_same_bits(roots, expected[0])


def test_the_input_is_left_unchanged(rows):
    given = rows.copy()
    quorix_array.poly_solve(given, True, True)
    np.testing.assert_array_equal(given, rows)


def test_other_python_threads_run_during_a_solve():
    # With the interpreter lock held throughout, this thread could not count while the solve runs.
    rows = np.random.default_rng(5).standard_normal((3000, 11))
    done = threading.Event()
    solver = threading.Thread(target=lambda: (quorix_array.poly_solve(rows, threads=1), done.set()))
    counted = 0
    solver.start()
    while not done.is_set():
        counted += 1
    solver.join()
    assert counted > 1000


def polysolver_at(coefficients, points):
    solver = quorix.PolySolver(list(coefficients))
    return np.array([solver.at(x) for x in points])


POINTS = np.array([0.0, -0.0, 1.0, -1.0, 0.5, 3.25, -7.0, 1e-300, 1e10, -1e100, 1e200, math.inf, -math.inf, math.nan])


def test_at_one_polynomial_is_polysolvers_bit_for_bit_in_the_shape_of_x(rows):
    for coefficients in rows[::97]:
        values = quorix_array.at(coefficients, POINTS.reshape(2, 7))
        assert values.shape == (2, 7) and values.dtype == np.float64
        assert_same_bits(values.reshape(1, -1), polysolver_at(coefficients, POINTS).reshape(1, -1))
    value = quorix_array.at([1, 2], 3)
    assert isinstance(value, np.float64) and value == 5.0
    assert quorix_array.at([1, -3, 2], []).shape == (0,)


def test_at_rows_evaluate_each_at_its_own_point_bit_for_bit(rows):
    points = np.resize(POINTS, len(rows))
    values = quorix_array.at(rows, points)
    expected = np.array([quorix.PolySolver(row.tolist()).at(x) for row, x in zip(rows, points)])
    assert_same_bits(values.reshape(-1, 1), expected.reshape(-1, 1))
    assert quorix_array.at(np.zeros((0, 3)), np.zeros(0)).shape == (0,)


def test_at_takes_any_real_dtype_for_x():
    np.testing.assert_array_equal(quorix_array.at([1, 0, -1], np.array([True, False])), [0.0, -1.0])
    np.testing.assert_array_equal(quorix_array.at([[1, 0, -1]], np.array([3], dtype=np.uint8)), [8.0])
