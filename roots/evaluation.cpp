#include "evaluation.hpp"

#include <initializer_list>

#include "certificate.hpp"

namespace roots {

namespace {

template <typename Real>
Value<Real> evaluate_plain(Coefficients<Real> a, Complex<Real> z) {
    using std::fabs;
    // |z| <= 1 here, so the square cannot overflow; an underflow only leaves out negligible terms. (Not
    // |re| + |im|: up to sqrt(2) larger, and raised to the n-th power in the magnitude.)
    const Real az = std::sqrt(norm(z));
    Complex<Real> s{a[0], 0}, d{0, 0};
    Real m = fabs(a[0]);
    for (int k = 1; k <= a.degree; ++k) {
        d = {d.re * z.re - d.im * z.im + s.re, d.re * z.im + d.im * z.re + s.im};
        s = {s.re * z.re - s.im * z.im + a[k], s.re * z.im + s.im * z.re};
        m = m * az + fabs(a[k]);
    }
    return {s, d, m};
}

// The magnitudes of Horner's method: sum |a_i| r^i and its first two derivatives in r, at a radius r slightly
// beyond |x| (so that they bound |f|, |f'| and |f''| on a small disc around x), with the margin of their own
// rounding errors (nonnegative sums: each computed value is at most (n + 1) roundings short).
template <typename Real>
struct Magnitudes {
    Real b0 = 0, b1 = 0, b2 = 0;  // f~(r), f~'(r), f~''(r)/2
    void add(Real r, Real coefficient) {
        b2 = b2 * r + b1;
        b1 = b1 * r + b0;
        b0 = b0 * r + std::fabs(coefficient);
    }
};

// Fills the bounds of a compensated evaluation that depend only on the magnitudes.
template <typename Real>
void set_magnitudes(CompensatedValue& v, const Magnitudes<Real>& m, int n, long double unit, long double radius) {
    const long double margin = 1 + 4 * (n + 1) * unit;
    v.magnitude = m.b0 * margin;
    v.curvature = 2 * m.b2 * margin;
    v.reach = radius * 0x1p-31L;
    // Plain complex Horner for the derivative errs by at most gamma_4n times its magnitude (complex products
    // without fused multiply-add err by at most sqrt(2) gamma_2, sums by u).
    v.derivative_error = 4 * (n + 1) * unit * kSecondOrder * m.b1 * margin;
}

// |value| from above; a residual so small that its square underflows takes the exact (and slower) hypotl.
long double upper_size(ComplexL value) {
    const long double squared = norm(value);
    return squared > 0x1p-16000L ? std::sqrt(squared) * (1 + 4 * kUnitL) : modulus(value) * (1 + 2 * kUnitL);
}

}  // namespace

ValueD evaluate(Coefficients<double> a, ComplexD z) {
    return evaluate_plain(a, z);
}

ValueL evaluate(Coefficients<long double> a, ComplexL z) {
    return evaluate_plain(a, z);
}

// Compensated Horner: the error-free transformations make s_{k+1} x + a_k == s_k + err_k exactly, so
// f(x) = s_0 + E(x) with E(x) = sum err_k x^k, and the result is s_0 + Ê, Ê being E by plain Horner from the
// rounded local errors. Each |err_k| is at most u times the moduli of that step's products and sums, which
// add up to at most (6n + 2) u f~(|x|); plain complex Horner of degree n errs by at most gamma_4n. So
// |s_0 + Ê - f(x)| <= 25 (n + 1)^2 u^2 f~(|x|), and the final sum adds u |result| (Langlois and Louvet's
// bound, widened for complex products).
CompensatedValue evaluate_compensated(Coefficients<long double> a, ComplexL z) {
    long double x_hi, x_lo, y_hi, y_lo;
    split(z.re, x_hi, x_lo);
    split(z.im, y_hi, y_lo);
    // R >= |z|, and the magnitudes at R (1 + 2^-30) bound the disc of radius 2^-31 R around z.
    const long double radius = std::sqrt(norm(z)) * (1 + 0x1p-60L), r = radius * (1 + 0x1p-30L);
    long double sr = a[0], si = 0;  // Horner's partial sum
    long double cr = 0, ci = 0;     // its rounding errors, evaluated as a polynomial
    long double dr = 0, di = 0;     // the derivative
    Magnitudes<long double> m;
    m.add(r, a[0]);
    for (int k = 1; k <= a.degree; ++k) {
        const long double ndr = dr * z.re - di * z.im + sr;
        di = dr * z.im + di * z.re + si;
        dr = ndr;
        long double sr_hi, sr_lo, si_hi, si_lo;
        split(sr, sr_hi, sr_lo);
        split(si, si_hi, si_lo);
        long double p1, e1, p2, e2, p3, e3, p4, e4;
        two_product(sr, sr_hi, sr_lo, z.re, x_hi, x_lo, p1, e1);
        two_product(si, si_hi, si_lo, z.im, y_hi, y_lo, p2, e2);
        two_product(sr, sr_hi, sr_lo, z.im, y_hi, y_lo, p3, e3);
        two_product(si, si_hi, si_lo, z.re, x_hi, x_lo, p4, e4);
        long double t, e5, e6, e7;
        two_sum(p1, -p2, t, e5);
        two_sum(p3, p4, si, e6);
        two_sum(t, a[k], sr, e7);
        const long double ncr = cr * z.re - ci * z.im + (((e1 - e2) + e5) + e7);
        ci = cr * z.im + ci * z.re + ((e3 + e4) + e6);
        cr = ncr;
        m.add(r, a[k]);
    }
    CompensatedValue v;
    v.value = {sr + cr, si + ci};
    v.derivative = {dr, di};
    set_magnitudes(v, m, a.degree, kUnitL, radius);
    // Products that underflow lose their exactness; they lie below 2^-16000, where every f~ evaluated here is
    // at least min(|a_0|, |a_n|) >= 2^-1074: an absolute 2^-16300 per step covers them.
    const long double steps = a.degree + 1;
    const long double size = upper_size(v.value);
    v.error =
        (kUnitL * size + 25 * steps * steps * kUnitL * kUnitL * v.magnitude + steps * 0x1p-16300L) * (1 + 8 * kUnitL);
    v.upper = (size + v.error) * (1 + 4 * kUnitL);
    return v;
}

namespace {

__attribute__((always_inline)) inline CompensatedPoint split_at(ComplexL z) {
    const ComplexD hi{static_cast<double>(z.re), static_cast<double>(z.im)};
    const ComplexD lo{static_cast<double>(z.re - hi.re), static_cast<double>(z.im - hi.im)};  // exact
    // R >= |z| (the low part is below 2^-53 of the high part in each component), the square in long double:
    // in double it underflows below |z| = 1e-154, and the magnitudes would be taken at 0. (The roots of rows
    // on this path lie within 2^+-kDoubleExponentSpread, so R is a normal double.)
    const double radius = static_cast<double>(std::sqrt(norm(ComplexL{hi.re, hi.im}))) * (1 + 0x1p-50);
    return {hi, lo, radius, radius * (1 + 0x1p-30)};
}

}  // namespace

CompensatedPoint split_point(ComplexL z) {
    return split_at(z);
}

void split_points(const ComplexL* z, int count, double* hi_re, double* hi_im, double* lo_re, double* lo_im,
                  double* radius, double* r) {
    for (int l = 0; l < count; ++l) {
        const CompensatedPoint p = split_at(z[l]);
        hi_re[l] = p.hi.re;
        hi_im[l] = p.hi.im;
        lo_re[l] = p.lo.re;
        lo_im[l] = p.lo.im;
        radius[l] = p.radius;
        r[l] = p.r;
    }
}

CompensatedSums compensated_sums(Coefficients<double> a, const CompensatedPoint& p) {
    const ComplexD hi = p.hi;
    const double r = p.r;
    // Real and imaginary parts side by side in one SSE2 register: the operations of the scalar recurrence
    //   d = d z + s;  s z = (p1 - p2) + i (p3 + p4) exactly as products plus errors e1..e4;
    //   (t, e5) = p1 - p2, (s_im, e6) = p3 + p4, (s_re, e7) = t + a_k;
    //   c = c z + ((e1 - e2) + e5 + e7) + i ((e3 + e4) + e6)
    // two lanes at a time, each lane the same roundings as the scalar code.
    const Pair x{hi.re, hi.re}, y{hi.im, hi.im}, cross{-hi.im, hi.im};
    Pair x_hi, x_lo, y_hi, y_lo;
    split(x, x_hi, x_lo);
    split(y, y_hi, y_lo);
    Pair s{a[0], 0}, c{0, 0}, d{0, 0};
    Magnitudes<double> m;
    m.add(r, a[0]);
    for (int k = 1; k <= a.degree; ++k) {
        d = (d * x + swapped(d) * cross) + s;
        Pair s_hi, s_lo, with_x, error_x, with_y, error_y;
        split(s, s_hi, s_lo);
        two_product(s, s_hi, s_lo, x, x_hi, x_lo, with_x, error_x);  // (p1, p4), (e1, e4)
        two_product(s, s_hi, s_lo, y, y_hi, y_lo, with_y, error_y);  // (p3, p2), (e3, e2)
        Pair t, e56, e7;
        two_sum(Pair{with_x[0], with_y[0]}, Pair{-with_y[1], with_x[1]}, t, e56);  // (t, s_im), (e5, e6)
        two_sum(t, Pair{a[k], 0}, s, e7);                                          // (s_re, s_im), (e7, 0)
        const Pair local = ((error_x + Pair{-error_y[1], error_y[0]}) + e56) + e7;
        c = (c * x + swapped(c) * cross) + local;
        m.add(r, a[k]);
    }
    return {s[0], s[1], c[0], c[1], d[0], d[1], m.b0, m.b1, m.b2};
}

CompensatedValue complete_compensated(const CompensatedSums& sums, const CompensatedPoint& p, int degree,
                                      long double scale) {
    const ComplexD lo = p.lo;
    const double sr = sums.sr, si = sums.si, cr = sums.cr, ci = sums.ci;
    // In long double: f(z_hi) as the two parts of compensated Horner, plus the first-order term of z_lo.
    const long double dre = sums.dr, dim = sums.di;
    CompensatedValue v;
    v.value = {(static_cast<long double>(sr) + cr) + (lo.re * dre - lo.im * dim),
               (static_cast<long double>(si) + ci) + (lo.re * dim + lo.im * dre)};
    v.derivative = {dre, dim};
    Magnitudes<double> m;
    m.b0 = sums.b0;
    m.b1 = sums.b1;
    m.b2 = sums.b2;
    set_magnitudes(v, m, degree, kUnitD, p.radius);
    // Error, in units of the double coefficients (u = 2^-53):
    //  - compensated Horner at z_hi, its two parts kept apart: 25 (n + 1)^2 u^2 f~(|z_hi|);
    //  - the derivative at z_hi instead of z, times z_lo: |z_lo| times its error bound;
    //  - the remainder of Taylor's formula: |z_lo|^2 / 2 max|f''|;
    //  - underflow in double, below 2^-1068 per step (every f~ here is at least 2^-kDoubleExponentSpread
    //    after scaling);
    //  - the long double sums and products above: a few units of long double of their terms.
    const long double steps = degree + 1;
    const long double low = std::fabs(lo.re) + std::fabs(lo.im);  // >= |z_lo|
    const long double terms =
        (std::fabs(sr) + std::fabs(si) + std::fabs(cr) + std::fabs(ci)) + low * (std::fabs(dre) + std::fabs(dim));
    const long double size = upper_size(v.value);
    v.error = (4 * kUnitL * (size + terms) + 25 * steps * steps * 0x1p-106L * v.magnitude + low * v.derivative_error +
               low * low * v.curvature / 2 + steps * 0x1p-1068L) *
              (1 + 8 * kUnitL);
    v.upper = (size + v.error) * (1 + 4 * kUnitL);
    // The derivative at z_hi stands for the one at z: widen its bound by |z_lo| max|f''|.
    v.derivative_error += low * v.curvature;
    for (long double* part : {&v.value.re, &v.value.im, &v.derivative.re, &v.derivative.im, &v.magnitude, &v.error,
                              &v.upper, &v.derivative_error, &v.curvature})
        *part *= scale;
    return v;
}

// The block kernels repeat these operations lane by lane (complete_groups, block_kernels.cpp): a change here is
// a change there, and the kernel test compares the two bit for bit.
CompensatedValueD complete_compensated_double(const CompensatedSums& sums, const CompensatedPoint& p, int degree) {
    const ComplexD lo = p.lo;
    const double sr = sums.sr, si = sums.si, cr = sums.cr, ci = sums.ci, dr = sums.dr, di = sums.di;
    CompensatedValueD v;
    v.value = {(sr + cr) + (lo.re * dr - lo.im * di), (si + ci) + (lo.re * di + lo.im * dr)};
    v.derivative = {dr, di};
    // complete_compensated's bounds, each with the roundings of double that compute it: a product or a sum of
    // nonnegative terms rounds down by at most a factor 1 - u a step, and each margin below outweighs its
    // steps (the bounds are at least 2^-1006, so a product that underflows loses at most 2^-1074, below u of
    // the error it joins).
    const double steps = degree + 1;
    const double margin = 1 + 4 * steps * kUnitD;  // >= the magnitudes' own (n + 1) roundings and this one
    v.magnitude = sums.b0 * margin;
    v.curvature = 2 * sums.b2 * margin;
    v.reach = p.radius * 0x1p-31;
    v.derivative_error = 4 * steps * kUnitD * static_cast<double>(kSecondOrder) * sums.b1 * margin;
    const double low = (std::fabs(lo.re) + std::fabs(lo.im)) * (1 + 4 * kUnitD);  // >= |z_lo|
    // Each part of the value is three roundings from its exact terms: at most 3.03 u of `terms`, which this
    // computes within 4 roundings (4 u of it covers both).
    const double terms =
        (std::fabs(sr) + std::fabs(si) + std::fabs(cr) + std::fabs(ci)) + low * (std::fabs(dr) + std::fabs(di));
    // |value| from above: from its square where that is normal (four roundings, covered by 4 u), else
    // |re| + |im| (two).
    const double squared = v.value.re * v.value.re + v.value.im * v.value.im;
    const double size =
        (squared >= 0x1p-1000 ? std::sqrt(squared) : std::fabs(v.value.re) + std::fabs(v.value.im)) * (1 + 4 * kUnitD);
    v.error = (4 * kUnitD * (size + terms) + 25 * steps * steps * 0x1p-106 * v.magnitude + low * v.derivative_error +
               low * low * v.curvature / 2 + steps * 0x1p-1068) *
              (1 + 16 * kUnitD);
    v.upper = (size + v.error) * (1 + 4 * kUnitD);
    v.derivative_error = (v.derivative_error + low * v.curvature) * (1 + 4 * kUnitD);
    return v;
}

CompensatedValue evaluate_compensated(Coefficients<double> a, long double scale, ComplexL z) {
    const CompensatedPoint p = split_point(z);
    return complete_compensated(compensated_sums(a, p), p, a.degree, scale);
}

CompensatedValue evaluate_compensated_real(Coefficients<double> a, long double scale, long double x) {
    const CompensatedPoint p = split_point(ComplexL{x, 0});
    return complete_compensated(compensated_sums_real(a, p.hi.re, p.r), p, a.degree, scale);
}

CompensatedSums compensated_sums_real(Coefficients<double> a, double x, double r) {
    double x_hi, x_lo;
    split(x, x_hi, x_lo);
    // compensated_sums' real lane with its imaginary inputs zero: s = s x + a_k as (p, e1) and (s, e7),
    // c = c x + (e1 + e7), d = d x + s.
    double s = a[0], c = 0, d = 0;
    Magnitudes<double> m;
    m.add(r, a[0]);
    for (int k = 1; k <= a.degree; ++k) {
        d = d * x + s;
        double s_hi, s_lo, product, error_product, error_sum;
        split(s, s_hi, s_lo);
        two_product(s, s_hi, s_lo, x, x_hi, x_lo, product, error_product);
        two_sum(product, a[k], s, error_sum);
        c = c * x + (error_product + error_sum);
        m.add(r, a[k]);
    }
    return {s, 0, c, 0, d, 0, m.b0, m.b1, m.b2};
}

}  // namespace roots
