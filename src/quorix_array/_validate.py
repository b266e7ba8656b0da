"""The rules for quorix_array's inputs, written once: the functions, quorix_array.dask and the command line all
check their arguments here, so that one input gets one answer (and one message) wherever it is given.

Every check raises TypeError for a value of the wrong kind and ValueError for a value of the right kind that
breaks a rule; the message starts with the argument's name, given by the caller (``name``).

- `polynomial_coefficients`: numpy's polynomial objects as their coefficients, highest power first.
- `real_array`: any array-like as a numpy array of a real (or, where allowed, complex) dtype, masked arrays
  refused.
- `check_dtype`, `check_shape`: the rules on a dtype and a shape, for holders that are not numpy arrays.
- `coefficient_stack`: a whole argument, one polynomial or a stack (..., D + 1) of them, as rows, checked
  (the public functions).
- `block_rows`: one block of rows of a larger 2-D whole, checked, bad rows named by their row in the whole
  (quorix_array.dask, and the command line for each block it reads).
- `points`, `evaluation_shape`: the points at which to evaluate, and the shape of the values.
- `thread_count`, `flag`, `multiplicity_options`: the keyword arguments.
"""

from __future__ import annotations

import math
import operator
import os
import sys
from typing import Any, Tuple, Union, get_args

import numpy as np
from numpy.typing import ArrayLike, NDArray

# The solver counts coefficients in a C int.
MAX_COLUMNS = 2**31 - 1

_REAL_KINDS = "biuf"  # bool, signed and unsigned integer, floating

# What roots and poly_solve say of complex coefficients.
COMPLEX_FOR_ROOTS = (
    "poly_solve runs quorix's search, which is for real coefficients; roots is the function meant for complex ones"
)

# The polynomial objects numpy users bring, read by polynomial_coefficients.
PolynomialObject = Union[
    np.poly1d,
    np.polynomial.Polynomial,
    np.polynomial.Chebyshev,
    np.polynomial.Legendre,
    np.polynomial.Laguerre,
    np.polynomial.Hermite,
    np.polynomial.HermiteE,
]


def polynomial_coefficients(data: Any) -> Any:
    """A numpy polynomial object as its coefficients in the power basis, highest power first; anything else as
    it is. ``np.poly1d``: its ``coeffs``. ``np.polynomial.Polynomial`` whose domain is its window: its ``coef``
    reversed. Any other ``np.polynomial`` object (another basis, or a domain mapped to a window): converted to
    the power basis in x first, mapping applied, which rounds (and loses accuracy from a Chebyshev basis)."""
    if isinstance(data, np.poly1d):
        return data.coeffs
    if isinstance(data, get_args(PolynomialObject)):
        if not (isinstance(data, np.polynomial.Polynomial) and np.array_equal(data.domain, data.window)):
            data = data.convert(
                kind=np.polynomial.Polynomial,
                domain=np.polynomial.Polynomial.domain,
                window=np.polynomial.Polynomial.window,
            )
        return data.coef[::-1]
    return data


def refuse_masked(data: Any, name: str) -> None:
    """TypeError if `data` is a masked array (numpy's, or a dask array of them): its mask would be ignored."""
    if isinstance(data, np.ma.MaskedArray):
        raise TypeError(
            f"{name} is a masked array, whose mask would be ignored: pass {name}.filled(value) to "
            f"solve with the masked entries set to value, or {name}.compressed() for the unmasked "
            f"entries alone (as one 1-D array)"
        )
    # A dask array shows what its blocks are by its _meta, an empty block of the same type.
    if type(data).__module__.startswith("dask.") and isinstance(getattr(data, "_meta", None), np.ma.MaskedArray):
        raise TypeError(
            f"{name} is a dask array of masked arrays, whose mask would be ignored: pass "
            f"dask.array.ma.filled({name}, value) to solve with the masked entries set to value"
        )


def check_dtype(dtype: np.dtype[Any], name: str, *, complex_ok: bool = False, complex_note: str = "") -> None:
    """TypeError unless `dtype` is real (or complex, where `complex_ok`); `complex_note` says why a complex one is
    refused."""
    if dtype.kind in _REAL_KINDS or (complex_ok and dtype.kind == "c"):
        return
    expected = (
        "real or complex numbers (a bool, integer, floating-point or complex dtype)"
        if complex_ok
        else "real numbers (a bool, integer or floating-point dtype)"
    )
    why = f": {complex_note}" if complex_note and dtype.kind == "c" else ""
    raise TypeError(f"{name} must be {expected}, not dtype {dtype}{why}")


