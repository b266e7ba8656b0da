#include "complex_closed_forms.hpp"

#include "adaptive.hpp"
#include "arithmetic.hpp"
#include "certificate.hpp"

namespace roots {

// Every operation below is in long double, rounded to nearest (u = 2^-64). No scaling is needed: products
// and quotients of a few doubles stay far inside long double's exponent range (2^+-16382), so nothing
// overflows or underflows, and a product of two doubles splits exactly into two long doubles (Veltkamp's
// halves of doubles never underflow). First-order bounds are widened by kSecondOrder.
//
// The bounds used (|.| the modulus, relative errors of complex quantities in the modulus):
//  - a complex product by the usual formula errs by sqrt(2) gamma_2 |x||y|; a quotient x/y, formed as
//    x conj(y) / |y|^2 (arithmetic.hpp), by sqrt(2) gamma_2 + gamma_3 + u < 7u of itself;
//  - a sum or difference of two complex numbers by u of itself (one rounding in each part);
//  - the complex square root by 4u of itself: |D| = sqrt(x^2 + y^2) within 2.5u, w = sqrt((|x| + |D|) / 2)
//    within 3u, y / (2w) within 4u, each part of the result within 4u of its own;
//  - rounding the long double result x to the double v is exact to measure: |v - x| is added to the radius.

namespace {

constexpr long double kU = kUnitL;

bool finite(std::complex<double> v) {
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}

// |x| from above: sqrt(norm(x)) errs by less than 2.5u.
long double upper(ComplexL x) {
    return upper_modulus(x);
}

// The sum of eight exact terms by Ogita, Rump and Oishi's Sum2 (a cascade of TwoSums with the errors summed
// apart): |value - sum| <= u |sum| + gamma_7^2 sum |t_i|, and gamma_7^2 < 50 u^2.
struct Sum {
    long double value, error;
};
Sum compensated_sum(const long double (&t)[8]) {
    long double s = t[0], errors = 0, magnitude = std::fabs(t[0]);
    for (int i = 1; i < 8; ++i) {
        long double e;
        two_sum(s, t[i], s, e);
        errors += e;
        magnitude += std::fabs(t[i]);
    }
    const long double value = s + errors;
    return {value, kSecondOrder * (kU * std::fabs(value) + 50 * kU * kU * magnitude)};
}

// b^2 - 4ac for double parts, each product split exactly into two long doubles: both parts are exact sums
// of eight terms, summed by compensated_sum. `error` bounds |value - D| (the sum of the parts' errors).
struct ComplexDiscriminant {
    ComplexL value;
    long double error;
};
ComplexDiscriminant complex_discriminant(const double* re, const double* im) {
    // Each part split once (Veltkamp's halves), then the seven products br^2, bi^2, ar cr, ai ci (the real
    // part) and br bi, ar ci, ai cr (the imaginary part) as h + l exactly.
    long double value[6], hi[6], lo[6];
    for (int k = 0; k < 3; ++k) {
        value[2 * k] = re[k];
        value[2 * k + 1] = im[k];
    }
    for (int k = 0; k < 6; ++k) split(value[k], hi[k], lo[k]);
    enum { ar, ai, br, bi, cr, ci };
    const int x[7] = {br, bi, ar, ai, br, ar, ai}, y[7] = {br, bi, cr, ci, bi, ci, cr};
    long double h[7], l[7];
    for (int k = 0; k < 7; ++k)
        two_product(value[x[k]], hi[x[k]], lo[x[k]], value[y[k]], hi[y[k]], lo[y[k]], h[k], l[k]);
    // Re D = br^2 - bi^2 - 4 ar cr + 4 ai ci;  Im D = 2 br bi - 4 ar ci - 4 ai cr (powers of two: exact).
    const long double real_terms[8] = {h[0], -h[1], -4 * h[2], 4 * h[3], l[0], -l[1], -4 * l[2], 4 * l[3]};
    const long double imag_terms[8] = {2 * h[4], -4 * h[5], -4 * h[6], 0, 2 * l[4], -4 * l[5], -4 * l[6], 0};
    const Sum real = compensated_sum(real_terms), imag = compensated_sum(imag_terms);
    return {{real.value, imag.value}, real.error + imag.error};
}

// The principal square root of d != 0 without cancellation (within 4u of itself in each part), from
// m = |d| as sqrt(norm(d)).
ComplexL square_root(ComplexL d, long double m) {
    const long double w = std::sqrt((std::fabs(d.re) + m) / 2);
    if (d.re >= 0) return {w, d.im / (2 * w)};
    return {std::fabs(d.im) / (2 * w), std::copysign(w, d.im)};
}

}  // namespace

bool solve_complex_linear(const double* re, const double* im, std::complex<double>* root, double* radius) {
    // A monic row's root is exactly its negated constant (0 - c: no -0.0 from a zero part).
    if (re[0] == 1 && im[0] == 0) {
        root[0] = {0.0 - re[1], 0.0 - im[1]};
        radius[0] = 0;
        return true;
    }
    // One complex quotient: within 7u of itself, and exact where a0 is a real power of two (every product and
    // the reciprocal of |a0|^2 exact; nothing underflows in long double).
    const ComplexL x =
        ComplexL{-static_cast<long double>(re[1]), -static_cast<long double>(im[1])} / ComplexL{re[0], im[0]};
    const std::complex<double> v = to_double(x);
    if (!finite(v)) return false;
    int exponent;
    const bool exact = im[0] == 0 && std::fabs(std::frexp(re[0], &exponent)) == 0.5;
    root[0] = v;
    radius[0] = radius_of(v, x, exact ? 0 : kSecondOrder * 7 * kU * upper(x));
    return true;
}

bool solve_complex_quadratic(const double* re, const double* im, std::complex<double>* roots, double* radii) {
    const ComplexL a{re[0], im[0]}, b{re[1], im[1]}, c{re[2], im[2]};
    const ComplexDiscriminant d = complex_discriminant(re, im);
    // Each modulus once, as sqrt(norm(.)) (within 2.5u): the factors (1 -+ 4u) make bounds from below and
    // above where a modulus enters a bound to first order; elsewhere kSecondOrder covers it.
    const long double d_size = std::sqrt(norm(d.value));
    if (!(d_size * (1 - 4 * kU) > 2 * d.error)) return false;
    // s, the computed root of the computed D_c, is within 4u |s| of sqrt(D_c); and sqrt(D_c) within
    // |D_c - D| / |sqrt(D_c)| of one of the square roots of D (the nearer of s' and -s' is at most
    // |D_c - D| / max(|sqrt(D_c) - s'|, |sqrt(D_c) + s'|) away, and that maximum is at least |sqrt(D_c)|).
    // Either square root of D gives the two roots below, so call the nearer one s'.
    const ComplexL s = square_root(d.value, d_size);
    const long double s_size = std::sqrt(d_size);  // |sqrt(D_c)| within 2u
    const long double s_error = kSecondOrder * (4 * kU * s_size + d.error / s_size);
    // q = -(b + sign s) / 2 with the sign that puts sign s within 90 degrees of b: no cancellation. q* = -(b +
    // sign s') / 2 is exactly a times a root, and c / q* is the other (the roots' product is c / a): q is
    // within u |q| (the sum's rounding; halving is exact) plus |s - s'| / 2 of q*.
    const bool plus = b.re * s.re + b.im * s.im >= 0;
    const ComplexL sum = plus ? b + s : b - s;
    const ComplexL q{-sum.re / 2, -sum.im / 2};
    const long double q_size = std::sqrt(norm(q));
    const long double q_error = kSecondOrder * (kU * q_size + s_error / 2);
    const long double q_lower = q_size * (1 - 4 * kU);
    if (!(q_lower > 2 * q_error)) return false;
    // The roots q / a and c / q, each one quotient more (7u), and the error of q carried through:
    // |q / a - q* / a| <= q_error / |a|, |c / q - c / q*| <= |c| q_error / (|q| (|q| - q_error)).
    const ComplexL big = q / a, small = c / q;
    const long double a_size = std::sqrt(norm(a)), c_size = std::sqrt(norm(c));
    const long double big_error = kSecondOrder * (7 * kU * q_size / a_size + q_error / (a_size * (1 - 4 * kU)));
    const long double small_error =
        kSecondOrder * (7 * kU * c_size / q_size + c_size * (1 + 4 * kU) * q_error / (q_lower * (q_lower - q_error)));
    const std::complex<double> big_value = to_double(big), small_value = to_double(small);
    if (!finite(big_value) || !finite(small_value)) return false;
    const double big_radius = radius_of(big_value, big, big_error);
    const double small_radius = radius_of(small_value, small, small_error);
    if (wider_than_target(big_value, big_radius) || wider_than_target(small_value, small_radius)) return false;
    // Discs that touch leave to the iteration's path the decisions it takes for overlapping discs (exact
    // multiplicities; merging in the numerical mode).
    // |gap|^2 within 4u (its parts within u each, then norm's roundings), against (r0 + r1)^2 from above.
    const long double gap_re = static_cast<long double>(big_value.real()) - small_value.real();
    const long double gap_im = static_cast<long double>(big_value.imag()) - small_value.imag();
    const long double reach = (static_cast<long double>(big_radius) + small_radius) * (1 + kU);
    if (!((gap_re * gap_re + gap_im * gap_im) * (1 - 8 * kU) > reach * reach * (1 + kU))) return false;
    roots[0] = big_value;
    radii[0] = big_radius;
    roots[1] = small_value;
    radii[1] = small_radius;
    return true;
}

}  // namespace roots
