// The chain of monic derivatives built from a stored polynomial.
#include <cstring>
#include <new>
#include <string>

#include "allocations.hpp"
#include "support.hpp"

namespace {

// Owns the rows for one scope and frees them through the solver that made them, which must outlive
// it.
struct Chain {
    PolySolver* solver;
    Polynomial* rows = nullptr;
    int last = -1;
    // create_deriv_list returns the index of the last row, while destroy_deriv_list takes a count,
    // hence the + 1 in the destructor. A cubic gives 2, for the rows of degree 3, 2 and 1.
    explicit Chain(PolySolver* s) : solver(s) { last = solver->create_deriv_list(solver->poly, &rows); }
    ~Chain() { solver->destroy_deriv_list(rows, last + 1); }
    const Polynomial& operator[](int k) const { return rows[k]; }
};

void expect_row(const Polynomial& row, int offset, std::vector<Complex> terms) {
    // Asserted first, because the degree bounds the reads of coefficients and roots below.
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
    // The first row's derivative is 3x^2 - 6x + 2; divided by 3 it gives these terms. 2/3 is
    // written as a Complex division so that it rounds as the chain's own quotient does.
    expect_row(chain[1], 0, {1, -2, Complex(2, 0) / Complex(3, 0)});
    expect_row(chain[2], 0, {1, -1});
    // Each row holds only its own coefficients (ChainMemory.ChainBytesIsWhatTheChainAllocates checks the sizes).
    // The source is only read.
    EXPECT_SAME(solver->poly.coeffs[0], Complex(2, 0));
}

TEST(DerivativeChain, SmallLeadingCoefficientIsDividedThrough) {
    auto solver = solver_of({1e-3, 1, -1});
    Chain chain(solver.get());
    // 1e-3 has no exact binary form, so the expected terms are computed by the same division
    // instead of being written as 1000 and -1000.
    const Complex b = Complex(1, 0) / Complex(1e-3, 0);
    const Complex c = Complex(-1, 0) / Complex(1e-3, 0);
    expect_row(chain[0], 0, {1, b, c});
    expect_row(chain[1], 0, {1, (b * Complex(1, 0)) / Complex(2, 0)});
}

TEST(DerivativeChain, ExactZeroLeadingCoefficientsAreSkipped) {
    auto linear = solver_of({0, 2, 4});
    Chain one_row(linear.get());
    EXPECT_EQ(one_row.last, 0);
    // The chain stores no leading zero: every row starts at index 0.
    expect_row(one_row[0], 0, {1, 2});

    // Negative zero counts as a leading zero too. What remains is x^2 - 3x + 2, whose derivative
    // 2x - 3 becomes x - 1.5.
    auto signed_zeros = solver_of({-0.0, 0, 1, -3, 2});
    Chain chain(signed_zeros.get());
    EXPECT_EQ(chain.last, 1);
    expect_row(chain[0], 0, {1, -3, 2});
    expect_row(chain[1], 0, {1, -1.5L});

    // A list of zeros is the constant 0, not a polynomial of negative degree.
    auto zeros = solver_of({0, 0, 0});
    Chain constant(zeros.get());
    EXPECT_EQ(constant.last, 0);
    expect_row(constant[0], 0, {1});
}

TEST(DerivativeChain, DegreesZeroAndOneGiveOneRow) {
    auto linear = solver_of({3, 6});
    Chain one(linear.get());
    EXPECT_EQ(one.last, 0);
    expect_row(one[0], 0, {1, 2});

    auto constant = solver_of({5});
    Chain zero(constant.get());
    EXPECT_EQ(zero.last, 0);
    // Dividing by the leading coefficient turns the constant 5 into 1.
    expect_row(zero[0], 0, {1});
}

// Nothing may leak on this path; the sanitizer and valgrind runs of this binary check that.
TEST(DerivativeChain, EmptySourceThrowsAndReleasesWhatItMade) {
    auto solver = solver_of({});
    // Starts from a non-null value to show that the failing call itself clears the caller's
    // pointer.
    Polynomial* rows = reinterpret_cast<Polynomial*>(0x1);
    EXPECT_THROW(solver->create_deriv_list(solver->poly, &rows), std::bad_array_new_length);
    EXPECT_EQ(rows, nullptr);
}

// chain_bytes is what the memory checks rely on: it must be what a chain takes; leading zeros take nothing.
TEST(ChainMemory, ChainBytesIsWhatTheChainAllocates) {
    // The degree is the one left once leading zeros are dropped, since chain_bytes is called with
    // that and not with the number of coefficients.
    struct Case {
        const char* name;
        std::vector<double> coefficients;
        int degree;
    };
    std::vector<Case> cases = {{"5", {5}, 0},
                               {"0 0 5", {0, 0, 5}, 0},
                               {"x+1", {1, 1}, 1},
                               {"x^2-3x+2", {1, -3, 2}, 2},
                               {"0 0 0 x^7+1", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, 7}};
    std::vector<double> wide(301, 1.0);  // degree 300, and 40 leading zeros
    for (int i = 0; i < 40; ++i) wide[i] = 0.0;
    cases.push_back({"40 zeros, degree 260", wide, 260});
    for (const Case& c : cases) {
        PolySolver solver(c.coefficients.data(), static_cast<int>(c.coefficients.size()));
        // Read after the solver is built, so that its own arrays are not counted, and again before
        // the chain is freed.
        const long long before = array_bytes.load();
        Polynomial* rows = nullptr;
        const int last = solver.create_deriv_list(solver.poly, &rows);
        const long long taken = array_bytes.load() - before;
        solver.destroy_deriv_list(rows, last + 1);
        EXPECT_EQ(static_cast<unsigned long long>(taken), chain_bytes(c.degree)) << c.name;
    }
    EXPECT_EQ(chain_bytes(-1), 0u);  // the empty polynomial
    // Saturates instead of wrapping round.
    EXPECT_EQ(chain_bytes(2147483647), UINT64_MAX);
    // A chain takes about 32 d^2 bytes for degree d, here about 1.8e19, just under 2^64 at about
    // 1.845e19. This shows that saturation does not set in too early.
    EXPECT_LT(chain_bytes(750000000), UINT64_MAX);
}

TEST(ChainMemory, AChainBeyondTheMemoryAvailableIsRefusedBeforeAnyAllocation) {
    const int degree = 1000000;  // 32 TB of chain
    PolySolver solver(degree + 1);
    // The leading coefficient must not be 0, or leading zeros would be dropped and the chain would
    // be shorter than the degree tested.
    solver.poly.coeffs[0] = Complex(1, 0);
    std::vector<Complex> roots;
    // Taken once the solver has its arrays, so an unchanged count at the end shows that the
    // refusal came before any array of the chain was made.
    const long long before = array_bytes.load();
    try {
        solver.find_roots(false, false, roots);
        ADD_FAILURE() << "no exception";
    } catch (const ChainTooLarge& error) {
        const std::string message = error.what();
        // Only the leading digits of the size are matched, which leaves its lower-order terms
        // open.
        EXPECT_NE(message.find("degree 1000000 needs 32000"), std::string::npos) << message;
        EXPECT_NE(message.find("bytes of memory available"), std::string::npos) << message;
    }
    EXPECT_EQ(array_bytes.load(), before);
    EXPECT_TRUE(roots.empty());
    EXPECT_EQ(solver.derivs, nullptr);
}

TEST(ChainMemory, AFailedAllocationOfTheChainNamesTheDegree) {
    auto solver = solver_of({1, 2, 3, 4, 5, 6});
    Polynomial* rows = nullptr;
    // Set up after the solver is built, so the failure strikes while the chain is being made.
    FailingAllocations failing(3);
    try {
        solver->create_deriv_list(solver->poly, &rows);
        ADD_FAILURE() << "no exception";
    } catch (const ChainTooLarge& error) {
        EXPECT_STREQ(error.what(), ("the chain of derivatives of a polynomial of degree 5 needs " +
                                    std::to_string(chain_bytes(5)) + " bytes, and its allocation failed")
                                       .c_str());
    }
    // As with the empty source, a failed call leaves the caller no pointer to free.
    EXPECT_EQ(rows, nullptr);
}

}  // namespace
