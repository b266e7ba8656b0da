"""quorix_array.roots on the named corpus against mpmath references at 50 digits (complete, certified,
accurate per family, multiple roots), and the array rules it shares with poly_solve (shapes, padding,
dtypes, threads, bad input, Ctrl-C, types)."""

import json
import re
import shutil
import subprocess
import sys

import mpmath
import numpy as np
import pytest

import quorix_array
from quorix_testing import corpus
from support import TYPING_EXAMPLES, run_outside

pytestmark = pytest.mark.threaded  # quorix_array on several threads: tools/tsan.sh runs these

CORPUS = corpus.everything(corpus.ALL_FAMILIES)
NAMES = [p.name for p in CORPUS]
# Exact polynomials with repeated roots: those come back exactly, repeated. Every other polynomial of the
# corpus has simple roots (some very close, from rounding a multiple root).
EXACT_MULTIPLE = [p for p in CORPUS if p.roots is not None and len(set(p.roots)) < len(p.roots)]
DOUBLE_MAX = np.finfo(np.float64).max
DOUBLE_TINY = np.finfo(np.float64).tiny


def matched(found, reference):
    """Found roots paired with distinct reference roots, closest pairs first: (found, reference) pairs."""
    distances = sorted(
        (abs(mpmath.mpc(complex(f)) - r), i, j) for i, f in enumerate(found) for j, r in enumerate(reference)
    )
    used_found, used_reference, pairs = set(), set(), []
    for _, i, j in distances:
        if i not in used_found and j not in used_reference:
            used_found.add(i)
            used_reference.add(j)
            pairs.append((found[i], reference[j]))
    return pairs


def largest_relative_error(found, reference):
    """The largest error of a matched pair relative to the root's modulus (absolute at a root 0)."""
    return max(float(abs(mpmath.mpc(complex(f)) - r) / (abs(r) or 1)) for f, r in matched(found, reference))


@pytest.mark.parametrize("polynomial", CORPUS, ids=NAMES)
def test_every_root_is_found_inside_the_returned_discs(polynomial):
    found, radii = quorix_array.roots(polynomial.coefficients, return_radii=True)
    assert found.shape == radii.shape == (polynomial.degree,)
    assert not np.isnan(found).any() and not np.isnan(radii).any()
    reference = corpus.precise_roots(polynomial)
    with mpmath.workdps(corpus.REFERENCE_DIGITS):
        discs = [(mpmath.mpc(complex(z)), mpmath.mpf(float(r))) for z, r in zip(found, radii)]
        # The union of the discs holds every root, and every disc holds a root.
        for root in reference:
            assert any(abs(root - centre) <= radius for centre, radius in discs), mpmath.nstr(root, 20)
        for centre, radius in discs:
            assert any(abs(root - centre) <= radius for root in reference), (centre, radius)
    # Exact conjugate pairs, with equal radii; real roots with imaginary part +0.0; radii finite for every
    # root within the range of double.
    for z, r in zip(found, radii):
        if z.imag == 0:
            assert not np.signbit(z.imag)
        else:
            assert any(w == np.conj(z) and s == r for w, s in zip(found, radii))
        assert np.isfinite(r) or not np.isfinite(z)


SIMPLE = [p for p in CORPUS if p.family != "multiple roots" and p not in EXACT_MULTIPLE]


