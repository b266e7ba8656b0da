"""What the benchmarks' reports share: the processor they ran on, how a call is timed, and where their tables
go in a README."""

import math
import pathlib
import platform
import time


def cpu_model():
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.machine()


def fastest(call, repeats, clock=time.perf_counter):
    """The shortest of `repeats` timed calls of `call`, in seconds of `clock`, and what the last one returned."""
    best, result = math.inf, None
    for _ in range(repeats):
        start = clock()
        result = call()
        best = min(best, clock() - start)
    return best, result


def show_in_readme(readme, marker, report):
    """Puts `report`, without its title line, between `<!-- MARKER:start -->` and `<!-- MARKER:end -->` of
    `readme`; a README without both markers is left as it is."""
    start, end = f"<!-- {marker}:start -->", f"<!-- {marker}:end -->"
    text = readme.read_text()
    if start not in text or end not in text:
        return
    head, rest = text.split(start, 1)
    body = report.split("\n", 2)[2]
    readme.write_text(head + start + "\n" + body + rest[rest.index(end) :])
