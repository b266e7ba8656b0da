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

// The long double ones, on values whose results round into long double's subnormal range or overflow.
const std::vector<long double> kLongValues = {1.0L,
                                              -1.0L,
                                              0.0L,
                                              -0.0L,
                                              0x1.0000000000000002p0L,
                                              0x1.8000000000000002p0L,
                                              -0x1.fffffffffffffffep16383L,
                                              0x1p-16382L,
                                              0x1p-16445L,
                                              0x1.5555555555555554p-16400L,
                                              3.0e4000L,
                                              -7.25e-4000L,
                                              std::numeric_limits<long double>::infinity(),
                                              std::numeric_limits<long double>::quiet_NaN()};

bool same_bits(long double a, long double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, 10) == 0;  // the 80 bits of the x87 format; the rest is padding
}

TEST(PowerOfTwo, LongDoubleScalingGivesTheBitsOfLdexp) {
    for (const long double x : kLongValues) {
        for (int k = -16600; k <= 16600; k += (k > -16460 && k < -16300) || (k > -200 && k < 200) ? 1 : 37) {
            EXPECT_TRUE(same_bits(roots::times_power_of_two(x, k), std::ldexp(x, k))) << x << " * 2^" << k;
        }
    }
}

TEST(PowerOfTwo, LongDoubleSplitIsFrexps) {
    std::vector<long double> values = kLongValues;
    for (int k = -16445; k <= 16383; k += 13) values.push_back(std::ldexp(-1.25L, k));
    for (const long double x : values) {
        int expected = 0, got = 0;
        const long double m = std::frexp(x, &expected), n = roots::split_exponent(x, got);
        EXPECT_TRUE(same_bits(n, m)) << x;
        if (std::isfinite(x)) EXPECT_EQ(got, expected) << x;
    }
}

}  // namespace
