"""Drives quorix and quorix_array through every error path (and the ordinary ones) many times, for
tools/leakcheck.sh.

Each path runs ROUNDS times, so that memory a path loses adds up to a clear loss record under valgrind.
The script itself checks only that each path fails the way it should.
"""

import os
import signal
import sys
import threading

import numpy as np

import quorix
import quorix_array

# The hostile array layouts of the tests, so that valgrind sees each of them pass through quorix_array.
from quorix_testing.array_functions import FUNCTIONS, LAYOUTS, THREADED

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 20
PolySolver = quorix.PolySolver


class BadFloat(float):
    # Boost.Python converts only floats and ints to double; a float subclass reaches this through nb_float.
    def __float__(self):
        raise ValueError("no value")


class GetItemRaises(list):
    def __getitem__(self, index):
        if index == 1:
            raise LookupError("item 1")
        return super().__getitem__(index)


class TooLong(list):
    def __len__(self):
        return super().__len__() + 3


class FailsOnSecondAppend(list):
    def append(self, value):
        if len(self) == 1:
            raise KeyError("full")
        super().append(value)


def solve_inside_append():
    solver = PolySolver([1.0, -6.0, 11.0, -6.0])

    class SolvesAgain(list):
        def append(self, value):
            super().append(value)
            if len(self) == 1:
                solver.poly_solve(False, True, [])

    solver.poly_solve(True, False, SolvesAgain())


def reinitialised(solver):
    solver.__init__([1.0, -3.0, 2.0])
    expect(TypeError, lambda: solver.__init__([1.0, "x"]))  # leaves the last polynomial
    return solver.poly_solve(False, False, [])


def expect(error, call):
    try:
        call()
    except error:
        return
    raise AssertionError(f"{call} did not raise {error.__name__}")


def argument_error():
    try:
        PolySolver(())
    except TypeError as error:
        return type(error)


ArgumentError = argument_error()
PATHS = {
    "bad element at position 0": lambda: expect(TypeError, lambda: PolySolver(["x", 1.0, 2.0])),
    "bad element at position 1": lambda: expect(TypeError, lambda: PolySolver([1.0, "x", 2.0])),
    "bad element last": lambda: expect(TypeError, lambda: PolySolver([1.0, 2.0, "x"])),
    "__float__ raises": lambda: expect(ValueError, lambda: PolySolver([1.0, BadFloat()])),
    "int too large for a double": lambda: expect(OverflowError, lambda: PolySolver([1, 10**400])),
    "__getitem__ raises": lambda: expect(LookupError, lambda: PolySolver(GetItemRaises([1.0, 2.0, 3.0]))),
    "__len__ too long": lambda: expect(IndexError, lambda: PolySolver(TooLong([1.0, 2.0]))),
    "solve the empty list (no chain)": lambda: expect(MemoryError, lambda: PolySolver([]).poly_solve(True, True, [])),
    "append raises halfway": lambda: expect(
        KeyError, lambda: PolySolver([1.0, -6.0, 11.0, -6.0]).poly_solve(True, True, FailsOnSecondAppend())
    ),
    "append solves the same object again": solve_inside_append,
    "wrong arguments": lambda: expect(ArgumentError, lambda: PolySolver([1.0, 2.0]).poly_solve(1.5, False, [])),
    "__init__ again": lambda: reinitialised(PolySolver([1.0, 2.0, 3.0])),
    "no __init__": lambda: expect(ArgumentError, lambda: PolySolver.__new__(PolySolver).poly_solve(False, False, [])),
    "ordinary solves, every flag": lambda: [
        PolySolver([1.0, 0.0, -3.0, 2.0, 7.0, 1e-3]).poly_solve(refine, reverse, [])
        for refine in (False, True)
        for reverse in (False, True)
    ],
    "non-finite coefficients": lambda: [
        PolySolver(c).poly_solve(True, True, []) for c in ([float("nan"), 1.0, 2.0], [1.0, float("inf"), 0.0])
    ],
}

