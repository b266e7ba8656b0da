// The row driver and the batch forms of PolySolver's methods, without Python: every row runs once on any
// number of threads, failures and stop requests end a run cleanly, and each row equals PolySolver's result.
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "poly_rows.hpp"
#include "row_driver.hpp"
#include "support.hpp"

namespace {

const batch::StopCheck kNeverStop = [] { return false; };

struct Tally {
    std::thread::id thread = std::this_thread::get_id();
};

TEST(RowDriver, EveryRowRunsOnceWithOneStatePerThread) {
    for (std::int64_t rows : {0, 1, 5, 1000, 100003}) {
        for (std::int64_t threads : {1, 2, 7, 64, 1000000}) {
            std::vector<int> runs(rows, 0);
            std::atomic<int> states{0};
            const bool completed = batch::run_rows(
                rows, threads,
                [&] {
                    ++states;
                    return Tally();
                },
                [&](Tally& tally, std::int64_t row, const Interrupt&) {
                    ++runs[row];
                    EXPECT_EQ(tally.thread, std::this_thread::get_id());
                },
                kNeverStop);
            EXPECT_TRUE(completed);
            EXPECT_EQ(std::set<int>(runs.begin(), runs.end()), rows ? std::set<int>{1} : std::set<int>{});
            EXPECT_LE(states.load(), batch::threads_for(rows, threads));
        }
    }
}

TEST(RowDriver, ThreadCountIsCappedByRowsAndByTheLimit) {
    EXPECT_EQ(batch::threads_for(5, 1000000), 5);
    EXPECT_EQ(batch::threads_for(0, 8), 1);
    EXPECT_EQ(batch::threads_for(100, 0), 1);
    EXPECT_EQ(batch::threads_for(INT64_MAX, INT64_MAX), batch::thread_limit());
    EXPECT_GE(batch::thread_limit(), 256);
    EXPECT_EQ(batch::chunk_for(10, 4), 1);
    EXPECT_EQ(batch::chunk_for(100000000, 4), 64);
}

TEST(RowDriver, AFailingRowStopsTheRunAndItsExceptionReachesTheCaller) {
    for (std::int64_t threads : {1, 4}) {
        std::atomic<std::int64_t> ran{0};
        EXPECT_THROW(batch::run_rows(
                         100000, threads, [] { return 0; },
                         [&](int&, std::int64_t row, const Interrupt&) {
                             ++ran;
                             if (row == 500) throw std::bad_alloc();
                         },
                         kNeverStop),
                     std::bad_alloc);
        EXPECT_LT(ran.load(), 100000);
    }
    EXPECT_THROW(batch::run_rows(
                     10, 3, []() -> int { throw std::runtime_error("no state"); },
                     [](int&, std::int64_t, const Interrupt&) {}, kNeverStop),
                 std::runtime_error);
}

TEST(RowDriver, TheFirstFailureIsTheOneRethrown) {
    // Later failures are the same fault or its consequence (a row stopped midway): the caller sees the first.
    batch::detail::RunControl control(0);
    control.fail(std::make_exception_ptr(std::runtime_error("first")));
    control.fail(std::make_exception_ptr(std::runtime_error("second")));
    EXPECT_TRUE(control.stopping());
    try {
        std::rethrow_exception(control.error());
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "first");
    }
    // Through a run: row 0 fails once row 1 has started on the other thread, which fails later, while the
    // run is stopping.
    std::atomic<bool> second_started{false};
    try {
        batch::run_rows(
            2, 2, [] { return 0; },
            [&](int&, std::int64_t row, const Interrupt&) {
                if (row == 1) {
                    second_started = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                while (row == 0 && !second_started) std::this_thread::yield();
                throw std::runtime_error(row == 0 ? "row 0" : "row 1");
            },
            kNeverStop);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "row 0");
    }
}

