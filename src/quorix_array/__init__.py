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
from typing import Any, Literal, Sequence, Tuple, Union, overload

import numpy as np
from numpy.typing import ArrayLike, NDArray

try:
    from . import _core
except ImportError as error:  # pragma: no cover - only a source checkout or a broken install lacks it
    raise ImportError(
        f"quorix_array's compiled part _core is missing beside {__file__}: this looks like the "
        "source folder (src/quorix_array), not the installed package; import quorix_array from "
        "any other folder, after pip install"
    ) from error
from . import _validate

__all__ = ["at", "poly_solve", "roots"]
__version__: str = importlib.metadata.version("quorix")

# What a coefficients argument may be: an array-like, or a numpy polynomial object (see _validate).
_Coefficients = Union[ArrayLike, _validate.PolynomialObject]
_RealArray = Union[
    Sequence[float], Sequence[Sequence[float]], NDArray[np.floating[Any]], NDArray[np.integer[Any]], NDArray[np.bool_]
]
_RealPoints = Union[Sequence[float], NDArray[np.floating[Any]], NDArray[np.integer[Any]], NDArray[np.bool_]]
_Values = Union[NDArray[np.float64], NDArray[np.complex128], np.float64, np.complex128]


@overload
def poly_solve(
    coefficients: Union[Sequence[float], _validate.PolynomialObject],
    refine: bool = ...,
    reverse: bool = ...,
    *,
    threads: int | None = ...,
) -> Tuple[NDArray[np.complex128], int]: ...
@overload
def poly_solve(
    coefficients: Sequence[Sequence[float]], refine: bool = ..., reverse: bool = ..., *, threads: int | None = ...
) -> Tuple[NDArray[np.complex128], NDArray[np.int64]]: ...
@overload
def poly_solve(
    coefficients: _Coefficients, refine: bool = ..., reverse: bool = ..., *, threads: int | None = ...
) -> Tuple[NDArray[np.complex128], Union[NDArray[np.int64], int]]: ...


