// Compensated complex Horner and the finish built on it, against Arb's balls at high precision: p and p' within
// a few units of double where plain Horner keeps no digit, and roots within an ulp from where plain double's
// residuals are all noise.
#include <acb_poly.h>
#include <flint.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "complex_roots.hpp"

namespace {

using roots::ComplexD;
using roots::ComplexL;
using C = std::complex<double>;
constexpr double kUnit = 0x1p-53;

// Arb's polynomial of the given double coefficients (highest power first), exactly.
struct ArbPolynomial {
    acb_poly_t p;
    explicit ArbPolynomial(const std::vector<C>& c) {
        acb_poly_init(p);
        const slong n = static_cast<slong>(c.size()) - 1;
        acb_poly_fit_length(p, n + 1);
        for (slong k = 0; k <= n; ++k) acb_set_d_d(p->coeffs + (n - k), c[k].real(), c[k].imag());
        _acb_poly_set_length(p, n + 1);
    }
    ~ArbPolynomial() {
        acb_poly_clear(p);
        flint_cleanup();
    }
};

// A long double exactly as hi + lo (53 + 11 bits).
void set_exactly(arb_t part, long double x) {
    const double hi = static_cast<double>(x), lo = static_cast<double>(x - hi);
    arb_t low;
    arb_init(low);
    arb_set_d(part, hi);
    arb_set_d(low, lo);
    arb_add(part, part, low, ARF_PREC_EXACT);
    arb_clear(low);
}

// |computed - exact| / |exact| from Arb's balls at 300 bits (the balls are far narrower than the errors).
struct Reference {
    acb_t value, derivative;
    Reference(const ArbPolynomial& f, ComplexL z) {
        acb_init(value);
        acb_init(derivative);
        acb_t x;
        acb_init(x);
        set_exactly(acb_realref(x), z.re);
        set_exactly(acb_imagref(x), z.im);
        acb_poly_evaluate2(value, derivative, f.p, x, 300);
        acb_clear(x);
    }
    ~Reference() {
        acb_clear(derivative);
        acb_clear(value);
    }
    static double relative_error(const acb_t exact, ComplexL computed) {
        acb_t d;
        acb_init(d);
        set_exactly(acb_realref(d), computed.re);
        set_exactly(acb_imagref(d), computed.im);
        acb_sub(d, d, exact, 300);
        acb_div(d, d, exact, 300);
        const double e = std::hypot(arf_get_d(arb_midref(acb_realref(d)), ARF_RND_NEAR),
                                    arf_get_d(arb_midref(acb_imagref(d)), ARF_RND_NEAR));
        acb_clear(d);
        return e;
    }
};

// (x - r)^n, highest power first: exact in double for these dyadic r and small n.
std::vector<C> power_of_linear(C r, int n) {
    std::vector<C> c{1};
    for (int i = 0; i < n; ++i) {
        c.push_back(0);
        for (std::size_t k = c.size() - 1; k > 0; --k) c[k] -= r * c[k - 1];
    }
    return c;
}

struct Parts {
    std::vector<double> re, im, moduli;
    explicit Parts(const std::vector<C>& c) {
        for (C v : c) {
            re.push_back(v.real());
            im.push_back(v.imag());
            moduli.push_back(std::abs(v));
        }
    }
    roots::ComplexRowD row(bool reversed) const {
        const int n = static_cast<int>(re.size()) - 1;
        return {re.data(), im.data(), moduli.data(), reversed ? n : 0, reversed ? -1 : 1, n};
    }
};

struct IllConditioned {
    std::string name;
    C root;  // of p; the reversed polynomial is evaluated near 1/root
    int degree;
    bool reversed;  // evaluate q(w) = w^n p(1/w)
    C offset;       // the point: the root of the evaluated polynomial times (1 + offset), plus low bits
};

// By name: GoogleTest's fallback prints the struct's bytes, its padding among them (uninitialised).
void PrintTo(const IllConditioned& c, std::ostream* os) {
    *os << c.name;
}

class CompensatedComplexHorner : public testing::TestWithParam<IllConditioned> {};

// Near an n-fold root the terms of Horner's scheme cancel to about (2 / |offset|)^n of the value: plain double
// keeps almost no digit there, compensated double keeps all of them (the errors of twice the precision,
// 2^-106 times that condition number, are below one unit of double).
TEST_P(CompensatedComplexHorner, ValueAndDerivativeWithinUnitsOfDouble) {
    const IllConditioned& c = GetParam();
    const std::vector<C> p = power_of_linear(c.root, c.degree);
    std::vector<C> f = p;
    if (c.reversed) f.assign(p.rbegin(), p.rend());
    const Parts parts(p);
    const C near = (c.reversed ? 1.0 / c.root : c.root) * (1.0 + c.offset);
    // Bits beyond double in both parts: the low parts' term z_lo p'(z_hi) is part of what is checked.
    const ComplexL z{near.real() * (1 + 0x1p-58L), near.imag() * (1 - 0x1p-59L)};
    ASSERT_LE(std::hypot(static_cast<double>(z.re), static_cast<double>(z.im)), 1.0);
    const ArbPolynomial exact(f);
    const Reference reference(exact, z);
    const roots::ComplexCompensated v = roots::evaluate_compensated(parts.row(c.reversed), z);
    EXPECT_LE(Reference::relative_error(reference.value, v.value), 4 * kUnit);
    // The estimate of the error is not below the error made.
    acb_t d;
    acb_init(d);
    set_exactly(acb_realref(d), v.value.re);
    set_exactly(acb_imagref(d), v.value.im);
    acb_sub(d, d, reference.value, 300);
    mag_t error;
    mag_init(error);
    acb_get_mag(error, d);
    EXPECT_LE(mag_get_d(error), static_cast<double>(v.error));
    mag_clear(error);
    acb_clear(d);
    // At the double point; and there plain Horner in double has lost at least 20 bits of both.
    const ComplexD z_hi{static_cast<double>(z.re), static_cast<double>(z.im)};
    const roots::ComplexValueD plain = roots::evaluate_complex(parts.row(c.reversed), z_hi);
    const Reference at_hi(exact, {z_hi.re, z_hi.im});
    EXPECT_LE(Reference::relative_error(at_hi.derivative, v.derivative), 4 * kUnit);  // p' at z_hi, see the header
    EXPECT_GE(Reference::relative_error(at_hi.value, {plain.value.re, plain.value.im}), 0x1p-33);
    EXPECT_GE(Reference::relative_error(at_hi.derivative, {plain.derivative.re, plain.derivative.im}), 0x1p-33);
}

INSTANTIATE_TEST_SUITE_P(
    NearMultipleRoots, CompensatedComplexHorner,
    testing::Values(IllConditioned{"x_minus_0p75_plus_0p5i_to_8", C(0.75, 0.5), 8, false, C(0.03, -0.02)},
                    IllConditioned{"x_minus_0p5i_to_10_off_axis", C(0, 0.5), 10, false, C(-0.01, 0.04)},
                    IllConditioned{"x_minus_0p375_minus_0p25i_to_12", C(0.375, -0.25), 12, false, C(0.1, 0.1)},
                    IllConditioned{"reversed_x_minus_1p25_plus_0p75i_to_9", C(1.25, 0.75), 9, true, C(0.02, 0.03)}),
    [](const testing::TestParamInfo<IllConditioned>& info) { return info.param.name; });

// The roots of the double polynomial prod_{k=1}^{20} (x - k (3 + 4i) / 5), its coefficients rounded, from Arb.
std::vector<C> reference_roots(const std::vector<C>& c) {
    const ArbPolynomial f(c);
    const slong n = static_cast<slong>(c.size()) - 1;
    acb_ptr found = _acb_vec_init(n);
    const slong isolated = acb_poly_find_roots(found, f.p, nullptr, 0, 600);
    std::vector<C> r;
    for (slong k = 0; k < n && isolated == n; ++k)
        r.emplace_back(arf_get_d(arb_midref(acb_realref(found + k)), ARF_RND_NEAR),
                       arf_get_d(arb_midref(acb_imagref(found + k)), ARF_RND_NEAR));
    _acb_vec_clear(found, n);
    return r;
}

// Wilkinson's roots turned off the real axis: plain double's residuals are noise far from the roots (the
// double phase stops there), and the compensated finish alone brings every root to within an ulp.
TEST(ComplexFinish, RootsWithinAnUlpWherePlainResidualsAreNoise) {
    std::vector<C> expected;
    for (int k = 1; k <= 20; ++k) expected.push_back(C(3, 4) * (k / 5.0));
    std::vector<C> row{1};
    for (C r : expected) {
        row.push_back(0);
        for (std::size_t k = row.size() - 1; k > 0; --k) row[k] -= r * row[k - 1];
    }
    const int n = 20;
    const std::vector<C> reference = reference_roots(row);
    ASSERT_EQ(static_cast<int>(reference.size()), n);
    roots::ComplexRowScratch s;
    s.reserve(n);
    for (int k = 0; k <= n; ++k) {
        s.c_re[k] = row[k].real();
        s.c_im[k] = row[k].imag();
    }
    ASSERT_TRUE(roots::scale_into_double(s, n));
    int noise = 0;
    for (int k = 0; k < n; ++k) {
        const C start = reference[k] * C(1 + 1e-7, 3e-8);
        s.z[k] = {start.real(), start.imag()};
        s.last_step[k] = HUGE_VALL;
        // Plain Horner on the scaled row at 1/z (every root is beyond the unit circle).
        const C w = 1.0 / start;
        const roots::ComplexValueD v = roots::evaluate_complex(
            {s.scaled_re.data(), s.scaled_im.data(), s.scaled_moduli.data(), n, -1, n}, {w.real(), w.imag()});
        noise += std::hypot(v.value.re, v.value.im) <= 8 * (n + 1) * kUnit * v.magnitude;
    }
    EXPECT_GE(noise, n / 2);  // most starts are already "converged" for plain double
    roots::finish_compensated(s, n, nullptr);
    for (int k = 0; k < n; ++k) {
        const C ours(static_cast<double>(s.z[k].re), static_cast<double>(s.z[k].im));
        EXPECT_LE(std::abs(ours - reference[k]), 2 * kUnit * std::abs(reference[k])) << k;
    }
}

}  // namespace
