"""Invariants of quorix_array's functions over generated arrays: result shapes and dtypes for every input
dtype, left zero padding that changes nothing, results that do not depend on the thread count, each row
bit for bit what quorix.PolySolver gives, and roots complete with every disc holding a root (mpmath)."""

import itertools
import math
from fractions import Fraction

import mpmath
import numpy as np
import pytest
from hypothesis import given
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import quorix
import quorix_array
from quorix_testing.array_functions import FUNCTIONS, THREADED, assert_same_results, points_for

pytestmark = pytest.mark.threaded  # quorix_array on several threads: tools/tsan.sh runs these

DTYPES = [np.bool_, np.int8, np.uint16, np.int64, np.float32, np.float64]
FLAGS = list(itertools.product([False, True], repeat=2))


def elements(dtype):
    """Values of `dtype` that make hard polynomials: zeros (leading ones lower the degree), repeated small
    integers (multiple roots), and for floats subnormals and magnitudes up to the limits of the type."""
    dtype = np.dtype(dtype)
    if dtype.kind == "b":
        return st.booleans()
    if dtype.kind in "iu":
        info = np.iinfo(dtype)
        return st.one_of(st.integers(max(info.min, -4), 4), st.sampled_from([info.min, info.max]))
    width = dtype.itemsize * 8
    return st.one_of(
        st.sampled_from([0.0, -0.0, 1.0, -1.0, 2.0]),
        st.floats(-8, 8, width=width),
        st.floats(allow_nan=False, allow_infinity=False, allow_subnormal=True, width=width),
    )


@st.composite
def coefficient_arrays(draw, max_rows=10, max_columns=8):
    dtype = draw(st.sampled_from(DTYPES))
    shape = (draw(st.integers(0, max_rows)), draw(st.integers(1, max_columns)))
    return draw(hnp.arrays(dtype, shape, elements=elements(dtype)))


def degrees(rows):
    """Each row's degree once exact-zero leading coefficients are dropped (0 for a row of zeros)."""
    nonzero = rows != 0
    return np.where(nonzero.any(axis=1), rows.shape[1] - 1 - nonzero.argmax(axis=1), 0)


@given(coefficient_arrays())
def test_results_have_the_documented_shapes_dtypes_and_padding(array):
    roots, counts = quorix_array.poly_solve(array)
    rows, columns = array.shape
    assert roots.shape == (rows, columns - 1) and roots.dtype == np.complex128
    assert counts.shape == (rows,) and counts.dtype == np.int64
    assert ((0 <= counts) & (counts <= degrees(array))).all()
    unfilled = np.arange(columns - 1) >= counts[:, None]
    assert (np.isnan(roots.real) & np.isnan(roots.imag))[unfilled].all()
    values = quorix_array.at(array, points_for(rows))
    assert values.shape == (rows,) and values.dtype == np.float64
    # roots: complete, exactly degree-many values and radii, then NaN.
    every, radii = quorix_array.roots(array, return_radii=True)
    assert every.shape == radii.shape == (rows, columns - 1)
    assert every.dtype == np.complex128 and radii.dtype == np.float64
    filled = np.arange(columns - 1) < degrees(array)[:, None]
    assert (~np.isnan(every) == filled).all() and (~np.isnan(radii) == filled).all()
    assert (np.isnan(every.real) & np.isnan(every.imag))[~filled].all()
    assert (radii[filled] >= 0).all()
    # A radius is infinite only at a root beyond the range of double (a subnormal leading coefficient).
    assert (np.isfinite(radii) | ~np.isfinite(every))[filled].all()
    if rows:
        # One polynomial as 1-D input gives row 0's results, the count as an int.
        root_row, count = quorix_array.poly_solve(array[0])
        assert type(count) is int and count == counts[0]
        np.testing.assert_array_equal(root_row.view(np.uint64), roots[0].view(np.uint64))
        # roots of one polynomial: row 0's, without the padding, as numpy.roots gives them.
        every_row, radii_row = quorix_array.roots(array[0], return_radii=True)
        degree = int(degrees(array)[0])
        assert every_row.shape == radii_row.shape == (degree,) == np.roots(array[0]).shape
        np.testing.assert_array_equal(every_row.view(np.uint64), every[0, :degree].view(np.uint64))
        np.testing.assert_array_equal(radii_row.view(np.uint64), radii[0, :degree].view(np.uint64))


@given(coefficient_arrays(), st.sampled_from(FLAGS))
def test_every_row_is_polysolvers_bit_for_bit(array, flags):
    refine, reverse = flags
    roots, counts = quorix_array.poly_solve(array, refine, reverse)
    points = points_for(len(array))
    values = quorix_array.at(array, points)
    for i, row in enumerate(np.asarray(array, dtype=np.float64)):
        solver = quorix.PolySolver(row.tolist())
        out = []
        assert solver.poly_solve(refine, reverse, out) == counts[i]
        expected = np.array(out + [complex(math.nan, math.nan)] * (len(row) - 1 - len(out)), dtype=np.complex128)
        np.testing.assert_array_equal(roots[i].view(np.uint64), expected.view(np.uint64))
        assert np.float64(solver.at(points[i])).view(np.uint64) == values[i].view(np.uint64)


