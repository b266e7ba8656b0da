"""Random polynomials of degree 6 solved on a Dask cluster, with the throughput against one process.

    python examples/dask_roots.py                          # 10^7 polynomials, a local cluster, one worker a core
    python examples/dask_roots.py --count 200000 --workers 2
    python examples/dask_roots.py --scheduler tcp://HOST:8786   # an existing cluster (quorix installed on its workers)

The coefficients are drawn on the workers (dask.array.random), in blocks of rows; each block is solved by
quorix_array in the worker that holds it, on one thread, and only a few counts come back. The first rows of
the same array (--sample of them) are then drawn here and solved in this one process: first on one thread,
then on every core. Needs the dask extra: pip install 'quorix[dask]'.
"""

import argparse
import contextlib
import importlib.util
import logging
import os
import time

import dask.array as da
import distributed
import numpy as np

import quorix_array
import quorix_array.dask

DEGREE = 6
SEED = 2024


def polynomials(count, block_rows):
    return da.random.default_rng(SEED).standard_normal((count, DEGREE + 1), chunks=(block_rows, DEGREE + 1))


def solve(rows, method):
    """The number of roots found and of polynomials with fewer roots than their degree, as dask scalars."""
    if method == "roots":
        roots = quorix_array.dask.roots(rows)
        found = np.isfinite(roots).sum(axis=1)
    else:
        _, found = quorix_array.dask.poly_solve(rows)
    return found.sum(), (found < DEGREE).sum()


def quiet_while_closing(client):
    """A closing worker of distributed may still send a heartbeat over the connections it is closing, and
    log the cut as a 30-line error; once every result is in, that is noise. So its workers log only what is
    critical while the local cluster closes."""
    client.run(logging.getLogger("distributed").setLevel, logging.CRITICAL)


def dashboard_works(dask_scheduler=None):
    """Whether the scheduler serves its dashboard's pages (run on the scheduler, which may be elsewhere)."""
    return "dashboard" in dask_scheduler.services and importlib.util.find_spec("bokeh") is not None


def in_this_process(rows, method, threads):
    count = len(rows)
    start = time.perf_counter()
    if method == "roots":
        quorix_array.roots(rows, threads=threads)
    else:
        quorix_array.poly_solve(rows, threads=threads)
    return count / (time.perf_counter() - start)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=10**7, help="number of polynomials (default: 10^7)")
    parser.add_argument(
        "--scheduler", help="address of an existing scheduler, e.g. tcp://HOST:8786 (default: start a local cluster)"
    )
    parser.add_argument(
        "--workers",
        type=int,
        default=len(os.sched_getaffinity(0)),
        help="worker processes of the local cluster, one thread each (default: one a core)",
    )
    parser.add_argument(
        "--block-rows",
        type=int,
        default=None,
        help="polynomials a block (default: two blocks a worker thread, at most 10^6 rows, 56 MB)",
    )
    parser.add_argument("--method", choices=["roots", "poly_solve"], default="roots")
    parser.add_argument(
        "--sample",
        type=int,
        default=100_000,
        help="polynomials solved in this process for the comparison (default: 100000)",
    )
    args = parser.parse_args(argv)

    with contextlib.ExitStack() as opened:  # closes what it opened in reverse: the client, then the cluster
        if args.scheduler:
            client = opened.enter_context(distributed.Client(args.scheduler))
        else:
            # The dashboard's pages need bokeh (not in the dask extra). Without it the scheduler's web server
            # serves only its other routes: any free port will do (8787 may be another cluster's).
            dashboard = ":8787" if importlib.util.find_spec("bokeh") else "127.0.0.1:0"
            cluster = opened.enter_context(
                distributed.LocalCluster(
                    n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=dashboard
                )
            )
            client = opened.enter_context(distributed.Client(cluster))
            opened.callback(quiet_while_closing, client)  # runs first: before the client and the cluster close
        threads = sum(client.nthreads().values())
        if client.run_on_scheduler(dashboard_works):
            print(f"dashboard: {client.dashboard_link}")
        print(
            f"{len(client.nthreads())} workers, {threads} threads; {args.count:,} polynomials of degree {DEGREE}, "
            f"coefficients from N(0, 1), method {args.method}"
        )
        block_rows = args.block_rows or max(1, min(10**6, -(-args.count // (2 * threads))))
        rows = polynomials(args.count, block_rows)
        print(
            f"  {rows.numblocks[0]} blocks of up to {block_rows:,} rows ({block_rows * rows.dtype.itemsize * (DEGREE + 1) / 1e6:.0f} MB)"
        )
        start = time.perf_counter()
        found, short = client.compute(solve(rows, args.method), sync=True)
        seconds = time.perf_counter() - start
        print(f"  cluster:             {seconds:8.2f} s  {args.count / seconds:>12,.0f} polynomials/s")
        print(f"  roots found: {found:,} of {args.count * DEGREE:,}; {short:,} polynomials with fewer than {DEGREE}")
    sample = min(args.sample, args.count)
    # The same blocks from the same seed give the same numbers, here drawn by threads of this process.
    drawn = rows[:sample].compute(scheduler="threads")
    cores = len(os.sched_getaffinity(0))
    for label, threads in (("one process, 1 thread", 1), (f"one process, {cores} threads", None)):
        print(
            f"  {label + ':':<30}{in_this_process(drawn, args.method, threads):>12,.0f} polynomials/s"
            f"  ({sample:,} of the same polynomials)"
        )
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
