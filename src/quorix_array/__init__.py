"""Batch root finding on numpy arrays, on every core, with the solver of `quorix`.

`poly_solve` solves many polynomials at once, one a row of an array, and gives for each row exactly the
roots and count that ``quorix.PolySolver(row.tolist()).poly_solve(refine, reverse, out)`` gives: the same
values, bit for bit, in the same order. `at` evaluates polynomials as ``PolySolver.at`` does. `roots` gives
every root of every polynomial, each with a certified error radius. The interpreter lock is released while
they compute, and Ctrl-C stops them.

Use `quorix` for a single polynomial held in a list; use `quorix_array` for numpy arrays, for many
polynomials, or to use more than one core.
"""
from __future__ import annotations

import importlib.metadata
import operator
import os
import sys
from typing import Literal, Sequence, Tuple, Union, overload

import numpy as np
from numpy.typing import ArrayLike, NDArray

try:
    from . import _core
except ImportError as error:  # pragma: no cover - only a source checkout or a broken install lacks it
    raise ImportError(f"quorix_array's compiled part _core is missing beside {__file__}: this looks like the "
                      "source folder, not the installed package; import quorix_array from outside the "
                      "checkout, after pip install") from error

__all__ = ["at", "poly_solve"]
__version__: str = importlib.metadata.version("quorix")

# The solver counts coefficients in a C int.
_MAX_COLUMNS = 2**31 - 1


def _coefficient_rows(coefficients: ArrayLike) -> tuple[NDArray[np.float64], bool]:
    """`coefficients` as a new C-contiguous float64 array of shape (N, D + 1), and whether it was one
    polynomial (1-D). Every function checks its coefficients here, before any work starts."""
    array = np.asarray(coefficients)
    if array.dtype.kind not in "biuf":
        raise TypeError(f"coefficients must be real numbers (a bool, integer or floating-point dtype), "
                        f"not dtype {array.dtype}")
    if array.ndim not in (1, 2):
        raise ValueError(f"coefficients must be 1-D (one polynomial) or 2-D (one polynomial a row), "
                         f"not {array.ndim}-D (shape {array.shape})")
    if array.shape[-1] == 0:
        raise ValueError(f"coefficients must have at least one column (the constant term); got shape {array.shape}")
    if array.shape[-1] > _MAX_COLUMNS:
        raise ValueError(f"coefficients may have at most {_MAX_COLUMNS} columns; got {array.shape[-1]}")
    # Always a copy, so that nothing another Python thread does to the caller's array reaches the numerics.
    rows = np.array(array, dtype=np.float64, order="C", copy=True, ndmin=2)
    finite_rows = np.isfinite(rows).all(axis=1)
    if not finite_rows.all():
        row = int(np.argmin(finite_rows))
        value = rows[row][~np.isfinite(rows[row])][0]
        where = "" if array.ndim == 1 else f" in row {row}"
        raise ValueError(f"coefficients must be finite; got {value}{where}")
    return rows, array.ndim == 1


def _real_points(x: ArrayLike) -> NDArray[np.float64]:
    """`x` as a new C-contiguous float64 array of its own shape."""
    points = np.asarray(x)
    if points.dtype.kind not in "biuf":
        raise TypeError(f"x must be real numbers (a bool, integer or floating-point dtype), not dtype {points.dtype}")
    return np.array(points, dtype=np.float64, order="C", copy=True)


def _thread_count(threads: int | None) -> int:
    if threads is None:
        return len(os.sched_getaffinity(0))
    if isinstance(threads, (bool, np.bool_)):
        raise TypeError("threads must be None or an int, not bool")
    try:
        count = operator.index(threads)
    except TypeError:
        raise TypeError(f"threads must be None or an int, not {type(threads).__name__}") from None
    if count < 1:
        raise ValueError(f"threads must be at least 1; got {count}")
    # Any larger request asks for more threads than a run ever starts (never more than rows, nor than a limit).
    return min(count, sys.maxsize)


@overload
def poly_solve(coefficients: Sequence[float], refine: bool = ..., reverse: bool = ..., *,
               threads: int | None = ...) -> Tuple[NDArray[np.complex128], int]: ...
