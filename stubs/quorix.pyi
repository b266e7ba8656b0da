# Type stub of the extension module: installed beside it as quorix.pyi and, because mypy looks for the stub of
# a top-level module only in a stub-only package, also as quorix-stubs/__init__.pyi.
from typing import TypeVar

# The constructor converts each element as Boost.Python converts to double: int, bool, float and their
# subclasses (numpy.float64 among them). A TypeVar bounded by float lets list[int], list[bool] and list[float]
# through; a plain list[float] would refuse a list[int], since list is invariant.
_Real = TypeVar("_Real", bound=float)

class PolySolver:
    def __init__(self, coefficients: list[_Real], /) -> None: ...
    # Appends the roots found to `roots` as complex values and returns how many it appended.
    def poly_solve(self, refine: bool, reverse: bool, roots: list[complex], /) -> int: ...
    def at(self, x: float, /) -> float: ...
