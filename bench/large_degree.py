"""One polynomial of high degree: quorix_array.roots(row, threads=1) against numpy.roots, and the growth of
its time with the degree.

Random normal coefficients (fixed seed), the fastest of --repeats calls per degree (other work on the machine
only ever adds time); numpy on one BLAS thread. Pin it to one core for single-core figures:
    taskset -c 3 .venv/bin/python bench/large_degree.py --degrees 1000 2000 4000 10000
Prints one line a degree and the exponent of the growth between the first and the last degree. On a loaded
machine `--clock cpu` counts the process's CPU time instead of the wall clock's (one thread only: it adds up
the threads' times).
"""

import argparse
import math
import os
import time

os.environ["OPENBLAS_NUM_THREADS"] = "1"

import numpy as np  # noqa: E402

import quorix_array  # noqa: E402
from report import fastest  # noqa: E402


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--degrees", type=int, nargs="+", default=[1000, 2000, 4000, 10000])
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--clock", choices=["wall", "cpu"], default="wall")
    parser.add_argument("--numpy-up-to", type=int, default=2000, help="time numpy.roots up to this degree")
    args = parser.parse_args()
    if args.clock == "cpu" and args.threads != 1:
        parser.error("--clock cpu needs --threads 1")
    clock = time.process_time if args.clock == "cpu" else time.perf_counter
    generator = np.random.default_rng(2026)
    times = {}
    for degree in args.degrees:
        row = generator.standard_normal(degree + 1)
        ours = fastest(lambda: quorix_array.roots(row, threads=args.threads), args.repeats, clock)[0]
        times[degree] = ours
        line = f"degree {degree:6d}: quorix_array.roots {ours * 1e3:9.2f} ms"
        if degree <= args.numpy_up_to:
            theirs = fastest(lambda: np.roots(row), args.repeats, clock)[0]
            line += f", numpy.roots {theirs * 1e3:8.2f} ms, ratio {ours / theirs:.3f}x"
        print(line, flush=True)
    first, last = args.degrees[0], args.degrees[-1]
    if last != first:
        growth = math.log(times[last] / times[first]) / math.log(last / first)
        print(f"growth from degree {first} to {last}: n^{growth:.2f}")


if __name__ == "__main__":
    main()
