"""roots on complex coefficients: the roots of the given doubles against mpmath at 50 digits, certified discs
checked from both sides, constructions with exact complex roots and multiplicities, the real-row identity,
and the shapes, dtypes and options that real rows take."""

import mpmath
import numpy as np
import pytest

import quorix_array
from test_unchanged_outputs import corpus

ULP = 2.0**-52


def reference_roots(coefficients, digits=50):
    """The roots of the exact polynomial with these double coefficients, to `digits` digits."""
    with mpmath.workdps(digits):
        return mpmath.polyroots(
            [mpmath.mpc(complex(c)) for c in coefficients], maxsteps=400, extraprec=4 * digits + 200
        )


def match(values, reference):
    """For each reference root, the index of the nearest returned value, each value used once."""
    free = list(range(len(values)))
    chosen = []
    for z in reference:
        k = min(free, key=lambda i: abs(mpmath.mpc(complex(values[i])) - z))
        free.remove(k)
        chosen.append(k)
    return chosen


def inclusion_bound(coefficients, centres, k):
    """n |p(c_k)| / |a_n prod_{j != k} (c_k - c_j)| at the returned centres, in mpmath."""
    with mpmath.workdps(60):
        a = [mpmath.mpc(complex(c)) for c in coefficients]
        c = [mpmath.mpc(complex(z)) for z in centres]
        denominator = abs(a[0])
        for j, z in enumerate(c):
            if j != k:
                denominator *= abs(c[k] - z)
        return len(c) * abs(mpmath.polyval(a, c[k])) / denominator if denominator else mpmath.inf


def random_complex_rows():
    rng = np.random.default_rng(20261225)
    return [rng.standard_normal(d + 1) + 1j * rng.standard_normal(d + 1) for d in range(1, 41) for _ in range(3)]


def test_random_complex_rows_against_mpmath():
    errors = []
    for c in random_complex_rows():
        values, radii = quorix_array.roots(c, return_radii=True)
        assert values.shape == radii.shape == (len(c) - 1,)
        reference = reference_roots(c)
        ours = [abs(mpmath.mpc(complex(values[k])) - z) / abs(z) for k, z in zip(match(values, reference), reference)]
        for k, z in zip(match(values, reference), reference):
            # The disc holds the root; its radius is no smaller than the inclusion theorem allows from the
            # returned centres, unless the finer tier certified it within its 4 ulp on a ball of its own.
            assert abs(mpmath.mpc(complex(values[k])) - z) <= radii[k]
            assert radii[k] >= inclusion_bound(c, values, k) or radii[k] <= 4 * ULP * abs(values[k])
        theirs = np.roots(c)
        numpy_worst = max(
            abs(mpmath.mpc(complex(theirs[k])) - z) / abs(z) for k, z in zip(match(theirs, reference), reference)
        )
        assert max(ours) <= max(numpy_worst, ULP / 2), c
        errors.extend(float(e) for e in ours)
    assert np.median(errors) <= 1.2e-16
    assert max(errors) <= ULP  # every root of these well-conditioned rows within one ulp


def rotated(n, angle):
    return np.array([1] + [0] * (n - 1) + [-np.exp(1j * angle)])


def huge_spread():
    roots = [1e150j, -3e-140 + 1e-140j, 2 + 1j, 1 - 5j]
    return np.poly(roots)


EIGHTH = complex(mpmath.expjpi(-0.25))  # a root of x^2 + i