def real_array(data: ArrayLike, name: str, *, complex_ok: bool = False, complex_note: str = "") -> NDArray[Any]:
    """`data` as a numpy array (not a copy where it is one already) of a real dtype, or a complex one where
    `complex_ok`."""
    refuse_masked(data, name)
    array = np.asarray(data)
    check_dtype(array.dtype, name, complex_ok=complex_ok, complex_note=complex_note)
    return array


def check_shape(shape: Tuple[int, ...], name: str, *, rows_only: bool = False) -> None:
    """The shape of coefficients: 1-D (one polynomial) or a stack (..., D + 1) of them, one a row of the last
    axis (only 2-D where `rows_only`), with at least one column (the constant term) and no more than the solver
    can count."""
    if rows_only and len(shape) != 2:
        stack = (
            f": a stack is not taken here, pass {name}.reshape(-1, {shape[-1]}) and reshape the results"
            if len(shape) > 2
            else ""
        )
        raise ValueError(f"{name} must be 2-D, one polynomial a row; got shape {shape}{stack}")
    if len(shape) == 0:
        raise ValueError(
            f"{name} must be 1-D (one polynomial) or a stack of shape (..., D + 1), one polynomial a "
            f"row of the last axis; got a 0-D value (shape {shape})"
        )
    if shape[-1] == 0:
        raise ValueError(f"{name} must have at least one column (the constant term); got shape {shape}")
    if shape[-1] > MAX_COLUMNS:
        raise ValueError(f"{name} may have at most {MAX_COLUMNS} columns; got {shape[-1]}")


def _check_finite(
    rows: NDArray[Any], given: NDArray[Any], name: str, first_row: int | None, stack: Tuple[int, ...] = ()
) -> None:
    """ValueError naming the first row of `rows` (2-D) that holds a NaN or an infinity: numbered from
    `first_row`, or by its index in `stack` where that has more than one axis (None: one polynomial, no row to
    name). `given` holds the values before their conversion, so that a finite value beyond the range of float64
    is reported as such, not as the infinity it became."""
    finite_rows = np.isfinite(rows).all(axis=1)
    if finite_rows.all():
        return
    row = int(np.argmin(finite_rows))
    column = int(np.argmin(np.isfinite(rows[row])))
    if first_row is None:
        where = ""
    elif len(stack) > 1:
        where = f" in row {tuple(int(i) for i in np.unravel_index(row, stack))}"
    else:
        where = f" in row {first_row + row}"
    original = given.reshape(rows.shape)[row, column]
    if np.isfinite(original):
        # str, not format: numpy formats a long double by way of float64, where it is inf again.
        raise ValueError(
            f"{name} must fit in float64; got {original!s}{where}, beyond its largest finite value "
            f"{np.finfo(np.float64).max}"
        )
    raise ValueError(f"{name} must be finite; got {rows[row, column]}{where}")


def _double_copy(array: NDArray[Any]) -> NDArray[Any]:
    """`array` as rows of float64 (complex128 for a complex dtype), shape (N, D + 1)."""
    # Always a copy, so that nothing another Python thread does to the caller's array reaches the numerics.
    # An overflow in the cast is reported by _check_finite, so numpy's warning would only repeat it.
    dtype = np.complex128 if array.dtype.kind == "c" else np.float64
    with np.errstate(over="ignore"):
        rows = np.array(array, dtype=dtype, order="C", copy=True, ndmin=2)
    return rows.reshape(-1, array.shape[-1])


def coefficient_stack(
    coefficients: Any, name: str = "coefficients", *, complex_ok: bool = False, complex_note: str = ""
) -> Tuple[NDArray[Any], Tuple[int, ...]]:
    """`coefficients` (an array-like or a numpy polynomial object) as a new C-contiguous array of rows, shape
    (N, D + 1), float64 (complex128 for complex values, where `complex_ok`), and the stack's shape: () for one
    polynomial, else the leading axes, so that results of shape stack + (D,) line up. Checks every rule: dtype,
    shape, finite values (naming the first bad row)."""
    array = real_array(polynomial_coefficients(coefficients), name, complex_ok=complex_ok, complex_note=complex_note)
    check_shape(array.shape, name)
    rows = _double_copy(array)
    stack = array.shape[:-1]
    _check_finite(rows, array, name, None if stack == () else 0, stack)
    return rows, stack


