"""One polynomial of high degree: quorix_array.roots against numpy.roots, bench/results/large_degree.md.

Random normal coefficients (fixed seed); numpy on one BLAS thread. Three parts:
- growth: roots(row, threads=1) at degrees 1000 to 10,000 on one core (bench_core(), as `taskset -c N`),
  the fastest of --repeats calls in the process's CPU time (`--clock wall` for the wall clock's), numpy.roots
  beside it up to --numpy-up-to; the ratio to numpy.roots at the first degree and the growth exponent from the
  first degree to the last;
- threads: degree 8000 on every core this process may use (at most 15) against one thread, wall clock, the
  fastest of --repeats each, in alternating order, not pinned;
- huge: degree 10^5 on every core, once, in a fresh process that reports its wall time and its peak resident
  memory (ru_maxrss), and the memory the call added to what the process held before it, per degree.
`--only PART ...` measures some parts and prints them, writing nothing; `--smoke` runs every part small.
Otherwise it writes results/large_degree.md and the tables in the top-level README.
Run it through `bash bench/run.sh --large [ARGS]`, or directly:
    .venv/bin/python bench/large_degree.py --only growth --degrees 1000 2000 4000
"""

import argparse
import math
import os
import pathlib
import platform
import subprocess
import sys
import time

os.environ["OPENBLAS_NUM_THREADS"] = "1"

import numpy as np  # noqa: E402

import quorix_array  # noqa: E402
from report import bench_core, cpu_model, fastest, load_average, one_core, show_in_readme  # noqa: E402

RESULTS = pathlib.Path(__file__).parent / "results"
README = pathlib.Path(__file__).resolve().parents[1] / "README.md"
PARTS = ("growth", "threads", "huge")
GROWTH_DEGREES = (1000, 2000, 4000, 10_000)
THREADS_DEGREE, MOST_THREADS, HUGE_DEGREE = 8000, 15, 100_000
# The bounds set for one polynomial of high degree.
RATIO_AT_1000, GROWTH_EXPONENT, SPEED_UP = 0.02, 2.1, 6.0

