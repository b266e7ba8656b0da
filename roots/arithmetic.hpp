// Complex numbers as plain pairs, and the error-free transformations of compensated evaluation.
//
// The all-roots core spells its complex arithmetic out on real and imaginary parts: the products and sums are
// then exactly the ones the error bounds count, nothing goes through the runtime's Annex G routines, and the
// compiler keeps every operation (the build uses -ffp-contract=off, so no fused multiply-add changes a result).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The bounds and the splitting constant below assume the x87 extended format.
static_assert(__LDBL_MANT_DIG__ == 64, "the all-roots core needs long double with a 64-bit significand");

namespace roots {

template <typename Real>
struct Complex {
    Real re, im;
};

using ComplexD = Complex<double>;
using ComplexL = Complex<long double>;

// x 2^k, rounded once exactly as std::ldexp rounds it, without the library call where 2^k is a normal
// double: the product of x and an exact power of two (built from its bits) is x 2^k correctly rounded.
inline double times_power_of_two(double x, int k) {
    if (k < -1022 || k > 1023) return std::ldexp(x, k);
    const std::uint64_t bits = static_cast<std::uint64_t>(k + 1023) << 52;
    double power;
    std::memcpy(&power, &bits, sizeof power);
    return x * power;
}

// The exponent std::frexp gives x (x = m 2^e with 0.5 <= |m| < 1), from the bits where x is normal.
inline int frexp_exponent(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased != 0 && biased != 0x7ff) return biased - 1022;
    int e;
    std::frexp(x, &e);
    return e;
}

// The same two for long double (x87: a 64-bit significand with its leading bit, then sign and a 15-bit
// exponent biased by 16383).
inline long double times_power_of_two(long double x, int k) {
    if (k < -16382 || k > 16383) return std::ldexp(x, k);
    unsigned char bytes[sizeof(long double)] = {};
    const std::uint64_t significand = std::uint64_t{1} << 63;
    const std::uint16_t exponent = static_cast<std::uint16_t>(k + 16383);
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &exponent, 2);
    long double power;
    std::memcpy(&power, bytes, sizeof power);
    return x * power;
}

// std::frexp of a long double: m with 0.5 <= |m| < 1 and x = m 2^e, from the bits where x is normal.
inline long double split_exponent(long double x, int& e) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &x, sizeof x);
    std::uint16_t top;
    std::memcpy(&top, bytes + 8, 2);
    const int biased = top & 0x7fff;
    if (biased == 0 || biased == 0x7fff) return std::frexp(x, &e);
    e = biased - 16382;
    top = static_cast<std::uint16_t>((top & 0x8000) | 16382);
    std::memcpy(bytes + 8, &top, 2);
    long double m;
    std::memcpy(&m, bytes, sizeof m);
    return m;
}

// Unit roundoff of long double (round to nearest) and of double.
constexpr long double kUnitL = 0x1p-64L;
constexpr double kUnitD = 0x1p-53;

template <typename Real>
inline Complex<Real> operator+(Complex<Real> a, Complex<Real> b) {
    return {a.re + b.re, a.im + b.im};
}

template <typename Real>
inline Complex<Real> operator-(Complex<Real> a, Complex<Real> b) {
    return {a.re - b.re, a.im - b.im};
}

