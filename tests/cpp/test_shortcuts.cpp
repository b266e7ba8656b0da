// The shortcuts of the search and the root test: each comparison, at its margin and at the edges of the
// ranges where an estimate may decide, gives what its plain form gives; whole solves, searches and root tests
// give the bits of the unshortened copy in reference_solver.hpp.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "reference_solver.hpp"
#include "support.hpp"

namespace {

const long double kTol = solve_tolerance();
const long double kInf = std::numeric_limits<long double>::infinity();
const long double kNan = std::numeric_limits<long double>::quiet_NaN();

// x moved by `ulps` representable steps (negative: down).
long double step(long double x, int ulps) {
    for (; ulps > 0; --ulps) x = std::nextafter(x, kInf);
    for (; ulps < 0; ++ulps) x = std::nextafter(x, -kInf);
    return x;
}

// Values around a threshold t: t itself, a few ulps either side, and relative steps of 2^-12 that cross the
// shortcuts' margin of 2^-10 on both sides; then the specials.
std::vector<long double> around(long double t) {
    std::vector<long double> values;
    for (int ulps = -4; ulps <= 4; ++ulps) values.push_back(step(t, ulps));
    for (int j = -8; j <= 8; ++j) {
        const long double scaled = t * (1.0L + std::ldexp(static_cast<long double>(j), -12));
        for (int ulps = -1; ulps <= 1; ++ulps) values.push_back(step(scaled, ulps));
    }
    for (long double special : {0.0L, LDBL_MIN, kInf, kNan, LDBL_MAX}) values.push_back(special);
    return values;
}

// The plain forms' thresholds, computed as the plain forms compute them.
long double search_radius_squared(Complex x0, int n) {
    const long double degree = n;
    long double radius = std::pow(std::abs(x0), static_cast<long double>(n - 1)) * degree * kTol;
    if (kTol / degree > radius) radius = kTol / degree;
    return radius * radius;
}

long double root_test_threshold(Complex z, int n) {
    const long double wide_bound = std::pow(norm_sq(z) + 1.0L, static_cast<long double>(n - 1)) * reference::squared(n);
    const double bound = static_cast<double>(wide_bound);
    return (kTol * kTol) * (std::isinf(bound) ? wide_bound : static_cast<long double>(bound));
}

// A point of modulus m (long double) at an angle that makes both parts non-trivial.
Complex at_modulus(long double m, long double angle = 0.7L) {
    return Complex(m * std::cos(angle), m * std::sin(angle));
}

// ---- estimate_power ----

// The estimate is what the shortcuts lean on: within 2^-33 of s^k where it says so, and it says so only
// when no step overflowed or underflowed. powl agrees with it far inside the margin of 2^-10.
TEST(EstimatePower, AgreesWithPowlFarInsideTheMargin) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<long double> unit(-1, 1);
    std::uniform_int_distribution<int> power(0, 3000);
    int compared = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const int k = trial % 7 == 0 ? power(random) * 10 : power(random);
        // s^k anywhere from 2^-16100 to 2^16100: the edges of the range included.
        const long double s = std::exp2(unit(random) * 16100 / std::max(k, 1));
        long double estimate;
        if (!estimate_power(s, k, &estimate)) continue;
        ++compared;
        const long double exact = std::pow(s, static_cast<long double>(k));
        EXPECT_LT(std::fabs(estimate / exact - 1), 0x1p-30L) << s << "^" << k;
    }
    EXPECT_GT(compared, 15000);
}

TEST(EstimatePower, ValidOnlyInsideTheNormalRangeItChecks) {
    struct Case {
        long double s;
        int k;
        bool valid;
        long double power;
    };
    const Case cases[] = {
        {2, 16000, true, std::ldexp(1.0L, 16000)},  // exactly at the upper edge
        {2, 16001, false, 0},
        {0.5L, 16000, true, std::ldexp(1.0L, -16000)},
        {0.5L, 16001, false, 0},
        {std::ldexp(1.0L, 9000), 2, false, 0},   // overflows on the way
        {std::ldexp(1.0L, -9000), 2, false, 0},  // underflows to zero
        {std::ldexp(1.0L, -9000), 1, true, std::ldexp(1.0L, -9000)},
        {3, 5, true, 243},
        {1, 2000000000, true, 1},
        {0, 1, false, 0},
        {kInf, 3, false, 0},
        {kNan, 3, false, 0},
        {kNan, 0, true, 1},  // powl(s, 0) is 1 for every s
        {kInf, 0, true, 1},
    };
    for (const Case& c : cases) {
        long double power = -1;
        EXPECT_EQ(estimate_power(c.s, c.k, &power), c.valid) << c.s << "^" << c.k;
        if (c.valid) {
            EXPECT_SAME(power, c.power);
        }
    }
}

