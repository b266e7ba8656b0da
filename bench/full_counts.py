"""How often a full count from poly_solve still holds a wrong root, on random-normal polynomials.

    .venv/bin/python bench/full_counts.py                       degree 20 (10,000 rows) and 100 (200 rows)
    .venv/bin/python bench/full_counts.py --degree 20 --count 1000

A row comes back with a full count when poly_solve finds as many roots as the degree. Each such row is
compared with numpy.roots; a row whose roots all lie within 1e-9 (relative to max(1, |root|)) of numpy's is
counted right, and every other row is decided against mpmath's roots at 50 digits, so a row is called wrong
only when the independent reference says so. Prints, per degree: rows, full counts, full counts with a wrong
root, and the largest error among those.
"""

import argparse
import concurrent.futures
import sys

import numpy as np

import quorix_array

SEED = 20261222
TOLERANCE = 1e-9  # relative to max(1, |root|): far above the error of a right root, far below a wrong one


def worst_error(found, reference):
    """The largest distance of found roots paired with distinct reference roots, closest pairs first, each
    relative to max(1, |reference root|)."""
    pairs = sorted((abs(f - r) / max(1.0, abs(r)), i, j) for i, f in enumerate(found) for j, r in enumerate(reference))
    used_found, used_reference, worst = set(), set(), 0.0
    for error, i, j in pairs:
        if i not in used_found and j not in used_reference:
            used_found.add(i)
            used_reference.add(j)
            worst = max(worst, error)
    return worst


def mpmath_roots(coefficients):
    import mpmath

    with mpmath.workdps(50):
        roots = mpmath.polyroots([mpmath.mpf(float(c)) for c in coefficients], maxsteps=2000, extraprec=200)
    return [complex(r) for r in roots]


def measure(degree, count, workers):
    rows = np.random.default_rng([SEED, degree]).standard_normal((count, degree + 1))
    roots, counts = quorix_array.poly_solve(rows)
    full = np.flatnonzero(counts == degree)
    doubtful = [i for i in full if worst_error(roots[i], np.roots(rows[i])) > TOLERANCE]
    with concurrent.futures.ProcessPoolExecutor(workers) as pool:
        references = list(pool.map(mpmath_roots, [rows[i] for i in doubtful]))
    errors = [worst_error(roots[i], reference) for i, reference in zip(doubtful, references)]
    wrong = [e for e in errors if e > TOLERANCE]
    return len(full), len(wrong), max(wrong, default=0.0)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--degree", type=int, action="append", help="degrees to measure (default 20 and 100)")
    parser.add_argument("--count", type=int, help="polynomials per degree (default 10,000 at 20, 200 at 100)")
    parser.add_argument("--workers", type=int, default=None, help="processes for the mpmath references")
    args = parser.parse_args(argv)
    plan = [(d, args.count or (10_000 if d <= 50 else 200)) for d in (args.degree or [20, 100])]
    print("| degree | polynomials | full counts | full counts with a wrong root | largest error (relative) |")
    print("|---:|---:|---:|---:|---:|")
    for degree, count in plan:
        full, wrong, largest = measure(degree, count, args.workers)
        print(f"| {degree} | {count:,} | {full:,} | {wrong:,} | {largest:.1e} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
