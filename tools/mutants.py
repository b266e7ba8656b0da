"""Mutation check of the tests: does each small slip in the solvers, the batch layer or its binding make some
test fail?

Every mutant below replaces one exact piece of source text. Each is applied alone to a copy of the tree in
build/mutants/, the copy is rebuilt (meson, its own build directory) and the C++ tests, then (when they pass)
the Python tests of the module are run against that build, without the golden outputs (the file is left out
of the copy and the golden test deselected). A mutant is killed when a test fails, the build crashes a test or
a suite runs past its time limit or stays silent longer than the slowest test allows ("timeout", with the
test that never ended); it survives when every test passes. The table at the end names the tests that killed each
mutant; the exit status is 1 when any mutant survived or could not be built.

    .venv/bin/python tools/mutants.py                  every mutant
    .venv/bin/python tools/mutants.py --list           the names
    .venv/bin/python tools/mutants.py NAME [NAME...]   only these

Needs the venv of tools/setup.sh; it never changes that venv nor the files of the tree. Not part of CI: a
full run rebuilds the solver once per mutant.
"""

import argparse
import concurrent.futures
import os
import pathlib
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

SOLVER = "solver/quorix_oo_1.cpp"
HEADER = "solver/quorix_oo_1.hpp"
INCLUSION = "roots/inclusion.cpp"
CERTIFICATE = "roots/certificate.hpp"
EVALUATION = "roots/evaluation.cpp"
CLOSED_FORMS = "roots/closed_forms.cpp"
COMPLEX_CLOSED_FORMS = "roots/complex_closed_forms.cpp"
COMPLEX_EVALUATION = "roots/complex_evaluation.cpp"
ARITHMETIC = "roots/arithmetic.hpp"
OUTPUT = "roots/output.cpp"
MULTIPLICITY = "roots/multiplicity.cpp"
ALL_ROOTS = "roots/all_roots.cpp"
DRIVER = "batch/row_driver.hpp"
ROOT_ROWS = "batch/root_rows.cpp"
BINDING = "binding/ArrayModule.cpp"
ONE_CALL = "binding/OneCall.cpp"

