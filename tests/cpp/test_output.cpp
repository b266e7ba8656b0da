// The conjugate pairing of returned_values on hand-made units: which unit above the axis takes which one
// below it, where the search for candidates could cut corners (a wide partner far in real part, equal
// distances, the order in which the units above choose).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "output.hpp"
#include "roots_support.hpp"
#include "workspace.hpp"

namespace {

// One approximation per unit, each disc alone in its union, no Newton ball: a unit's reach is its radius.
struct Approximation {
    long double re, im, radius;
};

struct PairingCase {
    std::string name;
    std::vector<Approximation> approximations;
    std::vector<std::complex<double>> expected;  // the returned values, in the approximations' order
};

void PrintTo(const PairingCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::complex<double>> returned(const std::vector<Approximation>& approximations) {
    const int n = static_cast<int>(approximations.size());
    roots::Workspace ws;
    ws.reserve(n);
    for (int k = 0; k < n; ++k) {
        const Approximation& a = approximations[k];
        ws.re[k] = a.re;
        ws.im[k] = a.im;
        ws.radius[k] = a.radius;
        ws.ball[k] = roots::Ball{};
        ws.ball[k].valid = false;
        ws.component[k] = ws.unit[k] = k;
        ws.estimate[k] = roots::ComplexL{a.re, a.im};
    }
    roots::Row row{};
    row.n = n;
    row.bounds.upper = 100;
    roots::returned_values(row, ws, 0, true);
    return {ws.values.begin(), ws.values.begin() + n};
}

class Pairing : public ::testing::TestWithParam<PairingCase> {};

// Alone, and after them many units below the axis far from everything: enough for the search by real part.
TEST_P(Pairing, ReturnsTheExpectedConjugates) {
    for (const int distant : {0, 20}) {
        std::vector<Approximation> approximations = GetParam().approximations;
        std::vector<std::complex<double>> expected = GetParam().expected;
        for (int k = 0; k < distant; ++k) {
            approximations.push_back({10.0L + k, -50, 0});
            expected.emplace_back(10.0 + k, 0);
        }
        const std::vector<std::complex<double>> values = returned(approximations);
        ASSERT_EQ(values.size(), expected.size());
        for (size_t k = 0; k < values.size(); ++k) {
            EXPECT_EQ(values[k], expected[k]) << "approximation " << k << ", with " << distant << " distant";
        }
    }
}

// Radii are exact binary fractions so that each distance is compared with room to spare.
INSTANTIATE_TEST_SUITE_P(
    Units, Pairing,
    ::testing::Values(
        // A unit below with a wide disc is a candidate far beyond the reach of the unit above.
        PairingCase{"WidePartnerFarInRealPart",
                    {{0, 1, 0x1p-40}, {0.75, -1, 1}, {5, -1, 0x1p-40}},
                    {{0.375, 1}, {0.375, -1}, {5, 0}}},
        // Equal distances: the smaller index wins, though the other comes first by real part.
        PairingCase{"TieGoesToTheSmallerIndex", {{0, 1, 0}, {1, -1, 2}, {-1, -1, 2}}, {{0.5, 1}, {0.5, -1}, {-1, 0}}},
        // The units above choose in order of index: the first takes the one below, though the second is nearer.
        PairingCase{"FirstAboveChoosesFirst",
                    {{0, 1, 1}, {0.125, 1, 0}, {0.125, -1, 0}},
                    {{0.0625, 1}, {0.125, 0}, {0.0625, -1}}},
        // A taken unit below is skipped for the next nearest free one.
        PairingCase{"TakenPartnerSkipped",
                    {{0, 1, 0.5}, {0.25, 1, 0.5}, {0, -1, 0}, {0.5, -1, 0}},
                    {{0, 1}, {0.375, 1}, {0, -1}, {0.375, -1}}},
        // Out of reach: both stay real.
        PairingCase{"OutOfReach", {{0, 1, 0.25}, {1, -1, 0.25}}, {{0, 0}, {1, 0}}}),
    [](const ::testing::TestParamInfo<PairingCase>& info) { return info.param.name; });

}  // namespace

namespace {

// The common row, made by hand around known roots: every disc alone, and each approximation z_k with a valid
// Newton ball (centre c_k, radius r_k) that holds its root and lies inside the disc of z_k.
struct BallRow {
    std::vector<std::complex<long double>> roots;  // the exact roots
    roots::Workspace ws;
    roots::Row row{};
    explicit BallRow(std::vector<std::complex<long double>> exact) : roots(std::move(exact)) {
        const int n = static_cast<int>(roots.size());
        ws.reserve(n);
        for (int k = 0; k < n; ++k) {
            // The ball's centre off the root by 2^-70 of it (not a double), the approximation by 2^-45, its disc
            // 2^-40 wide: far wider than the rounding to double.
            const long double size = std::abs(roots[k]);
            const roots::ComplexL centre{roots[k].real() + size * 0x1p-70L, roots[k].imag() - size * 0x1p-71L};
            ws.ball[k] = roots::Ball{centre, size * 0x1p-68L, true};
            ws.re[k] = roots[k].real() - size * 0x1p-45L;
            ws.im[k] = roots[k].imag();
            ws.radius[k] = size * 0x1p-40L;
            ws.component[k] = ws.unit[k] = k;
            ws.estimate[k] = centre;
        }
        row.n = n;
        row.bounds.upper = 100;
    }
    std::vector<std::pair<std::complex<double>, double>> returned(bool singletons) {
        const int n = row.n;
        roots::returned_values(row, ws, 0, singletons);
        std::vector<std::pair<std::complex<double>, double>> out;
        for (int k = 0; k < n; ++k) out.emplace_back(ws.values[k], ws.value_radii[k]);
        return out;
    }
};

// Whether |a - b| + extra <= radius, recomputed in quad precision (by squares: no square root there).
bool covers(double radius, std::complex<double> a, long double b_re, long double b_im, long double extra = 0) {
    const Quad dx = static_cast<Quad>(a.real()) - static_cast<Quad>(b_re);
    const Quad dy = static_cast<Quad>(a.imag()) - static_cast<Quad>(b_im);
    const Quad room = static_cast<Quad>(radius) - static_cast<Quad>(extra);
    return room >= 0 && dx * dx + dy * dy <= room * room;
}

// (x - 1/3)(x + 2)(x^2 + x + 1)(x^2 - 4x + 13)(x - 7): real roots and conjugate pairs, none a double.
std::vector<std::complex<long double>> mixed_roots() {
    const long double half_root3 = std::sqrt(3.0L) / 2;
    return {{1.0L / 3, 0}, {-2, 0}, {-0.5L, half_root3}, {-0.5L, -half_root3}, {2, 3}, {2, -3}, {7, 0}};
}

// Every ball holds: the values come from the balls. Each returned disc holds its root, and its radius is
// not below the distance to the ball's centre plus the ball's radius (both recomputed in quad precision);
// pairs are exact conjugates, real roots +0.0; and the general path (forming the identity groups) returns
// the same bits.
TEST(ReturnedFromBalls, DiscsHoldTheRootsAndCoverTheBalls) {
    BallRow row(mixed_roots());
    const auto fast = row.returned(true);
    const int n = row.row.n;
    for (int k = 0; k < n; ++k) {
        const auto [value, radius] = fast[k];
        const roots::Ball& b = row.ws.ball[k];
        EXPECT_TRUE(covers(radius, value, row.roots[k].real(), row.roots[k].imag())) << k;
        EXPECT_TRUE(covers(radius, value, b.centre.re, b.centre.im, b.radius)) << k;
        // Narrow: the ball and the rounding to double, not the disc.
        EXPECT_LT(radius, row.ws.radius[k]) << k;
        if (row.roots[k].imag() == 0) {
            EXPECT_TRUE(value.imag() == 0 && !std::signbit(value.imag())) << k;
        }
    }
    EXPECT_EQ(fast[2].first, std::conj(fast[3].first));
    EXPECT_EQ(fast[4].first, std::conj(fast[5].first));
    BallRow again(mixed_roots());
    EXPECT_EQ(again.returned(false), fast);
}

// A ball off its disc (one the certificate could never give: both hold the same root) is not taken for the
// root's: that root's radius covers its whole disc instead (the general path), and every other root is still
// returned from its ball. The ball is the last, so the fast path has written the others' partners and reaches
// before it declines: the general path gives the bits it gives on its own.
TEST(ReturnedFromBalls, BallOutsideItsDiscDeclines) {
    const int outside = 6;  // the real root 7
    const auto move_off = [&](BallRow& r) {
        roots::Ball& b = r.ws.ball[outside];
        b.centre.re += 2 * r.ws.radius[outside];
        r.ws.estimate[outside] = b.centre;
    };
    BallRow row(mixed_roots());
    move_off(row);
    const auto out = row.returned(true);
    BallRow alone(mixed_roots());
    move_off(alone);
    EXPECT_EQ(alone.returned(false), out);
    for (int k = 0; k < row.row.n; ++k) {
        const auto [value, radius] = out[k];
        EXPECT_TRUE(covers(radius, value, row.roots[k].real(), row.roots[k].imag())) << k;
        if (k == outside) {
            EXPECT_TRUE(covers(radius, value, row.ws.re[k], row.ws.im[k], row.ws.radius[k]));
        } else {
            EXPECT_LT(radius, row.ws.radius[k]) << k;
        }
    }
}

// write_in_order on values with many ties (exact duplicates, -0.0 and +0.0) and distinct radii, so that the
// order of equal values shows: by real part, then imaginary part, then index, at degrees on both sides of the
// counted order's limit (16). Where a part is NaN the comparison orders nothing, and the order is std::sort's
// over the indices, whatever the degree.
std::vector<int> ordered_as_written(const std::vector<std::complex<double>>& values) {
    const int n = static_cast<int>(values.size());
    std::vector<double> radii(n);
    for (int k = 0; k < n; ++k) radii[k] = k;
    std::vector<int> order(n);
    std::vector<std::complex<double>> roots(n);
    std::vector<double> written(n);
    roots::write_in_order(values.data(), radii.data(), n, order, roots.data(), written.data());
    std::vector<int> indices(n);
    for (int k = 0; k < n; ++k) {
        indices[k] = static_cast<int>(written[k]);
        const std::complex<double> expected = values[indices[k]];
        EXPECT_TRUE(std::memcmp(&roots[k], &expected, sizeof expected) == 0) << k;
    }
    return indices;
}

TEST(WriteInOrder, ByRealPartThenImaginaryPartThenIndex) {
    std::mt19937_64 random(7);
    const double parts[] = {-1.5, -0.0, 0.0, 1.0, 2.0};
    for (int n = 1; n <= 20; ++n) {
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<std::complex<double>> values(n);
            for (auto& v : values) v = {parts[random() % 5], parts[random() % 5]};
            std::vector<int> expected(n);
            std::iota(expected.begin(), expected.end(), 0);
            // Ties by index: a stable sort's order (std::stable_sort's buffer trips ASan in this libstdc++).
            std::sort(expected.begin(), expected.end(), [&](int i, int j) {
                return std::make_tuple(values[i].real(), values[i].imag(), i) <
                       std::make_tuple(values[j].real(), values[j].imag(), j);
            });
            EXPECT_EQ(ordered_as_written(values), expected) << n;
        }
    }
}

TEST(WriteInOrder, ANanPartLeavesStdSortsOrder) {
    std::mt19937_64 random(11);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double parts[] = {nan, -1.0, 0.0, 1.0};
    for (int n = 2; n <= 20; ++n) {
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<std::complex<double>> values(n);
            for (auto& v : values) v = {parts[random() % 4], parts[random() % 4]};
            std::vector<int> expected(n);
            std::iota(expected.begin(), expected.end(), 0);
            std::sort(expected.begin(), expected.end(), [&](int i, int j) {
                if (values[i].real() != values[j].real()) return values[i].real() < values[j].real();
                if (values[i].imag() != values[j].imag()) return values[i].imag() < values[j].imag();
                return i < j;
            });
            EXPECT_EQ(ordered_as_written(values), expected) << n;
        }
    }
}

}  // namespace
