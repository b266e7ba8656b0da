"""Named polynomials with real coefficients, shared by the tests and the benchmarks.

Every entry has a name that spells it ("(x-1)^2(x+2)", "wilkinson10", "chebyshev20"), a family, its
coefficients as doubles (highest power first) and, where those doubles are exactly the polynomial with known
roots, those roots (closed forms rounded to complex). Where they are not (coefficients rounded to doubles, or
no closed form), `reference_roots` computes the roots of the doubles themselves with mpmath at 50 digits:
the roots of the polynomial that is actually solved.

A family is a function returning its entries, listed in FAMILIES; adding one is writing the function and
listing it. Builders: `from_factors` multiplies exact factors (linear, real quadratic, powers) and decides
whether the doubles are exact; `entry` takes coefficients as they are.
"""

import cmath
import dataclasses
import functools
import math
from fractions import Fraction

SEED = 20240611  # of the random families: the benchmarks' polynomials.txt holds the same doubles
RANDOM_NORMAL_DEGREES = (2, 3, 4, 5, 8, 10, 20, 30, 50)
REFERENCE_DIGITS = 50


@dataclasses.dataclass(frozen=True)
class Polynomial:
    name: str
    family: str
    coefficients: tuple  # floats, highest power first
    roots: tuple = None  # complex, where the coefficients are exactly the polynomial with these roots
    approximate_roots: tuple = None  # complex, rough, where neither roots nor numpy.roots serve (precise_roots)

    @property
    def degree(self):
        return len(self.coefficients) - 1


@dataclasses.dataclass(frozen=True)
class Factor:
    """An exact factor: rational coefficients, highest power first, and its roots (closed forms)."""

    coefficients: tuple
    roots: tuple

    def __mul__(self, other):
        product = [Fraction(0)] * (len(self.coefficients) + len(other.coefficients) - 1)
        for i, a in enumerate(self.coefficients):
            for j, b in enumerate(other.coefficients):
                product[i + j] += a * b
        return Factor(tuple(product), self.roots + other.roots)

    def __pow__(self, multiplicity):
        result = Factor((Fraction(1),), ())
        for _ in range(multiplicity):
            result = result * self
        return result


def linear(root):
    """x - root, root an int, a Fraction or a decimal string such as "0.1" (taken exactly)."""
    r = Fraction(root)
    return Factor((Fraction(1), -r), (complex(r),))


def conjugate_pair(re, im):
    """x^2 - 2 re x + re^2 + im^2, with roots re +- im i (re, im exact as in `linear`)."""
    a, b = Fraction(re), Fraction(im)
    return Factor((Fraction(1), -2 * a, a * a + b * b), (complex(a, b), complex(a, -b)))


def quadratic(b, c):
    """x^2 + b x + c (exact), roots by the closed form."""
    b, c = Fraction(b), Fraction(c)
    root = cmath.sqrt(float(b * b - 4 * c))
    return Factor((Fraction(1), b, c), ((-float(b) + root) / 2, (-float(b) - root) / 2))


def from_factors(name, family, *factors, lead=1):
    """The product of the factors times lead; its roots are kept where every double is exact."""
    product = Factor((Fraction(lead),), ())
    for factor in factors:
        product = product * factor
    doubles = tuple(float(c) for c in product.coefficients)
    exact = all(Fraction(d) == c for d, c in zip(doubles, product.coefficients))
    return Polynomial(name, family, doubles, product.roots if exact else None)


def entry(name, family, coefficients, roots=None, approximate_roots=None):
    return Polynomial(
        name,
        family,
        tuple(float(c) for c in coefficients),
        None if roots is None else tuple(roots),
        None if approximate_roots is None else tuple(approximate_roots),
    )


# Families.


