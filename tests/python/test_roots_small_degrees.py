"""Cubics and quartics, which take certified closed forms where those are exact enough and the general
solver elsewhere: against mpmath at 50 digits, every returned disc holds its root (the distance from the
value to the exact root of the doubles bounds every honest radius from below), well-conditioned roots come
within one unit in the last place with radii no wider than that, real roots carry +0.0 and pairs are exact
conjugates, whichever path a row took."""

import mpmath
import numpy as np
import pytest

import quorix_array

DIGITS = 50


def exact_roots(coefficients):
    """The roots of the given doubles themselves, at DIGITS digits: mpmath's iteration on the polynomial in
    y = x / 2^e, 2^e near the geometric mean of the roots' moduli (its tolerance is absolute)."""
    n = len(coefficients) - 1
    e = round((np.frexp(coefficients[-1])[1] - np.frexp(coefficients[0])[1]) / n)
    with mpmath.workdps(DIGITS):
        scaled = [mpmath.ldexp(mpmath.mpf(float(c)), e * (n - k)) for k, c in enumerate(coefficients)]
        found = mpmath.polyroots(scaled, maxsteps=800, extraprec=8 * DIGITS)
        return [mpmath.ldexp(r.real, e) + 1j * mpmath.ldexp(r.imag, e) for r in found]


def check_row(coefficients, found, radii, well_conditioned, reference=None):
    """Each value matched to a distinct exact root; the radius holds it; the conjugate and real rules (a
    merged cluster returns one value repeated, on the axis or as a pair)."""
    reference = exact_roots(coefficients) if reference is None else [mpmath.mpc(r) for r in reference]
    with mpmath.workdps(DIGITS):
        free = list(range(len(reference)))
        for k, value in enumerate(found):
            at = mpmath.mpc(complex(value))
            j = min(free, key=lambda i: abs(reference[i] - at))
            free.remove(j)
            root, distance = reference[j], abs(reference[j] - at)
            assert distance <= radii[k], (coefficients, value, mpmath.nstr(root, 20), radii[k])
            if well_conditioned:
                part = max(abs(value.real), abs(value.imag))
                assert distance <= 2.0**-52 * abs(root), (coefficients, value, mpmath.nstr(root, 20))
                assert radii[k] <= 2.0**-52 * part, (coefficients, value, radii[k])
                if abs(root.imag) <= mpmath.mpf(2) ** -200 * abs(root):
                    assert value.imag == 0, (coefficients, value)
            if value.imag == 0:
                assert not np.signbit(value.imag), (coefficients, value)
            else:
                mirrors = [i for i, v in enumerate(found) if v == np.conj(value) and radii[i] == radii[k]]
                assert len(mirrors) == list(found).count(value), (coefficients, value)
    # Ascending by real part, then imaginary part.
    keys = [(v.real, v.imag) for v in found]
    assert keys == sorted(keys), found


def from_roots(*roots):
    return np.real(np.poly(roots)).tolist()


# (coefficients, well-conditioned, exact roots where mpmath's iteration does not converge)
TABLE = {
    "(x-1)(x-2)(x-3)": ([1, -6, 11, -6], True),
    "x^3-1": ([1, 0, 0, -1], True),
    "x^3-0x^2-0x-1": ([1, -0.0, -0.0, -1], True),
    "(x-0.5)(x^2+2x+5)": (from_roots(0.5, -1 + 2j, -1 - 2j), True),
    "(x+3)(x-1)(x-2)(x-4)": ([1, -4, -7, 34, -24], True),
    "(x^2+1)(x^2+4)": ([1, 0, 5, 0, 4], True),
    "1e300(x-1)(x-2)(x-3)": ([1e300, -6e300, 1.1e301, -6e300], True),
    "1e-300(x-1)(x-2)(x-3)": ([1e-300, -6e-300, 1.1e-299, -6e-300], True),
    "x^3-1e300": ([1, 0, 0, -1e300], True),
    "x^4-1e-300": ([1, 0, 0, 0, -1e-300], True),
    "roots 1e-3, 1, 1e3": (from_roots(1e-3, 1, 1e3), True),
    "roots 1e-8, 1, 1e8, 1e16": (from_roots(1e-8, 1, 1e8, 1e16), True),
    "1e-9x^3+x^2+x+1": ([1e-9, 1, 1, 1], True),
    "pair 1e-6 +- i beside 1e6": (from_roots(1e6, 1e-6 + 1j, 1e-6 - 1j), True),
    "(x-1)^2(x-2)": ([1, -4, 5, -2], False, [1, 1, 2]),
    "(x-1)^3": ([1, -3, 3, -1], False, [1, 1, 1]),
    "(x-1)^4": ([1, -4, 6, -4, 1], False, [1, 1, 1, 1]),
    "(x^2+1)^2": ([1, 0, 2, 0, 1], False, [1j, 1j, -1j, -1j]),
    "1, 1+1e-9, 1+2e-9": (from_roots(1, 1 + 1e-9, 1 + 2e-9), False),
    "1, 1+1e-5, 1+2e-5, 1+3e-5": (from_roots(1, 1 + 1e-5, 1 + 2e-5, 1 + 3e-5), False),
    "pair 1 +- 3e-8i beside 3": (from_roots(3, 1 + 3e-8j, 1 - 3e-8j), False),
    "spread beyond double": ([1e-200, 3, -1e3, 1e200], True),
}


@pytest.mark.parametrize("case", TABLE.values(), ids=TABLE.keys())
def test_hostile_cubics_and_quartics(case):
    coefficients, well_conditioned, *reference = case
    found, radii = quorix_array.roots(coefficients, return_radii=True)
    check_row(coefficients, found, radii, well_conditioned, *reference)


@pytest.mark.parametrize("degree", [3, 4])
def test_random_rows_in_a_batch(degree):
    rows = np.random.default_rng(23 + degree).standard_normal((300, degree + 1))
    found, radii = quorix_array.roots(rows, return_radii=True)
    for row, f, r in zip(rows, found, radii):
        check_row(row.tolist(), f, r, well_conditioned=True)
