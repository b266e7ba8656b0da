"""The fixed benchmark polynomials, shared by the C++ benchmark and compare.py.

The random normal family of the shared corpus (testing/quorix_testing/corpus.py), highest power first. `python bench/polynomials.py` rewrites
polynomials.txt from it; the file is committed, so both benchmarks read the very same doubles.
"""

import pathlib

from quorix_testing import corpus

DEGREES = corpus.RANDOM_NORMAL_DEGREES
TEXT_FILE = pathlib.Path(__file__).with_name("polynomials.txt")


def load():
    """{degree: coefficients} as written in polynomials.txt."""
    polynomials = {}
    for line in TEXT_FILE.read_text().splitlines():
        degree, coefficients = line.split(":")
        polynomials[int(degree)] = [float.fromhex(c) for c in coefficients.split()]
    return polynomials


if __name__ == "__main__":
    # Hex floats: exact in both directions, and strtod reads them as they stand.
    lines = [f"{d}: " + " ".join(c.hex() for c in corpus.random_normal_coefficients(d)) for d in DEGREES]
    TEXT_FILE.write_text("\n".join(lines) + "\n")
