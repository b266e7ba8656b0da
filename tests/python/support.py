"""Helpers shared by the Python tests."""

import itertools
import math
import os
import pathlib
import subprocess
import sys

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


# The programs that mypy checks against the installed stubs (test_typing, test_array_typing, test_roots).
TYPING_EXAMPLES = pathlib.Path(__file__).parent / "typing_examples"


def run_outside(command, directory):
    """This interpreter run on `command` in `directory` with no MYPYPATH nor PYTHONPATH, so that only what the
    install put in place is found."""
    environment = {name: value for name, value in os.environ.items() if name not in ("MYPYPATH", "PYTHONPATH")}
    return subprocess.run([sys.executable, *command], cwd=directory, env=environment, capture_output=True, text=True)
