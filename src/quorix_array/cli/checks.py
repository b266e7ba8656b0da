"""The errors of the command and the one check of rows that the command makes itself (an .npy input's
dtype, shape and finiteness); text is checked by the number grammar as it is parsed."""

from __future__ import annotations

from typing import Any, Optional, Tuple

import numpy as np
from numpy.typing import NDArray

from quorix_array import _validate


class InputError(Exception):
    """Input that cannot be solved, or output that cannot be written: one line, exit status 1."""


class UsageError(Exception):
    """Arguments that do not fit together: one line, exit status 2."""


def check_rows(
    where: str, dtype: np.dtype, shape: Tuple[int, ...], rows: Optional[NDArray[Any]] = None, first_row: int = 0
) -> Optional[NDArray[Any]]:
    """Refuses an array that is not one polynomial a row of real or complex numbers, by the package's own
    rules: by its dtype and shape (from a header, before any row is read), and, given `rows` (read from
    position `first_row`, in their own dtype), by its first coefficient that is not finite or beyond float64.
    Returns the rows as float64 (complex128 for a complex dtype)."""
    try:
        _validate.check_dtype(dtype, "coefficients", complex_ok=True)
        _validate.check_shape(shape, "coefficients", rows_only=True)
        return None if rows is None else _validate.block_rows(rows, first_row, "coefficients", complex_ok=True)
    except (TypeError, ValueError) as error:
        raise InputError(f"{where}: {error}") from None
