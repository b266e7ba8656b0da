// The reverse refinement: the order in which it divides the roots out, and what it writes back.
#include <limits>

#include "support.hpp"

namespace {

std::vector<Complex> sorted(std::vector<Complex> roots) {
    auto solver = solver_of({});
    Polynomial p{nullptr, 0, 0, roots.data(), static_cast<int>(roots.size())};
    solver->sort_roots(&p);
    return roots;
}

TEST(SortRoots, LargestFirstAndNotStable) {
    const Complex p(1, 1), q(1, -1), r(3, 0);  // squared moduli 2, 2, 9
    const auto out = sorted({p, q, r});
    EXPECT_SAME(out[0], r);
    EXPECT_SAME(out[1], q);
    EXPECT_SAME(out[2], p);

    const auto equal = sorted({Complex(1, 0), Complex(0, 1)});
    EXPECT_SAME(equal[0], Complex(1, 0));
    EXPECT_SAME(equal[1], Complex(0, 1));
}

TEST(SortRoots, NanIsNeverExchanged) {
    const Complex nan(std::numeric_limits<long double>::quiet_NaN(), 0);
    const auto out = sorted({Complex(1, 0), nan, Complex(2, 0)});
    EXPECT_SAME(out[0], Complex(2, 0));
    EXPECT_SAME(out[1], nan);
    EXPECT_SAME(out[2], Complex(1, 0));
}

// x^2 - 3x + 2 with roots 2 + 2^-60 and 1.5: sorted, 1.5 is tried first and rejected; it keeps its value (it
// is not replaced by a zero), and the working copy is not divided by it. Root 0 is never tried: against the
// undivided quadratic it would pass and be polished to 2. The caller's polynomial is never touched.
TEST(ReverseFactor, RejectedRootKeepsItsValueAndRootZeroIsNeverTried) {
    auto solver = solver_of({2, -6, 4});
    const Complex largest(2 + std::ldexp(1.0L, -60), 0);
    Complex roots[] = {Complex(1.5L, 0), largest};
    Polynomial row{nullptr, 0, 0, roots, 2};
    solver->reverse_factor(&solver->poly, &row, solve_tolerance());
    EXPECT_EQ(row.root_count, 2);
    EXPECT_SAME(roots[0], largest);
    EXPECT_SAME(roots[1], Complex(1.5L, 0));
    EXPECT_EQ(solver->poly.degree, 2);
    EXPECT_SAME(solver->poly.coeffs[0], Complex(2, 0));
    EXPECT_SAME(solver->poly.coeffs[2], Complex(4, 0));
}

// Sorted largest first; every root but the largest is polished against what the divisions before it left.
TEST(ReverseFactor, SmallerRootsArePolishedSmallestFirst) {
    auto solver = solver_of({0, 1, -6, 11, -6});  // (x-1)(x-2)(x-3) behind a zero leading coefficient
    const long double nudge = 1e-17L;
    Complex roots[] = {Complex(1 + nudge, 0), Complex(3 + 1e-9L, 0), Complex(2 - nudge, 0)};
    Polynomial row{nullptr, 0, 0, roots, 3};
    solver->reverse_factor(&solver->poly, &row, solve_tolerance());
    EXPECT_SAME(roots[0], Complex(3 + 1e-9L, 0));
    EXPECT_LT(std::abs(roots[1] - Complex(2, 0)), 1e-18L);
    EXPECT_LT(std::abs(roots[2] - Complex(1, 0)), 1e-18L);
}

}  // namespace
