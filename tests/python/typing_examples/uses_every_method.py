# Type-checked by test_typing.py with mypy --strict: every line here must be accepted.
from typing import assert_type

import quorix


class Coefficients(list[float]):
    pass


integers: list[int] = [1, 0, -3, 2]
flags: list[bool] = [True, False]
floats: list[float] = [0.5, -1.5]
quorix.PolySolver(integers)
quorix.PolySolver(flags)
quorix.PolySolver(floats)
quorix.PolySolver(Coefficients([1.0, 2.0]))

solver = quorix.PolySolver([1, -3, 2])
roots: list[complex] = []
assert_type(solver.poly_solve(True, False, roots), int)
assert_type(solver.at(1.5), float)
assert_type(solver.at(2), float)