@pytest.mark.parametrize("polynomial", SIMPLE, ids=[p.name for p in SIMPLE])
def test_simple_roots_come_within_a_unit_in_the_last_place(polynomial):
    # Against the exact roots of the given doubles: each returned root within 2^-52 of its modulus (a
    # correctly rounded one is within 2^-53), also where numpy.roots loses ten digits (chebyshev40,
    # wilkinson20), and never worse than numpy.roots. Unless merged as a near-multiple root of rounded data,
    # its radius is at most 4 units in the last place (where extended precision leaves it wider, as on
    # wilkinson20-30, legendre40 and chebyshev40, higher precision takes over).
    found, radii = quorix_array.roots(polynomial.coefficients, return_radii=True)
    reference = corpus.precise_roots(polynomial)
    for f, r in matched(found, reference):
        if r == 0 or DOUBLE_TINY <= abs(r) <= DOUBLE_MAX:
            assert abs(mpmath.mpc(complex(f)) - r) <= 2.0**-52 * abs(r), (f, mpmath.nstr(r, 20))
    merged = [f for f in found if list(found).count(f) > 1]
    for f, radius in zip(found, radii):
        if f not in merged and DOUBLE_TINY * 2**60 <= abs(f) <= DOUBLE_MAX / 2**60:
            assert radius <= 4 * 2.0**-52 * abs(f), (f, radius)
    with np.errstate(all="ignore"):
        try:
            numpy_found = np.roots(polynomial.coefficients)
        except np.linalg.LinAlgError:
            return  # numpy.roots cannot build the companion matrix (a coefficient ratio overflows)
    if len(numpy_found) == polynomial.degree and np.isfinite(numpy_found).all():
        ours = largest_relative_error(found, reference)
        assert ours <= max(largest_relative_error(numpy_found, reference), 2.0**-52)


@pytest.mark.parametrize("polynomial", EXACT_MULTIPLE, ids=[p.name for p in EXACT_MULTIPLE])
def test_exact_multiple_roots_come_back_exactly_and_repeated(polynomial):
    found = quorix_array.roots(polynomial.coefficients)
    assert sorted(found, key=lambda z: (z.real, z.imag)) == sorted(polynomial.roots, key=lambda z: (z.real, z.imag))


def power(factor, m):
    """The coefficients of factor^m (highest power first), exact for small integers."""
    result = np.array([1.0])
    for _ in range(m):
        result = np.convolve(result, factor)
    return result.tolist()


# Exact multiple complex roots of degree 18 and beyond, with exact integer coefficients: the triple pair
# 1 +- i came back as six real values near 1 with radii near 1, so did other multiple pairs.
@pytest.mark.parametrize(
    "coefficients, distinct, m",
    [
        (power([1] + [0] * 11 + [-1], 3), lambda: [mpmath.exp(2j * mpmath.pi * k / 12) for k in range(12)], 3),
        (
            power(np.convolve(np.convolve([1, -2, 2], [1, -1, 1]), [1, 0, 2]), 3),
            lambda: [
                1 + 1j,
                1 - 1j,
                (1 + 1j * mpmath.sqrt(3)) / 2,
                (1 - 1j * mpmath.sqrt(3)) / 2,
                1j * mpmath.sqrt(2),
                -1j * mpmath.sqrt(2),
            ],
            3,
        ),
        (power([1, 0, 1], 10), lambda: [1j, -1j], 10),
        (power([1, -1], 20), lambda: [1], 20),
    ],
    ids=["(x^12-1)^3", "((x^2-2x+2)(x^2-x+1)(x^2+2))^3", "(x^2+1)^10", "(x-1)^20"],
)
def test_exact_multiple_roots_are_proven(coefficients, distinct, m):
    # Each exact root m times, within one unit in the last place, real only where it is real, with a disc
    # that holds it and is at most 4 units in the last place wide.
    found, radii = quorix_array.roots(coefficients, return_radii=True)
    with mpmath.workdps(60):
        reference = [r for r in distinct() for _ in range(m)]
        for f, r in matched(found, reference):
            k = list(found).index(f)
            distance = abs(mpmath.mpc(complex(f)) - r)
            # The references are good to 10^-55 (an exact root on a double, such as i, has radius 0).
            reach = radii[k] + 1e-55 * abs(r)
            assert distance <= 2.0**-52 * abs(r) and distance <= reach, (f, r, radii[k])
            assert radii[k] <= 4 * 2.0**-52 * abs(f), (f, r, radii[k])
            assert (f.imag == 0) == (abs(mpmath.mpc(r).imag) < 1e-40), (f, r)


