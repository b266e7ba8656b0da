// Degrees 1 and 2 in closed form, each root with a radius from an a-priori bound on the rounding errors of
// the formula: no iteration and no evaluation, a few dozen operations.
#pragma once

#include <complex>

namespace roots {

// The root of a0 z + a1 (a0, a1 non-zero doubles): -a1/a0 in long double, rounded to double.
void solve_linear(const double* a, std::complex<double>* root, double* radius);

// The roots of a0 z^2 + a1 z + a2 (a0, a2 non-zero) when the discriminant, formed exactly from error-free
// products, has a certain sign: two real roots (the larger without cancellation, the other from the product
// of the roots) or a conjugate pair. Returns false, writing nothing, when the discriminant is within its own
// rounding error of zero (a double root, or two roots too close for the formula); the general solver then
// takes over.
bool solve_quadratic(const double* a, std::complex<double>* roots, double* radii);

}  // namespace roots
