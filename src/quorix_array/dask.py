"""quorix_array's solvers over dask arrays: one task a block of rows, on every worker of a cluster.

`poly_solve` (real rows), `roots` and `at` (real or complex rows) take a 2-D dask array, one polynomial a row,
and return dask arrays with the same blocks of rows; each block is solved by the function of `quorix_array` of
the same name on one thread of a worker (dask runs one task a thread). Row i of the result is bit for bit that of the direct call.

Needs dask: ``pip install 'quorix[dask]'`` (dask[array] and distributed), on the workers too.
"""

from __future__ import annotations

try:
    import dask.array as da
except ImportError as error:
    raise ImportError(
        "quorix_array.dask needs dask, which is not installed: pip install 'quorix[dask]' "
        "(dask[array] and distributed; on every worker of a cluster too)"
    ) from error

import math
import operator
from typing import Any, Callable, Optional, Sequence, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike, NDArray

import quorix_array
from quorix_array import _validate

__all__ = ["at", "poly_solve", "roots"]


def _rows(darray: ArrayLike, *, complex_ok: bool, complex_note: str = "") -> da.Array:
    """`darray` as a dask array of real (or, where `complex_ok`, complex) rows, one chunk along the columns."""
    _validate.refuse_masked(darray, "darray")
    array: da.Array = da.asarray(darray)  # type: ignore[no-untyped-call]
    _validate.refuse_masked(array, "darray")  # a numpy masked array becomes a dask array of them
    _validate.check_dtype(array.dtype, "darray", complex_ok=complex_ok, complex_note=complex_note)
    _validate.check_shape(array.shape, "darray", rows_only=True)
    # A polynomial must be whole in its block. Merging the column blocks of a block of rows moves no data
    # between rows, and rows are short, so it costs little.
    merged: da.Array = array.rechunk({1: -1})  # type: ignore[no-untyped-call]
    return merged


def _block_length(block: NDArray[Any]) -> NDArray[np.int64]:
    return np.array([[len(block)]], dtype=np.int64)


def _first_rows(rows: da.Array) -> da.Array:
    """The number in `rows` of the first row of each block, shape (blocks, 1) with one block each: what a
    block needs to name a bad row of the whole array. Where the blocks' lengths are unknown (rows selected
    by a condition), they are counted when computed."""
    blocks = rows.numblocks[0]
    if not any(math.isnan(length) for length in rows.chunks[0]):
        starts = np.cumsum((0,) + rows.chunks[0][:-1], dtype=np.int64).reshape(blocks, 1)
        known: da.Array = da.from_array(starts, chunks=1)  # type: ignore[no-untyped-call]
        return known
    lengths: da.Array = da.map_blocks(
        _block_length,
        rows,
        chunks=((1,) * blocks, (1,)),  # type: ignore[no-untyped-call]
        dtype=np.int64,
    )
    counted: da.Array = lengths.cumsum(axis=0) - lengths  # type: ignore[no-untyped-call]
    return counted


# The functions that run in the workers: plain functions of this module, so that they pickle by name.


def _poly_solve_block(
    block: NDArray[Any], first_row: NDArray[np.int64], refine: bool, reverse: bool, threads: int
) -> Tuple[NDArray[np.complex128], NDArray[np.int64]]:
    rows = _validate.block_rows(block, int(first_row[0, 0]), "darray")
    roots, counts = quorix_array.poly_solve(rows, refine, reverse, threads=threads)
    return roots, np.asarray(counts)


def _roots_block(
    block: NDArray[Any],
    first_row: NDArray[np.int64],
    return_radii: bool,
    threads: int,
    multiplicity: str,
    rtol: Optional[float],
) -> Any:
    rows = _validate.block_rows(block, int(first_row[0, 0]), "darray", complex_ok=True)
    found = quorix_array.roots(rows, threads=threads, return_radii=return_radii, multiplicity=multiplicity, rtol=rtol)
    return found if return_radii else (found,)


def _at_block(block: NDArray[Any], points: Any, first_row: NDArray[np.int64]) -> NDArray[Any]:
    rows = _validate.block_rows(block, int(first_row[0, 0]), "darray", complex_ok=True)
    values: NDArray[Any] = quorix_array.at(rows, points[:, 0] if np.ndim(points) == 2 else points)
    return values