# Exact multiple roots with the radius of their rounding alone: (root, multiplicity) of each construction,
# whose coefficients are exact doubles. The simple roots beside them keep their certified discs.
ROUNDING_ONLY = {
    "(x-1)^8": (power([1, -1], 8), lambda: [(1, 8)]),
    "(3x-1)^5": (power([3, -1], 5), lambda: [(mpmath.mpf(1) / 3, 5)]),
    "(x^2+1)^3": (power([1, 0, 1], 3), lambda: [(1j, 3), (-1j, 3)]),
    "(x^3-2)^3(4x+1)": (
        np.convolve(power([1, 0, 0, -2], 3), [4, 1]).tolist(),
        lambda: [(mpmath.cbrt(2) * mpmath.exp(2j * mpmath.pi * k / 3), 3) for k in range(3)] + [(-0.25, 1)],
    ),
    "(x+2)^20": (power([1, 2], 20), lambda: [(-2, 20)]),
    "(x-1)^10(x-1-2^-12)": (np.convolve(power([1, -1], 10), [1, -1 - 2.0**-12]).tolist(), lambda: [(1, 10)]),
}


@pytest.mark.parametrize("multiplicity", ["numerical", "exact"])
@pytest.mark.parametrize("coefficients, expected", ROUNDING_ONLY.values(), ids=ROUNDING_ONLY.keys())
def test_exact_multiple_roots_have_the_radius_of_their_rounding(coefficients, expected, multiplicity):
    # Each m-fold root m times as its rounding to double (each part to nearest), with a radius that holds the
    # root and exceeds the distance from the double to it by far less than a unit in the last place (0 where
    # the root is a double).
    found, radii = quorix_array.roots(coefficients, return_radii=True, multiplicity=multiplicity)
    with mpmath.workdps(60):
        for root, m in expected():
            root = mpmath.mpc(root)
            if m == 1:
                continue
            rounded = complex(float(root.real), float(root.imag))
            at = [k for k, f in enumerate(found) if f == rounded]
            assert len(at) == m, (rounded, found)
            distance = abs(mpmath.mpc(rounded) - root)
            for k in at:
                assert distance <= radii[k] <= distance + 2.0**-90 * abs(root), (rounded, radii[k], distance)


def test_rounded_multiple_roots_come_back_repeated_where_numpy_scatters_them():
    # (x - 1/3)^3 (x + 2)^2 with coefficients rounded to double: the doubles' own roots are split about
    # 4e-6 apart, numpy.roots scatters them so; the data are within their rounding of the multiple roots,
    # which come back, and their discs still hold the split roots (test_every_root_... above).
    found = quorix_array.roots(corpus.by_name("(x-1/3)^3(x+2)^2").coefficients)
    assert np.all(found.imag == 0)
    assert found[0] == found[1] and abs(found[0] + 2) <= 1e-15
    assert found[2] == found[3] == found[4] and abs(found[2] - 1 / 3) <= 1e-15


@pytest.mark.parametrize(
    "coefficients", [[4, 3, -8], [1, 0.75, -2], [1e-6, 1, 1]], ids=["4x^2+3x-8", "x^2+0.75x-2", "1e-6x^2+x+1"]
)
def test_quadratics_that_poly_solve_misses(coefficients):
    # poly_solve returns no root at all for these; roots returns both, correctly rounded.
    assert quorix_array.poly_solve(coefficients)[1] == 0
    with mpmath.workdps(50):
        reference = mpmath.polyroots([mpmath.mpf(c) for c in coefficients], maxsteps=200, extraprec=200)
        for f, r in matched(quorix_array.roots(coefficients), reference):
            assert abs(mpmath.mpc(complex(f)) - r) <= 2.0**-53 * abs(r)


def roots_of_doubles(coefficients):
    """The exact roots of the polynomial with these double coefficients, at 60 digits (call inside
    mpmath.workdps(50) or more)."""
    with mpmath.workdps(60):
        return list(mpmath.polyroots([mpmath.mpf(float(c)) for c in coefficients], maxsteps=400, extraprec=400))


CLOSE_PAIR_BESIDE_A_PAIR = np.real(np.poly([1 + 2.5e-6j, 1 - 2.5e-6j, 1 + 1e-6 + 1j, 1 + 1e-6 - 1j])).tolist()


