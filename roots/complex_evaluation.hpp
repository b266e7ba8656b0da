// Horner evaluation of a polynomial with complex coefficients at a complex point: plain in long double (the
// inclusion discs' residuals), plain in double (the double phase of the iteration), and compensated in double
// (the finish).
//
// A row is read highest power first with a stride: +1 from the leading coefficient gives p, -1 from the constant
// term gives the reversed q(w) = w^n p(1/w), which the solver evaluates at w = 1/z beyond the unit circle.
#pragma once

#include "arithmetic.hpp"

namespace roots {

// p(z) and p'(z) by long double complex Horner, with sum |a_i| |z|^i (the scale of its rounding errors).
struct ComplexValue {
    ComplexL value, derivative;
    long double magnitude;
};
// a: n + 1 coefficients, highest power first, read with `stride` (+1, or -1 from the constant term for the
// reversed polynomial); moduli: their moduli, read the same way.
ComplexValue evaluate_complex(const ComplexL* a, const long double* moduli, int n, int stride, ComplexL z);

// A complex row in double, its parts and moduli read like `a` above (`first` is the offset of the coefficient of
// the highest power: 0 for p, n for q).
struct ComplexRowD {
    const double* re;
    const double* im;
    const double* moduli;
    int first, stride, degree;
    ComplexD operator[](int k) const { return {re[first + k * stride], im[first + k * stride]}; }
    double modulus(int k) const { return moduli[first + k * stride]; }
};

struct ComplexValueD {
    ComplexD value, derivative;
    double magnitude;  // sum |a_i| |z|^i
};

// Plain complex Horner in double, |z| <= 1 (so no partial sum overflows).
ComplexValueD evaluate_complex(ComplexRowD a, ComplexD z);

// p(z) and p'(z) as accurately as if computed in twice double's precision (Graillat and Menissier-Morain's
// compensated Horner for complex polynomials): the long double point is split exactly into z_hi + z_lo (53 + 11
// bits a part); along Horner's recurrences for p and p' at z_hi every complex product and sum is an error-free
// transformation (four Dekker products by Veltkamp's splitting, no fused multiply-add, and TwoSums), and the
// rounding errors are summed as polynomials of their own; p(z) = p(z_hi) + z_lo p'(z_hi) is formed in long
// double. The derivative is p'(z_hi), within |z_lo| max|p''| (z_lo is below 2^-53 of z) of p'(z). |z| <= 1, the
// coefficients and partial sums far from the limits of double (a row scaled as the double phase's:
// certificate.hpp).
struct ComplexCompensated {
    ComplexL value, derivative;
    long double magnitude;  // sum |a_i| |z|^i
    long double error;      // an estimate of |value - p(z)| (first order; a stopping rule, not a bound)
};
ComplexCompensated evaluate_compensated(ComplexRowD a, ComplexL z);

}  // namespace roots