# (name, file, exact original text, replacement). The original must occur exactly once in the file.
MUTANTS = [
    # arithmetic
    ("tolerance-times-a-tenth", SOLVER, "tol /= 10.0L;", "tol *= 0.1L;"),
    (
        "normalize-skips-constant",
        SOLVER,
        "for (int i = p->offset + 1; i <= last; ++i) p->coeffs[i] /= lead;",
        "for (int i = p->offset + 1; i < last; ++i) p->coeffs[i] /= lead;",
    ),
    (
        "apply-poly-drops-leading-term",
        SOLVER,
        "for (int i = 1; i <= p->degree; ++i) {",
        "for (int i = 1; i < p->degree; ++i) {",
    ),
    (
        "divide-by-x-plus-z",
        SOLVER,
        "p->coeffs[i + 1] = p->coeffs[i + 1] + p->coeffs[i] * z;",
        "p->coeffs[i + 1] = p->coeffs[i + 1] - p->coeffs[i] * z;",
    ),
    ("solve-lin-not-negated", SOLVER, "*root = -p->coeffs[p->offset + 1];", "*root = p->coeffs[p->offset + 1];"),
    (
        "norm-without-imaginary-square",
        HEADER,
        "return z.real() * z.real() + z.imag() * z.imag();",
        "return z.real() * z.real() + z.imag();",
    ),
    (
        "squared-degree-in-32-bits",
        SOLVER,
        "return static_cast<long double>(static_cast<long long>(n) * n);",
        "return static_cast<long double>(n * n);",
    ),
    # chain
    (
        "derivative-factor-h-plus-2",
        SOLVER,
        "Complex(static_cast<double>(h) + 1.0, 0.0L)",
        "Complex(static_cast<double>(h) + 2.0, 0.0L)",
    ),
    (
        "zero-leads-to-degree-minus-one",
        SOLVER,
        "while (p.degree > 0 && p.coeffs[p.offset] == Complex(0.0L, 0.0L)) {",
        "while (p.degree >= 0 && p.coeffs[p.offset] == Complex(0.0L, 0.0L)) {",
    ),
    # root test
    (
        "residual-equality-rejects",
        SOLVER,
        "if (!std::isinf(bound)) return residual > (tol * tol) * static_cast<long double>(bound);",
        "if (!std::isinf(bound)) return residual >= (tol * tol) * static_cast<long double>(bound);",
    ),
    ("extended-bound-dropped", SOLVER, "if (!std::isinf(wide_bound)) return residual > (tol * tol) * wide_bound;", ""),
    # The bound is decided from a cheap estimate where that settles it, from powl near the boundary: each
    # path gets its own mutant.
    (
        "bound-exponent-n",
        SOLVER,
        "if (estimate_power(base, n - 1, &power)) {",
        "if (estimate_power(base, n, &power)) {",
    ),
    (
        "bound-exponent-n-near-boundary",
        SOLVER,
        "std::pow(base, static_cast<long double>(n - 1))",
        "std::pow(base, static_cast<long double>(n))",
    ),
    ("polish-four-passes", SOLVER, "const int passes = polish ? 5 : 1;", "const int passes = polish ? 4 : 1;"),
    (
        "polish-guard-modulus-against-modulus",
        SOLVER,
        "norm_sq(minus_derivative) > std::abs(remainder)",
        "std::abs(minus_derivative) > std::abs(remainder)",
    ),
    ("deflation-overwrites-old-constant", SOLVER, "p->coeffs[last] = old_constant;", ""),
    # search
    ("early-give-up-degree-5-takes-small-test", SOLVER, "if (n <= 4 && tol >", "if (n <= 5 && tol >"),
    (
        "early-give-up-degree-5-skips-large-test",
        SOLVER,
        "if (n >= 5 && tol * squared(n)",
        "if (n >= 6 && tol * squared(n)",
    ),
    ("early-give-up-degree-4-skips-small-test", SOLVER, "if (n <= 4 && tol >", "if (n <= 3 && tol >"),
    # Equality is never settled by the estimate, so the strict slip sits in the exact comparison.
    ("acceptance-strict", SOLVER, "return f0_sq <= radius * radius;", "return f0_sq < radius * radius;"),
    ("radius-floor-removed", SOLVER, "const long double floor = tol / degree;", "const long double floor = 0;"),
    (
        "radius-exponent-n",
        SOLVER,
        "if (estimate_power(norm_sq(x0), n - 1, &power)) {",
        "if (estimate_power(norm_sq(x0), n, &power)) {",
    ),
    (
        "radius-exponent-n-near-boundary",
        SOLVER,
        "std::pow(std::abs(x0), static_cast<long double>(n - 1))",
        "std::pow(std::abs(x0), static_cast<long double>(n))",
    ),
    ("tol-cubed-give-up-removed", SOLVER, "if (norm_sq(f0 - f1) <= (tol * tol) * tol) return false;", ""),
    (
        "companion-turned-clockwise",
        SOLVER,
        "x1 = xn + Complex(0.0L, 0.5L) * (x0 - xn);",
        "x1 = xn + Complex(0.0L, -0.5L) * (x0 - xn);",
    ),
    (
        "stagnation-equality-not-counted",
        SOLVER,
        "return static_cast<double>(std::abs(a)) < static_cast<double>(std::abs(b));",
        "return static_cast<double>(std::abs(a)) <= static_cast<double>(std::abs(b));",
    ),
    (
        "stagnation-counter-reset-on-decrease",
        SOLVER,
        "if (!modulus_below(f0, previous)) ++counter;",
        "if (!modulus_below(f0, previous)) ++counter; else counter = 0;",
    ),
    (
        "stagnation-limit-n-plus-1",
        SOLVER,
        "if (counter > static_cast<long long>(n) + 2) return false;",
        "if (counter > static_cast<long long>(n) + 1) return false;",
    ),
    (
        "stagnation-limit-n-plus-3",
        SOLVER,
        "if (counter > static_cast<long long>(n) + 2) return false;",
        "if (counter > static_cast<long long>(n) + 3) return false;",
    ),
    ("stagnation-reference-kept", SOLVER, "previous = f0;", ""),
    # climb and driver
    (
        "climb-tries-not-increased",
        SOLVER,
        "for (int r = start_row; r >= 0; --r, ++tries) {",
        "for (int r = start_row; r >= 0; --r) {",
    ),
    (
        "climb-goes-on-after-rejection",
        SOLVER,
        "if (!try_root(&chain[r], root, false, tol)) return false;",
        "if (!try_root(&chain[r], root, false, tol)) break;",
    ),
    (
        "climb-polishes",
        SOLVER,
        "if (!try_root(&chain[r], root, false, tol)) return false;",
        "if (!try_root(&chain[r], root, true, tol)) return false;",
    ),
    (
        "climb-starts-with-one-try",
        SOLVER,
        "climb_root(chain, &candidate, r - 1, 2, tol);",
        "climb_root(chain, &candidate, r - 1, 1, tol);",
    ),
    (
        "conjugate-at-tol",
        HEADER,
        "return PolySolver::abs_d(root.imag()) > tol;",
        "return PolySolver::abs_d(root.imag()) >= tol;",
    ),
    (
        "cleaning-imaginary-strict",
        SOLVER,
        "if (abs_d(root.imag()) <= tol) root.imag(0.0L);",
        "if (abs_d(root.imag()) < tol) root.imag(0.0L);",
    ),
    (
        "cleaning-real-strict",
        SOLVER,
        "if (abs_d(root.real()) <= tol) root.real(0.0L);",
        "if (abs_d(root.real()) < tol) root.real(0.0L);",
    ),
    ("reverse-does-not-imply-refine", SOLVER, "if (reverse) refine = true;", ""),
    # ordering
    (
        "sort-exchanges-equal-moduli",
        SOLVER,
        "if (norm_sq(p->roots[i]) > norm_sq(p->roots[j]))",
        "if (norm_sq(p->roots[i]) >= norm_sq(p->roots[j]))",
    ),
    (
        "reverse-pass-takes-index-0",
        SOLVER,
        "for (int k = root_row->root_count - 1; k >= 1; --k) {",
        "for (int k = root_row->root_count - 1; k >= 0; --k) {",
    ),
    (
        "reverse-pass-without-polish",
        SOLVER,
        "if (try_root(&target, &candidate, true, tol))",
        "if (try_root(&target, &candidate, false, tol))",
    ),
    # all-roots core: the certificate's factors and rounding terms
    (
        "disc-factor-n-minus-1",
        INCLUSION,
        "const long double scale = n / lead * margin;",
        "const long double scale = (n - 1) / lead * margin;",
    ),
    (
        "disc-without-centre-error",
        INCLUSION,
        "ws.radius[k] = radius * (1 + 4 * kUnitL) + centre_error[k];",
        "ws.radius[k] = radius * (1 + 4 * kUnitL);",
    ),
    (
        "centre-error-one-rounding",
        INCLUSION,
        "centre_error[k] = e.inverted ? 8 * kUnitL",
        "centre_error[k] = e.inverted ? 1 * kUnitL",
    ),
    (
        "complex-compensated-value-errors-dropped",
        COMPLEX_EVALUATION,
        "c = (c * x + swapped(c) * cross) + local;",
        "c = (c * x + swapped(c) * cross);",
    ),
    (
        "complex-compensated-derivative-errors-dropped",
        COMPLEX_EVALUATION,
        "e = ((e * x + swapped(e) * cross) + c) + local;",
        "e = ((e * x + swapped(e) * cross) + c);",
    ),
    (
        "disc-inverted-without-w",
        INCLUSION,
        "if (e.inverted) distances.multiply_power(w_norm[k], n);",
        "",
    ),
    (
        "disc-inverted-w-power-one-short",
        INCLUSION,
        "distances.multiply_power(w_norm[k], n);",
        "distances.multiply_power(w_norm[k], n - 1);",
    ),
    (
        "double-data-disc-half-term",
        INCLUSION,
        "(e.upper + 2 * kUnitD * e.magnitude) * scale",
        "(e.upper + 1 * kUnitD * e.magnitude) * scale",
    ),
    (
        "ball-without-moved",
        INCLUSION,
        "const long double radius = (beyond + moved) * (1 + 2 * kUnitL);",
        "const long double radius = beyond * (1 + 2 * kUnitL);",
    ),
    ("ball-inverted-without-centre-rounding", INCLUSION, " + 6 * kUnitL * upper_modulus(centre);", ";"),
    (
        "ball-kantorovich-beyond-half",
        INCLUSION,
        "if (!(h <= 0.5L)) return invalid;",
        "if (!(h <= 2.0L)) return invalid;",
    ),
    (
        "ball-slope-without-derivative-error",
        INCLUSION,
        "std::sqrt(norm(v.derivative)) * (1 - 4 * kUnitL) - v.derivative_error;",
        "std::sqrt(norm(v.derivative)) * (1 - 4 * kUnitL);",
    ),
    (
        "compensated-without-second-order",
        EVALUATION,
        "25 * steps * steps * kUnitL * kUnitL * v.magnitude",
        "0 * steps * steps * kUnitL * kUnitL * v.magnitude",
    ),
    (
        "compensated-double-without-second-order",
        EVALUATION,
        "25 * steps * steps * 0x1p-106L * v.magnitude",
        "0 * steps * steps * 0x1p-106L * v.magnitude",
    ),
    (
        "completion-in-double-without-second-order",
        EVALUATION,
        "25 * steps * steps * 0x1p-106 * v.magnitude",
        "0 * steps * steps * 0x1p-106 * v.magnitude",
    ),
    (
        "ball-in-double-without-moved",
        INCLUSION,
        "const double radius = (beyond + moved) * (1 + 4 * kUnitD)",
        "const double radius = beyond * (1 + 4 * kUnitD)",
    ),
    (
        "ball-inverted-in-double-without-centre-rounding",
        INCLUSION,
        "(radius + 6 * kUnitLInDouble * d) / (lower * d)",
        "radius / (lower * d)",
    ),
    (
        "linear-radius-without-error",
        CLOSED_FORMS,
        "radius[0] = radius_of(root[0], x, kMargin * kUnitL * std::fabs(x.re));",
        "radius[0] = radius_of(root[0], x, 0);",
    ),
    (
        "quadratic-pair-radius-without-error",
        CLOSED_FORMS,
        "radii[0] = radii[1] = radius_of(roots[1], x, error);",
        "radii[0] = radii[1] = radius_of(roots[1], x, 0);",
    ),
    (
        "cubic-ball-without-moved",
        CLOSED_FORMS,
        "result.ball = (beyond + moved) * (1 + 2 * kUnit);",
        "result.ball = beyond * (1 + 2 * kUnit);",
    ),
    (
        "cubic-radius-without-centre-rounding",
        CLOSED_FORMS,
        "result.radius = (result.ball + rounding) * (1 + 2 * kUnit);",
        "result.radius = result.ball * (1 + 2 * kUnit);",
    ),
    (
        "isolation-without-disjoint-balls",
        CLOSED_FORMS,
        "if (!(apart > reach && apart > data_reach)) return false;",
        "(void)apart, (void)reach, (void)data_reach;",
    ),
    (
        "root-by-root-real-approximations-off-the-axis",
        CLOSED_FORMS,
        "values[k] = Cd(x, std::fabs(y) <= kRealApproximation * std::fabs(x) ? 0.0 : y);",
        "values[k] = Cd(x, y);",
    ),
    (
        "complex-linear-radius-without-error",
        COMPLEX_CLOSED_FORMS,
        "radius[0] = radius_of(v, x, exact ? 0 : kSecondOrder * 7 * kU * upper(x));",
        "radius[0] = radius_of(v, x, 0);",
    ),
    (
        "complex-quadratic-radius-without-error",
        COMPLEX_CLOSED_FORMS,
        "const double small_radius = radius_of(small_value, small, small_error);",
        "const double small_radius = radius_of(small_value, small, 0);",
    ),
    # round-ups
    (
        "round-up-to-nearest",
        ARITHMETIC,
        "const std::uint64_t step = static_cast<long double>(d) < x ? 1 : 0;",
        "const std::uint64_t step = 0;",
    ),
    (
        "returned-radius-to-nearest",
        OUTPUT,
        "return round_up(r * (1 + 2 * kUnitL));",
        "return static_cast<double>(r * (1 + 2 * kUnitL));",
    ),
    # conjugate pairing of the returned values: the candidates' window and the choice among equals
    (
        "pairing-window-own-reach-only",
        OUTPUT,
        "const long double window = 2 * (ws.reach[u] + widest);",
        "const long double window = 2 * ws.reach[u];",
    ),
    (
        "pairing-tie-to-first-by-real-part",
        OUTPUT,
        "d < best_distance || (d == best_distance && l < best)",
        "d < best_distance",
    ),
    # overlaps and multiplicities, from both sides
    (
        "discs-widened-too-far",
        INCLUSION,
        "return radius[k] * (1 + 0x1p-30L) + (std::fabs(re[k])",
        "return radius[k] * (1 + 0x1p-10L) + (std::fabs(re[k])",
    ),
    (
        "discs-narrowed",
        INCLUSION,
        "return radius[k] * (1 + 0x1p-30L) + (std::fabs(re[k])",
        "return radius[k] * (1 - 0x1p-30L) + (std::fabs(re[k])",
    ),
    (
        "certificate-radius-in-double-without-margin",
        CERTIFICATE,
        "bound = static_cast<long double>(q) * (1 + 6 * static_cast<long double>(kUnitD));",
        "bound = static_cast<long double>(q);",
    ),
    ("discs-never-joined", INCLUSION, "if (distance <= reach * reach) join(parent, i, j, unions.discs);", ""),
    (
        "double-data-discs-never-joined",
        INCLUSION,
        "if (distance <= reach_data * reach_data) join(parent_data, i, j, unions.double_data);",
        "",
    ),
    (
        "data-tolerance-halved",
        MULTIPLICITY,
        "const long double tolerance = data_tolerance + 4 * (n + 1) * kUnitL;",
        "const long double tolerance = data_tolerance / 2 + 4 * (n + 1) * kUnitL;",
    ),
    (
        "data-tolerance-doubled",
        MULTIPLICITY,
        "const long double tolerance = data_tolerance + 4 * (n + 1) * kUnitL;",
        "const long double tolerance = 2 * data_tolerance + 4 * (n + 1) * kUnitL;",
    ),
    (
        "multiplicity-one-order-short",
        MULTIPLICITY,
        "for (int order = 0; order <= m - 2; ++order) {",
        "for (int order = 0; order < m - 2; ++order) {",
    ),
    ("multiplicity-orders-not-summed", MULTIPLICITY, "if (!(used <= tolerance)) return false;", ""),
    # the switch from double to long double at the double phase's cap
    (
        "double-cap-fallback-skipped",
        ALL_ROOTS,
        "if (sweeps >= options.double_sweeps) {",
        "if (sweeps >= options.double_sweeps && false) {",
    ),
    (
        "double-cap-reached-only-beyond",
        ALL_ROOTS,
        "if (sweeps >= options.double_sweeps) {",
        "if (sweeps > options.double_sweeps) {",
    ),
    (
        "double-cap-option-ignored",
        ALL_ROOTS,
        "iterate_double(row, ws, options.double_sweeps);",
        "iterate_double(row, ws, 100);",
    ),
    # batch layer and its binding
    ("last-failure-wins", DRIVER, "if (!error_) error_ = error;", "error_ = error;"),
    (
        "roots-radii-padding-kept",
        ROOT_ROWS,
        "if (radii) std::fill(radii + degree, radii + width, nan);",
        "",
    ),
    (
        "one-call-takes-non-finite",
        ONE_CALL,
        "bool finite(double value) {\n    return std::isfinite(value);",
        "bool finite(double value) {\n    return !std::isnan(value);",
    ),
    (
        "one-call-keeps-leading-zeros",
        ONE_CALL,
        "while (lead < count && c[lead] == 0.0) ++lead;",
        "while (lead + 1 < count && c[lead] == 0.0 && c[lead + 1] == 0.0) ++lead;",
    ),
    (
        "binding-roots-takes-no-threads",
        BINDING,
        'require(threads >= 1, "_core.roots: threads >= 1");',
        'require(threads >= 0, "_core.roots: threads >= 1");',
    ),
    (
        "binding-solve-takes-no-threads",
        BINDING,
        'require(threads >= 1, "_core.poly_solve: threads >= 1");',
        'require(threads >= 0, "_core.poly_solve: threads >= 1");',
    ),
    (
        "binding-radii-width-unchecked",
        BINDING,
        "radii->shape(0) == coefficients.shape(0) && radii->shape(1) == coefficients.shape(1) - 1)),",
        "radii->shape(0) == coefficients.shape(0))),",
    ),
    (
        "binding-at-rows-x-unchecked",
        BINDING,
        "require(x.shape(0) == coefficients.shape(0) && values.shape(0) == coefficients.shape(0),\n"
        '            "_core.at_rows:',
        'require(values.shape(0) == coefficients.shape(0),\n            "_core.at_rows:',
    ),
    ("binding-no-column-check", BINDING, "require(columns >= 1 && columns <= INT_MAX,", "require(columns <= INT_MAX,"),
]

