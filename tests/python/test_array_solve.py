"""quorix_array.poly_solve and quorix_array.at against quorix.PolySolver, row by row and bit for bit, at every
flag combination and thread count; the shapes, objects, dtypes and padding of every function's inputs and
results (roots' values here against numpy.roots; its accuracy is checked in test_roots.py)."""

import itertools
import math
import threading

import mpmath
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
        out[i, width - len(row) :] = row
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
    mismatched = np.flatnonzero(
        (actual.view(np.uint64) != expected.view(np.uint64)).reshape(len(actual), -1).any(axis=1)
    )
    assert mismatched.size == 0, (
        f"{mismatched.size} rows differ, first {mismatched[0]}: {actual[mismatched[0]]} vs {expected[mismatched[0]]}"
    )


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


def mpmath_roots(row):
    """The roots of the polynomial `row` (exact-zero leading entries dropped), sorted, from mpmath at 50 digits."""
    nonzero = np.flatnonzero(row)
    if nonzero.size == 0 or nonzero[0] == len(row) - 1:
        return np.zeros(0, dtype=complex)
    with mpmath.workdps(50):
        found = mpmath.polyroots([mpmath.mpf(c) for c in row[nonzero[0] :]], maxsteps=500, extraprec=500)
    return np.sort(np.array([complex(r) for r in np.atleast_1d(found)]))


P = np.polynomial
STACK = np.array([[1, 0, -3, 2], [0, 1, 0, 1], [0, 4, 3, -8], [1, -6, 11, -6], [0, 0, 0, 5], [0, 0, 0, 0]], dtype=float)
# Every shape and object the functions take, with the polynomials it holds written out (highest power first,
# worked out by hand, not by numpy's conversions) and the stack's shape; the results must line up with it.
SHAPES_AND_OBJECTS = {
    "one polynomial": ([0, 1, -3, 2], [[0, 1, -3, 2]], ()),
    "one constant": ([7], [[7]], ()),
    "rows": (STACK, STACK, (6,)),
    "stack (2, 3)": (STACK.reshape(2, 3, 4), STACK, (2, 3)),
    "stack (3, 1, 2)": (STACK.reshape(3, 1, 2, 4), STACK, (3, 1, 2)),
    "Fortran stack": (np.asfortranarray(STACK.reshape(2, 3, 4)), STACK, (2, 3)),
    "no rows": (np.zeros((0, 4)), np.zeros((0, 4)), (0,)),
    "constants": (np.zeros((3, 1)), np.zeros((3, 1)), (3,)),
    "no rows of constants": (np.zeros((0, 1)), np.zeros((0, 1)), (0,)),
    "stack of no rows (0, 3)": (np.zeros((0, 3, 4)), np.zeros((0, 4)), (0, 3)),
    "stack of no rows (2, 0)": (np.zeros((2, 0, 4)), np.zeros((0, 4)), (2, 0)),
    "poly1d": (np.poly1d([1, -3, 2]), [[1, -3, 2]], ()),
    "poly1d with leading zeros": (np.poly1d([0, 0, 2, 4]), [[2, 4]], ()),
    "Polynomial": (P.Polynomial([2, -3, 1]), [[1, -3, 2]], ()),
    "Polynomial on domain [0, 2]": (P.Polynomial([2, -3, 1], domain=[0, 2]), [[1, -5, 6]], ()),  # x -> x - 1
    "Chebyshev T2": (P.Chebyshev([0, 0, 1]), [[2, 0, -1]], ()),
    "Chebyshev T2 on domain [0, 1]": (P.Chebyshev([0, 0, 1], domain=[0, 1]), [[8, -8, 1]], ()),  # x -> 2x - 1
    "Legendre P2": (P.Legendre([0, 0, 1]), [[1.5, 0, -0.5]], ()),
    "Laguerre L1": (P.Laguerre([0, 1]), [[-1, 1]], ()),
    "Hermite H2": (P.Hermite([0, 0, 1]), [[4, 0, -2]], ()),
    "HermiteE He2": (P.HermiteE([0, 0, 1]), [[1, 0, -1]], ()),
}


