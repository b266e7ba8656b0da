"""quorix-roots: the roots of one polynomial typed on the command line, or of every polynomial in a file.

    quorix-roots 1 0 -3 2                              # x^3 - 3x + 2, highest power first
    quorix-roots 1 -1e-3 --method poly_solve --refine
    quorix-roots --input polys.csv --output roots.npy  # one polynomial a line; every core, bounded memory

A text file is read twice. The first pass counts the polynomials and finds the longest line, since shorter
lines are left-padded with zeros to its width and the output's shape must be known before a root is
written; standard input is first copied to an unnamed temporary file beside the output for that. The
second pass hands blocks of lines to worker processes, which parse them, and solves the parsed blocks in
order, on every core, as they come back; a .npy file is read a chunk of rows at a time. Each chunk's
results go to a temporary file beside the output (CSV text formatted by the workers too), renamed into
place only once everything is written: an error or Ctrl-C leaves no output behind.

Exit status: 0 done, 1 bad input (a bad line, an unreadable file), 2 wrong arguments, 130 Ctrl-C.
"""
from __future__ import annotations

import argparse
import collections
import contextlib
import itertools
import multiprocessing
import multiprocessing.pool
import os
import pathlib
import secrets
import shutil
import signal
import sys
import tempfile
import time
import zipfile
from typing import IO, Any, Callable, Dict, Generator, List, Optional, Sequence, Tuple

import numpy as np
from numpy.typing import NDArray

import quorix_array

PROGRAM = "quorix-roots"
EXIT_BAD_INPUT = 1
EXIT_INTERRUPTED = 130  # 128 + SIGINT, as shells report it

# Rows per chunk: large enough that every core has work between two chunks, small enough for the progress
# bar to move. A chunk of a .npy file also holds at most this many coefficients, so that wide rows keep
# memory bounded too.
CHUNK_ROWS = 2**16
CHUNK_COEFFICIENTS = 2**22

METHODS = ("roots", "poly_solve")
# Every root with its certificate; poly_solve is PolySolver's search, bit for bit, short counts included.
DEFAULT_METHOD = "roots"

Results = Dict[str, NDArray[Any]]


class InputError(Exception):
    """Input that cannot be solved: reported in one line, exit status 1, nothing written."""


# ---------------------------------------------------------------------------------------------- arguments

# Options that take a value: the value stays with its option even when it reads as a number.
_VALUE_OPTIONS = ("--method", "--input", "--output", "--threads", "--chunk-rows")


def _positive_int(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a positive integer, got {text!r}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"expected a positive integer, got {value}")
    return value


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog=PROGRAM, allow_abbrev=False,  # the coefficient pre-pass knows the options by their full names
        description="Find the complex roots of real polynomials, highest power first: one polynomial given "
                    "as arguments (negative numbers need no --), or a file of them (--input, --output).",
        epilog="Exit status: 0 done, 1 bad input, 2 wrong arguments, 130 interrupted (Ctrl-C).")
    parser.add_argument("coefficients", nargs="*", type=float, metavar="COEFFICIENT",
                        help="one polynomial, highest power first: 1 0 -3 2 is x^3 - 3x + 2")
    parser.add_argument("--method", choices=METHODS, default=None,
                        help=f"roots: every root with a certified radius; poly_solve: PolySolver's search, which "
                             f"may find fewer roots than the degree (default: {DEFAULT_METHOD})")
    parser.add_argument("--refine", action="store_true", help="poly_solve: polish each root with Newton steps")
    parser.add_argument("--reverse", action="store_true",
                        help="poly_solve: refine once more, largest root first")
    parser.add_argument("--radii", action="store_true",
                        help="roots: print the certified radius beside each root (file mode: into an .npz)")
    files = parser.add_argument_group("file mode")
    files.add_argument("--input", metavar="F",
                       help=".npy (2-D float array), .csv or .txt (one polynomial a line, comma or whitespace "
                            "separated, # comments, shorter lines left-padded with zeros), or - for standard "
                            "input (text)")
    files.add_argument("--output", metavar="G",
                       help=".npy (roots), .npz (roots and counts, and radii with --radii) or .csv "
                            "(one line of roots per polynomial, as Python writes complex numbers)")
    files.add_argument("--progress", action=argparse.BooleanOptionalAction, default=None,
                       help="a progress bar on standard error (default: only when it is a terminal)")
    files.add_argument("--threads", type=_positive_int, default=None,
                       help="threads to solve on (default: every core this process may use)")
    files.add_argument("--chunk-rows", type=_positive_int, default=CHUNK_ROWS, metavar="N",
                       help=f"polynomials solved at a time (default: {CHUNK_ROWS})")
    return parser