@overload
def poly_solve(coefficients: Sequence[Sequence[float]], refine: bool = ..., reverse: bool = ..., *,
               threads: int | None = ...) -> Tuple[NDArray[np.complex128], NDArray[np.int64]]: ...
@overload
def poly_solve(coefficients: ArrayLike, refine: bool = ..., reverse: bool = ..., *,
               threads: int | None = ...) -> Tuple[NDArray[np.complex128], Union[NDArray[np.int64], int]]: ...


def poly_solve(coefficients: ArrayLike, refine: bool = False, reverse: bool = False, *,
               threads: int | None = None) -> Tuple[NDArray[np.complex128], Union[NDArray[np.int64], int]]:
    """Solve many polynomials at once, each exactly as ``quorix.PolySolver.poly_solve`` does.

    Parameters
    ----------
    coefficients : array_like, shape (D + 1,) or (N, D + 1)
        One polynomial, or N polynomials one a row, highest power first. Any real dtype (bool, integer,
        floating); the values are converted to float64. Exact-zero leading entries lower a row's degree,
        so polynomials of different degrees go in one array left-padded with zeros.
    refine : bool, optional
        Polish each root the search finds with Newton steps before it is accepted.
    reverse : bool, optional
        Refine the roots once more against the polynomial itself and order them by decreasing modulus;
        implies `refine`.
    threads : int or None, optional
        Threads to use: None (the default) for every CPU this process may run on
        (``len(os.sched_getaffinity(0))``), 1 for the calling thread only, n for n threads (but never
        more than there are rows, nor more than the larger of 256 and the CPU count). The result is the
        same for every value.

    Returns
    -------
    roots : ndarray of complex128, shape (N, D) or (D,)
        Row i holds the ``counts[i]`` roots found for polynomial i, in the order that ``poly_solve`` gives,
        then ``nan+nanj`` up to D.
    counts : ndarray of int64, shape (N,), or int
        The number of roots found per polynomial (an int for 1-D `coefficients`). It can be smaller than
        the degree: that is the only report of a missed root.

    Raises
    ------
    TypeError
        If `coefficients` is not of a real dtype (complex, object, string), or `threads` is not an int.
    ValueError
        If `coefficients` is 0-D or more than 2-D, has no columns, or holds a NaN or an infinity (the
        message names the first such row), or if `threads` is below 1.
    MemoryError
        If the copy of the input, the results or a row's work space cannot be allocated.
    KeyboardInterrupt
        On Ctrl-C during the call, which stops about 0.02 s later, also in the middle of a row (one row of
        degree 1000 takes seconds).

    See Also
    --------
    quorix.PolySolver : the same solve, one polynomial a call.
    numpy.roots : every root of one polynomial, from the companion matrix's eigenvalues.

    Notes
    -----
    Each row is solved on its own: its roots and count are bit for bit those of
    ``quorix.PolySolver(row.tolist()).poly_solve(refine, reverse, out)``. The coefficients are copied
    before the interpreter lock is released, so other Python threads may use the input meanwhile.
    Unlike ``PolySolver``, this function refuses NaN and infinite coefficients, as ``numpy.roots`` does.

    Examples
    --------
    >>> import quorix_array
    >>> roots, counts = quorix_array.poly_solve([[1, 0, -3, 2], [0, 1, 0, 1]])
    >>> counts
    array([3, 2])
    >>> roots
    array([[ 1. +0.j,  1. +0.j, -2. +0.j],
           [ 0. +1.j,  0. -1.j, nan+nanj]])
    >>> quorix_array.poly_solve([1, -3, 2], reverse=True)
    (array([2.+0.j, 1.+0.j]), 2)
    """
    rows, one_polynomial = _coefficient_rows(coefficients)
    thread_count = _thread_count(threads)
    count, columns = rows.shape
    roots = np.empty((count, columns - 1), dtype=np.complex128)
    counts = np.empty(count, dtype=np.int64)
    _core.poly_solve(rows, bool(refine), bool(reverse), thread_count, roots, counts)
    if one_polynomial:
        return roots[0], int(counts[0])
    return roots, counts


