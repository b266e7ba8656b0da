"""quorix_array's functions as the reliability tests call them, so that one table of inputs serves each:
every entry takes coefficients of shape (N, D + 1) (anything numpy.asarray takes) and returns its result
arrays as a tuple. THREADED names those that take `threads`."""
import numpy as np

import quorix_array


def points_for(rows: int) -> np.ndarray:
    """The point at which `at` evaluates each of `rows` polynomials: fixed, of mixed sign and size."""
    return np.resize(np.array([0.0, 1.5, -0.75, 3.0, -2e3, 1e-3, 7.25]), rows)


def _row_count(coefficients) -> int:
    shape = np.asarray(coefficients).shape  # asarray: never a subclass's own methods
    return shape[0] if shape else 1


FUNCTIONS = {
    "poly_solve": lambda coefficients, threads=None: quorix_array.poly_solve(coefficients, threads=threads),
    "at": lambda coefficients, threads=None: (quorix_array.at(coefficients, points_for(_row_count(coefficients))),),
}
THREADED = ["poly_solve"]


def bits(array: np.ndarray) -> np.ndarray:
    """The array's values as unsigned integers of the same size, one row per polynomial: NaNs compare equal to
    NaNs of the same payload, and -0.0 differs from 0.0."""
    array = np.ascontiguousarray(array)
    unsigned = array.view(np.uint64)
    return unsigned.reshape(len(array), -1) if unsigned.size else np.zeros((len(array), 0), np.uint64)


def rows_equal(actual: tuple, expected: tuple) -> np.ndarray:
    """Per row (polynomial), whether every result array holds the same bits in both."""
    assert len(actual) == len(expected)
    same = np.ones(len(expected[0]), dtype=bool)
    for a, e in zip(actual, expected):
        assert a.dtype == e.dtype and a.shape == e.shape, (a.dtype, a.shape, e.dtype, e.shape)
        same &= (bits(a) == bits(e)).all(axis=1)
    return same


def assert_same_results(actual: tuple, expected: tuple) -> None:
    differ = np.flatnonzero(~rows_equal(actual, expected))
    assert differ.size == 0, f"{differ.size} rows differ, first row {differ[0]}"
