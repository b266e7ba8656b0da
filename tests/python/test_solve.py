"""poly_solve end to end: the roots, their order, and what a solve leaves behind."""
import cmath
import itertools
import json
import math

import numpy as np
import pytest

import quorix
from support import ArgumentError, same_bits, same_roots, solve

FLAGS = list(itertools.product([False, True], repeat=2))


def test_conjugate_follows_the_searched_root():
    roots = solve([1, 0, 1])
    assert len(roots) == 2
    assert abs(roots[0] - 1j) < 1e-15 or abs(roots[0] + 1j) < 1e-15
    assert roots[1] == roots[0].conjugate()


def test_double_root_comes_out_exactly_twice():
    roots = solve([1, 0, -3, 2])  # (x-1)^2 (x+2)
    assert len(roots) == 3
    assert roots[0] == roots[1]
    assert abs(roots[0] - 1) < 1e-15 and abs(roots[2] + 2) < 1e-15


def test_quadruple_root_is_exact():
    assert solve([1, -4, 6, -4, 1]) == [1 + 0j] * 4  # (x-1)^4


def test_reverse_orders_by_decreasing_modulus_and_keeps_the_polynomial():
    solver = quorix.PolySolver([1, -6, 11, -6])  # (x-1)(x-2)(x-3)
    out = []
    assert solver.poly_solve(False, True, out) == 3
    assert [round(r.real, 12) for r in out] == [3, 2, 1]
    assert solver.at(0) == -6.0
    again = []
    solver.poly_solve(False, True, again)
    assert again == out


@pytest.mark.parametrize("coefficients", [[1, -6, 11, -6], [1, 0, 1], [2, -3, 0.5, 7, -1], [1, 0, 0, 0, -1]])
def test_reverse_implies_refine(coefficients):
    assert solve(coefficients, refine=False, reverse=True) == solve(coefficients, refine=True, reverse=True)


@pytest.mark.parametrize("refine, reverse", FLAGS)
def test_repeated_solves_are_identical(refine, reverse):
    solver = quorix.PolySolver([3, -1, 4, 1, -5, 9, 2, -6])
    first, second = [], []
    assert solver.poly_solve(refine, reverse, first) == solver.poly_solve(refine, reverse, second)
    assert first == second


def test_small_and_zero_leading_coefficients_solve_the_polynomial_given():
    small = solve([0.001, -0.003, 0.002])  # 0.001 (x-1)(x-2)
    assert sorted(round(r.real, 12) for r in small) == [1, 2]
    assert solve([0, 2, 4]) == [-2 + 0j]
    assert solve([0, 0, 5]) == []


# Divided through, these have coefficients near 1e300, where the root test's bound n^2 (1 + |z|^2)^(n-1)
# overflows a double: it must still reject the wrong candidate -5e299 and accept the two right roots.
@pytest.mark.parametrize("refine, reverse", FLAGS)
@pytest.mark.parametrize(
    "coefficients, expected",
    [([1e-300, 1, -1], []), ([1, 1e300, 1], [0j, -1e300 + 0j])],
    ids=["1e-300x^2+x-1", "x^2+1e300x+1"],
)
def test_root_test_bound_beyond_a_double(coefficients, expected, refine, reverse):
    assert sorted(solve(coefficients, refine, reverse), key=abs) == expected


def test_single_coefficient_has_no_roots_and_leaves_the_list():
    out = ["kept"]
    assert quorix.PolySolver([7.0]).poly_solve(True, True, out) == 0
    assert out == ["kept"]


def test_roots_are_appended_as_complex_after_what_the_list_held():
    out = [1, "two"]
    count = quorix.PolySolver([1, -3, 2]).poly_solve(True, False, out)
    assert type(count) is int and count == 2
    assert out[:2] == [1, "two"]
    assert all(type(r) is complex for r in out[2:])


