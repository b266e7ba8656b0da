"""quorix_array.roots against numpy: time per polynomial, batch time per row, accuracy per family.

- Single polynomial: quorix_array.roots(row) and numpy.roots(row) on the same random normal polynomials
  (fixed seed) at degrees 2 to 1000, interleaved, the fastest of several rounds per polynomial (other work on
  the machine only ever adds time), then the median over the polynomials of a degree.
- Batch: N random normal rows per degree (2, 4, 6, 10, 20), quorix_array.roots at threads=1 and on every
  core, against numpy.linalg.eigvals on the stacked companion matrices (building them included), the
  fastest of --repeats runs.
- Accuracy: every polynomial of tests/corpus.py (its harder families too), the largest error of a root
  relative to its modulus, against the roots of the doubles themselves at 50 digits (corpus.precise_roots),
  for quorix_array.roots and numpy.roots; and whether every reference root lies in the returned discs.
- Completeness and accuracy at large: rows with fewer roots than their degree among a million random normal
  rows of degrees 2 to 20; the median (and worst) over random normal polynomials of degrees 2 to 50 of the
  largest relative error of a root.
Writes results/roots.md, results/roots.png and the table in the top-level README. Run it through
`bash bench/run.sh --roots`, which unsets OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE for this command only.
"""
import argparse
import math
import os
import pathlib
import platform
import statistics
import sys
import time

import numpy as np

import quorix_array

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))
import corpus  # noqa: E402

RESULTS = HERE / "results"
README = HERE.parent / "README.md"
SINGLE_DEGREES = (2, 5, 10, 20, 50, 100, 200, 500, 1000)
BATCH_DEGREES = (2, 4, 6, 10, 20)


def fastest(call, rounds):
    best = math.inf
    for _ in range(rounds):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def single(degrees, smoke):
    """{degree: (median seconds of roots, of numpy.roots)} over a few polynomials per degree."""
    rng = np.random.default_rng(20240611)
    figures = {}
    for degree in degrees:
        count = 3 if smoke else (20 if degree <= 100 else 5 if degree <= 200 else 3)
        rounds = 2 if smoke else (30 if degree <= 50 else 5 if degree <= 200 else 2)
        ours, theirs = [], []
        for _ in range(count):
            row = rng.standard_normal(degree + 1)
            ours.append(fastest(lambda: quorix_array.roots(row, threads=1), rounds))
            theirs.append(fastest(lambda: np.roots(row), rounds))
        figures[degree] = (statistics.median(ours), statistics.median(theirs))
        print(f"one polynomial, degree {degree}: roots {seconds(figures[degree][0])}, numpy.roots "
              f"{seconds(figures[degree][1])}", flush=True)
    return figures


def stacked_eigvals(rows):
    degree = rows.shape[1] - 1
    companion = np.zeros((len(rows), degree, degree))
    companion[:, 0, :] = -rows[:, 1:] / rows[:, :1]
    companion[:, np.arange(1, degree), np.arange(degree - 1)] = 1.0
    return np.linalg.eigvals(companion)


def batch(degrees, count, repeats, cores):
    """{degree: (seconds of roots at threads=1, at every core, of stacked eigvals)} for `count` rows."""
    rng = np.random.default_rng(2024)
    figures = {}
    for degree in degrees:
        rows = rng.standard_normal((count, degree + 1))
        methods = [lambda: quorix_array.roots(rows, threads=1), lambda: quorix_array.roots(rows, threads=cores),
                   lambda: stacked_eigvals(rows)]
        best = [math.inf] * 3
        for attempt in range(repeats):  # rotating order, so that no method always runs first
            for k in [(attempt + j) % 3 for j in range(3)]:
                start = time.perf_counter()
                methods[k]()
                best[k] = min(best[k], time.perf_counter() - start)
        figures[degree] = tuple(best)
        print(f"batch, degree {degree}: threads=1 {seconds(best[0] / count)}, {cores} threads "
              f"{seconds(best[1] / count)}, eigvals {seconds(best[2] / count)} per row", flush=True)
    return figures


