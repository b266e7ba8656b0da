// Adaptive precision: refinement in ball arithmetic from given approximations, at rising precision.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "adaptive.hpp"
#include "roots_support.hpp"

namespace {

struct Refined {
    bool done;
    std::vector<std::complex<double>> values;
    std::vector<double> radii;
};

// refine_adaptively from the approximations `start`, holding the roots that `cluster_of` puts in `held`'s discs.
Refined refine(const std::vector<double>& c, const std::vector<std::complex<double>>& start,
               const Interrupt* interrupt = nullptr, const std::vector<roots::AdaptiveScratch::HeldDisc>& held = {},
               const std::vector<int>& cluster_of = {}) {
    const int n = static_cast<int>(c.size()) - 1;
    std::vector<long double> re, im;
    for (std::complex<double> z : start) {
        re.push_back(z.real());
        im.push_back(z.imag());
    }
    Refined r{false, std::vector<std::complex<double>>(n, {-7, -7}), std::vector<double>(n, -7)};
    roots::AdaptiveScratch scratch{std::vector<roots::AdaptiveScratch::Refined>(n)};
    scratch.held = held;
    scratch.cluster_of = cluster_of;
    r.done = roots::refine_adaptively(c.data(), n, re.data(), im.data(), r.values.data(), r.radii.data(), scratch,
                                      interrupt, !held.empty());
    return r;
}

TEST(AdaptivePrecision, EscalatesUntilAPairFarBelowDoubleIsIsolated) {
    // Mignotte's x^20 - 2 (2^20 x - 1)^2 (exact coefficients): two real roots (1 +- 2^-200.5) 2^-20, which
    // 128 bits cannot tell apart, beside 18 roots of modulus near 2^2. Both come back as 2^-20 (their
    // rounding) with radii within 4 units in the last place; the others as the extended-precision solve
    // gives them, to the unit in the last place.
    std::vector<double> c(21, 0.0);
    c[0] = 1;
    c[18] = -2 * 0x1p40;
    c[19] = 4 * 0x1p20;
    c[20] = -2;
    const Solved extended = solve_row(c);
    std::vector<std::complex<double>> start = extended.roots;
    // Coarse starts for the pair: a millionth apart, off the axis.
    int pair = 0;
    for (auto& z : start)
        if (std::abs(z - 0x1p-20) < 0x1p-30) z = 0x1p-20 * std::complex<double>(1 + (pair++ ? 1e-6 : -1e-6), 1e-6);
    ASSERT_EQ(pair, 2);
    const Refined r = refine(c, start);
    ASSERT_TRUE(r.done);
    int at_pair = 0;
    for (int k = 0; k < 20; ++k) {
        EXPECT_LE(r.radii[k], 4 * 0x1p-52 * std::abs(r.values[k])) << k;
        if (r.values[k] == 0x1p-20) {
            ++at_pair;
            EXPECT_FALSE(std::signbit(r.values[k].imag()));
        } else {
            const auto near = std::find_if(extended.roots.begin(), extended.roots.end(), [&](std::complex<double> z) {
                return std::abs(z - r.values[k]) <= 0x1p-51 * std::abs(z);
            });
            EXPECT_NE(near, extended.roots.end()) << r.values[k];
            // Conjugate pairs are exact, with equal radii.
            if (r.values[k].imag() != 0) {
                int mirrored = 0;
                for (int j = 0; j < 20; ++j)
                    mirrored += r.values[j] == std::conj(r.values[k]) && r.radii[j] == r.radii[k];
                EXPECT_EQ(mirrored, 1) << r.values[k];
            }
        }
    }
    EXPECT_EQ(at_pair, 2);
}

TEST(AdaptivePrecision, DeclinesWithoutWritingWhatItCannotIsolate) {
    // An exact double root never isolates; the outputs are left as they were.
    const Refined r = refine({1, -2, 1}, {{1, 1e-3}, {1, -1e-3}});
    EXPECT_FALSE(r.done);
    EXPECT_EQ(r.values, (std::vector<std::complex<double>>(2, {-7, -7})));
    EXPECT_EQ(r.radii, std::vector<double>(2, -7));
    // A degree whose every precision step would take too long to be interrupted promptly: not tried.
    std::vector<double> big(3001, 0.0);
    big[0] = 1;
    big[3000] = -1;
    EXPECT_FALSE(refine(big, std::vector<std::complex<double>>(3000, {1, 1})).done);
}

TEST(AdaptivePrecision, RefinesAroundAHeldClusterAndOnlyWhereItIsApart) {
    // (x - 1)^3 (x^2 - 2), exact: the triple root held in a disc of radius 2^-20, the pair +-sqrt(2) refined
    // from starts 1e-9 off to its correctly rounded values; the held entries are not written.
    const std::vector<double> c = {1, -3, 1, 5, -6, 2};
    const std::vector<std::complex<double>> start = {1 + 1e-7, {1, 1e-7}, {1, -1e-7}, 1.414213561, -1.414213561};
    const std::vector<int> cluster_of = {0, 0, 0, -1, -1};
    const Refined r = refine(c, start, nullptr, {{1.0, 0x1p-20}}, cluster_of);
    ASSERT_TRUE(r.done);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.values[k], std::complex<double>(-7, -7)) << k;
    EXPECT_EQ(r.values[3], std::sqrt(2.0));
    EXPECT_EQ(r.values[4], -std::sqrt(2.0));
    EXPECT_FALSE(std::signbit(r.values[3].imag()));
    for (int k = 3; k < 5; ++k) {
        // The radius covers the rounding's error, |v^2 - 2| / (|v| + sqrt(2)) (v^2 - 2 fused, one rounding),
        // and is within 4 ulp.
        const double v = r.values[k].real();
        EXPECT_GE(r.radii[k], std::fabs(std::fma(v, v, -2.0)) * (1 - 0x1p-50) / (2 * std::fabs(v) + 1e-15)) << k;
        EXPECT_LE(r.radii[k], 4 * 0x1p-52 * std::sqrt(2.0)) << k;
    }
    // A held disc that reaches sqrt(2), or two held discs that may meet, leave the count unproven: declined,
    // nothing written.
    const auto untouched = [](const Refined& d) {
        return !d.done && d.values == std::vector<std::complex<double>>(5, {-7, -7});
    };
    EXPECT_TRUE(untouched(refine(c, start, nullptr, {{1.0, 0.5}}, cluster_of)));
    EXPECT_TRUE(untouched(refine(c, start, nullptr, {{1.0, 0x1p-20}, {1.0 + 0x1p-21, 0x1p-20}}, {0, 0, 1, -1, -1})));
}

