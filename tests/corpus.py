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


def entry(name, family, coefficients, roots=None):
    return Polynomial(name, family, tuple(float(c) for c in coefficients), None if roots is None else tuple(roots))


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
        from_factors("(x-1)(x+2)(x-3)(x+0.5)(x-0.25)", "known roots",
                     linear(1), linear(-2), linear(3), linear("-0.5"), linear("0.25")),
        from_factors("(x-1)^2(x+2)^2(x-3)", "known roots", linear(1) ** 2, linear(-2) ** 2, linear(3)),
        from_factors("(x-1)^3(x+0.5)^3", "known roots", linear(1) ** 3, linear("-0.5") ** 3),
        from_factors("(x^2+1)(x^2-2x+5)(x^2+x+1)", "known roots",
                     conjugate_pair(0, 1), conjugate_pair(1, 2), quadratic(1, 1)),
    ]


def roots_of_unity():
    return [entry(f"x^{n}-1", "roots of unity", [1] + [0] * (n - 1) + [-1],
                  [complex(math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n)) for k in range(n)])
            for n in (5, 10, 20, 50)]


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


@functools.lru_cache(maxsize=None)
def family(name):
    return tuple(FAMILIES[name]())


def everything():
    return [p for name in FAMILIES for p in family(name)]


def by_name(name):
    matches = [p for p in everything() if p.name == name]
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


def largest_matched_error(found, reference):
    """Found roots paired with distinct reference roots, closest pairs first: the largest distance of a pair,
    infinite when nothing was found."""
    pairs = sorted((abs(f - r), i, j) for i, f in enumerate(found) for j, r in enumerate(reference))
    used_found, used_reference, worst = set(), set(), 0.0
    for distance, i, j in pairs:
        if i not in used_found and j not in used_reference:
            used_found.add(i)
            used_reference.add(j)
            worst = max(worst, distance)
    return worst if found else math.inf
