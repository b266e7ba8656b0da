// The conjugate pairing of returned_values on hand-made units: which unit above the axis takes which one
// below it, where the search for candidates could cut corners (a wide partner far in real part, equal
// distances, the order in which the units above choose).
#include <gtest/gtest.h>

#include <complex>
#include <ostream>
#include <string>
#include <vector>

#include "output.hpp"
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