def _by_blocks(
    function: Callable[..., Any], rows: da.Array, outputs: Sequence[Tuple[np.dtype[Any], bool]], **keywords: Any
) -> Tuple[da.Array, ...]:
    """`function` applied to each block of rows (with the number of its first row), lazily: one task a block,
    giving a tuple of arrays, taken apart into one dask array each, blocked along the rows as `rows` is.
    `outputs` gives each array's dtype, and whether it has a column per root (else one value a row)."""
    results = da.map_blocks(
        function,
        rows,
        _first_rows(rows),
        drop_axis=1,  # type: ignore[no-untyped-call]
        dtype=object,
        meta=np.empty((0,), dtype=object),
        **keywords,
    )
    root_columns = (rows.shape[1] - 1,)
    taken = []
    for index, (dtype, per_root) in enumerate(outputs):
        if per_root:
            part = results.map_blocks(
                operator.itemgetter(index),
                new_axis=1,
                chunks=(rows.chunks[0], root_columns),
                dtype=dtype,
                meta=np.empty((0, 0), dtype=dtype),
            )
        else:
            part = results.map_blocks(operator.itemgetter(index), dtype=dtype, meta=np.empty((0,), dtype=dtype))
        taken.append(part)
    return tuple(taken)


def poly_solve(
    darray: ArrayLike, refine: bool = False, reverse: bool = False, *, threads: int = 1
) -> Tuple[da.Array, da.Array]:
    """`quorix_array.poly_solve` over the blocks of rows of a dask array, lazily.

    Parameters
    ----------
    darray : dask.array.Array (or array_like), shape (N, D + 1)
        One polynomial a row, highest power first, of a real dtype. Blocks split along the columns are
        merged first (one block along the columns). A stack of more than two axes is refused: pass
        ``darray.reshape(-1, D + 1)`` and reshape the results.
    refine, reverse : bool, optional
        As in `quorix_array.poly_solve`.
    threads : int, optional
        Threads for each block's solve (default 1: dask runs a task on each thread of each worker already).

    Returns
    -------
    roots : dask.array.Array of complex128, shape (N, D)
    counts : dask.array.Array of int64, shape (N,)
        Both blocked along the rows as `darray` is; row i bit for bit as from
        ``quorix_array.poly_solve(darray.compute(), refine, reverse)``.

    Raises
    ------
    TypeError
        If `darray` is not of a real dtype (complex coefficients are for `roots`) or holds masked arrays (pass ``dask.array.ma.filled(darray,
        value)``), `threads` is not an int, or a flag is not a bool (or the integer 0 or 1): at once.
    ValueError
        If `darray` is not 2-D or has no column, or `threads` is below 1 (at once); when computed, if a
        coefficient is NaN or infinite or beyond the range of float64 (the message names the row of
        `darray`, also where the blocks' lengths are unknown, as after ``darray[darray[:, 0] > 0]``).

    Examples
    --------
    >>> import dask.array as da, quorix_array.dask
    >>> rows = da.from_array([[1.0, 0, -3, 2], [0, 1, 0, 1]], chunks=(1, 4))
    >>> roots, counts = quorix_array.dask.poly_solve(rows)
    >>> counts.compute()
    array([3, 2])
    """
    rows = _rows(darray, complex_ok=False, complex_note=_validate.COMPLEX_FOR_ROOTS)
    refine, reverse = _validate.flag(refine, "refine"), _validate.flag(reverse, "reverse")
    roots, counts = _by_blocks(
        _poly_solve_block,
        rows,
        [(np.dtype(np.complex128), True), (np.dtype(np.int64), False)],
        refine=refine,
        reverse=reverse,
        threads=_validate.thread_count(threads),
    )
    return roots, counts