# Closed forms that break down without a warning sign and give real values for non-real roots (a zero root
# of Ferrari's resolvent rounded to a positive one; a cubic with one huge root in the three-real-roots
# branch): starts that are all real stay real under the iteration, and came back as wide discs around
# wrong values. Exact roots, each value correctly rounded.
@pytest.mark.parametrize(
    "coefficients, exact",
    [
        (
            [-4, 0, 1, 0, 1],
            lambda: (
                [s * mpmath.sqrt((1 + mpmath.sqrt(17)) / 8) for s in (1, -1)]
                + [s * 1j * mpmath.sqrt((mpmath.sqrt(17) - 1) / 8) for s in (1, -1)]
            ),
        ),
        (
            [1e-10, 1, 0, 1, 0],
            lambda: [0] + list(mpmath.polyroots([mpmath.mpf(1e-10), 1, 0, 1], maxsteps=200, extraprec=200)),
        ),
        # A huge real root beside a pair at +-i, and at -0.5 +- 0.866i: Cardano's formula gave two real values.
        ([1.5e-11, 1, 0, 1, 0], lambda: [0] + roots_of_doubles([1.5e-11, 1, 0, 1])),
        ([1e-9, 1, 1, 1], lambda: roots_of_doubles([1e-9, 1, 1, 1])),
        # A pair 5e-6 apart beside a pair of nearly the same real part, 1.000001 +- i: Ferrari's formula put the
        # close pair on the axis 5e-3 apart.
        (CLOSE_PAIR_BESIDE_A_PAIR, lambda: roots_of_doubles(CLOSE_PAIR_BESIDE_A_PAIR)),
    ],
    ids=["-4x^4+x^2+1", "1e-10x^4+x^3+x", "1.5e-11x^4+x^3+x", "1e-9x^3+x^2+x+1", "(1+-2.5e-6i)(1.000001+-i)"],
)
def test_real_starts_for_non_real_roots_are_not_taken(coefficients, exact):
    found, radii = quorix_array.roots(coefficients, return_radii=True)
    with mpmath.workdps(50):
        for f, r in matched(found, exact()):
            assert abs(mpmath.mpc(complex(f)) - r) <= 2.0**-53 * abs(r), (f, r)
    assert ((radii <= 1e-15 * abs(found)) | (found == 0)).all(), radii


def far_apart_cubics_and_quartics(count, seed):
    """Cubics and quartics built from real roots and conjugate pairs of moduli 1e-12 to 1e12 (each drawn on
    its own), their coefficients rounded to double."""
    rng = np.random.default_rng(seed)
    rows = []
    for _ in range(count):
        degree, roots = int(rng.integers(3, 5)), []
        while len(roots) < degree:
            modulus = 10.0 ** rng.uniform(-12, 12)
            if degree - len(roots) >= 2 and rng.random() < 0.5:
                z = modulus * np.exp(1j * rng.uniform(0.05, np.pi - 0.05))
                roots += [z, z.conjugate()]
            else:
                roots.append(modulus * rng.choice([-1.0, 1.0]))
        rows.append(np.real(np.poly(roots)).tolist())
    return rows


def test_cubics_and_quartics_with_far_apart_root_moduli():
    # About 1 % of such rows came back with O(1) errors and real values for non-real roots. Against the
    # exact roots of the doubles: every root within one unit in the last place, its disc holds that root and
    # is at most 4 units in the last place wide.
    failures = []
    for coefficients in far_apart_cubics_and_quartics(400, seed=21):
        found, radii = quorix_array.roots(coefficients, return_radii=True)
        with mpmath.workdps(60):
            for f, r in matched(found, roots_of_doubles(coefficients)):
                k = list(found).index(f)
                distance = abs(mpmath.mpc(complex(f)) - r)
                if not (distance <= 2.0**-52 * abs(r) and distance <= radii[k] <= 4 * 2.0**-52 * abs(f)):
                    failures.append((coefficients, complex(f), mpmath.nstr(r, 17), radii[k]))
    assert not failures, failures[:5]


def butterworth_like_numerator(order):
    """0.1 (x + 1)^order through four roundings, as a filter design computes its numerator."""
    from math import comb

    binomials = np.array([comb(order, i) for i in range(order + 1)], dtype=float)
    return list(((binomials * 0.1) * 1.1) / 1.1 * 3.0 / 3.0)


