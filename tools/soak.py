"""Soak run (not a test): many solves of random polynomials, watching resident memory and the slowest solve.

    .venv/bin/python tools/soak.py [solves] [seed]      (defaults: 100000 solves, seed 5)

Degrees 0 to 40, coefficients of mixed sign and scale, the flag combinations in turn. Resident memory at the
end should match the start within noise; growth would mean memory kept per solve.
"""

import itertools
import random
import sys
import time

import quorix

FLAGS = list(itertools.product([False, True], repeat=2))


def rss_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS in /proc/self/status")


def random_polynomial(rng):
    degree = rng.randint(0, 40)
    return [rng.gauss(0.0, 1.0) * 10.0 ** rng.uniform(-3, 3) for _ in range(degree + 1)]


def main():
    solves = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 5)
    # A short warm-up, so that the start figure includes the interpreter's and the module's first allocations.
    for _ in range(200):
        quorix.PolySolver(random_polynomial(rng)).poly_solve(True, True, [])
    start = rss_kib()
    slowest = (0.0, None, None)
    roots_total = 0
    began = time.perf_counter()
    for i in range(solves):
        coefficients = random_polynomial(rng)
        refine, reverse = FLAGS[i % len(FLAGS)]
        solver = quorix.PolySolver(coefficients)
        out = []
        t0 = time.perf_counter()
        roots_total += solver.poly_solve(refine, reverse, out)
        elapsed = time.perf_counter() - t0
        if elapsed > slowest[0]:
            slowest = (elapsed, len(coefficients) - 1, (refine, reverse))
        if (i + 1) % 20_000 == 0:
            print(f"soak: {i + 1} solves, RSS {rss_kib()} KiB", flush=True)
    end = rss_kib()
    print(f"soak: {solves} solves in {time.perf_counter() - began:.1f} s, {roots_total} roots")
    print(f"soak: RSS start {start} KiB, end {end} KiB, growth {end - start} KiB")
    print(f"soak: slowest solve {slowest[0] * 1e3:.3f} ms (degree {slowest[1]}, refine/reverse {slowest[2]})")


if __name__ == "__main__":
    main()
