"""The errors of the command and the one check of rows that the command makes itself (an .npy input's
dtype, shape and finiteness); text is checked by the number grammar as it is parsed."""
from __future__ import annotations

from typing import Optional, Tuple

import numpy as np
from numpy.typing import NDArray


class InputError(Exception):
    """Input that cannot be solved, or output that cannot be written: one line, exit status 1."""


class UsageError(Exception):
    """Arguments that do not fit together: one line, exit status 2."""


def check_rows(where: str, dtype: np.dtype, shape: Tuple[int, ...],
               rows: Optional[NDArray[np.float64]] = None, first_row: int = 0) -> None:
    """Refuses an array that is not one polynomial a row of real numbers: by its dtype and shape (from a
    header, before any row is read), and, given `rows` (read from position `first_row`), by its first
    coefficient that is not finite."""
    if dtype.kind not in "biuf":
        raise InputError(f"{where}: expected real numbers (a bool, integer or floating dtype), got dtype {dtype}")
    if len(shape) != 2:
        raise InputError(f"{where}: expected a 2-D array, one polynomial a row; got shape {shape}")
    if shape[1] == 0:
        raise InputError(f"{where}: expected at least one column (the constant term); got shape {shape}")
    if rows is not None:
        finite = np.isfinite(rows).all(axis=1)
        if not finite.all():
            row = int(np.argmin(finite))
            value = rows[row][~np.isfinite(rows[row])][0]
            raise InputError(f"{where}: coefficients must be finite; row {first_row + row} (counting from 0) "
                             f"holds {value}")