@given(coefficient_arrays(), st.integers(1, 4), st.sampled_from([0.0, -0.0]))
def test_left_zero_padding_changes_no_row(array, padding, zero):
    padded = np.pad(np.asarray(array, dtype=np.float64), ((0, 0), (padding, 0)), constant_values=zero)
    roots, counts = quorix_array.poly_solve(array)
    padded_roots, padded_counts = quorix_array.poly_solve(padded)
    np.testing.assert_array_equal(padded_counts, counts)
    np.testing.assert_array_equal(padded_roots[:, : roots.shape[1]].view(np.uint64), roots.view(np.uint64))
    assert np.isnan(padded_roots[:, roots.shape[1] :]).all()
    np.testing.assert_array_equal(
        quorix_array.at(padded, points_for(len(array))).view(np.uint64),
        quorix_array.at(array, points_for(len(array))).view(np.uint64),
    )
    every, radii = quorix_array.roots(array, return_radii=True)
    padded_every, padded_radii = quorix_array.roots(padded, return_radii=True)
    np.testing.assert_array_equal(padded_every[:, : every.shape[1]].view(np.uint64), every.view(np.uint64))
    np.testing.assert_array_equal(padded_radii[:, : every.shape[1]].view(np.uint64), radii.view(np.uint64))
    assert np.isnan(padded_every[:, every.shape[1] :]).all() and np.isnan(padded_radii[:, every.shape[1] :]).all()


@given(coefficient_arrays(max_rows=40), st.integers(2, 64), st.sampled_from(THREADED))
def test_results_do_not_depend_on_the_thread_count(array, threads, name):
    assert_same_results(FUNCTIONS[name](array, threads=threads), FUNCTIONS[name](array, threads=1))


# Small degrees, values that make hard roots: zeros, repeated small integers (multiple roots), magnitudes
# from 1e-30 to 1e30 in one row.
SMALL_DEGREE_VALUES = st.one_of(
    st.sampled_from([0.0, -0.0, 1.0, -1.0, 2.0, -3.0]),
    st.integers(-8, 8).map(float),
    st.builds(lambda m, e: m * 10.0**e, st.floats(1, 9.5) | st.floats(-9.5, -1), st.integers(-30, 30)),
)


def _remainder(a, b):
    """a mod b for polynomials of Fractions, highest power first, b's leading entry non-zero."""
    a = list(a)
    while len(a) >= len(b):
        factor = a[0] / b[0]
        a = [x - factor * y for x, y in zip(a, b + [0] * (len(a) - len(b)))][1:]
    while a and a[0] == 0:
        a.pop(0)
    return a


def square_free(coefficients):
    """The polynomial with the same roots as the given one (exact rationals, no leading zeros), each once:
    p / gcd(p, p'), by Euclid in exact arithmetic. Its roots are simple: Newton's method converges to each."""
    p = [Fraction(c) for c in coefficients]
    n = len(p) - 1
    a, b = p, [c * (n - k) for k, c in enumerate(p[:-1])]
    while b:
        a, b = b, _remainder(a, b)
    quotient, rest = [], list(p)
    while len(rest) >= len(a):  # p / gcd, exactly
        factor = rest[0] / a[0]
        quotient.append(factor)
        rest = [x - factor * y for x, y in zip(rest, a + [0] * (len(rest) - len(a)))][1:]
    return quotient


def newton_limit(coefficients, start):
    """The root of `coefficients` (mpf, simple roots) that Newton's method reaches from `start` at the
    working precision, or None when it does not settle within 60 steps. A relative step criterion: the
    roots span sixty decades, which defeats an absolute one (mpmath's polyroots)."""
    z = mpmath.mpc(start)
    for _ in range(60):
        value, slope = mpmath.polyval(coefficients, z, derivative=True)
        if value == 0:
            return z
        if slope == 0:
            return None
        step = value / slope
        z -= step
        if abs(step) <= mpmath.mpf(10) ** -30 * abs(z):  # far below double, above 40 digits' noise
            return z
    return None


@given(hnp.arrays(np.float64, st.tuples(st.integers(1, 4), st.integers(2, 7)), elements=SMALL_DEGREE_VALUES))
def test_every_disc_holds_a_root_and_the_discs_hold_every_root(array):
    # Newton's method at 40 digits on the exact square-free part (simple roots), from each returned value and
    # from four points halfway to the edge of its disc (a value returned m times for a cluster sits between
    # roots, where Newton's method may not settle), finds roots of the polynomial: each disc must hold one,
    # and they must be as many as the square-free part's degree, each inside a disc.
    every, radii = quorix_array.roots(array, return_radii=True)
    with mpmath.workdps(40):
        for row, found, row_radii in zip(array, every, radii):
            nonzero = np.flatnonzero(row)
            degree = 0 if len(nonzero) == 0 else len(row) - 1 - nonzero[0]
            assert np.isfinite(found).sum() == degree and np.isfinite(row_radii).sum() == degree
            if degree == 0:
                continue
            simple = [mpmath.mpf(c.numerator) / c.denominator for c in square_free(row[nonzero[0] :].tolist())]
            discs = [(mpmath.mpc(complex(z)), mpmath.mpf(float(r))) for z, r in zip(found[:degree], row_radii[:degree])]
            reached = []
            for centre, radius in dict.fromkeys(discs):
                halfway = [centre + radius / 2 * mpmath.expjpi(mpmath.mpf(k) / 2 + 0.25) for k in range(4)]
                for start in [centre] + halfway:
                    root = newton_limit(simple, start)
                    if root is None:
                        continue
                    if all(abs(root - other) > mpmath.mpf(10) ** -25 * abs(root) for other in reached):
                        reached.append(root)

            def inside(root, disc):
                return abs(root - disc[0]) <= disc[1] * (1 + mpmath.mpf(10) ** -30)

            for disc in discs:
                assert any(inside(root, disc) for root in reached), (row, disc)
            for root in reached:
                assert any(inside(root, disc) for disc in discs), (row, root)
            assert len(reached) == len(simple) - 1, (row, found, reached)
