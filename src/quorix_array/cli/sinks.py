"""Where the roots go: a file replaced atomically once complete (.npy, .npz or .csv), or CSV on standard
output. A file output is written to an unnamed file in the target's folder (a named hidden one where the
filesystem has no unnamed files), fsynced, linked or renamed over the target, then the folder is fsynced:
until then, and after any error or signal, the target is untouched and nothing else is left."""

from __future__ import annotations

import errno
import os
import secrets
import shutil
import stat
import sys
import tempfile
import zipfile
from typing import IO, Any, Dict, List, Optional, Sequence, Tuple

import numpy as np
from numpy.typing import NDArray

from quorix_array import _core

from .checks import InputError

Results = Dict[str, NDArray[Any]]
DTYPES = {"roots": np.complex128, "counts": np.int64, "radii": np.float64}
# Roots formatted as CSV at once, at most: about 12 MB of text.
CSV_ROOTS = 2**18


def format_complex(value: complex) -> str:
    """`value` as Python writes a complex number, without the parentheses and always with both parts:
    "1+0j", "-0.5-0.8660254037844386j", "0+1j", "nan+nanj"."""
    text = repr(complex(value))
    if text.startswith("("):
        return text[1:-1]
    # Python leaves out a real part of +0.0 ("1j", "-2j", "nanj").
    return ("0" if text.startswith("-") else "0+") + text


