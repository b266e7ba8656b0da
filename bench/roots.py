"""quorix_array.roots against numpy: time per polynomial, batch time per row, accuracy per family, and every
point of the feature's acceptance measured and judged (the table at the end of the report).

- Single polynomial: quorix_array.roots(row, threads=1), given the row as a float64 array and as a list of
  floats, and numpy.roots(row) on the same random normal polynomials (fixed seed) at degrees 2 to 1000,
  interleaved, the fastest of several rounds per polynomial
  (other work on the machine only ever adds time), then the median over the polynomials of a degree. numpy
  gets one BLAS thread too (OPENBLAS_NUM_THREADS=1, set below before numpy loads): on a machine shared with
  other jobs a multi-threaded eigenvalue solve at degree 1000 takes ten times longer, not shorter.
- Batch: N random normal rows per degree (2, 3, 4, 5, 6, 8, 10, 20, 50; a fifth of N at degree 50, where numpy
  takes half a millisecond a row), quorix_array.roots at threads=1 and on every core, against
  numpy.linalg.eigvals on the stacked companion matrices (building them included), the fastest of --repeats
  runs.
Single-core figures (one polynomial; a batch at threads=1 and numpy's eigvals) run on one core
(report.one_core(), as `taskset -c N`); a batch on every core and the accuracy parts are not pinned.
- Accuracy: every polynomial of testing/quorix_testing/corpus.py (its harder families too), the largest error of a root
  relative to its modulus, against the roots of the doubles themselves at 50 digits (corpus.precise_roots),
  for quorix_array.roots and numpy.roots; whether every reference root lies in the union of the returned
  discs; whether the row is complete (as many roots as its degree, none NaN, inf only for a root beyond the
  range of double); and the three multiple-root cases, value by value against their exact roots.
- Completeness and accuracy at large: rows with fewer finite roots than their degree (or any NaN) among a
  million random normal rows of degrees 2 to 20 in one batch call on every core; per degree from 2 to 50, the
  median over random normal polynomials of the largest relative error of a root (references on up to 6
  processes).
`--only PART ...` measures some parts and prints their verdicts, writing nothing.
Writes results/roots.md, results/roots.png and the table in the top-level README. Run it through
`bash bench/run.sh --roots`, which unsets OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE for this command only.
"""

import argparse
import contextlib
import math
import multiprocessing
import os
import pathlib
import platform
import statistics
import sys

# Before numpy loads (see above).
os.environ["OPENBLAS_NUM_THREADS"] = "1"

import numpy as np  # noqa: E402

import quorix_array  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
from quorix_testing import corpus  # noqa: E402

from batch import stacked_eigvals  # noqa: E402  (numpy's batch idiom, as the batch benchmark times it)
from report import bench_core, cpu_model, fastest, load_average, one_core, show_in_readme  # noqa: E402

RESULTS = HERE / "results"
README = HERE.parent / "README.md"
SINGLE_DEGREES = (2, 3, 4, 5, 10, 20, 50, 100, 200, 500, 1000)
BATCH_DEGREES = (2, 3, 4, 5, 6, 8, 10, 20, 50)
PARTS = ("single", "batch", "accuracy", "completeness", "random")
# The acceptance bounds.
SINGLE_RATIO, BATCH_RATIO, MEDIAN_ERROR, MULTIPLE_ERROR = 0.5, 0.5, 1.2e-16, 1e-15
# One call of a small degree, against numpy.roots: (degrees, bound).
ONE_CALL_RATIOS = (((2,), 0.15), ((3, 4, 5, 10, 20), 0.25))
# Exact as doubles, so their roots come back exactly; rounded, so within MULTIPLE_ERROR.
MULTIPLE_CASES = {"(x-1)^4": 0.0, "(x^2+1)^3": 0.0, "(x-1/3)^3(x+2)^2": MULTIPLE_ERROR}
MULTIPLE_ROOTS = {"(x-1)^4": {1: 4}, "(x^2+1)^3": {1j: 3, -1j: 3}, "(x-1/3)^3(x+2)^2": {1 / 3: 3, -2: 2}}


