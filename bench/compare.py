"""quorix against numpy.roots: time per call and accuracy, written to bench/results/.

Timing: the polynomials of polynomials.txt; for each degree the two solvers run in the same process,
interleaved (their order alternates from round to round), each sample the mean of a batch long enough to
read the clock well, and the figure is the median sample. quorix is timed as a Python caller uses it:
construction plus poly_solve(False, False, []).

Accuracy: the named polynomials of testing/quorix_testing/corpus.py (the tests' own), against their exact roots or, where the
doubles have none in closed form, the roots from mpmath at 50 digits. Found roots are matched to the true ones
without regard to order, closest pairs first; the error is the largest absolute distance of a matched pair.

With --cpp-json, the C++ benchmark's JSON output is read as well (evaluation times, whole solves). With
--cpp-bench, the cost of the call from Python is measured: the degree-2 construction plus solve of the C++
benchmark, run as a subprocess, and the same call from Python, in alternating rounds.
"""

import argparse
import json
import math
import pathlib
import platform
import statistics
import subprocess
import time

import numpy as np

import quorix

from quorix_testing import corpus

import polynomials
from report import cpu_model, show_in_readme

RESULTS = pathlib.Path(__file__).parent / "results"
MIN_BATCH_SECONDS = 1e-3


def quorix_solve(coefficients):
    out = []
    quorix.PolySolver(coefficients).poly_solve(False, False, out)
    return out


def batch_size(call, argument):
    """Calls per sample: enough for MIN_BATCH_SECONDS (measured warm), at least one."""
    for _ in range(3):
        call(argument)
    start = time.perf_counter()
    for _ in range(10):
        call(argument)
    once = (time.perf_counter() - start) / 10
    return max(1, int(MIN_BATCH_SECONDS / max(once, 1e-9)))


def sample(call, argument, calls):
    start = time.perf_counter_ns()
    for _ in range(calls):
        call(argument)
    return (time.perf_counter_ns() - start) / calls


def time_degrees(degrees, rounds):
    """{degree: (quorix median ns, numpy median ns, quorix roots found)}."""
    timings = {}
    for degree, coefficients in polynomials.load().items():
        if degree not in degrees:
            continue
        as_array = np.array(coefficients)
        solvers = [(quorix_solve, coefficients), (np.roots, as_array)]
        calls = [batch_size(call, argument) for call, argument in solvers]
        samples = ([], [])
        for round_number in range(rounds):
            order = (0, 1) if round_number % 2 == 0 else (1, 0)
            for which in order:
                call, argument = solvers[which]
                samples[which].append(sample(call, argument, calls[which]))
        timings[degree] = (
            statistics.median(samples[0]),
            statistics.median(samples[1]),
            len(quorix_solve(coefficients)),
        )
    return timings


def call_overhead(bench_binary, rounds=25):
    """C++ and Python medians, the median of the paired differences and the difference of the fastest rounds,
    all in ns, of a degree-2 construction plus solve in alternating rounds. The paired difference cancels
    load that lasts a round; the fastest rounds show the cost on a quiet machine."""
    coefficients = polynomials.load()[2]
    calls = batch_size(quorix_solve, coefficients) * 20
    cpp, python = [], []
    for _ in range(rounds):
        result = subprocess.run(
            [
                bench_binary,
                "--benchmark_filter=BM_ConstructAndSolveDegree2$",
                "--benchmark_min_time=0.02",
                "--benchmark_format=json",
            ],
            check=True,
            capture_output=True,
            text=True,
        )
        cpp.append(json.loads(result.stdout)["benchmarks"][0]["real_time"])  # ns, the default unit
        python.append(sample(quorix_solve, coefficients, calls))
    return (
        statistics.median(cpp),
        statistics.median(python),
        statistics.median(p - c for p, c in zip(python, cpp)),
        min(python) - min(cpp),
    )


