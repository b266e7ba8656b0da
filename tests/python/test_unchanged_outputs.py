"""Every output bit of roots (values and radii), poly_solve and at, over a large seeded corpus of random and
hostile rows, real and complex, against digests recorded in tests/data/outputs_digest.json.

The digests record the solver's outputs as they are meant to be; a refactoring must keep them. A change that is meant to change results (a better start, a tighter radius) rewrites them,
deliberately, with

    .venv/bin/python tests/python/test_unchanged_outputs.py --write

The corpus is built from a counter-based generator (SplitMix64) and exact operations on doubles only (no
libm, no numpy random streams), so it is the same on every machine and every numpy; its own digest is stored
too, so that a changed corpus is told apart from changed outputs.
"""

import functools
import hashlib
import json
import os
import pathlib
import sys
import tempfile
from fractions import Fraction

import numpy as np
import pytest

import quorix_array

DIGESTS = pathlib.Path(__file__).resolve().parents[1] / "data" / "outputs_digest.json"
SEED = 0x5EED_2026_1225
MAX_DEGREE = 64
COLUMNS = MAX_DEGREE + 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & (2**64 - 1)

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & (2**64 - 1)
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & (2**64 - 1)
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & (2**64 - 1)
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n

    def between(self, low, high):
        return low + self.below(high - low + 1)

    def double(self, low_exponent, high_exponent):
        """A random sign and significand times 2^e, e uniform in [low_exponent, high_exponent]; exact."""
        significand = (1 << 52) | (self.next() >> 12)
        value = float(Fraction(significand, 1 << 52) * Fraction(2) ** self.between(low_exponent, high_exponent))
        return -value if self.next() & 1 else value


def padded(rows, dtype=np.float64):
    """Rows of up to COLUMNS coefficients, left-padded with zeros (the outputs are then NaN-padded)."""
    out = np.zeros((len(rows), COLUMNS), dtype=dtype)
    for i, row in enumerate(rows):
        out[i, COLUMNS - len(row) :] = row
    return out


def random_rows(rng, count):
    return [[rng.double(-3, 3) for _ in range(rng.between(1, MAX_DEGREE) + 1)] for _ in range(count)]


def magnitude_rows(rng, count):
    """Scaled far from 1 (2^+-1000, subnormals included) with small spread, or each coefficient on its own
    exponent: spreads far beyond what double holds."""
    rows = []
    for i in range(count):
        n = rng.between(1, MAX_DEGREE)
        if i % 3 == 0:
            base = rng.between(-1070, 1010)
            rows.append([rng.double(base - 3, base + 3) for _ in range(n + 1)])
        elif i % 3 == 1:
            rows.append([rng.double(-1000, 1000) for _ in range(n + 1)])
        else:  # two tiers: roots of very different moduli
            split = rng.between(1, n)
            high, low = rng.between(0, 600), rng.between(-600, 0)
            rows.append(
                [rng.double(high - 2, high + 2) if k < split else rng.double(low - 2, low + 2) for k in range(n + 1)]
            )
    return rows


def spread_rows(rng, count):
    """Exponents of the largest and smallest coefficient 896..904 apart: both sides of where the double
    phase stops serving."""
    rows = []
    for _ in range(count):
        n = rng.between(2, 24)
        spread = rng.between(896, 904)
        top = rng.between(-50, 50)
        row = [rng.double(top - spread + 1, top) for _ in range(n + 1)]
        row[rng.below(n + 1)] = float(2.0**top) * (1 if rng.next() & 1 else -1)
        row[rng.below(n + 1)] = float(Fraction(2) ** (top - spread)) * (1 if rng.next() & 1 else -1)
        if row[0] == 0 or row[-1] == 0:
            continue
        rows.append(row)
    return rows


def multiply(p, q):
    out = [Fraction(0)] * (len(p) + len(q) - 1)
    for i, a in enumerate(p):
        for j, b in enumerate(q):
            out[i + j] += a * b
    return out


def multiple_rows(rng, count):
    """Products of powers of linear and quadratic factors with small dyadic roots, rounded to doubles
    (exact where they fit): multiple roots, clusters, conjugate pairs of multiple roots."""
    rows = []
    while len(rows) < count:
        poly = [Fraction(1)]
        degree = 0
        target = rng.between(2, MAX_DEGREE)
        while degree < target:
            power = min(rng.between(1, 6), target - degree)
            if rng.below(3) == 0 and degree + 2 * power <= MAX_DEGREE:
                re, im = Fraction(rng.between(-16, 16), 8), Fraction(rng.between(1, 16), 8)
                factor = [Fraction(1), -2 * re, re * re + im * im]
                degree += 2 * power
            else:
                factor = [Fraction(1), -Fraction(rng.between(-32, 32), 16)]
                degree += power
            for _ in range(power):
                poly = multiply(poly, factor)
        scale = rng.double(-20, 20)
        rows.append([float(c) * scale for c in poly])
    return rows


