# Type-checked by test_array_typing.py with mypy --strict: each line marked "# error: CODE" must be rejected
# with that error code, and no other line may be.
import numpy as np

import quorix_array

quorix_array.poly_solve([1.0, 2.0], threads="2")  # error: call-overload
quorix_array.poly_solve([1.0, 2.0], False, False, 2)  # error: call-overload
quorix_array.poly_solve([1.0, 2.0], refin=True)  # error: call-overload
quorix_array.poly_solve()  # error: call-overload
roots, count = quorix_array.poly_solve([1.0, 2.0])
count.shape  # error: attr-defined
many_roots, counts = quorix_array.poly_solve([[1.0, 2.0]])
total: int = counts  # error: assignment

quorix_array.at([1.0, 2.0])  # error: call-overload
quorix_array.at([1.0, 2.0], x=object())  # error: call-overload
text: str = quorix_array.at([1.0, 2.0], 2.0)  # error: assignment
real_value: np.float64 = quorix_array.at([1j, 2.0], 2.0)  # error: assignment
quorix_array.roots(np.polynomial.Polynomial)  # error: call-overload
version: int = quorix_array.__version__  # error: assignment
quorix_array._core.poly_solve(np.zeros((1, 2)), False, False, 1)  # error: call-arg