TEST(RowDriver, AStopRequestEndsTheRunBeforeTheRemainingRows) {
    for (std::int64_t threads : {1, 4}) {
        std::atomic<std::int64_t> ran{0};
        int asked = 0;
        const bool completed = batch::run_rows(
            1000000, threads, [] { return 0; },
            [&](int&, std::int64_t, const Interrupt&) {
                ++ran;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            },
            [&] { return ++asked == 2; });
        EXPECT_FALSE(completed);
        EXPECT_EQ(asked, 2);
        EXPECT_LT(ran.load(), 10000);
    }
}

TEST(RowDriver, TheCallerKeepsAskingWhileOtherThreadsFinishLongRows) {
    // One row each: the caller's ends as soon as the helper's has begun, and the helper's takes ten intervals.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> helper_busy{false};
    int asked = 0;
    const bool completed = batch::run_rows(
        2, 2, [] { return 0; },
        [&](int&, std::int64_t, const Interrupt&) {
            if (std::this_thread::get_id() == caller) {
                while (!helper_busy) std::this_thread::yield();
            } else {
                helper_busy = true;
                std::this_thread::sleep_for(10 * batch::kPollInterval);
            }
        },
        [&] {
            ++asked;
            return false;
        });
    EXPECT_TRUE(completed);
    EXPECT_GE(asked, 3);
}

// A row that only ever asks its Interrupt: the stop request reaches it midway, on the calling thread and on
// helpers, and ends the run as an interruption, not as a failure.
TEST(RowDriver, AStopRequestReachesARowInProgress) {
    for (std::int64_t threads : {1, 3}) {
        int asked = 0;
        const bool completed = batch::run_rows(
            threads, threads, [] { return 0; },
            [](int&, std::int64_t, const Interrupt& interrupt) {
                for (;;) Interrupt::check(&interrupt);
            },
            [&] { return ++asked == 3; });
        EXPECT_FALSE(completed);
        EXPECT_EQ(asked, 3);
    }
}

// In a long row the asks may come milliseconds apart: every one of them past the interval must reach the
// caller, or dozens of asks (a second and more) pass before Ctrl-C is seen.
TEST(RowDriver, AsksMillisecondsApartAreEachPolledOnceTheIntervalHasPassed) {
    int polls = 0;
    batch::run_rows(
        1, 1, [] { return 0; },
        [](int&, std::int64_t, const Interrupt& interrupt) {
            for (int ask = 0; ask < 10; ++ask) {
                std::this_thread::sleep_for(batch::kPollInterval + std::chrono::milliseconds(5));
                Interrupt::check(&interrupt);
            }
        },
        [&] {
            ++polls;
            return false;
        });
    // Each ask comes a whole interval after the one before (the clock's resolution is a few ms); the poll after
    // the row may add one.
    EXPECT_GE(polls, 10);
}

// Quiet asks: a row's first ones read no clock, every later one polls once the interval has passed, in every
// row (the count starts again with each), and a stop request still reaches a row that goes on asking. Rows that
// end within their quiet asks are polled after every kQuietRows-th.
TEST(RowDriver, QuietAsksAtARowsStartAreNotPolledAndTheLaterOnesAre) {
    int polls = 0;
    batch::run_rows(
        2, 1, [] { return 0; },
        [](int&, std::int64_t, const Interrupt& interrupt) {
            for (int ask = 0; ask < 5; ++ask) {
                std::this_thread::sleep_for(batch::kPollInterval + std::chrono::milliseconds(5));
                Interrupt::check(&interrupt);
            }
        },
        [&] {
            ++polls;
            return false;
        },
        3);
    // Asks 4 and 5 of each row, and at most one poll after each row.
    EXPECT_GE(polls, 4);
    EXPECT_LE(polls, 6);
    int asked = 0;
    const bool completed = batch::run_rows(
        1, 1, [] { return 0; },
        [](int&, std::int64_t, const Interrupt& interrupt) {
            for (;;) Interrupt::check(&interrupt);
        },
        [&] { return ++asked == 3; }, 1000);
    EXPECT_FALSE(completed);
    EXPECT_EQ(asked, 3);
    polls = 0;
    batch::run_rows(
        2 * batch::kQuietRows + 1, 1, [] { return 0; },
        [](int&, std::int64_t, const Interrupt& interrupt) {
            std::this_thread::sleep_for(batch::kPollInterval + std::chrono::milliseconds(5));
            Interrupt::check(&interrupt);
        },
        [&] {
            ++polls;
            return false;
        },
        2);
    EXPECT_EQ(polls, 2);
}

