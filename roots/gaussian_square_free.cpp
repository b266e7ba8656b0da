#include "gaussian_square_free.hpp"

#include <flint.h>
#include <fmpq.h>
#include <fmpq_poly.h>
#include <fmpz.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace roots {

namespace {

// Beyond these the exact decomposition is not tried: its cost grows with the degree and the coefficients'
// sizes (an exponent spread of s bits makes integers of s bits).
constexpr int kMaxDegree = 80;
constexpr int kMaxExponentSpread = 256;

// A polynomial over Q(i): real and imaginary parts. Not copyable; assign() copies.
struct Gaussian {
    fmpq_poly_t re, im;
    Gaussian() {
        fmpq_poly_init(re);
        fmpq_poly_init(im);
    }
    ~Gaussian() {
        fmpq_poly_clear(im);
        fmpq_poly_clear(re);
    }
    Gaussian(const Gaussian&) = delete;
    Gaussian& operator=(const Gaussian&) = delete;
    void assign(const Gaussian& other) {
        fmpq_poly_set(re, other.re);
        fmpq_poly_set(im, other.im);
    }
    slong degree() const { return std::max(fmpq_poly_degree(re), fmpq_poly_degree(im)); }
    bool is_zero() const { return fmpq_poly_is_zero(re) && fmpq_poly_is_zero(im); }
};

struct GaussianNumber {
    fmpq_t re, im;
    GaussianNumber() {
        fmpq_init(re);
        fmpq_init(im);
    }
    ~GaussianNumber() {
        fmpq_clear(im);
        fmpq_clear(re);
    }
    GaussianNumber(const GaussianNumber&) = delete;
    GaussianNumber& operator=(const GaussianNumber&) = delete;
};

void coefficient(GaussianNumber& c, const Gaussian& p, slong k) {
    fmpq_poly_get_coeff_fmpq(c.re, p.re, k);
    fmpq_poly_get_coeff_fmpq(c.im, p.im, k);
}

// 1 / (a + bi) = (a - bi) / (a^2 + b^2).
void invert(GaussianNumber& out, const GaussianNumber& c) {
    fmpq_t norm, t;
    fmpq_init(norm);
    fmpq_init(t);
    fmpq_mul(norm, c.re, c.re);
    fmpq_mul(t, c.im, c.im);
    fmpq_add(norm, norm, t);
    fmpq_div(out.re, c.re, norm);
    fmpq_div(out.im, c.im, norm);
    fmpq_neg(out.im, out.im);
    fmpq_clear(t);
    fmpq_clear(norm);
}

// out = a * b.
void multiply(GaussianNumber& out, const GaussianNumber& a, const GaussianNumber& b) {
    fmpq_t t;
    fmpq_init(t);
    GaussianNumber r;
    fmpq_mul(r.re, a.re, b.re);
    fmpq_mul(t, a.im, b.im);
    fmpq_sub(r.re, r.re, t);
    fmpq_mul(r.im, a.re, b.im);
    fmpq_mul(t, a.im, b.re);
    fmpq_add(r.im, r.im, t);
    fmpq_set(out.re, r.re);
    fmpq_set(out.im, r.im);
    fmpq_clear(t);
}

// out = c x^shift q.
void scaled(Gaussian& out, const GaussianNumber& c, const Gaussian& q, slong shift) {
    fmpq_poly_t t;
    fmpq_poly_init(t);
    fmpq_poly_scalar_mul_fmpq(out.re, q.re, c.re);
    fmpq_poly_scalar_mul_fmpq(t, q.im, c.im);
    fmpq_poly_sub(out.re, out.re, t);
    fmpq_poly_scalar_mul_fmpq(out.im, q.im, c.re);
    fmpq_poly_scalar_mul_fmpq(t, q.re, c.im);
    fmpq_poly_add(out.im, out.im, t);
    fmpq_poly_shift_left(out.re, out.re, shift);
    fmpq_poly_shift_left(out.im, out.im, shift);
    fmpq_poly_clear(t);
}

// p = quotient q + remainder, deg remainder < deg q (q non-zero). quotient may be null.
void divide(Gaussian* quotient, Gaussian& remainder, const Gaussian& p, const Gaussian& q) {
    GaussianNumber lead, inverse, t;
    coefficient(lead, q, q.degree());
    invert(inverse, lead);
    remainder.assign(p);
    if (quotient) {
        fmpq_poly_zero(quotient->re);
        fmpq_poly_zero(quotient->im);
    }
    Gaussian step;
    while (!remainder.is_zero() && remainder.degree() >= q.degree()) {
        const slong shift = remainder.degree() - q.degree();
        coefficient(t, remainder, remainder.degree());
        multiply(t, t, inverse);
        scaled(step, t, q, shift);
        fmpq_poly_sub(remainder.re, remainder.re, step.re);
        fmpq_poly_sub(remainder.im, remainder.im, step.im);
        if (quotient) {
            GaussianNumber old;
            coefficient(old, *quotient, shift);
            fmpq_add(old.re, old.re, t.re);
            fmpq_add(old.im, old.im, t.im);
            fmpq_poly_set_coeff_fmpq(quotient->re, shift, old.re);
            fmpq_poly_set_coeff_fmpq(quotient->im, shift, old.im);
        }
    }
}

void make_monic(Gaussian& p) {
    GaussianNumber lead, inverse;
    coefficient(lead, p, p.degree());
    invert(inverse, lead);
    Gaussian t;
    scaled(t, inverse, p, 0);
    p.assign(t);
}

// The monic gcd of a and b (not both zero), by Euclid's algorithm.
void gcd(Gaussian& g, const Gaussian& a, const Gaussian& b, const Interrupt* interrupt) {
    Gaussian x, y, r;
    x.assign(a);
    y.assign(b);
    while (!y.is_zero()) {
        Interrupt::check(interrupt);
        divide(nullptr, r, x, y);
        make_monic(y);
        x.assign(y);
        y.assign(r);
        if (!y.is_zero()) make_monic(y);
    }
    g.assign(x);
    make_monic(g);
}

void derivative(Gaussian& out, const Gaussian& p) {
    fmpq_poly_derivative(out.re, p.re);
    fmpq_poly_derivative(out.im, p.im);
}

// The exact double of a rational, or false.
bool exact_double(const fmpq_t q, double& out) {
    const fmpz* den = fmpq_denref(q);
    const slong twos = fmpz_val2(den);
    if (static_cast<slong>(fmpz_bits(den)) != twos + 1 || fmpz_bits(fmpq_numref(q)) > 53 || twos > 1074) return false;
    const double numerator = fmpz_get_d(fmpq_numref(q));  // exact: at most 53 bits
    out = std::ldexp(numerator, static_cast<int>(-twos));
    return std::ldexp(out, static_cast<int>(twos)) == numerator;
}

// Appends the monic factor f (degree >= 1) with its multiplicity; false where a coefficient is not a double.
bool append(GaussianFactors& factors, const Gaussian& f, int multiplicity) {
    const int degree = static_cast<int>(f.degree());
    const int start = static_cast<int>(factors.coefficients.size());
    GaussianNumber c;
    for (int k = degree; k >= 0; --k) {
        coefficient(c, f, k);
        double re, im;
        if (!exact_double(c.re, re) || !exact_double(c.im, im)) return false;
        factors.coefficients.emplace_back(re, im);
    }
    factors.factor.push_back({start, degree, multiplicity});
    return true;
}

// q = x exactly (x finite): its 53-bit significand over a power of two.
void set_double(fmpq_t q, double x) {
    int e;
    const double significand = std::ldexp(std::frexp(x, &e), 53);  // an integer
    fmpz_t num, den;
    fmpz_init(num);
    fmpz_init_set_ui(den, 1);
    fmpz_set_d(num, significand);
    if (e - 53 >= 0)
        fmpz_mul_2exp(num, num, static_cast<ulong>(e - 53));
    else
        fmpz_mul_2exp(den, den, static_cast<ulong>(53 - e));
    fmpq_set_fmpz_frac(q, num, den);
    fmpz_clear(den);
    fmpz_clear(num);
}

bool decompose(const double* re, const double* im, int n, GaussianFactors& factors, const Interrupt* interrupt) {
    int high = INT_MIN, low = INT_MAX;
    for (int k = 0; k <= n; ++k) {
        for (double v : {re[k], im[k]}) {
            if (v == 0) continue;
            int e;
            std::frexp(v, &e);
            high = std::max(high, e);
            low = std::min(low, e);
        }
    }
    if (n > kMaxDegree || high - low > kMaxExponentSpread) return false;
    Gaussian p, dp, g, b, c, d, a, t, r;
    fmpq_t q;
    fmpq_init(q);
    for (int k = 0; k <= n; ++k) {
        set_double(q, re[k]);  // exact: a double is a dyadic rational
        fmpq_poly_set_coeff_fmpq(p.re, n - k, q);
        set_double(q, im[k]);
        fmpq_poly_set_coeff_fmpq(p.im, n - k, q);
    }
    fmpq_clear(q);
    make_monic(p);
    derivative(dp, p);
    gcd(g, p, dp, interrupt);
    if (g.degree() == 0) return false;  // square-free
    // Yun: b = p / g, c = p' / g, d = c - b'; then a_i = gcd(b, d), b /= a_i, c = d / a_i, d = c - b'.
    divide(&b, r, p, g);
    divide(&c, r, dp, g);
    derivative(t, b);
    fmpq_poly_sub(d.re, c.re, t.re);
    fmpq_poly_sub(d.im, c.im, t.im);
    factors.coefficients.clear();
    factors.factor.clear();
    for (int multiplicity = 1; b.degree() > 0; ++multiplicity) {
        Interrupt::check(interrupt);
        if (d.is_zero()) {
            a.assign(b);
            make_monic(a);
        } else {
            gcd(a, b, d, interrupt);
        }
        if (a.degree() > 0 && !append(factors, a, multiplicity)) return false;
        divide(&t, r, b, a);
        b.assign(t);
        divide(&c, r, d, a);
        derivative(t, b);
        fmpq_poly_sub(d.re, c.re, t.re);
        fmpq_poly_sub(d.im, c.im, t.im);
    }
    return true;
}

}  // namespace

bool gaussian_square_free_factors(const double* re, const double* im, int n, GaussianFactors& factors,
                                  const Interrupt* interrupt) {
    struct Cleanup {
        ~Cleanup() { flint_cleanup(); }
    } cleanup;
    return decompose(re, im, n, factors, interrupt);
}

}  // namespace roots