@overload
def at(coefficients: ArrayLike, x: float) -> np.float64: ...
@overload
def at(coefficients: ArrayLike, x: Sequence[float]) -> NDArray[np.float64]: ...
@overload
def at(coefficients: ArrayLike, x: ArrayLike) -> Union[NDArray[np.float64], np.float64]: ...


def at(coefficients: ArrayLike, x: ArrayLike) -> Union[NDArray[np.float64], np.float64]:
    """Evaluate polynomials at real points, each value exactly as ``quorix.PolySolver.at`` gives it.

    Parameters
    ----------
    coefficients : array_like, shape (D + 1,) or (N, D + 1)
        One polynomial, or N polynomials one a row, highest power first, with the same rules as in
        `poly_solve` (real dtype, at least one column, finite values).
    x : array_like of real numbers
        For one polynomial: points of any shape. For N polynomials: shape (N,), one point a row.

    Returns
    -------
    values : ndarray of float64, or numpy.float64
        For one polynomial, its values at `x`, of the shape of `x` (a scalar for a scalar `x`); for N
        polynomials, shape (N,), ``values[i]`` the value of row i at ``x[i]``.

    Raises
    ------
    TypeError
        If `coefficients` or `x` is not of a real dtype.
    ValueError
        If `coefficients` breaks a rule of `poly_solve`, or, for N polynomials, `x` is not of shape (N,).
    KeyboardInterrupt
        On Ctrl-C during the call.

    See Also
    --------
    quorix.PolySolver.at : the same evaluation, one point a call.
    numpy.polyval : evaluation in double precision by Horner's rule.

    Notes
    -----
    The sum runs in x86-64 extended precision and each value is rounded to float64 once; a value beyond
    the range of float64 becomes an infinity. NaN and infinite points are evaluated, not refused.

    Examples
    --------
    >>> import quorix_array
    >>> quorix_array.at([1, -3, 2], [0.0, 1.5, 3.0])
    array([ 2.  , -0.25,  2.  ])
    >>> quorix_array.at([[1, -3, 2], [1, 0, 1]], [1.5, 2.0])
    array([-0.25,  5.  ])
    """
    rows, one_polynomial = _coefficient_rows(coefficients)
    points = _real_points(x)
    if one_polynomial:
        values = np.empty(points.shape, dtype=np.float64)
        _core.at_points(rows[0], points.reshape(-1), values.reshape(-1))
        return values[()] if values.ndim == 0 else values
    if points.shape != (rows.shape[0],):
        raise ValueError(f"x must have shape ({rows.shape[0]},), one point a row of coefficients of shape "
                         f"{rows.shape}; got shape {points.shape}")
    row_values = np.empty(rows.shape[0], dtype=np.float64)
    _core.at_rows(rows, points, row_values)
    return row_values


@overload
def roots(coefficients: ArrayLike, *, threads: int | None = ...,
          return_radii: Literal[False] = ...) -> NDArray[np.complex128]: ...
@overload
def roots(coefficients: ArrayLike, *, threads: int | None = ...,
          return_radii: Literal[True]) -> Tuple[NDArray[np.complex128], NDArray[np.float64]]: ...
@overload
def roots(coefficients: ArrayLike, *, threads: int | None = ..., return_radii: bool
          ) -> Union[NDArray[np.complex128], Tuple[NDArray[np.complex128], NDArray[np.float64]]]: ...


