"""What every method does with inputs it should not get: one row per input.

Each row is either a clear Python exception of exactly the expected type or a defined result. Either way
nothing is appended to the output list, and the solver the row used (and a new one) still works afterwards:
the same roots with every flag, twice, and the same values.
"""

import copy
import math

import numpy as np
import pytest

import quorix
from support import FLAGS, ArgumentError, same_bits, same_roots

PolySolver = quorix.PolySolver


class RaisingFloat(float):
    # Boost.Python converts floats and ints (and their subclasses) only; a float subclass's __float__ is
    # what the conversion calls.
    def __float__(self):
        raise ValueError("no value")


class NanFloat(float):
    def __float__(self):
        return math.nan


class OnlyDunderFloat:
    def __float__(self):
        return 1.0


class RaisingInt(int):
    def __int__(self):
        raise ValueError("never called")


class LenTooLong(list):
    def __len__(self):
        return super().__len__() + 2


class LenTooShort(list):
    def __len__(self):
        return super().__len__() - 1


class LenNegative(list):
    def __len__(self):
        return -1


class HugeList(list):
    def __len__(self):
        return 2**31


class GetItemRaises(list):
    def __getitem__(self, index):
        if index == 1:
            raise LookupError("item 1")
        return super().__getitem__(index)


def emptied_while_read(position):
    """A list whose element at `position` empties the list when it is converted."""
    coefficients = [1.0, -3.0, 2.0]

    class Emptier(float):
        def __float__(self):
            coefficients.clear()
            return float(value)

    value = coefficients[position]
    coefficients[position] = Emptier(value)
    return coefficients


class SkipsInit(PolySolver):
    def __init__(self, *args):
        pass


def reinit(solver, coefficients):
    solver.__init__(coefficients)
    return solver.at(0.0)


def returns(expected):
    def check(result):
        assert same_bits(result, expected) if isinstance(expected, float) else result == expected

    return check


def solves_like(refine, reverse):
    """An accepted non-bool flag: the solve equals the one with the flags as bools."""

    def check(result, out):
        expected = []
        assert result == PolySolver([1, -3, 2]).poly_solve(refine, reverse, expected)
        assert out == expected

    check.appends = True
    return check


def is_nan(result):
    assert math.isnan(result)


def solves_within_the_degree_repeatably(degree):
    """Whatever the roots of a non-finite polynomial are, a solve ends with at most `degree` of them, and the
    same way every time."""

    def check(solver):
        for refine, reverse in FLAGS:
            first, second = [], []
            count = solver.poly_solve(refine, reverse, first)
            assert count == solver.poly_solve(refine, reverse, second) <= degree
            assert same_roots(first, second)

    return check


NON_FINITE = {
    "[nan]": [math.nan],
    "[nan, 1]": [math.nan, 1.0],
    "[1, nan]": [1.0, math.nan],
    "nan everywhere": [math.nan] * 5,
    "[inf, 1, 2]": [math.inf, 1.0, 2.0],
    "[1, inf]": [1.0, math.inf],
    "[1, -inf, 1]": [1.0, -math.inf, 1.0],
    "[1, 0, inf, 0, 1]": [1.0, 0.0, math.inf, 0.0, 1.0],
    "[1e308, 1e308, -1e308]": [1e308, 1e308, -1e308],
    "[5e-324, 1]": [5e-324, 1.0],
    "[1, 5e-324]": [1.0, 5e-324],
}


