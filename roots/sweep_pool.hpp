// Threads that share the loops of one polynomial of high degree: its sweeps' blocks and its certificate's
// roots. Started by the call that solves the polynomial and joined before that call returns.
//
// Tasks write only what belongs to them, so the results are the same for every thread count, the calling
// thread's alone included. Only the calling thread asks the Interrupt (the caller's may not be asked from
// other threads); when it says stop, or a task throws, no further task starts, the running ones finish, and
// the exception comes out of run() on the calling thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "interrupt.hpp"

namespace roots {

// The degree from which a row's sweeps and certificate are shared over threads. Measured with stages from
// degree 256 on: at 500 more threads took longer (0.011 s on one, 0.018 s on 15), at 1000 half the time
// (0.045 s against 0.022 s), at 2000 a third; and at 1000 one thread took 30 % longer in stages than in
// blocks (more sweeps), so 1000 itself stays on blocks.
constexpr int kParallelDegree = 1024;

// A task to run for each index: a callable's address and how to call it (no allocation, unlike std::function;
// the callable must outlive the run).
class TaskRef {
public:
    template <typename F>
    TaskRef(const F& f) : callable_(&f), call_([](const void* c, int i) { (*static_cast<const F*>(c))(i); }) {}
    void operator()(int i) const { call_(callable_, i); }

private:
    const void* callable_;
    void (*call_)(const void*, int);
};

class SweepPool {
public:
    // Starts up to threads - 1 helpers (fewer when the system refuses more).
    explicit SweepPool(int threads) {
        helpers_.reserve(threads > 1 ? threads - 1 : 0);
        for (int i = 1; i < threads; ++i) {
            try {
                helpers_.emplace_back([this] { serve(); });
            } catch (...) {
                break;  // the threads running take the refused ones' tasks
            }
        }
    }
    ~SweepPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& helper : helpers_) helper.join();
    }
    SweepPool(const SweepPool&) = delete;
    SweepPool& operator=(const SweepPool&) = delete;

    int threads() const { return static_cast<int>(helpers_.size()) + 1; }

    // Runs task(i) for every i in [0, count) and returns once all have run.
    void run(int count, TaskRef task, const Interrupt* interrupt) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_ = &task;
            count_ = count;
            next_.store(0, std::memory_order_relaxed);
            stop_.store(false, std::memory_order_relaxed);
            error_ = nullptr;
            busy_ = static_cast<int>(helpers_.size());
            ++generation_;
        }
        wake_.notify_all();
        try {
            for (int i; !stop_.load(std::memory_order_relaxed) && (i = next_.fetch_add(1)) < count;) {
                Interrupt::check(interrupt);
                task(i);
            }
        } catch (...) {
            fail(std::current_exception());
        }
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        task_ = nullptr;
        if (error_) std::rethrow_exception(error_);
    }

private:
    void fail(std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = error;
        stop_.store(true, std::memory_order_relaxed);
    }

    void serve() {
        long seen = 0;
        for (;;) {
            const TaskRef* task;
            int count;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_) return;
                seen = generation_;
                task = task_;
                count = count_;
            }
            try {
                for (int i; !stop_.load(std::memory_order_relaxed) && (i = next_.fetch_add(1)) < count;) (*task)(i);
            } catch (...) {
                fail(std::current_exception());
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) done_.notify_all();
        }
    }

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const TaskRef* task_ = nullptr;
    int count_ = 0, busy_ = 0;
    long generation_ = 0;
    bool quit_ = false;
    std::exception_ptr error_;
    std::atomic<int> next_{0};
    std::atomic<bool> stop_{false};
};

// Runs task(i) for every i in [0, count): over the pool when there is one, else in order on this thread, the
// interrupt asked before each task either way.
inline void run_tasks(SweepPool* pool, int count, TaskRef task, const Interrupt* interrupt) {
    if (pool) {
        pool->run(count, task, interrupt);
        return;
    }
    for (int i = 0; i < count; ++i) {
        Interrupt::check(interrupt);
        task(i);
    }
}

}  // namespace roots
