"""quorix-roots on files of ragged lines: wall time and peak memory, bench/results/cli.md.

Two questions, each answered by the same commands run one after the other, alternating, on one file:
- against the usual script of numpy users, on one core: pandas.read_csv and numpy.linalg.eigvals on the
  stacked companion matrices of each degree (bench/batch.py's idiom), writing an .npy of the roots, against
  `quorix-roots --input F --output R.npy` (every root with its certified radius), both under `taskset -c N`
  (N from report.bench_core()); 2*10^5 lines of degree 2 to 20 by default;
- with --before SCRIPT, against an earlier build of the command (another checkout's quorix-roots), on every
  core and on one: 10^6 lines by default.
Each run is repeated --repeats times and its fastest kept (other work on the machine only adds time); peak
memory is the largest resident size of any one process of the command. The two commands' roots are compared
(the earlier build's bit for bit). Run it through `bash bench/run.sh --cli [ARGS]`, which unsets
OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE for this command only.
"""

import argparse
import os
import pathlib
import platform
import shutil
import subprocess
import sys
import tempfile

import numpy as np

from report import bench_core, cpu_model, load_average, show_in_readme

RESULTS = pathlib.Path(__file__).parent / "results"
README = pathlib.Path(__file__).resolve().parents[1] / "README.md"
COMMAND = pathlib.Path(sys.executable).parent / "quorix-roots"
MAX_DEGREE = 20
PANDAS_RATIO = 0.6  # the bound set against the pandas script, one core

# The comparison script, as a numpy user writes it: a polynomial a row, zeros to the right of a short one.
PANDAS_SCRIPT = r"""
import sys
import numpy as np
import pandas as pd

source, target = sys.argv[1:]
table = pd.read_csv(source, header=None, names=range(MAX_DEGREE + 1), dtype=np.float64, engine="c").to_numpy()
lengths = np.count_nonzero(~np.isnan(table), axis=1)
roots = np.full((len(table), MAX_DEGREE), complex(np.nan, np.nan))
for length in np.unique(lengths):
    chosen = lengths == length
    rows, degree = table[chosen, :length], length - 1
    companion = np.zeros((len(rows), degree, degree))
    companion[:, 0, :] = -rows[:, 1:] / rows[:, :1]
    companion[:, np.arange(1, degree), np.arange(degree - 1)] = 1.0
    roots[chosen, :degree] = np.linalg.eigvals(companion)
np.save(target, roots)
""".replace("MAX_DEGREE", str(MAX_DEGREE))


def write_ragged(path, lines, seed):
    """`lines` polynomials of random degree 2 to MAX_DEGREE, normal coefficients, comma separated."""
    rng = np.random.default_rng(seed)
    degrees = rng.integers(2, MAX_DEGREE + 1, lines)
    with open(path, "w") as file:
        for start in range(0, lines, 10000):
            file.write(
                "".join(
                    ",".join(map(repr, rng.standard_normal(degree + 1).tolist())) + "\n"
                    for degree in degrees[start : start + 10000]
                )
            )


def timed(command, cores):
    """(seconds, peak resident MB) of one run, on `cores` ("all" or a taskset list)."""
    if cores != "all":
        command = ["taskset", "-c", cores, *command]
    probe = (
        "import resource, subprocess, sys, time\n"
        "start = time.perf_counter()\n"
        "subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)\n"
        "print(time.perf_counter() - start, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
    )
    done = subprocess.run(
        [sys.executable, "-c", probe, *map(str, command)],
        check=True,
        capture_output=True,
        text=True,
        env={**os.environ, "OPENBLAS_NUM_THREADS": "1"} if cores != "all" else None,
    )
    seconds, kilobytes = done.stdout.split()
    return float(seconds), int(kilobytes) / 1024


