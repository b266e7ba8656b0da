"""The seed search's memory: a chain beyond what the machine has is refused with a MemoryError that names the
degree and the bytes, before anything large is allocated; __init__ again on a live PolySolver releases what it
held."""

import os
import re
import subprocess
import sys

import pytest

from sanitizer import under_sanitizer

# The chain of degree 10**6 takes about 32 TB: beyond any machine this runs on.
SCRIPT = r"""
import resource, sys
import numpy as np
degree = 10**6
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
try:
    if sys.argv[1] == "quorix":
        import quorix
        quorix.PolySolver([1.0] + [0.0] * degree).poly_solve(False, False, [])
    else:
        import quorix_array
        quorix_array.poly_solve(np.r_[1.0, np.zeros(degree)])
    print("no error")
except MemoryError as error:
    grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
    print(f"{error}|{grown}")
"""


@pytest.mark.parametrize("module", ["quorix", "quorix_array"])
def test_a_chain_beyond_the_memory_is_refused_before_it_is_taken(module, tmp_path):
    done = subprocess.run(
        [sys.executable, "-c", SCRIPT, module], capture_output=True, text=True, cwd=tmp_path, timeout=120
    )
    assert done.returncode == 0, done.stderr
    message, grown_kib = done.stdout.strip().split("|")
    match = re.fullmatch(
        r"the chain of derivatives of a polynomial of degree 1000000 needs (\d+) bytes, more than "
        r"the (\d+) bytes of memory available",
        message,
    )
    assert match, message
    needed, available = map(int, match.groups())
    # The derivatives alone hold sum over k of (d - k + 1) complex values of 32 bytes: over 16 d^2.
    assert needed > 16 * 10**12 and needed > available
    # The peak grew by the coefficient list and its copies only, not by any part of the chain.
    assert int(grown_kib) < 200 * 1024


def resident_bytes():
    return int(open("/proc/self/statm").read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


# The sanitizers keep freed blocks in quarantine: resident memory grows there without any leak.
@pytest.mark.skipif(under_sanitizer(), reason="freed memory stays in the sanitizer's quarantine")
def test_init_again_releases_the_old_polynomial():
    from quorix import PolySolver

    solver, coefficients = PolySolver([1.0]), [1.0] * 10
    for _ in range(1000):  # the allocator's free lists settle
        solver.__init__(coefficients)
    before = resident_bytes()
    for _ in range(100_000):
        solver.__init__(coefficients)
    # Each kept polynomial would hold its 320-byte array and a holder: 38 MB for 100,000.
    assert resident_bytes() - before < 4 * 2**20
    out = []
    solver.__init__([1, -3, 2])
    assert (solver.poly_solve(False, False, out), out, solver.at(3.0)) == (2, [1, 2], 2.0)
