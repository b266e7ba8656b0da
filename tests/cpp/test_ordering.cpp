// sort_roots: the order in which the reverse refinement divides the roots out.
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

}  // namespace
