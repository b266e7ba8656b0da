"""The fixed benchmark polynomials, shared by the C++ benchmark and compare.py.

Random normal coefficients, highest power first, one generator per degree so that adding a degree never
changes the others. `python bench/polynomials.py` rewrites polynomials.txt; the file is committed, so both
benchmarks read the very same doubles.
"""
import pathlib

import numpy as np

SEED = 20240611
DEGREES = (2, 3, 4, 5, 8, 10, 20, 30, 50)
TEXT_FILE = pathlib.Path(__file__).with_name("polynomials.txt")


def random_polynomial(degree):
    return [float(c) for c in np.random.default_rng([SEED, degree]).standard_normal(degree + 1)]


def load():
    """{degree: coefficients} as written in polynomials.txt."""
    polynomials = {}
    for line in TEXT_FILE.read_text().splitlines():
        degree, coefficients = line.split(":")
        polynomials[int(degree)] = [float.fromhex(c) for c in coefficients.split()]
    return polynomials


if __name__ == "__main__":
    # Hex floats: exact in both directions, and strtod reads them as they stand.
    lines = [f"{d}: " + " ".join(c.hex() for c in random_polynomial(d)) for d in DEGREES]
    TEXT_FILE.write_text("\n".join(lines) + "\n")
