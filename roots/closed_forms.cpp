#include "closed_forms.hpp"

#include "arithmetic.hpp"

namespace roots {

namespace {

// Every rounding below is to nearest in long double (u = 2^-64); a margin of 1.01 covers the second-order
// products of the u's. Bounds are rounded outwards by that margin.
constexpr long double kMargin = 1.01L;

// The radius of the returned double v around an approximation x known to lie within `error` of the root:
// |v - x| in long double (exact: a value and its own rounding) plus that error.
double radius_of(std::complex<double> v, ComplexL x, long double error) {
    const long double dx = v.real() - x.re, dy = v.imag() - x.im;
    return round_up((std::sqrt(dx * dx + dy * dy) * (1 + 4 * kUnitL) + error) * (1 + 2 * kUnitL));
}

std::complex<double> to_double(ComplexL x) {
    return {static_cast<double>(x.re) + 0.0, static_cast<double>(x.im) + 0.0};
}

}  // namespace

void solve_linear(const double* a, std::complex<double>* root, double* radius) {
    // One rounding: the root lies within u |x| of x.
    const ComplexL x{-static_cast<long double>(a[1]) / a[0], 0};
    root[0] = to_double(x);
    radius[0] = radius_of(root[0], x, kMargin * kUnitL * std::fabs(x.re));
}

bool solve_quadratic(const double* a, std::complex<double>* roots, double* radii) {
    const long double a0 = a[0], a1 = a[1], a2 = a[2];
    // D = a1^2 - 4 a0 a2 = (h1 - 4 h2) + (l1 - 4 l2) exactly, h + l from error-free products (exact for
    // doubles: no partial product comes near underflow); s + e = h1 - 4 h2 exactly. The three roundings
    // that follow err by at most u |D_c| / (1 - u) + 4 u^2 (|h1| + 4 |h2|), since |l| <= u |h| and |e| <= u |s|.
    long double h1, l1, h2, l2, s, e;
    two_product(a1, a1, h1, l1);
    two_product(a0, a2, h2, l2);
    two_sum(h1, -4 * h2, s, e);
    const long double disc = s + (e + (l1 - 4 * l2));
    const long double disc_error =
        kMargin * (kUnitL * std::fabs(disc) + 4 * kUnitL * kUnitL * (std::fabs(h1) + 4 * std::fabs(h2)));
    if (!(std::fabs(disc) > 2 * disc_error)) return false;
    // sqrt|D_c| is correctly rounded; |sqrt|D_c| - sqrt|D|| <= |D_c - D| / sqrt|D_c|.
    const long double root_disc = std::sqrt(std::fabs(disc));
    const long double root_error = kMargin * (kUnitL * root_disc + disc_error / (root_disc * (1 - kUnitL)));
    if (disc < 0) {
        // -a1 / (2 a0) +- i sqrt(-D) / (2 |a0|): one rounding in the real part, one more in the imaginary.
        const ComplexL x{-a1 / (2 * a0), root_disc / (2 * std::fabs(a0))};
        const long double error =
            kMargin * (kUnitL * (std::fabs(x.re) + x.im) + root_error / (2 * std::fabs(a0)));
        roots[0] = to_double(ComplexL{x.re, -x.im});
        roots[1] = to_double(x);
        radii[0] = radii[1] = radius_of(roots[1], x, error);
        return true;
    }
    // q = -(a1 + sign(a1) sqrt D) / 2 adds two numbers of one sign: one rounding, plus the error of sqrt D.
    // Roots q / a0 and a2 / q, each one more rounding.
    const long double q = -(a1 + std::copysign(root_disc, a1)) / 2;
    const long double q_error = kMargin * (kUnitL * std::fabs(q) + root_error / 2);
    const long double aq = std::fabs(q);
    if (!(aq > 2 * q_error)) return false;
    const ComplexL big{q / a0, 0}, small{a2 / q, 0};
    const long double big_error = kMargin * (kUnitL * std::fabs(big.re) + q_error / std::fabs(a0));
    const long double small_error =
        kMargin * (kUnitL * std::fabs(small.re) + std::fabs(a2) * q_error / (aq * (aq - q_error)));
    const bool big_first = big.re < small.re;
    const ComplexL first = big_first ? big : small, second = big_first ? small : big;
    roots[0] = to_double(first);
    roots[1] = to_double(second);
    radii[0] = radius_of(roots[0], first, big_first ? big_error : small_error);
    radii[1] = radius_of(roots[1], second, big_first ? small_error : big_error);
    return true;
}

}  // namespace roots
