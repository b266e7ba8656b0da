// Shared fixtures of the all-roots tests: exact polynomials from known roots, quad-precision references.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "all_roots.hpp"

// A solve of one row, results as vectors.
struct Solved {
    int degree;
    std::vector<std::complex<double>> roots;
    std::vector<double> radii;
};

inline Solved solve_row(const std::vector<double>& coefficients, RootsWorkspace& workspace,
                        const RootOptions& options = {}) {
    const int count = static_cast<int>(coefficients.size());
    Solved s{0, std::vector<std::complex<double>>(count > 1 ? count - 1 : 0),
             std::vector<double>(count > 1 ? count - 1 : 0)};
    s.degree = all_roots(coefficients.data(), count, s.roots.data(), s.radii.data(), workspace, nullptr, options);
    s.roots.resize(s.degree);
    s.radii.resize(s.degree);
    return s;
}

inline Solved solve_row(const std::vector<double>& coefficients) {
    RootsWorkspace workspace;
    return solve_row(coefficients, workspace);
}

// Quad precision (GCC's __float128, 113-bit significand, in software) as the independent reference of
// evaluations: its rounding errors are some 2^-49 below the long double bounds under test.
using Quad = __float128;

struct ComplexQ {
    Quad re, im;
};

inline ComplexQ operator+(ComplexQ a, ComplexQ b) {
    return {a.re + b.re, a.im + b.im};
}
inline ComplexQ operator-(ComplexQ a, ComplexQ b) {
    return {a.re - b.re, a.im - b.im};
}
inline ComplexQ operator*(ComplexQ a, ComplexQ b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// |z| to long double precision, enough for comparisons with bounds.
inline long double modulus(ComplexQ z) {
    return std::hypot(static_cast<long double>(z.re), static_cast<long double>(z.im));
}

// sum a_k z^(n-k) for coefficients highest power first (or reversed when `reversed`), by Horner in quad.
inline ComplexQ horner_quad(const std::vector<double>& a, ComplexQ z, bool reversed = false) {
    ComplexQ s{0, 0};
    const int n = static_cast<int>(a.size());
    for (int k = 0; k < n; ++k) s = s * z + ComplexQ{a[reversed ? n - 1 - k : k], 0};
    return s;
}

// The derivative the same way.
inline ComplexQ horner_quad_derivative(const std::vector<double>& a, ComplexQ z, bool reversed = false) {
    ComplexQ s{0, 0}, d{0, 0};
    const int n = static_cast<int>(a.size());
    for (int k = 0; k < n; ++k) {
        d = d * z + s;
        s = s * z + ComplexQ{a[reversed ? n - 1 - k : k], 0};
    }
    return d;
}

// Newton's method in quad from z: a root of the polynomial to about 2^-110 relative when z is close to a
// simple one.
inline ComplexQ newton_quad(const std::vector<double>& a, ComplexQ z, bool reversed = false) {
    for (int step = 0; step < 8; ++step) {
        const ComplexQ f = horner_quad(a, z, reversed), d = horner_quad_derivative(a, z, reversed);
        const Quad t = d.re * d.re + d.im * d.im;
        z = z - ComplexQ{(f.re * d.re + f.im * d.im) / t, (f.im * d.re - f.re * d.im) / t};
    }
    return z;
}

// Polynomials from known roots: coefficients of prod (x - r) for real r and prod (x^2 - 2 re x + |r|^2) for
// pairs, highest power first, exact when every intermediate is representable (small integers, halves).
inline std::vector<double> from_roots(const std::vector<double>& real_roots,
                                      const std::vector<std::complex<double>>& upper_roots = {}) {
    std::vector<double> c{1};
    auto multiply = [&](std::vector<double> factor) {
        std::vector<double> next(c.size() + factor.size() - 1, 0.0);
        for (size_t i = 0; i < c.size(); ++i)
            for (size_t j = 0; j < factor.size(); ++j) next[i + j] += c[i] * factor[j];
        c = next;
    };
    for (double r : real_roots) multiply({1, -r});
    for (std::complex<double> r : upper_roots) multiply({1, -2 * r.real(), std::norm(r)});
    return c;
}
