"""Solve a batch of random polynomials in one process, then across all cores, and print the speed-up.

    python examples/batch.py                      # 100,000 polynomials of degree 6
    python examples/batch.py --count 2000 --workers 2

A solve holds the interpreter lock from start to end, so threads would take turns; separate processes
(here concurrent.futures.ProcessPoolExecutor) run solves side by side. The results do not depend on which
process solved a polynomial: the script checks that both runs give the same roots, bit for bit.
"""

import argparse
import concurrent.futures
import os
import random
import time

import quorix


def random_polynomials(count, degree, seed):
    rng = random.Random(seed)
    return [[rng.gauss(0.0, 1.0) for _ in range(degree + 1)] for _ in range(count)]


def solve_all(polynomials):
    """The roots of each polynomial, as a list of lists. Runs in a worker process, or in this one."""
    results = []
    for coefficients in polynomials:
        roots = []
        quorix.PolySolver(coefficients).poly_solve(False, False, roots)
        results.append(roots)
    return results


def solve_in_processes(polynomials, workers):
    # A few chunks per worker: big enough that sending them costs little, small enough to balance the load.
    chunk = max(1, len(polynomials) // (workers * 4))
    chunks = [polynomials[start : start + chunk] for start in range(0, len(polynomials), chunk)]
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        return [roots for part in pool.map(solve_all, chunks) for roots in part]


def timed(function, *args):
    start = time.perf_counter()
    result = function(*args)
    return result, time.perf_counter() - start


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100_000, help="number of polynomials (default: 100000)")
    parser.add_argument("--degree", type=int, default=6, help="degree of each polynomial (default: 6)")
    parser.add_argument("--workers", type=int, default=os.cpu_count(), help="processes (default: all cores)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random coefficients (default: 1)")
    args = parser.parse_args(argv)

    polynomials = random_polynomials(args.count, args.degree, args.seed)
    print(f"{args.count} polynomials of degree {args.degree}, coefficients drawn from N(0, 1)")

    serial, serial_time = timed(solve_all, polynomials)
    parallel, parallel_time = timed(solve_in_processes, polynomials, args.workers)
    for label, seconds in (("1 process", serial_time), (f"{args.workers} processes", parallel_time)):
        print(f"  {label + ':':<14}{seconds:8.3f} s  ({args.count / seconds:>9,.0f} polynomials/s)")
    print(f"  speed-up: {serial_time / parallel_time:.1f}x on {args.workers} processes")

    short = sum(len(roots) < args.degree for roots in serial)
    print(
        f"  roots found: {sum(map(len, serial))} of {args.count * args.degree}; "
        f"{short} polynomials returned fewer roots than their degree"
    )
    # repr of a float round-trips exactly and tells -0.0 from 0.0 (and, unlike ==, nan from itself).
    same = repr(serial) == repr(parallel)
    print(f"  same roots in both runs: {'yes' if same else 'NO'}")
    return 0 if same else 1


if __name__ == "__main__":
    raise SystemExit(main())
