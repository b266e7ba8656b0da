// The solve driver: the multiplicity climb, the conjugate rule and the cleaning of the roots it returns.
#include <cmath>
#include <limits>

#include "support.hpp"

namespace {

// Rows made by hand, row k the product of (x - r) over its roots, each with room to record as many roots as
// its degree. The climb only tests and records in the rows; they need not be derivatives of each other.
struct HandChain {
    std::vector<std::vector<Complex>> coefficients;
    std::vector<std::vector<Complex>> recorded;
    std::vector<Polynomial> rows;

    explicit HandChain(const std::vector<std::vector<long double>>& row_roots) {
        for (const auto& roots : row_roots) {
            std::vector<Complex> product{1};
            for (long double r : roots) {
                product.push_back(0);
                for (size_t i = product.size() - 1; i > 0; --i) product[i] -= product[i - 1] * Complex(r, 0);
            }
            coefficients.push_back(product);
            recorded.emplace_back(roots.size());
        }
        for (size_t k = 0; k < row_roots.size(); ++k) {
            rows.push_back({coefficients[k].data(), static_cast<int>(row_roots[k].size()), 0, recorded[k].data(), 0});
        }
    }
};

// Rows with a root at 0 of several multiplicities, climbed by 2^-60, close to that root but not on it.
TEST(Climb, TriesTwoThreeAndMoreDownTheRowsAndStopsAtTheFirstRejection) {
    struct Case {
        const char* name;
        std::vector<std::vector<long double>> rows;
        int start_row;
        int tries;
        bool result;
        std::vector<int> counts;
    };
    const Case cases[] = {
        // 2 tries in row 2, then 3 in row 1 and 4 in row 0, all accepted: the climb reaches below row 0.
        {"x^4, x^3, x^2", {{0, 0, 0, 0}, {0, 0, 0}, {0, 0}}, 2, 2, true, {4, 3, 2}},
        // Row 0 takes the root twice and rejects the third try; both acceptances stay recorded and divided out.
        {"x^2(x-3), x^2", {{0, 0, 3}, {0, 0}}, 1, 2, false, {2, 2}},
        // The second try in the start row is rejected: the rows below are never tried.
        {"x^3, x(x-2)", {{0, 0, 0}, {0, 2}}, 1, 2, false, {0, 1}},
        {"(x-2)(x-3), rejected at once", {{2, 3}}, 0, 2, false, {0}},
        {"start row -1 tries nothing", {{0, 0}}, -1, 2, true, {0}},
    };
    for (const Case& c : cases) {
        HandChain chain(c.rows);
        auto solver = solver_of({});
        // A polishing climb would move the root toward 0 and record other values.
        Complex root(std::ldexp(1.0L, -60), 0);
        const Complex climbed = root;
        EXPECT_EQ(solver->climb_root(chain.rows.data(), &root, c.start_row, c.tries, solve_tolerance()), c.result)
            << c.name;
        EXPECT_SAME(root, climbed);
        for (size_t k = 0; k < c.rows.size(); ++k) {
            const Polynomial& row = chain.rows[k];
            EXPECT_EQ(row.root_count, c.counts[k]) << c.name << ", row " << k;
            EXPECT_EQ(row.degree, static_cast<int>(c.rows[k].size()) - row.root_count) << c.name << ", row " << k;
            for (int i = 0; i < row.root_count; ++i) EXPECT_SAME(row.roots[i], climbed) << c.name << ", row " << k;
        }
    }
}

// A solve of x - c (c complex, so every bit of the root is chosen) returns c with each part no larger than
// the tolerance replaced by 0: the cleaning's boundary is inclusive.
TEST(Driver, PartsNoLargerThanTheToleranceComeBackAsZero) {
    const long double tol = solve_tolerance();
    const long double above = std::nextafter(tol, 1.0L);
    struct Case {
        Complex root;
        Complex returned;
    };
    const Case cases[] = {
        {Complex(0.5L, tol), Complex(0.5L, 0)},       {Complex(0.5L, -tol), Complex(0.5L, 0)},
        {Complex(0.5L, above), Complex(0.5L, above)}, {Complex(0.5L, -above), Complex(0.5L, -above)},
        {Complex(tol, 0.5L), Complex(0, 0.5L)},       {Complex(-tol, 0.5L), Complex(0, 0.5L)},
        {Complex(above, 0.5L), Complex(above, 0.5L)}, {Complex(tol, -tol), Complex(0, 0)},
    };
    for (const Case& c : cases) {
        PolySolver solver(2);
        solver.poly.coeffs[0] = 1;
        solver.poly.coeffs[1] = -c.root;
        std::vector<Complex> roots;
        EXPECT_EQ(solver.find_roots(false, false, roots), 1);
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_SAME(roots[0], c.returned);
    }
}

// The conjugate of a root found by the search is tried at once where its imaginary part exceeds the
// tolerance, strictly; a NaN imaginary part brings none.
TEST(Driver, ConjugateIsTriedOnlyAboveTheTolerance) {
    const long double tol = solve_tolerance();
    struct Case {
        long double imag;
        bool tried;
    };
    const Case cases[] = {
        {0, false},
        {tol, false},
        {-tol, false},
        {std::nextafter(tol, 1.0L), true},
        {-std::nextafter(tol, 1.0L), true},
        {1, true},
        {std::numeric_limits<long double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(brings_conjugate(Complex(0.5L, c.imag), tol), c.tried) << c.imag;
}

}  // namespace
