// The all-roots solver on complex coefficients: complex Horner exact where nothing rounds, known Gaussian roots
// inside their certified discs, the real row's bits for zero imaginary parts, and the row rules (zeros at
// either end, non-finite coefficients, stop requests).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "complex_roots.hpp"

namespace {

using C = std::complex<double>;
// The gap between doubles just above 1; multiplied by |r| it serves as the unit for errors and
// radii relative to a root's size.
constexpr double kUlp = 0x1p-52;

// What one call to all_roots wrote. Both vectors have a slot per coefficient but the first, while
// only the first `degree` entries are read by the tests: zero leading coefficients leave `degree`
// below roots.size().
struct Solved {
    std::vector<C> roots;
    std::vector<double> radii;
    int degree;
};

// Runs one row of real or complex coefficients, the element type choosing the all_roots overload.
// The row needs at least one coefficient, since size() - 1 of an empty vector wraps to a huge
// length. The workspace belongs to the caller, so a test can carry it from row to row.
template <typename Coefficient>
Solved solve(const std::vector<Coefficient>& c, RootsWorkspace& workspace, const RootOptions& options = {}) {
    Solved s{std::vector<C>(c.size() - 1), std::vector<double>(c.size() - 1), 0};
    s.degree =
        all_roots(c.data(), static_cast<int>(c.size()), s.roots.data(), s.radii.data(), workspace, nullptr, options);
    return s;
}

// (x - r_1) ... (x - r_m), highest power first; exact for these small dyadic Gaussian numbers.
std::vector<C> from_roots(const std::vector<C>& roots) {
    // A single element of value 1, the empty product, which is also the result for no roots.
    std::vector<C> c{1};
    for (C r : roots) {
        c.push_back(0);
        // Multiplies by (x - r) in place. Running k downward keeps c[k - 1] at its old value until
        // it has been used. For roots i and 2: {1}, then {1, -i}, then {1, -2 - i, 2i}.
        for (std::size_t k = c.size() - 1; k > 0; --k) c[k] -= r * c[k - 1];
    }
    return c;
}

TEST(ComplexEvaluation, HornerIsExactWhereNothingRounds) {
    // p = x^3 - (1 + 2i) x^2 + 3i x - (4 - i) at z = 1/2 + i/4: dyadic throughout, so no operation rounds.
    const std::vector<roots::ComplexL> a = {{1, 0}, {-1, -2}, {0, 3}, {-4, 1}};
    // Kept parallel to the coefficients, because the evaluation walks both arrays with the same
    // stride.
    std::vector<long double> moduli;
    for (auto v : a) moduli.push_back(roots::modulus(v));
    const roots::ComplexL z{0.5L, 0.25L};
    const auto v = roots::evaluate_complex(a.data(), moduli.data(), 3, 1, z);
    const std::complex<long double> x(0.5L, 0.25L);
    // The powers written out with the library's own complex type, independent of Horner's scheme:
    // p = -141/32 + 131/64 i here, and below dp = 9/16 + 5/4 i. Both fit a long double exactly, so
    // the comparisons can demand equality.
    const std::complex<long double> p = x * x * x - std::complex<long double>(1, 2) * x * x +
                                        std::complex<long double>(0, 3) * x - std::complex<long double>(4, -1);
    const std::complex<long double> dp =
        3.0L * x * x - 2.0L * std::complex<long double>(1, 2) * x + std::complex<long double>(0, 3);
    EXPECT_EQ(v.value.re, p.real());
    EXPECT_EQ(v.value.im, p.imag());
    EXPECT_EQ(v.derivative.re, dp.real());
    EXPECT_EQ(v.derivative.im, dp.imag());
    // The reversed polynomial read with stride -1: q(w) = w^3 p(1/w) = -(4 - i) w^3 + 3i w^2 - (1 + 2i) w + 1.
    const auto q = roots::evaluate_complex(a.data() + 3, moduli.data() + 3, 3, -1, z);
    const std::complex<long double> qx = -std::complex<long double>(4, -1) * x * x * x +
                                         std::complex<long double>(0, 3) * x * x - std::complex<long double>(1, 2) * x +
                                         1.0L;
    EXPECT_EQ(q.value.re, qx.real());
    EXPECT_EQ(q.value.im, qx.imag());
    // The magnitude has to bound |p| from above; how far above is left open.
    EXPECT_GE(v.magnitude, std::abs(p));
}

TEST(ComplexRoots, GaussianRootsLieInTheirDiscs) {
    const std::vector<std::vector<C>> cases = {
        {C(0, 1), C(2, 0), C(-1, -1)},
        {C(3, -4), C(-5, 0), C(0.5, 0.5), C(1024, 1), C(-0.125, 7)},
        {C(1, 1), C(-1, 1), C(1, -1), C(-1, -1), C(0, 2), C(2, 0)},
    };
    // Shared by rows of degree 3, 5 and 6, so anything a solve leaves behind must not disturb the
    // next.
    RootsWorkspace workspace;
    for (const auto& expected : cases) {
        const Solved s = solve(from_roots(expected), workspace);
        ASSERT_EQ(s.degree, static_cast<int>(expected.size()));
        for (C r : expected) {
            // Counts the discs that contain this root. Zero would mean a disc missed it, two that
            // discs overlap or a root was returned twice.
            int holding = 0;
            for (int k = 0; k < s.degree; ++k) {
                if (std::abs(s.roots[k] - r) <= s.radii[k]) {
                    ++holding;
                    // For r = 3 - 4i, |r| = 5, so the root may be off by 5 * 2^-52 and its radius
                    // may reach 20 * 2^-52.
                    EXPECT_LE(std::abs(s.roots[k] - r), kUlp * std::abs(r));
                    EXPECT_LE(s.radii[k], 4 * kUlp * std::abs(r));
                }
            }
            EXPECT_EQ(holding, 1) << r;
        }
    }
}

TEST(GaussianSquareFree, FactorsOverGaussianRationals) {
    struct Case {
        std::vector<C> c;
        std::vector<std::pair<std::vector<C>, int>> factors;  // monic, highest power first; multiplicity
    };
    // Factors are compared by index, so each list is in order of rising multiplicity. They are
    // monic: the constant 3i of the fourth row appears in no factor.
    const std::vector<Case> cases = {
        {from_roots({C(0, 1), C(0, 1), C(0, 1), C(2, 1)}), {{{1, C(-2, -1)}, 1}, {{1, C(0, -1)}, 3}}},
        {from_roots({C(0, 1), C(0, 1), C(0, -1), C(0, -1)}), {{{1, 0, 1}, 2}}},  // (x^2 + 1)^2
        {{1, 0, C(0, 2), 0, -1}, {{{1, 0, C(0, 1)}, 2}}},                        // (x^2 + i)^2
        {{C(0, 3), C(0, -6), C(0, 3)}, {{{1, -1}, 2}}},                          // 3i (x - 1)^2
        {from_roots({C(0.5, 0.25), C(0.5, 0.25), C(-1, 0), C(-1, 0), C(-1, 0), C(3, -1)}),
         {{{1, C(-3, 1)}, 1}, {{1, C(-0.5, -0.25)}, 2}, {{1, C(1, 0)}, 3}}},
    };
    for (const Case& test : cases) {
        std::vector<double> re, im;
        for (C v : test.c) {
            re.push_back(v.real());
            im.push_back(v.imag());
        }
        roots::GaussianFactors factors;
        ASSERT_TRUE(roots::gaussian_square_free_factors(re.data(), im.data(), static_cast<int>(re.size()) - 1, factors,
                                                        nullptr));
        // Fatal on a mismatch, as the loop below indexes the expected factors by the returned
        // count.
        ASSERT_EQ(factors.count(), static_cast<int>(test.factors.size()));
        for (int i = 0; i < factors.count(); ++i) {
            const auto& [expected, multiplicity] = test.factors[i];
            EXPECT_EQ(factors.factor[i].multiplicity, multiplicity);
            // Also fatal: a factor occupies degree + 1 coefficients from its start, and the loop
            // reads expected.size() of them.
            ASSERT_EQ(factors.factor[i].degree, static_cast<int>(expected.size()) - 1);
            for (std::size_t k = 0; k < expected.size(); ++k)
                EXPECT_EQ(factors.coefficients[factors.factor[i].start + k], expected[k]) << i << " " << k;
        }
    }
    // Square-free rows, and a pair of roots only 2^-40 apart, are not multiple.
    const std::vector<std::vector<C>> simple = {from_roots({C(0, 1), C(0, -1), C(2, 1)}),
                                                from_roots({C(1, 0), C(1 + 0x1p-40, 0), C(0, 3)})};
    // The close pair survives the expansion: coefficients such as 2 + 2^-40 and 3 + 3 * 2^-40 fit
    // in 53 bits, so the doubles still describe two distinct roots.
    for (const auto& c : simple) {
        std::vector<double> re, im;
        for (C v : c) {
            re.push_back(v.real());
            im.push_back(v.imag());
        }
        roots::GaussianFactors factors;
        EXPECT_FALSE(roots::gaussian_square_free_factors(re.data(), im.data(), static_cast<int>(re.size()) - 1, factors,
                                                         nullptr));
    }
}

TEST(ComplexRoots, ExactMultipleGaussianRootsComeBackExactlyInBothModes) {
    const std::vector<C> c = from_roots({C(0, 1), C(0, 1), C(0, 1), C(2, 1)});
    RootsWorkspace workspace;
    RootOptions exact;
    exact.exact = true;
    // The triple root must come out as three equal entries with radius exactly 0, with the default
    // options as well as with exact set.
    for (const RootOptions& options : {RootOptions{}, exact}) {
        const Solved s = solve(c, workspace, options);
        ASSERT_EQ(s.degree, 4);
        const std::vector<C> expected = {C(0, 1), C(0, 1), C(0, 1), C(2, 1)};  // by real part, then imaginary
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s.roots[k], expected[k]);
            EXPECT_EQ(s.radii[k], 0.0);
        }
    }
}