ROOT = pathlib.Path(__file__).resolve().parents[1]
VENV_PYTHON = ROOT / ".venv" / "bin" / "python"
MESON = ROOT / ".venv" / "bin" / "meson"
GOLDEN = "tests/data/solves.jsonl"
# Packaging, typing and the example scripts do not test the numerics, and the first two would test the
# developer's installed module rather than the copy's build. No mutant changes how a call stops, and the
# tests of Ctrl-C (every one is named so) time the machine as much as the code: on copies built and tested
# four at a time they fail for want of a core, and the one of degree 10^4 holds 4.8 GB for minutes in each.
PYTEST_ARGS = [
    "-v",
    "-p",
    "no:cacheprovider",
    "-m",
    "not golden",
    "-k",
    "not ctrl_c",
    "-rfE",
    "tests/python",
    "--ignore=tests/python/test_package.py",
    "--ignore=tests/python/test_typing.py",
    "--ignore=tests/python/test_examples.py",
]
CPP_TESTS = "tests/cpp/quorix_cpp_tests"
# The mutated files as they were when the run began: edits made during a run do not reach it.
SOURCES = {}
# The commands running now, each in a process group of its own, stopped if the run is interrupted; once it
# is, no new one starts.
LIVE = set()
STOPPING = threading.Event()


