#include "complex_evaluation.hpp"

namespace roots {

ComplexValue evaluate_complex(const ComplexL* a, const long double* moduli, int n, int stride, ComplexL z) {
    // |z| within 2u, which the callers' error bounds allow for; the C library's hypotl where the square
    // would leave long double's range.
    const long double squared = norm(z);
    const long double size = squared >= 0x1p-16000L && squared <= 0x1p16000L ? std::sqrt(squared) : modulus(z);
    ComplexL p = a[0], d{0, 0};
    long double m = moduli[0];
    for (int k = 1; k <= n; ++k) {
        d = d * z + p;
        p = p * z + a[k * stride];
        m = m * size + moduli[k * stride];
    }
    return {p, d, m};
}

// Real and imaginary parts side by side in one SSE2 register: a complex product u z is u x + swapped(u) cross,
// with x = (x, x) and cross = (-y, y) for z = x + iy, two lanes at a time.
ComplexValueD evaluate_complex(ComplexRowD a, ComplexD z) {
    const double size = std::sqrt(norm(z));  // an underflow only leaves out negligible terms
    const Pair x{z.re, z.re}, cross{-z.im, z.im};
    const ComplexD a0 = a[0];
    Pair p{a0.re, a0.im}, d{0, 0};
    double m = a.modulus(0);
    for (int k = 1; k <= a.degree; ++k) {
        const ComplexD ak = a[k];
        d = (d * x + swapped(d) * cross) + p;
        p = (p * x + swapped(p) * cross) + Pair{ak.re, ak.im};
        m = m * size + a.modulus(k);
    }
    return {{p[0], p[1]}, {d[0], d[1]}, m};
}

namespace {

// u z + b as an error-free transformation: u z + b == result + error exactly (when no partial product
// underflows), z pre-split. The four real products by Dekker's TwoProduct, the three sums a part by TwoSum:
//   (p1, p4) = u_re x, u_im x;  (p3, p2) = u_re y, u_im y;  (t, e5 | e6) = (p1 - p2, p3 + p4);  t + b.
void multiply_add(Pair u, Pair x, Pair x_hi, Pair x_lo, Pair y, Pair y_hi, Pair y_lo, Pair b, Pair& result,
                  Pair& error) {
    Pair u_hi, u_lo, with_x, error_x, with_y, error_y;
    split(u, u_hi, u_lo);
    two_product(u, u_hi, u_lo, x, x_hi, x_lo, with_x, error_x);  // (p1, p4), (e1, e4)
    two_product(u, u_hi, u_lo, y, y_hi, y_lo, with_y, error_y);  // (p3, p2), (e3, e2)
    Pair t, e56, e78;
    two_sum(Pair{with_x[0], with_y[0]}, Pair{-with_y[1], with_x[1]}, t, e56);
    two_sum(t, b, result, e78);
    error = ((error_x + Pair{-error_y[1], error_y[0]}) + e56) + e78;
}

}  // namespace

// Horner's recurrences s_k = s_{k-1} z + a_k and d_k = d_{k-1} z + s_{k-1} with exact local errors: the value's
// errors sum to E = c_n by c_k = c_{k-1} z + err_k, and the derivative's exact partial sums differ from d_k by
// the sum of its own local errors and of the value's errors c_{k-1}, carried by e_k = e_{k-1} z + c_{k-1} +
// err'_k. Both are then as if in twice the working precision: |s_n + c_n - p| <= u |p| + O(n^2 u^2) sum
// |a_i| |z|^i.
ComplexCompensated evaluate_compensated(ComplexRowD a, ComplexL z) {
    const ComplexD hi{static_cast<double>(z.re), static_cast<double>(z.im)};
    const ComplexL lo{z.re - hi.re, z.im - hi.im};  // exact
    // |z_hi| in long double: in double its square underflows below |z| = 1e-154.
    const double size = static_cast<double>(std::sqrt(norm(ComplexL{hi.re, hi.im})));
    const Pair x{hi.re, hi.re}, y{hi.im, hi.im}, cross{-hi.im, hi.im};
    Pair x_hi, x_lo, y_hi, y_lo;
    split(x, x_hi, x_lo);
    split(y, y_hi, y_lo);
    const ComplexD a0 = a[0];
    Pair s{a0.re, a0.im}, c{0, 0}, d{0, 0}, e{0, 0};
    double m = a.modulus(0);
    for (int k = 1; k <= a.degree; ++k) {
        const ComplexD ak = a[k];
        Pair next, local;
        multiply_add(d, x, x_hi, x_lo, y, y_hi, y_lo, s, next, local);
        e = ((e * x + swapped(e) * cross) + c) + local;
        d = next;
        multiply_add(s, x, x_hi, x_lo, y, y_hi, y_lo, Pair{ak.re, ak.im}, next, local);
        c = (c * x + swapped(c) * cross) + local;
        s = next;
        m = m * size + a.modulus(k);
    }
    const ComplexL value_hi{static_cast<long double>(s[0]) + c[0], static_cast<long double>(s[1]) + c[1]};
    const ComplexL derivative{static_cast<long double>(d[0]) + e[0], static_cast<long double>(d[1]) + e[1]};
    ComplexCompensated v;
    v.value = value_hi + lo * derivative;
    v.derivative = derivative;
    v.magnitude = m;
    const long double steps = a.degree + 1;
    v.error = kUnitL * (std::fabs(v.value.re) + std::fabs(v.value.im)) + 25 * steps * steps * 0x1p-106L * m;
    return v;
}

}  // namespace roots
