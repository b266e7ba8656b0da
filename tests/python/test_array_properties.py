"""Invariants of quorix_array's functions over generated arrays: result shapes and dtypes for every input
dtype, left zero padding that changes nothing, results that do not depend on the thread count, and each row
bit for bit what quorix.PolySolver gives."""
import itertools
import math

import numpy as np
from hypothesis import given
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import quorix
import quorix_array
from array_functions import FUNCTIONS, THREADED, assert_same_results, points_for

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
    if rows:
        # One polynomial as 1-D input gives row 0's results, the count as an int.
        root_row, count = quorix_array.poly_solve(array[0])
        assert type(count) is int and count == counts[0]
        np.testing.assert_array_equal(root_row.view(np.uint64), roots[0].view(np.uint64))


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
    assert np.isnan(padded_roots[:, roots.shape[1]:]).all()
    np.testing.assert_array_equal(quorix_array.at(padded, points_for(len(array))).view(np.uint64),
                                  quorix_array.at(array, points_for(len(array))).view(np.uint64))


@given(coefficient_arrays(max_rows=40), st.integers(2, 64), st.sampled_from(THREADED))
def test_results_do_not_depend_on_the_thread_count(array, threads, name):
    assert_same_results(FUNCTIONS[name](array, threads=threads), FUNCTIONS[name](array, threads=1))