def csv_text(results: Results, threads: int) -> List[bytes]:
    """The roots of a chunk as CSV lines (a radius after each root when the results hold radii), in pieces
    of bounded size, formatted on every core."""
    roots = results["roots"]
    radii = results.get("radii")
    step = max(1, CSV_ROOTS // max(roots.shape[1], 1))
    return [
        _core.format_csv(roots[start : start + step], None if radii is None else radii[start : start + step], threads)
        for start in range(0, len(roots), step)
    ]


def same_file(input_path: str, output_path: str) -> bool:
    """Whether writing `output_path` would write the input (the same path, a symlink or a hard link to it, or
    the file standard input reads)."""
    try:
        if input_path == "-":
            if sys.stdin is None:
                return False
            source = os.fstat(sys.stdin.fileno())
        else:
            source = os.stat(input_path)
        target = os.stat(output_path)
    except (OSError, ValueError):
        return False  # no output yet, or no input to compare: nothing to overwrite
    return (source.st_dev, source.st_ino) == (target.st_dev, target.st_ino)


class _NpyWriter:
    """An array in .npy format whose shape is known before its rows, written a block of rows at a time."""

    def __init__(self, file: IO[bytes], shape: Tuple[int, ...], dtype: np.dtype):
        self.file, self.dtype = file, np.dtype(dtype)
        np.lib.format.write_array_header_1_0(
            file, {"descr": np.lib.format.dtype_to_descr(self.dtype), "fortran_order": False, "shape": shape}
        )

    def write(self, block: NDArray[Any]) -> None:
        self.file.write(np.ascontiguousarray(block, dtype=self.dtype).data)


def _temporary_name(target: str) -> str:
    return f".{target}.{os.getpid()}-{secrets.token_hex(4)}.tmp"


class _ReplacedFile:
    """A new file that replaces `path` (or the file a symlink at `path` leads to) only by commit()."""

    def __init__(self, path: str):
        # A symlinked output updates the file it leads to and stays a symlink.
        self.target = os.path.realpath(path) if os.path.islink(path) else path
        self.folder = os.path.dirname(self.target) or "."
        try:
            status = os.stat(self.target)
        except FileNotFoundError:
            self.mode: Optional[int] = None  # a new file: the usual 0o666 less the umask, as a plain open gives
        else:
            if not stat.S_ISREG(status.st_mode):
                raise InputError(f"--output {path}: not a regular file; nothing done")
            self.mode = stat.S_IMODE(status.st_mode)
        self.temporary: Optional[str] = None  # the name of a named temporary file
        try:
            descriptor = os.open(self.folder, os.O_TMPFILE | os.O_WRONLY | os.O_CLOEXEC, 0o666)
        except OSError as error:
            if error.errno not in (errno.EOPNOTSUPP, errno.EISDIR, errno.EINVAL, errno.ENOENT):
                raise
            self.temporary = os.path.join(self.folder, _temporary_name(os.path.basename(self.target)))
            descriptor = os.open(self.temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
        self.file = os.fdopen(descriptor, "wb")
        if self.mode is not None:
            os.fchmod(descriptor, self.mode)

    def _link(self, name: str, folder: int) -> None:
        # linkat(AT_SYMLINK_FOLLOW) of the /proc name links the unnamed file itself; os.link passes that flag
        # only when given a folder descriptor.
        os.link(f"/proc/self/fd/{self.file.fileno()}", name, src_dir_fd=folder, dst_dir_fd=folder)

    def commit(self) -> None:
        self.file.flush()
        os.fsync(self.file.fileno())
        folder = os.open(self.folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            target = os.path.basename(self.target)
            if self.temporary is None:
                linked = False
                if self.mode is None:
                    try:  # a new target: linked into place at once, nothing ever stands under another name
                        self._link(target, folder)
                        linked = True
                    except FileExistsError:
                        pass  # made meanwhile: replaced as an existing one
                if not linked:
                    self.temporary = os.path.join(self.folder, _temporary_name(target))
                    self._link(os.path.basename(self.temporary), folder)
            if self.temporary is not None:
                os.replace(self.temporary, self.target)
                self.temporary = None
            self.file.close()
            os.fsync(folder)
        finally:
            os.close(folder)

    def discard(self) -> None:
        self.file.close()
        if self.temporary is not None:
            try:
                os.unlink(self.temporary)
            except FileNotFoundError:
                pass


class FileSink:
    """The output file: nothing at its path changes until commit()."""

    def __init__(self, path: str, kind: str, names: Sequence[str], rows: int, width: int, threads: int):
        self.path, self.kind, self.threads = path, kind, threads
        self.names = list(names) if kind == ".npz" else ["roots"]
        self.parts: Dict[str, IO[bytes]] = {}
        self.writers: Dict[str, _NpyWriter] = {}
        self.replaced = _ReplacedFile(path)
        try:
            if kind == ".csv":
                return
            for name in self.names:
                shape = (rows,) if name == "counts" else (rows, max(width - 1, 0))
                # An .npz is a zip of .npy files one after another: each array goes first to an unnamed
                # file, and into the zip at the end.
                part = self.replaced.file if kind == ".npy" else tempfile.TemporaryFile(dir=self.replaced.folder)
                self.parts[name] = part
                self.writers[name] = _NpyWriter(part, shape, np.dtype(DTYPES[name]))
        except BaseException:
            self.discard()
            raise

    def write(self, results: Results) -> None:
        if self.kind == ".csv":
            for piece in csv_text(results, self.threads):
                self.replaced.file.write(piece)
            return
        for name, writer in self.writers.items():
            writer.write(results[name])

    def commit(self) -> None:
        if self.kind == ".npz":
            with zipfile.ZipFile(self.replaced.file, "w", zipfile.ZIP_STORED, allowZip64=True) as archive:
                for name, part in self.parts.items():
                    part.seek(0)
                    with archive.open(f"{name}.npy", "w", force_zip64=True) as member:
                        shutil.copyfileobj(part, member, 2**20)
        self.replaced.commit()
        self._close_parts()

    def discard(self) -> None:
        self.replaced.discard()
        self._close_parts()

    def _close_parts(self) -> None:
        for part in self.parts.values():
            if part is not self.replaced.file:
                part.close()


class StdoutSink:
    """CSV on standard output, a chunk at a time (a pipe cannot be replaced atomically: an error midway
    leaves the lines written so far)."""

    path = "-"

    def __init__(self, threads: int):
        if sys.stdout is None:
            raise InputError("--output -: standard output is closed")
        sys.stdout.flush()
        self.descriptor = sys.stdout.fileno()
        self.threads = threads

    def write(self, results: Results) -> None:
        # os.write, not the buffered stream: that reports a write cut short by a closed pipe as a success.
        for piece in csv_text(results, self.threads):
            view = memoryview(piece)
            while view:
                view = view[os.write(self.descriptor, view) :]

    def commit(self) -> None:
        pass

    def discard(self) -> None:
        pass


Sink = Any  # FileSink or StdoutSink
