"""Multiple roots: quorix returns them exactly, as often as their multiplicity; numpy.roots scatters them.

    python examples/multiplicities.py

numpy.roots takes the eigenvalues of the companion matrix in double precision, and a root of multiplicity m
moves by about (10^-16)^(1/m) under rounding: a cluster of m nearby values. quorix searches the chain of
derivatives, finds a multiple root as a simple root of a derivative, and divides it out of every row below.
"""

from collections import Counter

import numpy as np

import quorix

# Each case: a name and the exact roots; the integer coefficients built from them are exact in double.
CASES = [
    ("(x-1)^2 (x+2)", [1, 1, -2]),
    ("(x-1)^3 (x+2)", [1, 1, 1, -2]),
    ("(x-1)^4", [1, 1, 1, 1]),
    ("(x-17)^2 (x-23)", [17, 17, 23]),
    ("(x-2)^3 (x^2+1)", [2, 2, 2, 1j, -1j]),
    ("(x-1)^5 (x+1)^2", [1, 1, 1, 1, 1, -1, -1]),
]


def coefficients_from_roots(roots):
    return [float(c.real) for c in np.poly(roots)]


def multiplicities(roots):
    """Each distinct value as "value xN", N being how often it was returned (values compared exactly)."""
    counts = Counter(complex(r) for r in roots)
    return ", ".join(f"{format_root(value)} x{count}" for value, count in counts.items())


def format_root(value):
    if value.imag == 0:
        return f"{value.real:g}"
    if value.real == 0:
        return f"{value.imag:g}i"
    return f"{value.real:g}{value.imag:+g}i"


def worst_error(found, exact):
    """The largest distance from a found root to the nearest exact root."""
    return max(min(abs(f - e) for e in exact) for f in found)


def main():
    header = f"{'polynomial':<18} {'quorix: value x count':<36} {'error':>7}   {'numpy.roots':<12} {'error':>7}"
    print(header)
    print("-" * len(header))
    for name, exact in CASES:
        coefficients = coefficients_from_roots(exact)
        found = []
        quorix.PolySolver(coefficients).poly_solve(False, False, found)
        reference = [complex(r) for r in np.roots(coefficients)]
        scattered = f"{len(set(reference))} distinct"
        print(
            f"{name:<18} {multiplicities(found):<36} {worst_error(found, exact):7.1e}   "
            f"{scattered:<12} {worst_error(reference, exact):7.1e}"
        )
    print("error: the largest distance from a returned root to the nearest exact root")


if __name__ == "__main__":
    main()