// A degree-2000 solve takes many seconds; told to stop, it ends before its row is done, having released its
// chain (the sanitizer run's leak check sees any loss).
TEST(PolyRows, ALongSolveStopsMidway) {
    std::vector<double> coefficients(2001);
    for (std::size_t i = 0; i < coefficients.size(); ++i) coefficients[i] = std::cos(1.0 + 7.0 * i);
    std::vector<std::complex<double>> roots(2000);
    std::int64_t count = -1;
    int asked = 0;
    EXPECT_FALSE(batch::solve_rows(coefficients.data(), 1, 2001, false, false, 1, roots.data(), &count,
                                   [&] { return ++asked == 2; }));
    EXPECT_EQ(count, -1);
}

std::vector<double> padded_rows() {
    return {
        0, 1,  0, -3, 2,   // (x-1)^2 (x+2), padded
        1, -4, 6, -4, 1,   // (x-1)^4
        0, 0,  4, 3,  -8,  // no root found
        0, 0,  0, 0,  0,   // no term
        1, 0,  0, 0,  1,   // x^4 + 1
        0, 0,  0, 0,  7,   // a constant
    };
}

TEST(PolyRows, EachRowIsPolySolversRootsNarrowedThenNan) {
    const std::vector<double> coefficients = padded_rows();
    const int columns = 5;
    const std::int64_t rows = coefficients.size() / columns;
    for (bool refine : {false, true}) {
        for (bool reverse : {false, true}) {
            for (std::int64_t threads : {1, 3}) {
                std::vector<std::complex<double>> roots(rows * (columns - 1));
                std::vector<std::int64_t> counts(rows, -1);
                ASSERT_TRUE(batch::solve_rows(coefficients.data(), rows, columns, refine, reverse, threads,
                                              roots.data(), counts.data(), kNeverStop));
                for (std::int64_t i = 0; i < rows; ++i) {
                    std::vector<Complex> expected;
                    PolySolver solver(coefficients.data() + i * columns, columns);
                    ASSERT_EQ(counts[i], solver.find_roots(refine, reverse, expected));
                    for (int k = 0; k < columns - 1; ++k) {
                        const std::complex<double> root = roots[i * (columns - 1) + k];
                        if (k < counts[i]) {
                            EXPECT_SAME(root.real(), static_cast<double>(expected[k].real()));
                            EXPECT_SAME(root.imag(), static_cast<double>(expected[k].imag()));
                        } else {
                            EXPECT_TRUE(std::isnan(root.real()) && std::isnan(root.imag()));
                        }
                    }
                }
                EXPECT_EQ(counts[0], 3);
                EXPECT_EQ(counts[2], 0);
                EXPECT_EQ(counts[3], 0);
                EXPECT_EQ(counts[5], 0);
            }
        }
    }
}

