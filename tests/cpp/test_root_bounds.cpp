// The annulus of root_bounds from both sides: it holds every root, and it is no wider than Fujiwara's bound
// allows (within a factor 4 of the extreme moduli here), also where the bounds leave the range of double
// (roots beyond 2^1024 or below 2^-1074, from coefficients that are doubles).
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "starting_points.hpp"

namespace {

struct BoundsCase {
    std::string name;
    std::vector<double> coefficients;  // highest power first
    long double smallest, largest;     // the exact extreme moduli of the roots
};

std::ostream& operator<<(std::ostream& out, const BoundsCase& c) {
    return out << c.name;
}

class RootBoundsTable : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(RootBoundsTable, HoldEveryRootAndStayWithinAFactorFour) {
    const BoundsCase& c = GetParam();
    const int n = static_cast<int>(c.coefficients.size()) - 1;
    std::vector<double> logs(n + 1);
    roots::log_moduli(c.coefficients.data(), n, logs.data());
    const roots::RootBounds bounds = roots::root_bounds(logs.data(), n);
    EXPECT_LE(bounds.lower, c.smallest);
    EXPECT_GE(bounds.upper, c.largest);
    EXPECT_GE(bounds.lower, c.smallest / 4);
    EXPECT_LE(bounds.upper, c.largest * 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RootBoundsTable,
    ::testing::Values(
        BoundsCase{"(x-1)(x-2)(x-4)", {1, -7, 14, -8}, 1, 4},
        BoundsCase{"x^2-2^1000", {1, 0, -0x1p1000}, 0x1p500L, 0x1p500L},
        BoundsCase{"x-2^999", {1, -0x1p999}, 0x1p999L, 0x1p999L},
        BoundsCase{"x-2^1001", {1, -0x1p1001}, 0x1p1001L, 0x1p1001L},
        // Near the top of double: 2^x for x just above 1024 overflows in double.
        BoundsCase{"x-(2^1024-2^971)", {1, -0x1.fffffffffffffp1023}, 0x1.fffffffffffffp1023L, 0x1.fffffffffffffp1023L},
        BoundsCase{"x-2^-1074", {1, -0x1p-1074}, 0x1p-1074L, 0x1p-1074L},
        // Roots beyond double's range in both directions.
        BoundsCase{"2^-1074 x-2^1023", {0x1p-1074, -0x1p1023}, 0x1p2097L, 0x1p2097L},
        BoundsCase{"2^1023 x-2^-1074", {0x1p1023, -0x1p-1074}, 0x1p-2097L, 0x1p-2097L},
        BoundsCase{"2^-1074 x^2-2^1022", {0x1p-1074, 0, -0x1p1022}, 0x1p1048L, 0x1p1048L}),
    [](const ::testing::TestParamInfo<BoundsCase>& info) {
        std::string id;
        for (char ch : info.param.name) id += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return id;
    });

}  // namespace