def check_mutants(mutants):
    """Refuses any mutant whose original text is not in its file exactly once: it would test nothing."""
    problems = []
    names = [m[0] for m in MUTANTS]
    for name in {n for n in names if names.count(n) > 1}:
        problems.append(f"{name}: the name is used twice")
    for name, path, original, _ in mutants:
        SOURCES.setdefault(path, (ROOT / path).read_text())
        count = SOURCES[path].count(original)
        if count != 1:
            problems.append(f"{name}: {path} holds the original text {count} times, not once: {original!r}")
    return problems


def run(command, cwd, env=None, timeout=None, quiet=None, record=None):
    """(exit status or None when stopped, output). The command is stopped with its whole group when it runs
    past `timeout` seconds, or prints nothing for `quiet` seconds (a test that never ends, found as soon as
    it outlasts the slowest one rather than the whole suite's limit). `record` gets the longest silence."""
    if STOPPING.is_set():
        raise KeyboardInterrupt
    process = subprocess.Popen(
        [str(c) for c in command],
        cwd=cwd,
        env=env,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        text=True,
        start_new_session=True,
    )
    LIVE.add(process)
    lines = []
    begin = time.monotonic()
    last_line = begin
    longest_quiet = 0.0

    def read():
        nonlocal last_line, longest_quiet
        for line in process.stdout:
            now = time.monotonic()
            longest_quiet = max(longest_quiet, now - last_line)
            last_line = now
            lines.append(line)

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    stopped = False
    try:
        while process.poll() is None:
            reader.join(0.5)
            now = time.monotonic()
            if (timeout and now - begin > timeout) or (quiet and now - last_line > quiet):
                stop(process)
                stopped = True
                break
        process.wait()
        reader.join(10)  # a child outside the group may hold the pipe open
        if record is not None:
            record["longest_quiet"] = max(longest_quiet, time.monotonic() - last_line)
        return (None if stopped else process.returncode), "".join(lines)
    finally:
        if process.poll() is None:  # interrupted while waiting
            stop(process)
        LIVE.discard(process)