def _is_number(text: str) -> bool:
    try:
        float(text)
    except ValueError:
        return False
    return True


def _parse_arguments(argv: Sequence[str]) -> argparse.Namespace:
    """The options, with every argument that reads as a number taken as a coefficient wherever it stands:
    argparse alone takes "-1e-3" for an unknown option."""
    parser = _parser()
    numbers: List[float] = []
    rest: List[str] = []
    arguments = iter(argv)
    for argument in arguments:
        if argument == "--":
            rest += [argument, *arguments]
        elif argument in _VALUE_OPTIONS:
            rest += [argument, *itertools.islice(arguments, 1)]
        elif _is_number(argument):
            numbers.append(float(argument))
        else:
            rest.append(argument)
    options = parser.parse_args(rest)
    options.coefficients = numbers + options.coefficients

    if options.method is None:
        options.method = DEFAULT_METHOD
    if options.method == "roots" and (options.refine or options.reverse):
        parser.error("--refine and --reverse belong to --method poly_solve")
    if options.method == "poly_solve" and options.radii:
        parser.error("--radii belongs to --method roots")
    if options.input is None:
        if options.output is not None:
            parser.error("--output needs --input")
        if not options.coefficients:
            parser.error("give the coefficients of a polynomial, highest power first, or --input and --output")
    else:
        if options.coefficients:
            parser.error("give coefficients or --input, not both")
        if options.output is None:
            parser.error("--input needs --output (a .npy, .npz or .csv file)")
        kind = _output_kind(options.output)
        if kind is None:
            parser.error(f"--output must end in .npy, .npz or .csv; got {options.output!r}")
        if options.radii and kind != ".npz":
            parser.error("--radii: the radii are written to an .npz output only")
        if _input_kind(options.input) is None:
            parser.error(f"--input must be a .npy, .csv or .txt file, or - for standard input; got {options.input!r}")
    return options


def _output_kind(path: str) -> Optional[str]:
    suffix = pathlib.Path(path).suffix.lower()
    return suffix if suffix in (".npy", ".npz", ".csv") else None


def _input_kind(path: str) -> Optional[str]:
    if path == "-":
        return "text"
    suffix = pathlib.Path(path).suffix.lower()
    return {".npy": "npy", ".csv": "text", ".txt": "text"}.get(suffix)


# ------------------------------------------------------------------------------------------------ solving

def _solver(options: argparse.Namespace) -> Callable[[NDArray[np.float64]], Results]:
    """The chosen method as a function of a 2-D array of rows, giving its arrays by name."""
    if options.method == "poly_solve":
        def solve(rows: NDArray[np.float64]) -> Results:
            roots, counts = quorix_array.poly_solve(rows, options.refine, options.reverse, threads=options.threads)
            return {"roots": roots, "counts": np.asarray(counts)}
        return solve
    if options.radii:
        def solve(rows: NDArray[np.float64]) -> Results:
            roots, radii = quorix_array.roots(rows, threads=options.threads, return_radii=True)
            return {"roots": roots, "counts": _degrees(rows), "radii": radii}
    else:
        def solve(rows: NDArray[np.float64]) -> Results:
            # roots finds every root: a row's count is its degree.
            return {"roots": quorix_array.roots(rows, threads=options.threads), "counts": _degrees(rows)}
    return solve


def _degrees(rows: NDArray[np.float64]) -> NDArray[np.int64]:
    """Each row's degree once its exact-zero leading coefficients are dropped (0 for a row of zeros)."""
    nonzero = rows != 0
    return np.where(nonzero.any(axis=1), rows.shape[1] - 1 - nonzero.argmax(axis=1), 0)


