// search_root: the secant search from -1 and e^(i*pi/(n+1)).
#include <cmath>
#include <limits>

#include "support.hpp"

namespace {

class Search : public ::testing::Test {
protected:
    std::unique_ptr<PolySolver> solver = solver_of({});
    const long double tol = solve_tolerance();
    const Complex untouched{123, 456};
};

TEST_F(Search, DegreeZeroFindsNothing) {
    OwnedPolynomial p({1});
    Complex root = untouched;
    EXPECT_FALSE(solver->search_root(&p.poly, &root, tol));
    EXPECT_SAME(root, untouched);
}

TEST_F(Search, LinearNeedsNoIteration) {
    OwnedPolynomial p({1, Complex(3, -2)});
    Complex root = untouched;
    EXPECT_TRUE(solver->search_root(&p.poly, &root, tol));
    EXPECT_SAME(root, Complex(-3, 2));
}

TEST_F(Search, RootAtMinusOneIsFoundBeforeAnyStep) {
    OwnedPolynomial p({1, 0, -1});
    Complex root = untouched;
    EXPECT_TRUE(solver->search_root(&p.poly, &root, tol));
    EXPECT_SAME(root, Complex(-1, 0));
}

TEST_F(Search, ConvergesOnAQuadratic) {
    OwnedPolynomial p({1, -3, 2});
    Complex root = untouched;
    ASSERT_TRUE(solver->search_root(&p.poly, &root, tol));
    const long double distance = std::min(std::abs(root - Complex(1, 0)), std::abs(root - Complex(2, 0)));
    EXPECT_LT(distance, 1e-12L);
}

// (x + 1)(x - x1) takes the same value at both starting points: the search gives up at once,
// although -1 is a root.
TEST_F(Search, EqualStartingValuesGiveUpAtOnce) {
    for (int degree : {2, 3, 5, 7}) {
        const double theta = 3.141592653589793 / (degree + 1);
        const Complex x1(std::cos(theta), std::sin(theta));
        // (x + 1)(x - x1) x^(degree - 2)
        std::vector<Complex> coefficients(degree + 1, Complex(0, 0));
        coefficients[0] = 1;
        coefficients[1] = Complex(1, 0) - x1;
        coefficients[2] = -x1;
        OwnedPolynomial p(coefficients);
        Complex root = untouched;
        EXPECT_FALSE(solver->search_root(&p.poly, &root, tol)) << "degree " << degree;
        EXPECT_SAME(root, untouched);
    }
}

TEST_F(Search, NonFiniteCoefficientsEndWithFalse) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    const std::vector<std::vector<Complex>> cases = {
        {1, nan, 1},
        {1, 0, 0, 0, 0, nan},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, nan},
        {1, inf, 1},
        {1, 0, -inf, 0, 0, 1},
    };
    for (const auto& coefficients : cases) {
        OwnedPolynomial p(coefficients);
        Complex root = untouched;
        EXPECT_FALSE(solver->search_root(&p.poly, &root, tol)) << "degree " << p.poly.degree;
        EXPECT_SAME(root, untouched);
    }
}

}  // namespace
