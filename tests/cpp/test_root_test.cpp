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

TEST_F(RootTest, ResidualEqualToTheBoundPasses) {
    // For x at z the residual is z itself and the bound tol^2: z = tol sits exactly on it.
    struct Case { Complex z; bool accepted; };
    const Case cases[] = {
        {Complex(tol, 0), true},
        {Complex(0, tol), true},
        {Complex(std::nextafter(tol, 1.0L), 0), false},
    };
    for (const Case& c : cases) {
        OwnedPolynomial p({1, 0});
        Complex z = c.z;
        EXPECT_EQ(solver->try_root(&p.poly, &z, false, tol), c.accepted) << c.z;
    }
}

TEST_F(RootTest, InfiniteBoundAcceptsAnyFiniteResidual) {
    OwnedPolynomial p({1, 0, 1});
    Complex z(1e200L, 0);  // the bound 4(1 + 10^400) overflows a double
    EXPECT_TRUE(solver->try_root(&p.poly, &z, false, tol));
    EXPECT_EQ(p.poly.degree, 1);
}

}  // namespace
