"""Ctrl-C during a long quorix_array call: KeyboardInterrupt soon after, every time, with memory flat over
repeated interrupts and the module working afterwards. Each case runs in its own interpreter, which
interrupts itself (SIGINT from a timer thread) while its main thread is inside the call."""

import json
import subprocess
import sys

import pytest

from sanitizer import under_sanitizer

pytestmark = pytest.mark.threaded  # quorix_array on several threads: tools/tsan.sh runs these

SCRIPT = r"""
import json, os, signal, sys, threading, time
import numpy as np
import quorix_array

function, threads = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(0)
if function == "poly_solve":
    # Minutes of work at any thread count.
    rows = rng.standard_normal((200_000, 21))
    call = lambda: quorix_array.poly_solve(rows, threads=threads)
elif function == "one_long_row":
    # A single row of degree 2000: a minute of work that only a stop in the middle of the row can cut short.
    row = rng.standard_normal(2001)
    call = lambda: quorix_array.poly_solve(row, threads=threads)
elif function == "roots_long_row":
    # A single row of degree 20000, its sweeps shared over the threads: far longer than the signal's delay.
    row = rng.standard_normal(20001)
    call = lambda: quorix_array.roots(row, threads=threads)
else:
    coefficients, points = rng.standard_normal(2000), rng.standard_normal(1_000_000)
    call = lambda: quorix_array.at(coefficients, points)

def resident_bytes():
    return int(open("/proc/self/statm").read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

delays, resident = [], []
for attempt in range(6):
    sent = []
    timer = threading.Timer(0.2, lambda: (sent.append(time.perf_counter()), os.kill(os.getpid(), signal.SIGINT)))
    timer.start()
    try:
        call()
        sys.exit("the call ended without KeyboardInterrupt")
    except KeyboardInterrupt:
        delays.append(time.perf_counter() - sent[0])
    timer.join()
    resident.append(resident_bytes())
roots, count = quorix_array.poly_solve([1, 0, -3, 2], threads=threads)
print(json.dumps({"delays": delays, "resident": resident, "count": count}))
"""


@pytest.mark.parametrize(
    "function, threads",
    [("poly_solve", 1), ("poly_solve", 4), ("one_long_row", 1), ("roots_long_row", 4), ("at", 1)],
    ids=["poly_solve-threads=1", "poly_solve-threads=4", "one-long-row", "roots-one-long-row-threads=4", "at"],
)
def test_ctrl_c_stops_a_long_call(function, threads, tmp_path):
    done = subprocess.run(
        [sys.executable, "-c", SCRIPT, function, str(threads)],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        timeout=600,
    )
    assert done.returncode == 0, done.stdout + done.stderr
    report = json.loads(done.stdout)
    # The whole call would take minutes: ending within seconds of the signal means it stopped (the delays
    # seen are about 0.02 s: the calling thread asks every 20 ms).
    assert max(report["delays"]) < 2.0, report["delays"]
    # Every interrupted call leaves nothing behind: each would otherwise hold its ~100 MB copy and results, and
    # over the last four calls memory would grow by 400 MB or more. Measured from the end of the first call, and
    # allowing one step below one call's working memory: the allocator may keep a block that one call freed (a
    # long row's chain, 128 MB) for the next, at whichever call its heuristics decide. (The sanitizers keep
    # freed blocks in quarantine or in caches, so under them memory grows anyway; valgrind's leak check covers
    # them.)
    if not under_sanitizer():
        growth = report["resident"][-1] - report["resident"][1]
        assert growth < 160 * 2**20, report["resident"]
    assert report["count"] == 3
