// Degrees 1 and 2 with complex coefficients in closed form, each root with a radius from an a-priori bound on
// every rounding of the formula (long double, u = 2^-64): no iteration, no evaluation. As closed_forms.hpp
// for real rows. Coefficients come as their parts (re[k], im[k]), highest power first, every part finite.
#pragma once

#include <complex>

namespace roots {

// The root of a0 z + a1 (a0, a1 non-zero): exactly -a1 for a monic row, else -a1/a0 in long double (exact
// where a0 is a real power of two). Returns false, writing nothing, when the root leaves double's range.
bool solve_complex_linear(const double* re, const double* im, std::complex<double>* root, double* radius);

// The roots of a0 z^2 + a1 z + a2 (a0, a2 non-zero): the discriminant from error-free products, its square
// root, the larger root without cancellation and the other from the product of the roots. Returns false,
// writing nothing, when the discriminant is within its rounding error of zero (a double root, or nearly), a
// root leaves double's range, or a radius would be wider than the adaptive tier's target: the iteration and
// its inclusion discs then take over; so does a row whose two discs touch. The caller orders the values.
bool solve_complex_quadratic(const double* re, const double* im, std::complex<double>* roots, double* radii);

}  // namespace roots
