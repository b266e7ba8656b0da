// The pool that shares one polynomial's loops: every task runs once, a failure or a stop request comes out
// on the calling thread, and the pool serves the next run after either.
#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "sweep_pool.hpp"

namespace {

// Runs `count` tasks and returns how often each ran.
std::vector<int> run_counting(roots::SweepPool* pool, int count, const Interrupt* interrupt = nullptr) {
    std::vector<std::atomic<int>> runs(count);
    const auto task = [&](int i) { runs[i].fetch_add(1, std::memory_order_relaxed); };
    roots::run_tasks(pool, count, task, interrupt);
    std::vector<int> result;
    for (const auto& r : runs) result.push_back(r.load());
    return result;
}

TEST(SweepPool, RunsEveryTaskOnceOnAnyThreadCount) {
    for (int threads : {1, 2, 7}) {
        roots::SweepPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        for (int count : {0, 1, 5, 1000})
            for (roots::SweepPool* p : {&pool, static_cast<roots::SweepPool*>(nullptr)})
                EXPECT_EQ(run_counting(p, count), std::vector<int>(count, 1)) << threads << " threads, " << count;
    }
}

TEST(SweepPool, ATaskFailureComesOutOnTheCallingThreadAndThePoolServesOn) {
    roots::SweepPool pool(4);
    std::atomic<int> ran{0};
    const auto failing = [&](int i) {
        ran.fetch_add(1);
        if (i == 3) throw std::runtime_error("task 3");
    };
    EXPECT_THROW(roots::run_tasks(&pool, 100000, failing, nullptr), std::runtime_error);
    EXPECT_LT(ran.load(), 100000);  // the others stopped taking tasks
    EXPECT_EQ(run_counting(&pool, 50), std::vector<int>(50, 1));
}

TEST(SweepPool, AStopRequestEndsTheRunWithInterrupted) {
    struct Countdown {
        std::atomic<int> left;
        static bool requested(void* self) { return static_cast<Countdown*>(self)->left.fetch_sub(1) <= 0; }
    } countdown{{10}};
    const Interrupt interrupt{&Countdown::requested, &countdown};
    for (int threads : {1, 4}) {
        countdown.left = 10;
        roots::SweepPool pool(threads);
        roots::SweepPool* p = threads > 1 ? &pool : nullptr;
        EXPECT_THROW(run_counting(p, 1000000, &interrupt), Interrupt::Interrupted) << threads;
        EXPECT_EQ(run_counting(p, 20), std::vector<int>(20, 1));
    }
}

}  // namespace
