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

Batch solve_alone(const std::vector<double>& row, const batch::StopCheck& should_stop = kNeverStop,
                  const RootOptions& options = {}) {
    const int columns = static_cast<int>(row.size());
    Batch out{std::vector<std::complex<double>>(columns - 1), std::vector<double>(columns - 1)};
    EXPECT_TRUE(batch::root_row(row.data(), columns, out.roots.data(), out.radii.data(), should_stop, options));
    return out;
}

// One row on the thread's kept workspace (and on a fresh one beyond kKeptDegree), degrees growing and
// shrinking from call to call: the bits of a batch of that one row.
TEST(RootRow, GivesTheBitsOfABatchOfOneRowWhateverCameBefore) {
    std::mt19937_64 generator(21);
    std::normal_distribution<double> normal;
    for (int degree : {3, 20, 2, batch::kKeptDegree, batch::kKeptDegree + 40, 5, 1, 0}) {
        std::vector<double> row(degree + 2);
        for (double& c : row) c = normal(generator);
        row[0] = 0;  // a leading zero: one padding entry
        const Batch alone = solve_alone(row);
        EXPECT_TRUE(same_bits(alone, solve(row, 1, degree + 2, 1))) << degree;
        std::vector<std::complex<double>> roots_only(degree + 1);
        EXPECT_TRUE(batch::root_row(row.data(), degree + 2, roots_only.data(), nullptr, kNeverStop));
        EXPECT_EQ(std::memcmp(roots_only.data(), alone.roots.data(), roots_only.size() * sizeof roots_only[0]), 0);
    }
}

// A call from inside another on the same thread (a signal handler run by the stop check) must not write over
// the scratch of the solve it interrupts. Mignotte's x^64 - 2 (2^20 x - 1)^2 in the exact mode (two roots
// about 2^-660 apart) spends the higher-precision tier's whole budget, about 70 ms, several times the 20 ms
// after which the stop check is asked.
TEST(RootRow, ACallFromInsideTheStopCheckLeavesTheOuterSolveAlone) {
    std::vector<double> mignotte(65, 0.0);
    mignotte[0] = 1;
    mignotte[62] = -0x1p41;
    mignotte[63] = 0x1p22;
    mignotte[64] = -2;
    const std::vector<double> cubic{1, -6, 11, -6};
    const RootOptions exact{true, 0x1p-52};
    Batch inner;
    int asked = 0;
    const batch::StopCheck reenter = [&] {
        if (asked++ == 0) inner = solve_alone(cubic);
        return false;
    };
    std::vector<std::complex<double>> roots(64);
    std::vector<double> radii(64);
    EXPECT_TRUE(batch::root_row(mignotte.data(), 65, roots.data(), radii.data(), reenter, exact));
    ASSERT_GE(asked, 1) << "the solve ended before its stop check was asked: the test needs a longer row";
    Batch exact_alone{std::vector<std::complex<double>>(64), std::vector<double>(64)};
    EXPECT_TRUE(batch::root_rows(mignotte.data(), 1, 65, 1, exact_alone.roots.data(), exact_alone.radii.data(),
                                 kNeverStop, exact));
    EXPECT_TRUE(same_bits(Batch{roots, radii}, exact_alone));
    EXPECT_TRUE(same_bits(inner, solve(cubic, 1, 4, 1)));
}

}  // namespace