def roots(coefficients: ArrayLike, *, threads: int | None = None, return_radii: bool = False
          ) -> Union[NDArray[np.complex128], Tuple[NDArray[np.complex128], NDArray[np.float64]]]:
    """Every root of every polynomial, each with a radius that certifies it.

    Parameters
    ----------
    coefficients : array_like, shape (D + 1,) or (N, D + 1)
        One polynomial, or N polynomials one a row, highest power first, with the same rules as in
        `poly_solve` (real dtype, at least one column, finite values; exact-zero leading entries lower a
        row's degree, so polynomials of different degrees go in one array left-padded with zeros).
    threads : int or None, optional
        Threads to use, as in `poly_solve`: None (the default) for every CPU this process may run on, 1 for
        the calling thread only. The result is the same for every value.
    return_radii : bool, optional
        Also return the radius of each root.

    Returns
    -------
    roots : ndarray of complex128, shape (N, D) or (D,)
        Row i holds all roots of polynomial i, as many as its degree, ordered by real part, then by
        imaginary part (a conjugate pair: negative imaginary part first), then ``nan+nanj`` up to D where
        leading zeros lowered the degree.
    radii : ndarray of float64, shape (N, D) or (D,)
        Only with ``return_radii=True``: ``radii[i, k]`` bounds the distance from ``roots[i, k]`` to a root
        of polynomial i; NaN beside each ``nan+nanj``.

    Raises
    ------
    TypeError
        If `coefficients` is not of a real dtype (complex, object, string), or `threads` is not an int.
    ValueError
        If `coefficients` is 0-D or more than 2-D, has no columns, or holds a NaN or an infinity (the
        message names the first such row), or if `threads` is below 1.
    MemoryError
        If the copy of the input or the results cannot be allocated.
    KeyboardInterrupt
        On Ctrl-C during the call, which stops about 0.02 s later, also in the middle of a row.

    See Also
    --------
    poly_solve : the solve of `quorix`, bit for bit, which may return fewer roots than the degree.
    numpy.roots : every root of one polynomial, from the companion matrix's eigenvalues, in double.

    Notes
    -----
    The roots are computed in x86-64 extended precision: the Aberth-Ehrlich iteration from starting points
    given by the Newton polygon of the coefficients, finished with compensated evaluation (as if in twice
    the working precision). A well-conditioned simple root comes out correctly rounded, or within one unit
    in the last place, of the exact root of the polynomial whose coefficients are the given doubles.

    What is guaranteed, for every finite row:

    - Complete: exactly as many roots as the degree (0 for a constant), never a placeholder among them.
    - Certified: the disc of radius ``radii[i, k]`` around ``roots[i, k]`` holds a root of the polynomial,
      and the union of a row's discs holds all of its roots; the rounding errors of every evaluation and
      the rounding of each root to float64 are counted. Where roots cannot be told apart (a cluster), the
      radius covers the whole cluster. A radius is infinite only where the root itself is beyond the range
      of float64 (a root of ``1e-300 x**2 + 1e300 x + 1``, near -1e600, comes back as -inf).
    - Conjugate pairs are exact (``a - bj`` beside ``a + bj``); a root whose disc proves it real has an
      imaginary part of exactly 0.0.
    - Multiple roots: where the coefficients are within two roundings of a polynomial with an m-fold root
      (every derivative below the (m-1)-th vanishing there), that root, found on the (m-1)-th derivative,
      is returned m times: ``(x - 1)**4`` gives 1.0 four times where numpy.roots scatters it by 2e-4. Its
      radius still covers the roots of the given doubles, which rounding has split apart. Such a value is
      real when the m-fold root is, even where the split roots in its disc are not (``(x - 1)**4 + 2**-52``
      gives 1.0 four times for four non-real roots 1e-4 away).

    Use `poly_solve` where the exact behaviour of ``quorix.PolySolver`` is wanted; use `roots` wherever
    every root, and how far each may be off, matters.

    Examples
    --------
    >>> import quorix_array
    >>> quorix_array.roots([1, -6, 11, -6])
    array([1.+0.j, 2.+0.j, 3.+0.j])
    >>> quorix_array.roots([[1, 0, 1], [0, 1, -2]])
    array([[ 0. -1.j,  0. +1.j],
           [ 2. +0.j, nan+nanj]])
    >>> values, radii = quorix_array.roots([1, -4, 6, -4, 1], return_radii=True)
    >>> values
    array([1.+0.j, 1.+0.j, 1.+0.j, 1.+0.j])
    >>> bool((radii < 1e-3).all())
    True
    """
    rows, one_polynomial = _coefficient_rows(coefficients)
    thread_count = _thread_count(threads)
    count, columns = rows.shape
    found = np.empty((count, columns - 1), dtype=np.complex128)
    if not return_radii:
        _core.roots(rows, thread_count, found, None)
        return found[0] if one_polynomial else found
    radii = np.empty((count, columns - 1), dtype=np.float64)
    _core.roots(rows, thread_count, found, radii)
    if one_polynomial:
        found, radii = found[0], radii[0]
    return found, radii