def known_roots():
    return [
        from_factors("(x-1)(x-2)(x-3)", "known roots", linear(1), linear(2), linear(3)),
        from_factors("(x-1)^2(x+2)", "known roots", linear(1) ** 2, linear(-2)),
        from_factors("(x-17)^2(x-23)", "known roots", linear(17) ** 2, linear(23)),
        from_factors("(x-1)^3(x+1)", "known roots", linear(1) ** 3, linear(-1)),
        from_factors("(x^2+1)(x-0.5)", "known roots", conjugate_pair(0, 1), linear("0.5")),
        from_factors("(x^2-2x+5)(x+3)", "known roots", conjugate_pair(1, 2), linear(-3)),
        from_factors("(x-0.1)(x-0.2)(x-0.3)(x-0.4)", "known roots", *(linear(f"0.{k}") for k in range(1, 5))),
        from_factors(
            "(x-1)(x+2)(x-3)(x+0.5)(x-0.25)",
            "known roots",
            linear(1),
            linear(-2),
            linear(3),
            linear("-0.5"),
            linear("0.25"),
        ),
        from_factors("(x-1)^2(x+2)^2(x-3)", "known roots", linear(1) ** 2, linear(-2) ** 2, linear(3)),
        from_factors("(x-1)^3(x+0.5)^3", "known roots", linear(1) ** 3, linear("-0.5") ** 3),
        from_factors(
            "(x^2+1)(x^2-2x+5)(x^2+x+1)", "known roots", conjugate_pair(0, 1), conjugate_pair(1, 2), quadratic(1, 1)
        ),
    ]


def roots_of_unity():
    return [
        entry(
            f"x^{n}-1",
            "roots of unity",
            [1] + [0] * (n - 1) + [-1],
            [complex(math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n)) for k in range(n)],
        )
        for n in (5, 10, 20, 50)
    ]


def chebyshev_coefficients(n):
    """T_n, highest power first, exact integers: T_{k+1} = 2x T_k - T_{k-1}."""
    previous, current = [1], [1, 0]  # T_0, T_1
    if n == 0:
        return previous
    for _ in range(n - 1):
        doubled = [2 * c for c in current] + [0]
        previous, current = current, [a - b for a, b in zip(doubled, [0, 0] + previous)]
    return current


def chebyshev():
    polynomials = []
    for n in (5, 10, 20, 30):
        coefficients = chebyshev_coefficients(n)
        assert all(abs(c) < 2**53 for c in coefficients)  # exact as doubles
        # cos((2k - 1) pi / 2n) written as a sine: the middle root of an odd degree is then exactly 0.
        roots = [math.sin((n - 2 * k + 1) * math.pi / (2 * n)) for k in range(1, n + 1)]
        polynomials.append(entry(f"chebyshev{n}", "chebyshev", coefficients, roots))
    return polynomials


def wilkinson():
    """(x-1)(x-2)...(x-n); from n = 18 on its coefficients are no longer exact as doubles."""
    return [from_factors(f"wilkinson{n}", "wilkinson", *(linear(k) for k in range(1, n + 1))) for n in (5, 10, 15, 20)]


def random_normal_coefficients(degree, seed=SEED):
    """Coefficients drawn from N(0, 1), one generator per degree so that adding a degree changes no other."""
    import numpy as np

    return [float(c) for c in np.random.default_rng([seed, degree]).standard_normal(degree + 1)]


def random_normal():
    return [entry(f"random-normal-{d}", "random normal", random_normal_coefficients(d)) for d in RANDOM_NORMAL_DEGREES]


FAMILIES = {
    "known roots": known_roots,
    "roots of unity": roots_of_unity,
    "chebyshev": chebyshev,
    "wilkinson": wilkinson,
    "random normal": random_normal,
}


# Harder families, for the solvers that promise every root (quorix_array.roots): multiple and clustered
# roots, roots over sixteen orders of magnitude, extreme leading coefficients, higher degrees. The existing
# solve (PolySolver), whose count may fall short and whose acceptance loosens with the degree, is not held to
# them; `everything()` leaves them out unless asked.