def roots(
    darray: ArrayLike,
    *,
    return_radii: bool = False,
    threads: int = 1,
    multiplicity: str = "numerical",
    rtol: Optional[float] = None,
) -> Union[da.Array, Tuple[da.Array, da.Array]]:
    """`quorix_array.roots` over the blocks of rows of a dask array, lazily.

    Parameters
    ----------
    darray : dask.array.Array (or array_like), shape (N, D + 1)
        One polynomial a row, highest power first, of a real or complex dtype (complex64 is read as
        complex128), as `quorix_array.roots` takes them. Blocks split along the columns are merged first (one
        block along the columns). A stack of more than two axes is refused: pass
        ``darray.reshape(-1, D + 1)`` and reshape the results.
    return_radii : bool, optional
        Also return the certified radius of every root.
    threads : int, optional
        Threads for each block's solve (default 1: dask runs a task on each thread of each worker already).
    multiplicity : {'numerical', 'exact'}, optional
    rtol : float or None, optional
        As in `quorix_array.roots`: how clusters come back, and the numerical mode's data tolerance.

    Returns
    -------
    roots : dask.array.Array of complex128, shape (N, D)
    radii : dask.array.Array of float64, shape (N, D)
        Only with `return_radii`. Both blocked along the rows as `darray` is; row i bit for bit as from
        ``quorix_array.roots(darray.compute(), return_radii=...)``.

    Raises
    ------
    TypeError, ValueError
        As `poly_solve` does (complex dtypes aside), and as `quorix_array.roots` for `multiplicity` and
        `rtol`.
    """
    rows = _rows(darray, complex_ok=True)
    return_radii = _validate.flag(return_radii, "return_radii")
    _validate.multiplicity_options(multiplicity, rtol)  # checked before any block runs
    outputs = [(np.dtype(np.complex128), True)] + ([(np.dtype(np.float64), True)] if return_radii else [])
    solved = _by_blocks(
        _roots_block,
        rows,
        outputs,
        return_radii=return_radii,
        threads=_validate.thread_count(threads),
        multiplicity=multiplicity,
        rtol=rtol,
    )
    return (solved[0], solved[1]) if return_radii else solved[0]


def at(darray: ArrayLike, x: ArrayLike) -> da.Array:
    """`quorix_array.at` over the blocks of rows of a dask array, lazily: row i at its point.

    Parameters
    ----------
    darray : dask.array.Array (or array_like), shape (N, D + 1)
        One polynomial a row, highest power first, of a real or complex dtype, as `quorix_array.at` takes
        them. Blocks split along the columns are merged first.
    x : scalar, or dask.array.Array (or array_like) of shape (N,)
        One point for every row, or the point of each row, real or complex; a dask array is blocked as
        `darray`'s rows first (where their blocks' lengths are unknown, give it those very blocks).

    Returns
    -------
    values : dask.array.Array of float64 or complex128, shape (N,)
        Blocked along the rows as `darray` is; value i bit for bit ``quorix_array.at(darray.compute(), x)[i]``:
        float64 where the coefficients and the points are real, complex128 where either is complex.

    Raises
    ------
    TypeError
        If `darray` or `x` is not of a real or complex dtype, or `darray` holds masked arrays: at once.
    ValueError
        If `darray` is not 2-D or has no column, or `x` is neither a scalar nor of shape (N,) (at once); when
        computed, if a coefficient is NaN or infinite or beyond float64 (naming its row of `darray`).
    """
    rows = _rows(darray, complex_ok=True)
    _validate.refuse_masked(x, "x")
    points: Any = x if isinstance(x, da.Array) else np.asarray(x)
    _validate.check_dtype(points.dtype, "x", complex_ok=True)
    count = rows.shape[0]
    if points.ndim > 1 or (points.ndim == 1 and not math.isnan(count) and points.shape[0] != count):
        raise ValueError(
            f"x must be a scalar or of shape ({count},), one point a row of darray; got shape {points.shape}"
        )
    kind = np.result_type(rows.dtype, points.dtype).kind
    dtype = np.dtype(np.complex128 if kind == "c" else np.float64)
    if points.ndim == 1:
        # Two axes, so that its blocks pair with those of the rows; blocked as they are.
        column: da.Array = da.asarray(points).reshape(-1, 1)  # type: ignore[no-untyped-call]
        if not any(math.isnan(length) for length in rows.chunks[0]):
            column = column.rechunk((rows.chunks[0], 1))  # type: ignore[no-untyped-call]
        points = column
    elif isinstance(points, da.Array):
        points = points.reshape(1, 1)  # type: ignore[no-untyped-call]  # one block, paired with every block of rows
    else:
        points = points[()]
    values: da.Array = da.map_blocks(
        _at_block,
        rows,
        points,
        _first_rows(rows),
        drop_axis=1,  # type: ignore[no-untyped-call]
        dtype=dtype,
        meta=np.empty((0,), dtype=dtype),
    )
    return values