// ---- the three comparisons at their margins ----

std::vector<Complex> search_points(int n) {
    std::vector<Complex> points = {
        Complex(0, 0),    Complex(-1, 0),    Complex(0, 1),    Complex(1e-300L, 0), Complex(std::ldexp(1.0L, -9000), 0),
        Complex(kInf, 0), Complex(0, -kInf), Complex(kNan, 0), Complex(1, kNan),    Complex(LDBL_MAX, LDBL_MAX),
    };
    // Where the radius tol n |x0|^(n-1) meets the floor tol / n: |x0| = n^(-2/(n-1)).
    const long double meeting = std::pow(static_cast<long double>(n), -2.0L / (n - 1));
    for (long double factor : {0.999L, 0.99999L, 1.0L, 1.00001L, 1.001L})
        points.push_back(at_modulus(meeting * factor));
    // Where norm_sq(x0)^(n-1) leaves the estimate's range: |x0|^(2(n-1)) = 2^16000.
    const long double edge = std::exp2(8000.0L / (n - 1));
    for (long double factor : {0.99L, 1.0L, 1.01L}) {
        points.push_back(at_modulus(edge * factor));
        points.push_back(at_modulus(factor / edge));
    }
    std::mt19937_64 random(n);
    std::uniform_real_distribution<long double> exponent(-20, 20), angle(0, 6.3L);
    for (int i = 0; i < 30; ++i) points.push_back(at_modulus(std::exp2(exponent(random)), angle(random)));
    return points;
}

TEST(WithinSearchRadius, SameAsPowlAndCabslAtEveryMargin) {
    long comparisons = 0;
    for (int n : {2, 3, 5, 20, 50, 1000, 40000}) {
        for (const Complex& x0 : search_points(n)) {
            const long double r2 = search_radius_squared(x0, n);
            const long double floor = kTol / n;
            std::vector<long double> values = around(r2);
            for (long double v : around(floor * floor)) values.push_back(v);
            for (long double f0_sq : values) {
                ++comparisons;
                ASSERT_EQ(within_search_radius(x0, f0_sq, n, kTol), reference::within_search_radius(x0, f0_sq, n, kTol))
                    << "n " << n << " x0 " << x0 << " f0_sq " << f0_sq << " r^2 " << r2;
            }
            // The plain form itself: equality accepts, one ulp more rejects (where r^2 is an ordinary number).
            if (std::isfinite(r2) && r2 > 0 && r2 < LDBL_MAX) {
                EXPECT_TRUE(within_search_radius(x0, r2, n, kTol));
                EXPECT_FALSE(within_search_radius(x0, step(r2, 1), n, kTol));
            }
        }
    }
    EXPECT_GT(comparisons, 40000);
}

std::vector<Complex> root_test_points(int n) {
    std::vector<Complex> points = {
        Complex(0, 0),    Complex(1, 0),    Complex(-0.5L, 2),    Complex(kInf, 0),
        Complex(kNan, 0), Complex(0, kNan), Complex(LDBL_MAX, 0), Complex(std::ldexp(1.0L, 4500), 0),
    };
    if (n > 1) {
        // Where B stops fitting in a double, and where the estimate leaves its range, base^(n-1) = 2^16000.
        for (long double target : {1023.9L, 1024.0L, 1024.1L, 16000 + std::log2(reference::squared(n))}) {
            const long double base = std::exp2((target - std::log2(reference::squared(n))) / (n - 1));
            if (base <= 1) continue;
            for (long double factor : {0.9999L, 1.0L, 1.0001L})
                points.push_back(at_modulus(std::sqrt(base * factor - 1)));
        }
    }
    std::mt19937_64 random(n + 100);
    std::uniform_real_distribution<long double> exponent(-20, 12), angle(0, 6.3L);
    for (int i = 0; i < 30; ++i) points.push_back(at_modulus(std::exp2(exponent(random)), angle(random)));
    return points;
}

TEST(RootTestRejects, SameAsPowlAtEveryMargin) {
    long comparisons = 0;
    for (int n : {1, 2, 3, 5, 20, 50, 1000, 1006, 40000}) {
        for (const Complex& z : root_test_points(n)) {
            const long double threshold = root_test_threshold(z, n);
            for (long double residual : around(threshold)) {
                ++comparisons;
                ASSERT_EQ(root_test_rejects(residual, z, n, kTol), reference::root_test_rejects(residual, z, n, kTol))
                    << "n " << n << " z " << z << " residual " << residual << " threshold " << threshold;
            }
            if (std::isfinite(threshold) && threshold > 0 && threshold < LDBL_MAX) {
                EXPECT_FALSE(root_test_rejects(threshold, z, n, kTol));
                EXPECT_TRUE(root_test_rejects(step(threshold, 1), z, n, kTol));
            }
        }
    }
    EXPECT_GT(comparisons, 15000);
}

