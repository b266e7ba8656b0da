"""Complex coefficients: quorix_array against numpy, beside the real tables of roots.py, bench/results/complex.md.

- Single polynomial: quorix_array.roots(row, threads=1) and numpy.roots(row) on the same random complex normal
  polynomials (real and imaginary parts standard normal, fixed seed) at degrees 2 to 1000, interleaved, the
  fastest of several rounds per polynomial, then the median over the polynomials of a degree; numpy gets one
  BLAS thread, as in roots.py.
- Batch: N random complex rows per degree (2 to 6, 10, 20), quorix_array.roots at threads=1 against
  numpy.linalg.eigvals on the stacked complex companion matrices (building them included), fastest of
  --repeats runs in rotating order.
- at: quorix_array.at of one complex polynomial of degree 20 at 10^6 complex points against numpy.polyval.
- The command: quorix-roots --input F.csv --output R.npy on a file of ragged complex lines (degree 2-20) and
  on the real file of the same shape, fastest of --repeats runs.
Every part runs on one core (report.one_core() inside, `taskset -c N` for the command; N is report.bench_core()).
`--only PART ...` measures some parts and prints them, writing nothing; `--smoke` runs everything small.
Run it through `bash bench/run.sh --complex`, which unsets OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE.
"""

import argparse
import math
import os
import pathlib
import platform
import shutil
import statistics
import sys
import tempfile

# Before numpy loads: one BLAS thread for numpy.roots (see roots.py).
os.environ["OPENBLAS_NUM_THREADS"] = "1"

import numpy as np  # noqa: E402

import quorix_array  # noqa: E402
from batch import stacked_eigvals  # noqa: E402  (the same idiom, on complex rows)
from cli import COMMAND, MAX_DEGREE, best_of  # noqa: E402
from report import bench_core, cpu_model, fastest, load_average, one_core, show_in_readme  # noqa: E402

RESULTS = pathlib.Path(__file__).parent / "results"
README = pathlib.Path(__file__).resolve().parents[1] / "README.md"
SINGLE_DEGREES = (2, 3, 5, 10, 20, 50, 100, 200, 500, 1000)
BATCH_DEGREES = (2, 3, 4, 5, 6, 10, 20)
PARTS = ("single", "batch", "at", "cli")
# The bounds set for complex rows: as far ahead of numpy as the real rows.
SINGLE_RATIO, BATCH_RATIO = 0.5, 1.0


def complex_normal(rng, shape):
    return rng.standard_normal(shape) + 1j * rng.standard_normal(shape)


def seconds(value):
    return f"{value * 1e6:.3g} µs" if value < 1e-3 else f"{value * 1e3:.3g} ms" if value < 1 else f"{value:.3g} s"


def single(smoke):
    rng = np.random.default_rng(20261225)
    rows = ["| degree | roots | numpy.roots | roots / numpy | ≤ 0.5 |", "|---:|---:|---:|---:|:---:|"]
    for degree in (2, 5, 20) if smoke else SINGLE_DEGREES:
        count = 3 if smoke else (20 if degree <= 100 else 3)
        rounds = 2 if smoke else (30 if degree <= 50 else 5 if degree <= 100 else 2)
        ours, theirs = [], []
        for _ in range(count):
            row = complex_normal(rng, degree + 1)
            with one_core():
                ours.append(fastest(lambda: quorix_array.roots(row, threads=1), rounds)[0])
                theirs.append(fastest(lambda: np.roots(row), rounds)[0])
        a, b = statistics.median(ours), statistics.median(theirs)
        rows.append(
            f"| {degree} | {seconds(a)} | {seconds(b)} | {a / b:.2f} | {'yes' if a / b <= SINGLE_RATIO else 'NO'} |"
        )
        print(f"one complex polynomial, degree {degree}: roots {seconds(a)}, numpy.roots {seconds(b)}", flush=True)
    return ["## One complex polynomial a call (threads=1)", "", *rows, ""]


def batch(count, repeats):
    rng = np.random.default_rng(2026)
    lines = [
        "| degree | roots threads=1 | stacked eigvals | roots / eigvals | ≤ 1.0 |",
        "|---:|---:|---:|---:|:---:|",
    ]
    for degree in BATCH_DEGREES:
        rows = complex_normal(rng, (count, degree + 1))
        methods = [lambda: quorix_array.roots(rows, threads=1), lambda: stacked_eigvals(rows)]
        best = [math.inf, math.inf]
        for attempt in range(repeats):
            for k in (attempt % 2, 1 - attempt % 2):
                with one_core():
                    best[k] = min(best[k], fastest(methods[k], 1)[0])
        ratio = best[0] / best[1]
        lines.append(
            f"| {degree} | {seconds(best[0] / count)} | {seconds(best[1] / count)} | {ratio:.2f} | "
            f"{'yes' if ratio <= BATCH_RATIO else 'NO'} |"
        )
        print(
            f"complex batch, degree {degree}: threads=1 {seconds(best[0] / count)}, eigvals {seconds(best[1] / count)}"
        )
    return [f"## A batch of complex rows, time per row (N = {count:,}, threads=1)", "", *lines, ""]


