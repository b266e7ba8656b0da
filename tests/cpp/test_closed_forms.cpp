// The certified closed forms of cubics and quartics: which rows they take and which they leave to the
// general solver, and for the ones they take, every disc holding its root (Newton's method in quad from the
// returned value) within one unit in the last place, real roots on the axis with +0.0, pairs exactly
// conjugate. A declined row must leave the output untouched.
#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <vector>

#include "closed_forms.hpp"
#include "roots_support.hpp"

namespace {

struct Case {
    std::string name;
    std::vector<double> coefficients;
    bool taken;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class CertifiedCubicsAndQuartics : public testing::TestWithParam<Case> {};

TEST_P(CertifiedCubicsAndQuartics, TakesOrDeclinesAsExpected) {
    const Case& c = GetParam();
    const int n = static_cast<int>(c.coefficients.size()) - 1;
    const std::complex<double> untouched(-7.0, 7.0);
    std::vector<std::complex<double>> roots(n, untouched);
    std::vector<double> radii(n, -1.0);
    const bool taken = roots::solve_cubic_or_quartic(c.coefficients.data(), n, roots.data(), radii.data());
    ASSERT_EQ(taken, c.taken);
    if (!taken) {
        for (int k = 0; k < n; ++k) EXPECT_TRUE(roots[k] == untouched && radii[k] == -1.0) << k;
        return;
    }
    int pairs = 0;
    for (int k = 0; k < n; ++k) {
        const std::complex<double> v = roots[k];
        const ComplexQ root = newton_quad(c.coefficients, ComplexQ{v.real(), v.imag()});
        const long double distance = modulus(root - ComplexQ{v.real(), v.imag()});
        const double part = std::max(std::fabs(v.real()), std::fabs(v.imag()));
        EXPECT_LE(distance, radii[k]) << "root " << v;
        EXPECT_LE(radii[k], 0x1p-52 * part) << "root " << v;
        if (std::fabs(static_cast<long double>(root.im)) <= 0x1p-100L * std::fabs(static_cast<long double>(root.re))) {
            EXPECT_TRUE(v.imag() == 0 && !std::signbit(v.imag())) << "real root " << v;
        } else {
            int mirrors = 0;
            for (int j = 0; j < n; ++j) mirrors += roots[j] == std::conj(v) && radii[j] == radii[k];
            EXPECT_EQ(mirrors, 1) << "root " << v;
            ++pairs;
        }
        for (int j = 0; j < k; ++j)
            EXPECT_GT(std::abs(roots[j] - v), radii[j] + radii[k]) << "discs " << j << ", " << k;
    }
    EXPECT_EQ(pairs % 2, 0);
}

const double kClose = 1e-9;

INSTANTIATE_TEST_SUITE_P(
    Table, CertifiedCubicsAndQuartics,
    testing::Values(Case{"x_1_x_2_x_3", from_roots({1, 2, 3}), true}, Case{"x3_minus_1", {1, 0, 0, -1}, true},
                    Case{"x3_with_negative_zeros", {1, -0.0, -0.0, -1}, true},
                    Case{"x_0p5_x2_2x_5", from_roots({0.5}, {{-1, 2}}), true},
                    Case{"four_real", from_roots({-3, 1, 2, 4}), true},
                    Case{"two_pairs", from_roots({}, {{0, 1}, {0, 2}}), true},
                    Case{"pair_and_two_real", from_roots({-0.25, 8}, {{1.5, 0.5}}), true},
                    Case{"huge_coefficients", {1e300, -6e300, 1.1e301, -6e300}, true},
                    Case{"tiny_coefficients", {1e-300, -6e-300, 1.1e-299, -6e-300}, true},
                    Case{"roots_near_1e100", {1, 0, 0, -1e300}, true},
                    Case{"roots_near_1e_minus_100", {1, 0, 0, -1e-300}, true},
                    // Moduli far apart: the formulas' pair comes out real, and Newton's method cannot leave the axis.
                    Case{"x3_times_1e_minus_9_x2_x_1", {1e-9, 1, 1, 1}, false},
                    // Newton's method polishes a far-apart real root the formulas got a few digits off.
                    Case{"moduli_1e6_apart", from_roots({1e-3, 1, 1e3}), true},
                    // A double, a triple root, and three real roots 1e-9 apart (the rounding of the coefficients cannot
                    // tell them from a triple root): the general solver decides about merging.
                    Case{"x_1_2_x_2", from_roots({1, 1, 2}), false}, Case{"x_1_3", from_roots({1, 1, 1}), false},
                    Case{"x_1_4", from_roots({1, 1, 1, 1}), false},
                    Case{"three_real_1e_minus_9_apart", from_roots({1, 1 + kClose, 1 + 2 * kClose}), false},
                    Case{"close_pair_beside_a_root", from_roots({3}, {{1, 3e-8}}), false},
                    // Coefficients whose exponents one scaling into double cannot hold.
                    Case{"spread_beyond_double", {1e-200, 3, -1e3, 1e200}, false},
                    // Scaled to unit roots (by 2^-301 per power), x's coefficient falls below the subnormals: the
                    // row would lose a term its radii never account for.
                    Case{"coefficient_underflowing_in_the_scaling",
                         {-4.84578175e-268, -1.23695672e-200, 5.51899842e-144, 4096},
                         false}),
    case_name);

}  // namespace