@pytest.mark.parametrize(
    "coefficients, multiple",
    [
        (np.poly([1j, 1j, 1j, 2 + 1j]), {1j: 3, 2 + 1j: 1}),
        (np.polymul([1, 0, 1j], [1, 0, 1j]), {EIGHTH: 2, -EIGHTH: 2}),
        (np.poly([1 + 1j] * 4 + [-3j]), {1 + 1j: 4, -3j: 1}),
        (np.array([1, 1j, 0, 0]), {0: 2, -1j: 1}),
        (rotated(12, 0.3), None),
        (rotated(7, 2.0), None),
        (huge_spread(), None),
        (np.poly(np.arange(1, 16) * np.exp(0.3j)), None),
    ],
    ids=[
        "(x-i)^3(x-2-i)",
        "(x^2+i)^2",
        "(x-1-i)^4(x+3i)",
        "x^3+ix^2",
        "x^12-e^0.3i",
        "x^7-e^2i",
        "huge spread",
        "wilkinson15 rotated",  # rounded coefficients: only the adaptive tier gets these roots to an ulp
    ],
)
@pytest.mark.parametrize("multiplicity", ["numerical", "exact"])
def test_constructions(coefficients, multiple, multiplicity):
    """Exact multiple roots (exact Gaussian-integer coefficients: the roots are known), proven in both modes,
    and simple roots on a rotated circle, of magnitudes 1e-140 to 1e150 or ill-conditioned against mpmath."""
    values, radii = quorix_array.roots(coefficients, return_radii=True, multiplicity=multiplicity)
    if multiple is None:
        reference = reference_roots(coefficients, 400)  # the spread needs 300 digits
        for k, z in zip(match(values, reference), reference):
            assert abs(mpmath.mpc(complex(values[k])) - z) <= ULP * abs(z)
            assert abs(mpmath.mpc(complex(values[k])) - z) <= radii[k] <= 4 * ULP * abs(values[k])
        return
    for root, m in multiple.items():
        near = np.abs(values - root) <= ULP * max(abs(root), 1)
        assert near.sum() == m, (root, values)  # an m-fold root comes back m times, within an ulp
        assert len(set(values[near])) == 1
        if root not in (EIGHTH, -EIGHTH):
            # A root that is a double comes back exactly, with radius 0.
            assert values[near][0] == root and np.all(radii[near] == 0)
        else:
            # An irrational one: its disc holds it, and is within 4 ulp.
            exact = mpmath.expjpi(-0.25) * (1 if root == EIGHTH else -1)
            assert np.all([abs(mpmath.mpc(complex(v)) - exact) <= r for v, r in zip(values[near], radii[near])])
            assert np.all(radii[near] <= 4 * ULP)


def closed_form_reference(c):
    """The exact roots of a complex row of degree 1 or 2 to 50 digits: -b/a, or q/a and c/q with
    q = -(b +- sqrt(b^2 - 4ac)) / 2 taking the larger |q| (no cancellation), at 4000 bits for rows whose
    discriminant cancels or whose roots are 2^2000 apart."""
    with mpmath.workprec(4000):
        a, b = mpmath.mpc(complex(c[0])), mpmath.mpc(complex(c[1]))
        if len(c) == 2:
            return [-b / a]
        k = mpmath.mpc(complex(c[2]))
        d = mpmath.sqrt(b * b - 4 * a * k)
        q = -max(b + d, b - d, key=abs) / 2
        return [+(q / a), +(k / q)]


TINY = 5e-324
BIG = 1.7976931348623157e308


@pytest.mark.parametrize(
    "coefficients",
    [
        [1, -2 - 1j, 2j],
        [3 + 4j, -1 + 2j, 5 + 1j],
        [1j, 3j, 2j],
        [complex(-0.0, 1), complex(1, -0.0), complex(-0.0, -2)],
        [BIG + BIG / 3 * 1j, -BIG + BIG / 2 * 1j, BIG / 7 - BIG * 1j],
        [TINY + 3 * TINY * 1j, -5 * TINY + TINY * 1j, 7 * TINY - 2 * TINY * 1j],
        [1e-150, 1e150 + 1e150j, 1e-150j],
        [1, 2 + 2j, 2**-51 * 1j + 2j],
        [1 + 1j, -4 + 2**-80 * 1j, 2 - 2j],
        [3 + 4j, 1 - 2j],
        [1, -0.1 + 0.3j],
        [2**-500 + 2**-501 * 1j, 2**500 - 1j],
    ],
    ids=[
        "(x-i)(x-2)",
        "(3+4i)x^2-(1-2i)x+5+i",
        "ix^2+3ix+2i",
        "-0.0 parts",
        "coefficients near 1.8e308",
        "subnormal coefficients",
        "roots near 1e300 and 1e-300",
        "b^2-4ac cancels to 2^-48",
        "pair 2^-39 apart",
        "linear",
        "linear monic",
        "linear 2^1000",
    ],
)
def test_closed_forms_against_mpmath(coefficients):
    """Degrees 1 and 2: every root within one ulp, its disc holding it and within 4 ulp, in one call and in a
    batch alike."""
    c = np.array(coefficients, dtype=np.complex128)
    values, radii = quorix_array.roots(c, return_radii=True)
    batch, batch_radii = quorix_array.roots(c[np.newaxis], return_radii=True, threads=1)
    assert values.tobytes() == batch[0].tobytes() and radii.tobytes() == batch_radii[0].tobytes()
    reference = closed_form_reference(c)
    for k, z in zip(match(values, reference), reference):
        error = abs(mpmath.mpc(complex(values[k])) - z)
        assert error <= ULP * abs(z) or error <= TINY
        assert error <= radii[k] <= 4 * ULP * abs(values[k]) + TINY


