// Shared fixtures of the C++ tests.
#pragma once

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "quorix_oo_1.hpp"

// Builds solvers and polynomials from literal coefficients and compares results more strictly than
// ==: 0.0 and -0.0 differ, while any NaN matches any NaN.
inline std::unique_ptr<PolySolver> solver_of(std::initializer_list<double> coefficients) {
    return std::make_unique<PolySolver>(coefficients.begin(), static_cast<int>(coefficients.size()));
}

// A polynomial over storage the fixture owns, highest power first, offset 0 unless given.
struct OwnedPolynomial {
    // Must stay declared before poly: members are initialised in this order, and poly takes a
    // pointer into this buffer.
    std::vector<Complex> storage;
    Polynomial poly;

    // The degree follows from the entries left after the offset: four coefficients with offset 1
    // give 4 - 1 - 1 = 2.
    OwnedPolynomial(std::vector<Complex> coefficients, int offset = 0)
        : storage(std::move(coefficients)),
          poly{storage.data(), static_cast<int>(storage.size()) - 1 - offset, offset, nullptr, 0} {}

    Complex operator[](int i) const { return storage[i]; }
};

inline bool same_bits(long double a, long double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

inline bool same_bits(Complex a, Complex b) {
    return same_bits(a.real(), b.real()) && same_bits(a.imag(), b.imag());
}

#define EXPECT_SAME(actual, expected) EXPECT_TRUE(same_bits((actual), (expected))) << (actual) << " vs " << (expected)
#define ASSERT_SAME(actual, expected) ASSERT_TRUE(same_bits((actual), (expected))) << (actual) << " vs " << (expected)