def assert_discs_hold_exactly_the_roots(found, radii, reference):
    """Every reference root in some disc and every disc around some reference root (mpmath numbers)."""
    discs = [(mpmath.mpc(complex(z)), mpmath.mpf(float(r))) for z, r in zip(found, radii)]
    for root in reference:
        assert any(abs(root - centre) <= radius for centre, radius in discs), mpmath.nstr(root, 20)
    for centre, radius in discs:
        assert any(abs(root - centre) <= radius for root in reference), (centre, radius)


EXACT_MODE = {
    "(x-1/3)^3 rounded": [1, -1, 1 / 3, -1 / 27],
    "(x-1)^4+2^-52": [1, -4, 6, -4, 1 + 2**-52],
    "mignotte20": corpus.by_name("mignotte20").coefficients,
    "(x-1/3)^3(x+2)^2 rounded": corpus.by_name("(x-1/3)^3(x+2)^2").coefficients,
    "0.1(x+1)^16 computed": butterworth_like_numerator(16),
    **{
        f"cluster of three {gap:g} apart, rounded": np.real(np.poly([0.5, 0.5 + gap, 0.5 + 2 * gap, 3, -1.5, 2j, -2j]))
        for gap in (1e-4, 1e-8, 1e-12)
    },
}


@pytest.mark.parametrize("coefficients", EXACT_MODE.values(), ids=EXACT_MODE.keys())
def test_the_exact_mode_gives_the_roots_of_the_doubles_themselves(coefficients):
    # Clusters of rounded data, most of which the numerical mode merges (within two roundings of a
    # multiple root): the exact mode gives every root of the given doubles within one unit in the last
    # place, in a disc of at most four that holds it; against mpmath at 100 digits.
    found, radii = quorix_array.roots(coefficients, multiplicity="exact", return_radii=True)
    with mpmath.workdps(100):
        reference = mpmath.polyroots([mpmath.mpf(float(c)) for c in coefficients], maxsteps=3000, extraprec=4000)
        assert_discs_hold_exactly_the_roots(found, radii, reference)
        for f, r in matched(found, reference):
            assert abs(mpmath.mpc(complex(f)) - r) <= 2.0**-52 * abs(r), (f, mpmath.nstr(r, 20))
    assert (radii <= 4 * 2.0**-52 * np.abs(found)).all(), radii / np.abs(found)


def rounded_product(simple_roots, multiple_root, m):
    """(x - multiple_root)^m times the factors x - r, multiplied out in double (every product rounds)."""
    result = np.array([1.0])
    for r in [multiple_root] * m + list(simple_roots):
        result = np.convolve(result, [1.0, -r])
    return result.tolist()


WILKINSON_20 = list(range(1, 21))
# A near-multiple root of rounded data that the numerical mode merges, beside simple ill-conditioned roots
# that extended precision leaves hundreds of units in the last place wide: (centre, m, coefficients).
MERGED_BESIDE_ILL_CONDITIONED = {
    **{f"(x+1/2)^{m} wilkinson20": (-0.5, m, rounded_product(WILKINSON_20, -0.5, m)) for m in range(3, 9)},
    "(x-61/2)^8 wilkinson15": (30.5, 8, rounded_product(range(1, 16), 30.5, 8)),
    # The cluster merged is the three roots 1e-6 apart; the seven near 1/3 are told apart.
    "three 1e-6 apart beside (x-1/3)^7": (3 + 1e-6, 3, rounded_product([3, 3 + 1e-6, 3 + 2e-6, 4, 5], 1 / 3, 7)),
}