def stop(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Slot:
    """A copy of the tree with its own build directory; runs one mutant at a time."""

    def __init__(self, base, index, build_jobs):
        self.dir = base / f"slot-{index}"
        self.src = self.dir / "src"
        self.build = self.dir / "build"
        self.staged = self.dir / "staged"
        self.build_jobs = build_jobs

    def prepare(self, files):
        shutil.rmtree(self.dir, ignore_errors=True)
        for relative in files:
            if relative == GOLDEN:
                continue
            target = self.src / relative
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / relative, target)
        status, output = run([MESON, "setup", self.build, self.src, "-Dtests=true"], cwd=self.src)
        if status != 0:
            raise RuntimeError(f"meson setup failed in {self.dir}:\n{output}")

    def compile(self):
        status, output = run([MESON, "compile", "-C", self.build, "-j", str(self.build_jobs)], cwd=self.src)
        if status != 0:
            return status, output
        # Installed as a wheel would be, so the Python tests import both modules of this copy: quorix_array
        # is a package of Python files around its extension, which the build directory alone does not hold.
        shutil.rmtree(self.staged, ignore_errors=True)
        return run(
            [MESON, "install", "-C", self.build, "--no-rebuild", "--quiet", "--destdir", self.staged], cwd=self.src
        )

    def check_imports(self):
        code = (
            "import sys, quorix, quorix_array._core as core; site = sys.argv[1]\n"
            "for module in (quorix, core):\n"
            "    assert module.__file__.startswith(site), module.__file__ + ' is not under ' + site"
        )
        env = dict(os.environ, PYTHONPATH=str(self.site_packages()))
        return run([VENV_PYTHON, "-P", "-c", code, str(self.site_packages())], cwd=self.dir, env=env)

    def site_packages(self):
        return next(self.staged.rglob("quorix_array/__init__.py")).parent.parent

    def test(self, limits, every_suite=False):
        """{suite: (status, failing test names)}; status 'pass', 'fail' or 'timeout'. limits: {suite: (its
        time, its longest silence)}, in seconds. Once a suite fails the next is not run unless `every_suite`.
        Each suite's time and longest silence go to self.spent and self.quiet."""
        results = {}
        self.spent, self.quiet = {}, {}
        record = {}
        begin = time.monotonic()
        status, output = run(
            [self.build / CPP_TESTS], cwd=self.src, timeout=limits["C++"][0], quiet=limits["C++"][1], record=record
        )
        failed = sorted(set(re.findall(r"^\[  FAILED  \] (\S+?) \(", output, re.M)))
        if status is None:  # the test that started last and never finished
            failed = re.findall(r"^\[ RUN      \] (\S+)", output, re.M)[-1:]
        results["C++"] = outcome(status, failed, output)
        self.output = output
        self.spent["C++"], self.quiet["C++"] = time.monotonic() - begin, record["longest_quiet"]
        if results["C++"][0] != "pass" and not every_suite:
            return results
        begin = time.monotonic()
        env = dict(os.environ, PYTHONPATH=str(self.site_packages()), CI="true", PYTHONDONTWRITEBYTECODE="1")
        # -u: each test's name as it starts, for the one that never ends (the tests' own subprocesses as usual).
        status, output = run(
            [VENV_PYTHON, "-u", "-m", "pytest", *PYTEST_ARGS],
            cwd=self.src,
            env=env,
            timeout=limits["Python"][0],
            quiet=limits["Python"][1],
            record=record,
        )
        failed = sorted(set(re.findall(r"^(?:FAILED|ERROR) tests/python/(\S+)", output, re.M)))
        if status is None:
            failed = re.findall(r"^tests/python/(\S+) ", output, re.M)[-1:]
        results["Python"] = outcome(status, failed, output)
        self.output = output
        self.spent["Python"], self.quiet["Python"] = time.monotonic() - begin, record["longest_quiet"]
        return results

    def apply(self, path, original, replacement):
        (self.src / path).write_text(SOURCES[path].replace(original, replacement, 1))

    def restore(self, path):
        # Written afresh, not copied with its old time stamp, so that the next build sees the change.
        (self.src / path).write_text(SOURCES[path])