def multiple_roots():
    third = Fraction(1, 3)
    return [
        from_factors("(x-1)^4", "multiple roots", linear(1) ** 4),
        from_factors("(x^2+1)^3", "multiple roots", conjugate_pair(0, 1) ** 3),
        from_factors("(x-0.5)^7", "multiple roots", linear("0.5") ** 7),
        from_factors("(x-1)^5(x-2)^3", "multiple roots", linear(1) ** 5, linear(2) ** 3),
        from_factors("(x+3)^2(x^2-2x+5)^2", "multiple roots", linear(-3) ** 2, conjugate_pair(1, 2) ** 2),
        # Rounded: the doubles' own roots are three simple ones about 1e-5 apart, and a close pair.
        from_factors("(x-1/3)^3(x+2)^2", "multiple roots", linear(third) ** 3, linear(-2) ** 2),
    ]


def clustered_roots():
    return [
        from_factors(
            "(x-1)(x-1-2^-20)(x-1-2^-19)",
            "clustered roots",
            linear(1),
            linear(1 + Fraction(1, 2**20)),
            linear(1 + Fraction(1, 2**19)),
        ),
        from_factors("prod (x-1-k/10^4), k<5", "clustered roots", *(linear(1 + Fraction(k, 10**4)) for k in range(5))),
        from_factors("prod (x-1-k/10^6), k<3", "clustered roots", *(linear(1 + Fraction(k, 10**6)) for k in range(3))),
        # (x-1)^20 times a random normal polynomial of degree 59, the product rounded: the 20 roots spread
        # over a circle of radius about 0.2 around 1, among the other factor's roots near the unit circle.
        entry("(x-1)^20 times random degree 59", "clustered roots", _cluster_times_random()),
        # Mignotte: x^20 - 2 (100 x - 1)^2, two real roots about 10^-23 apart near 1/100.
        entry("mignotte20", "clustered roots", [1] + [0] * 17 + [-2 * 100**2, 4 * 100, -2]),
    ]


def _cluster_times_random():
    import numpy as np

    return np.polymul(np.poly([1.0] * 20), np.random.default_rng(0).standard_normal(60))


def spanning_magnitudes():
    return [
        from_factors(
            "prod (x-10^k), k=-8..8", "roots from 1e-8 to 1e8", *(linear(Fraction(10) ** k) for k in range(-8, 9))
        ),
        from_factors(
            "prod (x-10^-k), k=1..8", "roots from 1e-8 to 1e8", *(linear(Fraction(1, 10**k)) for k in range(1, 9))
        ),
        from_factors(
            "(x-2^-26)(x-1)(x-2^26)", "roots from 1e-8 to 1e8", linear(Fraction(1, 2**26)), linear(1), linear(2**26)
        ),
        # Rounded: 41 real roots a factor of 2 apart, where double's residuals are noise for half of them.
        from_factors(
            "prod (x-2^-k), k=0..40", "roots from 1e-8 to 1e8", *(linear(Fraction(1, 2**k)) for k in range(41))
        ),
    ]


def wilkinson_beyond_20():
    """Rounded coefficients: the doubles' roots turn into conjugate pairs from about 10 on, and near them p'
    cancels as badly as p, beyond what plain Horner resolves in double or long double."""
    return [
        from_factors(f"wilkinson{n}", "wilkinson beyond 20", *(linear(k) for k in range(1, n + 1)))
        for n in (21, 25, 30)
    ]