def zero_rows(rng, count):
    """Interior and trailing zeros (exact zero roots), constants, monomials, all-zero rows."""
    rows = [[0.0], [0.0] * COLUMNS, [3.0], [2.0, 0.0], [1.0] + [0.0] * MAX_DEGREE, [-1.0, 0.0, 0.0]]
    while len(rows) < count:
        n = rng.between(1, MAX_DEGREE)
        row = [rng.double(-4, 4) if rng.below(3) == 0 else 0.0 for _ in range(n + 1)]
        row[0] = rng.double(-4, 4)
        rows.append(row)
    return rows


def small_degree_rows(rng, count):
    """Degrees 1 to 4 (the closed forms and their starts) at hostile scales, with ties and near-ties."""
    rows = []
    for i in range(count):
        n = 1 + i % 4
        kind = rng.below(4)
        if kind == 0:
            rows.append([rng.double(-3, 3) for _ in range(n + 1)])
        elif kind == 1:
            rows.append([rng.double(-60, 60) if rng.below(4) else 0.0 for _ in range(n)] + [rng.double(-60, 60)])
            rows[-1][0] = rng.double(-40, 0)
        elif kind == 2:  # a square, a cube or a fourth power of (x - r) nudged by one unit somewhere
            r = rng.double(-2, 2)
            poly = [Fraction(1)]
            for _ in range(n):
                poly = multiply(poly, [Fraction(1), -Fraction(r)])
            row = [float(c) for c in poly]
            k = rng.below(n + 1)
            row[k] = np.nextafter(row[k], np.inf if rng.next() & 1 else -np.inf)
            rows.append(row)
        else:
            rows.append([rng.double(-1000, 1000) for _ in range(n + 1)])
    return rows


GROUPS = {
    "random": (random_rows, 1500),
    "magnitudes": (magnitude_rows, 600),
    "spread": (spread_rows, 300),
    "multiple": (multiple_rows, 300),
    "zeros": (zero_rows, 200),
    "small-degree": (small_degree_rows, 800),
}
# The chain search of poly_solve is slow on some rows of high degree: it runs on the rows up to this degree.
POLY_SOLVE_DEGREE = 24


def complex_multiply(p, q):
    """Products of polynomials whose coefficients are (real, imaginary) pairs of Fractions."""
    out = [(Fraction(0), Fraction(0))] * (len(p) + len(q) - 1)
    for i, (a, b) in enumerate(p):
        for j, (c, d) in enumerate(q):
            re, im = out[i + j]
            out[i + j] = (re + a * c - b * d, im + a * d + b * c)
    return out


def complex_rows(rng, count):
    """Complex coefficients: random parts, parts on far exponents (some parts zero), products of powers of
    (x - r) with small dyadic complex r (exact multiple roots), and complex rows whose imaginary parts are all
    +0.0 or -0.0 (solved as real rows)."""
    rows = []
    for i in range(count):
        n = rng.between(1, MAX_DEGREE)
        kind = i % 4
        if kind == 0:
            rows.append([complex(rng.double(-3, 3), rng.double(-3, 3)) for _ in range(n + 1)])
        elif kind == 1:
            rows.append(
                [complex(rng.double(-600, 600), rng.double(-600, 600) if rng.below(3) else 0.0) for _ in range(n + 1)]
            )
        elif kind == 2:
            poly = [(Fraction(1), Fraction(0))]
            while len(poly) - 1 < min(n, 24):
                r = (Fraction(rng.between(-16, 16), 8), Fraction(rng.between(-16, 16), 8))
                for _ in range(min(rng.between(1, 4), min(n, 24) - (len(poly) - 1))):
                    poly = complex_multiply(poly, [(Fraction(1), Fraction(0)), (-r[0], -r[1])])
            rows.append([complex(float(re), float(im)) for re, im in poly])
        else:
            rows.append([complex(rng.double(-3, 3), -0.0 if rng.next() & 1 else 0.0) for _ in range(n + 1)])
    return rows


# Complex rows have roots and at only (poly_solve is real); their corpus comes from a generator of its own, so
# the real groups' corpus does not depend on it.
COMPLEX_GROUPS = {"complex": (complex_rows, 400)}


@functools.lru_cache(maxsize=None)
def corpus():
    rng = SplitMix64(SEED)
    return {name: padded(build(rng, count)) for name, (build, count) in GROUPS.items()}


@functools.lru_cache(maxsize=None)
def complex_corpus():
    rng = SplitMix64(~SEED)
    return {name: padded(build(rng, count), np.complex128) for name, (build, count) in COMPLEX_GROUPS.items()}


def points(rng, count):
    """Evaluation points: small, huge, subnormal, signed zeros, exact small integers."""
    special = [0.0, -0.0, 1.0, -1.0, 2.0, 0.5, 5e-324, -1e308, 1e200, 1e-200]
    return np.array(
        [special[i] if i < len(special) else rng.double(-1074 if i % 5 == 0 else -40, 40) for i in range(count)]
    )


def digest(*arrays):
    h = hashlib.sha256()
    for a in arrays:
        a = np.ascontiguousarray(a)
        h.update(f"{a.dtype.str}{a.shape}".encode())
        h.update(a.tobytes())
    return h.hexdigest()


