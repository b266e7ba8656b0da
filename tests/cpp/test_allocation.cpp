// Allocation failures at every point of a chain build and of a whole solve: the exception leaves, and
// everything made before it is released (the sanitizer run's leak check and valgrind see any loss).
#include <cstdlib>
#include <new>

#include "support.hpp"

namespace {

// Counts down the array allocations; the one that finds the count at zero fails. Negative: never fail.
long array_allocations_until_failure = -1;

struct FailingAllocations {
    explicit FailingAllocations(long successes) { array_allocations_until_failure = successes; }
    ~FailingAllocations() { array_allocations_until_failure = -1; }
};

}  // namespace

// The solver allocates only arrays, so replacing array new is enough to reach each of its allocations.
void* operator new[](std::size_t size) {
    if (array_allocations_until_failure >= 0 && array_allocations_until_failure-- == 0) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(AllocationFailure, ChainBuildReleasesWhatItMadeAtEveryStep) {
    auto solver = solver_of({1, 2, 3, 4, 5});
    bool built = false;
    long failures = 0;
    for (long successes = 0; !built; ++successes) {
        Polynomial* const untouched = reinterpret_cast<Polynomial*>(0x1);
        Polynomial* rows = untouched;
        try {
            FailingAllocations failing(successes);
            const int last = solver->create_deriv_list(solver->poly, &rows);
            built = true;
            EXPECT_EQ(last, 3);
            solver->destroy_deriv_list(rows, last + 1);
        } catch (const std::bad_alloc&) {
            ++failures;
            // Written once the row array exists, nulled again when a later allocation fails.
            EXPECT_EQ(rows, successes == 0 ? untouched : nullptr);
        }
    }
    EXPECT_EQ(failures, 9);  // the row array, then a coefficient and a root array for each of four rows
}

TEST(AllocationFailure, SolveReleasesItsChainAndReturnsNothing) {
    auto solver = solver_of({1, -2, 3, -4, 5, 6});
    std::vector<Complex> expected;
    const int found = solver->find_roots(true, true, expected);
    bool solved = false;
    for (long successes = 0; !solved; ++successes) {
        std::vector<Complex> out;
        try {
            FailingAllocations failing(successes);
            EXPECT_EQ(solver->find_roots(true, true, out), found);
            solved = true;
            EXPECT_TRUE(out == expected);
        } catch (const std::bad_alloc&) {
            EXPECT_TRUE(out.empty());
        }
        EXPECT_EQ(solver->derivs, nullptr);
    }
    EXPECT_EQ(solver->at(2.0), 1 * 32 - 2 * 16 + 3 * 8 - 4 * 4 + 5 * 2 + 6);
}

}  // namespace
