"""The rules for quorix_array's inputs, written once: the functions, quorix_array.dask and the command line all
check their arguments here, so that one input gets one answer (and one message) wherever it is given.

Every check raises TypeError for a value of the wrong kind and ValueError for a value of the right kind that
breaks a rule; the message starts with the argument's name, given by the caller (``name``).

- `real_array`: any array-like as a numpy array of a real dtype (masked arrays refused).
- `check_dtype`, `check_shape`: the rules on a dtype and a shape, for holders that are not numpy arrays.
- `coefficient_rows`: a whole argument as float64 rows, checked (the public functions).
- `block_rows`: one block of rows of a larger 2-D whole, checked, bad rows named by their row in the whole
  (quorix_array.dask, and the command line for each block it reads).
- `points`: the points at which to evaluate.
- `thread_count`, `flag`, `multiplicity_options`: the keyword arguments.
"""
from __future__ import annotations

import math
import operator
import os
import sys
from typing import Any, Tuple

import numpy as np
from numpy.typing import ArrayLike, NDArray

# The solver counts coefficients in a C int.
MAX_COLUMNS = 2**31 - 1

_REAL_KINDS = "biuf"  # bool, signed and unsigned integer, floating


def refuse_masked(data: Any, name: str) -> None:
    """TypeError if `data` is a masked array (numpy's, or a dask array of them): its mask would be ignored."""
    if isinstance(data, np.ma.MaskedArray):
        raise TypeError(f"{name} is a masked array, whose mask would be ignored: pass {name}.filled(value) to "
                        f"solve with the masked entries set to value, or {name}.compressed() for the unmasked "
                        f"entries alone (as one 1-D array)")
    # A dask array shows what its blocks are by its _meta, an empty block of the same type.
    if type(data).__module__.startswith("dask.") and isinstance(getattr(data, "_meta", None), np.ma.MaskedArray):
        raise TypeError(f"{name} is a dask array of masked arrays, whose mask would be ignored: pass "
                        f"dask.array.ma.filled({name}, value) to solve with the masked entries set to value")


def check_dtype(dtype: np.dtype[Any], name: str) -> None:
    if dtype.kind not in _REAL_KINDS:
        raise TypeError(f"{name} must be real numbers (a bool, integer or floating-point dtype), not dtype {dtype}")


def real_array(data: ArrayLike, name: str) -> NDArray[Any]:
    """`data` as a numpy array (not a copy where it is one already) of a real dtype."""
    refuse_masked(data, name)
    array = np.asarray(data)
    check_dtype(array.dtype, name)
    return array


def check_shape(shape: Tuple[int, ...], name: str, *, rows_only: bool = False) -> None:
    """The shape of coefficients: 1-D (one polynomial, unless `rows_only`) or 2-D (one polynomial a row), with
    at least one column (the constant term) and no more than the solver can count."""
    if rows_only and len(shape) != 2:
        raise ValueError(f"{name} must be 2-D, one polynomial a row; got shape {shape}")
    if len(shape) not in (1, 2):
        raise ValueError(f"{name} must be 1-D (one polynomial) or 2-D (one polynomial a row), "
                         f"not {len(shape)}-D (shape {shape})")
    if shape[-1] == 0:
        raise ValueError(f"{name} must have at least one column (the constant term); got shape {shape}")
    if shape[-1] > MAX_COLUMNS:
        raise ValueError(f"{name} may have at most {MAX_COLUMNS} columns; got {shape[-1]}")


def _check_finite(rows: NDArray[np.float64], given: NDArray[Any], name: str, first_row: int | None) -> None:
    """ValueError naming the first row of `rows` (float64, 2-D) that holds a NaN or an infinity, numbered from
    `first_row` (None: one polynomial, no row to name). `given` holds the values before their conversion, so
    that a finite value beyond the range of float64 is reported as such, not as the infinity it became."""
    finite_rows = np.isfinite(rows).all(axis=1)
    if finite_rows.all():
        return
    row = int(np.argmin(finite_rows))
    column = int(np.argmin(np.isfinite(rows[row])))
    where = "" if first_row is None else f" in row {first_row + row}"
    original = given.reshape(rows.shape)[row, column]
    if np.isfinite(original):
        # str, not format: numpy formats a long double by way of float64, where it is inf again.
        raise ValueError(f"{name} must fit in float64; got {original!s}{where}, beyond its largest finite value "
                         f"{np.finfo(np.float64).max}")
    raise ValueError(f"{name} must be finite; got {rows[row, column]}{where}")


def _float64_copy(array: NDArray[Any]) -> NDArray[np.float64]:
    # Always a copy, so that nothing another Python thread does to the caller's array reaches the numerics.
    # An overflow in the cast is reported by _check_finite, so numpy's warning would only repeat it.
    with np.errstate(over="ignore"):
        return np.array(array, dtype=np.float64, order="C", copy=True, ndmin=2)


def coefficient_rows(coefficients: ArrayLike, name: str = "coefficients") -> Tuple[NDArray[np.float64], bool]:
    """`coefficients` as a new C-contiguous float64 array of shape (N, D + 1), and whether it was one
    polynomial (1-D). Checks every rule: dtype, shape, finite values (naming the first bad row)."""
    array = real_array(coefficients, name)
    check_shape(array.shape, name)
    rows = _float64_copy(array)
    one_polynomial = array.ndim == 1
    _check_finite(rows, array, name, None if one_polynomial else 0)
    return rows, one_polynomial


def block_rows(block: ArrayLike, first_row: int = 0, name: str = "coefficients") -> NDArray[np.float64]:
    """One block of rows of a larger 2-D array, whose first row is row `first_row` of the whole, as a new
    C-contiguous float64 array, checked as `coefficient_rows` checks: a bad value is named by its row in the
    whole (``"coefficients must be finite; got inf in row 2345"``)."""
    array = real_array(block, name)
    check_shape(array.shape, name, rows_only=True)
    rows = _float64_copy(array)
    _check_finite(rows, array, name, first_row)
    return rows


def points(x: ArrayLike, name: str = "x") -> NDArray[np.float64]:
    """`x` as a new C-contiguous float64 array of its own shape. NaN and infinite points are values to
    evaluate at, not errors (a point beyond float64 becomes one, with numpy's warning)."""
    return np.array(real_array(x, name), dtype=np.float64, order="C", copy=True)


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
    raise TypeError(f"{name} must be a bool (True or False, or the integer 0 or 1), not {type(value).__name__} "
                    f"{value!r}")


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
