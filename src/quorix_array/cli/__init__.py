"""quorix-roots: the roots of one polynomial typed on the command line, or of every polynomial in a file.

    quorix-roots 1 0 -3 2                              # x^3 - 3x + 2, highest power first (or 1,0,-3,2)
    quorix-roots 1 -1e-3 --method poly_solve --refine
    quorix-roots --input polys.csv --output roots.npy  # one polynomial a line; every core, bounded memory

The package: arguments (options and coefficients), sources (text parsed by the extension's number grammar, or
.npy read by plain reads), sinks (an output file replaced atomically, or CSV on standard output), progress
(the bar on standard error) and checks (the errors, and the check of an .npy input's rows).

A text file is read twice: the first pass counts the polynomials, finds the widest line, since shorter
lines are left-padded with zeros to its width and the output's shape must be known before a root is written
(standard input is first copied to an unnamed file for that), and whether a line may hold a complex number
("1+2j", "(3)": then every row is read as complex128, and --method poly_solve is refused). The second pass parses and solves a chunk of
rows at a time, both on every core.

Exit status: 0 done, 1 bad input or output, 2 wrong arguments, 128 + the signal for SIGINT (130), SIGHUP
(129) and SIGTERM (143), 141 when standard output closes early.
"""

from __future__ import annotations

import argparse
import os
import signal
import sys
import tempfile
import time
from types import FrameType
from typing import Any, Callable, List, Optional, Sequence

import numpy as np
from numpy.typing import NDArray

import quorix_array
from quorix_array import _core, _validate

from .arguments import PROGRAM, STANDARD_STREAM, output_kind, parse_arguments
from .checks import InputError, UsageError
from .progress import Progress
from .sinks import FileSink, Results, StdoutSink, format_complex, same_file
from .sources import Source, describe_bad_field, open_source

__all__ = ["main", "format_complex"]

EXIT_BAD_INPUT = 1
EXIT_USAGE = 2
EXIT_BROKEN_PIPE = 128 + signal.SIGPIPE
# Signals that end a run like Ctrl-C does: the output is discarded, and the status is 128 + the signal.
_STOPPING_SIGNALS = (signal.SIGTERM, signal.SIGHUP)


class Stopped(BaseException):
    """A stopping signal arrived (raised by its handler, so that every cleanup runs as for Ctrl-C)."""

    def __init__(self, signal_number: int):
        super().__init__(signal_number)
        self.signal_number = signal_number


def _raise_stopped(signal_number: int, frame: Optional[FrameType]) -> None:
    raise Stopped(signal_number)


# ------------------------------------------------------------------------------------------------ solving


def _solver(options: argparse.Namespace) -> Callable[[NDArray[Any]], Results]:
    """The chosen method as a function of a 2-D array of rows, giving its arrays by name."""
    if options.method == "poly_solve":

        def solve(rows: NDArray[Any]) -> Results:
            roots, counts = quorix_array.poly_solve(rows, options.refine, options.reverse, threads=options.threads)
            return {"roots": roots, "counts": np.asarray(counts)}

        return solve
    if options.radii:

        def solve(rows: NDArray[Any]) -> Results:
            roots, radii = quorix_array.roots(
                rows, threads=options.threads, return_radii=True, multiplicity=options.multiplicity, rtol=options.rtol
            )
            return {"roots": roots, "counts": _degrees(rows), "radii": radii}
    else:

        def solve(rows: NDArray[Any]) -> Results:
            # roots finds every root: a row's count is its degree.
            found = quorix_array.roots(
                rows, threads=options.threads, multiplicity=options.multiplicity, rtol=options.rtol
            )
            return {"roots": found, "counts": _degrees(rows)}

    return solve


def _refuse_complex_for_poly_solve(options: argparse.Namespace, dtype: np.dtype, where: str) -> None:
    """Complex coefficients are for --method roots: refused before anything is solved or written."""
    if options.method == "poly_solve" and dtype.kind == "c":
        raise InputError(
            f"{where} holds complex coefficients: --method poly_solve runs quorix's search, which is for real "
            "ones; --method roots (the default) takes complex coefficients"
        )


def _degrees(rows: NDArray[Any]) -> NDArray[np.int64]:
    """Each row's degree once its exact-zero leading coefficients are dropped (0 for a row of zeros)."""
    nonzero = rows != 0
    return np.where(nonzero.any(axis=1), rows.shape[1] - 1 - nonzero.argmax(axis=1), 0)


def _coefficient_row(texts: List[str]) -> NDArray[Any]:
    """The polynomial of the arguments, by the grammar of a line of a file: separate numbers, or one
    comma-separated argument; complex128 when a number may be complex, as in a file."""
    line = os.fsencode(" ".join(texts))
    _, _, polynomials, width, is_complex = _core.scan_text(line, True, 1)
    if polynomials != 1:
        raise UsageError("give the coefficients of one polynomial, highest power first, or --input and --output")
    rows: NDArray[Any] = np.empty((1, width), dtype=np.complex128 if is_complex else np.float64)
    _, _, _, error = _core.parse_text(line, True, 1, rows)
    if error is not None:
        problem, _ = describe_bad_field(line, error)
        if error[1] == "not_finite":
            raise InputError(f"argument COEFFICIENT: {problem}")
        raise UsageError(f"argument COEFFICIENT: {problem}")
    return rows


