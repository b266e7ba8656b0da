// search_root: the secant search from -1 and e^(i*pi/(n+1)), and every way it ends.
#include <cmath>
#include <limits>

#include "support.hpp"

namespace {

class Search : public ::testing::Test {
protected:
    std::unique_ptr<PolySolver> solver = solver_of({});
    const long double tol = solve_tolerance();
    const Complex untouched{123, 456};

    // The result of one search, with root left at `untouched` when it fails.
    std::pair<bool, Complex> search(const Polynomial& p) {
        Complex root = untouched;
        const bool found = solver->search_root(&p, &root, tol);
        if (!found) EXPECT_SAME(root, untouched);
        return {found, root};
    }
};

// The second starting point, as the search makes it: e^(i*theta) in double precision, widened.
Complex second_start(int degree) {
    const double theta = 3.141592653589793 / static_cast<double>(degree + 1);
    const std::complex<double> x1 = std::exp(std::complex<double>(0.0, theta));
    return Complex(x1.real(), x1.imag());
}

// |P(x1) - P(-1)|, the difference of the starting values that the early give-up raises to a power, as the
// double it is compared as.
double starting_difference(const Polynomial& p) {
    const Complex f0 = PolySolver::apply_poly(&p, Complex(-1, 0));
    const Complex f1 = PolySolver::apply_poly(&p, second_start(p.degree));
    return static_cast<double>(std::abs(f1 - f0));
}

// a x^n - a (-1)^n: exactly 0 at -1, so a search that is not given up at once accepts -1 on its first test.
// The scale a is chosen so that the starting difference is exactly `difference`.
OwnedPolynomial zero_at_minus_one_with_difference(int degree, double difference) {
    OwnedPolynomial p(std::vector<Complex>(degree + 1, Complex(0, 0)));
    const auto difference_at = [&](long double a) {
        p.storage[0] = a;
        p.storage[degree] = degree % 2 ? a : -a;
        return starting_difference(p.poly);
    };
    // The difference grows with a; steps of 2^-58 relative are finer than a double's, so one of them hits it.
    const long double first = difference / difference_at(1);
    const auto scale = [&](long k) { return first * (1 + std::ldexp(static_cast<long double>(k), -58)); };
    long low = -4096, high = 4096;  // difference_at(scale(low)) < difference <= difference_at(scale(high))
    while (high - low > 1) {
        const long middle = (low + high) / 2;
        (difference_at(scale(middle)) < difference ? low : high) = middle;
    }
    EXPECT_EQ(difference_at(scale(high)), difference) << "no scale hits it at degree " << degree;
    return p;
}

TEST_F(Search, DegreeZeroFindsNothing) {
    OwnedPolynomial p({1});
    EXPECT_FALSE(search(p.poly).first);
}

TEST_F(Search, LinearNeedsNoIteration) {
    OwnedPolynomial p({1, Complex(3, -2)});
    const auto [found, root] = search(p.poly);
    EXPECT_TRUE(found);
    EXPECT_SAME(root, Complex(-3, 2));
}

TEST_F(Search, RootAtMinusOneIsFoundBeforeAnyStep) {
    OwnedPolynomial p({1, 0, -1});
    const auto [found, root] = search(p.poly);
    EXPECT_TRUE(found);
    EXPECT_SAME(root, Complex(-1, 0));
}

// Up to degree 4 the search gives up at once when tol > d^n, from degree 5 on when tol n^2 > d^(n-2), where
// d is the starting difference. Each row puts d on the largest double that gives up and on the next one up,
// which starts and accepts -1 at once. Degree 46341 is the first whose n^2 does not fit in 32 bits.
TEST_F(Search, EarlyGiveUpAtItsBoundaryOnEitherSideOfDegreeFive) {
    for (int degree : {2, 3, 4, 5, 6, 10, 46341}) {
        const bool small = degree <= 4;
        const long double threshold = small ? tol : tol * (static_cast<long double>(degree) * degree);
        const double exponent = small ? degree : degree - 2;
        const auto gives_up = [&](double d) { return threshold > static_cast<long double>(std::pow(d, exponent)); };
        double last_giving_up = static_cast<double>(std::pow(threshold, 1 / static_cast<long double>(exponent)));
        while (!gives_up(last_giving_up)) last_giving_up = std::nextafter(last_giving_up, 0.0);
        while (gives_up(std::nextafter(last_giving_up, 2.0))) last_giving_up = std::nextafter(last_giving_up, 2.0);

        for (bool above : {false, true}) {
            const double difference = above ? std::nextafter(last_giving_up, 2.0) : last_giving_up;
            OwnedPolynomial p = zero_at_minus_one_with_difference(degree, difference);
            const auto [found, root] = search(p.poly);
            EXPECT_EQ(found, above) << "degree " << degree << ", difference " << difference;
            if (above && found) EXPECT_SAME(root, Complex(-1, 0));
        }
    }
}

// (x + 1)(x - x1) takes the same value at both starting points: the search gives up at once,
// although -1 is a root.
TEST_F(Search, EqualStartingValuesGiveUpAtOnce) {
    for (int degree : {2, 3, 5, 7}) {
        const Complex x1 = second_start(degree);
        // (x + 1)(x - x1) x^(degree - 2)
        std::vector<Complex> coefficients(degree + 1, Complex(0, 0));
        coefficients[0] = 1;
        coefficients[1] = Complex(1, 0) - x1;
        coefficients[2] = -x1;
        OwnedPolynomial p(coefficients);
        EXPECT_FALSE(search(p.poly).first) << "degree " << degree;
    }
}

// r x^n + i(x + 1) is exactly r at -1, where the radius is n tol: |f0|^2 equal to the radius squared accepts
// -1 at once; one unit above it does not, and the search goes on to the root near -1 + i r.
TEST_F(Search, AcceptanceAtItsBoundary) {
    for (int degree : {2, 3}) {
        const long double radius = degree * tol;
        for (bool above : {false, true}) {
            std::vector<Complex> coefficients(degree + 1, Complex(0, 0));
            coefficients[0] = above ? std::nextafter(radius, 1.0L) : radius;
            coefficients[degree - 1] = Complex(0, 1);
            coefficients[degree] = Complex(0, 1);
            OwnedPolynomial p(coefficients);
            const auto [found, root] = search(p.poly);
            const bool minus_one = found && same_bits(root, Complex(-1, 0));
            EXPECT_EQ(minus_one, !above) << "degree " << degree << ": " << found << " " << root;
        }
    }
}

// x^2 - x/2 near its root 0: the radius tol n |x0|^(n-1) shrinks with x0, and the floor tol / n is what
// accepts. The point found satisfies only the floor.
TEST_F(Search, RadiusFloorAcceptsNearZero) {
    OwnedPolynomial p({1, -0.5L, 0});
    const auto [found, root] = search(p.poly);
    ASSERT_TRUE(found);
    const long double residual = std::abs(PolySolver::apply_poly(&p.poly, root));
    EXPECT_LT(std::abs(root), 1e-20L);
    EXPECT_GT(residual, tol * 2 * std::abs(root));
    EXPECT_LE(residual, tol / 2);
}

// Wherever the search succeeds, the point satisfies its own test: |P(x0)| <= max(tol n |x0|^(n-1), tol / n),
// for roots small and large (the radius grows with |x0|^(n-1), not |x0|^n).
TEST_F(Search, FoundPointPassesTheAcceptanceTest) {
    const std::vector<std::vector<Complex>> cases = {
        {1, -3, 2}, {1, 0, -1e6}, {1, 0, 0, -8e9}, {1, -1e4, 1}, {1, 0, 1}, {1, 2, 3, 4, 5}, {1, 0, 0, 0, 0, 1e-12},
    };
    for (const auto& coefficients : cases) {
        OwnedPolynomial p(coefficients);
        const int n = p.poly.degree;
        const auto [found, root] = search(p.poly);
        ASSERT_TRUE(found) << "degree " << n << ", constant " << coefficients.back();
        const long double power = std::pow(std::abs(root), static_cast<long double>(n - 1));
        const long double radius = std::max(tol * n * power, tol / n);
        EXPECT_LE(norm_sq(PolySolver::apply_poly(&p.poly, root)), radius * radius) << root;
    }
}

// Which root the search reaches is part of its behaviour: from -1 and the point above the real axis, turning
// each new companion point counter-clockwise.
TEST_F(Search, ReachesTheRootItsStepsLeadTo) {
    struct Case {
        std::vector<Complex> coefficients;
        Complex root;
    };
    const Case cases[] = {
        {{1, 0, 1}, Complex(0, 1)},
        {{1, -3, 2}, Complex(1, 0)},
        {{1, 0, 0, -1}, Complex(1, 0)},
        {{1, 2, 5}, Complex(-1, 2)},
    };
    for (const Case& c : cases) {
        OwnedPolynomial p(c.coefficients);
        const auto [found, root] = search(p.poly);
        EXPECT_TRUE(found);
        EXPECT_LT(std::abs(root - c.root), 1e-15L) << root << " instead of " << c.root;
    }
}

// The stagnation count: every step after which |f0| did not decrease counts, consecutive or not, and the
// (n + 3)-th ends the search. Traced at degree 2: x^2 + x - 0.9 has its fourth such step at step 9 and is
// accepted at step 16; x^2 + 0.03x - 100 has them at steps 1, 6, 8, 10 and 13, and ends at the fifth, one
// step before the root near 9.985 would pass.
TEST_F(Search, StagnationEndsTheSearchAtTheFifthNonDecreasingStepOfDegreeTwo) {
    struct Case {
        std::vector<Complex> coefficients;
        bool found;
        Complex root;
    };
    const Case cases[] = {
        {{1, 1, -0.9L}, true, Complex(-1.5723805294763609898L, 0)},
        {{1, 0.03L, -100}, false, Complex()},
    };
    for (const Case& c : cases) {
        OwnedPolynomial p(c.coefficients);
        const auto [found, root] = search(p.poly);
        EXPECT_EQ(found, c.found) << c.coefficients[1];
        if (c.found && found) EXPECT_LT(std::abs(root - c.root), 1e-15L) << root;
    }
}

// x^3 + 3e5 x^2 - 5e8 x + 6000: at step 6 the two points are so close that their values differ by less
// than tol^(3/2), while neither value is small enough: the search gives up (carrying on would reach the
// root near 1.2e-5).
TEST_F(Search, GivesUpWhenTheTwoValuesBecomeTooClose) {
    OwnedPolynomial p({1, 3e5L, -5e8L, 6000});
    EXPECT_FALSE(search(p.poly).first);
}

TEST_F(Search, NonFiniteCoefficientsEndWithFalse) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    const std::vector<std::vector<Complex>> cases = {
        {1, nan, 1}, {1, 0, 0, 0, 0, nan}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, nan}, {1, inf, 1}, {1, 0, -inf, 0, 0, 1},
    };
    for (const auto& coefficients : cases) {
        OwnedPolynomial p(coefficients);
        EXPECT_FALSE(search(p.poly).first) << "degree " << p.poly.degree;
    }
}

}  // namespace