@pytest.mark.parametrize(
    "centre, m, coefficients", MERGED_BESIDE_ILL_CONDITIONED.values(), ids=MERGED_BESIDE_ILL_CONDITIONED.keys()
)
def test_roots_beside_a_merged_cluster_are_refined(centre, m, coefficients):
    # The cluster stays merged (m times one value, its disc holding m roots of the doubles); every other
    # value is within one unit in the last place of its root, in a disc of at most four that holds it and
    # no other root. Against mpmath at 100 digits.
    found, radii = quorix_array.roots(coefficients, return_radii=True)
    values, counts = np.unique(found, return_counts=True)
    merged = {v: k for v, k in zip(values, counts) if k > 1}
    assert any(abs(v - centre) < 1e-3 and k == m for v, k in merged.items()), merged
    with mpmath.workdps(100):
        reference = mpmath.polyroots([mpmath.mpf(float(c)) for c in coefficients], maxsteps=3000, extraprec=4000)
        for v, k in merged.items():
            radius = radii[list(found).index(v)]
            assert sum(abs(r - mpmath.mpc(complex(v))) <= radius for r in reference) >= k, (v, radius)
        for k, (f, r) in enumerate(zip(found, radii)):
            if f in merged:
                continue
            centre_k = mpmath.mpc(complex(f))
            nearest = min(reference, key=lambda z: abs(z - centre_k))
            distance = abs(nearest - centre_k)
            assert distance <= 2.0**-52 * abs(nearest), (f, mpmath.nstr(nearest, 20))
            assert distance <= r <= 4 * 2.0**-52 * abs(f), (f, r, mpmath.nstr(distance, 5))
            assert sum(abs(z - centre_k) <= r for z in reference) == 1, (f, r)
            assert (f.imag == 0) == (abs(nearest.imag) < 1e-60), (f, nearest)


def test_the_data_tolerance_merges_computed_data_on_request():
    # 0.1 (x + 1)^16 through four roundings: two roundings of tolerance leave the doubles' own roots, split
    # 0.2 apart; rtol=1e-14 returns -1 sixteen times, its discs still holding the split roots.
    coefficients = butterworth_like_numerator(16)
    split = quorix_array.roots(coefficients)
    assert np.abs(split + 1).max() > 0.1
    merged, radii = quorix_array.roots(coefficients, rtol=1e-14, return_radii=True)
    assert (merged == -1).all()
    with mpmath.workdps(100):
        reference = mpmath.polyroots([mpmath.mpf(c) for c in coefficients], maxsteps=3000, extraprec=4000)
        assert_discs_hold_exactly_the_roots(merged, radii, reference)
    assert np.array_equal(quorix_array.roots(coefficients, rtol=2.0**-52), split)  # the default, spelled out


BAD_MULTIPLICITY_OPTIONS = [
    ({"multiplicity": "Exact"}, ValueError, "multiplicity must be 'numerical' or 'exact'; got 'Exact'"),
    ({"multiplicity": None}, ValueError, "multiplicity must be 'numerical' or 'exact'; got None"),
    ({"rtol": -1e-9}, ValueError, "rtol must be finite and >= 0; got -1e-09"),
    ({"rtol": float("nan")}, ValueError, "rtol must be finite and >= 0; got nan"),
    ({"rtol": float("inf")}, ValueError, "rtol must be finite and >= 0; got inf"),
    ({"rtol": "1e-9"}, TypeError, "rtol must be None or a float, not str"),
    ({"rtol": True}, TypeError, "rtol must be None or a float, not bool"),
    ({"multiplicity": "exact", "rtol": 1e-9}, ValueError, "rtol applies to multiplicity='numerical' only"),
]
BAD_MULTIPLICITY_IDS = ["capitalised", "none", "negative", "nan", "inf", "string", "bool", "rtol-with-exact"]


@pytest.mark.parametrize("keywords, error, message", BAD_MULTIPLICITY_OPTIONS, ids=BAD_MULTIPLICITY_IDS)
def test_bad_multiplicity_options(keywords, error, message):
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        quorix_array.roots([1, 0, -1], **keywords)


def test_every_random_row_is_complete():
    # 20,000 rows of degree 2 to 20 (lower degrees left-padded): each exactly as many roots as its degree,
    # then padding; finite radii.
    rng = np.random.default_rng(12)
    degrees = rng.integers(2, 21, 20_000)
    rows = rng.standard_normal((20_000, 21))
    rows[np.arange(21) < (20 - degrees)[:, None]] = 0.0
    found, radii = quorix_array.roots(rows, return_radii=True)
    assert (np.isfinite(found).sum(axis=1) == degrees).all()
    assert (np.isfinite(radii).sum(axis=1) == degrees).all()


