// try_root: the residual test, the Newton polish and the deflation on success.
#include <cmath>
#include <limits>

#include "support.hpp"

namespace {

class RootTest : public ::testing::Test {
protected:
    std::unique_ptr<PolySolver> solver = solver_of({});
    const long double tol = solve_tolerance();
};

TEST_F(RootTest, DegreeZeroIsRefusedUntouched) {
    OwnedPolynomial p({Complex(3, 1)});
    Complex z(2, 2);
    EXPECT_FALSE(solver->try_root(&p.poly, &z, true, tol));
    EXPECT_EQ(p.poly.degree, 0);
    EXPECT_SAME(p[0], Complex(3, 1));
    EXPECT_SAME(z, Complex(2, 2));
}

TEST_F(RootTest, MonicLinearPassesInOnePassEvenWithPolish) {
    OwnedPolynomial p({1, Complex(-0.75L, 0.5L)});
    Complex z(0.75L, -0.5L);
    EXPECT_TRUE(solver->try_root(&p.poly, &z, true, tol));
    EXPECT_SAME(z, Complex(0.75L, -0.5L));
    EXPECT_EQ(p.poly.degree, 0);
    EXPECT_SAME(p[0], Complex(1, 0));
    EXPECT_SAME(p[1], Complex(-0.75L, 0.5L));  // the old constant stays behind
}

TEST_F(RootTest, AcceptedRootIsDividedOut) {
    OwnedPolynomial p({1, -3, 2});
    Complex z(2, 0);
    EXPECT_TRUE(solver->try_root(&p.poly, &z, true, tol));
    EXPECT_EQ(p.poly.degree, 1);
    EXPECT_SAME(p[0], Complex(1, 0));
    EXPECT_SAME(p[1], Complex(-1, 0));
    EXPECT_SAME(p[2], Complex(2, 0));
}

// Near a triple root the residual is smaller than the squared derivative is large; no step is taken.
TEST_F(RootTest, FailedGuardMakesPolishChangeNothing) {
    OwnedPolynomial plain({1, 0, 0, 0});
    OwnedPolynomial polished({1, 0, 0, 0});
    Complex z_plain(1e-6L, 0), z_polished(1e-6L, 0);
    EXPECT_TRUE(solver->try_root(&plain.poly, &z_plain, false, tol));
    EXPECT_TRUE(solver->try_root(&polished.poly, &z_polished, true, tol));
    EXPECT_SAME(z_polished, z_plain);
    EXPECT_EQ(polished.poly.degree, plain.poly.degree);
    for (int i = 0; i < 4; ++i) EXPECT_SAME(polished[i], plain[i]);
}

TEST_F(RootTest, PolishTakesNewtonStepsTowardTheRoot) {
    OwnedPolynomial p({1, 0, -2});
    Complex z(1.4142135623730951L, 0);  // sqrt(2) to double precision
    EXPECT_TRUE(solver->try_root(&p.poly, &z, true, tol));
    EXPECT_LT(std::fabs(z.real() - 1.41421356237309504880L), 1e-18L);
}

// At the double root of (x - 1)^2 every Newton step halves the distance, exactly: from 1 + 2^-25 the four
// corrections of passes 1 to 4 lead to 1 + 2^-29, which pass 5 tests and divides out (its own correction is
// dropped).
TEST_F(RootTest, PolishAppliesFourCorrectionsAndDividesByTheLastPoint) {
    OwnedPolynomial p({1, -2, 1});
    Complex z(1 + std::ldexp(1.0L, -25), 0);
    EXPECT_TRUE(solver->try_root(&p.poly, &z, true, tol));
    EXPECT_SAME(z, Complex(1 + std::ldexp(1.0L, -29), 0));
    EXPECT_EQ(p.poly.degree, 1);
    EXPECT_SAME(p[1], Complex(-1 + std::ldexp(1.0L, -29), 0));
}

// (x - 1)^3 + 4 from 3 with a tolerance as wide as 0.5: passes 1 and 2 accept 3 and 2, Newton then jumps to
// 1/3, where the residual fails. The candidate keeps both corrections; the polynomial is left alone.
TEST_F(RootTest, RejectionInALaterPassKeepsTheCorrectionsAndThePolynomial) {
    OwnedPolynomial p({1, -3, 3, 3});
    Complex z(3, 0);
    EXPECT_FALSE(solver->try_root(&p.poly, &z, true, 0.5L));
    EXPECT_SAME(z, Complex(2, 0) + Complex(5, 0) / Complex(-3, 0));
    EXPECT_EQ(p.poly.degree, 3);
    const Complex original[] = {1, -3, 3, 3};
    for (int i = 0; i < 4; ++i) EXPECT_SAME(p[i], original[i]);
}

// Residuals exactly on the bound tol^2 n^2 (1 + |z|^2)^(n-1) pass; one unit above, they fail.
// x at z has the residual z and the bound tol^2. (2tol + 2tol i) x^2 + x - 1 at 1 has the residual
// 2tol + 2tol i, whose squared modulus 8 tol^2 is the bound of degree 2 at |z| = 1 (n^2 = 4 times 2^1).
TEST_F(RootTest, ResidualEqualToTheBoundPasses) {
    const long double two_tol = 2 * tol;
    const long double above_two_tol = std::nextafter(two_tol, 1.0L);
    struct Case {
        std::vector<Complex> coefficients;
        Complex z;
        bool accepted;
    };
    const Case cases[] = {
        {{1, 0}, Complex(tol, 0), true},
        {{1, 0}, Complex(0, tol), true},
        {{1, 0}, Complex(std::nextafter(tol, 1.0L), 0), false},
        {{Complex(two_tol, two_tol), 1, -1}, Complex(1, 0), true},
        {{Complex(two_tol, above_two_tol), 1, -1}, Complex(1, 0), false},
    };
    for (const Case& c : cases) {
        OwnedPolynomial p(c.coefficients);
        Complex z = c.z;
        EXPECT_EQ(solver->try_root(&p.poly, &z, false, tol), c.accepted) << c.coefficients[0] << " at " << c.z;
    }
}

// n^2 for n = 46341 is beyond 32 bits: x^46341 at 0 has the residual 0 and the bound n^2, and passes.
TEST_F(RootTest, DegreeWhoseSquareExceeds32Bits) {
    std::vector<Complex> coefficients(46342, Complex(0, 0));
    coefficients[0] = 1;
    OwnedPolynomial p(coefficients);
    Complex z(0, 0);
    EXPECT_TRUE(solver->try_root(&p.poly, &z, false, tol));
    EXPECT_EQ(p.poly.degree, 46340);
}

// The bound n^2 (1 + |z|^2)^(n-1) at z = 1 is n^2 2^(n-1): a double holds it up to degree 1005, not from 1006 on.
// On both sides a residual twice the bound's square root fails and half of it passes, so an overflowed double
// never lets a residual through. x^n + c at 1 has the residual 1 + c.
TEST_F(RootTest, BoundBeyondADoubleIsComparedInExtendedPrecision) {
    struct Case {
        int degree;
        long double residual_scale;
        bool accepted;
    };
    const Case cases[] = {{1005, 2, false}, {1005, 0.5L, true}, {1006, 2, false}, {1006, 0.5L, true}};
    for (const Case& c : cases) {
        const long double wide_bound = std::pow(2.0L, c.degree - 1) * (static_cast<long double>(c.degree) * c.degree);
        ASSERT_EQ(std::isinf(static_cast<double>(wide_bound)), c.degree == 1006);
        std::vector<Complex> coefficients(c.degree + 1, Complex(0, 0));
        coefficients[0] = 1;
        coefficients[c.degree] = c.residual_scale * std::sqrt((tol * tol) * wide_bound) - 1;
        OwnedPolynomial p(coefficients);
        Complex z(1, 0);
        EXPECT_EQ(solver->try_root(&p.poly, &z, false, tol), c.accepted) << c.degree << " x" << c.residual_scale;
    }
}

// Where even the extended bound overflows (|z|^4 at 2^4500 is beyond long double), only an infinite residual
// fails: 2^-10000 x^3 (2^3500) passes, 2^-10000 x^3 + inf does not.
TEST_F(RootTest, BoundBeyondExtendedPrecisionRejectsOnlyAnInfiniteResidual) {
    const long double inf = std::numeric_limits<long double>::infinity();
    struct Case {
        long double constant;
        bool accepted;
    };
    for (const Case& c : {Case{0, true}, Case{inf, false}}) {
        OwnedPolynomial p({std::ldexp(1.0L, -10000), 0, 0, c.constant});
        Complex z(std::ldexp(1.0L, 4500), 0);
        EXPECT_EQ(solver->try_root(&p.poly, &z, false, tol), c.accepted) << c.constant;
    }
}

}  // namespace