def format_complex(value: complex) -> str:
    """`value` as Python writes a complex number, without the parentheses and always with both parts:
    "1+0j", "-0.5-0.8660254037844386j", "0+1j", "nan+nanj"."""
    text = repr(complex(value))
    if text.startswith("("):
        return text[1:-1]
    # Python leaves out a real part of +0.0 ("1j", "-2j", "nanj").
    return ("0" if text.startswith("-") else "0+") + text


def _solve_arguments(options: argparse.Namespace) -> None:
    rows = np.array([options.coefficients], dtype=np.float64)
    bad = ~np.isfinite(rows[0])
    if bad.any():
        position = int(np.argmax(bad))
        raise InputError(f"coefficient {position + 1} is {rows[0, position]}: coefficients must be finite numbers")
    results = _solver(options)(rows)
    degree = int(_degrees(rows)[0])
    found = int(results["counts"][0])
    for k in range(found):
        line = format_complex(results["roots"][0, k])
        if "radii" in results:
            line += f"  {float(results['radii'][0, k])!r}"
        print(line)
    if not rows.any():
        print("0 roots of the zero polynomial (every number is a root)")
        return
    summary = f"{found} root{'' if found == 1 else 's'} of a polynomial of degree {degree}"
    if found < degree:
        summary += f" ({degree - found} not found)"
    print(summary)


# ------------------------------------------------------------------------------------------------- inputs

# A block of text parsed at once: at most this many bytes (and --chunk-rows lines), so that the memory of a
# block does not grow with the length of its lines.
BLOCK_BYTES = 2**22
# Worker processes that parse text and format CSV while the main process solves: parsing a number, or
# writing a root, takes about as long as a thread takes to solve a degree-6 polynomial, so doing either on
# one core would hold every other one back. Each holds a Python with numpy (some 30 MB) and a block; more
# than this would spend memory for little.
WORKER_PROCESSES = 8
_BOM = b"\xef\xbb\xbf"


def _fields(line: bytes) -> List[bytes]:
    """The numbers of one line, blanks around them kept (float() ignores them): none for a blank or comment
    line."""
    if b"#" in line:
        line = line.partition(b"#")[0]
    return line.split(b",") if b"," in line else line.split()


def _width(line: bytes) -> int:
    """len(_fields(line)), quicker: the first pass needs only the count."""
    if b"#" in line:
        line = line.partition(b"#")[0]
    return line.count(b",") + 1 if b"," in line else len(line.split())


def _lines(data: bytes) -> List[bytes]:
    lines = data.split(b"\n")
    if data.endswith(b"\n"):
        lines.pop()
    return lines


def _bad_line(name: str, number: int, line: bytes, problem: str) -> InputError:
    text = line.decode("utf-8", "replace").rstrip("\r")
    return InputError(f"{name}, line {number}: {problem}: {text!r}")


def parse_block(data: bytes, first_line: int, width: int, name: str) -> NDArray[np.float64]:
    """The polynomials of a block of whole lines of text, one a row, left-padded with zeros to `width`
    columns. Runs in a parsing process; `first_line` (the number of the block's first line) and `name` (of
    the input) serve the error message."""
    if first_line == 1 and data.startswith(_BOM):
        data = data[len(_BOM):]
    lines = _lines(data)
    fields = [_fields(line) for line in lines]
    kept = [index for index, row in enumerate(fields) if row]
    fields = [fields[index] for index in kept]
    lengths = np.array([len(row) for row in fields], dtype=np.intp)
    flat = list(itertools.chain.from_iterable(fields))
    try:
        values = np.fromiter(map(float, flat), dtype=np.float64, count=len(flat))
    except ValueError:
        for index, numbers in zip(kept, fields):
            for number in numbers:
                try:
                    float(number)
                except ValueError:
                    text = number.strip().decode("utf-8", "replace")
                    problem = f"{text!r} is not a number" if text else "an empty field"
                    raise _bad_line(name, first_line + index, lines[index], problem) from None
        raise
    finite = np.isfinite(values)
    if not finite.all():
        row = int(np.searchsorted(np.cumsum(lengths), np.argmin(finite), side="right"))
        value = next(field.strip().decode() for field in fields[row] if not np.isfinite(float(field)))
        raise _bad_line(name, first_line + kept[row], lines[kept[row]], f"coefficients must be finite, got {value!r}")
    rows = np.zeros((len(fields), width))
    if (lengths == width).all():
        rows[:] = values.reshape(rows.shape)
    else:
        row_of = np.repeat(np.arange(len(fields)), lengths)
        first = np.cumsum(lengths) - lengths  # index in `values` of each row's first coefficient
        rows[row_of, np.arange(values.size) - first[row_of] + (width - lengths)[row_of]] = values
    return rows


