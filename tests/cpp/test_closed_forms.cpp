// The certified closed forms of cubics and quartics, and the same polish and isolation from an iteration's
// approximations: which rows they take and which they leave to the general solver, and for the ones they take,
// every disc holding its root (Newton's method in quad from the returned value) within one unit in the last
// place, real roots on the axis with +0.0, pairs exactly conjugate. A declined row must leave the output untouched.
#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <utility>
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

// A taken row's output: every disc holds its root (Newton's method in quad from the returned value) and is
// within one unit in the last place, real roots carry +0.0, pairs are exact mirrors with equal radii, and
// the discs are disjoint. A declined row's output is untouched.
void expect_certified(const std::vector<double>& coefficients, bool taken,
                      const std::vector<std::complex<double>>& roots, const std::vector<double>& radii,
                      std::complex<double> untouched) {
    const int n = static_cast<int>(coefficients.size()) - 1;
    if (!taken) {
        for (int k = 0; k < n; ++k) EXPECT_TRUE(roots[k] == untouched && radii[k] == -1.0) << k;
        return;
    }
    int pairs = 0;
    for (int k = 0; k < n; ++k) {
        const std::complex<double> v = roots[k];
        const ComplexQ root = newton_quad(coefficients, ComplexQ{v.real(), v.imag()});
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

TEST_P(CertifiedCubicsAndQuartics, TakesOrDeclinesAsExpected) {
    const Case& c = GetParam();
    const int n = static_cast<int>(c.coefficients.size()) - 1;
    const std::complex<double> untouched(-7.0, 7.0);
    std::vector<std::complex<double>> roots(n, untouched);
    std::vector<double> radii(n, -1.0);
    const bool taken = roots::solve_cubic_or_quartic(c.coefficients.data(), n, roots.data(), radii.data());
    ASSERT_EQ(taken, c.taken);
    expect_certified(c.coefficients, taken, roots, radii, untouched);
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

// The same polish and isolation from an iteration's approximations (degrees 5 to kRootByRootDegree): taken
// where every approximation lies near its own root, declined where two share a root, one is near none, a
// root is multiple, a pair so near the axis is taken for two real roots, or the degree is beyond the path.
struct FromApproximations {
    std::string name;
    std::vector<double> coefficients;
    std::vector<std::complex<double>> approximations;
    bool taken;
};

void PrintTo(const FromApproximations& c, std::ostream* os) {
    *os << c.name;
}

// Approximations as the double phase leaves them: 2^-40 off their roots, real ones slightly off the axis,
// a pair's two members not exact mirrors.
std::vector<std::complex<double>> near(const std::vector<double>& reals,
                                       const std::vector<std::complex<double>>& upper) {
    std::vector<std::complex<double>> z;
    for (double r : reals) z.emplace_back(r * (1 + 0x1p-40), r * 0x1p-46);
    for (std::complex<double> r : upper) {
        z.push_back(r * std::complex<double>(1 + 0x1p-40, 0x1p-41));
        z.push_back(std::conj(r) * std::complex<double>(1 - 0x1p-41, 0x1p-42));
    }
    return z;
}

// x^n - 1, and its roots of unity from the library's cos and sin.
FromApproximations unity(int n, bool taken) {
    std::vector<double> c(n + 1, 0.0);
    c[0] = 1;
    c[n] = -1;
    std::vector<std::complex<double>> z;
    for (int k = 0; k < n; ++k) z.push_back(std::polar(1.0, 2 * M_PI * k / n));
    return {"x" + std::to_string(n) + "_minus_1", c, z, taken};
}

FromApproximations with_changed(FromApproximations c, std::string name, int k, std::complex<double> z) {
    c.name = std::move(name);
    c.approximations[k] = z;
    c.taken = false;
    return c;
}

std::string approximations_name(const testing::TestParamInfo<FromApproximations>& info) {
    return info.param.name;
}

class RootByRoot : public testing::TestWithParam<FromApproximations> {};

TEST_P(RootByRoot, TakesOrDeclinesAsExpected) {
    const FromApproximations& c = GetParam();
    const int n = static_cast<int>(c.coefficients.size()) - 1;
    ASSERT_EQ(static_cast<int>(c.approximations.size()), n);
    std::vector<double> re, im;
    for (std::complex<double> z : c.approximations) {
        re.push_back(z.real());
        im.push_back(z.imag());
    }
    const std::complex<double> untouched(-7.0, 7.0);
    std::vector<std::complex<double>> roots(n, untouched);
    std::vector<double> radii(n, -1.0);
    const bool taken =
        roots::isolate_root_by_root(c.coefficients.data(), n, re.data(), im.data(), roots.data(), radii.data());
    ASSERT_EQ(taken, c.taken);
    expect_certified(c.coefficients, taken, roots, radii, untouched);
}

const std::vector<double> kFiveReal{-3, -1, 0.5, 2, 6};
const std::vector<double> kSixReal{-1.5, -0.5, 0.25, 1, 2, 3};
const std::vector<std::complex<double>> kFivePairs{{0, 1}, {1, 1}, {-1, 2}, {2, 0.5}, {0.5, 0.5}};
const FromApproximations kFive{"five_real", from_roots(kFiveReal), near(kFiveReal, {}), true};

INSTANTIATE_TEST_SUITE_P(
    Table, RootByRoot,
    testing::Values(kFive,
                    FromApproximations{"pair_and_three_real", from_roots({-2, 1, 4}, {{0.5, 1.5}}),
                                       near({-2, 1, 4}, {{0.5, 1.5}}), true},
                    FromApproximations{"degree_16", from_roots(kSixReal, kFivePairs), near(kSixReal, kFivePairs), true},
                    unity(roots::kRootByRootDegree, true),
                    // Roots of modulus 2^100 (x^5 - 2^500): scaled to unit roots, evaluated there.
                    FromApproximations{"roots_near_2_to_100",
                                       {1, 0, 0, 0, 0, -0x1p500},
                                       [] {
                                           std::vector<std::complex<double>> z;
                                           for (int k = 0; k < 5; ++k)
                                               z.push_back(std::polar(0x1p100, 2 * M_PI * k / 5));
                                           return z;
                                       }(),
                                       true},
                    with_changed(kFive, "two_approximations_at_one_root", 1, {-3 * (1 + 0x1p-30), 0}),
                    with_changed(kFive, "an_approximation_near_no_root", 2, {100, 0}),
                    FromApproximations{"double_root", from_roots({1, 1, 2, 3, 4}), near({1, 1 + 0x1p-20, 2, 3, 4}, {}),
                                       false},
                    // 1 +- 1e-9 i: taken for two real roots, on the axis neither proves one.
                    FromApproximations{"pair_near_the_axis", from_roots({-2, 3, 5}, {{1, 1e-9}}),
                                       near({-2, 3, 5}, {{1, 1e-9}}), false},
                    unity(roots::kRootByRootDegree + 1, false)),
    approximations_name);

}  // namespace
