// Normalisation, evaluation, deflation and the extended complex arithmetic they stand on.
#include <limits>
#include <random>

#include "support.hpp"

namespace {

// Checks the solver's arithmetic one operation at a time, mostly on small polynomials that can be
// worked out by hand. normalize and divide write into the OwnedPolynomial's storage, so the tests
// read results back from there, along with entries that must stay untouched. Comparing with
// EXPECT_SAME makes the sign of a zero part of the expected value.
const long double kInf = std::numeric_limits<long double>::infinity();

class Arithmetic : public ::testing::Test {
protected:
    std::unique_ptr<PolySolver> solver = solver_of({});
};

TEST_F(Arithmetic, NormalizeDividesThroughByTheLeadingCoefficient) {
    OwnedPolynomial p({2, -6, 4});
    solver->normalize(&p.poly);
    EXPECT_SAME(p[0], Complex(1, 0));
    EXPECT_SAME(p[1], Complex(-3, 0));
    EXPECT_SAME(p[2], Complex(2, 0));

    OwnedPolynomial constant({Complex(-7, 3)});
    solver->normalize(&constant.poly);
    EXPECT_SAME(constant[0], Complex(1, 0));

    // Neither 0.1 nor 0.3 is exact in binary, so any rounding added while dividing by 1 would
    // show.
    OwnedPolynomial monic({1, 0.1L, -0.3L});
    solver->normalize(&monic.poly);
    EXPECT_SAME(monic[1], Complex(0.1L, 0));
    EXPECT_SAME(monic[2], Complex(-0.3L, 0));
}

TEST_F(Arithmetic, NormalizeStartsAtTheOffset) {
    OwnedPolynomial p({Complex(9, 9), 4, 2, -8}, 1);  // 4x^2 + 2x - 8 after one unused entry
    solver->normalize(&p.poly);
    // The entry before the offset is neither the divisor nor divided; the leading coefficient here
    // is 4.
    EXPECT_SAME(p[0], Complex(9, 9));
    EXPECT_SAME(p[1], Complex(1, 0));
    EXPECT_SAME(p[2], Complex(0.5L, 0));
    EXPECT_SAME(p[3], Complex(-2, 0));
}

TEST_F(Arithmetic, ApplyPolySumsPowerTerms) {
    OwnedPolynomial p({1, -3, 2});
    EXPECT_SAME(PolySolver::apply_poly(&p.poly, Complex(1.5L, 0)), Complex(-0.25L, 0));
    EXPECT_SAME(PolySolver::apply_poly(&p.poly, Complex(0, 0)), Complex(2, 0));
    OwnedPolynomial constant({Complex(5, -1)});
    EXPECT_SAME(PolySolver::apply_poly(&constant.poly, Complex(1e300L, 7)), Complex(5, -1));
}

// The evaluation keeps a running power; it must give the bits of rebuilding z^i from 1 on every step.
TEST_F(Arithmetic, ApplyPolyMatchesPowersRebuiltFromOne) {
    std::mt19937_64 random(20261222);
    std::normal_distribution<long double> normal;
    for (int trial = 0; trial < 200; ++trial) {
        // Since 25 is odd, each degree from 0 to 24 meets both kinds of coefficients: trial 3 is
        // complex and trial 28 real, both of degree 3.
        const int degree = trial % 25;
        std::vector<Complex> coefficients;
        for (int i = 0; i <= degree; ++i) coefficients.emplace_back(normal(random), trial % 2 ? normal(random) : 0);
        OwnedPolynomial p(coefficients);
        const Complex z(normal(random) * 2, normal(random) * 2);

        // Terms are added from the constant upwards, because another order could round
        // differently; coefficients[degree - i] belongs to z^i.
        Complex expected = coefficients[degree];
        for (int i = 1; i <= degree; ++i) {
            Complex power(1, 0);
            for (int k = 0; k < i; ++k) power = power * z;
            expected += power * coefficients[degree - i];
        }
        EXPECT_SAME(PolySolver::apply_poly(&p.poly, z), expected);
    }
}

TEST_F(Arithmetic, DivideDeflatesInPlaceAndKeepsTheRemainderBehind) {
    OwnedPolynomial p({1, -3, 2});
    Complex remainder(42, 42);
    EXPECT_EQ(solver->divide(&p.poly, Complex(1, 0), &remainder), 1);
    EXPECT_EQ(p.poly.degree, 1);
    EXPECT_EQ(p.poly.offset, 0);
    // Synthetic division at 1 carries 1, then -3 + 1 = -2, then 2 - 2 = 0, the remainder.
    EXPECT_SAME(p[0], Complex(1, 0));
    EXPECT_SAME(p[1], Complex(-2, 0));
    EXPECT_SAME(p[2], Complex(0, 0));
    EXPECT_SAME(remainder, Complex(0, 0));

    OwnedPolynomial q({Complex(5, 5), 1, -3, 2}, 1);
    EXPECT_EQ(solver->divide(&q.poly, Complex(3, 0), &remainder), 1);
    EXPECT_EQ(q.poly.offset, 1);
    EXPECT_SAME(q[1], Complex(1, 0));
    EXPECT_SAME(q[2], Complex(0, 0));
    // The remainder is the polynomial's value at the divisor's root: 9 - 9 + 2 = 2.
    EXPECT_SAME(remainder, Complex(2, 0));
    EXPECT_SAME(q[0], Complex(5, 5));
}

TEST_F(Arithmetic, SolveLinReadsOnlyTheConstantOfALinearPolynomial) {
    Complex root(7, 7);
    OwnedPolynomial linear({1, 2.5L});
    EXPECT_TRUE(solver->solve_lin(&linear.poly, &root));
    // Negating the constant also flips the sign of its zero imaginary part.
    EXPECT_SAME(root, Complex(-2.5L, -0.0L));

    OwnedPolynomial not_monic({2, 4});
    EXPECT_TRUE(solver->solve_lin(&not_monic.poly, &root));
    // 2x + 4 has the root -2, but the leading 2 is ignored, so callers must normalize first.
    EXPECT_SAME(root.real(), -4.0L);

    OwnedPolynomial quadratic({1, 0, 1});
    root = Complex(7, 7);
    EXPECT_FALSE(solver->solve_lin(&quadratic.poly, &root));
    EXPECT_SAME(root, Complex(7, 7));
}

TEST_F(Arithmetic, AbsDKeepsNegativeZeroAndNan) {
    EXPECT_SAME(PolySolver::abs_d(-3.0L), 3.0L);
    EXPECT_SAME(PolySolver::abs_d(3.0L), 3.0L);
    // std::fabs would give +0.0 here, so it cannot replace abs_d without changing bits.
    EXPECT_SAME(PolySolver::abs_d(-0.0L), -0.0L);
    EXPECT_TRUE(std::isnan(PolySolver::abs_d(std::numeric_limits<long double>::quiet_NaN())));
}

// The solver relies on Annex G: infinities stay infinite through products and quotients.
TEST(ExtendedComplex, InfinitiesSurviveProductsAndQuotients) {
    const Complex finite(2, -3);
    // The textbook formula would turn (inf + inf i) * (1 + 0i) into NaN in both parts, through inf
    // * 0.
    const Complex cases[] = {
        Complex(kInf, 0) * finite, finite * Complex(0, kInf),     Complex(kInf, kInf) * Complex(1, 0),
        Complex(kInf, 1) / finite, Complex(1, 1) / Complex(0, 0), Complex(-4, 0) / Complex(0, 0),
    };
    for (const Complex& c : cases) {
        EXPECT_TRUE(std::isinf(c.real()) || std::isinf(c.imag())) << c;
    }
    EXPECT_SAME(finite / Complex(kInf, 0), Complex(0, -0.0L));
}

TEST(ExtendedComplex, SolveToleranceIsFifteenDivisionsByTen) {
    EXPECT_SAME(solve_tolerance(), 0x901D7CF73AB0ACD8p-113L);
    // Each division rounds, so the result differs from the literal 1e-15L and must not be replaced
    // by it.
    EXPECT_NE(solve_tolerance(), 1e-15L);
}

TEST(ExtendedComplex, NormIsTheSumOfSquares) {
    EXPECT_SAME(norm_sq(Complex(3, -4)), 25.0L);
    // 1e3000 fits a long double, but its square, 1e6000, overflows to infinity.
    EXPECT_SAME(norm_sq(Complex(1e3000L, 0)), kInf);
}

}  // namespace
