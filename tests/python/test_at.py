"""Evaluating the stored polynomial at a real point, in extended precision."""

import math

import pytest

import quorix

CASES = [
    ([1, -3, 2], 3.0, 2.0),
    ([1, -3, 2], 1.0, 0.0),
    ([1, -3, 2], 0.0, 2.0),
    ([1, -3, 2], 1.5, -0.25),
    ([5.0], 0.0, 5.0),
    ([5.0], 1e300, 5.0),
    ([0, 1, 2], 3.0, 5.0),
    # about 10^400 in the intermediate terms, beyond a double, and the two cancel exactly
    ([1, -1e200, 0], 1e200, 0.0),
    # finite in extended precision, overflowing once narrowed to a double
    ([1, 0, 0], 1e200, math.inf),
    ([-1, 0, 0], 1e200, -math.inf),
    # exact-zero leading terms are no terms: not 0 times an overflowed power, which would be NaN
    ([0, 1] + [0] * 16, 1e300, math.inf),
    ([0.0, -0.0, 2, 3], 2.0, 7.0),
]


@pytest.mark.parametrize("coefficients, x, expected", CASES)
def test_at(coefficients, x, expected):
    value = quorix.PolySolver(coefficients).at(x)
    assert type(value) is float
    assert value == expected