def test_quadratic_double_roots_come_back_exactly():
    """A double root declines the closed form; the iteration's path proves it exactly, in both modes."""
    for multiplicity in ("numerical", "exact"):
        values, radii = quorix_array.roots([1, -2 - 2j, 2j], return_radii=True, multiplicity=multiplicity)
        assert values.tolist() == [1 + 1j, 1 + 1j] and radii.tolist() == [0, 0]


@pytest.mark.parametrize("group", sorted(corpus()))
@pytest.mark.parametrize("multiplicity", ["numerical", "exact"])
def test_rows_with_zero_imaginary_parts_are_real_rows(group, multiplicity):
    """Every row of the outputs digest's corpus, as complex128 with +0.0 and with -0.0 imaginary parts."""
    rows = np.asarray(corpus()[group], dtype=np.float64)
    real, real_radii = quorix_array.roots(rows, return_radii=True, multiplicity=multiplicity, threads=4)
    for imaginary in (0.0, -0.0):
        as_complex = rows.astype(np.complex128)
        as_complex.imag = imaginary
        values, radii = quorix_array.roots(as_complex, return_radii=True, multiplicity=multiplicity, threads=4)
        assert values.tobytes() == real.tobytes()
        assert radii.tobytes() == real_radii.tobytes()


def test_shapes_dtypes_and_options():
    stack = (np.arange(12).reshape(2, 2, 3) + 1j).astype(np.complex64)
    values, radii = quorix_array.roots(stack, return_radii=True)
    assert values.shape == radii.shape == (2, 2, 2) and values.dtype == np.complex128
    wide = quorix_array.roots(stack.astype(np.complex128), return_radii=True)
    assert values.tobytes() == wide[0].tobytes()  # complex64 is read as complex128
    # One polynomial: the exact-zero leading coefficients dropped, as numpy.roots does; 2-D keeps the padding.
    assert quorix_array.roots([0, 0, 1j, 1]).shape == (1,)
    assert quorix_array.roots(np.array([0, 2j])).shape == (0,)
    padded = quorix_array.roots([[0, 1j, 1], [1, 1j, 1]])
    assert np.isnan(padded[0, 1]) and np.isfinite(padded[1]).all()
    assert quorix_array.roots(np.poly1d([1j, 1])).tolist() == [1j]
    assert quorix_array.roots(np.polynomial.Polynomial([1, 1j])).tolist() == [1j]
    assert quorix_array.roots(np.empty((0, 4), complex), return_radii=True)[1].shape == (0, 3)
    # Exact-zero trailing coefficients are exact zero roots with radius 0.
    values, radii = quorix_array.roots([1, 1j, 0], return_radii=True)
    assert values.tolist() == [-1j, 0] and radii[1] == 0
    # The same bits on every thread count, with or without radii.
    rows = np.array(random_complex_rows()[-3:])  # three rows of degree 40
    one = quorix_array.roots(rows, threads=1)
    assert one.tobytes() == quorix_array.roots(rows, threads=3).tobytes()
    assert one.tobytes() == quorix_array.roots(rows, threads=3, return_radii=True)[0].tobytes()


@pytest.mark.parametrize(
    "coefficients, message",
    [([1, complex(np.nan, 1)], "must be finite"), ([[1, 1j], [1, complex(0, np.inf)]], "row 1")],
    ids=["nan imaginary part", "inf in row 1"],
)
def test_non_finite_complex_coefficients_are_refused(coefficients, message):
    with pytest.raises(ValueError, match=message):
        quorix_array.roots(coefficients)
