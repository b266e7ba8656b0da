"""quorix_array.poly_solve against the other ways to solve many polynomials: time per row, bench/results/batch.md.

For each degree, N rows of random normal coefficients (fixed seed) are solved, all of them, by:
- quorix_array.poly_solve at threads=1 and at threads=None (every CPU this process may use);
- a Python loop over quorix.PolySolver, as a caller with a numpy array writes it: row.tolist(), construction,
  poly_solve(False, False, out);
- a Python loop over numpy.roots;
- numpy.linalg.eigvals on the stacked companion matrices (the usual numpy batch idiom), building them included.
A method whose run is short is run again (up to --repeats times, in rotating order) and its fastest run is
kept: other work on the machine only ever adds time. The loop's roots are checked to equal poly_solve's, bit
for bit. Every method but poly_solve on every core runs on one core (report.one_core(), as `taskset -c N`).
Run it through `bash bench/run.sh --batch`, which unsets OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE
(settings that would slow numpy's eigenvalues here) for this command only.
"""

import argparse
import contextlib
import os
import pathlib
import platform
import sys
import time

import numpy as np

import quorix
import quorix_array
from report import bench_core, cpu_model, load_average, one_core, show_in_readme

RESULTS = pathlib.Path(__file__).parent / "results"
README = pathlib.Path(__file__).resolve().parents[1] / "README.md"
DEGREES = (2, 4, 6, 10, 20)
SHORT_RUN_SECONDS = 5.0  # runs shorter than this are repeated


def polysolver_loop(rows):
    roots = np.full((len(rows), rows.shape[1] - 1), complex(np.nan, np.nan))
    counts = np.zeros(len(rows), dtype=np.int64)
    for i, row in enumerate(rows):
        out = []
        counts[i] = quorix.PolySolver(row.tolist()).poly_solve(False, False, out)
        roots[i, : len(out)] = out
    return roots, counts


def numpy_roots_loop(rows):
    return [np.roots(row) for row in rows]


def stacked_eigvals(rows):
    degree = rows.shape[1] - 1
    companion = np.zeros((len(rows), degree, degree), dtype=np.result_type(rows, np.float64))  # complex rows too
    companion[:, 0, :] = -rows[:, 1:] / rows[:, :1]
    companion[:, np.arange(1, degree), np.arange(degree - 1)] = 1.0
    return np.linalg.eigvals(companion)


def timed(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def measure(rows, cores, repeats):
    """{method: fastest seconds for all rows}, and the results of the loop and of threads=1 to compare."""
    methods = {
        "loop": lambda: polysolver_loop(rows),
        "numpy.roots": lambda: numpy_roots_loop(rows),
        "eigvals": lambda: stacked_eigvals(rows),
        "threads=1": lambda: quorix_array.poly_solve(rows, threads=1),
        "all cores": lambda: quorix_array.poly_solve(rows, threads=cores),
    }
    best, results = {}, {}
    names = list(methods)
    for attempt in range(repeats):
        order = names[attempt % len(names) :] + names[: attempt % len(names)]
        for name in order:
            if attempt > 0 and best[name] >= SHORT_RUN_SECONDS:
                continue
            with contextlib.nullcontext() if name == "all cores" else one_core():
                seconds, result = timed(methods[name])
            best[name] = min(best.get(name, seconds), seconds)
            results[name] = result
    return best, results


def same_bits(a, b):
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


def microseconds(seconds, count):
    value = seconds / count * 1e6
    return f"{value:.3g} µs" if value < 1000 else f"{value / 1000:.3g} ms"


def table(figures, count, cores, repeats, loads):
    lines = [
        "# quorix_array.poly_solve against loops and numpy's batch idiom",
        "",
        f"{cpu_model()}, {cores} cores available; Python "
        f"{platform.python_version()}, numpy {np.__version__}; N = {count:,} random normal rows per degree "
        f"(seed 2024), fastest of up to {repeats} runs; time per row. Every column but threads={cores} on one "
        f"core (CPU {bench_core()}). One-minute load average {loads[0]:.1f} at the start, {loads[1]:.1f} at the "
        "end.",
        "",
        f"| degree | PolySolver loop | numpy.roots loop | stacked eigvals | poly_solve threads=1 | "
        f"poly_solve threads={cores} | threads=1 / loop | speed-up of {cores} threads | rows with every root |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for degree, (best, full) in figures.items():
        lines.append(
            f"| {degree} | {microseconds(best['loop'], count)} | {microseconds(best['numpy.roots'], count)} | "
            f"{microseconds(best['eigvals'], count)} | {microseconds(best['threads=1'], count)} | "
            f"{microseconds(best['all cores'], count)} | {best['threads=1'] / best['loop']:.2f} | "
            f"{best['threads=1'] / best['all cores']:.1f} | {full:.2%} |"
        )
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=100_000, help="polynomials per degree (N)")
    parser.add_argument("--degrees", type=int, nargs="+", default=list(DEGREES))
    parser.add_argument("--repeats", type=int, default=3, help="runs of a method whose run is short")
    parser.add_argument("--smoke", action="store_true", help="a few hundred rows, prints the table, writes nothing")
    args = parser.parse_args()
    for name in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
        if name in os.environ:
            sys.exit(f"batch.py: {name} is set and would slow numpy's eigenvalues; run: bash bench/run.sh --batch")
    count = 300 if args.smoke else args.rows
    load_at_start = load_average()
    cores = len(os.sched_getaffinity(0))
    rng = np.random.default_rng(2024)
    figures = {}
    for degree in args.degrees:
        rows = rng.standard_normal((count, degree + 1))
        best, results = measure(rows, cores, 1 if args.smoke else args.repeats)
        loop_roots, loop_counts = results["loop"]
        batch_roots, batch_counts = results["threads=1"]
        assert same_bits(loop_roots, batch_roots) and np.array_equal(loop_counts, batch_counts), degree
        assert same_bits(batch_roots, results["all cores"][0]), degree
        figures[degree] = (best, float(np.mean(batch_counts == degree)))
        print(
            f"degree {degree}: " + ", ".join(f"{name} {microseconds(s, count)}" for name, s in best.items()), flush=True
        )
    text = table(figures, count, cores, 1 if args.smoke else args.repeats, (load_at_start, load_average()))
    print(text)
    if args.smoke:
        return
    RESULTS.mkdir(exist_ok=True)
    (RESULTS / "batch.md").write_text(text)
    show_in_readme(README, "batch-results", text)
    print(f"written: {RESULTS / 'batch.md'}, and the table in {README}")


if __name__ == "__main__":
    main()