def _ignore_interrupts() -> None:
    # Ctrl-C reaches the whole process group; the main process alone answers it and stops the workers.
    signal.signal(signal.SIGINT, signal.SIG_IGN)


class _Done:
    """A result computed at once, with the interface of a pool's pending result."""

    def __init__(self, value: Any):
        self.value = value

    def get(self) -> Any:
        return self.value


class Workers:
    """Worker processes for the parsing and formatting, shared by input and output, started only for an
    input of more than one chunk (a small file is quicker done than processes are started); otherwise the
    work runs at once in this process. Results are taken in the order of submission, at most `ahead`
    pending on each side, so that memory holds a bounded number of blocks."""

    def __init__(self, chunks: int):
        count = min(WORKER_PROCESSES, len(os.sched_getaffinity(0)), chunks)
        self.pool = (multiprocessing.get_context("spawn").Pool(count, initializer=_ignore_interrupts)
                     if chunks > 1 else None)
        self.ahead = 2 * count if self.pool else 0

    def submit(self, function: Callable[..., Any], *arguments: Any) -> Any:
        if self.pool is None:
            return _Done(function(*arguments))
        return self.pool.apply_async(function, arguments)

    def finish(self) -> None:
        """Waits for the workers to end, once every result is taken."""
        if self.pool is not None:
            self.pool.close()
            self.pool.join()

    def stop(self) -> None:
        """Ends the workers at once (after an error or Ctrl-C, whatever they were doing)."""
        if self.pool is not None:
            self.pool.terminate()


class TextInput:
    """Polynomials one a line in a seekable file (standard input is copied to one first). The first pass
    counts the polynomials, finds the longest line, and cuts the file into blocks of whole lines; the second
    parses the blocks in processes, in order, a few ahead of the solve."""

    def __init__(self, binary: IO[bytes], name: str, chunk_rows: int, progress: Progress):
        self.binary, self.name = binary, name
        try:
            self.rows, self.width, self.blocks = self._scan(chunk_rows, progress)
            self.chunk_count = len(self.blocks)
        except BaseException:
            binary.close()
            raise

    def _scan(self, chunk_rows: int, progress: Progress) -> Tuple[int, int, List[Tuple[int, int, int]]]:
        rows = width = 0
        blocks: List[Tuple[int, int, int]] = []  # (offset, bytes, number of the first line)
        offset, line_number = 0, 1
        self.binary.seek(0)
        while True:
            data = self.binary.read(BLOCK_BYTES)
            if not data:
                return rows, width, blocks
            if not data.endswith(b"\n"):
                data += self.binary.readline()
            lines = _lines(data)
            widths = [_width(line) for line in lines]
            if offset == 0 and data.startswith(_BOM):  # not a field; parse_block drops it too
                widths[0] = _width(lines[0][len(_BOM):])
            rows += len(widths) - widths.count(0)
            width = max(width, *widths)
            for start in range(0, len(lines), chunk_rows):
                part = lines[start:start + chunk_rows]
                size = sum(map(len, part)) + len(part)  # with their newlines (one more than the file holds
                blocks.append((offset, size, line_number))  # when its last line has none: a read stops there)
                offset += size
                line_number += len(part)
            progress.scanned(line_number - 1)

    def chunks(self, workers: Workers) -> Generator[NDArray[np.float64], None, None]:
        """The rows, a block at a time, each left-padded with zeros to the width of the longest line."""
        pending: collections.deque[Any] = collections.deque()
        for offset, size, first_line in self.blocks:
            self.binary.seek(offset)
            pending.append(workers.submit(parse_block, self.binary.read(size), first_line, self.width, self.name))
            if len(pending) > workers.ahead:
                yield pending.popleft().get()
        while pending:
            yield pending.popleft().get()

    def close(self) -> None:
        self.binary.close()


