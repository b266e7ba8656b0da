// Scaling by powers of two without the library call: the same bits as std::ldexp and std::frexp, including
// results that round into the subnormal range, overflow, signed zeros and the exponents past the normal range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "arithmetic.hpp"

namespace {

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Values whose low bits make the subnormal results round (ties among them), and the special ones.
const std::vector<double> kValues = {1.0,
                                     -1.0,
                                     0.0,
                                     -0.0,
                                     1.5,
                                     0x1.0000000000001p0,
                                     0x1.8000000000001p0,
                                     -0x1.fffffffffffffp1023,
                                     0x1p-1022,
                                     0x1p-1074,
                                     0x1.5555555555555p-1040,
                                     3.0e300,
                                     -7.25e-300,
                                     std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN()};

TEST(PowerOfTwo, ScalingGivesTheBitsOfLdexp) {
    for (const double x : kValues) {
        for (int k = -1200; k <= 1200; ++k) {
            const double expected = std::ldexp(x, k), got = roots::times_power_of_two(x, k);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(got)) << x << " * 2^" << k;
            } else {
                EXPECT_EQ(bits(got), bits(expected)) << x << " * 2^" << k;
            }
        }
    }
}

TEST(PowerOfTwo, ExponentIsFrexps) {
    std::vector<double> values = kValues;
    for (int k = -1074; k <= 1023; k += 7) values.push_back(std::ldexp(1.25, k));
    for (const double x : values) {
        int expected;
        std::frexp(x, &expected);
        EXPECT_EQ(roots::frexp_exponent(x), expected) << x;
    }
}

}  // namespace
