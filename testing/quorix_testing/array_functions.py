"""quorix_array's functions as the reliability tests call them, so that one table of inputs serves each:
every entry of FUNCTIONS takes coefficients of shape (N, D + 1) (anything numpy.asarray takes) and returns
its result arrays as a tuple; THREADED names those that take `threads`. LAYOUTS holds the hostile forms of an
array that tests/python/test_array_hostile.py and tools/error_paths.py (under valgrind) pass them."""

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
    "roots": lambda coefficients, threads=None: quorix_array.roots(coefficients, threads=threads, return_radii=True),
}
THREADED = ["poly_solve", "roots"]


class RefusingSubclass(np.ndarray):
    """An ndarray subclass whose Python-level operations all fail: a function may only read its buffer."""

    def __array_ufunc__(self, *args, **kwargs):
        raise AssertionError("a ufunc ran on the caller's array")

    def __array_function__(self, *args, **kwargs):
        raise AssertionError("a numpy function ran on the caller's array")

    def __getitem__(self, key):
        raise AssertionError("the caller's array was indexed")


def read_only(a):
    view = a.view()
    view.flags.writeable = False
    return view


def unaligned(a):
    """The values of `a` in a buffer that starts one byte past an 8-byte boundary."""
    storage = np.zeros(a.nbytes + 1, dtype=np.uint8)
    view = storage[1:].view(a.dtype).reshape(a.shape)
    view[...] = a
    assert not view.flags.aligned
    return view


def every_other(a):
    return np.repeat(a, 2, axis=-1)[..., ::2]


# Each turns an array of any dimension into a hostile holder of values; the values may differ from the
# original's (a broadcast repeats one row), since each case is compared with a plain copy of its own.
LAYOUTS = {
    "non-contiguous": every_other,
    "negative strides": lambda a: a[(slice(None, None, -1),) * a.ndim],
    "Fortran order": np.asfortranarray,
    "read-only": read_only,
    "byte-swapped": lambda a: a.astype(a.dtype.newbyteorder()),
    "unaligned": unaligned,
    "zero stride along rows (broadcast)": lambda a: np.broadcast_to(a[:1], a.shape),
    "zero stride along columns (broadcast)": lambda a: np.broadcast_to(a[..., :1], a.shape),
    "ndarray subclass": lambda a: a.view(RefusingSubclass),
    "memoryview": lambda a: memoryview(np.ascontiguousarray(a)),
    "strided memoryview": lambda a: memoryview(every_other(a)),
}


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
