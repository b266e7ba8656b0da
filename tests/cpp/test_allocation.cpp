// Allocation failures at every point of a chain build, of a whole solve and of a batch solve on threads, and
// of a batch of all-roots solves (whose workspaces grow by scalar allocations): the exception leaves, and
// everything made before it is released (the sanitizer run's leak check and valgrind see any loss).
#include <atomic>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "allocations.hpp"
#include "poly_rows.hpp"
#include "root_rows.hpp"
#include "support.hpp"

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

// A failure in any row, on any thread, stops the run and reaches the caller; once the allocations suffice,
// the same rows give the results of a run that never failed.
TEST(AllocationFailure, BatchSolveStopsAtAFailureOnAnyThread) {
    const std::vector<double> coefficients = {1, 0, -3, 2, 1, -4, 6, -4, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    const int columns = 5;
    const std::int64_t rows = coefficients.size() / columns;
    const batch::StopCheck never_stop = [] { return false; };
    std::vector<std::complex<double>> expected(rows * (columns - 1));
    std::vector<std::int64_t> expected_counts(rows);
    ASSERT_TRUE(batch::solve_rows(coefficients.data(), rows, columns, true, true, 1, expected.data(),
                                  expected_counts.data(), never_stop));
    for (std::int64_t threads : {1, 3}) {
        long failures = 0;
        bool solved = false;
        for (long successes = 0; !solved; ++successes) {
            std::vector<std::complex<double>> roots(expected.size());
            std::vector<std::int64_t> counts(rows);
            try {
                FailingAllocations failing(successes);
                solved = batch::solve_rows(coefficients.data(), rows, columns, true, true, threads, roots.data(),
                                           counts.data(), never_stop);
                EXPECT_TRUE(solved);
            } catch (const std::bad_alloc&) {
                ++failures;
            }
            if (solved) {
                EXPECT_EQ(counts, expected_counts);
                for (std::size_t k = 0; k < roots.size(); ++k) {
                    EXPECT_SAME(roots[k].real(), expected[k].real());
                    EXPECT_SAME(roots[k].imag(), expected[k].imag());
                }
            }
        }
        EXPECT_GE(failures, 4 * rows) << threads << " threads";  // several arrays a row
    }
}

// Every root: each worker's workspace grows by std::vector (scalar allocations), the run's threads too. A
// failure at any of them, on any thread, reaches the caller; with enough, the results of a run that never
// failed, and a workspace that failed to grow leaves nothing behind.
TEST(AllocationFailure, BatchOfAllRootsStopsAtAFailureOnAnyThread) {
    const std::vector<double> coefficients = {1, 0, -3, 2, 1, -4, 6, -4, 1,  0, 1,  0, 0,
                                              0, 1, 0,  0, 1, 0,  1, 3,  -1, 4, -1, 5};
    const int columns = 5;
    const std::int64_t rows = coefficients.size() / columns;
    const batch::StopCheck never_stop = [] { return false; };
    std::vector<std::complex<double>> expected(rows * (columns - 1));
    std::vector<double> expected_radii(expected.size());
    ASSERT_TRUE(
        batch::root_rows(coefficients.data(), rows, columns, 1, expected.data(), expected_radii.data(), never_stop));
    for (std::int64_t threads : {1, 3}) {
        long failures = 0;
        for (long successes = 0;; ++successes) {
            std::vector<std::complex<double>> roots(expected.size());
            std::vector<double> radii(expected.size());
            bool solved = false, failed;
            try {
                FailingAllocations failing(successes, true);
                solved = batch::root_rows(coefficients.data(), rows, columns, threads, roots.data(), radii.data(),
                                          never_stop);
                failed = failing.failed();
            } catch (const std::bad_alloc&) {
                ++failures;
                continue;
            }
            // Ended with every row: no allocation failed, or only a thread's start (the others took its rows).
            EXPECT_TRUE(solved);
            EXPECT_EQ(std::memcmp(roots.data(), expected.data(), roots.size() * sizeof roots[0]), 0) << successes;
            EXPECT_EQ(std::memcmp(radii.data(), expected_radii.data(), radii.size() * sizeof radii[0]), 0) << successes;
            if (!failed) break;
        }
        EXPECT_GE(failures, 10) << threads << " threads";  // the workspace's many arrays
    }
}

}  // namespace
