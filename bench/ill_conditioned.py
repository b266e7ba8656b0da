"""quorix_array.roots on ill-conditioned polynomials, in both multiplicity modes, against numpy.roots and the
peers that solve the exact polynomial: MPSolve (its command, unisolve), Arb (python-flint's
fmpq_poly.complex_roots) and PARI (gp's polroots). Per polynomial: the time of one call and the largest
error of a root relative to its modulus, against the exact roots of the given doubles at 100 digits
(mpmath). `bash bench/run.sh --ill` installs the peers for this benchmark only (apt's mpsolve and pari-gp,
python-flint into build/bench-tools, which nothing else puts on its path) and runs it; a peer that is
missing gets a dash. Writes results/ill_conditioned.md (or, with --smoke, prints a short run).

Times: quorix, numpy and Arb in this process, the fastest of several calls; PARI inside gp (gettime over
repeated calls); MPSolve as the wall time of its command less that of the same command on a linear
polynomial (its start-up), the fastest of several runs.
"""

import argparse
import math
import os
import pathlib
import platform
import shutil
import subprocess
import sys
import tempfile

os.environ["OPENBLAS_NUM_THREADS"] = "1"  # before numpy loads: numpy.roots on one thread, as quorix

import mpmath  # noqa: E402
import numpy as np  # noqa: E402

import quorix_array  # noqa: E402

from quorix_testing import corpus  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
# The peers installed for this benchmark alone (bench/run.sh --ill), never into the venv the tests run in.
sys.path.append(str(HERE.parent / "build" / "bench-tools"))
from report import cpu_model, fastest  # noqa: E402

try:
    import flint
except ImportError:
    flint = None

RESULTS = HERE / "results"
mpmath.mp.dps = 100  # the references, exact roots included, at 100 digits


def power(factor, m):
    result = np.array([1.0])
    for _ in range(m):
        result = np.convolve(result, factor)
    return result.tolist()


def polynomials():
    """(name, coefficients highest power first, the exact roots of those doubles or None) of the table."""
    from math import comb

    named = [
        (name, corpus.by_name(name).coefficients, list(corpus.precise_roots(corpus.by_name(name))))
        for name in ("wilkinson20", "wilkinson30", "chebyshev40", "legendre40", "mignotte20", "(x-1/3)^3(x+2)^2")
    ]
    i, sqrt = 1j, mpmath.sqrt
    sextic = [1 + i, 1 - i, (1 + i * sqrt(3)) / 2, (1 - i * sqrt(3)) / 2, i * sqrt(2), -i * sqrt(2)]
    cluster = np.real(np.poly([0.5, 0.5 + 1e-8, 0.5 + 2e-8, 3, -1.5, 2j, -2j])).tolist()
    binomials = np.array([comb(16, i) for i in range(17)], dtype=float)
    return named + [
        ("three roots 1e-8 apart, rounded", cluster, None),
        ("0.1(x+1)^16 through four roundings", list(((binomials * 0.1) * 1.1) / 1.1 * 3.0 / 3.0), None),
        ("(x-1)^4+2^-52", [1, -4, 6, -4, 1 + 2**-52], None),
        ("(x^12-1)^3", power([1] + [0] * 11 + [-1], 3), [mpmath.exp(2j * mpmath.pi * k / 12) for k in range(12)] * 3),
        (
            "((x^2-2x+2)(x^2-x+1)(x^2+2))^3",
            power(np.convolve(np.convolve([1, -2, 2], [1, -1, 1]), [1, 0, 2]), 3),
            sextic * 3,
        ),
        (
            "(x-1)^10(x-1-2^-12)",
            np.convolve(power([1, -1], 10), [1, -(1 + 2**-12)]).tolist(),
            [mpmath.mpf(1)] * 10 + [1 + mpmath.mpf(2) ** -12],
        ),
        ("(x-1)^20", power([1, -1], 20), [mpmath.mpf(1)] * 20),
    ]


def reference_roots(coefficients):
    with mpmath.workdps(100):
        return mpmath.polyroots([mpmath.mpf(float(c)) for c in coefficients], maxsteps=5000, extraprec=6000)


def largest_error(found, reference):
    """corpus.largest_relative_error; inf when a solver returned a count other than the degree, None when it
    was not run."""
    if found is None:
        return None
    return corpus.largest_relative_error(found, reference) if len(found) == len(reference) else math.inf


def exact_rationals(coefficients):
    """Each double as p/q, exactly."""
    return ["%d/%d" % float(c).as_integer_ratio() for c in coefficients]