TEST(ComplexRoots, ZeroImaginaryPartsGiveTheRealRowsBits) {
    std::mt19937_64 generator(11);
    std::normal_distribution<double> normal;
    RootsWorkspace real_workspace, complex_workspace;
    for (int degree = 1; degree <= 30; ++degree) {
        std::vector<double> real(degree + 1);
        for (double& v : real) v = normal(generator);
        real[degree] = degree % 5 == 0 ? 0.0 : real[degree];  // some with a zero root
        std::vector<C> as_complex(real.begin(), real.end());
        // Odd degrees get -0 and even ones +0, so both signs of zero must count as a real row.
        for (C& v : as_complex) v = C(v.real(), degree % 2 ? -0.0 : 0.0);
        // Separate workspaces keep either solve from finding state left by the other.
        const Solved a = solve(real, real_workspace), b = solve(as_complex, complex_workspace);
        ASSERT_EQ(a.degree, b.degree);
        // Compares bytes because == would accept -0 for +0 and reject equal NaNs.
        EXPECT_EQ(std::memcmp(a.roots.data(), b.roots.data(), a.degree * sizeof(C)), 0) << degree;
        EXPECT_EQ(std::memcmp(a.radii.data(), b.radii.data(), a.degree * sizeof(double)), 0) << degree;
    }
}

