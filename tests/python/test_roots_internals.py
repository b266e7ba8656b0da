"""Edges of roots that its main tests do not reach: the tolerance that merges a cluster into one multiple root,
from both sides, and the argument checks of the private extension (the last guard against writing past an
output array)."""

import numpy as np
import pytest

import quorix_array
from quorix_array import _core

# (x - 1)^2 (x - 3) + delta: within two roundings of the data (|delta| <= 2 u times the coefficients' moduli
# at 1, 16 u = 2^-48) a double root at 1.0; beyond, a close pair (real for delta > 0, conjugate below 0).
UNIT = 2.0**-51  # the spacing of doubles at 3


@pytest.mark.parametrize(
    "units, merged", [(8, True), (-8, True), (4, True), (9, False), (-9, False), (10, False)], ids=lambda v: str(v)
)
def test_a_cluster_is_one_multiple_root_exactly_within_the_data_tolerance(units, merged):
    c = np.array([1.0, -5.0, 7.0, -3.0 + units * UNIT])
    found, radii = quorix_array.roots(c, return_radii=True)
    double_root = found[:2]
    assert (double_root[0] == double_root[1]) == merged, double_root
    if merged:
        assert abs(double_root[0] - 1) < 1e-12
    else:
        # Neither of the split roots is 1.0 itself, and the pair is real exactly when delta > 0.
        assert np.all(np.abs(double_root - 1) > 1e-9)
        assert (double_root.imag == 0).all() == (units > 0)
    # Either way the discs hold the exact roots: 1 +- sqrt(delta / 2), near enough here in double.
    exact = 1 + np.sqrt(complex(units * UNIT / 2)) * np.array([-1, 1])
    for r in exact:
        assert np.min(np.abs(found - r) - radii) <= 1e-15


def call(
    function,
    rows=2,
    columns=4,
    *,
    roots_shape=None,
    radii_shape=None,
    counts_shape=None,
    threads=1,
    x_shape=None,
    values_shape=None,
    rtol=2.0**-52,
):
    coefficients = np.ones((rows, columns))
    roots = np.empty(roots_shape or (rows, columns - 1), np.complex128)
    if function == "roots":
        return _core.roots(coefficients, threads, False, rtol, roots, np.empty(radii_shape or (rows, columns - 1)))
    if function == "roots without radii":
        return _core.roots(coefficients, threads, False, rtol, roots, None)
    if function == "poly_solve":
        return _core.poly_solve(coefficients, False, False, threads, roots, np.empty(counts_shape or (rows,), np.int64))
    if function == "at_rows":
        return _core.at_rows(coefficients, np.zeros(x_shape or (rows,)), np.empty(values_shape or (rows,)))
    return _core.at_points(coefficients[0], np.zeros(x_shape or (3,)), np.empty(values_shape or (3,)))


@pytest.mark.parametrize(
    "function, arguments, message",
    [
        ("roots", dict(threads=0), "threads >= 1"),
        ("roots", dict(rtol=-1.0), "rtol finite and >= 0"),
        ("roots", dict(rtol=float("nan")), "rtol finite and >= 0"),
        ("roots", dict(roots_shape=(2, 4)), "roots and radii must be"),
        ("roots", dict(roots_shape=(1, 3)), "roots and radii must be"),
        ("roots", dict(radii_shape=(2, 2)), "roots and radii must be"),
        ("roots", dict(radii_shape=(3, 3)), "roots and radii must be"),
        ("roots", dict(columns=0, roots_shape=(2, 1), radii_shape=(2, 1)), "1 to 2147483647 coefficients a row"),
        ("roots without radii", dict(roots_shape=(2, 2)), "roots and radii must be"),
        ("roots without radii", dict(threads=0), "threads >= 1"),
        ("poly_solve", dict(threads=0), "threads >= 1"),
        ("poly_solve", dict(roots_shape=(2, 2)), "roots must be"),
        ("poly_solve", dict(roots_shape=(3, 3)), "roots must be"),
        ("poly_solve", dict(counts_shape=(1,)), "roots must be"),
        ("at_rows", dict(x_shape=(1,)), "x and values must be"),
        ("at_rows", dict(values_shape=(3,)), "x and values must be"),
        ("at_points", dict(values_shape=(2,)), "values must have the shape of x"),
    ],
    ids=lambda v: v if isinstance(v, str) else "-".join(f"{k}={w}" for k, w in v.items()),
)
def test_private_functions_refuse_arrays_that_do_not_fit(function, arguments, message):
    with pytest.raises(ValueError, match=message):
        call(function, **arguments)


@pytest.mark.parametrize("function", ["roots", "roots without radii", "poly_solve", "at_rows", "at_points"])
def test_private_functions_accept_arrays_that_fit(function):
    call(function)
