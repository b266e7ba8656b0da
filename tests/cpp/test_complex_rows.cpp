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

// PolySolver::value_at, the reference the batch evaluation must match bit for bit, of one complex row.
C value_at(const std::vector<C>& row, C z) {
    PolySolver solver(static_cast<int>(row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) solver.poly.coeffs[i] = Complex(row[i].real(), row[i].imag());
    const Complex value = solver.value_at(Complex(z.real(), z.imag()));
    return {static_cast<double>(value.real()), static_cast<double>(value.imag())};
}

TEST(ComplexRows, ComplexRowsGiveValueAtsBitsWhereInfinitiesNeedTheProductsRecovery) {
    // Parts that make products NaN in both parts (inf times 0 on both sides), which only the runtime's
    // recovery turns into infinities; overflow on the way; signed zeros; subnormals; NaN.
    const double nan = std::nan("");
    const std::vector<double> parts = {0.0, -0.0, 1.0, -2.5, 3e-310, 1e300, -1e200, kInf, -kInf, nan};
    std::mt19937_64 generator(5);
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    std::normal_distribution<double> normal;
    const int columns = 6;
    std::vector<C> coefficients, points;
    for (int r = 0; r < 4000; ++r) {
        const bool special = r % 2 == 0;  // every other row random and finite: the common case
        for (int c = 0; c < columns; ++c) {
            coefficients.push_back(special ? C(parts[pick(generator)], parts[pick(generator)])
                                           : C(normal(generator), normal(generator)));
        }
        points.push_back(special ? C(parts[pick(generator)], parts[pick(generator)])
                                 : C(normal(generator), normal(generator)));
    }
    const std::int64_t rows = static_cast<std::int64_t>(points.size());
    std::vector<C> values(rows);
    ASSERT_TRUE(
        batch::evaluate_complex_rows(coefficients.data(), rows, columns, points.data(), values.data(), 2, kNeverStop));
    int recovered = 0;  // values whose parts are not both NaN though the plain products would give NaN
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::vector<C> row(coefficients.begin() + r * columns, coefficients.begin() + (r + 1) * columns);
        const C expected = value_at(row, points[r]);
        EXPECT_TRUE(same_bits_double(values[r].real(), expected.real()) &&
                    same_bits_double(values[r].imag(), expected.imag()))
            << "row " << r << " at " << points[r] << ": " << values[r] << " vs " << expected;
        recovered += std::isinf(expected.real()) || std::isinf(expected.imag());
    }
    EXPECT_GT(recovered, 100);  // the special rows do reach infinities
    // One polynomial at many points takes the same path.
    const std::vector<C> row(coefficients.begin(), coefficients.begin() + columns);
    std::vector<C> at_points(rows);
    ASSERT_TRUE(
        batch::evaluate_complex_points(row.data(), columns, points.data(), rows, at_points.data(), 3, kNeverStop));
    for (std::int64_t r = 0; r < rows; ++r) {
        const C expected = value_at(row, points[r]);
        EXPECT_TRUE(same_bits_double(at_points[r].real(), expected.real()) &&
                    same_bits_double(at_points[r].imag(), expected.imag()))
            << "at " << points[r];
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
