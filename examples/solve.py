"""Solve a polynomial given on the command line, highest power first, and print its roots.

    python examples/solve.py 1 0 -3 2        # x^3 - 3x + 2
"""
import argparse

import quorix

EXAMPLE = [1.0, 0.0, -3.0, 2.0]  # (x - 1)^2 (x + 2): a double root and a simple one


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("coefficients", nargs="*", type=float, help="highest power first (default: x^3 - 3x + 2)")
    parser.add_argument("--refine", action="store_true", help="polish each root with Newton steps")
    parser.add_argument("--reverse", action="store_true", help="refine once more, largest root first in the output")
    args = parser.parse_args(argv)

    coefficients = args.coefficients or EXAMPLE
    roots = []
    count = quorix.PolySolver(coefficients).poly_solve(args.refine, args.reverse, roots)
    degree = len(coefficients) - 1
    print(f"{count} root{'s' if count != 1 else ''} of a polynomial of degree {degree}")
    for root in roots:
        print(f"  {root.real:+.17g} {root.imag:+.17g}i")
    if count < degree:
        print(f"  ({degree - count} not found)")


if __name__ == "__main__":
    main()
