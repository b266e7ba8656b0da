"""Helpers shared by the Python tests."""
import itertools
import math

import quorix


def _argument_error_type():
    try:
        quorix.PolySolver(())
    except TypeError as error:
        return type(error)
    raise AssertionError("a tuple was accepted as the coefficient list")


# (refine, reverse), every combination.
FLAGS = list(itertools.product([False, True], repeat=2))

# Boost.Python's own exception class; it is not importable by name.
ArgumentError = _argument_error_type()
assert f"{ArgumentError.__module__}.{ArgumentError.__name__}" == "Boost.Python.ArgumentError"


def same_bits(a: float, b: float) -> bool:
    return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))


def same_roots(a, b) -> bool:
    """Two lists of complex roots equal bit for bit, element by element (a NaN equals a NaN)."""
    return len(a) == len(b) and all(same_bits(x.real, y.real) and same_bits(x.imag, y.imag) for x, y in zip(a, b))


def solve(coefficients, refine=False, reverse=False):
    out = []
    count = quorix.PolySolver(list(coefficients)).poly_solve(refine, reverse, out)
    assert count == len(out)
    return out

