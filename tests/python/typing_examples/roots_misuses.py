# Type-checked by test_roots.py with mypy --strict: each line marked "# error: CODE" must be rejected with
# that error code, and no other line may be.
import numpy as np

import quorix_array

quorix_array.roots([1.0, 2.0], threads="2")  # error: call-overload
quorix_array.roots([1.0, 2.0], 2)  # error: call-overload
quorix_array.roots()  # error: call-overload
quorix_array.roots([1.0, 2.0], radii=True)  # error: call-overload
pair: float = quorix_array.roots([1.0, 2.0], return_radii=True)  # error: assignment
values: int = quorix_array.roots([1.0, 2.0])  # error: assignment
quorix_array._core.roots(np.zeros((1, 2)), 1)  # error: call-arg