# (id, action on a fresh PolySolver([1, -3, 2]) and an empty output list, expected: an exception type, a
# type and a pattern its message matches, or a check of the result)
ROWS = [
    # at
    ("at()", lambda s, out: s.at(), ArgumentError),
    ("at(1, 2)", lambda s, out: s.at(1, 2), ArgumentError),
    ("at(x=1.0)", lambda s, out: s.at(x=1.0), ArgumentError),
    ("at(str)", lambda s, out: s.at("1"), ArgumentError),
    ("at(None)", lambda s, out: s.at(None), ArgumentError),
    ("at(complex)", lambda s, out: s.at(1j), ArgumentError),
    ("at(list)", lambda s, out: s.at([1.0]), ArgumentError),
    ("at(numpy.float32) is refused", lambda s, out: s.at(np.float32(1.5)), ArgumentError),
    ("at(int) is a float", lambda s, out: s.at(1), returns(0.0)),
    ("at(True) is at(1.0)", lambda s, out: s.at(True), returns(0.0)),
    ("at(int too large)", lambda s, out: s.at(10**400), OverflowError),
    ("at(nan)", lambda s, out: s.at(math.nan), is_nan),
    # poly_solve: the list and the argument count
    ("poly_solve(out=None)", lambda s, out: s.poly_solve(False, False, None), ArgumentError),
    ("poly_solve(out=tuple)", lambda s, out: s.poly_solve(False, False, ()), ArgumentError),
    ("poly_solve(two arguments)", lambda s, out: s.poly_solve(False, False), ArgumentError),
    ("poly_solve(four arguments)", lambda s, out: s.poly_solve(False, False, out, []), ArgumentError),
    ("poly_solve(out=dict)", lambda s, out: s.poly_solve(False, False, {}), ArgumentError),
    ("poly_solve(keywords)", lambda s, out: s.poly_solve(refine=False, reverse=False, roots_out=out), ArgumentError),
    ("poly_solve()", lambda s, out: s.poly_solve(), ArgumentError),
    # poly_solve: flags. Boost.Python's bool conversion takes None and any int, and nothing else.
    ("flag str", lambda s, out: s.poly_solve("no", False, out), ArgumentError),
    ("flag float", lambda s, out: s.poly_solve(1.5, False, out), ArgumentError),
    ("flag complex", lambda s, out: s.poly_solve(1j, False, out), ArgumentError),
    ("flag bytes", lambda s, out: s.poly_solve(b"", False, out), ArgumentError),
    ("flag list", lambda s, out: s.poly_solve([], False, out), ArgumentError),
    ("flag numpy.bool_ is refused", lambda s, out: s.poly_solve(False, np.True_, out), ArgumentError),
    ("flag numpy.int64 is refused", lambda s, out: s.poly_solve(np.int64(1), False, out), ArgumentError),
    ("flag None is False", lambda s, out: s.poly_solve(None, None, out), solves_like(False, False)),
    ("flag 0 is False", lambda s, out: s.poly_solve(0, 0, out), solves_like(False, False)),
    ("flag 2 is True", lambda s, out: s.poly_solve(2, False, out), solves_like(True, False)),
    ("flag -1 is True", lambda s, out: s.poly_solve(False, -1, out), solves_like(False, True)),
    ("flag 2**100 is True", lambda s, out: s.poly_solve(2**100, 2**100, out), solves_like(True, True)),
    # the solver itself
    ("poly_solve on the empty list", lambda s, out: PolySolver([]).poly_solve(False, False, out), MemoryError),
    ("copy.copy", lambda s, out: copy.copy(s), RuntimeError),
    # objects whose construction never ran
    ("__new__ only: at", lambda s, out: PolySolver.__new__(PolySolver).at(1.0), ArgumentError),
    (
        "__new__ only: poly_solve",
        lambda s, out: PolySolver.__new__(PolySolver).poly_solve(False, False, out),
        ArgumentError,
    ),
    ("subclass skipping __init__: at", lambda s, out: SkipsInit([1.0]).at(1.0), ArgumentError),
    (
        "subclass skipping __init__: poly_solve",
        lambda s, out: SkipsInit([1.0]).poly_solve(False, False, out),
        ArgumentError,
    ),
    ("__init__ again with a str", lambda s, out: s.__init__("1, 2"), ArgumentError),
    (
        "__init__ again with a list replaces the polynomial",
        lambda s, out: reinit(PolySolver([1, -1]), [1, -5]),
        returns(-5.0),
    ),
    # the coefficient list itself
    ("PolySolver()", lambda s, out: PolySolver(), ArgumentError),
    ("PolySolver(tuple)", lambda s, out: PolySolver((1, -3, 2)), ArgumentError),
    ("PolySolver(list, list)", lambda s, out: PolySolver([1], [2]), ArgumentError),
    ("PolySolver(coefficients=list)", lambda s, out: PolySolver(coefficients=[1, 2]), ArgumentError),
    # elements; a conversion error is a TypeError of its own, not the argument error
    ("str at position 0", lambda s, out: PolySolver(["x", 1.0, 2.0]), TypeError),
    ("str last", lambda s, out: PolySolver([1.0, 2.0, "x"]), TypeError),
    ("__float__ raises at position 0", lambda s, out: PolySolver([RaisingFloat(1.0), 2.0]), ValueError),
    ("__float__ raises last", lambda s, out: PolySolver([1.0, RaisingFloat(2.0)]), ValueError),
    ("__float__ returns nan", lambda s, out: PolySolver([NanFloat(1.0), 1.0]).at(0.0), is_nan),
    ("object with only __float__", lambda s, out: PolySolver([OnlyDunderFloat()]), TypeError),
    ("int subclass: its value, not __int__", lambda s, out: PolySolver([RaisingInt(3)]).at(0.0), returns(3.0)),
    ("numpy.float64 is a float", lambda s, out: PolySolver([np.float64(2.0)]).at(0.0), returns(2.0)),
    ("numpy.float32", lambda s, out: PolySolver([np.float32(2.0)]), TypeError),
    ("numpy.int64", lambda s, out: PolySolver([np.int64(2)]), TypeError),
    ("complex", lambda s, out: PolySolver([1j]), TypeError),
    ("None", lambda s, out: PolySolver([None]), TypeError),
    ("int 10**400", lambda s, out: PolySolver([1, 10**400]), OverflowError),
    ("int -10**400", lambda s, out: PolySolver([-(10**400)]), OverflowError),
    ("int 2**1024", lambda s, out: PolySolver([2**1024]), OverflowError),
    ("int 2**1023 is exact", lambda s, out: PolySolver([2**1023]).at(0.0), returns(2.0**1023)),
    ("emptied by element 0", lambda s, out: PolySolver(emptied_while_read(0)), IndexError),
    (
        "emptied by the last element, read already",
        lambda s, out: PolySolver(emptied_while_read(2)).at(1.5),
        returns(-0.25),
    ),
    # what the list reports of itself
    ("__len__ beyond 32 bits", lambda s, out: PolySolver(HugeList([1, 2])), (OverflowError, "at most 2147483647")),
    ("__len__ too long", lambda s, out: PolySolver(LenTooLong([1.0, 2.0])), IndexError),
    ("__len__ too short: the prefix", lambda s, out: PolySolver(LenTooShort([1.0, -3.0, 2.0])).at(2.0), returns(-1.0)),
    ("__len__ negative", lambda s, out: PolySolver(LenNegative([1.0])), ValueError),
    ("__getitem__ raises", lambda s, out: PolySolver(GetItemRaises([1.0, 2.0, 3.0])), LookupError),
]