def cubics_and_quartics():
    """Where the closed forms that start the iteration at degrees 3 and 4 break: a close conjugate pair that
    Cardano's formula rounds to two real values, roots near 1e-30 (Ferrari's intermediates underflow unless
    scaled), a cubic whose formula overflows, one whose double iteration's quotients underflow, and one whose
    formula cancels to values many orders of magnitude off."""
    return [
        entry(
            "cubic, pair 5e-9 apart",
            "cubics and quartics",
            [1.0, -1.0223560215326188, 0.06578271668395337, -0.0010940925310149064],
        ),
        entry(
            "quartic, roots near 1e-30",
            "cubics and quartics",
            [
                -0.1896190471904111,
                1.049662159301795e-31,
                1.3395537929513066e-60,
                -3.8816141443138497e-91,
                3.777397238000155e-121,
            ],
        ),
        entry(
            "cubic, roots -1.9e93 and +-2e18 i",
            "cubics and quartics",
            [
                float.fromhex("0x1.b8a39839a9423p-832"),
                float.fromhex("0x1.948576f97c869p-522"),
                0.0,
                float.fromhex("0x1.39029b386a9e8p-400"),
            ],
            approximate_roots=["-1.9149486e93", complex(0, 2.0283283e18), complex(0, -2.0283283e18)],
        ),
        entry(
            "cubic, roots 1e-137, 1e-122, 7e252",
            "cubics and quartics",
            [1.0652805088633875e-201, -7.473486955470325e51, 8.130487098591613e-71, -8.257834348325437e-208],
            approximate_roots=[1.01566292993145e-137, 1.08791079010854e-122, 7.01551083802729e252],
        ),
        # Cardano's terms cancel completely: real values near 3.7e84 for the pair near 1.5e-47 i.
        entry(
            "cubic, roots 9e92 and -5e-94 +- 1.5e-47 i",
            "cubics and quartics",
            [1.0, -9.14249125723225e92, -1.0, -0.21585294675228714],
        ),
        entry(
            "cubic, roots 1.9e177 and +-5.9e-34 i",
            "cubics and quartics",
            [-3.330528865024339e-110, 6.173446699342204e67, 2.298422006199775e-71, 21.803571505771128],
        ),
        # Distances beyond 1e154 between approximations: their squares overflow double in Aberth's sum.
        entry(
            "cubic, roots 1.5e-123, 4.9e-47, 8e172",
            "cubics and quartics",
            [1.1101211871482605e-22, -8.851921177785113e150, 4.3543547764488955e104, -6.626683394659819e-19],
            approximate_roots=[1.52185197000968e-123, 4.91910703788985e-47, "7.97383319971075e172"],
        ),
    ]


def extreme_leading():
    return [
        from_factors(
            "1e-300 (x-1)(x-2)(x-3)",
            "tiny and huge leading coefficients",
            linear(1),
            linear(2),
            linear(3),
            lead=Fraction(1e-300),
        ),
        from_factors(
            "1e300 (x^2+1)(x-0.5)",
            "tiny and huge leading coefficients",
            conjugate_pair(0, 1),
            linear("0.5"),
            lead=Fraction(1e300),
        ),
        # Roots of very different sizes: where the leading term balances the next one, and where the rest do.
        entry(
            "1e-300 x^3 + x^2 + 2x + 3",
            "tiny and huge leading coefficients",
            [1e-300, 1, 2, 3],
            approximate_roots=[-1e300, complex(-1, 2**0.5), complex(-1, -(2**0.5))],
        ),
        entry(
            "1e300 x^4 + x^3 + 2x^2 + 3x + 4",
            "tiny and huge leading coefficients",
            [1e300, 1, 2, 3, 4],
            approximate_roots=[2**0.5 * 1e-75 * cmath.exp(1j * math.pi * (2 * k + 1) / 4) for k in range(4)],
        ),
        # One root near -1e600, beyond the range of double.
        entry(
            "1e-300 x^4 + 1e300 x^3 + x^2 + 1e-300 x + 1e300",
            "tiny and huge leading coefficients",
            [1e-300, 1e300, 1, 1e-300, 1e300],
            approximate_roots=["-1e600", -1, complex(0.5, 0.75**0.5), complex(0.5, -(0.75**0.5))],
        ),
    ]