def one_call_bound(degree):
    """The tightest bound on one call's ratio to numpy.roots at `degree`."""
    return min([SINGLE_RATIO] + [bound for degrees, bound in ONE_CALL_RATIOS if degree in degrees])


def single(degrees, smoke):
    """{degree: (median seconds of roots of an array, of a list, of numpy.roots)} over a few polynomials per
    degree."""
    rng = np.random.default_rng(20240611)
    figures = {}
    for degree in degrees:
        count = 3 if smoke else (20 if degree <= 100 else 5 if degree <= 200 else 3)
        rounds = 2 if smoke else (30 if degree <= 50 else 5 if degree <= 200 else 2)
        ours, listed, theirs = [], [], []
        for _ in range(count):
            row = rng.standard_normal(degree + 1)
            values = row.tolist()
            with one_core():
                ours.append(fastest(lambda: quorix_array.roots(row, threads=1), rounds)[0])
                listed.append(fastest(lambda: quorix_array.roots(values, threads=1), rounds)[0])
                theirs.append(fastest(lambda: np.roots(row), rounds)[0])
        figures[degree] = (statistics.median(ours), statistics.median(listed), statistics.median(theirs))
        print(
            f"one polynomial, degree {degree}: roots {seconds(figures[degree][0])} (a list: "
            f"{seconds(figures[degree][1])}), numpy.roots {seconds(figures[degree][2])}",
            flush=True,
        )
    return figures


