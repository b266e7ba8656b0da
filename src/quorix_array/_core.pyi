"""
The compiled part of quorix_array; call the functions of quorix_array instead.
"""

from typing import Annotated

import numpy
from numpy.typing import NDArray


def poly_solve(coefficients: Annotated[NDArray[numpy.float64], dict(shape=(None, None), order='C', device='cpu', writable=False)], refine: bool, reverse: bool, threads: int, roots: Annotated[NDArray[numpy.complex128], dict(shape=(None, None), order='C', device='cpu')], counts: Annotated[NDArray[numpy.int64], dict(shape=(None,), order='C', device='cpu')]) -> None:
    """
    Solves every row of `coefficients` into `roots` and `counts` on `threads` threads.
    """

def roots(coefficients: Annotated[NDArray[numpy.float64], dict(shape=(None, None), order='C', device='cpu', writable=False)], threads: int, roots: Annotated[NDArray[numpy.complex128], dict(shape=(None, None), order='C', device='cpu')], radii: Annotated[NDArray[numpy.float64], dict(shape=(None, None), order='C', device='cpu')] | None) -> None:
    """
    Every root of every row of `coefficients`, with its radius, into `roots` and `radii` (None: no radii) on `threads` threads.
    """

def at_rows(coefficients: Annotated[NDArray[numpy.float64], dict(shape=(None, None), order='C', device='cpu', writable=False)], x: Annotated[NDArray[numpy.float64], dict(shape=(None,), order='C', device='cpu', writable=False)], values: Annotated[NDArray[numpy.float64], dict(shape=(None,), order='C', device='cpu')]) -> None:
    """Evaluates row i of `coefficients` at x[i] into values[i]."""

def at_points(coefficients: Annotated[NDArray[numpy.float64], dict(shape=(None,), order='C', device='cpu', writable=False)], x: Annotated[NDArray[numpy.float64], dict(shape=(None,), order='C', device='cpu', writable=False)], values: Annotated[NDArray[numpy.float64], dict(shape=(None,), order='C', device='cpu')]) -> None:
    """Evaluates one polynomial at every x[k] into values[k]."""
