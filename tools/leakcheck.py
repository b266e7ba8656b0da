"""Leak check of the error paths of quorix and quorix_array under valgrind memcheck; run by tools/leakcheck.sh.

tools/error_paths.py runs twice under memcheck, with few and with many rounds of every path. The check fails
when quorix or quorix_array loses memory:
- any definitely or indirectly lost block allocated with a quorix frame (a frame in the file of either installed
  extension module) on its stack, or
- lost bytes (of any origin) or still-reachable bytes that grow with the number of rounds: a reference that
  a binding never releases keeps Python objects reachable, and that shows only as growth.
It also fails on any memcheck error (invalid access, uninitialised value) with a quorix frame on its stack.

Then the C++ tests of the batch drivers' failure paths run under memcheck (CPP_TESTS, from the build in
build/cpp): allocations failing on any thread, threads the system refuses, stop requests in the middle of a
row, for poly_solve's rows and for roots' (whose workspace an interrupt leaves usable). All of that code is
quorix's: any lost block or memcheck error fails the check.
"""

import os
import pathlib
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parents[1]
FEW, MANY = 10, 40
# Python's caches and free lists settle within a few rounds; anything per call grows by far more than this.
GROWTH_ALLOWED = 4096


CPP_TESTS = [
    str(ROOT / "build/cpp/tests/cpp/quorix_cpp_tests"),
    "--gtest_brief=1",
    "--gtest_filter=AllocationFailure.*:ChainMemory.*:RowDriver.*:PolyRows.*:RootRows.*:ThreadRefusal.*"
    ":RootsInvariants.AnInterruptStopsALongRowAndLeavesTheWorkspaceUsable:RootsInvariants.DegreeZero*"
    # The thread sanitizer's load tests: no failure path, and minutes under memcheck.
    "-RowDriver.EveryRowRunsOnceWithOneStatePerThread:PolyRows.EveryThreadCountGivesTheBitsOfOneThread"
    ":RootRows.EveryThreadCountGivesTheBitsOfOneThread",
]


def run_memcheck(command):
    with tempfile.TemporaryDirectory() as tmp:
        xml_path = pathlib.Path(tmp) / "memcheck.xml"
        command = [
            "valgrind",
            "--tool=memcheck",
            "--leak-check=full",
            "--show-leak-kinds=all",
            "--errors-for-leak-kinds=none",
            "--num-callers=50",
            f"--suppressions={ROOT / 'tools/leakcheck.supp'}",
            # Threads take turns in order, so a thread that waits for a signal or a lock is not starved.
            "--fair-sched=yes",
            # The C++ tests replace operator new[] to make allocations fail: memcheck must leave theirs be.
            "--soname-synonyms=somalloc=nouserintercepts",
            "--xml=yes",
            f"--xml-file={xml_path}",
            *command,
        ]
        # Python objects through malloc, so memcheck sees each one, not pymalloc's arenas.
        env = dict(os.environ, PYTHONMALLOC="malloc")
        subprocess.run(command, check=True, env=env, cwd=ROOT)
        return ET.parse(xml_path).getroot()


def error_paths(rounds):
    return run_memcheck([sys.executable, str(ROOT / "tools/error_paths.py"), str(rounds)])


def extension_modules():
    """The files of the installed extension modules that the error paths load: a frame is quorix's when its
    object is one of them (a word in the path would also match numpy's own files in a checkout named quorix)."""
    found = subprocess.run(
        [
            sys.executable,
            "-P",
            "-c",
            "import quorix, quorix_array._core as c; print(quorix.__file__); print(c.__file__)",
        ],
        check=True,
        capture_output=True,
        text=True,
        cwd=ROOT,
    ).stdout.split()
    return {os.path.realpath(path) for path in found}


def in_quorix(error, objects):
    return any(os.path.realpath(frame.findtext("obj") or "/") in objects for frame in error.iter("frame"))


def summarise(root, objects):
    totals = {"lost": 0, "reachable": 0, "quorix_lost": 0, "quorix_errors": 0}
    for error in root.iter("error"):
        kind = error.findtext("kind")
        size = int(error.findtext("xwhat/leakedbytes") or 0)
        if kind in ("Leak_DefinitelyLost", "Leak_IndirectlyLost", "Leak_PossiblyLost"):
            totals["lost"] += size
            if kind != "Leak_PossiblyLost" and in_quorix(error, objects):
                totals["quorix_lost"] += size
                print(f"leakcheck: {kind}, {size} bytes, through quorix:", file=sys.stderr)
                for frame in error.iter("frame"):
                    print(f"    {frame.findtext('fn')} ({frame.findtext('obj')})", file=sys.stderr)
        elif kind == "Leak_StillReachable":
            totals["reachable"] += size
        elif in_quorix(error, objects):
            totals["quorix_errors"] += 1
            print(f"leakcheck: memcheck error {kind}: {error.findtext('what')}", file=sys.stderr)
    return totals


def main():
    modules = extension_modules()
    print(f"leakcheck: quorix's frames are those in {', '.join(sorted(modules))}")
    few, many = summarise(error_paths(FEW), modules), summarise(error_paths(MANY), modules)
    print(f"leakcheck: {FEW} rounds: {few}")
    print(f"leakcheck: {MANY} rounds: {many}")
    lost_growth = many["lost"] - few["lost"]
    reachable_growth = many["reachable"] - few["reachable"]
    print(
        f"leakcheck: bytes lost through quorix: {many['quorix_lost']}; growth from {FEW} to {MANY} rounds: "
        f"lost {lost_growth}, still reachable {reachable_growth}"
    )
    failed = (
        many["quorix_lost"] > 0
        or few["quorix_lost"] > 0
        or many["quorix_errors"] > 0
        or few["quorix_errors"] > 0
        or lost_growth > GROWTH_ALLOWED
        or reachable_growth > GROWTH_ALLOWED
    )
    cpp = summarise(run_memcheck(CPP_TESTS), {os.path.realpath(CPP_TESTS[0])})
    print(f"leakcheck: C++ tests of the batch drivers' failure paths: {cpp}")
    failed = failed or cpp["lost"] > 0 or cpp["quorix_errors"] > 0
    print("leakcheck: FAILED" if failed else "leakcheck: no memory lost by quorix")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
