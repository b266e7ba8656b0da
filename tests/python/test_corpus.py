"""The shared corpus itself: its exact roots are roots, and the benchmarks time its polynomials."""

import pathlib

import mpmath
import pytest

from quorix_testing import corpus

BENCH = pathlib.Path(__file__).resolve().parents[2] / "bench"
WITH_ROOTS = [p for p in corpus.everything() if p.roots is not None]


def test_names_are_unique():
    names = [p.name for p in corpus.everything()]
    assert len(names) == len(set(names))


@pytest.mark.parametrize("polynomial", WITH_ROOTS, ids=[p.name for p in WITH_ROOTS])
def test_exact_roots_are_the_roots_of_the_doubles(polynomial):
    # Evaluated at 50 digits, the residual at each closed form is the rounding of the root to a double, far
    # below the size of the terms (taken at |z| no smaller than 1, so that a root at 0 is measured absolutely).
    assert len(polynomial.roots) == polynomial.degree
    with mpmath.workdps(50):
        for root in polynomial.roots:
            z = mpmath.mpc(root)
            value = mpmath.polyval([mpmath.mpf(c) for c in polynomial.coefficients], z)
            size = mpmath.polyval([abs(mpmath.mpf(c)) for c in polynomial.coefficients], max(1, abs(z)))
            assert abs(value) <= 1e-13 * size, root


def test_the_benchmark_file_holds_the_random_normal_family():
    lines = (BENCH / "polynomials.txt").read_text().splitlines()
    written = {
        int(degree): [float.fromhex(c) for c in coefficients.split()]
        for degree, coefficients in (line.split(":") for line in lines)
    }
    assert written == {p.degree: list(p.coefficients) for p in corpus.family("random normal")}