def test_empty_polynomial_raises_memory_error_and_appends_nothing():
    out = []
    with pytest.raises(MemoryError):
        quorix.PolySolver([]).poly_solve(False, False, out)
    assert out == []


@pytest.mark.parametrize(
    "args",
    [(False, False, ()), (False, False), (False, False, [], []), ("no", False, []), (1.5, False, [])],
    ids=["tuple", "too-few", "too-many", "string-flag", "float-flag"],
)
def test_wrong_arguments_raise_argument_error(args):
    out = args[2] if len(args) > 2 and isinstance(args[2], list) else None
    with pytest.raises(ArgumentError):
        quorix.PolySolver([1, 0, -1]).poly_solve(*args)
    assert not out


def test_error_while_appending_passes_through_and_keeps_earlier_roots():
    class FailsOnSecondAppend(list):
        def append(self, value):
            if len(self) == 1:
                raise KeyError("full")
            super().append(value)

    out = FailsOnSecondAppend()
    with pytest.raises(KeyError, match="full"):
        quorix.PolySolver([1, -3, 2]).poly_solve(False, False, out)
    assert out == [1 + 0j]


def poly_from_roots(roots):
    return [c.real for c in np.poly(roots)]


KNOWN_ROOTS = {
    "(x-1)(x-2)(x-3)": [1, 2, 3],
    "(x-1)^2(x+2)": [1, 1, -2],
    "(x-17)(x-17)(x-23)": [17, 17, 23],
    "(x^2+1)(x-0.5)": [1j, -1j, 0.5],
    "(x-1)^3(x+1)": [1, 1, 1, -1],
    "(x-(1+2i))(x-(1-2i))(x+3)": [1 + 2j, 1 - 2j, -3],
    "x^5-1": [cmath.exp(2j * math.pi * k / 5) for k in range(5)],
    "(x-0.1)(x-0.2)(x-0.3)(x-0.4)": [0.1, 0.2, 0.3, 0.4],
}


@pytest.mark.parametrize("name", KNOWN_ROOTS)
@pytest.mark.parametrize("refine, reverse", FLAGS)
def test_roots_match_known_roots(name, refine, reverse):
    expected = KNOWN_ROOTS[name]
    found = solve(poly_from_roots(expected), refine, reverse)
    assert len(found) == len(expected)
    remaining = list(found)
    scale = max(1.0, max(abs(r) for r in expected))
    for root in expected:
        nearest = min(remaining, key=lambda r: abs(r - root))
        assert abs(nearest - root) < 1e-6 * scale
        remaining.remove(nearest)


def _number(text):
    return float(text) if text in ("nan", "inf", "-inf") else float.fromhex(text)


@pytest.mark.golden
def test_golden_outputs_bit_for_bit(golden_path):
    assert golden_path.exists(), f"the exact expected outputs are missing: {golden_path}"
    mismatches = []
    for line in golden_path.read_text().splitlines():
        case = json.loads(line)
        coefficients = [_number(c) for c in case["coeffs"]]
        solver = quorix.PolySolver(coefficients)
        if "at" in case:
            if not same_bits(solver.at(_number(case["x"])), _number(case["at"])):
                mismatches.append(case)
            continue
        out = []
        count = solver.poly_solve(case["refine"], case["reverse"], out)
        expected = [complex(_number(re), _number(im)) for re, im in case["roots"]]
        if count != case["count"] or not same_roots(out, expected):
            mismatches.append(case)
    assert mismatches == []


def test_solving_again_from_inside_append_is_safe():
    solver = quorix.PolySolver([1, -6, 11, -6])
    expected = solve([1, -6, 11, -6])

    class SolvesOnAppend(list):
        inner_results = []

        def append(self, value):
            inner = []
            solver.poly_solve(False, False, inner)
            self.inner_results.append(inner)
            super().append(value)

    out = SolvesOnAppend()
    assert solver.poly_solve(False, False, out) == 3
    assert list(out) == expected
    assert SolvesOnAppend.inner_results == [expected] * 3
