"""Python exits while a daemon thread is inside a call of quorix_array or quorix: the process ends normally
(status 0, nothing on standard error), for every entry point. The thread may be stopped where it stands.
Each case is a fresh interpreter whose main thread returns while the call still runs."""

import subprocess
import sys

import pytest

# Runs quorix_array on several threads: tools/tsan.sh runs it too.
pytestmark = pytest.mark.threaded

SCRIPT = r"""
import sys, threading, time
import numpy as np

case, threads, delay = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
rng = np.random.default_rng(0)
if case.startswith("quorix."):
    import quorix
    # PolySolver holds the interpreter lock for a whole solve: the main thread exits between two calls.
    solver = quorix.PolySolver(rng.standard_normal(301).tolist())
    method = case.split(".")[1]
    def call():
        while True:
            solver.poly_solve(False, False, []) if method == "poly_solve" else solver.at(0.5)
else:
    import quorix_array
    # Each call takes seconds to minutes.
    long_row, rows = rng.standard_normal(8001), rng.standard_normal((100_000, 31))
    points = rng.standard_normal(10**7)
    calls = {
        "roots-one-row": lambda: quorix_array.roots(long_row, threads=threads),
        "roots-rows": lambda: quorix_array.roots(rows, threads=threads),
        "poly_solve-one-row": lambda: quorix_array.poly_solve(long_row, threads=threads),
        "poly_solve-rows": lambda: quorix_array.poly_solve(rows, threads=threads),
        "at-points": lambda: quorix_array.at(long_row, points),
        "at-rows": lambda: quorix_array.at(np.repeat(long_row[None, :], 20_000, axis=0), points[:20_000]),
    }
    call = calls[case]
thread = threading.Thread(target=call, daemon=True)
thread.start()
time.sleep(delay)
assert thread.is_alive(), "the call ended before the exit"
print("exiting inside the call")
"""

CASES = [
    ("roots-one-row", 1),
    ("roots-rows", 4),
    ("poly_solve-one-row", 1),
    ("poly_solve-rows", 4),
    ("at-points", 1),
    ("at-rows", 1),
    ("quorix.poly_solve", 1),
    ("quorix.at", 1),
]


@pytest.mark.parametrize("case, threads", CASES, ids=[f"{case}-threads={threads}" for case, threads in CASES])
# Early (the call's set-up, the first polls) and late (deep in the work).
@pytest.mark.parametrize("delay", [0.02, 0.4])
def test_exit_with_a_daemon_thread_inside_a_call_ends_normally(case, threads, delay, tmp_path):
    done = subprocess.run(
        [sys.executable, "-c", SCRIPT, case, str(threads), str(delay)],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        timeout=300,
    )
    assert (done.returncode, done.stdout, done.stderr) == (0, "exiting inside the call\n", "")
