# Type-checked by test_array_typing.py with mypy --strict: every line here must be accepted.
from typing import Union, assert_type

import numpy as np
from numpy.typing import NDArray

import quorix_array

roots, count = quorix_array.poly_solve([1.0, 0.0, -1.0])
assert_type(roots, NDArray[np.complex128])
assert_type(count, int)
many_roots, counts = quorix_array.poly_solve([[1, 0, -1], [1, 2, 1]], True, False, threads=2)
assert_type(many_roots, NDArray[np.complex128])
assert_type(counts, NDArray[np.int64])
array_roots, array_counts = quorix_array.poly_solve(np.zeros((3, 4)), reverse=True, threads=None)
assert_type(array_counts, Union[NDArray[np.int64], int])
quorix_array.poly_solve((True, False), refine=False)

assert_type(quorix_array.at([1, 2], 3.0), np.float64)
assert_type(quorix_array.at([1, 2], 3), np.float64)
assert_type(quorix_array.at([1, 2], [1.0, 2.0]), NDArray[np.float64])
assert_type(quorix_array.at(np.ones((2, 3)), np.ones(2)), NDArray[np.float64])
assert_type(
    quorix_array.at(np.ones((2, 3, 4)), 0.5),
    Union[NDArray[np.float64], NDArray[np.complex128], np.float64, np.complex128],
)
assert_type(
    quorix_array.at([1j, 1.0], 2.0), Union[NDArray[np.float64], NDArray[np.complex128], np.float64, np.complex128]
)
assert_type(
    quorix_array.at(np.poly1d([1.0, 2.0]), [1.0, 2j]),
    Union[NDArray[np.float64], NDArray[np.complex128], np.float64, np.complex128],
)

poly_roots, poly_count = quorix_array.poly_solve(np.poly1d([1.0, -1.0]))
assert_type(poly_count, int)
assert_type(quorix_array.roots(np.polynomial.Chebyshev([0.0, 0.0, 1.0])), NDArray[np.complex128])
stack_roots, stack_radii = quorix_array.roots(np.ones((2, 3, 4)), return_radii=True)
assert_type(stack_radii, NDArray[np.float64])

version: str = quorix_array.__version__
