"""poly_solve end to end: the roots, their order, and what a solve leaves behind."""

import json

import pytest

import quorix
from quorix_testing import corpus
from support import FLAGS, same_bits, same_roots, solve


def test_conjugate_follows_the_searched_root():
    roots = solve([1, 0, 1])
    assert len(roots) == 2
    assert abs(roots[0] - 1j) < 1e-15 or abs(roots[0] + 1j) < 1e-15
    assert roots[1] == roots[0].conjugate()


# A multiple root is found in a derivative and climbs into the polynomial as often as it occurs: its copies
# come out together, exactly equal, in the order in which the climbs recorded them.
@pytest.mark.parametrize(
    "coefficients, expected",
    [([1, 0, -3, 2], [1, 1, -2]), ([1, -3, 1, 3, -2], [1, 1, -1, 2]), ([1, -2, -2, 4, 1, -2], [-1, -1, 1, 1, 2])],
    ids=["(x-1)^2(x+2)", "(x-1)^2(x+1)(x-2)", "(x+1)^2(x-1)^2(x-2)"],
)
def test_multiple_roots_come_out_together(coefficients, expected):
    roots = solve(coefficients)
    assert len(roots) == len(expected)
    assert all(abs(r - e) < 1e-12 for r, e in zip(roots, expected))
    assert roots[0] == roots[1]


def test_quadruple_root_is_exact():
    assert solve([1, -4, 6, -4, 1]) == [1 + 0j] * 4  # (x-1)^4


def test_reverse_orders_by_decreasing_modulus_and_keeps_the_polynomial():
    solver = quorix.PolySolver([1, -6, 11, -6])  # (x-1)(x-2)(x-3)
    out = []
    assert solver.poly_solve(False, True, out) == 3
    assert [round(r.real, 12) for r in out] == [3, 2, 1]
    assert solver.at(0) == -6.0


@pytest.mark.parametrize("coefficients", [[1, -6, 11, -6], [1, 0, 1], [2, -3, 0.5, 7, -1], [1, 0, 0, 0, -1]])
def test_reverse_implies_refine(coefficients):
    assert solve(coefficients, refine=False, reverse=True) == solve(coefficients, refine=True, reverse=True)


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


# Families whose every root the solve finds, with every flag.
FOUND_IN_FULL = {"known roots", "roots of unity"}
# mpmath's references above degree 20 take seconds each; the benchmark covers those polynomials.
CHECKED = [p for p in corpus.everything() if p.roots is not None or p.degree <= 20]


@pytest.mark.parametrize("polynomial", CHECKED, ids=[p.name for p in CHECKED])
@pytest.mark.parametrize("refine, reverse", FLAGS)
def test_found_roots_match_the_reference(polynomial, refine, reverse):
    found = solve(polynomial.coefficients, refine, reverse)
    assert len(found) <= polynomial.degree
    if polynomial.family in FOUND_IN_FULL:
        assert len(found) == polynomial.degree
    if found:
        reference = corpus.reference_roots(polynomial)
        scale = max(1.0, max(abs(r) for r in reference))
        assert corpus.largest_matched_error(found, reference) < 1e-9 * scale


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
