// The batch form of all_roots over the row driver (batch/root_rows.hpp): each row gives the bits of the row
// solved alone and then NaN, on any number of threads (the thread-sanitizer run exercises these on up to
// 256), and a stop request ends the run inside a long row.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "root_rows.hpp"
#include "roots_support.hpp"

namespace {

const batch::StopCheck kNeverStop = [] { return false; };

struct Batch {
    std::vector<std::complex<double>> roots;
    std::vector<double> radii;
};

Batch solve(const std::vector<double>& coefficients, std::int64_t rows, int columns, std::int64_t threads) {
    Batch out{std::vector<std::complex<double>>(rows * (columns - 1)), std::vector<double>(rows * (columns - 1))};
    EXPECT_TRUE(
        batch::root_rows(coefficients.data(), rows, columns, threads, out.roots.data(), out.radii.data(), kNeverStop));
    return out;
}

bool same_bits(const Batch& a, const Batch& b) {
    return a.roots.size() == b.roots.size() &&
           std::memcmp(a.roots.data(), b.roots.data(), a.roots.size() * sizeof a.roots[0]) == 0 &&
           std::memcmp(a.radii.data(), b.radii.data(), a.radii.size() * sizeof a.radii[0]) == 0;
}

// Rows of degree 0 to columns - 1, left-padded with zeros, of mixed scale, some with exact-zero trailing
// coefficients and some multiple roots: mixed cost, so that the threads' chunks interleave.
std::vector<double> mixed_rows(std::int64_t rows, int columns, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> normal;
    std::vector<double> coefficients(rows * columns, 0.0);
    for (std::int64_t i = 0; i < rows; ++i) {
        double* row = coefficients.data() + i * columns;
        const int degree = static_cast<int>(i % columns);
        for (int k = columns - 1 - degree; k < columns; ++k)
            row[k] = normal(generator) * std::pow(10.0, 30 * normal(generator));
        if (i % 5 == 0 && degree > 0) row[columns - 1] = 0;
        if (i % 7 == 0 && degree >= 4) {  // (x - 1)^4 at the top
            const double binomial[] = {1, -4, 6, -4, 1};
            for (int k = 0; k < 5; ++k) row[columns - 1 - degree + k] = binomial[k];
            for (int k = columns - degree + 4; k < columns; ++k) row[k] = 0;
        }
    }
    return coefficients;
}

TEST(RootRows, EachRowGivesItsBitsAloneThenNan) {
    const int columns = 9;
    const std::int64_t rows = 200;
    const std::vector<double> coefficients = mixed_rows(rows, columns, 3);
    for (std::int64_t threads : {1, 3}) {
        const Batch batch = solve(coefficients, rows, columns, threads);
        for (std::int64_t i = 0; i < rows; ++i) {
            const std::vector<double> row(coefficients.begin() + i * columns, coefficients.begin() + (i + 1) * columns);
            const Solved alone = solve_row(row);
            for (int k = 0; k < columns - 1; ++k) {
                const std::complex<double> z = batch.roots[i * (columns - 1) + k];
                const double r = batch.radii[i * (columns - 1) + k];
                if (k < alone.degree) {
                    EXPECT_EQ(std::memcmp(&z, &alone.roots[k], sizeof z), 0) << "row " << i << ", root " << k;
                    EXPECT_EQ(std::memcmp(&r, &alone.radii[k], sizeof r), 0) << "row " << i << ", root " << k;
                } else {
                    EXPECT_TRUE(std::isnan(z.real()) && std::isnan(z.imag()) && std::isnan(r)) << "row " << i;
                }
            }
        }
    }
}

TEST(RootRows, EveryThreadCountGivesTheBitsOfOneThread) {
    const int columns = 25;
    const std::int64_t rows = 1500;
    const std::vector<double> coefficients = mixed_rows(rows, columns, 14);
    const Batch one = solve(coefficients, rows, columns, 1);
    for (std::int64_t threads : {2, 3, 8, 64, 256})
        EXPECT_TRUE(same_bits(solve(coefficients, rows, columns, threads), one)) << threads;
}

// Degree 3000 takes seconds; told to stop, the run ends inside the row, on the calling thread and on helpers.
TEST(RootRows, AStopRequestEndsALongRowMidway) {
    std::mt19937_64 generator(9);
    std::normal_distribution<double> normal;
    const int columns = 3001;
    for (std::int64_t rows : {1, 3}) {
        std::vector<double> coefficients(rows * columns);
        for (double& c : coefficients) c = normal(generator);
        std::vector<std::complex<double>> roots(rows * (columns - 1));
        std::vector<double> radii(rows * (columns - 1));
        int asked = 0;
        EXPECT_FALSE(batch::root_rows(coefficients.data(), rows, columns, rows, roots.data(), radii.data(),
                                      [&] { return ++asked == 2; }));
        EXPECT_EQ(asked, 2);
    }
}

}  // namespace