ROWS = np.random.default_rng(5).standard_normal((64, 6))
# Enough work at any thread count, under valgrind too, to be interrupted midway.
LONG_ROWS = np.random.default_rng(6).standard_normal((20_000, 21))
LONG_ROW = np.random.default_rng(7).standard_normal(2001)
# Seconds of roots' sweeps, even without valgrind.
LONG_ROOTS_ROW = np.random.default_rng(8).standard_normal(5001)
# A chain of 32 TB: refused before it is taken.
DEGREE_MILLION = np.r_[1.0, np.zeros(10**6)]


def interrupted(call):
    """Sends this process SIGINT while `call` runs and expects KeyboardInterrupt from it."""
    timer = threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        call()
    except KeyboardInterrupt:
        return
    finally:
        timer.join()
    raise AssertionError(f"{call} ended without KeyboardInterrupt")


def rewritten_during_the_call(function=lambda rows: quorix_array.poly_solve(rows, threads=2)):
    shared, other = ROWS.copy(), ROWS[::-1].copy()
    stop = threading.Event()

    def writer():
        while not stop.is_set():
            shared[...] = other
            shared[...] = ROWS

    thread = threading.Thread(target=writer)
    thread.start()
    try:
        function(shared)
    finally:
        stop.set()
        thread.join()