// The margins assume cabsl within 8 ulps of the modulus; it is within one or two here (sqrtl is correctly
// rounded, norm_sq within 2^-63).
TEST(ModulusBelow, CabslIsAsCloseAsTheMarginAssumes) {
    std::mt19937_64 random(13);
    std::uniform_real_distribution<long double> exponent(-1000, 1000), angle(0, 6.3L);
    for (int i = 0; i < 20000; ++i) {
        const Complex z = at_modulus(std::exp2(exponent(random)), angle(random));
        EXPECT_LT(std::fabs(std::abs(z) / std::sqrt(norm_sq(z)) - 1), 0x1p-61L) << z;
    }
}

TEST(ModulusBelow, SameAsCabslRoundedToDoubleAtEveryMargin) {
    std::vector<long double> moduli = {
        1,
        0.3L,
        1e-17L,
        12345.678L,
        std::ldexp(1.0L, 1000),
        std::ldexp(1.0L, -1000),  // the edges of the range where the squares decide
        std::ldexp(1.0L, 1001),
        std::ldexp(1.0L, -1001),
        static_cast<long double>(DBL_MAX),
        static_cast<long double>(DBL_MIN),
        static_cast<long double>(std::numeric_limits<double>::denorm_min()),
        std::ldexp(1.0L, 1024),
        1e-4000L,
        std::ldexp(1.0L, 1030),
        std::ldexp(1.0L, -1070),  // both sides beyond a double, both subnormal doubles
    };
    std::mt19937_64 random(11);
    std::uniform_real_distribution<long double> exponent(-40, 40), angle(0, 6.3L);
    for (int i = 0; i < 20; ++i) moduli.push_back(std::exp2(exponent(random)));
    long comparisons = 0;
    for (long double m : moduli) {
        const Complex b = at_modulus(m, angle(random));
        // a at |b| (1 + delta): one ulp of a double and the margin's neighbourhood, both directions.
        std::vector<long double> deltas = {0, 0x1p-53L, -0x1p-53L, 0x1p-52L, -0x1p-52L};
        for (int j = -8; j <= 8; ++j) deltas.push_back(std::ldexp(static_cast<long double>(j), -12));
        for (long double delta : deltas) {
            for (long double a_angle : {0.1L, 1.3L, 2.9L}) {
                const Complex a = at_modulus(m * (1 + delta), a_angle);
                ++comparisons;
                ASSERT_EQ(modulus_below(a, b), reference::modulus_below(a, b)) << a << " vs " << b;
                ASSERT_EQ(modulus_below(b, a), reference::modulus_below(b, a)) << b << " vs " << a;
            }
        }
    }
    const Complex specials[] = {
        Complex(0, 0), Complex(kInf, 0), Complex(0, -kInf), Complex(kNan, 1), Complex(LDBL_MAX, LDBL_MAX),
        Complex(1, 0)};
    for (const Complex& a : specials) {
        for (const Complex& b : specials) {
            ++comparisons;
            EXPECT_EQ(modulus_below(a, b), reference::modulus_below(a, b)) << a << " vs " << b;
        }
    }
    EXPECT_GT(comparisons, 1000);
}

// ---- the routines and whole solves against the unshortened copy ----

bool same_polynomial(const Polynomial& a, const Polynomial& b, int entries) {
    if (a.degree != b.degree || a.offset != b.offset) return false;
    for (int i = 0; i < entries; ++i) {
        if (!same_bits(a.coeffs[i], b.coeffs[i])) return false;
    }
    return true;
}

std::string describe(const std::vector<double>& coefficients) {
    std::string text;
    char buffer[32];
    for (double c : coefficients) {
        std::snprintf(buffer, sizeof buffer, "%a ", c);
        text += buffer;
    }
    return text;
}

// The families of the comparison: ordinary and hostile polynomials of degree 1 to about 30.
struct Corpus {
    std::mt19937_64 random{20240611};
    std::normal_distribution<double> normal;

    std::vector<double> random_normal(int degree) {
        std::vector<double> c(degree + 1);
        for (double& x : c) x = normal(random);
        return c;
    }