def poly_solve(
    coefficients: _Coefficients, refine: bool = False, reverse: bool = False, *, threads: int | None = None
) -> Tuple[NDArray[np.complex128], Union[NDArray[np.int64], int]]:
    """Solve many polynomials at once, each exactly as ``quorix.PolySolver.poly_solve`` does.

    Parameters
    ----------
    coefficients : array_like, shape (D + 1,) or (..., D + 1), or a numpy polynomial object
        One polynomial, or a stack of them, one a row of the last axis (``(N, D + 1)`` for N polynomials),
        highest power first. Any real dtype (bool, integer, floating); the values are converted to float64.
        Exact-zero leading entries lower a row's degree, so polynomials of different degrees go in one array
        left-padded with zeros. ``np.poly1d`` and the ``np.polynomial`` classes are read as in `roots`.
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
    roots : ndarray of complex128, shape (..., D) or (D,)
        Row i holds the ``counts[i]`` roots found for polynomial i, in the order that ``poly_solve`` gives,
        then ``nan+nanj`` up to D (also for one polynomial).
    counts : ndarray of int64, shape (...), or int
        The number of roots found per polynomial (an int for 1-D `coefficients`). It can be smaller than
        the degree: that is the only report of a missed root.

    Raises
    ------
    TypeError
        If `coefficients` is not of a real dtype (object, string; complex coefficients are for `roots`) or
        is a masked array (pass ``.filled(value)``), if `threads` is not an int, or if `refine` or `reverse`
        is not a bool (or the integer 0 or 1: the string ``"False"`` is refused, not taken as true).
    ValueError
        If `coefficients` is 0-D, has no columns, or holds a NaN, an infinity or a value beyond the range of
        float64 (the message names the first such row), or if `threads` is below 1.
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
    ``quorix.PolySolver(row.tolist()).poly_solve(refine, reverse, out)``. The threads share out every row of
    a stack, whatever its shape. The coefficients are copied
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
    rows, stack = _validate.coefficient_stack(coefficients, complex_note=_validate.COMPLEX_FOR_ROOTS)
    refine, reverse = _validate.flag(refine, "refine"), _validate.flag(reverse, "reverse")
    thread_count = _validate.thread_count(threads)
    count, columns = rows.shape
    roots = np.empty((count, columns - 1), dtype=np.complex128)
    counts = np.empty(count, dtype=np.int64)
    _core.poly_solve(rows, refine, reverse, thread_count, roots, counts)
    if stack == ():
        return roots[0], int(counts[0])
    return roots.reshape(stack + (columns - 1,)), counts.reshape(stack)


@overload
def at(coefficients: Sequence[float], x: float) -> np.float64: ...
@overload
def at(coefficients: _RealArray, x: _RealPoints) -> NDArray[np.float64]: ...
@overload
def at(coefficients: _Coefficients, x: ArrayLike) -> _Values: ...


def at(coefficients: _Coefficients, x: ArrayLike) -> _Values:
    """Evaluate polynomials, real ones at real points exactly as ``quorix.PolySolver.at`` does.

    Parameters
    ----------
    coefficients : array_like, shape (D + 1,) or (..., D + 1), or a numpy polynomial object
        One polynomial, or a stack of them, one a row of the last axis, highest power first, with the rules
        of `poly_solve` (at least one column, finite values), read as `roots` reads them, but complex
        coefficients are evaluated too.
    x : array_like of real or complex numbers
        The points: of a shape that broadcasts against the stack's shape ``coefficients.shape[:-1]``, as numpy
        broadcasts; polynomial ``...`` is evaluated at its point ``x[...]``. For one polynomial, points of any
        shape; for N polynomials, shape (N,) (one point a row) or a scalar (one point for all).

    Returns
    -------
    values : ndarray of float64 or complex128, or numpy.float64 or numpy.complex128
        The values, of the broadcast shape of the stack and `x` (a scalar where that is ``()``: one polynomial
        at a scalar point). float64 where the coefficients and the points are real; complex128 where either
        is complex.

    Raises
    ------
    TypeError
        If `coefficients` or `x` is not of a real or complex dtype, or is a masked array.
    ValueError
        If `coefficients` breaks a rule of `poly_solve`, or `x` does not broadcast against the stack.
    KeyboardInterrupt
        On Ctrl-C during the call.

    See Also
    --------
    quorix.PolySolver.at : the same evaluation, one point a call.
    numpy.polyval : evaluation in double precision by Horner's rule.

    Notes
    -----
    The sum of the power terms, from the constant up, runs in x86-64 extended precision (in its complex
    arithmetic) from the first non-zero coefficient, and each part of a value is rounded to float64 once; a
    value beyond the range of float64 becomes an infinity. NaN and infinite points are evaluated, not
    refused. Real coefficients at real points give ``PolySolver.at``'s values bit for bit. Complex
    evaluation runs the same operations: where every imaginary part is +0.0 (as numpy's conversion of a real
    array to complex gives), the real part of each value is the real evaluation's, bit for bit.

    Examples
    --------
    >>> import quorix_array
    >>> quorix_array.at([1, -3, 2], [0.0, 1.5, 3.0])
    array([ 2.  , -0.25,  2.  ])
    >>> quorix_array.at([[1, -3, 2], [1, 0, 1]], [1.5, 2.0])
    array([-0.25,  5.  ])
    >>> quorix_array.at([1, 0, 1], 1j)
    np.complex128(0j)
    """
    rows, stack = _validate.coefficient_stack(coefficients, complex_ok=True)
    points = _validate.points(x)
    columns = rows.shape[1]
    shape = _validate.evaluation_shape(stack, points.shape, stack + (columns,))
    complex_values = rows.dtype.kind == "c" or points.dtype.kind == "c"
    if complex_values:
        rows, points = rows.astype(np.complex128, copy=False), points.astype(np.complex128, copy=False)
    values: NDArray[Any] = np.empty(shape, dtype=np.complex128 if complex_values else np.float64)
    if stack == ():
        at_points = _core.at_complex_points if complex_values else _core.at_points
        at_points(rows[0], points.reshape(-1), values.reshape(-1))
    else:
        if shape != stack:  # points beyond the stack's axes: each polynomial repeated for them
            rows = np.broadcast_to(rows.reshape(stack + (columns,)), shape + (columns,)).reshape(-1, columns)
        row_points = np.ascontiguousarray(np.broadcast_to(points, shape)).reshape(-1)
        at_rows = _core.at_complex_rows if complex_values else _core.at_rows
        at_rows(np.ascontiguousarray(rows), row_points, values.reshape(-1))
    return values[()] if values.ndim == 0 else values


@overload
def roots(
    coefficients: _Coefficients,
    *,
    threads: int | None = ...,
    return_radii: Literal[False] = ...,
    multiplicity: str = ...,
    rtol: float | None = ...,
) -> NDArray[np.complex128]: ...
@overload
def roots(
    coefficients: _Coefficients,
    *,
    threads: int | None = ...,
    return_radii: Literal[True],
    multiplicity: str = ...,
    rtol: float | None = ...,
) -> Tuple[NDArray[np.complex128], NDArray[np.float64]]: ...
@overload
def roots(
    coefficients: _Coefficients,
    *,
    threads: int | None = ...,
    return_radii: bool,
    multiplicity: str = ...,
    rtol: float | None = ...,
) -> Union[NDArray[np.complex128], Tuple[NDArray[np.complex128], NDArray[np.float64]]]: ...


def roots(
    coefficients: _Coefficients,
    *,
    threads: int | None = None,
    return_radii: bool = False,
    multiplicity: str = "numerical",
    rtol: float | None = None,
) -> Union[NDArray[np.complex128], Tuple[NDArray[np.complex128], NDArray[np.float64]]]:
    """Every root of every polynomial, each with a radius that certifies it.

    Parameters
    ----------
    coefficients : array_like, shape (D + 1,) or (..., D + 1), or a numpy polynomial object
        One polynomial, or a stack of them, one a row of the last axis (``(N, D + 1)`` for N polynomials),
        highest power first, with the same rules as in `poly_solve` (at least one column, finite values;
        exact-zero leading entries lower a row's degree, so polynomials of different degrees go in
        one array left-padded with zeros). A polynomial object is one polynomial: ``np.poly1d`` gives its
        ``coeffs`` (highest power first); ``np.polynomial.Polynomial`` its ``coef`` (lowest power first,
        reversed here), and every other ``np.polynomial`` class (Chebyshev, Legendre, Laguerre, Hermite,
        HermiteE), or a ``Polynomial`` whose domain is not its window, is first converted to the power basis
        in x with its domain-to-window mapping applied, by numpy in float64: that conversion rounds, and from
        a Chebyshev basis of high degree it loses much accuracy (the roots are those of the converted
        coefficients). Real coefficients (every integer and float dtype, read as float64) or complex ones
        (complex64 and complex128, read as complex128); a complex row whose imaginary parts are all zero is
        a real row and gives exactly the bits the real row gives.
    threads : int or None, optional
        Threads to use, as in `poly_solve`: None (the default) for every CPU this process may run on, 1 for
        the calling thread only. The result is the same for every value.
    return_radii : bool, optional
        Also return the radius of each root.
    multiplicity : {'numerical', 'exact'}, optional
        How clusters of roots come back (see Notes). ``'numerical'`` (the default), for rounded or computed
        data: a cluster that data known only to within `rtol` cannot tell from one m-fold root is returned
        as that root m times. ``'exact'``: the roots of the given doubles themselves, each within one unit
        in the last place; only multiplicities that exact integer arithmetic proves are merged.
    rtol : float or None, optional
        Numerical mode only: the relative error that every coefficient may carry, for the merge of a
        cluster. None (the default) takes two roundings of float64, ``2**-52``, for data rounded once; data
        computed with more roundings (a filter's coefficients from a product of factors) may need more.

    Returns
    -------
    roots : ndarray of complex128, shape (..., D), or (degree,) for one polynomial
        For a stack, row i holds all roots of polynomial i, as many as its degree, ordered by real part,
        then by imaginary part (a conjugate pair: negative imaginary part first), then ``nan+nanj`` up to D
        where leading zeros lowered the degree. For one polynomial (1-D `coefficients` or a polynomial
        object), as ``numpy.roots`` gives them: exactly its roots, as many as its degree once exact-zero
        leading coefficients are dropped, in the same order, with no padding (an empty array for a constant
        or the zero polynomial).
    radii : ndarray of float64, of the shape of `roots`
        Only with ``return_radii=True``: ``radii[i, k]`` bounds the distance from ``roots[i, k]`` to a root
        of polynomial i; NaN beside each ``nan+nanj``.

    Raises
    ------
    TypeError
        If `coefficients` is not of a real or complex dtype (object, string) or is a masked array (pass ``.filled(value)``), if `threads` is not an int, or if
        `return_radii` is not a bool (or the integer 0 or 1: the string ``"False"`` is refused, not taken
        as true), or if `rtol` is not None or a float.
    ValueError
        If `coefficients` is 0-D, has no columns, or holds a NaN, an infinity or a value beyond the range of
        float64 (the message names the first such row), if `threads` is below 1, if `multiplicity` is not one of the two modes, or if
        `rtol` is negative or not finite, or given with ``multiplicity='exact'``.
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
    A complex row (one with a non-zero imaginary part) runs the same iteration in long double complex
    arithmetic; its inclusion discs bound every rounding of its evaluation (in long double, or in Arb's
    ball arithmetic where that bound is too wide), and its multiplicities come from the exact square-free
    decomposition over the Gaussian rationals: ``roots([1, -2 - 4j, -6 + 6j, 6 + 4j, 1 - 2j])``, which is
    ``(x - 1j)**3 (x - 2 - 1j)``, gives exactly ``1j`` three times and ``2+1j``, each with radius 0.

    What is guaranteed, for every finite row:

    - Complete: exactly as many roots as the degree (0 for a constant), never a placeholder among them.
    - Certified: the disc of radius ``radii[i, k]`` around ``roots[i, k]`` holds a root of the polynomial,
      and the union of a row's discs holds all of its roots; the rounding errors of every evaluation and
      the rounding of each root to float64 are counted. Where roots cannot be told apart (a cluster), the
      radius covers the whole cluster. A radius is infinite only where the root itself is beyond the range
      of float64 (a root of ``1e-300 x**2 + 1e300 x + 1``, near -1e600, comes back as -inf).
    - Real rows: conjugate pairs are exact (``a - bj`` beside ``a + bj``); a root whose disc proves it
      real has an imaginary part of exactly 0.0. A complex row has no such symmetry: each value is what
      its disc gives.
    - Precise: every root that is not merged (below) is within one unit in the last place of its exact
      root with a radius of at most 4 units in the last place, for rows whose roots lie in float64's
      range: what extended precision leaves wider goes on in ball arithmetic at 128, 256, 512 ... bits
      (up to a budget of time per row; a row beyond it keeps its extended-precision values and radii).
    - Proven multiplicities, in both modes: where discs overlap, the exact square-free decomposition of the
      polynomial (its doubles are integers after scaling by a power of two) decides; an exact m-fold root
      is returned m times, rounded to float64, with the radius of that rounding only.
      ``((x**2 - 2*x + 2) * (x**2 - x + 1) * (x**2 + 2))**3`` gives each of its six roots three times.
    - The numerical mode: where the coefficients are within `rtol` (default two roundings) of a polynomial
      with an m-fold root (every derivative below the (m-1)-th vanishing there), that root, found on the
      (m-1)-th derivative, is returned m times: ``(x - 1/3)**3`` rounded to float64 gives 1/3 three times
      where numpy.roots scatters it by 1e-5. Its radius still covers the roots of the given doubles, which
      rounding has split apart. Such a value is real when the m-fold root is, even where the split roots
      in its disc are not (``(x - 1)**4 + 2**-52`` gives 1.0 four times for four non-real roots 1e-4 away).
    - The exact mode merges nothing on a tolerance: ``(x - 1)**4 + 2**-52`` gives its four roots
      ``1 +- 8.6e-5 (1 +- 1j)``, each within one unit in the last place.

    One polynomial, given 1-D, used to come back padded with ``nan+nanj`` to ``len(coefficients) - 1``
    where leading zeros lowered its degree; it now comes back as ``numpy.roots`` gives it, unpadded, so that
    ``np.sort(roots(c))`` works wherever ``np.sort(np.roots(c))`` does (the result stays complex). A 2-D
    array of one row, ``[c]``, keeps the padding. The threads share out every row of a stack.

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
    >>> quorix_array.roots([0, 1, -2])
    array([2.+0.j])
    >>> import numpy as np
    >>> quorix_array.roots(np.polynomial.Polynomial([-2, 1]))
    array([2.+0.j])
    >>> values, radii = quorix_array.roots([1, -4, 6, -4, 1], return_radii=True)
    >>> values
    array([1.+0.j, 1.+0.j, 1.+0.j, 1.+0.j])
    >>> bool((radii < 1e-3).all())
    True
    >>> quorix_array.roots([1, -1, 1/3, -1/27])  # (x - 1/3)**3 rounded: one triple root of the data
    array([0.33333333+0.j, 0.33333333+0.j, 0.33333333+0.j])
    >>> quorix_array.roots([1, -1, 1/3, -1/27], multiplicity="exact")  # the doubles' own three roots
    array([0.33333253-1.38743212e-06j, 0.33333253+1.38743212e-06j,
           0.33333494+0.00000000e+00j])
    """
    # The common calls, one polynomial as a list of floats or complex numbers or a float64 or complex128 array,
    # are checked and solved in C++; every other input (each error among them) gets None there and comes
    # through the checks below.
    found = _core.roots_one(coefficients, threads, return_radii, multiplicity, rtol)
    if found is not None:
        return found  # type: ignore[return-value]  # the arrays (or pair) that the checked path makes
    rows, stack = _validate.coefficient_stack(coefficients, complex_ok=True)
    return_radii = _validate.flag(return_radii, "return_radii")
    thread_count = _validate.thread_count(threads)
    exact, data_tolerance = _validate.multiplicity_options(multiplicity, rtol)
    count, columns = rows.shape
    found = np.empty((count, columns - 1), dtype=np.complex128)
    # Without return_radii no array of radii is made; the core computes them all the same, since the discs
    # decide which values are multiple, real or paired and which roots go on at higher precision.
    radii = np.empty((count, columns - 1), dtype=np.float64) if return_radii else None
    solve = _core.roots_complex if rows.dtype.kind == "c" else _core.roots
    solve(rows, thread_count, exact, data_tolerance, found, radii)
    if stack == ():
        # The padding comes last, so the roots are the first `degree`.
        degree = _degree(rows[0])
        found = found[0, :degree]
        radii = None if radii is None else radii[0, :degree]
    else:
        found = found.reshape(stack + (columns - 1,))
        radii = None if radii is None else radii.reshape(stack + (columns - 1,))
    return found if radii is None else (found, radii)


def _degree(coefficients: NDArray[Any]) -> int:
    """The degree once exact-zero leading coefficients are dropped (0 for a constant or the zero polynomial)."""
    nonzero = np.flatnonzero(coefficients)
    return int(coefficients.size - 1 - nonzero[0]) if nonzero.size else 0