def legendre_coefficients(n):
    """P_n, highest power first, exact rationals: (k + 1) P_{k+1} = (2k + 1) x P_k - k P_{k-1}."""
    previous, current = [Fraction(1)], [Fraction(1), Fraction(0)]
    if n == 0:
        return previous
    for k in range(1, n):
        scaled = [Fraction(2 * k + 1, k + 1) * c for c in current] + [Fraction(0)]
        previous, current = current, [a - Fraction(k, k + 1) * b for a, b in zip(scaled, [0, 0] + previous)]
    return current


def legendre():
    return [entry(f"legendre{n}", "legendre", legendre_coefficients(n)) for n in (10, 20, 30, 40)]


def high_degree():
    coefficients = chebyshev_coefficients(40)
    assert all(abs(c) < 2**53 for c in coefficients)
    roots = [math.sin((40 - 2 * k + 1) * math.pi / 80) for k in range(1, 41)]
    return [entry(f"random-normal-{d}", "high degree", random_normal_coefficients(d)) for d in (60, 80, 100)] + [
        entry("chebyshev40", "high degree", coefficients, roots),
        entry(
            "x^40-1",
            "high degree",
            [1] + [0] * 39 + [-1],
            [complex(math.cos(math.pi * k / 20), math.sin(math.pi * k / 20)) for k in range(40)],
        ),
    ]


HARD_FAMILIES = {
    "multiple roots": multiple_roots,
    "clustered roots": clustered_roots,
    "roots from 1e-8 to 1e8": spanning_magnitudes,
    "wilkinson beyond 20": wilkinson_beyond_20,
    "cubics and quartics": cubics_and_quartics,
    "tiny and huge leading coefficients": extreme_leading,
    "legendre": legendre,
    "high degree": high_degree,
}
ALL_FAMILIES = {**FAMILIES, **HARD_FAMILIES}


@functools.lru_cache(maxsize=None)
def family(name):
    return tuple(ALL_FAMILIES[name]())


def everything(families=FAMILIES):
    return [p for name in families for p in family(name)]


def by_name(name):
    matches = [p for p in everything(ALL_FAMILIES) if p.name == name]
    if len(matches) != 1:
        raise KeyError(name)
    return matches[0]


@functools.lru_cache(maxsize=None)
def reference_roots(polynomial):
    """The exact roots where known, else the roots of the doubles from mpmath at 50 digits, as complex."""
    if polynomial.roots is not None:
        return polynomial.roots
    import mpmath

    with mpmath.workdps(REFERENCE_DIGITS):
        found = mpmath.polyroots([mpmath.mpf(c) for c in polynomial.coefficients], maxsteps=500, extraprec=400)
    return tuple(complex(r) for r in found)


def _matched_pairs(found, reference, distance):
    """Found roots paired with distinct reference roots, closest pairs first: (distance, reference index) of
    each pair."""
    pairs = sorted((distance(f, r), i, j) for i, f in enumerate(found) for j, r in enumerate(reference))
    used_found, used_reference = set(), set()
    for d, i, j in pairs:
        if i not in used_found and j not in used_reference:
            used_found.add(i)
            used_reference.add(j)
            yield d, j


def largest_matched_error(found, reference):
    """The largest distance of a matched pair (`_matched_pairs`), infinite when nothing was found."""
    return (
        max((d for d, _ in _matched_pairs(found, reference, lambda f, r: abs(f - r))), default=0.0)
        if found
        else math.inf
    )


def largest_relative_error(found, reference):
    """The largest distance of a matched pair (`_matched_pairs`, in mpmath at REFERENCE_DIGITS) relative to the
    reference root's modulus (absolute for a zero root); infinite when a reference root has no partner."""
    import mpmath

    with mpmath.workdps(REFERENCE_DIGITS):
        reference = [mpmath.mpc(r) for r in reference]
        pairs = list(_matched_pairs(found, reference, lambda f, r: abs(mpmath.mpc(complex(f)) - r)))
        worst = max((float(d / (abs(reference[j]) or 1)) for d, j in pairs), default=0.0)
    return worst if len(pairs) == len(reference) else math.inf


