// Degrees 1 and 2 in closed form, each root with a radius from an a-priori bound on the rounding errors of
// the formula: no iteration and no evaluation, a few dozen operations. Degrees 3 and 4 from the formulas
// polished and certified root by root, without the general iteration.
#pragma once

#include <complex>

#include "arithmetic.hpp"
#include "starting_points.hpp"

namespace roots {

// The root of a0 z + a1 (a0, a1 non-zero doubles): -a1/a0 in long double, rounded to double.
void solve_linear(const double* a, std::complex<double>* root, double* radius);

// The roots of a0 z^2 + a1 z + a2 (a0, a2 non-zero) when the discriminant, formed exactly from error-free
// products, has a certain sign: two real roots (the larger without cancellation, the other from the product
// of the roots) or a conjugate pair. Returns false, writing nothing, when the discriminant is within its own
// rounding error of zero (a double root, or two roots too close for the formula); the general solver then
// takes over.
bool solve_quadratic(const double* a, std::complex<double>* roots, double* radii);

// Approximate roots of a cubic or a quartic (n = 3 or 4; a[0] and a[n] non-zero, exponents within a few
// hundred of each other) from Cardano's and Ferrari's formulas, in double, on the polynomial scaled so that
// its roots have moduli near 1: starting points that put the iteration within a sweep or two of
// convergence. The formulas lose digits near multiple roots; the iteration corrects that, and real values
// are turned slightly off the axis where two are close (they may be a close pair). Returns false when
// a formula breaks down (two starting points equal, a value not finite or outside `bounds`, or the scaling
// inexact), and the Newton polygon's circles are used instead.
bool closed_form_starts(const double* a, int n, const RootBounds& bounds, ComplexD* z);

// The roots of a cubic or a quartic (n = 3 or 4; a[0], a[n] non-zero) without the general iteration: the
// formulas' values on the scaled polynomial, each polished by Newton's method with compensated evaluations in
// double at double points until its Newton-Kantorovich ball (every rounding bounded) is far narrower than a
// unit in the last place; real values stay on the axis and values above it bring their mirror images. n
// disjoint balls hold one root each: a real one is proven real, a pair is exactly conjugate. Returns false,
// writing nothing, where a ball does not settle, balls meet, two roots would not stand apart under the
// rounding of the coefficients (a cluster or a near-multiple root: the general solver decides about merging),
// a radius exceeds one unit in the last place, a root lies beyond 2^200 times the geometric mean of the
// moduli, or the scaling is inexact.
bool solve_cubic_or_quartic(const double* a, int n, std::complex<double>* roots, double* radii);

// The highest degree isolate_root_by_root takes: its polish evaluates at the roots themselves, which the
// range of double allows for roots within 2^(800/n - 1) of the geometric mean of their moduli.
constexpr int kRootByRootDegree = 64;

// The same polish and isolation from the iteration's approximations re[k] + i im[k] (k < n) instead of the
// formulas' values, for 5 <= n <= kRootByRootDegree: each real-looking approximation polished on the axis,
// each one above it into a ball that its mirror image doubles. Declines where solve_cubic_or_quartic does,
// and where the approximations do not make n disjoint balls (one of them near no root, two near one).
bool isolate_root_by_root(const double* a, int n, const double* re, const double* im, std::complex<double>* roots,
                          double* radii);

}  // namespace roots
