"""
The compiled part of quorix_array; call the functions of quorix_array instead.
"""

from typing import Annotated, overload

import numpy
from numpy.typing import NDArray


def poly_solve(coefficients: Annotated[NDArray[numpy.float64], dict(shape=(None, None), order='C', device='cpu', writable=False)], refine: bool, reverse: bool, threads: int, roots: Annotated[NDArray[numpy.complex128], dict(shape=(None, None), order='C', device='cpu')], counts: Annotated[NDArray[numpy.int64], dict(shape=(None,), order='C', device='cpu')]) -> None:
    """
    Solves every row of `coefficients` into `roots` and `counts` on `threads` threads.
    """

def roots(coefficients: Annotated[NDArray[numpy.float64], dict(shape=(None, None), order='C', device='cpu', writable=False)], threads: int, exact: bool, rtol: float, roots: Annotated[NDArray[numpy.complex128], dict(shape=(None, None), order='C', device='cpu')], radii: Annotated[NDArray[numpy.float64], dict(shape=(None, None), order='C', device='cpu')] | None) -> None:
    """
    Every root of every row of `coefficients`, with its radius, into `roots` and `radii` (None: no radii) on `threads` threads.
    """

def roots_complex(coefficients: Annotated[NDArray[numpy.complex128], dict(shape=(None, None), order='C', device='cpu', writable=False)], threads: int, exact: bool, rtol: float, roots: Annotated[NDArray[numpy.complex128], dict(shape=(None, None), order='C', device='cpu')], radii: Annotated[NDArray[numpy.float64], dict(shape=(None, None), order='C', device='cpu')] | None) -> None:
    """roots for complex128 coefficients."""

def roots_one(coefficients: object | None, threads: object | None, return_radii: object | None, multiplicity: object | None, rtol: object | None) -> object:
    """
    quorix_array.roots of one polynomial given as a list of floats (or complex numbers) or a 1-D float64 (or complex128) ndarray with the default multiplicity and rtol; None for any other input, which the Python layer then takes.
    """

def at_rows(coefficients: Annotated[NDArray[numpy.float64], dict(shape=(None, None), order='C', device='cpu', writable=False)], x: Annotated[NDArray[numpy.float64], dict(shape=(None,), order='C', device='cpu', writable=False)], values: Annotated[NDArray[numpy.float64], dict(shape=(None,), order='C', device='cpu')]) -> None:
    """Evaluates row i of `coefficients` at x[i] into values[i]."""

def at_points(coefficients: Annotated[NDArray[numpy.float64], dict(shape=(None,), order='C', device='cpu', writable=False)], x: Annotated[NDArray[numpy.float64], dict(shape=(None,), order='C', device='cpu', writable=False)], values: Annotated[NDArray[numpy.float64], dict(shape=(None,), order='C', device='cpu')]) -> None:
    """Evaluates one polynomial at every x[k] into values[k]."""

def scan_text(data: bytes, at_end: bool, threads: int) -> tuple[int, int, int, int, bool]:
    """
    (consumed bytes, lines, polynomials, widest line's numbers, whether a line may hold a complex number) of the complete lines of a block of text.
    """

@overload
def parse_text(data: bytes, at_end: bool, threads: int, rows: Annotated[NDArray[numpy.float64], dict(shape=(None, None), order='C', device='cpu')]) -> tuple[int, int, int, tuple[int, str, int, int, int, int] | None]:
    """
    Parses the complete lines of a block into `rows` (float64, or complex128 by the complex grammar), left-padded with zeros: (consumed bytes, lines, rows written, None or the first bad line as (line, status, line begin, line end, field begin, field end)).
    """

@overload
def parse_text(data: bytes, at_end: bool, threads: int, rows: Annotated[NDArray[numpy.complex128], dict(shape=(None, None), order='C', device='cpu')]) -> tuple[int, int, int, tuple[int, str, int, int, int, int] | None]: ...

def format_csv(roots: Annotated[NDArray[numpy.complex128], dict(shape=(None, None), order='C', device='cpu', writable=False)], radii: Annotated[NDArray[numpy.float64], dict(shape=(None, None), order='C', device='cpu', writable=False)] | None, threads: int) -> bytes:
    """
    Rows of roots (with their radii) as CSV lines, as Python writes numbers.
    """

def at_complex_rows(coefficients: Annotated[NDArray[numpy.complex128], dict(shape=(None, None), order='C', device='cpu', writable=False)], x: Annotated[NDArray[numpy.complex128], dict(shape=(None,), order='C', device='cpu', writable=False)], values: Annotated[NDArray[numpy.complex128], dict(shape=(None,), order='C', device='cpu')]) -> None:
    """at_rows for complex128 coefficients, points and values."""

def at_complex_points(coefficients: Annotated[NDArray[numpy.complex128], dict(shape=(None,), order='C', device='cpu', writable=False)], x: Annotated[NDArray[numpy.complex128], dict(shape=(None,), order='C', device='cpu', writable=False)], values: Annotated[NDArray[numpy.complex128], dict(shape=(None,), order='C', device='cpu')]) -> None:
    """at_points for complex128 coefficients, points and values."""