def at(points, repeats):
    rng = np.random.default_rng(7)
    coefficients, x = complex_normal(rng, 21), complex_normal(rng, points)
    with one_core():
        ours = fastest(lambda: quorix_array.at(coefficients, x), repeats)[0]
        theirs = fastest(lambda: np.polyval(coefficients, x), repeats)[0]
    print(f"complex at, degree 20, {points:,} points: at {seconds(ours)}, numpy.polyval {seconds(theirs)}")
    return [
        f"## at: one complex polynomial of degree 20 at {points:,} complex points",
        "",
        "| at (extended precision) | numpy.polyval (double) | at / polyval |",
        "|---:|---:|---:|",
        f"| {seconds(ours)} | {seconds(theirs)} | {ours / theirs:.1f} |",
        "",
    ]


def write_ragged(path, lines, seed, complex_rows):
    """`lines` polynomials of random degree 2 to MAX_DEGREE, comma separated, complex as Python writes them."""
    rng = np.random.default_rng(seed)
    degrees = rng.integers(2, MAX_DEGREE + 1, lines)
    with open(path, "w") as file:
        for degree in degrees:
            row = complex_normal(rng, degree + 1) if complex_rows else rng.standard_normal(degree + 1)
            file.write(",".join(map(repr, row.tolist())) + "\n")


def command_line(lines, repeats):
    folder = pathlib.Path(tempfile.mkdtemp(prefix="quorix-bench-complex-"))
    try:
        for name, complex_rows in (("complex", True), ("real", False)):
            write_ragged(folder / f"{name}.csv", lines, 3, complex_rows)
        best = best_of(
            [
                (name, [COMMAND, "--input", folder / f"{name}.csv", "--output", folder / f"{name}.npy"])
                for name in ("complex", "real")
            ],
            str(bench_core()),
            repeats,
        )
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    (c, cm), (r, rm) = best["complex"], best["real"]
    return [
        f"## quorix-roots on {lines:,} ragged lines (degree 2-{MAX_DEGREE}), one core (`taskset -c {bench_core()}`)",
        "",
        "| file | seconds | peak MB |",
        "|---|---:|---:|",
        f"| complex coefficients (`1.2-0.3j`) | {c:.2f} | {cm:.0f} |",
        f"| real coefficients, the same shape | {r:.2f} | {rm:.0f} |",
        "",
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=100_000, help="rows per degree of the batch (N)")
    parser.add_argument("--lines", type=int, default=200_000, help="lines of the command's file")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--smoke", action="store_true", help="seconds: small sizes, prints, writes nothing")
    parser.add_argument("--only", nargs="+", choices=PARTS, help="measure these parts only; writes nothing")
    options = parser.parse_args()
    for name in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
        if name in os.environ:
            sys.exit(f"complex.py: {name} is set and would slow numpy's eigenvalues; run: bash bench/run.sh --complex")
    parts = options.only or PARTS
    try:
        quorix_array.roots([1, 1j])
    except TypeError:
        solving = [part for part in parts if part != "at"]
        if not options.smoke and solving:
            sys.exit(f"complex.py: this build's roots does not take complex coefficients (needed by {solving})")
        print("complex.py: this build's roots does not take complex coefficients: only at is measured")
        parts = [part for part in parts if part == "at"]
    small = options.smoke
    load_at_start = load_average()
    report = []
    if "single" in parts:
        report += single(small)
    if "batch" in parts:
        report += batch(300 if small else options.rows, 1 if small else options.repeats)
    if "at" in parts:
        report += at(10_000 if small else 10**6, 1 if small else 5)
    if "cli" in parts:
        report += command_line(2000 if small else options.lines, 1 if small else options.repeats)
    head = [
        "# Complex coefficients against numpy",
        "",
        f"{cpu_model()}, Python {platform.python_version()}, numpy {np.__version__} (one BLAS thread); one core "
        f"(CPU {bench_core()}). One-minute load average {load_at_start:.1f} at the start, {load_average():.1f} "
        "at the end.",
        "",
    ]
    text = "\n".join(head + report)
    print(text)
    if small or options.only:
        return
    RESULTS.mkdir(exist_ok=True)
    (RESULTS / "complex.md").write_text(text)
    show_in_readme(README, "complex-results", text, heading_level=4)
    print(f"written: {RESULTS / 'complex.md'}, and the tables in {README}")


if __name__ == "__main__":
    main()