# The huge row in a process of its own, so that its peak memory is its own: prints seconds, the peak resident
# KB before the call and after it.
HUGE_PROBE = r"""
import resource, sys, time
import numpy as np
import quorix_array
degree = int(sys.argv[1])
row = np.random.default_rng(2026).standard_normal(degree + 1)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
found = quorix_array.roots(row)
seconds = time.perf_counter() - start
assert found.shape == (degree,) and np.isfinite(found).all(), "short or non-finite roots"
print(seconds, before, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def met(passed):
    return "yes" if passed else "NO"


def seconds(value):
    return f"{value * 1e3:.3g} ms" if value < 1 else f"{value:.3g} s"


def growth(degrees, repeats, clock_name, numpy_up_to):
    clock = time.process_time if clock_name == "cpu" else time.perf_counter
    generator = np.random.default_rng(2026)
    ours, theirs = {}, {}
    with one_core():
        for degree in degrees:
            row = generator.standard_normal(degree + 1)
            ours[degree] = fastest(lambda: quorix_array.roots(row, threads=1), repeats, clock)[0]
            line = f"degree {degree}: roots {seconds(ours[degree])}"
            if degree <= numpy_up_to:
                theirs[degree] = fastest(lambda: np.roots(row), repeats, clock)[0]
                line += f", numpy.roots {seconds(theirs[degree])}"
            print(line, flush=True)
    first, last = degrees[0], degrees[-1]
    lines = [
        f"## Growth, threads=1, one core (CPU {bench_core()}), {clock_name} clock, fastest of {repeats}",
        "",
        "| degree | roots | numpy.roots | roots / numpy.roots |",
        "|---:|---:|---:|---:|",
    ]
    for degree in degrees:
        if degree in theirs:
            numpy_cells = f"{seconds(theirs[degree])} | {ours[degree] / theirs[degree]:.3f}"
        else:
            numpy_cells = "— | —"
        lines.append(f"| {degree:,} | {seconds(ours[degree])} | {numpy_cells} |")
    lines.append("")
    # The bounds are set at degree 1000 and from 1000 to 10,000: other degrees get their figure only.
    if first in theirs:
        ratio = ours[first] / theirs[first]
        verdict = f" (bound <= {RATIO_AT_1000}x): {met(ratio <= RATIO_AT_1000)}" if first == 1000 else ""
        lines.append(f"- degree {first:,}: {ratio:.3f}x numpy.roots{verdict}")
    if last != first:
        exponent = math.log(ours[last] / ours[first]) / math.log(last / first)
        verdict = (
            f" (bound <= n^{GROWTH_EXPONENT}): {met(exponent <= GROWTH_EXPONENT)}"
            if (first, last) == (1000, 10_000)
            else ""
        )
        lines.append(f"- growth from degree {first:,} to {last:,}: n^{exponent:.2f}{verdict}")
    return lines + [""]


def threads(degree, repeats):
    cores = min(MOST_THREADS, len(os.sched_getaffinity(0)))
    row = np.random.default_rng(8000).standard_normal(degree + 1)
    best = {1: math.inf, cores: math.inf}
    for attempt in range(repeats):
        for count in (1, cores) if attempt % 2 == 0 else (cores, 1):
            best[count] = min(best[count], fastest(lambda: quorix_array.roots(row, threads=count), 1)[0])
    speed_up = best[1] / best[cores]
    print(f"degree {degree}: 1 thread {seconds(best[1])}, {cores} threads {seconds(best[cores])}", flush=True)
    fewer = "" if cores == MOST_THREADS else f" (this machine lets the process use {cores} cores, not 15)"
    return [
        f"## One polynomial of degree {degree:,} on {cores} threads against one, wall clock, fastest of {repeats}"
        + fewer,
        "",
        f"| threads=1 | threads={cores} | speed-up | >= {SPEED_UP:g}x |",
        "|---:|---:|---:|:---:|",
        f"| {seconds(best[1])} | {seconds(best[cores])} | {speed_up:.1f}x | {met(speed_up >= SPEED_UP)} |",
        "",
    ]


def huge(degree, timeout):
    cores = len(os.sched_getaffinity(0))
    title = f"## One polynomial of degree {degree:,} on every core ({cores}), once, in a process of its own"
    try:
        done = subprocess.run(
            [sys.executable, "-c", HUGE_PROBE, str(degree)], capture_output=True, text=True, timeout=timeout
        )
    except subprocess.TimeoutExpired:
        print(f"degree {degree}: not done in {timeout:g} s", flush=True)
        return [title, "", f"Not done within {timeout:g} s: stopped. Feasible: NO", ""]
    if done.returncode != 0:
        print(done.stderr, file=sys.stderr)
        return [title, "", f"Failed (exit status {done.returncode}): {done.stderr.strip().splitlines()[-1]}", ""]
    took, before, peak = done.stdout.split()
    added = (int(peak) - int(before)) * 1024
    print(f"degree {degree}: {seconds(float(took))}, peak {int(peak) / 1024:.0f} MB", flush=True)
    return [
        title,
        "",
        "| wall time | peak resident | added by the call | added per degree |",
        "|---:|---:|---:|---:|",
        f"| {seconds(float(took))} | {int(peak) / 1024:.0f} MB | {added / 2**20:.0f} MB | {added / degree:.0f} bytes |",
        "",
    ]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", nargs="+", choices=PARTS, help="measure these parts only; writes nothing")
    parser.add_argument("--smoke", action="store_true", help="seconds: small degrees, prints, writes nothing")
    parser.add_argument("--degrees", type=int, nargs="+", default=list(GROWTH_DEGREES), help="of the growth")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--clock", choices=["wall", "cpu"], default="cpu", help="of the growth")
    parser.add_argument("--numpy-up-to", type=int, default=1000, help="time numpy.roots up to this degree")
    parser.add_argument("--huge-timeout", type=float, default=600, help="seconds the degree-10^5 row may take")
    options = parser.parse_args()
    parts = options.only or PARTS
    if options.smoke:
        options.degrees, options.repeats = [100, 300], 1
    start = load_average()
    report = []
    if "growth" in parts:
        report += growth(options.degrees, options.repeats, options.clock, max(options.numpy_up_to, options.degrees[0]))
    if "threads" in parts:
        report += threads(2000 if options.smoke else THREADS_DEGREE, options.repeats)
    if "huge" in parts:
        report += huge(5000 if options.smoke else HUGE_DEGREE, options.huge_timeout)
    head = [
        "# One polynomial of high degree",
        "",
        f"{cpu_model()}, {len(os.sched_getaffinity(0))} cores available; Python {platform.python_version()}, numpy "
        f"{np.__version__} (one BLAS thread). One-minute load average {start:.1f} at the start, "
        f"{load_average():.1f} at the end.",
        "",
    ]
    text = "\n".join(head + report)
    print(text)
    if options.smoke or options.only:
        return
    RESULTS.mkdir(exist_ok=True)
    (RESULTS / "large_degree.md").write_text(text)
    show_in_readme(README, "large-results", text, heading_level=4)
    print(f"written: {RESULTS / 'large_degree.md'}, and the tables in {README}")


if __name__ == "__main__":
    main()
