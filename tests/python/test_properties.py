"""Invariants of a solve that hold for every input, found or missed roots alike (not accuracy)."""

import itertools

import numpy as np
from hypothesis import given
from hypothesis import strategies as st

import quorix
from support import same_bits, same_roots

FLAGS = list(itertools.product([False, True], repeat=2))
POINTS = (0.0, 1.0, -0.75, 3.5, -1e6)


@st.composite
def roots(draw):
    """Roots with their multiplicities: simple real ones, repeated ones and conjugate pairs, at one scale."""
    scale = 10.0 ** draw(st.integers(-3, 3))
    finite = st.floats(-4, 4, allow_nan=False, allow_infinity=False)
    chosen = []
    for _ in range(draw(st.integers(1, 5))):
        kind = draw(st.sampled_from(["real", "multiple", "pair"]))
        if kind == "pair":
            z = complex(draw(finite), draw(st.floats(0.01, 4))) * scale
            chosen += [z, z.conjugate()]
        else:
            chosen += [draw(finite) * scale] * (draw(st.integers(2, 4)) if kind == "multiple" else 1)
    return chosen


@st.composite
def polynomials_from_roots(draw):
    lead = draw(st.sampled_from([1.0, -2.5, 1e-3, 1e3]))
    return [lead * c.real for c in np.poly(draw(roots()))]


ANY_DOUBLE = st.floats(allow_nan=True, allow_infinity=True, allow_subnormal=True)
COEFFICIENT_LISTS = st.lists(
    st.one_of(ANY_DOUBLE, st.sampled_from([0.0, -0.0, 5e-324, 1e308, -1e-308]), st.integers(-10, 10)),
    min_size=1,
    max_size=24,
)


def degree_solved(coefficients):
    """The degree after exact-zero leading coefficients are skipped."""
    leading = 0
    while leading < len(coefficients) - 1 and coefficients[leading] == 0:
        leading += 1
    return len(coefficients) - 1 - leading


def values(solver):
    return [solver.at(x) for x in POINTS]


def check_invariants(coefficients):
    given_list = list(coefficients)
    solver = quorix.PolySolver(given_list)
    before = values(solver)
    for refine, reverse in FLAGS:
        held = [object(), "kept", 3]
        out = list(held)
        count = solver.poly_solve(refine, reverse, out)
        assert type(count) is int
        assert 0 <= count <= degree_solved(coefficients)
        assert len(out) == len(held) + count
        assert all(a is b for a, b in zip(out, held))
        roots_found = out[len(held) :]
        assert all(type(r) is complex for r in roots_found)

        again = []
        assert solver.poly_solve(refine, reverse, again) == count
        assert same_roots(again, roots_found)

        assert all(same_bits(a, b) for a, b in zip(values(solver), before))
    # The caller's coefficient list is only read.
    assert all(same_bits(float(a), float(b)) for a, b in zip(given_list, coefficients))


@given(polynomials_from_roots())
def test_invariants_for_polynomials_built_from_roots(coefficients):
    check_invariants(coefficients)


@given(COEFFICIENT_LISTS)
def test_invariants_for_arbitrary_coefficients(coefficients):
    check_invariants(coefficients)