poly_solve, at, roots = quorix_array.poly_solve, quorix_array.at, quorix_array.roots
ARRAY_PATHS = {
    "array: complex dtype": lambda: expect(TypeError, lambda: poly_solve([1 + 2j, 3])),
    "array: object dtype": lambda: expect(TypeError, lambda: poly_solve([1, None, 2])),
    "array: strings": lambda: expect(TypeError, lambda: at(["1", "2"], 0.0)),
    "array: 0-d": lambda: expect(ValueError, lambda: poly_solve(3.0)),
    "array: a stack, and a stack of no rows": lambda: (
        poly_solve(ROWS.reshape(4, 16, 6)),
        at(ROWS.reshape(4, 16, 6), 0.5),
        poly_solve(np.zeros((0, 3, 4))),
    ),
    "array: no columns": lambda: expect(ValueError, lambda: at(np.zeros((3, 0)), np.zeros(3))),
    "array: NaN in a row": lambda: expect(ValueError, lambda: poly_solve([[1.0, 2.0], [3.0, np.nan]])),
    "array: infinity, one polynomial": lambda: expect(ValueError, lambda: at([1.0, -np.inf], [1.0])),
    "array: threads 0": lambda: expect(ValueError, lambda: poly_solve(ROWS, threads=0)),
    "array: threads a float": lambda: expect(TypeError, lambda: poly_solve(ROWS, threads=2.0)),
    "array: threads a bool": lambda: expect(TypeError, lambda: poly_solve(ROWS, threads=True)),
    "array: x of the wrong shape": lambda: expect(ValueError, lambda: at(ROWS, [1.0, 2.0])),
    "array: complex coefficients in poly_solve": lambda: expect(TypeError, lambda: poly_solve(ROWS + 1j)),
    "array: complex x and complex coefficients": lambda: (
        at(ROWS[0], ROWS + 1j),
        at(ROWS + 1j, ROWS[:, 0]),
        at(ROWS.reshape(4, 16, 6) * 1j, ROWS[:16, 0]),
    ),
    "array: numpy's polynomial objects": lambda: (roots(np.poly1d(ROWS[0])), at(np.polynomial.Chebyshev(ROWS[0]), 1j)),
    "array: chain beyond the memory available": lambda: expect(MemoryError, lambda: poly_solve(DEGREE_MILLION)),
    "array: copy too large to allocate": lambda: expect(
        MemoryError, lambda: poly_solve(np.broadcast_to(np.zeros(1), (2**36, 2**10)))
    ),
    "array: Ctrl-C, one thread": lambda: interrupted(lambda: poly_solve(LONG_ROWS, threads=1)),
    "array: Ctrl-C, three threads": lambda: interrupted(lambda: poly_solve(LONG_ROWS, threads=3)),
    "array: Ctrl-C inside one long row": lambda: interrupted(lambda: poly_solve(LONG_ROW)),
    # As many threads as rows at most: four here, which valgrind runs one at a time.
    "array: a million threads asked": lambda: poly_solve(ROWS[:4], True, True, threads=10**6),
    "array: zero rows": lambda: (poly_solve(np.zeros((0, 4))), at(np.zeros((0, 4)), np.zeros(0))),
    "array: rewritten by another thread": lambda: rewritten_during_the_call(),
    "array: ordinary calls, every flag, threads 1 and 2": lambda: [
        poly_solve(ROWS[:16], refine, reverse, threads=threads)
        for refine in (False, True)
        for reverse in (False, True)
        for threads in (1, 2)
    ],
    "array: at, one polynomial and many": lambda: (at(ROWS[0], ROWS), at(ROWS, ROWS[:, 0])),
    "roots: complex rows, both modes": lambda: [
        roots(ROWS[:8] + 1j * ROWS[8:16], multiplicity=mode) for mode in ("numerical", "exact")
    ],
    "roots: a complex multiple root, exact": lambda: roots(np.poly([1j, 1j, 1j, 2 + 1j]), multiplicity="exact"),
    "roots: complex NaN": lambda: expect(ValueError, lambda: roots([1 + 2j, complex(np.nan, 1)])),
    "roots: strings": lambda: expect(TypeError, lambda: roots(["1", "2"])),
    "roots: a stack": lambda: roots(ROWS.reshape(2, 32, 6), threads=2),
    "roots: no columns": lambda: expect(ValueError, lambda: roots(np.zeros((3, 0)))),
    "roots: NaN in a row": lambda: expect(ValueError, lambda: roots([[1.0, 2.0], [3.0, np.nan]])),
    "roots: threads 0": lambda: expect(ValueError, lambda: roots(ROWS, threads=0)),
    "roots: threads a bool": lambda: expect(TypeError, lambda: roots(ROWS, threads=True)),
    "roots: copy too large to allocate": lambda: expect(
        MemoryError, lambda: roots(np.broadcast_to(np.zeros(1), (2**36, 2**10)))
    ),
    "roots: Ctrl-C, one thread": lambda: interrupted(lambda: roots(LONG_ROWS, threads=1)),
    "roots: Ctrl-C, three threads": lambda: interrupted(lambda: roots(LONG_ROWS, threads=3)),
    "roots: Ctrl-C inside one long row": lambda: interrupted(lambda: roots(LONG_ROOTS_ROW)),
    "roots: a million threads asked": lambda: roots(ROWS[:4], threads=10**6, return_radii=True),
    "roots: zero rows, a constant, rows of zeros": lambda: (
        roots(np.zeros((0, 4))),
        roots([7.0]),
        roots(np.zeros((3, 3))),
    ),
    "roots: rewritten by another thread": lambda: rewritten_during_the_call(roots),
    # One polynomial as a list or an array is taken whole in C++; the rest is left to the checks.
    "roots: one polynomial, list and array, kept and fresh workspaces": lambda: [
        roots(row, return_radii=radii)
        for row in (ROWS[0], ROWS[1].tolist(), LONG_ROW[:101], [0.0, 1.0, 2.0], [3.0])
        for radii in (False, True)
    ],
    "roots: one polynomial left to the checks": lambda: (
        expect(ValueError, lambda: roots([1.0, np.nan])),
        expect(ValueError, lambda: roots(np.array([np.inf, 1.0]))),
        expect(TypeError, lambda: roots([1.0, 2.0], return_radii="no")),
    ),
    "roots: ordinary calls, threads 1 and 2, growing and shrinking degrees": lambda: [
        roots(rows, threads=threads, return_radii=True)
        for rows in (ROWS[:16, -3:], ROWS[:16], LONG_ROWS[:8], ROWS[:16, -2:])
        for threads in (1, 2)
    ],
}
for layout, make in LAYOUTS.items():
    for function, call in FUNCTIONS.items():
        extra = {"threads": 2} if function in THREADED else {}
        ARRAY_PATHS[f"array: {function}, {layout}"] = lambda call=call, make=make, extra=extra: call(
            make(ROWS), **extra
        )
PATHS.update(ARRAY_PATHS)

for name, path in PATHS.items():
    for _ in range(ROUNDS):
        path()
print(f"error_paths: {len(PATHS)} paths, {ROUNDS} rounds each")