def accuracy(with_references=True):
    """One row per corpus polynomial; without references, only those whose roots are known exactly."""
    rows = []
    for polynomial in corpus.everything():
        if polynomial.roots is None and not with_references:
            continue
        true_roots = corpus.reference_roots(polynomial)
        coefficients = list(polynomial.coefficients)
        found_quorix = quorix_solve(coefficients)
        found_numpy = list(np.roots(np.array(coefficients)))
        rows.append(
            {
                "family": polynomial.family,
                "name": polynomial.name,
                "degree": polynomial.degree,
                "quorix_found": len(found_quorix),
                "quorix_error": corpus.largest_matched_error(found_quorix, true_roots),
                "numpy_found": len(found_numpy),
                "numpy_error": corpus.largest_matched_error(found_numpy, true_roots),
            }
        )
    return rows


def cpp_figures(path):
    """{benchmark name: median real time in ns} from Google Benchmark's JSON (repetitions with aggregates)."""
    data = json.loads(pathlib.Path(path).read_text())
    figures = {}
    for entry in data["benchmarks"]:
        if entry.get("aggregate_name", "median") == "median":
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
            figures[entry["run_name"]] = entry["real_time"] * scale
    return figures


def format_ns(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.0f} ns"


def format_error(error):
    return "—" if math.isinf(error) else f"{error:.1e}"


def markdown(timings, rows, cpp, overhead, rounds):
    lines = [
        "# quorix against numpy.roots",
        "",
        f"{cpu_model()}, Python {platform.python_version()}, numpy {np.__version__}; {rounds} interleaved "
        "rounds per degree, median time per call. quorix is timed from Python as construction plus "
        "`poly_solve(False, False, [])`.",
        "",
        "## Time per call (random normal coefficients, polynomials.txt)",
        "",
        "| degree | quorix | numpy.roots | quorix / numpy | roots found by quorix |",
        "|---:|---:|---:|---:|---:|",
    ]
    for degree, (q, n, found) in timings.items():
        lines.append(f"| {degree} | {format_ns(q)} | {format_ns(n)} | {q / n:.2f} | {found} / {degree} |")
    if cpp or overhead:
        lines += ["", "## C++ benchmark (Google Benchmark, medians)", ""]
        evaluations = {d: cpp.get(f"BM_Evaluate/{d}") for d in (10, 20, 50)}
        if all(evaluations.values()):
            lines.append(
                "One evaluation (`apply_poly`): "
                + ", ".join(f"degree {d}: {format_ns(t)}" for d, t in evaluations.items())
                + f"; ratio 10 : 20 : 50 = 1 : {evaluations[20] / evaluations[10]:.2f} : "
                f"{evaluations[50] / evaluations[10]:.2f} (linear would be 1 : 2 : 5, with a fixed cost per call)."
            )
        if overhead:
            cpp_call, python_call, difference, fastest_difference = overhead
            lines += [
                "",
                f"Degree 2, construction plus solve, in alternating rounds: {format_ns(cpp_call)} from "
                f"C++, {format_ns(python_call)} from Python (medians); the call through Python costs "
                f"{format_ns(difference)} more (median of the paired differences), "
                f"{format_ns(fastest_difference)} between the fastest rounds of each.",
            ]
        solves = [f"| {d} | {format_ns(cpp[f'BM_Solve/{d}'])} |" for d in timings if f"BM_Solve/{d}" in cpp]
        if solves:
            lines += ["", "| degree | whole solve from C++ |", "|---:|---:|"] + solves
    lines += [
        "",
        "## Accuracy (largest absolute error of a matched root; roots found out of the degree)",
        "",
        "| family | polynomial | quorix found | quorix error | numpy found | numpy error |",
        "|---|---|---:|---:|---:|---:|",
    ]
    for r in rows:
        lines.append(
            f"| {r['family']} | {r['name']} | {r['quorix_found']} / {r['degree']} | "
            f"{format_error(r['quorix_error'])} | {r['numpy_found']} / {r['degree']} | "
            f"{format_error(r['numpy_error'])} |"
        )
    return "\n".join(lines) + "\n"


