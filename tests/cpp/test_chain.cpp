// The chain of monic derivatives built from a stored polynomial.
#include <new>

#include "support.hpp"

namespace {

struct Chain {
    PolySolver* solver;
    Polynomial* rows = nullptr;
    int last = -1;
    explicit Chain(PolySolver* s) : solver(s) { last = solver->create_deriv_list(solver->poly, &rows); }
    ~Chain() { solver->destroy_deriv_list(rows, last + 1); }
    const Polynomial& operator[](int k) const { return rows[k]; }
};

void expect_row(const Polynomial& row, int offset, std::vector<Complex> terms) {
    ASSERT_EQ(row.degree, static_cast<int>(terms.size()) - 1);
    EXPECT_EQ(row.offset, offset);
    EXPECT_EQ(row.root_count, 0);
    for (size_t i = 0; i < terms.size(); ++i) EXPECT_SAME(row.coeffs[offset + i], terms[i]) << " term " << i;
    for (int i = 0; i < row.degree; ++i) EXPECT_SAME(row.roots[i], Complex(0, 0));
}

TEST(DerivativeChain, RowsAreTheMonicDerivatives) {
    auto solver = solver_of({2, -6, 4, 8});
    Chain chain(solver.get());
    EXPECT_EQ(chain.last, 2);
    expect_row(chain[0], 0, {1, -3, 2, 4});
    expect_row(chain[1], 0, {1, -2, Complex(2, 0) / Complex(3, 0)});
    expect_row(chain[2], 0, {1, -1});
    // Rows of a lower degree leave the tail of their array at zero.
    EXPECT_SAME(chain[2].coeffs[2], Complex(0, 0));
    EXPECT_SAME(chain[2].coeffs[3], Complex(0, 0));
    // The source is only read.
    EXPECT_SAME(solver->poly.coeffs[0], Complex(2, 0));
}

TEST(DerivativeChain, SmallLeadingCoefficientIsDividedThrough) {
    auto solver = solver_of({1e-3, 1, -1});
    Chain chain(solver.get());
    const Complex b = Complex(1, 0) / Complex(1e-3, 0);
    const Complex c = Complex(-1, 0) / Complex(1e-3, 0);
    expect_row(chain[0], 0, {1, b, c});
    expect_row(chain[1], 0, {1, (b * Complex(1, 0)) / Complex(2, 0)});
}

TEST(DerivativeChain, ExactZeroLeadingCoefficientsAreSkipped) {
    auto linear = solver_of({0, 2, 4});
    Chain one_row(linear.get());
    EXPECT_EQ(one_row.last, 0);
    expect_row(one_row[0], 1, {1, 2});

    auto signed_zeros = solver_of({-0.0, 0, 1, -3, 2});
    Chain chain(signed_zeros.get());
    EXPECT_EQ(chain.last, 1);
    expect_row(chain[0], 2, {1, -3, 2});
    expect_row(chain[1], 2, {1, -1.5L});

    // A list of zeros is the constant 0, not a polynomial of negative degree.
    auto zeros = solver_of({0, 0, 0});
    Chain constant(zeros.get());
    EXPECT_EQ(constant.last, 0);
    expect_row(constant[0], 2, {1});
}

TEST(DerivativeChain, DegreesZeroAndOneGiveOneRow) {
    auto linear = solver_of({3, 6});
    Chain one(linear.get());
    EXPECT_EQ(one.last, 0);
    expect_row(one[0], 0, {1, 2});

    auto constant = solver_of({5});
    Chain zero(constant.get());
    EXPECT_EQ(zero.last, 0);
    expect_row(zero[0], 0, {1});
}

// Nothing may leak on this path; the sanitizer and valgrind runs of this binary check that.
TEST(DerivativeChain, EmptySourceThrowsAndReleasesWhatItMade) {
    auto solver = solver_of({});
    Polynomial* rows = reinterpret_cast<Polynomial*>(0x1);
    EXPECT_THROW(solver->create_deriv_list(solver->poly, &rows), std::bad_array_new_length);
    EXPECT_EQ(rows, nullptr);
}

}  // namespace
