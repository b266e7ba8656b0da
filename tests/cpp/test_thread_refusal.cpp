// When the system refuses to start a thread (pthread_create fails: no memory for another stack, a limit on
// processes), a run goes on with the threads it has: every row still runs exactly once and the results are
// those of one thread. This test binary replaces pthread_create with one that can be told to refuse; every
// call it lets through goes to the next definition (the C library's, or a sanitizer's interceptor).
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <complex>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "poly_rows.hpp"
#include "root_rows.hpp"
#include "row_driver.hpp"
#include "support.hpp"

namespace {

// Threads still allowed to start; from zero on every start is refused. Negative: no limit.
std::atomic<int> starts_allowed{-1};

struct RefusingThreadsAfter {
    explicit RefusingThreadsAfter(int starts) { starts_allowed = starts; }
    ~RefusingThreadsAfter() { starts_allowed = -1; }
};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    for (int left = starts_allowed.load(); left >= 0;) {
        if (left == 0) return EAGAIN;
        if (starts_allowed.compare_exchange_weak(left, left - 1)) break;
    }
    return next(thread, attributes, start, argument);
}

namespace {

const batch::StopCheck kNeverStop = [] { return false; };

TEST(ThreadRefusal, TheReplacementIsTheOneThreadsStartWith) {
    RefusingThreadsAfter refusing(0);
    EXPECT_THROW(std::thread([] {}), std::system_error);
}

TEST(ThreadRefusal, ARunGoesOnWithTheThreadsThatStarted) {
    const std::int64_t rows = 2000;
    for (int started : {0, 1, 5}) {
        std::vector<int> runs(rows, 0);
        std::mutex mutex;
        std::set<std::thread::id> workers;
        bool completed;
        {
            RefusingThreadsAfter refusing(started);
            completed = batch::run_rows(
                rows, 16, [] { return 0; },
                [&](int&, std::int64_t row, const Interrupt&) {
                    ++runs[row];
                    std::lock_guard<std::mutex> lock(mutex);
                    workers.insert(std::this_thread::get_id());
                },
                kNeverStop);
        }
        EXPECT_TRUE(completed);
        EXPECT_EQ(std::set<int>(runs.begin(), runs.end()), std::set<int>{1}) << started << " threads started";
        EXPECT_LE(workers.size(), static_cast<std::size_t>(started) + 1);
    }
}

TEST(ThreadRefusal, SolvesGiveTheRowsOfOneThread) {
    const std::vector<double> coefficients = {1, 0, -3, 2, 1, -4, 6, -4, 1, 0, 4, 3, -8, 0, 1, 0, 1, 0, 0, 1};
    const int columns = 5;
    const std::int64_t rows = coefficients.size() / columns;
    std::vector<std::complex<double>> expected(rows * (columns - 1)), roots(expected.size());
    std::vector<std::int64_t> expected_counts(rows), counts(rows);
    ASSERT_TRUE(batch::solve_rows(coefficients.data(), rows, columns, false, true, 1, expected.data(),
                                  expected_counts.data(), kNeverStop));
    RefusingThreadsAfter refusing(1);
    ASSERT_TRUE(batch::solve_rows(coefficients.data(), rows, columns, false, true, rows, roots.data(), counts.data(),
                                  kNeverStop));
    EXPECT_EQ(counts, expected_counts);
    for (std::size_t k = 0; k < roots.size(); ++k) {
        EXPECT_SAME(roots[k].real(), expected[k].real());
        EXPECT_SAME(roots[k].imag(), expected[k].imag());
    }
}

TEST(ThreadRefusal, AllRootsGiveTheRowsOfOneThread) {
    const std::vector<double> coefficients = {1, 0, -3, 2, 1, -4, 6, -4, 1, 0, 4, 3, -8, 0, 1, 0, 1, 0, 0, 1};
    const int columns = 5;
    const std::int64_t rows = coefficients.size() / columns;
    std::vector<std::complex<double>> expected(rows * (columns - 1)), roots(expected.size());
    std::vector<double> expected_radii(expected.size()), radii(expected.size());
    ASSERT_TRUE(
        batch::root_rows(coefficients.data(), rows, columns, 1, expected.data(), expected_radii.data(), kNeverStop));
    for (int started : {0, 2}) {
        RefusingThreadsAfter refusing(started);
        ASSERT_TRUE(batch::root_rows(coefficients.data(), rows, columns, rows, roots.data(), radii.data(), kNeverStop));
        EXPECT_EQ(std::memcmp(roots.data(), expected.data(), roots.size() * sizeof roots[0]), 0) << started;
        EXPECT_EQ(std::memcmp(radii.data(), expected_radii.data(), radii.size() * sizeof radii[0]), 0) << started;
    }
}

}  // namespace
