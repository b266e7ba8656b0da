// Degrees 1 and 2 in closed form, each root with a radius from an a-priori bound on the rounding errors of
// the formula: no iteration and no evaluation, a few dozen operations.
#pragma once

#include <complex>

#include "arithmetic.hpp"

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
// hundred of each other) from Cardano's and Ferrari's formulas, in double: starting points that put the
// iteration within a sweep or two of convergence. The formulas lose digits near multiple roots; the
// iteration corrects that. Returns false when a formula breaks down (two starting points equal, a value not
// finite, or values whose product is not the polynomial), and the Newton polygon's circles are used instead.
bool closed_form_starts(const double* a, int n, ComplexD* z);

}  // namespace roots
