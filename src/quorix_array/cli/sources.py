"""Where the polynomials come from: text (a file, or standard input copied to an unnamed file) parsed by the
extension's number grammar, or an .npy file read by plain reads. Either yields chunks of rows of one width
and one dtype (float64, or complex128 for complex coefficients) that hold at most CHUNK_COEFFICIENTS
coefficients, so memory stays bounded whatever the shape."""

from __future__ import annotations

import os
import shutil
import sys
import tempfile
from typing import IO, Any, Generator, Iterator, Tuple, Union

import numpy as np
from numpy.typing import NDArray

from quorix_array import _core

from .arguments import input_kind
from .checks import InputError, check_rows
from .progress import Progress

# A chunk holds at most this many coefficients (and at most --chunk-rows rows): a file of wide rows is
# solved a few rows at a time, one of short rows many at a time.
CHUNK_COEFFICIENTS = 2**21
# Text is read in blocks of this many bytes; a block grows only to hold one line longer than it.
BLOCK_BYTES = 2**23
_BOM = b"\xef\xbb\xbf"


def rows_per_chunk(width: int, chunk_rows: int) -> int:
    return min(chunk_rows, max(1, CHUNK_COEFFICIENTS // max(width, 1)))


def _problem(status: str, field: bytes) -> str:
    text = field.strip().decode("utf-8", "replace")
    return {
        "empty": "an empty field",
        "not_a_number": f"{text!r} is not a number",
        "not_finite": f"coefficients must be finite, got {text!r}",
        "too_wide": "more numbers than when the file was first read: it changed during the run",
    }[status]


# A bad line is quoted up to this many characters.
QUOTED_LINE = 200


def describe_bad_field(data: bytes, error: Tuple[int, str, int, int, int, int]) -> Tuple[str, str]:
    """The problem and the line's text (shortened) of a bad line that _core.parse_text reported in `data`."""
    _, status, line_begin, line_end, field_begin, field_end = error
    line = data[line_begin:line_end].decode("utf-8", "replace")
    if len(line) > QUOTED_LINE:
        line = line[: QUOTED_LINE - 3] + "..."
    return _problem(status, data[field_begin:field_end]), line


def _blocks(binary: IO[bytes]) -> Generator[Tuple[bytes, bool], int, None]:
    """The file from its start in blocks, each with whether it is the last; the caller sends back how many
    bytes of each it used, and the rest starts the next block."""
    binary.seek(0)
    pending = b""
    first = True
    while True:
        try:
            piece = binary.read(BLOCK_BYTES)
        except OSError as error:
            raise InputError(f"reading failed: {error.strerror or error}") from None
        data = pending + piece
        if first and (len(data) >= len(_BOM) or not piece):
            first = False
            if data.startswith(_BOM):  # not a field
                data = data[len(_BOM) :]
        used = yield data, not piece
        pending = data[used:]
        if not piece:
            return


class TextSource:
    """Polynomials one a line in a seekable file. The first pass counts them, finds the widest line (the
    output's shape comes first) and whether a line may hold a complex number (then every row is read as
    complex128, else as float64); the second parses a chunk at a time on every core."""

    def __init__(self, binary: IO[bytes], name: str, chunk_rows: int, threads: int, progress: Progress):
        self.binary, self.name, self.threads = binary, name, threads
        self.rows = self.width = lines = 0
        is_complex = False
        blocks = _blocks(binary)
        try:
            data, at_end = next(blocks)
            while True:
                consumed, block_lines, rows, width, block_complex = _core.scan_text(data, at_end, threads)
                is_complex = is_complex or block_complex
                self.rows += rows
                self.width = max(self.width, width)
                lines += block_lines
                progress.scanned(lines)
                data, at_end = blocks.send(consumed)
        except StopIteration:
            pass
        except InputError as error:
            raise InputError(f"{name}: {error}") from None
        self.dtype: np.dtype[Any] = np.dtype(np.complex128 if is_complex else np.float64)
        self.chunk_rows = rows_per_chunk(self.width, chunk_rows)

    def chunks(self) -> Iterator[NDArray[Any]]:
        """The rows, a chunk at a time, left-padded with zeros to the widest line's width. The chunk is reused:
        each one is valid until the next is asked for."""
        if self.rows == 0:
            return
        buffer: NDArray[Any] = np.empty((self.chunk_rows, self.width), dtype=self.dtype)
        filled = 0  # rows of the buffer parsed
        line_number, rows_seen = 1, 0
        blocks = _blocks(self.binary)
        try:
            data, at_end = next(blocks)
            while True:
                used = 0
                while True:
                    part = data[used:] if used else data
                    consumed, lines, rows, error = _core.parse_text(part, at_end, self.threads, buffer[filled:])
                    if error is not None:
                        problem, text = describe_bad_field(part, error)
                        raise InputError(f"{self.name}, line {line_number + error[0]}: {problem}: {text!r}")
                    line_number += lines
                    used += consumed
                    filled += rows
                    rows_seen += rows
                    if rows_seen > self.rows:
                        raise InputError(
                            f"{self.name}: more polynomials than when the file was first read: "
                            "it changed during the run"
                        )
                    if filled == self.chunk_rows:
                        yield buffer
                        filled = 0
                    if consumed == 0 or used == len(data):
                        break
                data, at_end = blocks.send(used)
        except StopIteration:
            pass
        except InputError as error:
            if str(error).startswith(self.name):
                raise
            raise InputError(f"{self.name}: {error}") from None
        if filled:
            yield buffer[:filled]
        if rows_seen != self.rows:
            raise InputError(
                f"{self.name}: fewer polynomials than when the file was first read: it changed during the run"
            )

    def close(self) -> None:
        self.binary.close()


class NpySource:
    """A 2-D array of a real or complex dtype in an .npy file, read by plain reads a chunk at a time: a file
    truncated meanwhile is reported, where a memory map would end the process with SIGBUS."""

    def __init__(self, path: str, chunk_rows: int):
        self.name = f"--input {path}"
        try:
            self.file = open(path, "rb")
        except OSError as error:
            raise InputError(f"{self.name}: {error.strerror or error}") from None
        try:
            self._read_header(chunk_rows)
        except BaseException:
            self.file.close()
            raise

    def _read_header(self, chunk_rows: int) -> None:
        fmt = np.lib.format
        try:
            magic = self.file.read(len(fmt.MAGIC_PREFIX))
            if magic != fmt.MAGIC_PREFIX:
                raise InputError(f"{self.name}: not a .npy file (numpy.save writes them)")
            self.file.seek(0)
            version = fmt.read_magic(self.file)
            if version == (1, 0):
                shape, fortran_order, dtype = fmt.read_array_header_1_0(self.file)
            elif version == (2, 0):
                shape, fortran_order, dtype = fmt.read_array_header_2_0(self.file)
            else:
                raise InputError(
                    f"{self.name}: .npy format version {version[0]}.{version[1]} is not read here "
                    "(numpy.save writes 1.0 for arrays of numbers)"
                )
        except InputError:
            raise
        except OSError as error:
            raise InputError(f"{self.name}: {error.strerror or error}") from None
        except Exception as error:  # numpy's words for a corrupt header: ValueError, SyntaxError, EOFError...
            raise InputError(f"{self.name}: a corrupt .npy header ({error})") from None
        check_rows(self.name, dtype, shape)
        self.dtype: np.dtype = dtype
        self.rows, self.width = shape
        self.fortran_order = bool(fortran_order) and self.rows > 1 and self.width > 1
        self.offset = self.file.tell()
        expected = self.rows * self.width * dtype.itemsize
        size = os.fstat(self.file.fileno()).st_size
        if size - self.offset < expected:
            raise InputError(
                f"{self.name}: truncated: its header announces {expected:,} bytes of numbers, the "
                f"file holds {max(size - self.offset, 0):,}"
            )
        self.chunk_rows = rows_per_chunk(self.width, chunk_rows)

    def _read_exactly(self, size: int, position: int) -> bytes:
        data = os.pread(self.file.fileno(), size, position)
        while len(data) < size:
            more = os.pread(self.file.fileno(), size - len(data), position + len(data))
            if not more:
                raise InputError(f"{self.name}: truncated during the run (the file shrank)")
            data += more
        return data

    def _block(self, start: int, count: int) -> NDArray[Any]:
        item = self.dtype.itemsize
        if not self.fortran_order:
            data = self._read_exactly(count * self.width * item, self.offset + start * self.width * item)
            return np.frombuffer(data, dtype=self.dtype).reshape(count, self.width)
        # Stored column after column: each column's piece of the chunk is one read.
        block = np.empty((count, self.width), dtype=self.dtype)
        for column in range(self.width):
            data = self._read_exactly(count * item, self.offset + (column * self.rows + start) * item)
            block[:, column] = np.frombuffer(data, dtype=self.dtype)
        return block

    def chunks(self) -> Iterator[NDArray[Any]]:
        """The rows, a chunk at a time, as float64 (complex128 for a complex dtype)."""
        for start in range(0, self.rows, self.chunk_rows):
            count = min(self.chunk_rows, self.rows - start)
            try:
                block = self._block(start, count)
            except OSError as error:
                raise InputError(f"{self.name}: {error.strerror or error}") from None
            rows = check_rows(self.name, self.dtype, (self.rows, self.width), block, start)
            assert rows is not None
            yield rows

    def close(self) -> None:
        self.file.close()


Source = Union[TextSource, NpySource]


def open_source(path: str, scratch_folder: str, chunk_rows: int, threads: int, progress: Progress) -> Source:
    if input_kind(path) == "npy":
        return NpySource(path, chunk_rows)
    if path == "-":
        name = "--input - (standard input)"
        if sys.stdin is None:
            raise InputError(f"{name}: standard input is closed")
        # The rows' count and width are needed before solving: keep a copy that can be read twice. Unnamed,
        # so that it goes away with the process however that ends.
        copy = tempfile.TemporaryFile(dir=scratch_folder)
        try:
            shutil.copyfileobj(sys.stdin.buffer, copy, 2**20)
        except (OSError, ValueError) as error:
            copy.close()
            raise InputError(f"{name}: {getattr(error, 'strerror', None) or error}") from None
        binary: IO[bytes] = copy
    else:
        name = f"--input {path}"
        try:
            binary = open(path, "rb")
        except OSError as error:
            raise InputError(f"{name}: {error.strerror or error}") from None
    try:
        return TextSource(binary, name, chunk_rows, threads, progress)
    except BaseException:
        binary.close()
        raise