def test_shapes_padding_and_dtypes():
    # One polynomial comes back as numpy.roots gives it, its leading zeros dropped; one row of a 2-D array padded.
    one, one_radii = quorix_array.roots([0, 1, -2], return_radii=True)
    assert one.shape == one_radii.shape == (1,) and one.dtype == np.complex128 and one_radii.dtype == np.float64
    assert one[0] == 2 and one_radii[0] >= 0
    row, row_radii = quorix_array.roots([[0, 1, -2]], return_radii=True)
    assert row.shape == (1, 2) and row[0, 0] == 2 and np.isnan(row[0, 1]) and np.isnan(row_radii[0, 1])
    many = quorix_array.roots([[1, 0, -1], [0, 0, 5], [0, 0, 0]])
    assert many.shape == (3, 2)
    assert list(many[0]) == [-1, 1] and np.isnan(many[1:]).all()  # a constant and zero have no root
    assert quorix_array.roots(np.zeros((0, 4))).shape == (0, 3)
    assert quorix_array.roots([7]).shape == (0,)
    exact = quorix_array.roots([[1, -3, 2], [2, 0, -8]])
    for dtype in (np.int8, np.int64, np.float32, bool):
        rows = np.array([[1, -3, 2], [2, 0, -8]]).astype(dtype)
        assert np.array_equal(quorix_array.roots(rows), quorix_array.roots(rows.astype(np.float64)))
    assert np.array_equal(exact, [[1, 2], [-2, 2]])
    copied = np.array([[1.0, -3.0, 2.0]])
    quorix_array.roots(copied, threads=1)
    assert copied.tolist() == [[1.0, -3.0, 2.0]]


def test_results_do_not_depend_on_the_thread_count():
    rng = np.random.default_rng(3)
    rows = rng.standard_normal((3000, 13)) * 10.0 ** rng.uniform(-30, 30, (3000, 13))
    rows[rng.random((3000, 13)) < 0.2] = 0.0
    rows[::7] = np.array(corpus.by_name("(x-1)^3(x+1)").coefficients).tolist() + [0.0] * 8
    one, one_radii = quorix_array.roots(rows, threads=1, return_radii=True)
    many, many_radii = quorix_array.roots(rows, threads=5, return_radii=True)
    assert one.tobytes() == many.tobytes() and one_radii.tobytes() == many_radii.tobytes()


@pytest.mark.parametrize("multiplicity", ["numerical", "exact"])
def test_the_precise_tiers_give_the_same_bits_on_every_thread_count(multiplicity):
    # Rows that take the square-free decomposition or the higher precisions, among random ones.
    special = [
        corpus.by_name("mignotte20").coefficients,
        power([1, 0, 1], 10),
        EXACT_MODE["(x-1)^4+2^-52"],
        butterworth_like_numerator(16),
        list(EXACT_MODE["cluster of three 1e-08 apart, rounded"]),
        MERGED_BESIDE_ILL_CONDITIONED["(x+1/2)^5 wilkinson20"][2],
    ]
    width = max(len(c) for c in special)
    rng = np.random.default_rng(8)
    rows = rng.standard_normal((600, width))
    for i, c in enumerate(special * 20):
        rows[i * 5] = [0.0] * (width - len(c)) + list(c)
    one, one_radii = quorix_array.roots(rows, threads=1, return_radii=True, multiplicity=multiplicity)
    many, many_radii = quorix_array.roots(rows, threads=5, return_radii=True, multiplicity=multiplicity)
    assert one.tobytes() == many.tobytes() and one_radii.tobytes() == many_radii.tobytes()


@pytest.mark.parametrize(
    "threads, error, message",
    [
        (0, ValueError, "threads must be at least 1; got 0"),
        (1.5, TypeError, "threads must be None or an int, not float"),
        (True, TypeError, "threads must be None or an int, not bool"),
    ],
    ids=["zero", "float", "bool"],
)
def test_bad_threads(threads, error, message):
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        quorix_array.roots([1, 0, -1], threads=threads)


