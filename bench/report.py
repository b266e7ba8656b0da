"""What the benchmarks' reports share: the processor they ran on, the core that single-core figures run on,
the machine's load, how a call is timed, and where their tables go in a README."""

import contextlib
import math
import os
import pathlib
import platform
import time

# bench/run.sh picks the core once and hands it to every part through this variable.
CORE_VARIABLE = "QUORIX_BENCH_CORE"


def cpu_model():
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.machine()


def bench_core():
    """The CPU that single-core figures run on: $QUORIX_BENCH_CORE if set, else the highest-numbered CPU this
    process may use (CPU 0 takes more of the machine's interrupts)."""
    allowed = os.sched_getaffinity(0)
    chosen = os.environ.get(CORE_VARIABLE)
    if chosen is None:
        return max(allowed)
    if not chosen.isdigit() or int(chosen) not in allowed:
        raise SystemExit(f"{CORE_VARIABLE}={chosen!r} is not one of the CPUs allowed here: {sorted(allowed)}")
    return int(chosen)


@contextlib.contextmanager
def one_core():
    """Pins this thread (and the threads it starts meanwhile) to bench_core(), as `taskset -c N` would, and
    restores the CPUs it had. quorix_array starts its threads per call, so a later call on every core is not
    held back by the pin."""
    allowed = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {bench_core()})
    try:
        yield
    finally:
        os.sched_setaffinity(0, allowed)


def load_average():
    """The machine's one-minute load average (other jobs show in it)."""
    return os.getloadavg()[0]


def fastest(call, repeats, clock=time.perf_counter):
    """The shortest of `repeats` timed calls of `call`, in seconds of `clock`, and what the last one returned."""
    best, result = math.inf, None
    for _ in range(repeats):
        start = clock()
        result = call()
        best = min(best, clock() - start)
    return best, result


def show_in_readme(readme, marker, report, heading_level=None):
    """Puts `report`, without its title line, between `<!-- MARKER:start -->` and `<!-- MARKER:end -->` of
    `readme`; a README without both markers is left as it is. With `heading_level`, the report's `## `
    headings become headings of that level, so that they sit inside the README section that holds them."""
    start, end = f"<!-- {marker}:start -->", f"<!-- {marker}:end -->"
    text = readme.read_text()
    if start not in text or end not in text:
        return
    head, rest = text.split(start, 1)
    body = report.split("\n", 2)[2]
    if heading_level is not None:
        body = "\n".join(
            "#" * heading_level + line[2:] if line.startswith("## ") else line for line in body.split("\n")
        )
    readme.write_text(head + start + "\n" + body + rest[rest.index(end) :])
