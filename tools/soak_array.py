"""Soak run of quorix_array (not a test): many rows through each function, with every thread count from 1 to
all CPUs in turn, watching resident memory, which must end where it started.

    .venv/bin/python tools/soak_array.py [rows] [seed]      (defaults: 1,000,000 rows per function, seed 5)

Every call takes BATCH random rows, degrees 0 to 12 left-padded with zeros, coefficients of mixed sign and
scale; call k of a function with `threads` (poly_solve, roots) runs on 1 + k mod CPUs threads, CPUs being
os.cpu_count(), so every count from 1 to all CPUs comes in turn. `at` runs on the calling thread: its rows are
evaluated one point a row and, for the same number of points, one polynomial at many. Resident memory is taken
after a first round of every thread count (the allocator's per-thread arenas are made then) and at the end;
the exit status is 1 when it grew by more than GROWTH_ALLOWED.
"""

import os
import sys
import time

import numpy as np

import quorix_array
from quorix_testing.array_functions import FUNCTIONS, THREADED

BATCH = 2_000
COLUMNS = 13
# Noise of the allocator between two points of a run; anything kept per row or per call grows far beyond.
GROWTH_ALLOWED = 4 * 2**20


def resident_bytes():
    return int(open("/proc/self/statm").read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def random_rows(rng):
    rows = rng.standard_normal((BATCH, COLUMNS)) * 10.0 ** rng.uniform(-3, 3, (BATCH, COLUMNS))
    degrees = rng.integers(0, COLUMNS, BATCH)
    rows[np.arange(COLUMNS) < (COLUMNS - 1 - degrees)[:, None]] = 0.0
    return rows


def soak(name, rows_total, rng, cpus):
    function = FUNCTIONS[name]
    calls = max(rows_total // BATCH, 1)
    warm_up = cpus if name in THREADED else 1
    start = None
    began = time.perf_counter()
    for k in range(calls + warm_up):
        if k == warm_up:
            start = resident_bytes()
        rows = random_rows(rng)
        if name in THREADED:
            function(rows, threads=1 + k % cpus)
        else:
            function(rows)
            if name == "at":
                quorix_array.at(rows[0], rows.reshape(-1)[:BATCH])
    end = resident_bytes()
    growth = end - start
    print(
        f"soak_array: {name}: {calls * BATCH} rows in {calls} calls "
        f"({'threads 1 to ' + str(cpus) + ' in turn' if name in THREADED else 'calling thread'}), "
        f"{time.perf_counter() - began:.1f} s; RSS start {start >> 10} KiB, end {end >> 10} KiB, "
        f"growth {growth >> 10} KiB",
        flush=True,
    )
    return growth <= GROWTH_ALLOWED


def main():
    rows_total = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    rng = np.random.default_rng(int(sys.argv[2]) if len(sys.argv) > 2 else 5)
    # Every count up to the machine's cores, even where this process may run on fewer (taskset).
    cpus = os.cpu_count()
    flat = [soak(name, rows_total, rng, cpus) for name in FUNCTIONS]
    if not all(flat):
        print(f"soak_array: FAILED: resident memory grew by more than {GROWTH_ALLOWED >> 20} MiB", file=sys.stderr)
        return 1
    print("soak_array: resident memory flat")
    return 0


if __name__ == "__main__":
    sys.exit(main())