@pytest.mark.parametrize("given, polynomials, stack", SHAPES_AND_OBJECTS.values(), ids=SHAPES_AND_OBJECTS)
def test_shapes_and_objects_give_results_of_the_stacks_shape(given, polynomials, stack):
    polynomials = np.array(polynomials, dtype=float)
    columns = polynomials.shape[1]
    roots, counts = quorix_array.poly_solve(given, threads=SEVERAL_THREADS)
    assert roots.shape == stack + (columns - 1,) and roots.dtype == np.complex128
    expected_roots, expected_counts = polysolver_rows(polynomials, False, False)
    if stack == ():
        assert type(counts) is int and counts == expected_counts[0]
    else:
        assert counts.shape == stack and counts.dtype == np.int64
        np.testing.assert_array_equal(counts.reshape(-1), expected_counts)
    if roots.size:
        assert_same_bits(roots.reshape(-1, columns - 1), expected_roots)

    every, radii = quorix_array.roots(given, threads=SEVERAL_THREADS, return_radii=True)
    assert every.shape == radii.shape and every.dtype == np.complex128
    if stack == ():  # as numpy.roots: the degree's worth, no padding
        assert every.shape == np.roots(polynomials[0]).shape
        np.testing.assert_allclose(np.sort(every), mpmath_roots(polynomials[0]), rtol=1e-14, atol=1e-14)
    else:
        assert every.shape == stack + (columns - 1,)
        for row, found in zip(polynomials, every.reshape(len(polynomials), columns - 1)):
            reference = mpmath_roots(row)
            np.testing.assert_array_equal(np.isnan(found), np.arange(columns - 1) >= len(reference))
            np.testing.assert_allclose(np.sort(found[: len(reference)]), reference, rtol=1e-14, atol=1e-14)

    # at: polynomial ... at point x[...], each value PolySolver.at's.
    points = np.linspace(-2.5, 3.5, max(len(polynomials), 1))[: len(polynomials)]
    values = quorix_array.at(given, points.reshape(stack) if stack else points[0])
    assert np.shape(values) == stack and values.dtype == np.float64
    expected = [quorix.PolySolver(row.tolist()).at(x) for row, x in zip(polynomials, points)]
    if expected:
        assert_same_bits(np.reshape(values, (-1, 1)), np.reshape(expected, (-1, 1)))


def test_at_broadcasts_points_against_the_stack():
    stack = STACK.reshape(2, 3, 4)
    each = {(i, j): quorix.PolySolver(stack[i, j].tolist()) for i in range(2) for j in range(3)}
    cases = {
        "scalar": (1.5, (2, 3), lambda i, j, k=None: 1.5),
        "one point per column (3,)": (np.array([0.5, 1.5, -2.0]), (2, 3), lambda i, j, k=None: [0.5, 1.5, -2.0][j]),
        "one point per (2, 1)": (np.array([[0.25], [4.0]]), (2, 3), lambda i, j, k=None: [0.25, 4.0][i]),
    }
    for name, (x, shape, point) in cases.items():
        values = quorix_array.at(stack, x)
        assert values.shape == shape, name
        for i, j in each:
            assert values[i, j] == each[i, j].at(point(i, j)), name
    # Points with axes beyond the stack's: each polynomial at every point of those axes.
    x = np.arange(4.0 * 2 * 3).reshape(4, 2, 3)
    values = quorix_array.at(stack, x)
    assert values.shape == (4, 2, 3)
    assert all(values[k, i, j] == each[i, j].at(x[k, i, j]) for k in range(4) for i, j in each)


