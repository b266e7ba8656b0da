"""quorix_array's solvers over dask arrays: one task a block of rows, on every worker of a cluster.

`poly_solve` and `roots` take a 2-D dask array, one polynomial a row, and return dask arrays with the same
blocks of rows; each block is solved by the function of `quorix_array` of the same name on one thread of a
worker (dask runs one task a thread). Row i of the result is bit for bit that of the direct call.

Needs dask: ``pip install 'quorix[dask]'`` (dask[array] and distributed), on the workers too.
"""
from __future__ import annotations

try:
    import dask.array as da
except ImportError as error:
    raise ImportError("quorix_array.dask needs dask, which is not installed: pip install 'quorix[dask]' "
                      "(dask[array] and distributed; on every worker of a cluster too)") from error

from typing import Any, Callable, Optional, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike, NDArray

import quorix_array

__all__ = ["poly_solve", "roots"]


def _rows(darray: ArrayLike) -> da.Array:
    """`darray` as a dask array of real rows, one chunk along the columns."""
    array: da.Array = da.asarray(darray)  # type: ignore[no-untyped-call]
    if array.dtype.kind not in "biuf":
        raise TypeError(f"darray must hold real numbers (a bool, integer or floating-point dtype), not dtype {array.dtype}")
    if array.ndim != 2:
        raise ValueError(f"darray must be 2-D, one polynomial a row; got shape {array.shape}")
    if array.shape[1] == 0:
        raise ValueError(f"darray must have at least one column (the constant term); got shape {array.shape}")
    # A polynomial must be whole in its block. Merging the column blocks of a block of rows moves no data
    # between rows, and rows are short, so it costs little.
    merged: da.Array = array.rechunk({1: -1})  # type: ignore[no-untyped-call]
    return merged


def _row_numbers(rows: da.Array) -> da.Array:
    """The index of each row, blocked as the rows are, so that a block can name a bad row of the whole array."""
    numbers: da.Array = da.arange(rows.shape[0], chunks=(rows.chunks[0],), dtype=np.int64)
    return numbers


def _check_finite(block: NDArray[Any], row_numbers: NDArray[np.int64]) -> None:
    finite = np.isfinite(block).all(axis=1)
    if not finite.all():
        row = int(np.argmin(finite))
        value = block[row][~np.isfinite(block[row])][0]
        raise ValueError(f"darray must be finite; got {value} in row {int(row_numbers[row])}")


# The functions that run in the workers: plain functions of this module, so that they pickle by name.

def _poly_solve_block(block: NDArray[Any], row_numbers: NDArray[np.int64], refine: bool, reverse: bool,
                      threads: int) -> Tuple[NDArray[np.complex128], NDArray[np.int64]]:
    _check_finite(block, row_numbers)
    roots, counts = quorix_array.poly_solve(block, refine, reverse, threads=threads)
    return roots, np.asarray(counts)


def _roots_block(block: NDArray[Any], row_numbers: NDArray[np.int64], return_radii: bool, threads: int,
                 multiplicity: str, rtol: Optional[float]) -> Any:
    _check_finite(block, row_numbers)
    return quorix_array.roots(block, threads=threads, return_radii=return_radii, multiplicity=multiplicity,
                              rtol=rtol)


def _by_blocks(function: Callable[..., Any], signature: str, rows: da.Array, **keywords: Any) -> Any:
    """`function` applied to each block of rows (with the numbers of its rows), lazily."""
    return da.apply_gufunc(function, signature, rows, _row_numbers(rows),  # type: ignore[no-untyped-call]
                           output_sizes={"r": rows.shape[1] - 1}, **keywords)


def poly_solve(darray: ArrayLike, refine: bool = False, reverse: bool = False, *,
               threads: int = 1) -> Tuple[da.Array, da.Array]:
    """`quorix_array.poly_solve` over the blocks of rows of a dask array, lazily.

    Parameters
    ----------
    darray : dask.array.Array (or array_like), shape (N, D + 1)
        One polynomial a row, highest power first, of a real dtype. Blocks split along the columns are
        merged first (one block along the columns).
    refine, reverse : bool, optional
        As in `quorix_array.poly_solve`.
    threads : int, optional
        Threads for each block's solve (default 1: dask runs a task on each thread of each worker already).
    multiplicity : {'numerical', 'exact'}, optional
    rtol : float or None, optional
        As in `quorix_array.roots`: how clusters come back, and the numerical mode's data tolerance.

    Returns
    -------
    roots : dask.array.Array of complex128, shape (N, D)
    counts : dask.array.Array of int64, shape (N,)
        Both blocked along the rows as `darray` is; row i bit for bit as from
        ``quorix_array.poly_solve(darray.compute(), refine, reverse)``.

    Raises
    ------
    TypeError
        If `darray` is not of a real dtype, or `threads` is not an int (at once).
    ValueError
        If `darray` is not 2-D or has no column, or `threads` is below 1 (at once); when computed, if a
        coefficient is NaN or infinite (the message names the row of `darray`).

    Examples
    --------
    >>> import dask.array as da, quorix_array.dask
    >>> rows = da.from_array([[1.0, 0, -3, 2], [0, 1, 0, 1]], chunks=(1, 4))
    >>> roots, counts = quorix_array.dask.poly_solve(rows)
    >>> counts.compute()
    array([3, 2])
    """
    rows = _rows(darray)
    solved: Tuple[da.Array, da.Array] = _by_blocks(
        _poly_solve_block, "(c),()->(r),()", rows, output_dtypes=(np.complex128, np.int64),
        refine=bool(refine), reverse=bool(reverse), threads=quorix_array._thread_count(threads))
    return solved


def roots(darray: ArrayLike, *, return_radii: bool = False, threads: int = 1, multiplicity: str = "numerical",
          rtol: Optional[float] = None) -> Union[da.Array, Tuple[da.Array, da.Array]]:
    """`quorix_array.roots` over the blocks of rows of a dask array, lazily.

    Parameters
    ----------
    darray : dask.array.Array (or array_like), shape (N, D + 1)
        One polynomial a row, highest power first, of a real dtype. Blocks split along the columns are
        merged first (one block along the columns).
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
        As `poly_solve` does, and as `quorix_array.roots` for `multiplicity` and `rtol`.
    """
    rows = _rows(darray)
    threads = quorix_array._thread_count(threads)
    quorix_array._multiplicity_options(multiplicity, rtol)  # checked before any block runs
    solved: Union[da.Array, Tuple[da.Array, da.Array]]
    if return_radii:
        solved = _by_blocks(_roots_block, "(c),()->(r),(r)", rows, output_dtypes=(np.complex128, np.float64),
                            return_radii=True, threads=threads, multiplicity=multiplicity, rtol=rtol)
    else:
        solved = _by_blocks(_roots_block, "(c),()->(r)", rows, output_dtypes=np.complex128, return_radii=False,
                            threads=threads, multiplicity=multiplicity, rtol=rtol)
    return solved
