// The closed forms of complex degrees 1 and 2: every certified disc holds its root, recomputed in Arb's ball
// arithmetic at 512 bits from the exact coefficients, and stays within the target; rows the formula cannot
// certify (a double root or nearly, roots beyond double's range) are declined, and the full solver then still
// certifies them.
#include <gtest/gtest.h>

#include <acb.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "complex_closed_forms.hpp"
#include "complex_roots.hpp"

namespace {

using C = std::complex<double>;
constexpr slong kPrecision = 512;

// The exact roots of a row of degree 1 or 2, as Arb balls (the quadratic formula; its radius is ~2^-500).
struct Reference {
    acb_t root[2];
    int n;
    explicit Reference(const std::vector<C>& c) : n(static_cast<int>(c.size()) - 1) {
        acb_t a, b, k, d;
        for (acb_t* x : {&a, &b, &k, &d}) acb_init(*x);
        for (auto& r : root) acb_init(r);
        acb_set_d_d(a, c[0].real(), c[0].imag());
        acb_set_d_d(b, c[1].real(), c[1].imag());
        if (n == 1) {
            acb_div(root[0], b, a, kPrecision);
            acb_neg(root[0], root[0]);
        } else {
            acb_set_d_d(k, c[2].real(), c[2].imag());
            acb_mul(d, a, k, kPrecision);  // b^2 - 4ac
            acb_mul_2exp_si(d, d, 2);
            acb_neg(d, d);
            acb_addmul(d, b, b, kPrecision);
            acb_sqrt(d, d, kPrecision);
            // q = -(b +- d) / 2 with the sign of the larger |q|, roots q / a and c / q: no cancellation, which
            // even 512 bits would not survive for roots 2^1800 apart.
            acb_t plus, minus;
            acb_init(plus);
            acb_init(minus);
            acb_add(plus, b, d, kPrecision);
            acb_sub(minus, b, d, kPrecision);
            const acb_ptr q = acb_rel_accuracy_bits(plus) >= acb_rel_accuracy_bits(minus) ? plus : minus;
            acb_mul_2exp_si(q, q, -1);
            acb_neg(q, q);
            acb_div(root[0], q, a, kPrecision);
            acb_div(root[1], k, q, kPrecision);
            acb_clear(minus);
            acb_clear(plus);
        }
        for (acb_t* x : {&a, &b, &k, &d}) acb_clear(*x);
    }
    ~Reference() {
        for (auto& r : root) acb_clear(r);
        flint_cleanup();
    }
    // Whether the disc of radius r around v holds all of root k's ball: an upper bound of the distance
    // against a lower bound of r (mag_get_d would round a subnormal distance far up).
    bool holds(C v, double r, int k) const {
        acb_t x;
        acb_init(x);
        acb_set_d_d(x, v.real(), v.imag());
        acb_sub(x, x, root[k], kPrecision);
        mag_t distance, radius;
        mag_init(distance);
        mag_init(radius);
        acb_get_mag(distance, x);
        mag_set_d_lower(radius, r);
        const bool held = mag_cmp(distance, radius) <= 0;
        mag_clear(radius);
        mag_clear(distance);
        acb_clear(x);
        return held;
    }
};

// Each disc holds a root (a matching of the values to the roots) and, when `narrow`, each radius is within 4
// units in the last place of its value: the a-priori bound is both honest and narrow.
void expect_certified(const std::vector<C>& c, const C* values, const double* radii, const std::string& name,
                      bool narrow = true) {
    const Reference reference(c);
    bool held = false;
    for (int shift = 0; shift < reference.n && !held; ++shift) {
        held = true;
        for (int k = 0; k < reference.n; ++k) held = held && reference.holds(values[k], radii[k], (k + shift) % 2);
    }
    EXPECT_TRUE(held) << name << ": a disc misses its root";
    for (int k = 0; k < reference.n && narrow; ++k)
        EXPECT_LE(radii[k], 4 * 0x1p-52 * std::abs(values[k]) + 0x1p-1074) << name;
    for (int k = 0; k < reference.n; ++k) {
        // Both parts of every value are +0.0 rather than -0.0 where zero.
        EXPECT_FALSE(std::signbit(values[k].real()) && values[k].real() == 0) << name;
        EXPECT_FALSE(std::signbit(values[k].imag()) && values[k].imag() == 0) << name;
    }
}

struct Row {
    const char* name;
    std::vector<C> c;
};

bool solve_closed(const std::vector<C>& c, C* values, double* radii) {
    double re[3], im[3];
    for (std::size_t k = 0; k < c.size(); ++k) {
        re[k] = c[k].real();
        im[k] = c[k].imag();
    }
    return c.size() == 2 ? roots::solve_complex_linear(re, im, values, radii)
                         : roots::solve_complex_quadratic(re, im, values, radii);
}

TEST(ComplexClosedForms, HostileRowsAreCertified) {
    const double big = 0x1.fffffffffffffp1023, tiny = 0x1p-1074;
    const std::vector<Row> rows = {
        {"(x-i)(x-2)", {C(1, 0), C(-2, -1), C(0, 2)}},
        {"(3+4i)x^2-(1-2i)x+(5+i)", {C(3, 4), C(-1, 2), C(5, 1)}},
        {"purely imaginary i x^2 + 3i x + 2i", {C(0, 1), C(0, 3), C(0, 2)}},
        {"-0.0 parts", {C(-0.0, 1), C(1, -0.0), C(-0.0, -2)}},
        {"-0.0 parts, monic", {C(1, -0.0), C(-0.0, 3), C(-2, -0.0)}},
        {"coefficients near the top of the range", {C(big, big / 3), C(-big, 0.5 * big), C(big / 7, -big)}},
        {"subnormal coefficients", {C(tiny, 3 * tiny), C(-5 * tiny, tiny), C(7 * tiny, -2 * tiny)}},
        {"huge and tiny roots", {C(0x1p-900, 0x1p-901), C(1, 1), C(0, 0x1p-900)}},
        {"roots near 1e300 and 1e-300", {C(1e-150, 0), C(1e150, 1e150), C(0, 1e-150)}},
        // b^2 = 8i = 4ac + 4 2^-50 i: the discriminant cancels to -2^-48 i, from exact products.
        {"cancellation in b^2 - 4ac", {C(1, 0), C(2, 2), C(0, 2 + 0x1p-51)}},
        // (1 + i) x^2 - (4 - 2^-80 i) x + 2 - 2i: a pair 2^-39 apart around 1 - i.
        {"near double root, pair 2^-39 apart", {C(1, 1), C(-4, 0x1p-80), C(2, -2)}},
        {"(x-(1+i))^2 + 2^-104: roots 2^-51 apart, both exact doubles", {C(1, 0), C(-2, -2), C(0x1p-104, 2)}},
        {"linear (3+4i) x + (1-2i)", {C(3, 4), C(1, -2)}},
        {"linear monic", {C(1, 0), C(-0.1, 0.3)}},
        {"linear, huge over tiny", {C(0x1p-500, 0x1p-501), C(0x1p500, -1)}},
        {"linear, subnormal", {C(big, big), C(tiny, tiny)}},
    };
    for (const Row& row : rows) {
        C values[2];
        double radii[2];
        ASSERT_TRUE(solve_closed(row.c, values, radii)) << row.name << ": declined";
        expect_certified(row.c, values, radii, row.name);
    }
}

TEST(ComplexClosedForms, RandomRowsAreCertifiedWithoutDeclining) {
    // Well-conditioned rows of every scale: a decline here would mean a bound far looser than the roundings.
    std::mt19937_64 random(20261225);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (int trial = 0; trial < 2000; ++trial) {
        const double scale = std::ldexp(1.0, exponent(random));
        std::vector<C> c(trial % 5 == 0 ? 2 : 3);
        for (C& x : c) x = C(normal(random), normal(random)) * scale;
        C values[2];
        double radii[2];
        const std::string name = "random row " + std::to_string(trial);
        ASSERT_TRUE(solve_closed(c, values, radii)) << name;
        expect_certified(c, values, radii, name);
    }
}

TEST(ComplexClosedForms, ExactQuotientsHaveRadiusZero) {
    // Monic, or a leading coefficient that is a real power of two: -a1/a0 is exact, and a root that is a
    // double comes back with radius 0; (2 + 2i) z - (3 + 5i) is not exact (its radius is positive).
    const std::vector<Row> rows = {
        {"z - (3+5i)", {C(1, 0), C(-3, -5)}},
        {"-z/2 + 3+5i", {C(-0.5, 0), C(3, 5)}},
        {"2^-900 z + 2^-900 i", {C(0x1p-900, -0.0), C(0, 0x1p-900)}},
    };
    for (const Row& row : rows) {
        C value;
        double radius = -1;
        ASSERT_TRUE(solve_closed(row.c, &value, &radius)) << row.name;
        EXPECT_EQ(value, -row.c[1] / row.c[0]) << row.name;
        EXPECT_EQ(radius, 0) << row.name;
    }
    C value;
    double radius = 0;
    ASSERT_TRUE(solve_closed({C(2, 2), C(-3, -5)}, &value, &radius));
    EXPECT_GT(radius, 0);
    expect_certified({C(2, 2), C(-3, -5)}, &value, &radius, "(2+2i) z - (3+5i)");
}

// The rows that are declined; the complete solver certifies them all the same.
TEST(ComplexClosedForms, DeclinesWhatItCannotCertify) {
    const std::vector<Row> rows = {
        {"(x-(1+i))^2", {C(1, 0), C(-2, -2), C(0, 2)}},
        {"(x-(1+i))^2 + 2^-120", {C(1, 0), C(-2, -2), C(0x1p-120, 2)}},
        {"(x-(1+i))^2 + 2^-110: both roots round to one double", {C(1, 0), C(-2, -2), C(0x1p-110, 2)}},
        {"(ix - 3)^2", {C(-1, 0), C(0, -6), C(9, 0)}},
        {"a root beyond double's range", {C(0x1p-600, 0), C(0x1p600, 0x1p600), C(1, 1)}},
        {"linear root beyond double's range", {C(0x1p-600, 0x1p-600), C(0x1p600, 0)}},
    };
    for (const Row& row : rows) {
        C values[2] = {C(7, 7), C(7, 7)};
        double radii[2] = {7, 7};
        EXPECT_FALSE(solve_closed(row.c, values, radii)) << row.name;
        EXPECT_EQ(values[0], C(7, 7)) << row.name << ": wrote on declining";
        EXPECT_EQ(radii[1], 7) << row.name << ": wrote on declining";
        if (row.c.size() == 3) {
            RootsWorkspace workspace;
            C all[2];
            double all_radii[2];
            ASSERT_EQ(all_roots(row.c.data(), 3, all, all_radii, workspace), 2);
            if (std::isfinite(std::abs(all[0]))) expect_certified(row.c, all, all_radii, row.name, false);
        }
    }
}

}  // namespace
