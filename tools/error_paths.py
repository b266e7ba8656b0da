"""Drives quorix through every error path (and the ordinary ones) many times, for tools/leakcheck.sh.

Each path runs ROUNDS times, so that memory a path loses adds up to a clear loss record under valgrind.
The script itself checks only that each path fails the way it should.
"""
import sys

import quorix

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

for name, path in PATHS.items():
    for _ in range(ROUNDS):
        path()
print(f"error_paths: {len(PATHS)} paths, {ROUNDS} rounds each")