def block_rows(
    block: ArrayLike, first_row: int = 0, name: str = "coefficients", *, complex_ok: bool = False
) -> NDArray[Any]:
    """One block of rows of a larger 2-D array, whose first row is row `first_row` of the whole, as a new
    C-contiguous float64 array (complex128 for complex values, where `complex_ok`), checked as
    `coefficient_stack` checks: a bad value is named by its row in the whole (``"coefficients must be finite;
    got inf in row 2345"``)."""
    array = real_array(block, name, complex_ok=complex_ok)
    check_shape(array.shape, name, rows_only=True)
    rows = _double_copy(array)
    _check_finite(rows, array, name, first_row)
    return rows


def points(x: ArrayLike, name: str = "x") -> NDArray[Any]:
    """`x` as a new C-contiguous array of its own shape, float64 (complex128 for complex values). NaN and infinite
    points are values to evaluate at, not errors (a point beyond float64 becomes one, with numpy's warning)."""
    array = real_array(x, name, complex_ok=True)
    return np.array(array, dtype=np.complex128 if array.dtype.kind == "c" else np.float64, order="C", copy=True)


def evaluation_shape(
    stack: Tuple[int, ...], points_shape: Tuple[int, ...], coefficients_shape: Tuple[int, ...], name: str = "x"
) -> Tuple[int, ...]:
    """The shape of the values: the stack's shape and the points' shape broadcast together, as numpy does."""
    try:
        return np.broadcast_shapes(stack, points_shape)
    except ValueError:
        raise ValueError(
            f"{name} must broadcast against the stack shape {stack} of coefficients of shape "
            f"{coefficients_shape} (one point a polynomial, as numpy broadcasts); got shape "
            f"{points_shape}"
        ) from None


def thread_count(threads: int | None, name: str = "threads") -> int:
    """The number of threads asked: None for every CPU this process may run on, else an int of at least 1."""
    if threads is None:
        return len(os.sched_getaffinity(0))
    if isinstance(threads, (bool, np.bool_)):
        raise TypeError(f"{name} must be None or an int, not bool")
    try:
        count = operator.index(threads)
    except TypeError:
        raise TypeError(f"{name} must be None or an int, not {type(threads).__name__}") from None
    if count < 1:
        raise ValueError(f"{name} must be at least 1; got {count}")
    # Any larger request asks for more threads than a run ever starts (never more than rows, nor than a limit).
    return min(count, sys.maxsize)


def flag(value: Any, name: str) -> bool:
    """A yes-or-no argument: a bool, a numpy.bool_, or the integer 0 or 1. Anything else (``"False"`` is true to
    Python) is refused rather than guessed at."""
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    if isinstance(value, (int, np.integer)) and value in (0, 1):
        return bool(value)
    raise TypeError(
        f"{name} must be a bool (True or False, or the integer 0 or 1), not {type(value).__name__} {value!r}"
    )


# The data tolerance of the numerical mode when none is given: two roundings of double.
DEFAULT_RTOL = 2.0**-52


def multiplicity_options(multiplicity: str, rtol: float | None) -> Tuple[bool, float]:
    """The checked `multiplicity` and `rtol` of `roots`, as (exact mode, data tolerance)."""
    if not isinstance(multiplicity, str) or multiplicity not in ("numerical", "exact"):
        raise ValueError(f"multiplicity must be 'numerical' or 'exact'; got {multiplicity!r}")
    if rtol is None:
        return multiplicity == "exact", DEFAULT_RTOL
    if isinstance(rtol, bool) or not isinstance(rtol, (int, float)):
        raise TypeError(f"rtol must be None or a float, not {type(rtol).__name__}")
    if not math.isfinite(rtol) or rtol < 0:
        raise ValueError(f"rtol must be finite and >= 0; got {rtol!r}")
    if multiplicity == "exact":
        raise ValueError("rtol applies to multiplicity='numerical' only")
    return False, float(rtol)
