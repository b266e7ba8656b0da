"""The progress bar on standard error."""

from __future__ import annotations

import time
from typing import IO, Optional


class Progress:
    """A one-line progress bar on standard error: rows done, the rate, and the time left; before it, while
    the first pass reads a text file, the lines read so far. Silent without a standard error, and silenced
    by the first failed write to it (a closed terminal must not stop the run)."""

    def __init__(self, stream: Optional[IO[str]], enabled: bool):
        self.stream = stream
        self.enabled = enabled and stream is not None
        self.total = 0
        self.start = time.monotonic()
        self.shown = False

    def _write(self, text: str) -> None:
        if not self.enabled or self.stream is None:
            return
        try:
            self.stream.write(text)
            self.stream.flush()
        except (OSError, ValueError):
            self.enabled = False

    def _show(self, text: str) -> None:
        if self.enabled:
            self.shown = True  # first: a Ctrl-C during the write still ends the line
            self._write(text)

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
        self._show(
            f"\r[{'#' * filled}{'.' * (24 - filled)}] {done:,}/{self.total:,} polynomials "
            f"{fraction:4.0%}  {rate:,.0f}/s  {_duration(left)} left "
        )

    def close(self, summary: str) -> None:
        self._write(("\n" if self.shown else "") + summary + "\n")

    def abandon(self) -> None:
        if self.shown:
            self._write("\n")


def _duration(seconds: float) -> str:
    minutes, seconds = divmod(int(round(seconds)), 60)
    hours, minutes = divmod(minutes, 60)
    return f"{hours}:{minutes:02d}:{seconds:02d}" if hours else f"{minutes}:{seconds:02d}"