def best_of(commands, cores, repeats):
    """The fastest of `repeats` runs of each command, run in rotating order: {name: (seconds, MB)}."""
    best = {}
    for repeat in range(repeats):
        for name, command in commands if repeat % 2 == 0 else commands[::-1]:
            seconds, megabytes = timed(command, cores)
            if name not in best or seconds < best[name][0]:
                best[name] = (seconds, megabytes)
            where = "every core" if cores == "all" else f"CPU {cores}"
            print(f"  {name} on {where}: {seconds:.2f} s, {megabytes:.0f} MB", flush=True)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--lines", type=int, default=200000, help="lines of the pandas comparison")
    parser.add_argument("--before", type=pathlib.Path, help="an earlier build's quorix-roots to compare with")
    parser.add_argument("--before-lines", type=int, default=10**6, help="lines of the before/after comparison")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--smoke", action="store_true", help="small files, one run each, nothing written")
    options = parser.parse_args()
    if options.smoke:
        options.lines = options.before_lines = 2000
        options.repeats = 1
    core = str(bench_core())
    folder = pathlib.Path(tempfile.mkdtemp(prefix="quorix-bench-cli-"))
    report = [
        f"# quorix-roots on files of ragged lines (degree 2-{MAX_DEGREE})",
        "",
        f"{cpu_model()}, {os.cpu_count()} CPUs, Python {platform.python_version()}, numpy {np.__version__}; "
        f"one-minute load average {load_average():.1f} at the start, LOAD_AT_END at the end. Fastest of {options.repeats} runs; peak "
        "resident memory of any one process of the command. Produced by `bash bench/run.sh --cli`.",
        "",
    ]
    try:
        source = folder / "pandas.csv"
        write_ragged(source, options.lines, seed=1)
        script = folder / "pandas_eigvals.py"
        script.write_text(PANDAS_SCRIPT)
        best = best_of(
            [
                ("quorix-roots", [COMMAND, "--input", source, "--output", folder / "quorix.npy"]),
                ("pandas + eigvals", [sys.executable, script, source, folder / "pandas.npy"]),
            ],
            core,
            options.repeats,
        )
        ours, theirs = best["quorix-roots"], best["pandas + eigvals"]
        report += [
            f"## One core (`taskset -c {core}`), {options.lines:,} lines",
            "",
            "| command | seconds | peak MB |",
            "|---|---:|---:|",
            f"| quorix-roots --input F.csv --output R.npy | {ours[0]:.2f} | {ours[1]:.0f} |",
            f"| pandas.read_csv + stacked numpy.linalg.eigvals, np.save | {theirs[0]:.2f} | {theirs[1]:.0f} |",
            "",
            f"quorix-roots takes {ours[0] / theirs[0]:.2f}x the time of the pandas script (bound <= "
            f"{PANDAS_RATIO}x): {'yes' if ours[0] / theirs[0] <= PANDAS_RATIO else 'NO'}.",
            "",
        ]
        if options.before is not None:
            source = folder / "before.csv"
            write_ragged(source, options.before_lines, seed=2)
            commands = [
                ("before", [options.before, "--input", source, "--output", folder / "before.npy"]),
                ("after", [COMMAND, "--input", source, "--output", folder / "after.npy"]),
            ]
            report += [
                f"## Before and after, {options.before_lines:,} lines",
                "",
                f"before: `{options.before}`",
                "",
                "| cores | before s | after s | after/before | before MB | after MB |",
                "|---|---:|---:|---:|---:|---:|",
            ]
            for cores in ("all", core):
                best = best_of(commands, cores, options.repeats)
                (b, bm), (a, am) = best["before"], best["after"]
                label = f"all {os.cpu_count()}" if cores == "all" else f"one (`taskset -c {core}`)"
                report.append(f"| {label} | {b:.2f} | {a:.2f} | {a / b:.2f} | {bm:.0f} | {am:.0f} |")
            same = (folder / "before.npy").read_bytes() == (folder / "after.npy").read_bytes()
            report += ["", f"The two outputs are {'the same, bit for bit' if same else 'DIFFERENT'}.", ""]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    text = "\n".join(report).replace("LOAD_AT_END", f"{load_average():.1f}", 1)
    print(text)
    if not options.smoke:
        RESULTS.mkdir(exist_ok=True)
        (RESULTS / "cli.md").write_text(text)
        show_in_readme(README, "cli-results", text, heading_level=4)


if __name__ == "__main__":
    main()
