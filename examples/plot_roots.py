"""Draw the roots of a few classic polynomials in the complex plane, into a PNG.

    pip install '.[plot]'                 # matplotlib and numpy
    python examples/plot_roots.py         # writes roots.png
    python examples/plot_roots.py --output /tmp/roots.png

Four panels: the 12th roots of unity; the Chebyshev polynomial T_10, whose roots are the shadows of equally
spaced points on the unit semicircle; a product with a triple root, quorix's roots beside numpy.roots'; and a
close look at that triple root, where quorix returns the exact value three times and numpy.roots a cluster.
"""

import argparse
import cmath
import math

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import quorix  # noqa: E402

QUORIX_STYLE = dict(marker="o", s=70, facecolors="none", edgecolors="tab:blue", linewidths=1.6, zorder=3)
NUMPY_STYLE = dict(marker="x", s=40, color="tab:red", linewidths=1.4, zorder=4)
TRIPLE_ROOT = 1.0
# (x - 1)^3 (x + 2) (x^2 + 2x + 5): integer coefficients, so the triple root is exact in the input.
PRODUCT_ROOTS = [TRIPLE_ROOT] * 3 + [-2.0, -1 + 2j, -1 - 2j]


def solve(coefficients):
    roots = []
    count = quorix.PolySolver(coefficients).poly_solve(False, False, roots)
    assert count == len(coefficients) - 1, f"{len(coefficients) - 1 - count} roots not found"
    return roots


def chebyshev(n):
    """Coefficients of T_n, highest power first."""
    return [float(c) for c in np.polynomial.chebyshev.cheb2poly([0] * n + [1])[::-1]]


def scatter(axes, roots, style, label):
    axes.scatter([r.real for r in roots], [r.imag for r in roots], label=label, **style)


def complex_plane(axes, title):
    axes.set_title(title, fontsize=11)
    axes.axhline(0, color="0.75", linewidth=0.8, zorder=0)
    axes.axvline(0, color="0.75", linewidth=0.8, zorder=0)
    axes.set_xlabel("Re")
    axes.set_ylabel("Im")
    axes.set_aspect("equal")
    axes.grid(True, color="0.92")


def roots_of_unity(axes, n=12):
    complex_plane(axes, f"$x^{{{n}}} - 1$: the {n}th roots of unity")
    circle = np.linspace(0, 2 * math.pi, 400)
    axes.plot(np.cos(circle), np.sin(circle), color="0.6", linestyle="--", linewidth=0.8)
    scatter(axes, solve([1.0] + [0.0] * (n - 1) + [-1.0]), QUORIX_STYLE, "quorix")
    axes.set_xlim(-1.4, 1.4)
    axes.set_ylim(-1.4, 1.4)
    axes.legend(loc="upper right", fontsize=9)


def chebyshev_roots(axes, n=10):
    complex_plane(axes, f"Chebyshev $T_{{{n}}}$: roots $\\cos\\,\\frac{{(2k-1)\\pi}}{{{2 * n}}}$ on $[-1, 1]$")
    arc = np.linspace(0, math.pi, 200)
    axes.plot(np.cos(arc), np.sin(arc), color="0.6", linestyle="--", linewidth=0.8)
    for k in range(1, n + 1):  # each root is the shadow of an equally spaced point on the semicircle
        point = cmath.exp(1j * (2 * k - 1) * math.pi / (2 * n))
        axes.plot([point.real, point.real], [0, point.imag], color="0.7", linewidth=0.7)
        axes.plot(point.real, point.imag, ".", color="0.5")
    scatter(axes, solve(chebyshev(n)), QUORIX_STYLE, "quorix")
    axes.set_xlim(-1.25, 1.25)
    axes.set_ylim(-0.35, 1.15)
    axes.legend(loc="upper right", fontsize=9)


def product_roots(axes, coefficients):
    complex_plane(axes, "$(x-1)^3\\,(x+2)\\,(x^2+2x+5)$")
    scatter(axes, solve(coefficients), QUORIX_STYLE, "quorix")
    scatter(axes, np.roots(coefficients), NUMPY_STYLE, "numpy.roots")
    axes.annotate(
        "triple root at 1",
        (TRIPLE_ROOT, 0),
        xytext=(0.4, 0.9),
        fontsize=9,
        arrowprops=dict(arrowstyle="->", color="0.4"),
    )
    axes.set_xlim(-3, 2)
    axes.set_ylim(-2.6, 2.6)
    axes.legend(loc="lower left", fontsize=9)


def triple_root_close_up(axes, coefficients):
    found = [r for r in solve(coefficients) if abs(r - TRIPLE_ROOT) < 0.1]
    cluster = [r for r in np.roots(coefficients) if abs(r - TRIPLE_ROOT) < 0.1]
    scale = max(abs(r - TRIPLE_ROOT) for r in cluster)
    exponent = math.floor(math.log10(scale))
    unit = 10.0**exponent

    def offsets(roots):
        return [(r - TRIPLE_ROOT) / unit for r in roots]

    complex_plane(axes, "close-up of the triple root at 1")
    axes.set_xlabel(f"Re$(x - 1)$ in units of $10^{{{exponent}}}$")
    axes.set_ylabel(f"Im$(x - 1)$ in units of $10^{{{exponent}}}$")
    circle = np.linspace(0, 2 * math.pi, 200)
    radius = scale / unit
    axes.plot(radius * np.cos(circle), radius * np.sin(circle), color="0.8", linestyle=":", linewidth=0.8)
    scatter(axes, offsets(found), QUORIX_STYLE, f"quorix: {len(found)} roots, each exactly 1")
    scatter(axes, offsets(cluster), NUMPY_STYLE, f"numpy.roots: {len(cluster)} roots up to {scale:.1e} away")
    axes.annotate(
        f"{len(found)} quorix roots here", (0, 0), xytext=(0.12 * radius, 0.12 * radius), fontsize=9, color="tab:blue"
    )
    limit = 1.6 * radius
    axes.set_xlim(-limit, limit)
    axes.set_ylim(-limit, limit)
    axes.legend(loc="lower center", fontsize=8, bbox_to_anchor=(0.5, -0.02))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default="roots.png", help="PNG file to write (default: roots.png)")
    args = parser.parse_args(argv)

    product = [float(c.real) for c in np.poly(PRODUCT_ROOTS)]
    figure, grid = plt.subplots(2, 2, figsize=(11, 10.5), layout="constrained")
    roots_of_unity(grid[0, 0])
    chebyshev_roots(grid[0, 1])
    product_roots(grid[1, 0], product)
    triple_root_close_up(grid[1, 1], product)
    figure.suptitle("Roots found by quorix in extended precision", fontsize=14)
    figure.savefig(args.output, dpi=100)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