def run_mpsolve(coefficients, repeats):
    if shutil.which("mpsolve") is None:
        return None, None

    def pol_file(c, folder):
        path = pathlib.Path(folder) / "p.pol"
        path.write_text(
            "Dense;\nReal;\nRational;\nDegree = %d;\n%s\n" % (len(c) - 1, "\n".join(exact_rationals(c[::-1])))
        )
        return str(path)

    def wall(path):
        return fastest(
            lambda: (
                subprocess.run(
                    ["mpsolve", "-au", "-Ga", "-o17", "-Of", path], capture_output=True, text=True, check=True
                ).stdout
            ),
            repeats,
        )

    with tempfile.TemporaryDirectory() as folder:
        startup, _ = wall(pol_file([1.0, -1.0], folder))
        seconds, output = wall(pol_file(coefficients, folder))
    roots = []
    for line in output.splitlines():
        line = line.strip()
        if line.startswith("(") and "," in line:
            re_part, im_part = line.strip("()").split(",")[:2]
            roots.append(complex(float(re_part), float(im_part)))
    return max(seconds - startup, 0.0), roots


def run_pari(coefficients, repeats):
    if shutil.which("gp") is None:
        return None, None
    script = (
        "default(realprecision, 38); p = Pol([%s]); t = getwalltime(); for(i = 1, %d, r = polroots(p)); "
        'print(getwalltime() - t); for(k = 1, #r, print(real(r[k]), ";", imag(r[k])))'
        % (", ".join(exact_rationals(coefficients)), repeats)
    )
    output = subprocess.run(["gp", "-q", "-f"], input=script, capture_output=True, text=True, check=True).stdout
    lines = output.split("\n")
    roots = []
    for line in lines[1:]:
        if line.strip():
            re_part, im_part = (float(part.replace(" E", "e")) for part in line.split(";"))
            roots.append(complex(re_part, im_part))
    return float(lines[0]) / 1000 / repeats, roots


def run_arb(coefficients, repeats):
    if flint is None:
        return None, None

    def solve():
        p = flint.fmpq_poly([flint.fmpq(*float(c).as_integer_ratio()) for c in coefficients[::-1]])
        return [complex(r) for r, m in p.complex_roots() for _ in range(m)]

    return fastest(solve, repeats)


def measure(repeats):
    rows = []
    for name, coefficients, exact in polynomials():
        reference = exact if exact is not None else reference_roots(coefficients)
        entries = {
            "numerical": fastest(lambda: quorix_array.roots(coefficients, threads=1), repeats),
            "exact": fastest(lambda: quorix_array.roots(coefficients, threads=1, multiplicity="exact"), repeats),
            "numpy.roots": fastest(lambda: np.roots(coefficients), repeats),
            "MPSolve": run_mpsolve(coefficients, max(3, repeats // 4)),
            "Arb": run_arb(coefficients, repeats),
            "PARI": run_pari(coefficients, repeats),
        }
        rows.append(
            (
                name,
                len(coefficients) - 1,
                {solver: (seconds, largest_error(found, reference)) for solver, (seconds, found) in entries.items()},
            )
        )
        print(name, {k: v for k, v in rows[-1][2].items()}, flush=True)
    return rows


def cell(seconds, error):
    if seconds is None:
        return "-"
    time_text = f"{seconds * 1e6:.0f} µs" if seconds < 1e-3 else f"{seconds * 1e3:.2f} ms"
    return f"{time_text}, {error:.1e}"


def report(rows):
    solvers = list(rows[0][2])
    lines = [
        "# quorix_array.roots on ill-conditioned polynomials",
        "",
        f"{cpu_model()}; Python {platform.python_version()}, numpy {np.__version__}, one thread each. "
        "Each cell: the time of one call, then the largest error of a root relative to its modulus "
        "against the exact roots of the given doubles (100 digits). The numerical mode merges "
        "near-multiple roots of rounded data on purpose: its error there is the split it covers.",
        "",
        "| polynomial | degree | "
        + " | ".join(f"quorix {s}" if s in ("numerical", "exact") else s for s in solvers)
        + " |",
        "|---|---:|" + "---:|" * len(solvers),
    ]
    for name, degree, cells in rows:
        lines.append(f"| {name} | {degree} | " + " | ".join(cell(*cells[s]) for s in solvers) + " |")
    lines += [
        "",
        "The exact mode against the acceptance point (degree <= 50: time <= MPSolve's and <= 10x "
        "numpy.roots, same run):",
        "",
    ]
    for name, degree, cells in rows:
        exact, numpy_time, mpsolve = cells["exact"][0], cells["numpy.roots"][0], cells["MPSolve"][0]
        verdicts = [f"{exact / numpy_time:.1f}x numpy.roots"]
        if mpsolve is not None:
            verdicts.append(f"{exact / mpsolve:.2f}x MPSolve" if mpsolve > 0 else "MPSolve below its start-up")
        lines.append(f"- {name}: " + ", ".join(verdicts))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--smoke", action="store_true", help="a short run that writes nothing")
    arguments = parser.parse_args()
    rows = measure(repeats=2 if arguments.smoke else 20)
    text = report(rows)
    print(text)
    if not arguments.smoke:
        RESULTS.mkdir(exist_ok=True)
        (RESULTS / "ill_conditioned.md").write_text(text)


if __name__ == "__main__":
    main()