def outputs(rows):
    """{what: digest} of every output for one group's rows."""
    found, radii = quorix_array.roots(rows, threads=4, return_radii=True)
    result = {"roots": digest(found, radii)}
    degrees = COLUMNS - 1 - np.argmax(rows != 0, axis=1)
    few = rows[(degrees <= POLY_SOLVE_DEGREE) | ~rows.any(axis=1)]
    for refine in (False, True):
        for reverse in (False, True):
            solved, counts = quorix_array.poly_solve(few, refine, reverse, threads=4)
            result[f"poly_solve refine={refine} reverse={reverse}"] = digest(solved, counts)
    rng = SplitMix64(SEED ^ len(rows))
    x = points(rng, len(rows))
    result["at rows"] = digest(quorix_array.at(rows, x))
    result["at points"] = digest(quorix_array.at(rows[len(rows) // 2], x))
    return result


def complex_outputs(rows):
    found, radii = quorix_array.roots(rows, threads=4, return_radii=True)
    rng = SplitMix64(~SEED ^ len(rows))
    x = points(rng, len(rows)) + 1j * points(rng, len(rows))[::-1]
    return {
        "roots": digest(found, radii),
        "at rows": digest(quorix_array.at(rows, x)),
        "at points": digest(quorix_array.at(rows[len(rows) // 2], x)),
    }


def all_digests():
    groups = corpus()
    digests = {name: {"corpus": digest(rows), **outputs(rows)} for name, rows in groups.items()}
    for name, rows in complex_corpus().items():
        digests[name] = {"corpus": digest(rows), **complex_outputs(rows)}
    return digests


def group_rows(group):
    return corpus()[group] if group in GROUPS else complex_corpus()[group]


@pytest.fixture(scope="module")
def computed():
    return all_digests()


@pytest.mark.golden
@pytest.mark.parametrize("group", [*GROUPS, *COMPLEX_GROUPS])
def test_outputs_unchanged_bit_for_bit(computed, group):
    recorded = json.loads(DIGESTS.read_text())
    assert computed[group]["corpus"] == recorded[group]["corpus"], "the corpus itself changed"
    changed = [what for what, value in computed[group].items() if recorded[group].get(what) != value]
    assert not changed, f"{group}: outputs changed: {changed}"


@pytest.mark.parametrize("group", [*GROUPS, *COMPLEX_GROUPS])
def test_roots_without_radii_are_the_same_bits(group):
    rows = group_rows(group)
    alone = quorix_array.roots(rows, threads=2)
    with_radii, _ = quorix_array.roots(rows, threads=2, return_radii=True)
    assert alone.tobytes() == with_radii.tobytes()


def test_corpus_reaches_its_hostile_cases():
    """The corpus holds what it claims: every degree up to the maximum, NaN-padded rows, rows double cannot
    scale, subnormal coefficients, exact zero roots and multiple roots."""
    groups = corpus()
    rows = np.vstack(list(groups.values()))
    nonzero = rows != 0
    degrees = np.where(nonzero.any(axis=1), COLUMNS - 1 - np.argmax(nonzero, axis=1), 0)
    assert set(range(0, MAX_DEGREE + 1)) <= set(degrees.tolist())
    assert (degrees < MAX_DEGREE).sum() > 1000
    assert (np.abs(rows[nonzero]) < np.finfo(np.float64).tiny).any()  # subnormal coefficients
    exponents = np.where(nonzero, np.frexp(np.abs(rows))[1], 0)
    spreads = np.where(nonzero, exponents, -(10**6)).max(axis=1) - np.where(nonzero, exponents, 10**6).min(axis=1)
    assert (spreads > 900).sum() > 100 and (spreads[nonzero.any(axis=1)] <= 900).sum() > 1000
    assert ((spreads >= 899) & (spreads <= 901)).sum() > 30
    assert (nonzero.any(axis=1) & (rows[:, -1] == 0)).sum() > 50
    found = quorix_array.roots(groups["multiple"])
    repeats = [np.unique(row[~np.isnan(row)]).size < (~np.isnan(row)).sum() for row in found]
    assert sum(repeats) > 100
    complex_rows = complex_corpus()["complex"]
    assert ((complex_rows.imag == 0).all(axis=1) & complex_rows.any(axis=1)).sum() > 50  # real rows as complex
    assert (np.signbit(complex_rows.imag) & (complex_rows.imag == 0) & (complex_rows.real != 0)).any()
    found = quorix_array.roots(complex_rows)
    repeats = [np.unique(row[~np.isnan(row)]).size < (~np.isnan(row)).sum() for row in found]
    assert sum(repeats) > 20


def write():
    values = all_digests()
    fd, temporary = tempfile.mkstemp(dir=DIGESTS.parent, prefix=".outputs_digest.")
    with os.fdopen(fd, "w") as out:
        json.dump(values, out, indent=1, sort_keys=True)
        out.write("\n")
        out.flush()
        os.fsync(out.fileno())
    os.replace(temporary, DIGESTS)
    print(f"wrote {DIGESTS}")


if __name__ == "__main__":
    if sys.argv[1:] != ["--write"]:
        sys.exit(f"usage: {sys.argv[0]} --write   (records the present outputs as the expected ones)")
    write()
