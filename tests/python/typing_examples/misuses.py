# Type-checked by test_typing.py with mypy --strict: each line marked "# error: CODE" must be rejected with
# that error code, and no other line may be.
import quorix

solver = quorix.PolySolver((1.0, 2.0))  # error: arg-type
quorix.PolySolver(["1", "2"])  # error: type-var
quorix.PolySolver(coefficients=[1.0])  # error: call-arg
quorix.PolySolver([1.0], [2.0])  # error: call-arg
quorix.PolySolver()  # error: call-arg

roots: list[complex] = []
floats: list[float] = []
solver.poly_solve(False, False, floats)  # error: arg-type
solver.poly_solve(1.5, False, roots)  # error: arg-type
solver.poly_solve(False, False)  # error: call-arg
solver.poly_solve(False, False, roots=roots)  # error: call-arg
count: str = solver.poly_solve(False, False, roots)  # error: assignment

solver.at(1j)  # error: arg-type
solver.at(x=1.0)  # error: call-arg
value: int = solver.at(1.0)  # error: assignment
