// The constants and small helpers that the certified radii depend on, each in one place with its reason.
// Changing one of them changes radii (and, through the decisions they feed, values): the corpus test of
// tests/python/test_unchanged_outputs.py then says so.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "arithmetic.hpp"

namespace roots {

// A row takes the double phase and the compensated evaluation in double when the exponents of its largest
// and smallest non-zero coefficient are at most this far apart. One power of two then scales every
// coefficient into double's normal range without loss, with partial sums far from overflow, and every root
// lies within 2^+-kDoubleExponentSpread. Relied on by the double code: 1/z without overflow in |z|^2
// (aberth.cpp), the radius R of a point a normal double and every magnitude sum at least 2^-900 after
// scaling, so that underflow costs at most 2^-1068 a Horner step (evaluation.cpp).
constexpr int kDoubleExponentSpread = 900;

// Whether a row whose non-zero coefficients (or their parts) have exponents floor(log2 |c|) from `low` to
// `high` takes the double code.
inline bool double_holds(int high, int low) {
    return high - low <= kDoubleExponentSpread;
}

// c 2^-high, exact for such a row: two powers of two, since 2^-high alone may leave double's range.
struct DownScale {
    double down, rest;
    explicit DownScale(int high)
        : down(times_power_of_two(1.0, -high / 2)), rest(times_power_of_two(1.0, -high - (-high / 2))) {}
    double operator()(double c) const { return c * down * rest; }
};

// A Newton ball this narrow against its centre has settled its root, far inside a unit in the last place of
// double: its centre is the estimate. The compensated finish and the certified cubics and quartics stop there.
constexpr double kSettledBall = 0x1p-58;

// Bounds written to first order in the unit roundoff u (k u for k roundings) are multiplied by this to cover
// the second-order products of the u's, for every k u far below 1/100.
constexpr long double kSecondOrder = 1.01L;

// An upper bound of |z|: norm's two products and one sum, then the square root, err by less than 2.5 u of
// long double in all; four cover it. |z|^2 must stay in long double's range (|z| within 2^+-8000).
inline long double upper_modulus(ComplexL z) {
    return std::sqrt(norm(z)) * (1 + 4 * kUnitL);
}

// An upper bound of |a - b| for long double points: the difference rounds once per part (one u on the
// modulus), then upper_modulus's roundings; eight cover them with room. Also |a| as upper_distance(a, 0),
// with the same margin, where the result is compared with such distances.
inline long double upper_distance(ComplexL a, ComplexL b) {
    return std::sqrt(norm(a - b)) * (1 + 8 * kUnitL);
}

// The certificate's radius numerator / sqrt(P) and its double-data twin in double, for a product of squared
// distances P = p 2^e known to two roundings of double (P within a factor (1 + u)^2 of p 2^e either way,
// u = 2^-53): one square root, two divisions. Each quotient q = RN(RN(x) / RN(sqrt(p))) errs from
// x / sqrt(p 2^e) by at most a factor (1 + u)^2 / (1 - u) (the numerator's rounding to double, the root's, the
// quotient's; the power of two is exact in range), and sqrt(P) is within a factor (1 + u) of sqrt(p 2^e):
// q >= x / sqrt(P) (1 - 4.01 u). The bound, q (1 + 6 u) rounded once in long double, is then above x / sqrt(P)
// by at least 1.9 u and by at most 10.1 u of it; the twin is an estimate and takes no margin. False, with
// nothing written, where a step would leave double's normal range (numerators and p within 2^+-600, the
// results normal doubles): the caller takes long double.
inline bool ratios_over_root(double p, long e, long double numerator, long double twin_numerator, long double& bound,
                             long double& twin) {
    if (!(p >= 0x1p-600 && p <= 0x1p600 && numerator >= 0x1p-600L && twin_numerator <= 0x1p600L &&
          numerator <= twin_numerator && e >= -4000 && e <= 4000))
        return false;
    // An odd exponent moves one power of two into p (exact); as a product, since the parity is a coin toss.
    const long odd = e & 1;
    p *= static_cast<double>(1 + odd);
    e -= odd;
    const double root = std::sqrt(p);
    const int power = static_cast<int>(-e / 2);
    const double q = times_power_of_two(static_cast<double>(numerator) / root, power);
    const double q_twin = times_power_of_two(static_cast<double>(twin_numerator) / root, power);
    // q <= q_twin (rounding is monotone): both normal when q is and q_twin is finite.
    if (!(q >= 0x1p-1022 && q_twin <= 0x1.fffffffffffffp1023)) return false;
    bound = static_cast<long double>(q) * (1 + 6 * static_cast<long double>(kUnitD));
    twin = q_twin;
    return true;
}

// x rounded to doubles, a -0.0 part as +0.0: the values of the closed forms.
inline std::complex<double> to_double(ComplexL x) {
    return {static_cast<double>(x.re) + 0.0, static_cast<double>(x.im) + 0.0};
}

// The radius of the returned double v around an approximation x known to lie within `error` of the root:
// |v - x| in long double (its parts exact: a value and its own rounding) plus that error, rounded up.
inline double radius_of(std::complex<double> v, ComplexL x, long double error) {
    const long double dx = v.real() - x.re, dy = v.imag() - x.im;
    return round_up((std::sqrt(dx * dx + dy * dy) * (1 + 4 * kUnitL) + error) * (1 + 2 * kUnitL));
}

// The discriminant a1^2 - 4 a0 a2 of a quadratic with double coefficients, formed from error-free products:
// a1^2 = h1 + l1 and a0 a2 = h2 + l2 exactly (no partial product of doubles comes near underflow), and
// s + e = h1 - 4 h2 exactly. The three roundings that follow err by at most u |D| / (1 - u) + 4 u^2 (|h1| +
// 4 |h2|), since |l| <= u |h| and |e| <= u |s|: `error` bounds |value - D|.
struct Discriminant {
    long double value, error;
};
inline Discriminant discriminant(long double a0, long double a1, long double a2) {
    long double h1, l1, h2, l2, s, e;
    two_product(a1, a1, h1, l1);
    two_product(a0, a2, h2, l2);
    two_sum(h1, -4 * h2, s, e);
    const long double value = s + (e + (l1 - 4 * l2));
    return {value,
            kSecondOrder * (kUnitL * std::fabs(value) + 4 * kUnitL * kUnitL * (std::fabs(h1) + 4 * std::fabs(h2)))};
}

// The representative of k's set in a union-find forest, halving the path on the way.
inline int find(std::vector<int>& parent, int k) {
    while (parent[k] != k) {
        parent[k] = parent[parent[k]];
        k = parent[k];
    }
    return k;
}

}  // namespace roots