@pytest.mark.parametrize(
    "coefficients",
    [
        [1, -6, 11, -6],
        [0, 0, 1, -3, 2],
        [1, 0, 0],
        [0, 0, 0],
        [3],
        [0],
        [1e-8, 1, 1],
        [0, 2, 0, 2],
        [1, 2, 3, 4, 5, 6, 7],
    ],
    ids=["(x-1)(x-2)(x-3)", "leading zeros", "x^2", "zero", "constant", "0", "tiny lead", "2x^2 + 2", "degree 6"],
)
def test_roots_of_one_polynomial_sort_as_numpys_do(coefficients):
    found, radii = quorix_array.roots(coefficients, return_radii=True)
    reference = np.roots(coefficients)
    assert found.shape == radii.shape == reference.shape and found.dtype == np.complex128
    np.testing.assert_allclose(np.sort(found), np.sort(reference), rtol=1e-9, atol=1e-12)
    assert np.isfinite(radii).all()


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


def mpmath_value(coefficients, x):
    """The exact value of the double coefficients at the double point, to 60 digits."""
    with mpmath.workdps(60):
        return mpmath.polyval([mpmath.mpc(complex(c)) for c in coefficients], mpmath.mpc(complex(x)))


def test_at_complex_values_are_the_exact_ones_within_extended_roundings():
    rng = np.random.default_rng(21)
    for degree in (0, 1, 2, 5, 17, 40):
        rows = rng.standard_normal((20, degree + 1)) + 1j * rng.standard_normal((20, degree + 1))
        points = rng.standard_normal(20) * 1.5 + 1j * rng.standard_normal(20)
        for given_rows, given_points in ((rows, points), (rows.real, points), (rows, points.real)):
            values = quorix_array.at(given_rows, given_points)
            assert values.dtype == np.complex128 and values.shape == (20,)
            for row, x, value in zip(given_rows, given_points, values):
                exact = mpmath_value(row, x)
                # n + 1 products and sums in extended precision, then each part rounded to a double once.
                scale = sum(abs(complex(c)) * abs(x) ** k for k, c in enumerate(row[::-1]))
                slack = 8 * (degree + 1) * 2.0**-64 * scale
                assert abs(value.real - float(exact.real)) <= 2.0**-53 * abs(float(exact.real)) + slack
                assert abs(value.imag - float(exact.imag)) <= 2.0**-53 * abs(float(exact.imag)) + slack


def test_at_complex_with_zero_imaginary_parts_gives_the_real_bits(rows):
    points = np.resize(POINTS, len(rows))
    real = quorix_array.at(rows, points)
    for given_rows, given_points in ((rows.astype(np.complex128), points), (rows, points.astype(np.complex128))):
        values = quorix_array.at(given_rows, given_points)
        assert_same_bits(values.real.copy().reshape(-1, 1), real.reshape(-1, 1))
    one = quorix_array.at(rows[5].astype(np.complex128), POINTS.astype(np.complex128))
    assert_same_bits(one.real.copy().reshape(-1, 1), quorix_array.at(rows[5], POINTS).reshape(-1, 1))


@pytest.mark.parametrize(
    "coefficients, x, expected",
    [
        ([1, 0, 1], 1j, 0j),  # x^2 + 1 at i, real coefficients
        ([1j, 1], 1j, 0j),  # i x + 1 at i
        ([1, -3j, -3, 1j], 1j, 0j),  # (x - i)^3 at i
        ([1, -3j, -3, 1j], 2 + 1j, 8 + 0j),  # (x - i)^3 at 2 + i
        ([0, 0, 1, 1j], 1e300 + 1e300j, 1e300 + 1e300j),  # leading zeros: no 0 * inf
        ([2 + 1j], [[1, 2], [3, 4]], np.full((2, 2), 2 + 1j)),
    ],
    ids=["x^2+1 at i", "ix+1 at i", "(x-i)^3 at i", "(x-i)^3 at 2+i", "leading zeros at 1e300(1+i)", "a constant"],
)
def test_at_complex_exact_values(coefficients, x, expected):
    value = quorix_array.at(coefficients, x)
    assert value.dtype == np.complex128 and np.shape(value) == np.shape(expected)
    np.testing.assert_array_equal(value, expected)
    if np.ndim(value) == 0:
        assert isinstance(value, np.complex128)