@functools.lru_cache(maxsize=None)
def precise_roots(polynomial):
    """Every root of the doubles themselves, with multiplicity, as mpmath numbers good to REFERENCE_DIGITS:
    where the roots are known (exactly or as rounded closed forms), Newton's method polishes each distinct
    one (m times the step for an m-fold root, which keeps its quadratic convergence); else Newton from
    numpy.roots, kept when it gives as many distinct roots as the degree; else mpmath.polyroots on the
    polynomial scaled so that its roots have moduli about 1 (its starting circle), polished the same way.
    Where numpy.roots cannot start (roots spread beyond the range of double), the entry's rough
    `approximate_roots` do, and must then converge to degree-many distinct roots."""
    import mpmath

    # Thirty guard digits: evaluating near a root cancels about as many digits as the root is ill-conditioned.
    with mpmath.workdps(REFERENCE_DIGITS + 30):
        a = [mpmath.mpf(c) for c in polynomial.coefficients]
        while a and a[0] == 0:
            a = a[1:]
        if polynomial.roots is not None:
            distinct = {}
            for r in polynomial.roots:
                distinct[r] = distinct.get(r, 0) + 1
            found = []
            for r, m in distinct.items():
                found += [_newton(a, mpmath.mpc(r), m)] * m
            return tuple(found)
        if polynomial.approximate_roots is not None:
            found = _polished(a, polynomial.approximate_roots)
            if found is None:
                raise ValueError(f"{polynomial.name}: its approximate roots do not lead to its roots")
            return tuple(found)
        found = _from_numpy(a, polynomial.coefficients)
        if found is None:
            found = _from_polyroots(a)
        return tuple(found)


def _newton(a, z, multiplicity=1, steps=60):
    import mpmath

    for _ in range(steps):
        value, slope = mpmath.polyval(a, z, derivative=True)
        if value == 0 or slope == 0:
            break
        step = multiplicity * value / slope
        z -= step
        if abs(step) <= mpmath.mpf(10) ** -(REFERENCE_DIGITS + 2) * abs(z):
            break
    return z


def _from_numpy(a, coefficients):
    """Newton from numpy.roots; None unless that gives degree-many distinct roots, each a converged root."""
    import numpy as np

    with np.errstate(all="ignore"):
        try:
            start = np.roots(coefficients)
        except np.linalg.LinAlgError:
            return None
    if not np.isfinite(start).all():
        return None
    return _polished(a, [complex(z) for z in start])


def _polished(a, start):
    """Newton from each starting point (numbers, or strings for values beyond double); None unless that
    gives degree-many distinct roots, each with a residual at the working precision."""
    import mpmath

    if len(start) != len(a) - 1:
        return None
    found = [_newton(a, mpmath.mpc(z)) for z in start]
    scale = mpmath.mpf(10) ** -(REFERENCE_DIGITS - 10)
    for i, r in enumerate(found):
        if abs(mpmath.polyval(a, r)) > scale * mpmath.polyval([abs(c) for c in a], abs(r)):
            return None
        if any(abs(r - q) <= scale * abs(r) for q in found[:i]):
            return None
    return found


def _from_polyroots(a):
    import mpmath

    n = len(a) - 1
    scale = mpmath.power(abs(a[-1] / a[0]), mpmath.mpf(1) / n)  # the geometric mean of the roots' moduli
    scaled = [a[i] * scale ** (n - i) / (a[0] * scale**n) for i in range(n + 1)]
    roots = mpmath.polyroots(scaled, maxsteps=2000, extraprec=1000)
    return [_newton(a, r * scale) for r in (roots if isinstance(roots, list) else [roots])]