# Non-finite coefficients: whatever the roots are, a solve ends, with at most the degree of them.
ROWS += [
    (f"coefficients {name}", lambda s, out, c=c: PolySolver(c), solves_within_the_degree_repeatably(len(c) - 1))
    for name, c in NON_FINITE.items()
]


def still_works(solver):
    """The roots of x^2 - 3x + 2 with every flag, the same twice, and the same values before and after."""
    values = [solver.at(x) for x in (0.0, 1.5, 4.0)]
    assert values == [2.0, -0.25, 6.0]
    for refine, reverse in FLAGS:
        first, second = [], []
        assert solver.poly_solve(refine, reverse, first) == 2 == solver.poly_solve(refine, reverse, second)
        assert first == second == ([2 + 0j, 1 + 0j] if reverse else [1 + 0j, 2 + 0j])
    assert [solver.at(x) for x in (0.0, 1.5, 4.0)] == values


@pytest.mark.parametrize("action, expected", [row[1:] for row in ROWS], ids=[row[0] for row in ROWS])
def test_bad_input(action, expected):
    solver = PolySolver([1, -3, 2])
    out = []
    if isinstance(expected, (type, tuple)):
        error, message = expected if isinstance(expected, tuple) else (expected, None)
        with pytest.raises(error, match=message) as raised:
            action(solver, out)
        assert type(raised.value) is error
    elif getattr(expected, "appends", False):
        expected(action(solver, out), out)
    else:
        expected(action(solver, out))
    if not getattr(expected, "appends", False):
        assert out == []
    still_works(solver)
    still_works(PolySolver([1, -3, 2]))