def test_signature_and_numpy_style_docstring():
    import inspect

    parameters = inspect.signature(quorix_array.roots).parameters
    assert [(p.name, p.kind.name, p.default) for p in parameters.values()] == [
        ("coefficients", "POSITIONAL_OR_KEYWORD", inspect.Parameter.empty),
        ("threads", "KEYWORD_ONLY", None),
        ("return_radii", "KEYWORD_ONLY", False),
        ("multiplicity", "KEYWORD_ONLY", "numerical"),
        ("rtol", "KEYWORD_ONLY", None),
    ]
    doc = inspect.getdoc(quorix_array.roots)
    for section in ("Parameters", "Returns", "Raises", "See Also", "Notes", "Examples"):
        assert f"\n{section}\n{'-' * len(section)}\n" in doc, section


INTERRUPTED = r"""
import json, os, signal, sys, threading, time
import numpy as np
import quorix_array

rng = np.random.default_rng(0)
BESIDE_MERGED = np.array([1.0])  # (x + 1/2)^5 times Wilkinson's 20 factors, multiplied out in double
for r in [-0.5] * 5 + list(range(1, 21)):
    BESIDE_MERGED = np.convolve(BESIDE_MERGED, [1.0, -r])
calls = {
    # Seconds of work: many rows, or one row of degree 20000 (its sweeps cost O(n^2) each).
    "many rows": lambda: quorix_array.roots(rng.standard_normal((300_000, 21)), threads=2),
    "one long row": lambda: quorix_array.roots(rng.standard_normal(20_001), threads=1),
    # Rows that go on at high precision (Mignotte's: a pair 1e-22 apart), milliseconds each.
    "high precision": lambda: quorix_array.roots(np.array([[1] + [0] * 17 + [-20000, 400, -2]] * 20_000),
                                                 threads=2, multiplicity="exact"),
    # Rows with a merged cluster whose other roots go on at high precision, about a millisecond each.
    "beside a merged cluster": lambda: quorix_array.roots(np.array([BESIDE_MERGED] * 20_000), threads=2),
}
delays = []
for name, call in calls.items():
    sent = []
    timer = threading.Timer(0.5, lambda: (sent.append(time.perf_counter()), os.kill(os.getpid(), signal.SIGINT)))
    timer.start()
    try:
        call()
        sys.exit(name + ": the call ended without KeyboardInterrupt")
    except KeyboardInterrupt:
        delays.append(time.perf_counter() - sent[0])
    timer.join()
print(json.dumps({"delays": delays, "after": quorix_array.roots([1, -3, 2]).real.tolist()}))
"""


def test_ctrl_c_stops_a_long_call(tmp_path):
    done = subprocess.run(
        [sys.executable, "-c", INTERRUPTED], capture_output=True, text=True, cwd=tmp_path, timeout=600
    )
    assert done.returncode == 0, done.stdout + done.stderr
    report = json.loads(done.stdout)
    assert max(report["delays"]) < 2.0, report["delays"]
    assert report["after"] == [1.0, 2.0]


def test_types_of_uses_and_misuses(outside_the_tree):
    shutil.copy(TYPING_EXAMPLES / "roots_uses.py", outside_the_tree)
    checked = run_outside(["-m", "mypy", "--strict", "--no-color-output", "roots_uses.py"], outside_the_tree)
    assert checked.returncode == 0 and checked.stdout.startswith("Success"), checked.stdout + checked.stderr
    ran = run_outside(["roots_uses.py"], outside_the_tree)
    assert ran.returncode == 0, ran.stderr
    expected = {
        number: marker.group(1)
        for number, line in enumerate((TYPING_EXAMPLES / "roots_misuses.py").read_text().splitlines(), start=1)
        if (marker := re.search(r"# error: ([\w-]+)$", line))
    }
    shutil.copy(TYPING_EXAMPLES / "roots_misuses.py", outside_the_tree)
    checked = run_outside(["-m", "mypy", "--strict", "--no-color-output", "roots_misuses.py"], outside_the_tree)
    found = {
        int(line): code
        for line, code in re.findall(
            r"^roots_misuses\.py:(\d+): error: .*\[([\w-]+)\]$", checked.stdout, flags=re.MULTILINE
        )
    }
    assert checked.returncode == 1 and found == expected, checked.stdout