def plot(timings, rows, path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, (left, right) = plt.subplots(1, 2, figsize=(14, 6), gridspec_kw={"width_ratios": [1, 1.6]})
    degrees = list(timings)
    left.plot(degrees, [timings[d][0] / 1e3 for d in degrees], "o-", label="quorix (construction + poly_solve)")
    left.plot(degrees, [timings[d][1] / 1e3 for d in degrees], "s-", label="numpy.roots")
    left.set_xscale("log")
    left.set_yscale("log")
    left.set_xticks(degrees, [str(d) for d in degrees])
    left.minorticks_off()
    left.set_xlabel("degree")
    left.set_ylabel("median time per call from Python (µs)")
    left.set_title("Time per call, random normal coefficients")
    left.grid(True, which="both", alpha=0.3)
    left.legend()

    floor = 1e-18  # an exact result is drawn at the floor of the log scale
    positions = np.arange(len(rows))
    width = 0.4
    for offset, solver, colour in ((-width / 2, "quorix", "C0"), (width / 2, "numpy", "C1")):
        errors = [max(r[f"{solver}_error"], floor) for r in rows]
        drawn = [e if not math.isinf(e) else np.nan for e in errors]
        right.bar(positions + offset, drawn, width, color=colour, label=solver)
        for x, r in zip(positions + offset, rows):
            if r[f"{solver}_found"] < r["degree"]:
                height = r[f"{solver}_error"] if not math.isinf(r[f"{solver}_error"]) else floor
                right.annotate(
                    f"{r[f'{solver}_found']}/{r['degree']}",
                    (x, max(height, floor)),
                    ha="center",
                    va="bottom",
                    fontsize=7,
                    color="red",
                    rotation=90,
                )
    right.set_yscale("log")
    right.set_ylim(floor, 1e2)
    right.set_xticks(positions, [r["name"] for r in rows], rotation=70, ha="right", fontsize=7)
    right.set_ylabel("largest absolute error of a matched root")
    right.set_title("Error per family (no bar: exact in double; red: roots found / degree, where fewer)")
    right.grid(True, axis="y", alpha=0.3)
    right.legend()
    figure.tight_layout()
    figure.savefig(path, dpi=110)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=61, help="interleaved timing rounds per degree")
    parser.add_argument("--cpp-json", help="Google Benchmark JSON output of bench/quorix_bench")
    parser.add_argument("--cpp-bench", help="bench/quorix_bench, to measure the cost of the call from Python")
    parser.add_argument("--out", default=str(RESULTS), help="directory for results.md and results.png")
    parser.add_argument(
        "--quick",
        action="store_true",
        help="a smoke run: 3 rounds, degrees 2 to 4, no mpmath, prints the table, writes nothing",
    )
    args = parser.parse_args()

    degrees = (2, 3, 4) if args.quick else polynomials.DEGREES
    rounds = 3 if args.quick else args.rounds
    timings = time_degrees(degrees, rounds)
    # The quick run needs neither mpmath nor matplotlib: exact roots only, no plot.
    rows = accuracy(with_references=not args.quick)
    cpp = cpp_figures(args.cpp_json) if args.cpp_json else {}
    overhead = call_overhead(args.cpp_bench) if args.cpp_bench else None
    table = markdown(timings, rows, cpp, overhead, rounds)
    if args.quick:
        print(table)
        return
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    (out / "results.md").write_text(table)
    if out == RESULTS:
        show_in_readme(RESULTS.parent / "README.md", "results", table)
    plot(timings, rows, out / "results.png")
    print(table)
    print(f"written: {out / 'results.md'}, {out / 'results.png'}")


if __name__ == "__main__":
    main()