    // Coefficients of every size, 2^-1000 to 2^1000: the root test's bound beyond a double, the radius
    // beyond the estimate's range, tiny leading coefficients.
    std::vector<double> huge_and_tiny(int degree) {
        std::uniform_int_distribution<int> exponent(-1000, 1000);
        std::vector<double> c = random_normal(degree);
        for (double& x : c) x = std::ldexp(x, exponent(random) / (1 + static_cast<int>(random() % 8)));
        return c;
    }

    // (x - r1)^m1 (x - r2)^m2 ... expanded in double: exact multiple roots for the climb, pairs for the
    // conjugate rule.
    std::vector<double> multiple_roots(int degree) {
        const double small_roots[] = {1, -1, 2, -0.5, 0.25, 3, 0, 1.5};
        std::vector<double> c = {1};
        while (static_cast<int>(c.size()) - 1 < degree) {
            const int remaining = degree - (static_cast<int>(c.size()) - 1);
            if (remaining >= 2 && random() % 3 == 0) {
                // x^2 - 2a x + (a^2 + b^2): the pair a +- bi
                const double a = small_roots[random() % 8], b = 0.5 + random() % 3;
                const double q[] = {1, -2 * a, a * a + b * b};
                std::vector<double> next(c.size() + 2, 0.0);
                for (size_t i = 0; i < c.size(); ++i) {
                    for (int j = 0; j < 3; ++j) next[i + j] += c[i] * q[j];
                }
                c = next;
            } else {
                const double r = small_roots[random() % 8];
                const int multiplicity = 1 + static_cast<int>(random() % std::min(remaining, 4));
                for (int m = 0; m < multiplicity; ++m) {
                    std::vector<double> next(c.size() + 1, 0.0);
                    for (size_t i = 0; i < c.size(); ++i) {
                        next[i] += c[i];
                        next[i + 1] -= r * c[i];
                    }
                    c = next;
                }
            }
        }
        return c;
    }

    // Random coefficients with special values and leading zeros mixed in.
    std::vector<double> special_values(int degree) {
        const double specials[] = {0.0,
                                   -0.0,
                                   std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::denorm_min(),
                                   DBL_MIN,
                                   DBL_MAX,
                                   1e-300,
                                   1e300,
                                   1e-3};
        std::vector<double> c = random_normal(degree);
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < changes; ++k) c[random() % c.size()] = specials[random() % 10];
        if (random() % 4 == 0) c[0] = 0.0;
        return c;
    }

    // Roots of one size, from 1e-8 to 1e12: the radius near its floor, the bounds near their edges.
    std::vector<double> scaled_roots(int degree) {
        std::uniform_real_distribution<double> exponent(-8, 12);
        const double scale = std::pow(10.0, exponent(random));
        std::vector<double> c = random_normal(degree);
        for (size_t i = 1; i < c.size(); ++i) c[i] *= std::pow(scale, static_cast<double>(i));
        return c;
    }
};

std::vector<double> named(int which, int degree) {
    std::vector<double> c(degree + 1, 0.0);
    switch (which) {
        case 0:  // x^n - 1
            c[0] = 1, c[degree] = -1;
            break;
        case 1:  // (x - 1)(x - 2)...(x - n)
            c = {1};
            for (int r = 1; r <= degree; ++r) {
                std::vector<double> next(c.size() + 1, 0.0);
                for (size_t i = 0; i < c.size(); ++i) next[i] += c[i], next[i + 1] -= r * c[i];
                c = next;
            }
            break;
        default: {                                                 // Chebyshev T_n, highest power first
            std::vector<double> previous = {1}, current = {1, 0};  // T_0, T_1
            for (int k = 1; k < degree; ++k) {
                std::vector<double> next(current.size() + 1, 0.0);
                for (size_t i = 0; i < current.size(); ++i) next[i] += 2 * current[i];
                for (size_t i = 0; i < previous.size(); ++i) next[i + 2] -= previous[i];
                previous = current;
                current = next;
            }
            c = degree == 0 ? previous : current;
        }
    }
    return c;
}