template <typename Real>
inline Complex<Real> operator*(Complex<Real> a, Complex<Real> b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

template <typename Real>
inline Complex<Real> operator*(Real s, Complex<Real> a) {
    return {s * a.re, s * a.im};
}

template <typename Real>
inline Complex<Real> conj(Complex<Real> a) {
    return {a.re, -a.im};
}

template <typename Real>
inline Real norm(Complex<Real> a) {
    return a.re * a.re + a.im * a.im;
}

// a/b as a conj(b)/|b|^2; b = 0 gives a non-finite result, which callers test. The square of |b| must neither
// overflow nor underflow: callers keep |b| within 2^+-4000 in long double; in double they check the result.
template <typename Real>
inline Complex<Real> operator/(Complex<Real> a, Complex<Real> b) {
    const Real t = 1 / norm(b);
    return {(a.re * b.re + a.im * b.im) * t, (a.im * b.re - a.re * b.im) * t};
}

template <typename Real>
inline Complex<Real> reciprocal(Complex<Real> b) {
    const Real t = 1 / norm(b);
    return {b.re * t, -b.im * t};
}

template <typename Real>
inline bool finite(Complex<Real> a) {
    return std::isfinite(a.re) && std::isfinite(a.im);
}

// Modulus without overflow or underflow in the squares (the C library's hypotl).
template <typename Real>
inline Real modulus(Complex<Real> z) {
    return std::hypot(z.re, z.im);
}

// s + e == a + b exactly (Knuth's TwoSum; no condition on the magnitudes).
inline void two_sum(long double a, long double b, long double& s, long double& e) {
    s = a + b;
    const long double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// hi + lo == a with both halves holding at most 32 significant bits (Veltkamp's splitting; x87 has no fused
// multiply-add, so exact products are built from halves). Exact while |a| < 2^16350.
inline void split(long double a, long double& hi, long double& lo) {
    const long double c = 0x1.00000001p32L * a;  // 2^32 + 1
    hi = c - (c - a);
    lo = a - hi;
}

// The same in double: halves of at most 26 significant bits, exact while |a| < 2^995.
inline void split(double a, double& hi, double& lo) {
    const double c = 0x1.0000002p27 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

inline void two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

inline void two_product(double a, double a_hi, double a_lo, double b, double b_hi, double b_lo, double& p, double& e) {
    p = a * b;
    e = a_lo * b_lo - (((p - a_hi * b_hi) - a_lo * b_hi) - a_hi * b_lo);
}

// Two doubles in one SSE2 register (a GCC/Clang vector: elementwise IEEE operations, no contraction), and
// the same transformations on both lanes.
typedef double Pair __attribute__((vector_size(16)));

inline Pair swapped(Pair a) {
    return Pair{a[1], a[0]};
}

inline void split(Pair a, Pair& hi, Pair& lo) {
    const Pair c = Pair{0x1.0000002p27, 0x1.0000002p27} * a;
    hi = c - (c - a);
    lo = a - hi;
}

inline void two_sum(Pair a, Pair b, Pair& s, Pair& e) {
    s = a + b;
    const Pair bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

inline void two_product(Pair a, Pair a_hi, Pair a_lo, Pair b, Pair b_hi, Pair b_lo, Pair& p, Pair& e) {
    p = a * b;
    e = a_lo * b_lo - (((p - a_hi * b_hi) - a_lo * b_hi) - a_hi * b_lo);
}

// p + e == a * b exactly (Dekker's TwoProduct) when no partial product underflows, from pre-split factors.
inline void two_product(long double a, long double a_hi, long double a_lo, long double b, long double b_hi,
                        long double b_lo, long double& p, long double& e) {
    p = a * b;
    e = a_lo * b_lo - (((p - a_hi * b_hi) - a_lo * b_hi) - a_hi * b_lo);
}

inline void two_product(long double a, long double b, long double& p, long double& e) {
    long double a_hi, a_lo, b_hi, b_lo;
    split(a, a_hi, a_lo);
    split(b, b_hi, b_lo);
    two_product(a, a_hi, a_lo, b, b_hi, b_lo, p, e);
}

// The smallest double not below x (x finite and non-negative, or +inf): radii are rounded outwards. The step up
// is std::nextafter(d, +inf) on the bits, without a branch: d is then finite, its successor the next integer
// of its bits for d >= 0 (the largest double's is +inf) and the previous one for d < 0 (-2^-1074's is -0.0).
inline double round_up(long double x) {
    const double d = static_cast<double>(x);
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const std::uint64_t step = static_cast<long double>(d) < x ? 1 : 0;
    bits += (bits >> 63) != 0 ? 0 - step : step;
    double up;
    std::memcpy(&up, &bits, sizeof up);
    return up;
}

}  // namespace roots