def relative_error(found, reference):
    """The largest distance of a matched pair (closest pairs first) relative to the root's modulus."""
    import mpmath

    pairs = sorted((abs(mpmath.mpc(complex(f)) - r), i, j) for i, f in enumerate(found) for j, r in enumerate(reference))
    used_found, used_reference, worst = set(), set(), 0.0
    for distance, i, j in pairs:
        if i not in used_found and j not in used_reference:
            used_found.add(i)
            used_reference.add(j)
            worst = max(worst, float(distance / (abs(reference[j]) or 1)))
    return worst if len(used_reference) == len(reference) else math.inf


def accuracy(smoke):
    """{family: [(name, our error, numpy's error, every reference root in a disc)]}."""
    import mpmath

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
        numpy_error = relative_error(numpy_found, reference) if np.isfinite(numpy_found).all() else math.inf
        with mpmath.workdps(corpus.REFERENCE_DIGITS):
            covered = all(any(abs(r - mpmath.mpc(complex(z))) <= mpmath.mpf(float(s)) for z, s in zip(found, radii))
                          for r in reference)
        within = [r for r in reference if r not in beyond]
        families.setdefault(polynomial.family, []).append(
            (polynomial.name, relative_error(found[np.isfinite(found)], within), numpy_error, covered))
    return families


def completeness(count, cores):
    """Rows with fewer finite roots than their degree, among `count` random normal rows of degrees 2 to 20
    (uniform; lower degrees left-padded with zeros), solved on every core."""
    rng = np.random.default_rng(7)
    short = done = 0
    while done < count:
        size = min(200_000, count - done)
        degrees = rng.integers(2, 21, size)
        rows = rng.standard_normal((size, 21))
        rows[np.arange(21) < (20 - degrees)[:, None]] = 0.0
        found = quorix_array.roots(rows, threads=cores)
        short += int((np.isfinite(found).sum(axis=1) != degrees).sum())
        done += size
    return short


def random_accuracy(per_degree, top):
    """(median, worst, count) over random normal polynomials of degrees 2 to `top` of the largest relative
    error of a root, against corpus.precise_roots."""
    rng = np.random.default_rng(11)
    errors = []
    for degree in range(2, top + 1):
        for k in range(per_degree):
            polynomial = corpus.entry(f"random {degree} #{k}", "random normal", rng.standard_normal(degree + 1))
            errors.append(relative_error(quorix_array.roots(polynomial.coefficients), corpus.precise_roots(polynomial)))
    return statistics.median(errors), max(errors), len(errors)


def seconds(value):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if value >= scale or unit == "ns":
            return f"{value / scale:.3g} {unit}"


def cpu_model():
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def report(single_figures, batch_figures, families, count, cores, large):
    lines = ["# quorix_array.roots against numpy", "",
             f"{cpu_model()}, {cores} cores available; Python {platform.python_version()}, numpy {np.__version__}.",
             "", "One polynomial (random normal, median over the polynomials of a degree of the fastest of "
             "several calls each; `roots` at threads=1, numpy.roots as it comes):", "",
             "| degree | roots | numpy.roots | roots / numpy.roots |", "|---:|---:|---:|---:|"]
    for degree, (ours, theirs) in single_figures.items():
        lines.append(f"| {degree} | {seconds(ours)} | {seconds(theirs)} | {ours / theirs:.2f} |")
    lines += ["", f"Batch, N = {count:,} random normal rows per degree, time per row (fastest of the runs):", "",
              f"| degree | roots, threads=1 | roots, {cores} threads | stacked eigvals | threads=1 / eigvals |",
              "|---:|---:|---:|---:|---:|"]
    for degree, (one, every, eig) in batch_figures.items():
        lines.append(f"| {degree} | {seconds(one / count)} | {seconds(every / count)} | {seconds(eig / count)} | "
                     f"{one / eig:.2f} |")
    lines += ["", "Accuracy per family of tests/corpus.py: the largest error of a root relative to its modulus, "
              "against the roots of the given doubles at 50 digits; the median and the worst polynomial of each "
              "family. A multiple root comes back repeated, at the multiple root of the data: against the "
              "doubles' own roots, split by rounding, that shows as an error of the size of the split.", "",
              "| family | polynomials | roots: median | roots: worst | numpy.roots: median | numpy.roots: worst | "
              "every root in the discs |", "|---|---:|---:|---:|---:|---:|---:|"]
    for family, entries in families.items():
        ours = [e[1] for e in entries]
        theirs = [e[2] for e in entries]
        lines.append(f"| {family} | {len(entries)} | {statistics.median(ours):.2g} | {max(ours):.2g} | "
                     f"{statistics.median(theirs):.2g} | {max(theirs):.2g} | "
                     f"{'yes' if all(e[3] for e in entries) else 'NO'} |")
    rows, short, (median, worst, polynomials), top = large
    lines += ["", f"At large: {short} of {rows:,} random normal rows of degrees 2 to 20 with fewer roots than "
              f"their degree; over {polynomials} random normal polynomials of degrees 2 to {top}, the largest "
              f"relative error of a root is {median:.3g} at the median and {worst:.3g} at worst."]
    return "\n".join(lines) + "\n"


