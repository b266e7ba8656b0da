// Adaptive precision for what extended precision does not certify. The roots of a row that come back wider
// than 4 units in the last place of double (close clusters, ill-conditioned roots) go on in Arb's ball
// arithmetic at 128, 256, 512 ... bits, from their current approximations: Durand-Kerner steps at each
// precision, then the rigorous inclusion test of acb_poly_find_roots (disjoint balls, each proven to hold
// exactly one root), until every root lies alone in a ball whose rounding to double is within 4 units in
// the last place. The polynomial must be square-free: an exact multiple root never isolates (the square-free
// factors of exact_multiplicity.hpp are solved instead).
#pragma once

#include <complex>
#include <vector>

#include "interrupt.hpp"

namespace roots {

// The refined values and radii before they are written, kept from one row to the next.
struct AdaptiveScratch {
    struct Refined {
        std::complex<double> value;
        double radius;
    };
    std::vector<Refined> roots;
};

// Whether a returned root is wider than the target: a radius above 4 units in the last place of its value
// (or a value outside double's normal range, which the tier leaves alone).
bool wider_than_target(std::complex<double> value, double radius);

// The n roots of sum_k c[k] x^(n - k) (square-free; c[0], c[n] non-zero), refined from the approximations
// re[k] + i im[k], into values/radii: each value within 4 units in the last place of its root, its radius
// certified (it covers the ball and the rounding to double); real roots proven real carry +0.0, non-real
// ones come in exact conjugate pairs with equal radii. Returns false, having written nothing, where the
// precision this degree can afford does not isolate every root: each precision step is bounded in time so
// that a stop request (asked between steps) is seen within about 0.02 s.
// `scratch` must hold n entries. `c_imag`, when given, holds the imaginary parts of a complex row: its values
// are then the balls' midpoints rounded to double, with no conjugate symmetry.
bool refine_adaptively(const double* c, int n, const long double* re, const long double* im,
                       std::complex<double>* values, double* radii, AdaptiveScratch& scratch,
                       const Interrupt* interrupt, const double* c_imag = nullptr);

}  // namespace roots
