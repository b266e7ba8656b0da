// all_roots on polynomials whose roots are known exactly: every root found, inside its disc, at the
// representable value itself where there is one, multiple roots repeated.
#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>

#include "roots_support.hpp"
#include "workspace.hpp"

namespace {

struct Known {
    std::string name;
    std::vector<double> coefficients;         // highest power first, exact
    std::vector<std::complex<double>> roots;  // with multiplicity; each exactly representable
};

// How GoogleTest shows a case: by name. Without it, it dumps the object's bytes, the unused ones of the
// string's inline buffer too, which valgrind (tools/leakcheck.py) reports as uninitialised.
void PrintTo(const Known& k, std::ostream* os) {
    *os << k.name;
}

std::vector<std::complex<double>> reals(std::vector<double> values) {
    return {values.begin(), values.end()};
}

// Each of `values` m times, in order: a sorted list of m-fold roots.
std::vector<std::complex<double>> repeated(std::vector<std::complex<double>> values, int m) {
    std::vector<std::complex<double>> out;
    for (std::complex<double> v : values) out.insert(out.end(), m, v);
    return out;
}

std::vector<Known> known_polynomials() {
    std::vector<double> wilkinson_roots;
    for (int k = 1; k <= 10; ++k) wilkinson_roots.push_back(k);
    const std::complex<double> i(0, 1);
    return {
        {"2x-3", {2, -3}, reals({1.5})},
        {"0x^2+x-1 (leading zeros dropped)", {0, -0.0, 1, -1}, reals({1})},
        {"(x-1)(x-2)(x-3)", from_roots({1, 2, 3}), reals({1, 2, 3})},
        {"x^2+1", {1, 0, 1}, {-i, i}},
        {"x^4-1", {1, 0, 0, 0, -1}, {-1.0, -i, i, 1.0}},
        {"x^3(x-2) (exact zero roots)", {1, -2, 0, 0, 0}, reals({0, 0, 0, 2})},
        {"wilkinson10", from_roots(wilkinson_roots), reals(wilkinson_roots)},
        {"(x-1)^2", {1, -2, 1}, reals({1, 1})},
        {"(x-1)^4", from_roots({1, 1, 1, 1}), reals({1, 1, 1, 1})},
        {"(x^2+1)^3", {1, 0, 3, 0, 3, 0, 1}, {-i, -i, -i, i, i, i}},
        {"(x-0.5)^7", from_roots({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}), reals({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5})},
        {"(x-1)^5(x-2)^3", from_roots({1, 1, 1, 1, 1, 2, 2, 2}), reals({1, 1, 1, 1, 1, 2, 2, 2})},
        {"(x+3)^2(x^2-2x+5)^2",
         from_roots({-3, -3}, {{1, 2}, {1, 2}}),
         {-3.0, -3.0, 1.0 - 2.0 * i, 1.0 - 2.0 * i, 1.0 + 2.0 * i, 1.0 + 2.0 * i}},
        // Degree 18 and beyond: the multiple pairs came back as real values near 1 with radii near 1, and
        // the ten-fold root beside a simple one as eleven values scattered over 6e-4.
        {"(x^2-2x+2)^9", from_roots({}, std::vector<std::complex<double>>(9, {1, 1})), repeated({1.0 - i, 1.0 + i}, 9)},
        {"(x-1)^10(x-1-2^-12)", from_roots({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 + 0x1p-12}),
         reals({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 + 0x1p-12})},
        {"(x-1)^20", from_roots(std::vector<double>(20, 1.0)), reals(std::vector<double>(20, 1.0))},
        {"(x^2+4)^5(x-1/2)^6", from_roots(std::vector<double>(6, 0.5), std::vector<std::complex<double>>(5, {0, 2})),
         [&] {
             std::vector<std::complex<double>> r = repeated({-2.0 * i}, 5), half = repeated({0.5}, 6),
                                               up = repeated({2.0 * i}, 5);
             r.insert(r.end(), up.begin(), up.end());
             r.insert(r.end(), half.begin(), half.end());
             return r;
         }()},
    };
}

class KnownRoots : public testing::TestWithParam<Known> {};

TEST_P(KnownRoots, EachRootIsReturnedAtItsValueInsideItsDisc) {
    const Known& k = GetParam();
    const Solved s = solve_row(k.coefficients);
    ASSERT_EQ(s.degree, static_cast<int>(k.roots.size()));
    // Ordered by real part, then imaginary part, like the expected list: every value is the root itself.
    for (size_t j = 0; j < k.roots.size(); ++j) {
        EXPECT_EQ(s.roots[j], k.roots[j]) << "root " << j;
        EXPECT_FALSE(std::signbit(s.roots[j].imag()) && s.roots[j].imag() == 0) << "real roots carry +0.0";
        EXPECT_TRUE(std::isfinite(s.radii[j]));
        EXPECT_GE(s.radii[j], 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, KnownRoots, testing::ValuesIn(known_polynomials()),
                         [](const testing::TestParamInfo<Known>& info) {
                             std::string id;
                             for (char c : info.param.name) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return id;
                         });

TEST(KnownRoots, RoundedCoefficientsOfAMultipleRootGiveItRepeated) {
    // (x - 1/3)^3 (x + 2)^2 with coefficients rounded to double: numpy.roots scatters the triple root by
    // about 10^-5; the data are within their rounding of the exact multiple roots, which are returned.
    const std::vector<double> c{
        1, 3, 0x1.5555555555555p-2, -0x1.5a12f684bda13p+1, 0x1.2f684bda12f68p+0, -0x1.2f684bda12f68p-3};
    const Solved s = solve_row(c);
    ASSERT_EQ(s.degree, 5);
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(s.roots[j].real(), -2, 1e-15);
    for (int j = 2; j < 5; ++j) EXPECT_NEAR(s.roots[j].real(), 1.0 / 3, 1e-15);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(s.roots[j].imag(), 0.0);
    EXPECT_EQ(s.roots[0], s.roots[1]);
    EXPECT_EQ(s.roots[2], s.roots[4]);
}

TEST(KnownRoots, CloseSimpleRootsStaySeparate) {
    // Roots 1, 1 + 2^-20 and 1 + 2^-19: close, but the data tell them apart; no false multiple root.
    const Solved s = solve_row(from_roots({1, 1 + 0x1p-20, 1 + 0x1p-19}));
    ASSERT_EQ(s.degree, 3);
    EXPECT_EQ(s.roots[0], 1.0);
    EXPECT_EQ(s.roots[1], 1 + 0x1p-20);
    EXPECT_EQ(s.roots[2], 1 + 0x1p-19);
    for (double r : s.radii) EXPECT_LT(r, 0x1p-40);
}

// Double stops at RootOptions::double_sweeps and the row goes on in long double from where it stopped. No
// input was found that reaches the cap of 100 (clusters, near-multiple roots on circles, Wilkinson-like rows,
// exponent spreads near 2^900, random rows with sparse and spread coefficients: at most 33 sweeps; each
// approximation stops once Newton's correction is below 2^-16 of it), so these rows lower the cap to reach it.
TEST(DoublePhaseCap, ARowThatReachesItIsFinishedInLongDouble) {
    std::vector<double> wilkinson_roots;
    for (int k = 1; k <= 10; ++k) wilkinson_roots.push_back(k);
    const std::complex<double> i(0, 1);
    const std::vector<Known> rows{
        {"wilkinson10", from_roots(wilkinson_roots), reals(wilkinson_roots)},
        {"(x+1/2)(x-3)(x^2+4)(x^2-2x+2)",
         from_roots({-0.5, 3}, {{0, 2}, {1, 1}}),
         {-0.5, -2.0 * i, 2.0 * i, 1.0 - i, 1.0 + i, 3}},
    };
    for (const Known& k : rows) {
        const int count = static_cast<int>(k.coefficients.size());
        RootsWorkspace workspace;
        std::vector<std::complex<double>> roots(count - 1);
        std::vector<double> radii(count - 1);
        all_roots(k.coefficients.data(), count, roots.data(), radii.data(), workspace);
        EXPECT_EQ(workspace.get().extended_sweeps, 0) << k.name << ": double settles it under the usual cap";
        for (int cap : {1, 2, 5}) {
            RootOptions options;
            options.double_sweeps = cap;
            ASSERT_EQ(all_roots(k.coefficients.data(), count, roots.data(), radii.data(), workspace, nullptr, options),
                      count - 1);
            EXPECT_EQ(workspace.get().double_phase_sweeps, cap) << k.name << ": double stops at its cap";
            EXPECT_GT(workspace.get().extended_sweeps, 0) << k.name << ", cap " << cap;
            for (int j = 0; j < count - 1; ++j) {
                // Within its disc (the sweeps in blocks may leave a part of 1e-36 where the root's is 0).
                EXPECT_LE(std::abs(roots[j] - k.roots[j]), radii[j]) << k.name << ", cap " << cap << ", root " << j;
                EXPECT_TRUE(radii[j] >= 0 && radii[j] <= 0x1p-40 * std::max(1.0, std::abs(k.roots[j])))
                    << k.name << ", cap " << cap << ", radius " << radii[j];
            }
        }
    }
}

}  // namespace