TEST(ComplexRoots, RowRules) {
    RootsWorkspace workspace;
    // Exact-zero leading coefficients lower the degree; trailing ones are exact zero roots of radius 0.
    const Solved s = solve(std::vector<C>{0, C(0, 2), C(1, 0), 0, 0}, workspace);
    // The row is 2i x^3 + x^2: a double root at 0 and a simple one at i/2.
    ASSERT_EQ(s.degree, 3);
    int zeros = 0;
    for (int k = 0; k < 3; ++k) zeros += s.roots[k] == C(0) && s.radii[k] == 0;
    EXPECT_EQ(zeros, 2);
    // Only a constant remains, so there are no roots.
    EXPECT_EQ(solve(std::vector<C>{0, 0, C(0, 1)}, workspace).degree, 0);
    const Solved bad = solve(std::vector<C>{1, C(0, std::numeric_limits<double>::quiet_NaN()), 1}, workspace);
    // A NaN in one part of one coefficient spoils the whole row, yet the degree is still reported
    // and each root is NaN with an infinite radius.
    ASSERT_EQ(bad.degree, 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(std::isnan(bad.roots[k].real()));
        EXPECT_EQ(bad.radii[k], HUGE_VAL);
    }
    // A stop request ends the row; the workspace serves the next one.
    std::mt19937_64 generator(3);
    std::normal_distribution<double> normal;
    std::vector<C> long_row(201);
    for (C& v : long_row) v = C(normal(generator), normal(generator));
    int asked = 0;
    // Says stop from the fifth query on. The lambda captures nothing and reaches the counter
    // through the pointer, so `asked` must outlive the call.
    const Interrupt interrupt{[](void* count) { return ++*static_cast<int*>(count) >= 5; }, &asked};
    std::vector<C> out(200);
    std::vector<double> radii(200);
    // Called directly because solve passes no interrupt.
    EXPECT_THROW(all_roots(long_row.data(), 201, out.data(), radii.data(), workspace, &interrupt),
                 Interrupt::Interrupted);
    EXPECT_EQ(solve(long_row, workspace).degree, 200);
}

}  // namespace