def in_parallel(function, items, workers):
    """function over the items on `workers` threads; interrupted (Ctrl-C), nothing new starts and every
    command still running is stopped."""
    pool = concurrent.futures.ThreadPoolExecutor(workers)
    try:
        return list(pool.map(function, items))
    except BaseException:
        STOPPING.set()
        pool.shutdown(wait=False, cancel_futures=True)
        for process in list(LIVE):
            stop(process)
        raise
    finally:
        pool.shutdown(wait=True)


def outcome(status, failed, output):
    if status is None:
        return "timeout", failed
    if status == 0:
        return "pass", []
    if not failed:  # a crash or an error outside any single test
        tail = [line for line in output.strip().splitlines() if line.strip()][-1:]
        failed = [f"(exit {status}: {tail[0][:60] if tail else 'no output'})"]
    return "fail", failed


def tracked_files():
    listed = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
        cwd=ROOT,
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    return [f for f in listed.split("\0") if f and (ROOT / f).is_file()]


def describe(results):
    parts = []
    for suite, (status, failed) in results.items():
        if status == "pass":
            continue
        shown = ", ".join(failed[:2]) + (f" (+{len(failed) - 2} more)" if len(failed) > 2 else "")
        parts.append(f"{suite}{' timeout' if status == 'timeout' else ''}: {shown}")
    return "; ".join(parts)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.splitlines()[0], formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__
    )
    parser.add_argument("names", nargs="*", help="run only these mutants")
    parser.add_argument("--list", action="store_true", help="print the mutants and exit")
    parser.add_argument(
        "--jobs",
        type=int,
        default=max(1, (os.cpu_count() or 2) // 2),
        help="mutants built and tested at once (default: half the cores)",
    )
    parser.add_argument("--keep", action="store_true", help="keep build/mutants afterwards")
    args = parser.parse_args()

    if args.list:
        width = max(len(m[0]) for m in MUTANTS)
        for name, path, original, replacement in MUTANTS:
            print(f"{name:<{width}}  {path}: {original!r} -> {replacement!r}")
        return 0
    unknown = [n for n in args.names if n not in {m[0] for m in MUTANTS}]
    if unknown:
        parser.error(f"no such mutant: {', '.join(unknown)} (see --list)")
    chosen = [m for m in MUTANTS if not args.names or m[0] in args.names]
    problems = check_mutants(chosen)
    if problems:
        print("mutants: refusing to run; the source has moved:\n  " + "\n  ".join(problems), file=sys.stderr)
        return 2
    if not VENV_PYTHON.exists() or not MESON.exists():
        print("mutants: no .venv with meson; run `bash tools/setup.sh` first", file=sys.stderr)
        return 2

    base = ROOT / "build" / "mutants"
    slot_count = max(1, min(args.jobs, len(chosen)))
    slots = [Slot(base, i, max(1, args.jobs // slot_count)) for i in range(slot_count)]
    files = tracked_files()
    started = time.monotonic()
    try:
        print(f"mutants: {len(chosen)} mutants, {slot_count} at a time; building {slot_count} copies of the tree")
        in_parallel(lambda slot: slot.prepare(files), slots, slot_count)
        built = in_parallel(lambda slot: slot.compile(), slots, slot_count)
        for slot, (status, output) in zip(slots, built):
            if status != 0:
                print(f"mutants: the unmutated copy does not build:\n{output}", file=sys.stderr)
                return 2

        # Both modules must come from the copies, or a test comparing them would compare a mutant with the
        # unmutated venv's solver.
        for slot in slots:
            status, output = slot.check_imports()
            if status != 0:
                print(f"mutants: the tests would not use the copy's modules:\n{output}", file=sys.stderr)
                return 2

        # The unmutated tests must pass, or every mutant would look killed. Each suite's time and its longest
        # silence (the slowest test, or the collection) set its limits, with room for the other copies'
        # load: a mutant that makes the search endless is stopped once its test outlasts the slowest one.
        baseline = slots[0].test({"C++": (600, None), "Python": (1200, None)}, every_suite=True)
        spent, quiet = slots[0].spent, slots[0].quiet
        if any(status != "pass" for status, _ in baseline.values()):
            print(f"mutants: the tests fail without any mutant: {describe(baseline)}", file=sys.stderr)
            print("\n".join(slots[0].output.splitlines()[-80:]), file=sys.stderr)
            return 2
        floor = {"C++": 30, "Python": 60}
        limits = {suite: (max(60, 4 * spent[suite]), max(floor[suite], 5 * quiet[suite])) for suite in floor}
        print(
            "mutants: unmutated, "
            + "; ".join(f"{s} {spent[s]:.0f} s (silent at most {quiet[s]:.1f} s)" for s in spent)
            + "; limits: "
            + "; ".join(f"{s} {t:.0f} s, silent {q:.0f} s" for s, (t, q) in limits.items()),
            flush=True,
        )

        free = queue.Queue()
        for slot in slots:
            free.put(slot)

        def one(mutant):
            name, path, original, replacement = mutant
            slot = free.get()
            try:
                slot.apply(path, original, replacement)
                status, output = slot.compile()
                if status != 0:
                    result = ("did not build", (output.strip().splitlines() or [""])[-1])
                else:
                    results = slot.test(limits)
                    killed = any(s != "pass" for s, _ in results.values())
                    result = ("killed" if killed else "SURVIVED", describe(results))
                slot.restore(path)
                print(f"  {name}: {result[0]}", flush=True)
                return result
            finally:
                free.put(slot)

        results = in_parallel(one, chosen, slot_count)
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)

    width = max(len(m[0]) for m in chosen)
    print(f"\n{'mutant':<{width}}  {'result':<13}  killed by")
    for (name, *_), (verdict, by) in zip(chosen, results):
        print(f"{name:<{width}}  {verdict:<13}  {by if verdict == 'killed' else ''}")
    bad = [name for (name, *_), (verdict, _) in zip(chosen, results) if verdict != "killed"]
    print(
        f"\n{len(chosen) - len(bad)} of {len(chosen)} killed in {time.monotonic() - started:.0f} s"
        + (f"; not killed: {', '.join(bad)}" if bad else "")
    )
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