def _solve_arguments(options: argparse.Namespace) -> None:
    if sys.stdout is None:
        raise InputError("standard output is closed: nowhere to write the roots")
    rows = _coefficient_row(options.coefficients)
    try:
        _refuse_complex_for_poly_solve(options, rows.dtype, "argument COEFFICIENT")
    except InputError as error:
        raise UsageError(str(error)) from None
    results = _solver(options)(rows)
    degree = int(_degrees(rows)[0])
    found = int(results["counts"][0])
    lines = []
    for k in range(found):
        line = format_complex(results["roots"][0, k])
        if "radii" in results:
            line += f"  {float(results['radii'][0, k])!r}"
        lines.append(line)
    if not rows.any():
        lines.append("0 roots of the zero polynomial (every number is a root)")
    else:
        summary = f"{found} root{'' if found == 1 else 's'} of a polynomial of degree {degree}"
        if found < degree:
            summary += f" ({degree - found} not found)"
        lines.append(summary)
    sys.stdout.write("\n".join(lines) + "\n")
    sys.stdout.flush()


# ---------------------------------------------------------------------------------------------- file mode


def _solve_file(options: argparse.Namespace) -> None:
    if options.output != STANDARD_STREAM and same_file(options.input, options.output):
        raise UsageError(f"--output {options.output} is the input file: it would be overwritten; nothing done")
    threads = _validate.thread_count(options.threads)
    if options.output == STANDARD_STREAM:
        scratch = tempfile.gettempdir()
    else:
        scratch = os.path.dirname(os.path.realpath(options.output))
        if not os.path.isdir(scratch):
            raise InputError(
                f"--output {options.output}: the folder {os.path.dirname(options.output)!r} does not exist"
            )
    started = time.monotonic()
    show = (sys.stderr is not None and sys.stderr.isatty()) if options.progress is None else options.progress
    progress = Progress(sys.stderr, show)
    try:
        source = open_source(options.input, scratch, options.chunk_rows, threads, progress)
        try:
            short = _solve_rows(source, options, threads, progress)
        finally:
            source.close()
    except BaseException:
        progress.abandon()
        raise
    progress.close(f"{PROGRAM}: {source.rows:,} polynomials in {time.monotonic() - started:.1f} s: {options.output}")
    if short:
        _say(
            f"{PROGRAM}: {short:,} of {source.rows:,} polynomials have fewer roots than their degree "
            "(nan+nanj in the places of the missing ones)"
        )


def _solve_rows(source: Source, options: argparse.Namespace, threads: int, progress: Progress) -> int:
    """Every chunk of `source` solved and written, the output committed; the number of polynomials with
    fewer roots than their degree."""
    _refuse_complex_for_poly_solve(options, source.dtype, source.name)
    solve = _solver(options)
    names = ["roots", "counts", "radii"] if options.radii else ["roots", "counts"]
    progress.solving(source.rows)
    kind = output_kind(options.output)
    assert kind is not None
    try:
        sink = (
            StdoutSink(threads)
            if options.output == STANDARD_STREAM
            else FileSink(options.output, kind, names, source.rows, source.width, threads)
        )
    except OSError as error:
        raise InputError(f"--output {options.output}: {error.strerror or error}") from None
    done = short = 0
    try:
        for rows in source.chunks():
            results = solve(rows)
            sink.write(results)
            short += int(np.count_nonzero(results["counts"] < _degrees(rows)))  # none with roots
            done += len(rows)
            progress.update(done)
        sink.commit()
    except BaseException as error:
        sink.discard()
        if isinstance(error, OSError) and not isinstance(error, BrokenPipeError):
            raise InputError(f"--output {options.output}: {error.strerror or error}") from None
        raise
    return short


# ------------------------------------------------------------------------------------------------- main


def _say(message: str) -> None:
    """A line on standard error, if there is one to write to."""
    if sys.stderr is None:
        return
    try:
        print(message, file=sys.stderr, flush=True)
    except (OSError, ValueError):
        pass


def _quiet_stdout() -> None:
    """After a broken pipe: standard output to /dev/null, so that the interpreter's last flush is quiet."""
    try:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        os.close(devnull)
    except (OSError, ValueError, AttributeError):
        pass


def main(argv: Optional[Sequence[str]] = None) -> int:
    try:
        options = parse_arguments(sys.argv[1:] if argv is None else list(argv))
    except SystemExit as done:  # argparse's usage errors (status 2) and --help (0)
        return done.code if isinstance(done.code, int) else EXIT_USAGE
    previous = {number: signal.signal(number, _raise_stopped) for number in _STOPPING_SIGNALS}
    nothing_written = "" if options.output == STANDARD_STREAM else "; nothing written"
    try:
        if options.input is None:
            _solve_arguments(options)
        else:
            _solve_file(options)
    except UsageError as error:
        _say(f"{PROGRAM}: {error}")
        return EXIT_USAGE
    except InputError as error:
        _say(f"{PROGRAM}: {error}")
        return EXIT_BAD_INPUT
    except BrokenPipeError:
        _quiet_stdout()
        return EXIT_BROKEN_PIPE
    except OSError as error:  # standard output full or gone, in a single solve
        _say(f"{PROGRAM}: standard output: {error.strerror or error}")
        return EXIT_BAD_INPUT
    except KeyboardInterrupt:
        _say(f"{PROGRAM}: interrupted{nothing_written}")
        return 128 + signal.SIGINT
    except Stopped as stopped:
        _say(f"{PROGRAM}: stopped by {signal.Signals(stopped.signal_number).name}{nothing_written}")
        return 128 + stopped.signal_number
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
    return 0
