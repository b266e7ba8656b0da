# Type-checked by test_roots.py with mypy --strict: every line here must be accepted.
from typing import Tuple, Union, assert_type

import numpy as np
from numpy.typing import NDArray

import quorix_array

found = quorix_array.roots([1.0, 0.0, -1.0])
assert_type(found, NDArray[np.complex128])
values, radii = quorix_array.roots([[1, 0, -1], [1, 2, 1]], threads=2, return_radii=True)
assert_type(values, NDArray[np.complex128])
assert_type(radii, NDArray[np.float64])
assert_type(quorix_array.roots(np.zeros((3, 4)), return_radii=False, threads=None), NDArray[np.complex128])
wanted = bool(len(found))
assert_type(
    quorix_array.roots((1, 2), return_radii=wanted),
    Union[NDArray[np.complex128], Tuple[NDArray[np.complex128], NDArray[np.float64]]],
)
# Complex coefficients, in a list or a complex array.
assert_type(quorix_array.roots([1j, 2, 3 + 1j]), NDArray[np.complex128])
complex_values, complex_radii = quorix_array.roots(np.ones((2, 3), dtype=np.complex64), return_radii=True)
assert_type(complex_radii, NDArray[np.float64])
