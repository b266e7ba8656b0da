// Horner evaluation of a real polynomial at a complex point: in double, in long double, and compensated in
// long double with a rigorous bound on its error.
//
// A polynomial is read through a Coefficients view, highest power first with a stride, so that the same
// array gives p(z) (stride +1 from the leading coefficient) and the reversed polynomial q(w) = w^n p(1/w)
// (stride -1 from the constant term). The solver evaluates p where |z| <= 1 and q at w = 1/z elsewhere: every
// partial sum then stays below (n + 1) max|a_i|, so nothing overflows whatever the magnitudes of the roots.
#pragma once

#include "arithmetic.hpp"

namespace roots {

template <typename Real>
struct Coefficients {
    const Real* first;  // the coefficient of the highest power
    int stride;         // +1 or -1
    int degree;
    Real operator[](int k) const { return first[k * stride]; }
};

template <typename Real>
struct Value {
    Complex<Real> value;       // p(z)
    Complex<Real> derivative;  // p'(z)
    Real magnitude;            // sum |a_i| |z|^i, the scale of the rounding errors
};

using ValueD = Value<double>;
using ValueL = Value<long double>;

// A compensated evaluation of f (p, or the reversed q) at x, with the bounds that certify a root near x.
struct CompensatedValue {
    ComplexL value;                // f(x), as if computed in twice the working precision
    ComplexL derivative;           // f'(x), plain Horner
    long double magnitude;         // >= sum |a_i| |y|^i for every |y| <= |x| + reach
    long double error;             // >= |value - f(x)|
    long double upper;             // >= |f(x)|
    long double derivative_error;  // >= |derivative - f'(x)|
    long double curvature;         // >= |f''(y)| for every |y - x| <= reach
    long double reach;             // a small radius around x (2^-31 |x|)
};

ValueD evaluate(Coefficients<double> a, ComplexD z);
ValueL evaluate(Coefficients<long double> a, ComplexL z);

// Compensated Horner in long double (error-free products by splitting, error-free sums), |z| <= 1: the
// general case, for coefficients whose exponents do not fit one scaling into double.
CompensatedValue evaluate_compensated(Coefficients<long double> a, ComplexL z);

// The same result from double coefficients (the row's scaled by a power of two; `scale` undoes it): the long
// double point is split exactly into z_hi + z_lo (53 + 11 bits per part), p(z_hi) is evaluated by compensated
// Horner in double, and p(z) = p(z_hi) + z_lo p'(z_hi) + O(z_lo^2) is formed in long double. As accurate as
// compensated long double and several times faster: x87 code that keeps this many values live spills to
// memory at every step, SSE code keeps them in registers. |z| <= 1.
CompensatedValue evaluate_compensated(Coefficients<double> a, long double scale, ComplexL z);

// That evaluation in its three steps, so that the double loop can run across many points at once
// (block_kernels.hpp): the point split, the loop in double at z_hi, the completion in long double.
struct CompensatedPoint {
    ComplexD hi, lo;  // z = hi + lo exactly
    double radius;    // >= |z|
    double r;         // radius (1 + 2^-30): where the magnitudes are taken
};
struct CompensatedSums {
    double sr, si;      // Horner's sum at hi
    double cr, ci;      // its rounding errors, evaluated as a polynomial
    double dr, di;      // the derivative at hi
    double b0, b1, b2;  // f~(r), f~'(r), f~''(r)/2
};
CompensatedPoint split_point(ComplexL z);
// split_point at z[0..count), each part one array: the x87 steps of the points overlap.
void split_points(const ComplexL* z, int count, double* hi_re, double* hi_im, double* lo_re, double* lo_im,
                  double* radius, double* r);
CompensatedSums compensated_sums(Coefficients<double> a, const CompensatedPoint& p);
CompensatedValue complete_compensated(const CompensatedSums& sums, const CompensatedPoint& p, int degree,
                                      long double scale);

// complete_compensated in double, in the row's own units (not times `scale`): the same quantities with
// double's roundings bounded, for the Newton ball of a root that converges at once (newton_ball of this
// value). Every bound holds while the row takes the double code (certificate.hpp): the magnitudes are then at
// least 2^-900, so the error at least 2^-1006, and nothing overflows.
struct CompensatedValueD {
    ComplexD value, derivative;
    double magnitude, error, upper, derivative_error, curvature, reach;
};
CompensatedValueD complete_compensated_double(const CompensatedSums& sums, const CompensatedPoint& p, int degree);

// evaluate_compensated(a, scale, {x, 0}) for a real point x, the same values and bounds (zeros may differ in
// sign): on the axis every imaginary part of the complex recurrence is zero and every error-free product with
// it vanishes exactly, so the real recurrence alone rounds the same way, with a third of the loop's
// operations. |x| <= 1.
CompensatedValue evaluate_compensated_real(Coefficients<double> a, long double scale, long double x);

// Its loop alone, at a double point x, the magnitudes taken at r >= |x|: compensated_sums' real lane (the
// imaginary parts zero), for callers that finish in double.
CompensatedSums compensated_sums_real(Coefficients<double> a, double x, double r);

}  // namespace roots
