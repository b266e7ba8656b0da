"""The header of one run of bench/run.sh: the machine, the build's commit, and each part's one-minute load at
its start and at its end and its time. Prints it; a full run also writes results/run.md and the header in the
top-level README (between `<!-- run-results:start -->` and `<!-- run-results:end -->`).

Reads the parts file that bench/run.sh writes, a line a part: name, load at the start, load at the end, and
the clock (seconds since the epoch) at the start and at the end, separated by tabs.
"""

import argparse
import os
import pathlib
import platform

import numpy as np

from report import bench_core, cpu_model, show_in_readme

RESULTS = pathlib.Path(__file__).parent / "results"
README = pathlib.Path(__file__).resolve().parents[1] / "README.md"


def memory_gb():
    try:
        for line in pathlib.Path("/proc/meminfo").read_text().splitlines():
            if line.startswith("MemTotal:"):
                return int(line.split()[1]) / 2**20
    except (OSError, ValueError):
        pass
    return None


def minutes(seconds):
    whole = round(seconds)
    return f"{whole} s" if whole < 60 else f"{whole // 60} min {whole % 60:02d} s"


def header(parts, commit, changed):
    memory = memory_gb()
    build = f"commit {commit}" + (f", with {changed} tracked files changed" if changed else "")
    lines = [
        "# One run of bash bench/run.sh",
        "",
        f"{cpu_model()}, {len(os.sched_getaffinity(0))} cores available"
        + (f", {memory:.0f} GB" if memory else "")
        + f"; Linux {platform.release()}; Python {platform.python_version()}, numpy {np.__version__}. "
        f"The build of {build}. Single-core figures on CPU {bench_core()}, the multi-core parts on every core. "
        "The machine may be shared: the load says how much.",
        "",
        "| part | one-minute load at the start | at the end | time |",
        "|---|---:|---:|---:|",
    ]
    for name, load_at_start, load_at_end, started, ended in parts:
        lines.append(f"| {name} | {load_at_start} | {load_at_end} | {minutes(float(ended) - float(started))} |")
    total = float(parts[-1][4]) - float(parts[0][3]) if parts else 0.0
    lines += [f"| the whole run | | | {minutes(total)} |", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--parts", type=pathlib.Path, required=True, help="the parts file of bench/run.sh")
    parser.add_argument("--commit", required=True)
    parser.add_argument("--changed", type=int, default=0, help="tracked files that differed from the commit")
    parser.add_argument("--smoke", action="store_true", help="prints the header, writes nothing")
    options = parser.parse_args()
    parts = [line.split("\t") for line in options.parts.read_text().splitlines() if line]
    text = header(parts, options.commit, options.changed)
    print(text)
    if options.smoke:
        return
    RESULTS.mkdir(exist_ok=True)
    (RESULTS / "run.md").write_text(text)
    show_in_readme(README, "run-results", text)
    print(f"written: {RESULTS / 'run.md'}, and the header in {README}")


if __name__ == "__main__":
    main()
