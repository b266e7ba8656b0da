// Invariants of all_roots on random and hostile rows: complete, conjugate-symmetric, ordered, finite radii,
// identical bits on every call and thread, no allocation once the workspace has grown.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <thread>

#include "allocations.hpp"
#include "roots_support.hpp"

namespace {

// Rows of degree 1..64 whose coefficients mix what breaks solvers: exact zeros, subnormals, magnitudes from
// 10^-300 to 10^300 in one row, repeated values, and clusters (products of nearby roots).
std::vector<std::vector<double>> hostile_rows(int count, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> degree(1, 64), kind(0, 9);
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < count; ++r) {
        const int n = degree(generator);
        std::vector<double> c(n + 1);
        if (kind(generator) == 0) {  // a cluster around 0.7 of up to 6 roots, times random ones
            std::vector<double> roots;
            for (int k = 0; k < std::min(n, 6); ++k) roots.push_back(0.7 + 1e-9 * k);
            while (static_cast<int>(roots.size()) < n) roots.push_back(normal(generator));
            rows.push_back(from_roots(roots));
            continue;
        }
        for (int k = 0; k <= n; ++k) {
            switch (kind(generator)) {
                case 0:
                    c[k] = 0;
                    break;
                case 1:
                    c[k] = std::numeric_limits<double>::denorm_min() * (1 + k);
                    break;
                case 2:
                    c[k] = 1e300 * normal(generator);
                    break;
                case 3:
                    c[k] = 1e-300 * normal(generator);
                    break;
                case 4:
                    c[k] = k > 0 ? c[k - 1] : 1;
                    break;
                default:
                    c[k] = normal(generator);
            }
        }
        rows.push_back(c);
    }
    return rows;
}

int expected_degree(const std::vector<double>& c) {
    int lead = 0;
    while (lead < static_cast<int>(c.size()) && c[lead] == 0) ++lead;
    return std::max(0, static_cast<int>(c.size()) - 1 - lead);
}

bool same_bits(const Solved& a, const Solved& b) {
    if (a.degree != b.degree) return false;
    for (int k = 0; k < a.degree; ++k) {
        if (std::memcmp(&a.roots[k], &b.roots[k], sizeof(a.roots[k])) != 0) return false;
        if (std::memcmp(&a.radii[k], &b.radii[k], sizeof(double)) != 0) return false;
    }
    return true;
}

void expect_invariants(const std::vector<double>& c, const Solved& s) {
    ASSERT_EQ(s.degree, expected_degree(c));
    for (int k = 0; k < s.degree; ++k) {
        const std::complex<double> z = s.roots[k];
        ASSERT_FALSE(std::isnan(z.real()) || std::isnan(z.imag()) || std::isnan(s.radii[k])) << "root " << k;
        EXPECT_GE(s.radii[k], 0.0);
        // A radius is infinite only where the root itself is beyond the range of double.
        if (std::isfinite(z.real()) && std::isfinite(z.imag())) {
            EXPECT_TRUE(std::isfinite(s.radii[k])) << z;
        }
        if (k > 0) {
            const std::complex<double> y = s.roots[k - 1];
            EXPECT_TRUE(y.real() < z.real() || (y.real() == z.real() && y.imag() <= z.imag())) << "order at " << k;
        }
        if (z.imag() == 0) {
            EXPECT_FALSE(std::signbit(z.imag()));
        } else {
            // The conjugate is there, with the same radius.
            bool found = false;
            for (int j = 0; j < s.degree && !found; ++j) found = s.roots[j] == std::conj(z) && s.radii[j] == s.radii[k];
            EXPECT_TRUE(found) << "no conjugate for " << z;
        }
    }
}

TEST(RootsInvariants, HostileRowsAreCompleteSymmetricAndOrdered) {
    RootsWorkspace workspace;
    for (const std::vector<double>& c : hostile_rows(3000, 1)) expect_invariants(c, solve_row(c, workspace));
}

TEST(RootsInvariants, EveryDiscHoldsADistinctRootOfARandomRow) {
    // Newton's method in quad precision from each returned value converges to a root inside that value's
    // disc; the roots so found are distinct, so the discs hold all of them.
    std::mt19937_64 generator(5);
    std::normal_distribution<double> normal;
    for (int n : {3, 9, 25, 60}) {
        std::vector<double> a(n + 1);
        for (double& c : a) c = normal(generator);
        const Solved s = solve_row(a);
        std::vector<ComplexQ> found;
        for (int k = 0; k < n; ++k) {
            const ComplexQ r = newton_quad(a, ComplexQ{s.roots[k].real(), s.roots[k].imag()});
            EXPECT_LE(modulus(r - ComplexQ{s.roots[k].real(), s.roots[k].imag()}), s.radii[k]) << "degree " << n;
            for (const ComplexQ& q : found) EXPECT_GT(modulus(q - r), 0x1p-40L * modulus(r));
            found.push_back(r);
        }
    }
}

