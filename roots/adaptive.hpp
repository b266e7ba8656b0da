// Adaptive precision for what extended precision does not certify. The roots of a row that come back wider
// than 4 units in the last place of double (close clusters, ill-conditioned roots) go on in Arb's ball
// arithmetic at 128, 256, 512 ... bits, from their current approximations: Durand-Kerner steps on the roots
// not yet settled (the others held), then a rigorous inclusion test of the moved ones (a disc of n |p/p'|
// around an approximation holds a root; disjoint discs hold one each), until every root lies alone in a ball
// whose rounding to double is within 4 units in the last place, and is its root's own rounding where the
// ball allows. The polynomial must be square-free: an exact multiple root never isolates (the square-free
// factors of exact_multiplicity.hpp are solved instead).
#pragma once

#include <cmath>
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
    // An inclusion ball's box in doubles: its centre rounded to nearest, its half-widths rounded up. Two
    // boxes are apart when their centres are further apart in one coordinate than their half-widths, with
    // room for the centres' rounding (2^-53 relative each, or half a subnormal unit) and the sums' (2^-52):
    // then the balls are disjoint, and Arb's exact comparison is spared.
    struct Box {
        double x, y, rx, ry;
        bool apart(const Box& o) const {
            auto far = [](double a, double b, double ra, double rb) {
                const double slack = (std::fabs(a) + std::fabs(b)) * 0x1p-50 + 0x1p-1070;
                return std::fabs(a - b) > (ra + rb + slack) * (1 + 0x1p-50);
            };
            if (std::isnan(x + y + rx + ry + o.x + o.y + o.rx + o.ry)) return false;  // a ball of unknown place
            return far(x, o.x, rx, o.rx) || far(y, o.y, ry, o.ry);
        }
    };
    std::vector<unsigned char> active;  // the roots that still take steps
    std::vector<Box> boxes;
    std::vector<int> terms, derivative_terms;  // the exponents of the non-zero terms of p and p'
    // Merged clusters the tier holds as they are: each disc holds at least as many roots as the cluster has
    // members, and `cluster_of[k]` is root k's disc (-1: refined). Empty: every root is refined.
    struct HeldDisc {
        std::complex<double> centre;
        double radius;
    };
    std::vector<HeldDisc> held;
    std::vector<Box> held_boxes;
    std::vector<int> cluster_of;
};

// Whether a returned root is wider than the target: a radius above 4 units in the last place of its value
// (or a value outside double's normal range, which the tier leaves alone).
bool wider_than_target(std::complex<double> value, double radius);

// The n roots of sum_k c[k] x^(n - k) (square-free; c[0], c[n] non-zero), refined from the approximations
// re[k] + i im[k], into values/radii: each value within 4 units in the last place of its root, its radius
// certified (it covers the ball and the rounding to double); real roots proven real carry +0.0, non-real
// ones come in exact conjugate pairs with equal radii. Returns false, having written nothing, where the
// precision this degree can afford does not isolate every root, or the row's budget of work is spent. A stop
// request is asked before each root's evaluation.
// With `held_clusters`, the roots in scratch.held's discs are neither refined nor written: the others are, each
// isolated from the rest and from those discs (the polynomial then need be square-free only outside them).
// `scratch` must hold n entries. `c_imag`, when given, holds the imaginary parts of a complex row: its values
// are then the balls' midpoints rounded to double, with no conjugate symmetry (and no held clusters).
bool refine_adaptively(const double* c, int n, const long double* re, const long double* im,
                       std::complex<double>* values, double* radii, AdaptiveScratch& scratch,
                       const Interrupt* interrupt, bool held_clusters = false, const double* c_imag = nullptr);

}  // namespace roots