// Every flag combination of every polynomial: the same count, the same roots bit for bit, the stored
// polynomial as it was.
TEST(ShortcutsKeepEveryBit, WholeSolvesOfThousandsOfPolynomials) {
    Corpus corpus;
    std::vector<std::vector<double>> polynomials;
    // Degrees 1 to max_degree in turn; the families with long searches stay smaller.
    struct Family {
        std::vector<double> (Corpus::*make)(int);
        int count;
        int max_degree;
    };
    const Family families[] = {
        {&Corpus::random_normal, 700, 16}, {&Corpus::huge_and_tiny, 500, 12}, {&Corpus::multiple_roots, 700, 16},
        {&Corpus::special_values, 400, 8}, {&Corpus::scaled_roots, 500, 16},
    };
    for (const Family& family : families) {
        for (int i = 0; i < family.count; ++i) polynomials.push_back((corpus.*family.make)(1 + i % family.max_degree));
    }
    for (int degree : {5, 10, 15, 20, 30}) {
        for (int which = 0; which < 3; ++which) polynomials.push_back(named(which, degree));
    }
    for (int degree : {40, 50}) polynomials.push_back(corpus.random_normal(degree));
    polynomials.push_back({1e-300, 1, -1});
    polynomials.push_back({1, 1e300, 1});

    long solves = 0, roots_found = 0;
    for (const std::vector<double>& coefficients : polynomials) {
        PolySolver solver(coefficients.data(), static_cast<int>(coefficients.size()));
        for (int flags = 0; flags < 4; ++flags) {
            const bool refine = flags & 1, reverse = flags & 2;
            std::vector<Complex> expected, actual;
            const int expected_count = reference::find_roots(solver, refine, reverse, expected);
            const int actual_count = solver.find_roots(refine, reverse, actual);
            ++solves;
            roots_found += actual_count;
            ASSERT_EQ(actual_count, expected_count) << describe(coefficients) << "flags " << flags;
            for (int j = 0; j < actual_count; ++j) {
                ASSERT_TRUE(same_bits(actual[j], expected[j]))
                    << describe(coefficients) << "flags " << flags << " root " << j;
            }
        }
        for (size_t i = 0; i < coefficients.size(); ++i) {
            ASSERT_TRUE(same_bits(solver.poly.coeffs[i], Complex(coefficients[i], 0)));
        }
    }
    EXPECT_EQ(solves, 4 * static_cast<long>(polynomials.size()));
    EXPECT_GT(roots_found, 20000);  // the corpus reaches the roots, not only the give-ups
}

// search_root on rows of chains, and try_root with candidates on their margins: near a root, moved by a few
// ulps and by relative steps that carry the residual across the bound; polish on and off.
TEST(ShortcutsKeepEveryBit, SearchesAndRootTestsOnEveryRow) {
    Corpus corpus;
    const long double tol = kTol;
    long searches = 0, tests = 0, accepted = 0;
    for (int i = 0; i < 400; ++i) {
        const int degree = 2 + i % 20;
        const std::vector<double> coefficients = i % 2 ? corpus.random_normal(degree) : corpus.multiple_roots(degree);
        PolySolver solver(coefficients.data(), static_cast<int>(coefficients.size()));
        Polynomial* chain = nullptr;
        const int rows = solver.create_deriv_list(solver.poly, &chain) + 1;
        for (int r = 0; r < rows; ++r) {
            Polynomial& row = chain[r];
            const int entries = row.offset + row.degree + 1;
            Complex found(0, 0), expected_found(0, 0);
            const bool searched = solver.search_root(&row, &found, tol);
            ASSERT_EQ(searched, reference::search_root(solver, &row, &expected_found, tol)) << describe(coefficients);
            ASSERT_TRUE(same_bits(found, expected_found)) << describe(coefficients);
            ++searches;

            std::vector<Complex> candidates = {found, std::conj(found), Complex(0, 0), Complex(-1, 0),
                                               Complex(kNan, 0)};
            for (int ulps : {-3, -1, 1, 3}) candidates.push_back(Complex(step(found.real(), ulps), found.imag()));
            for (int j : {-64, -8, -1, 1, 8, 64})
                candidates.push_back(found * (1.0L + std::ldexp(static_cast<long double>(j), -30)));
            for (const Complex& candidate : candidates) {
                for (bool polish : {false, true}) {
                    std::vector<Complex> storage_a(row.coeffs, row.coeffs + entries), storage_b = storage_a;
                    Polynomial a = row, b = row;
                    a.coeffs = storage_a.data();
                    b.coeffs = storage_b.data();
                    Complex za = candidate, zb = candidate;
                    const bool ok = solver.try_root(&a, &za, polish, tol);
                    ASSERT_EQ(ok, reference::try_root(solver, &b, &zb, polish, tol))
                        << describe(coefficients) << candidate;
                    ASSERT_TRUE(same_bits(za, zb)) << describe(coefficients) << candidate;
                    ASSERT_TRUE(same_polynomial(a, b, entries)) << describe(coefficients) << candidate;
                    ++tests;
                    accepted += ok;
                }
            }
        }
        solver.destroy_deriv_list(chain, rows);
    }
    EXPECT_GT(accepted, tests / 10);  // both outcomes are reached
    EXPECT_GT(tests - accepted, tests / 10);
    EXPECT_GT(searches, 4000);
}

}  // namespace