TEST(AdaptivePrecision, StopsWhenAsked) {
    bool (*always)(void*) = [](void*) { return true; };
    const Interrupt stop{always, nullptr};
    EXPECT_THROW(refine({1, -2, 1}, {{1, 1e-3}, {1, -1e-3}}, &stop), Interrupt::Interrupted);
}

TEST(AdaptivePrecision, BoxesAreApartOnlyWhereTheirBallsCannotMeet) {
    using Box = roots::AdaptiveScratch::Box;
    struct Case {
        const char* name;
        Box a, b;
        bool apart;
    };
    const double ulp = 0x1p-52;
    const Case cases[] = {
        {"far apart in x", {1, 0, ulp, ulp}, {2, 0, ulp, ulp}, true},
        {"far apart in y only", {1, 1, ulp, ulp}, {1, -1, ulp, ulp}, true},
        {"overlapping", {1, 0, 0.5, 0.5}, {1.75, 0, 0.5, 0.5}, false},
        {"touching", {1, 0, 0.25, 0}, {1.5, 0, 0.25, 0}, false},
        // Exact points one unit apart: their true centres may be half a unit from these on either side.
        {"points a unit apart", {1, 0, 0, 0}, {1 + 2 * ulp, 0, 0, 0}, false},
        {"gap below the centres' rounding", {1, 0, ulp, 0}, {1 + 3 * ulp, 0, ulp, 0}, false},
        {"subnormal neighbours", {0x1p-1074, 0, 0, 0}, {0x1p-1073, 0, 0, 0}, false},
        {"a wide ball", {0, 0, HUGE_VAL, HUGE_VAL}, {5, 5, 0, 0}, false},
        {"a NaN centre", {NAN, 0, 0, 0}, {5, 5, 0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.apart(c.b), c.apart) << c.name;
        EXPECT_EQ(c.b.apart(c.a), c.apart) << c.name;
    }
}

}  // namespace