def batch_rows(degree, count):
    """Rows of the batch at `degree`: `count`, a fifth of it from degree 50 on (the run's time)."""
    return count if degree < 50 else max(1, count // 5)


def batch(degrees, count, repeats, cores):
    """{degree: (seconds of roots at threads=1, at every core, of stacked eigvals)} for batch_rows(degree, count)
    rows."""
    rng = np.random.default_rng(2024)
    figures = {}
    for degree in degrees:
        count_here = batch_rows(degree, count)
        rows = rng.standard_normal((count_here, degree + 1))
        methods = [
            lambda: quorix_array.roots(rows, threads=1),
            lambda: quorix_array.roots(rows, threads=cores),
            lambda: stacked_eigvals(rows),
        ]
        single_core = (True, False, True)
        best = [math.inf] * 3
        for attempt in range(repeats):  # rotating order, so that no method always runs first
            for k in [(attempt + j) % 3 for j in range(3)]:
                with one_core() if single_core[k] else contextlib.nullcontext():
                    best[k] = min(best[k], fastest(methods[k], 1)[0])
        figures[degree] = tuple(value / count_here for value in best)
        print(
            f"batch, degree {degree}: threads=1 {seconds(figures[degree][0])}, {cores} threads "
            f"{seconds(figures[degree][1])}, eigvals {seconds(figures[degree][2])} per row",
            flush=True,
        )
    return figures


def complete(found, polynomial, beyond):
    """As many roots as the degree, none NaN, and infinite ones only for roots beyond the range of double."""
    return (
        len(found) == polynomial.degree
        and not np.isnan(found).any()
        and int((~np.isfinite(found)).sum()) <= len(beyond)
    )


def simple_roots(polynomial):
    """Whether the polynomial's roots are simple: not the multiple-root family, nor an exact repeated root."""
    return polynomial.family != "multiple roots" and (
        polynomial.roots is None or len(set(polynomial.roots)) == len(polynomial.roots)
    )


def accuracy(smoke):
    """{family: [(name, our error, numpy's error, every reference root in a disc, complete, simple roots)]}."""
    families = {}
    for polynomial in corpus.everything(corpus.ALL_FAMILIES):
        if smoke and polynomial.degree > 10:
            continue
        reference = corpus.precise_roots(polynomial)
        found, radii = quorix_array.roots(polynomial.coefficients, return_radii=True)
        beyond = [r for r in reference if abs(r) > np.finfo(np.float64).max]  # overflow to inf, as they must
        with np.errstate(all="ignore"):
            try:
                numpy_found = np.roots(polynomial.coefficients)
            except np.linalg.LinAlgError:
                numpy_found = np.array([])
        numpy_error = (
            corpus.largest_relative_error(numpy_found, reference) if np.isfinite(numpy_found).all() else math.inf
        )
        within = [r for r in reference if r not in beyond]
        families.setdefault(polynomial.family, []).append(
            (
                polynomial.name,
                corpus.largest_relative_error(found[np.isfinite(found)], within),
                numpy_error,
                covered(reference, found, radii),
                complete(found, polynomial, beyond),
                simple_roots(polynomial),
            )
        )
    return families


def multiple_cases():
    """{name: (largest distance of a returned value from its exact root, every value repeated as often as its
    root's multiplicity)} for MULTIPLE_CASES; values matched to the nearest exact root."""
    results = {}
    for name in MULTIPLE_CASES:
        found = quorix_array.roots(corpus.by_name(name).coefficients)
        exact = MULTIPLE_ROOTS[name]
        nearest = [min(exact, key=lambda r: abs(z - r)) for z in found]
        distance = max(abs(z - r) for z, r in zip(found, nearest))
        repeated = all(
            sum(1 for z, r in zip(found, nearest) if r == root) == m
            and len({complex(z) for z, r in zip(found, nearest) if r == root}) == 1
            for root, m in exact.items()
        )
        results[name] = (distance, repeated)
    return results


def completeness(count, cores):
    """(rows with fewer finite roots than their degree or a NaN among them, rows with a radius that is not
    finite) among `count` random normal rows of degrees 2 to 20 (uniform; lower degrees left-padded with
    zeros), solved in one call on every core."""
    rng = np.random.default_rng(7)
    degrees = rng.integers(2, 21, count)
    rows = rng.standard_normal((count, 21))
    rows[np.arange(21) < (20 - degrees)[:, None]] = 0.0
    found, radii = quorix_array.roots(rows, threads=cores, return_radii=True)
    short = int((np.isfinite(found).sum(axis=1) != degrees).sum())
    unbounded = int((np.isfinite(radii).sum(axis=1) != degrees).sum())
    return short, unbounded


def covered(reference, found, radii):
    """Whether every reference root lies in the union of the discs."""
    import mpmath

    with mpmath.workdps(corpus.REFERENCE_DIGITS):
        discs = [(mpmath.mpc(complex(z)), mpmath.mpf(float(s))) for z, s in zip(found, radii)]
        return all(any(abs(r - z) <= s for z, s in discs) for r in reference)


def largest_error(coefficients):
    """(largest relative error of a root, every reference root in the discs) for one polynomial."""
    polynomial = corpus.entry("random", "random normal", coefficients)
    found, radii = quorix_array.roots(polynomial.coefficients, threads=1, return_radii=True)
    reference = corpus.precise_roots(polynomial)
    return corpus.largest_relative_error(found, reference), covered(reference, found, radii)


def random_accuracy(per_degree, top):
    """{degree: (median, worst, polynomials with a reference root outside the discs)} over `per_degree`
    random normal polynomials of each degree from 2 to `top` of the largest relative error of a root, against
    corpus.precise_roots."""
    rng = np.random.default_rng(11)
    rows = [(degree, rng.standard_normal(degree + 1)) for degree in range(2, top + 1) for _ in range(per_degree)]
    with multiprocessing.Pool(min(6, os.cpu_count())) as pool:
        errors = pool.map(largest_error, [row for _, row in rows], chunksize=4)
    figures = {}
    for (degree, _), result in zip(rows, errors):
        figures.setdefault(degree, []).append(result)
    return {
        degree: (statistics.median(e for e, _ in r), max(e for e, _ in r), sum(not c for _, c in r))
        for degree, r in figures.items()
    }


def seconds(value):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if value >= scale or unit == "ns":
            return f"{value / scale:.3g} {unit}"


def verdicts(figures):
    """The acceptance points measured in `figures` (a dict of the parts run): [(point, figure, passed)]."""
    lines = []
    if "completeness" in figures:
        rows, (short, unbounded) = figures["completeness"]
        lines.append(
            (
                f"no short row among {rows:,} random normal rows of degrees 2-20",
                f"{short} short, {unbounded} with a radius not finite",
                short == 0 and unbounded == 0,
            )
        )
    if "accuracy" in figures:
        families = figures["accuracy"]
        entries = [e for family in families.values() for e in family]
        incomplete = [e[0] for e in entries if not e[4]]
        lines.append(
            (
                f"no short row on any corpus family ({len(families)} families, {len(entries)} polynomials)",
                f"{len(incomplete)} short" + (f": {', '.join(incomplete)}" if incomplete else ""),
                not incomplete,
            )
        )
        outside = [e[0] for e in entries if not e[3]]
        lines.append(
            (
                "every 50-digit reference root inside the union of the returned discs, whole corpus",
                f"{len(outside)} polynomials with a root outside" + (f": {', '.join(outside)}" if outside else ""),
                not outside,
            )
        )
        simple = [e for e in entries if e[5]]
        worse = [e for e in simple if e[1] > e[2]]
        ratio = max(e[1] / e[2] if e[2] > 0 else (0.0 if e[1] == 0 else math.inf) for e in simple)
        lines.append(
            (
                f"every corpus polynomial with simple roots no worse than numpy.roots ({len(simple)})",
                f"{len(worse)} worse"
                + (f": {', '.join(e[0] for e in worse)}" if worse else "")
                + f"; largest ratio of errors {ratio:.2g}",
                not worse,
            )
        )
    if "multiple" in figures:
        for name, (distance, repeated) in figures["multiple"].items():
            bound = MULTIPLE_CASES[name]
            lines.append(
                (
                    f"{name}: every root {'exact' if bound == 0 else f'within {bound:g}'}, repeated m times",
                    f"largest distance {distance:.2g}, {'repeated' if repeated else 'NOT repeated'}",
                    distance <= bound and repeated,
                )
            )
    if "random" in figures:
        per_degree = figures["random"]
        top = max(per_degree, key=lambda d: per_degree[d][0])
        worst = max(m for m, _, _ in per_degree.values())
        lines.append(
            (
                f"median largest relative error <= {MEDIAN_ERROR:g}, random normal, each degree "
                f"{min(per_degree)}-{max(per_degree)}",
                f"highest median {worst:.3g} (degree {top})",
                worst <= MEDIAN_ERROR,
            )
        )
        outside = sum(o for _, _, o in per_degree.values())
        lines.append(
            (
                "(beyond the corpus) every reference root inside the discs on those random polynomials",
                f"{outside} polynomials with a root outside",
                outside == 0,
            )
        )
    if "single" in figures:
        single_figures = figures["single"]
        ratios = {d: max(ours, listed) / theirs for d, (ours, listed, theirs) in single_figures.items()}
        top = max(ratios, key=ratios.get)
        lines.append(
            (
                f"one polynomial: time <= {SINGLE_RATIO}x numpy.roots at degrees {', '.join(map(str, ratios))}",
                f"highest ratio {ratios[top]:.2f} (degree {top})",
                ratios[top] <= SINGLE_RATIO,
            )
        )
        for degrees, bound in ONE_CALL_RATIOS:
            measured = {d: ratios[d] for d in degrees if d in ratios}
            if not measured:
                continue
            top = max(measured, key=measured.get)
            lines.append(
                (
                    f"one call, an array and a list: time <= {bound}x numpy.roots at degrees "
                    f"{', '.join(map(str, measured))}",
                    f"highest ratio {measured[top]:.2f} (degree {top})",
                    measured[top] <= bound,
                )
            )
    if "batch" in figures:
        ratios = {d: one / eig for d, (one, _, eig) in figures["batch"].items()}
        top = max(ratios, key=ratios.get)
        lines.append(
            (
                f"batch, threads=1: time <= {BATCH_RATIO}x stacked eigvals at degrees {', '.join(map(str, ratios))}",
                f"highest ratio {ratios[top]:.2f} (degree {top})",
                ratios[top] <= BATCH_RATIO,
            )
        )
    return lines


def verdict_table(figures):
    lines = ["| point | measured | met |", "|---|---|---|"]
    for point, figure, passed in verdicts(figures):
        lines.append(f"| {point} | {figure} | {'yes' if passed else 'NO'} |")
    return lines


def report(figures, count, cores, note):
    single_figures, batch_figures, families = figures["single"], figures["batch"], figures["accuracy"]
    lines = [
        "# quorix_array.roots against numpy",
        "",
        f"{cpu_model()}, {cores} cores available; Python {platform.python_version()}, numpy {np.__version__} "
        f"(one BLAS thread).{' ' + note if note else ''}",
        "",
        "One polynomial (random normal, median over the polynomials of a degree of the fastest of "
        "several calls each; `roots` at threads=1, numpy.roots with one BLAS thread; both on one core, "
        f"CPU {bench_core()}):",
        "",
        "| degree | roots (array) | roots (list) | numpy.roots | array / numpy.roots | list / numpy.roots | "
        "bound | met |",
        "|---:|---:|---:|---:|---:|---:|---:|:---:|",
    ]
    for degree, (ours, listed, theirs) in single_figures.items():
        bound = one_call_bound(degree)
        lines.append(
            f"| {degree} | {seconds(ours)} | {seconds(listed)} | {seconds(theirs)} | {ours / theirs:.2f} | "
            f"{listed / theirs:.2f} | <= {bound} | {'yes' if max(ours, listed) / theirs <= bound else 'NO'} |"
        )
    lines += [
        "",
        "Batch, N random normal rows per degree, time per row (fastest of the runs); threads=1 and eigvals on "
        f"one core (CPU {bench_core()}), {cores} threads not pinned:",
        "",
        f"| degree | N | roots, threads=1 | roots, {cores} threads | stacked eigvals | threads=1 / eigvals | "
        f"<= {BATCH_RATIO} |",
        "|---:|---:|---:|---:|---:|---:|:---:|",
    ]
    for degree, (one, every, eig) in batch_figures.items():
        lines.append(
            f"| {degree} | {batch_rows(degree, count):,} | {seconds(one)} | {seconds(every)} | {seconds(eig)} | "
            f"{one / eig:.2f} | {'yes' if one / eig <= BATCH_RATIO else 'NO'} |"
        )
    lines += [
        "",
        "Accuracy per family of testing/quorix_testing/corpus.py: the largest error of a root relative to its modulus, "
        "against the roots of the given doubles at 50 digits; the median and the worst polynomial of each "
        "family. A multiple root comes back repeated, at the multiple root of the data: against the "
        "doubles' own roots, split by rounding, that shows as an error of the size of the split.",
        "",
        "| family | polynomials | roots: median | roots: worst | numpy.roots: median | numpy.roots: worst | "
        "every root in the discs |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for family, entries in families.items():
        ours = [e[1] for e in entries]
        theirs = [e[2] for e in entries]
        lines.append(
            f"| {family} | {len(entries)} | {statistics.median(ours):.2g} | {max(ours):.2g} | "
            f"{statistics.median(theirs):.2g} | {max(theirs):.2g} | "
            f"{'yes' if all(e[3] for e in entries) else 'NO'} |"
        )
    per_degree = figures["random"]
    lines += [
        "",
        "Random normal polynomials, per degree: the median (and worst) over "
        f"{figures['random per degree']} polynomials of the largest relative error of a root:",
        "",
        "| degrees | median, highest of the degrees | worst |",
        "|---|---:|---:|",
    ]
    for low in range(min(per_degree), max(per_degree) + 1, 10):
        group = [per_degree[d] for d in range(low, min(low + 10, max(per_degree) + 1)) if d in per_degree]
        lines.append(
            f"| {low}-{low + len(group) - 1} | {max(m for m, _, _ in group):.3g} | {max(w for _, w, _ in group):.3g} |"
        )
    lines += ["", "What roots promises, measured:", ""] + verdict_table(figures)
    return "\n".join(lines) + "\n"


def plot(figures, count, path):
    single_figures, batch_figures, families = figures["single"], figures["batch"], figures["accuracy"]
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, (left, middle, right) = plt.subplots(1, 3, figsize=(17, 6), gridspec_kw={"width_ratios": [1, 1, 1.4]})
    degrees = list(single_figures)
    left.loglog(degrees, [single_figures[d][0] for d in degrees], "o-", label="quorix_array.roots (threads=1)")
    left.loglog(degrees, [single_figures[d][2] for d in degrees], "s-", label="numpy.roots (one BLAS thread)")
    left.set_xticks(degrees, [str(d) for d in degrees])
    left.minorticks_off()
    left.set(xlabel="degree", ylabel="seconds per polynomial", title="One polynomial")
    left.grid(alpha=0.3)
    left.legend()
    degrees = list(batch_figures)
    middle.semilogy(degrees, [batch_figures[d][0] for d in degrees], "o-", label="roots, threads=1")
    middle.semilogy(degrees, [batch_figures[d][2] for d in degrees], "s-", label="stacked eigvals")
    middle.set_xticks(degrees, [str(d) for d in degrees])
    middle.set(xlabel="degree", ylabel="seconds per row", title=f"Batch of {count:,} rows a degree")
    middle.grid(alpha=0.3)
    middle.legend()
    names = list(families)
    floor, ceiling = 1e-18, 1.0  # an exact result (error 0) drawn at the bottom, a failure (inf) at the top
    for k, family in enumerate(names):
        ours = [min(max(e[1], floor), ceiling) for e in families[family]]
        theirs = [min(max(e[2], floor), ceiling) for e in families[family]]
        right.scatter([k - 0.15] * len(ours), ours, marker="o", color="C0", label="roots" if k == 0 else None)
        right.scatter([k + 0.15] * len(theirs), theirs, marker="s", color="C1", label="numpy.roots" if k == 0 else None)
    right.set_yscale("log")
    right.set_ylim(floor / 3, ceiling * 3)
    right.set_xticks(range(len(names)), names, rotation=40, ha="right", fontsize=8)
    right.set(
        ylabel="largest relative error (0 drawn at 1e-18, none found at 1)",
        title="Accuracy per family of testing/quorix_testing/corpus.py (one mark a polynomial)",
    )
    right.grid(axis="y", alpha=0.3)
    right.legend(loc="upper left")
    figure.tight_layout()
    figure.savefig(path, dpi=110)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=100_000, help="rows per degree of the batch (N)")
    parser.add_argument("--repeats", type=int, default=3, help="runs of each batch method")
    parser.add_argument("--smoke", action="store_true", help="seconds: small sizes, prints, writes nothing")
    parser.add_argument("--only", nargs="+", choices=PARTS, help="measure these parts only; writes nothing")
    parser.add_argument("--note", default="", help="a sentence on the machine for the report (shared with ...)")
    args = parser.parse_args()
    load_at_start = load_average()
    for name in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
        if name in os.environ:
            sys.exit(f"roots.py: {name} is set and would slow numpy's eigenvalues; run: bash bench/run.sh --roots")
    cores = len(os.sched_getaffinity(0))
    parts = args.only or PARTS
    count = 300 if args.smoke else args.rows
    figures = {}
    if "single" in parts:
        figures["single"] = single((2, 5, 20) if args.smoke else SINGLE_DEGREES, args.smoke)
    if "batch" in parts:
        figures["batch"] = batch(BATCH_DEGREES, count, 1 if args.smoke else args.repeats, cores)
    if "accuracy" in parts:
        figures["accuracy"] = accuracy(args.smoke)
        figures["multiple"] = multiple_cases()
    if "completeness" in parts:
        rows = 10_000 if args.smoke else 1_000_000
        figures["completeness"] = (rows, completeness(rows, cores))
    if "random" in parts:
        figures["random per degree"] = 2 if args.smoke else 40
        figures["random"] = random_accuracy(figures["random per degree"], 10 if args.smoke else 50)
    if args.only:
        print("\n".join(verdict_table(figures)))
        return
    load_at_end = load_average()
    note = args.note
    note = (f"{note} " if note else "") + (
        f"One-minute load average {load_at_start:.1f} when the run started and {load_at_end:.1f} when it "
        f"ended (its own multi-core parts included)"
        + (": the machine was shared with other jobs." if load_at_start > 1.5 else ".")
    )
    text = report(figures, count, cores, note)
    print(text)
    if args.smoke:
        return
    RESULTS.mkdir(exist_ok=True)
    (RESULTS / "roots.md").write_text(text)
    plot(figures, count, RESULTS / "roots.png")
    show_in_readme(README, "roots-results", text)
    print(f"written: {RESULTS / 'roots.md'}, {RESULTS / 'roots.png'}, and the tables in {README}")


if __name__ == "__main__":
    main()
