// Complex evaluation over rows: the real evaluation's bits where the imaginary parts are zero, exact values
// where no operation rounds, and the same leading-zero reading as PolySolver::at.
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "complex_rows.hpp"
#include "support.hpp"

namespace {

using C = std::complex<double>;

const batch::StopCheck kNeverStop = [] { return false; };
const double kInf = std::numeric_limits<double>::infinity();

bool same_bits_double(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// Real rows of every kind that makes at's arithmetic special: leading zeros, a zero row, overflow on the way,
// cancellation beyond double's range, and random magnitudes.
std::vector<double> real_rows(int columns, int random_rows) {
    std::vector<double> rows = {
        0,     0,      1, -3, 2,  // padded quadratic
        0,     0,      0, 0,  0,  // no term
        0,     0,      1, 1,  1,  // leading zeros, so 0 * inf never forms at huge points
        1,     -1e200, 0, 0,  0,  // terms that cancel beyond double's range at 1e200
        1e300, 1e300,  1, 0,  -1, -0.0, 2, -0.0, 5, -0.0,
    };
    std::mt19937_64 generator(7);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> exponent(-30, 30), zeros(0, columns - 1);
    for (int r = 0; r < random_rows; ++r) {
        const int leading_zeros = zeros(generator) / 2;
        for (int c = 0; c < columns; ++c) {
            rows.push_back(c < leading_zeros ? 0.0 : normal(generator) * std::pow(10.0, exponent(generator)));
        }
    }
    return rows;
}

TEST(ComplexRows, ZeroImaginaryPartsGiveTheRealEvaluationsBits) {
    const int columns = 5;
    const std::vector<double> real = real_rows(columns, 200);
    const std::int64_t rows = real.size() / columns;
    const std::vector<double> points = {1.5, -2.0, 1e200, -1e300, 0.0, -0.0, 3e-310, kInf, -kInf, std::nan("")};
    std::vector<C> coefficients(real.begin(), real.end());  // imaginary parts +0
    std::vector<double> x(rows);
    for (std::int64_t i = 0; i < rows; ++i) x[i] = points[i % points.size()];
    std::vector<C> complex_x(x.begin(), x.end());
    std::vector<C> values(rows);
    ASSERT_TRUE(batch::evaluate_complex_rows(coefficients.data(), rows, columns, complex_x.data(), values.data(), 3,
                                             kNeverStop));
    for (std::int64_t i = 0; i < rows; ++i) {
        const double expected = PolySolver(real.data() + i * columns, columns).at(x[i]);
        EXPECT_TRUE(same_bits_double(values[i].real(), expected))
            << "row " << i << ": " << values[i] << " vs " << expected;
    }
    for (std::int64_t row = 0; row < rows; row += 17) {
        std::vector<C> at_points(points.size());
        const std::vector<C> complex_points(points.begin(), points.end());
        ASSERT_TRUE(batch::evaluate_complex_points(coefficients.data() + row * columns, columns, complex_points.data(),
                                                   points.size(), at_points.data(), 2, kNeverStop));
        PolySolver solver(real.data() + row * columns, columns);
        for (std::size_t k = 0; k < points.size(); ++k) {
            EXPECT_TRUE(same_bits_double(at_points[k].real(), solver.at(points[k])))
                << "row " << row << " at " << points[k];
        }
    }
}

// Coefficients from roots: every product of small Gaussian integers is exact in double.
std::vector<C> from_roots(const std::vector<C>& roots) {
    std::vector<C> coefficients = {1.0};
    for (C root : roots) {
        coefficients.push_back(0.0);
        for (std::size_t i = coefficients.size() - 1; i > 0; --i) coefficients[i] -= root * coefficients[i - 1];
    }
    return coefficients;
}

TEST(ComplexRows, GaussianIntegerPolynomialsAtGaussianIntegersAreExact) {
    const C i(0.0, 1.0);
    const std::vector<std::vector<C>> roots_of = {{i, i, i, 2.0 + i},
                                                  {1.0 - 2.0 * i, -3.0, 4.0 * i, 4.0 * i, -1.0 - i}};
    const std::vector<C> points = {0.0, i, 2.0 + i, -3.0 + 5.0 * i, 7.0 - 2.0 * i, -1.0 - i};
    for (const auto& roots : roots_of) {
        const std::vector<C> coefficients = from_roots(roots);
        std::vector<C> values(points.size());
        ASSERT_TRUE(batch::evaluate_complex_points(coefficients.data(), coefficients.size(), points.data(),
                                                   points.size(), values.data(), 1, kNeverStop));
        for (std::size_t k = 0; k < points.size(); ++k) {
            C expected = 1.0;
            for (C root : roots) expected *= points[k] - root;
            EXPECT_EQ(values[k], expected) << "at " << points[k];
        }
    }
}

TEST(ComplexRows, LeadingZerosAreNoTermsAndEveryThreadCountGivesTheSameBits) {
    // 0 x^3 + 0 x^2 + x + i at 1e300 (1 + i): the power x^3 overflows, but no zero multiplies it.
    const std::vector<C> row = {0.0, 0.0, 1.0, C(0.0, 1.0)};
    const C x(1e300, 1e300);
    C value;
    ASSERT_TRUE(batch::evaluate_complex_rows(row.data(), 1, row.size(), &x, &value, 1, kNeverStop));
    EXPECT_EQ(value, C(1e300, 1e300));

    std::mt19937_64 generator(3);
    std::normal_distribution<double> normal;
    const int columns = 9;
    const std::int64_t rows = 1000;
    std::vector<C> coefficients(rows * columns), points(rows);
    for (C& c : coefficients) c = C(normal(generator), normal(generator));
    for (C& p : points) p = C(normal(generator), normal(generator));
    std::vector<C> one(rows), several(rows);
    ASSERT_TRUE(
        batch::evaluate_complex_rows(coefficients.data(), rows, columns, points.data(), one.data(), 1, kNeverStop));
    ASSERT_TRUE(
        batch::evaluate_complex_rows(coefficients.data(), rows, columns, points.data(), several.data(), 7, kNeverStop));
    for (std::int64_t r = 0; r < rows; ++r) {
        EXPECT_TRUE(same_bits_double(one[r].real(), several[r].real()) &&
                    same_bits_double(one[r].imag(), several[r].imag()));
    }
}

}  // namespace
