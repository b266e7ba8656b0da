// The square-free decomposition of the exact polynomial of a row's doubles, which proves multiplicities.
#include <gtest/gtest.h>

#include <vector>

#include "exact_multiplicity.hpp"
#include "roots_support.hpp"

namespace {

using roots::SquareFreeFactors;

// Factor i's coefficients, highest power first.
std::vector<double> factor(const SquareFreeFactors& f, int i) {
    const double* c = &f.coefficients[f.factor[i].start];
    return {c, c + f.factor[i].degree + 1};
}

TEST(SquareFreeFactors, SplitAProductIntoItsMultiplicities) {
    // 2^-40 (x - 1/2)^3 (x^2 + 1)^2 (x + 3): coefficients that are not integers, scaled to integers first. The
    // factors come back primitive, integer, each with its multiplicity.
    std::vector<double> c = from_roots({0.5, 0.5, 0.5, -3}, {{0, 1}, {0, 1}});
    for (double& v : c) v *= 0x1p-40;
    SquareFreeFactors f;
    ASSERT_TRUE(roots::square_free_factors(c.data(), static_cast<int>(c.size()) - 1, f));
    std::vector<std::pair<int, std::vector<double>>> found;
    for (int i = 0; i < f.count(); ++i) found.push_back({f.factor[i].multiplicity, factor(f, i)});
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (std::pair<int, std::vector<double>>{1, {1, 3}}));
    EXPECT_EQ(found[1], (std::pair<int, std::vector<double>>{2, {1, 0, 1}}));
    EXPECT_EQ(found[2], (std::pair<int, std::vector<double>>{3, {2, -1}}));
}

TEST(SquareFreeFactors, DeclineWhatTheyCannotProve) {
    SquareFreeFactors f;
    // Square-free, though two roots are 2^-40 apart: nothing to merge.
    const std::vector<double> close = from_roots({1, 1 + 0x1p-40, 2});
    EXPECT_FALSE(roots::square_free_factors(close.data(), 3, f));
    // Rounded data of a triple root: the doubles' own polynomial is square-free.
    const std::vector<double> rounded{1, -1, 1.0 / 3, -1.0 / 27};
    EXPECT_FALSE(roots::square_free_factors(rounded.data(), 3, f));
    // Double roots: of (x - 1)^2 scaled by 2^-1000, proven; of (2^-500 x - 2^500)^2, an integer polynomial
    // of 2001 bits, proven; of (2^-537 x - 2^511)^2, whose coefficients' exponents lie 2096 apart, left
    // alone (too large an integer polynomial).
    const std::vector<double> tiny{0x1p-1000, -0x1p-999, 0x1p-1000};
    EXPECT_TRUE(roots::square_free_factors(tiny.data(), 2, f));
    const std::vector<double> wide{0x1p-1000, -2, 0x1p+1000};
    EXPECT_TRUE(roots::square_free_factors(wide.data(), 2, f));
    const std::vector<double> wider{0x1p-1074, -0x1p-25, 0x1p+1022};
    EXPECT_FALSE(roots::square_free_factors(wider.data(), 2, f));
}

TEST(SquareFreeFactors, ProvenMultipleRootsComeBackWithTheRadiusOfTheirRounding) {
    // (x^2 - 2x + 2)^9 (x - 3/8): the pair 1 +- i nine times, exactly, with radii far below a unit in the
    // last place, beside the simple root.
    std::vector<double> c = from_roots({0.375}, std::vector<std::complex<double>>(9, {1, 1}));
    const Solved s = solve_row(c);
    ASSERT_EQ(s.degree, 19);
    EXPECT_EQ(s.roots[0], 0.375);
    for (int j = 1; j < 19; ++j) {
        EXPECT_EQ(s.roots[j], std::complex<double>(1, j <= 9 ? -1 : 1)) << j;
        EXPECT_LE(s.radii[j], 0x1p-53) << j;
    }
}

}  // namespace