TEST(RootsInvariants, IdenticalBitsOnEveryCallWorkspaceAndThread) {
    const std::vector<std::vector<double>> rows = hostile_rows(400, 2);
    std::vector<Solved> reference;
    for (const std::vector<double>& c : rows) reference.push_back(solve_row(c));  // a fresh workspace each
    // One workspace for all rows, in reverse order (it grew for the largest before the smaller ones).
    RootsWorkspace shared;
    for (size_t r = rows.size(); r-- > 0;) EXPECT_TRUE(same_bits(solve_row(rows[r], shared), reference[r])) << r;
    // Several threads at once, each with its own workspace.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            RootsWorkspace own;
            for (size_t r = t; r < rows.size(); r += 2)
                if (!same_bits(solve_row(rows[r], own), reference[r])) ++mismatches;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(RootsInvariants, NoAllocationOnceTheWorkspaceHasGrown) {
    const std::vector<std::vector<double>> rows = hostile_rows(200, 3);
    std::vector<std::complex<double>> roots(64);
    std::vector<double> radii(64);
    RootsWorkspace workspace;
    const std::vector<double> largest(65, 1.0);
    all_roots(largest.data(), 65, roots.data(), radii.data(), workspace);
    const long before = scalar_allocations.load();
    for (const std::vector<double>& c : rows)
        all_roots(c.data(), static_cast<int>(c.size()), roots.data(), radii.data(), workspace);
    EXPECT_EQ(scalar_allocations.load(), before);
}

TEST(RootsInvariants, DegreeZeroAndNonFiniteRows) {
    for (const std::vector<double>& c : std::vector<std::vector<double>>{{}, {3}, {0}, {0, 0, 0}, {0, 5}})
        EXPECT_EQ(solve_row(c).degree, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    for (const std::vector<double>& c : std::vector<std::vector<double>>{{1, nan, 2}, {0, inf, 1, 1}, {1, 2, -inf}}) {
        const Solved s = solve_row(c);
        EXPECT_EQ(s.degree, expected_degree(c));
        for (int k = 0; k < s.degree; ++k) {
            EXPECT_TRUE(std::isnan(s.roots[k].real()) && std::isnan(s.roots[k].imag()));
            EXPECT_EQ(s.radii[k], HUGE_VAL);
        }
    }
}

TEST(RootsInvariants, AnInterruptStopsALongRowAndLeavesTheWorkspaceUsable) {
    // A row of degree 3000 asks often; the request is granted at the tenth question.
    std::mt19937_64 generator(9);
    std::normal_distribution<double> normal;
    std::vector<double> row(3001);
    for (double& c : row) c = normal(generator);
    int asked = 0;
    const Interrupt interrupt{[](void* count) { return ++*static_cast<int*>(count) >= 10; }, &asked};
    std::vector<std::complex<double>> roots(3000);
    std::vector<double> radii(3000);
    RootsWorkspace workspace;
    EXPECT_THROW(all_roots(row.data(), 3001, roots.data(), radii.data(), workspace, &interrupt),
                 Interrupt::Interrupted);
    EXPECT_EQ(asked, 10);
    const Solved after = solve_row({1, -3, 2}, workspace);
    ASSERT_EQ(after.degree, 2);
    EXPECT_EQ(after.roots[0], 1.0);
    EXPECT_EQ(after.roots[1], 2.0);
}

TEST(RootsInvariants, RootsBeyondTheRangeOfDouble) {
    // 10^-300 z^2 + 10^300 z + 1: one root near -10^600 (overflows, infinite radius), one near -10^-300.
    const Solved s = solve_row({1e-300, 1e300, 1});
    ASSERT_EQ(s.degree, 2);
    EXPECT_EQ(s.roots[0].real(), -HUGE_VAL);
    EXPECT_EQ(s.radii[0], HUGE_VAL);
    EXPECT_NEAR(s.roots[1].real(), -1e-300, 1e-315);
    EXPECT_TRUE(std::isfinite(s.radii[1]));
    EXPECT_LE(s.radii[1], 1e-315);
}

}  // namespace