class NpyInput:
    """A 2-D array of a real dtype in a .npy file, read a chunk at a time."""

    def __init__(self, path: str, chunk_rows: int):
        self.name = path
        try:
            with open(path, "rb") as file:
                magic = file.read(len(np.lib.format.MAGIC_PREFIX))
            if magic != np.lib.format.MAGIC_PREFIX:
                raise InputError(f"--input {path}: not a .npy file (numpy.save writes them)")
            # A memory map reads the header and checks the file's length without reading the rows.
            array = np.load(path, mmap_mode="r", allow_pickle=False)
        except OSError as error:
            raise InputError(f"--input {path}: {error.strerror or error}") from None
        except ValueError as error:
            raise InputError(f"--input {path}: not an array of numbers in .npy format ({error})") from None
        if array.dtype.kind not in "biuf":
            raise InputError(f"--input {path}: expected real numbers (a bool, integer or floating dtype), "
                             f"got dtype {array.dtype}")
        if array.ndim != 2:
            raise InputError(f"--input {path}: expected a 2-D array, one polynomial a row; got shape {array.shape}")
        if array.shape[1] == 0:
            raise InputError(f"--input {path}: expected at least one column (the constant term); got shape "
                             f"{array.shape}")
        self.rows, self.width = array.shape
        self.chunk_rows = min(chunk_rows, max(1, CHUNK_COEFFICIENTS // self.width))
        self.chunk_count = -(-self.rows // self.chunk_rows)
        # Rows in C order are read with plain reads, so that memory holds one chunk, not every page the map
        # touched; an array stored in Fortran order (column after column) is sliced from the map.
        self.dtype, self.offset = array.dtype, getattr(array, "offset", 0)
        self.by_columns = array if self.rows > 1 and self.width > 1 and not array.flags.c_contiguous else None
        self.file = open(path, "rb")

    def chunks(self, workers: Workers) -> Generator[NDArray[np.float64], None, None]:
        self.file.seek(self.offset)
        for start in range(0, self.rows, self.chunk_rows):
            count = min(self.chunk_rows, self.rows - start)
            if self.by_columns is not None:
                block = np.array(self.by_columns[start:start + count])
            else:
                block = np.fromfile(self.file, dtype=self.dtype, count=count * self.width).reshape(count, self.width)
            rows = block.astype(np.float64)
            finite = np.isfinite(rows).all(axis=1)
            if not finite.all():
                row = int(np.argmin(finite))
                value = rows[row][~np.isfinite(rows[row])][0]
                raise InputError(f"--input {self.name}: coefficients must be finite; row {start + row} "
                                 f"(counting from 0) holds {value}")
            yield rows

    def close(self) -> None:
        self.file.close()


def _open_input(path: str, folder: pathlib.Path, chunk_rows: int, progress: Progress) -> TextInput | NpyInput:
    if _input_kind(path) == "npy":
        return NpyInput(path, chunk_rows)
    if path == "-":
        # The rows' count and width are needed before solving: keep a copy that can be read twice. Unnamed,
        # so that it goes away with the process however that ends.
        copy = tempfile.TemporaryFile(dir=folder)
        shutil.copyfileobj(sys.stdin.buffer, copy, 2**20)
        return TextInput(copy, "--input - (standard input)", chunk_rows, progress)
    try:
        binary = open(path, "rb")
    except OSError as error:
        raise InputError(f"--input {path}: {error.strerror or error}") from None
    return TextInput(binary, f"--input {path}", chunk_rows, progress)


# ------------------------------------------------------------------------------------------------ outputs

class _NpyWriter:
    """An array in .npy format whose shape is known before its rows, written a block of rows at a time."""

    def __init__(self, file: IO[bytes], shape: Tuple[int, ...], dtype: np.dtype):
        self.file, self.dtype = file, np.dtype(dtype)
        np.lib.format.write_array_header_1_0(
            file, {"descr": np.lib.format.dtype_to_descr(self.dtype), "fortran_order": False, "shape": shape})

    def write(self, block: NDArray[Any]) -> None:
        self.file.write(np.ascontiguousarray(block, dtype=self.dtype).data)


def csv_lines(roots: NDArray[np.complex128]) -> bytes:
    """Rows of roots as lines of CSV text. Runs in a worker process for a big output."""
    return "".join(",".join(map(format_complex, row)) + "\n" for row in roots.tolist()).encode()


class _Output:
    """The output file, written under a temporary name in its own folder and renamed into place only by
    `commit`: until then, and after any error, nothing exists at the output's path."""

    DTYPES = {"roots": np.complex128, "counts": np.int64, "radii": np.float64}

    def __init__(self, path: str, names: Sequence[str], rows: int, width: int, workers: Workers):
        self.path, self.workers = pathlib.Path(path), workers
        self.pending: collections.deque[Any] = collections.deque()  # CSV text being formatted
        self.kind = _output_kind(path)
        self.names = list(names) if self.kind == ".npz" else ["roots"]
        self.temporary = self.path.with_name(f".{self.path.name}.{os.getpid()}-{secrets.token_hex(4)}.tmp")
        # Created with the usual permissions (0o666 less the umask), as a plain open would give the output.
        descriptor = os.open(self.temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
        self.file = os.fdopen(descriptor, "wb")
        self.parts: Dict[str, IO[bytes]] = {}
        self.writers: Dict[str, _NpyWriter] = {}
        if self.kind == ".csv":
            return
        for name in self.names:
            shape = (rows,) if name == "counts" else (rows, max(width - 1, 0))
            # An .npz is a zip of .npy files written one after another: each array goes first to an unnamed
            # temporary file, and into the zip at the end.
            part = self.file if self.kind == ".npy" else tempfile.TemporaryFile(dir=self.path.parent)
            self.parts[name] = part
            self.writers[name] = _NpyWriter(part, shape, np.dtype(self.DTYPES[name]))

    def write(self, results: Results) -> None:
        if self.kind == ".csv":
            self.pending.append(self.workers.submit(csv_lines, results["roots"]))
            if len(self.pending) > self.workers.ahead:
                self.file.write(self.pending.popleft().get())
            return
        for name, writer in self.writers.items():
            writer.write(results[name])

    def flush(self) -> None:
        """Writes the CSV text still being formatted."""
        while self.pending:
            self.file.write(self.pending.popleft().get())

    def commit(self) -> None:
        if self.kind == ".npz":
            with zipfile.ZipFile(self.file, "w", zipfile.ZIP_STORED, allowZip64=True) as archive:
                for name, part in self.parts.items():
                    part.seek(0)
                    with archive.open(f"{name}.npy", "w", force_zip64=True) as member:
                        shutil.copyfileobj(part, member, 2**20)
        self.file.close()
        os.replace(self.temporary, self.path)

    def discard(self) -> None:
        self.file.close()
        self.temporary.unlink(missing_ok=True)

    def close_parts(self) -> None:
        for part in self.parts.values():
            if part is not self.file:
                part.close()


# ----------------------------------------------------------------------------------------------- progress

class Progress:
    """A one-line progress bar on standard error: rows done, the rate, and the time left; before it, while
    the first pass reads a text file, the lines read so far."""

    def __init__(self, stream: IO[str], enabled: bool):
        self.stream, self.enabled = stream, enabled
        self.total = 0
        self.start = time.monotonic()
        self.shown = False

    def _show(self, text: str) -> None:
        if self.enabled:
            self.shown = True  # first: a Ctrl-C during the write still ends the line
            self.stream.write(text)
            self.stream.flush()

    def scanned(self, lines: int) -> None:
        self._show(f"\rcounting the polynomials: {lines:,} lines read ")

    def solving(self, total: int) -> None:
        self.total, self.start = total, time.monotonic()

    def update(self, done: int) -> None:
        elapsed = max(time.monotonic() - self.start, 1e-9)
        rate = done / elapsed
        fraction = done / self.total if self.total else 1.0
        filled = int(fraction * 24)
        left = (self.total - done) / rate if rate > 0 else 0.0
        self._show(f"\r[{'#' * filled}{'.' * (24 - filled)}] {done:,}/{self.total:,} polynomials "
                   f"{fraction:4.0%}  {rate:,.0f}/s  {_duration(left)} left ")

    def close(self, summary: str) -> None:
        if self.enabled:
            self.stream.write(("\n" if self.shown else "") + summary + "\n")
            self.stream.flush()

    def abandon(self) -> None:
        if self.shown:
            self.stream.write("\n")
            self.stream.flush()


def _duration(seconds: float) -> str:
    minutes, seconds = divmod(int(round(seconds)), 60)
    hours, minutes = divmod(minutes, 60)
    return f"{hours}:{minutes:02d}:{seconds:02d}" if hours else f"{minutes}:{seconds:02d}"


# ---------------------------------------------------------------------------------------------- file mode

def _solve_file(options: argparse.Namespace) -> None:
    folder = pathlib.Path(options.output).parent
    if not folder.is_dir():
        raise InputError(f"--output {options.output}: the folder {str(folder)!r} does not exist")
    started = time.monotonic()
    show = sys.stderr.isatty() if options.progress is None else options.progress
    progress = Progress(sys.stderr, show)
    try:
        source = _open_input(options.input, folder, options.chunk_rows, progress)
    except BaseException:
        progress.abandon()
        raise
    try:
        _solve_rows(source, options, progress, started)
    finally:
        source.close()


def _solve_into(output: _Output, source: TextInput | NpyInput, solve: Callable[[NDArray[np.float64]], Results],
                workers: Workers, progress: Progress) -> int:
    """Every chunk of `source` solved and written to `output`, which is then committed; the number of
    polynomials with fewer roots than their degree."""
    done = short = 0
    try:
        with contextlib.closing(source.chunks(workers)) as chunks:
            for rows in chunks:
                if len(rows) == 0:  # a block of blank and comment lines
                    continue
                results = solve(rows)
                output.write(results)
                short += int(np.count_nonzero(results["counts"] < _degrees(rows)))  # none with roots
                done += len(rows)
                progress.update(done)
        output.flush()
        workers.finish()  # before the output appears: Ctrl-C from here on would find it complete
        output.commit()
    except BaseException as error:
        output.discard()
        progress.abandon()
        if isinstance(error, OSError):
            raise InputError(f"--output {output.path}: {error.strerror or error}") from None
        raise
    finally:
        output.close_parts()
    return short


def _solve_rows(source: TextInput | NpyInput, options: argparse.Namespace, progress: Progress, started: float) -> None:
    solve = _solver(options)
    names = ["roots", "counts", "radii"] if options.radii else ["roots", "counts"]
    progress.solving(source.rows)
    # Workers only where there is text to parse or to write.
    text = isinstance(source, TextInput) or _output_kind(options.output) == ".csv"
    workers = Workers(source.chunk_count if text else 1)
    try:
        try:
            output = _Output(options.output, names, source.rows, source.width, workers)
        except OSError as error:
            raise InputError(f"--output {options.output}: {error.strerror or error}") from None
        short = _solve_into(output, source, solve, workers, progress)
    finally:
        workers.stop()
    progress.close(f"{PROGRAM}: {source.rows:,} polynomials in {time.monotonic() - started:.1f} s: {options.output}")
    if short:
        print(f"{PROGRAM}: {short:,} of {source.rows:,} polynomials have fewer roots than their degree "
              "(nan+nanj in the places of the missing ones)", file=sys.stderr)


def main(argv: Optional[Sequence[str]] = None) -> int:
    try:
        options = _parse_arguments(sys.argv[1:] if argv is None else list(argv))
    except SystemExit as done:  # argparse's usage errors (status 2) and --help (0)
        return done.code if isinstance(done.code, int) else 2
    try:
        if options.input is None:
            _solve_arguments(options)
        else:
            _solve_file(options)
    except InputError as error:
        print(f"{PROGRAM}: {error}", file=sys.stderr)
        return EXIT_BAD_INPUT
    except KeyboardInterrupt:
        print(f"{PROGRAM}: interrupted; nothing written", file=sys.stderr)
        return EXIT_INTERRUPTED
    return 0


if __name__ == "__main__":
    sys.exit(main())