// Many rows of mixed cost on up to 256 threads, as the thread-sanitizer run exercises them: every thread
// count gives the bits of one thread, for solving and both kinds of evaluation.
TEST(PolyRows, EveryThreadCountGivesTheBitsOfOneThread) {
    const int columns = 9;
    const std::int64_t rows = 3000;
    std::mt19937_64 generator(14);
    std::normal_distribution<double> normal;
    std::vector<double> coefficients(rows * columns, 0.0);
    std::vector<double> x(rows);
    for (std::int64_t i = 0; i < rows; ++i) {
        const int degree = static_cast<int>(i % columns);  // degrees 0 to 8, left-padded with zeros
        for (int k = columns - 1 - degree; k < columns; ++k) coefficients[i * columns + k] = normal(generator);
        x[i] = 4.0 * normal(generator);
    }
    auto solve = [&](std::int64_t threads) {
        std::vector<std::complex<double>> roots(rows * (columns - 1));
        std::vector<std::int64_t> counts(rows, -1);
        EXPECT_TRUE(batch::solve_rows(coefficients.data(), rows, columns, true, false, threads, roots.data(),
                                      counts.data(), kNeverStop));
        return std::make_pair(roots, counts);
    };
    auto evaluate = [&](std::int64_t threads) {
        std::vector<double> values(2 * rows);
        EXPECT_TRUE(
            batch::evaluate_rows(coefficients.data(), rows, columns, x.data(), values.data(), threads, kNeverStop));
        EXPECT_TRUE(batch::evaluate_points(coefficients.data() + columns - 1, columns, x.data(), rows,
                                           values.data() + rows, threads, kNeverStop));
        return values;
    };
    const auto one_thread = solve(1);
    const std::vector<double> one_thread_values = evaluate(1);
    for (std::int64_t threads : {2, 3, 8, 64, 256}) {
        const auto many = solve(threads);
        EXPECT_EQ(many.second, one_thread.second) << threads << " threads";
        const std::vector<double> values = evaluate(threads);
        for (std::size_t k = 0; k < many.first.size(); ++k) {
            ASSERT_SAME(many.first[k].real(), one_thread.first[k].real()) << threads << " threads, root " << k;
            ASSERT_SAME(many.first[k].imag(), one_thread.first[k].imag()) << threads << " threads, root " << k;
        }
        for (std::size_t k = 0; k < values.size(); ++k) {
            ASSERT_SAME(values[k], one_thread_values[k]) << threads << " threads, value " << k;
        }
    }
}

TEST(PolyRows, EvaluationIsPolySolversAtEveryRowAndPoint) {
    const std::vector<double> coefficients = padded_rows();
    const int columns = 5;
    const std::int64_t rows = coefficients.size() / columns;
    const std::vector<double> x = {1.5, -2.0, 1e200, 0.0, -0.0, std::nan("")};
    std::vector<double> values(rows);
    ASSERT_TRUE(batch::evaluate_rows(coefficients.data(), rows, columns, x.data(), values.data(), 4, kNeverStop));
    for (std::int64_t i = 0; i < rows; ++i) {
        EXPECT_SAME(values[i], PolySolver(coefficients.data() + i * columns, columns).at(x[i]));
    }
    std::vector<double> at_points(x.size());
    ASSERT_TRUE(
        batch::evaluate_points(coefficients.data(), columns, x.data(), x.size(), at_points.data(), 4, kNeverStop));
    PolySolver first(coefficients.data(), columns);
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_SAME(at_points[k], first.at(x[k]));
}

// A row of degree d holds about 32 d^2 bytes while it is solved: half of what is available goes to chains.
TEST(PolyRows, ThreadsAreLimitedByTheChainsTheyHoldAtOnce) {
    static std::uint64_t available = 0;
    static int asked = 0;
    const auto system = [] {
        ++asked;
        return available;
    };
    struct Case {
        int columns;
        std::int64_t requested;
        std::uint64_t available;
        std::int64_t expected;
        bool asks;
    };
    const std::uint64_t degree_8000 = chain_bytes(8000);  // 2.05e9 bytes
    for (const Case& c : std::vector<Case>{
             {21, 15, 0, 15, false},                    // small chains: never limited, nothing asked
             {1400, 15, 0, 15, false},                  // 63 MB, just below the checked size
             {8001, 15, 5 * degree_8000, 2, true},      // room for 2.5 chains in the half
             {8001, 15, 2 * degree_8000 - 1, 1, true},  // not even one chain fits in the half: still one row
             {8001, 15, 0, 1, true},                    // nothing available: one thread, whose check raises
             {8001, 15, 40 * degree_8000, 15, true},    // room for 20: the request
             {8001, 1, 0, 1, false},                    // one thread asked: nothing to limit
         }) {
        available = c.available;
        asked = 0;
        EXPECT_EQ(batch::threads_within_memory(c.columns, c.requested, system), c.expected) << c.columns;
        EXPECT_EQ(asked > 0, c.asks) << c.columns;
    }
}

}  // namespace