def plot(single_figures, batch_figures, families, count, path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, (left, middle, right) = plt.subplots(1, 3, figsize=(15, 4.5))
    degrees = list(single_figures)
    left.loglog(degrees, [single_figures[d][0] for d in degrees], "o-", label="quorix_array.roots")
    left.loglog(degrees, [single_figures[d][1] for d in degrees], "s-", label="numpy.roots")
    left.set(xlabel="degree", ylabel="seconds per polynomial", title="One polynomial")
    left.legend()
    degrees = list(batch_figures)
    middle.semilogy(degrees, [batch_figures[d][0] / count for d in degrees], "o-", label="roots, threads=1")
    middle.semilogy(degrees, [batch_figures[d][2] / count for d in degrees], "s-", label="stacked eigvals")
    middle.set(xlabel="degree", ylabel="seconds per row", title=f"Batch of {count:,} rows")
    middle.legend()
    names = list(families)
    floor = 1e-18  # an exact result (error 0) drawn at the bottom
    for k, family in enumerate(names):
        ours = [max(e[1], floor) for e in families[family]]
        theirs = [max(min(e[2], 1.0), floor) for e in families[family]]
        right.scatter([k - 0.12] * len(ours), ours, marker="o", color="C0", label="roots" if k == 0 else None)
        right.scatter([k + 0.12] * len(theirs), theirs, marker="s", color="C1", label="numpy.roots" if k == 0 else None)
    right.set_yscale("log")
    right.set_xticks(range(len(names)), [n.replace(" ", "\n", 1) for n in names], fontsize=7)
    right.set(ylabel="largest relative error", title="Accuracy per family (one mark a polynomial)")
    right.legend()
    figure.tight_layout()
    figure.savefig(path, dpi=110)


def show_in_readme(text):
    """Replaces the tables between the markers of the top-level README with the ones just measured."""
    start, end = "<!-- roots-results:start -->", "<!-- roots-results:end -->"
    readme = README.read_text()
    if start in readme and end in readme:
        head, rest = readme.split(start, 1)
        body = text.split("\n", 2)[2]  # without the title line
        README.write_text(head + start + "\n" + body + rest[rest.index(end):])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=100_000, help="rows per degree of the batch (N)")
    parser.add_argument("--repeats", type=int, default=3, help="runs of each batch method")
    parser.add_argument("--smoke", action="store_true", help="seconds: small sizes, prints, writes nothing")
    args = parser.parse_args()
    for name in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
        if name in os.environ:
            sys.exit(f"roots.py: {name} is set and would slow numpy's eigenvalues; run: bash bench/run.sh --roots")
    cores = len(os.sched_getaffinity(0))
    count = 300 if args.smoke else args.rows
    single_figures = single((2, 5, 20) if args.smoke else SINGLE_DEGREES, args.smoke)
    batch_figures = batch(BATCH_DEGREES, count, 1 if args.smoke else args.repeats, cores)
    families = accuracy(args.smoke)
    rows = 10_000 if args.smoke else 1_000_000
    top = 10 if args.smoke else 50
    large = (rows, completeness(rows, cores), random_accuracy(1 if args.smoke else 4, top), top)
    text = report(single_figures, batch_figures, families, count, cores, large)
    print(text)
    if args.smoke:
        return
    RESULTS.mkdir(exist_ok=True)
    (RESULTS / "roots.md").write_text(text)
    plot(single_figures, batch_figures, families, count, RESULTS / "roots.png")
    show_in_readme(text)
    print(f"written: {RESULTS / 'roots.md'}, {RESULTS / 'roots.png'}, and the tables in {README}")


if __name__ == "__main__":
    main()
