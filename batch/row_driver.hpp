// The row driver: one independent job per row of a batch, spread over threads, stoppable from the caller.
//
//  - The calling thread is one of the workers; the others are started per run and joined before it returns.
//  - Rows are handed out in small consecutive chunks from a shared counter, so threads stay busy when rows
//    differ in cost, and neighbouring outputs are written by the same thread (little false sharing).
//  - Each worker builds its own state once (scratch buffers, a solver to reuse), so rows share nothing.
//  - About every kPollInterval the calling thread asks `should_stop` whether to give up (Ctrl-C), also in the
//    middle of a row: every worker then stops, a row in progress at its next check of the Interrupt it is
//    given (the solvers ask it every few microseconds; a row that never asks finishes first).
//  - An exception in any row (std::bad_alloc) stops every worker and is rethrown on the calling thread.
// Results depend only on each row, so they are the same for every thread count.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "interrupt.hpp"

namespace batch {

// Called on the calling thread between rows; returning true stops the run.
using StopCheck = std::function<bool()>;

// The clock of the polling: CLOCK_MONOTONIC_COARSE, a few nanoseconds a read where the precise clock takes
// about 30, so the calling thread can read it at every ask of its computation, however far apart the asks
// are (a few hundred nanoseconds in a small row, milliseconds in a long one). Its resolution of a few
// milliseconds is small against the poll interval.
struct PollClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<PollClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
    }
};

// Often enough that Ctrl-C ends a run within about a tenth of a second; rarely enough to cost nothing.
constexpr std::chrono::milliseconds kPollInterval{20};

// Rows that end within their quiet asks (run_rows) between two polls after rows.
constexpr int kQuietRows = 8;

// The most threads a run starts: a request beyond it (threads=10**6) runs with this many, since rows are
// pure computation and more threads than CPUs only add switching. The larger of 256 and the CPU count.
int thread_limit();

// The threads a run of `rows` rows uses when `requested` are asked for: at least 1, at most one per row and
// at most thread_limit().
int threads_for(std::int64_t rows, std::int64_t requested);

// Rows a worker takes at once: enough to make the shared counter cheap, few enough that the last chunks
// still balance the threads.
std::int64_t chunk_for(std::int64_t rows, int threads);

namespace detail {

class RunControl {
public:
    explicit RunControl(int helpers) : running_helpers_(helpers) {}

    std::atomic<std::int64_t> next_row{0};
    std::atomic<bool> stop{false};

    bool stopping() const { return stop.load(std::memory_order_relaxed); }

    // The first failure wins; the others are the same kind of failure, or a consequence of it.
    void fail(std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = error;
        stop.store(true, std::memory_order_relaxed);
    }
    void helper_done() {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_helpers_;
        done_.notify_all();
    }
    void helpers_not_started(int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        running_helpers_ -= count;
    }
    // Waits up to `timeout` for every helper to finish; true when they all have.
    bool wait_for_helpers(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return done_.wait_for(lock, timeout, [this] { return running_helpers_ == 0; });
    }
    std::exception_ptr error() {
        std::lock_guard<std::mutex> lock(mutex_);
        return error_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int running_helpers_;
    std::exception_ptr error_;
};

}  // namespace detail

// Runs process_row(state, row, interrupt) for every row in [0, rows), where each worker's `state` is
// make_state(), made on that worker's thread, and `interrupt` is what its long computations ask whether to
// stop. Returns false when should_stop asked to stop (some rows then never ran or stopped midway), true when
// every row ran. An exception from make_state or process_row is rethrown here once every thread has ended.
// `quiet_asks`: the asks at the start of each row that read no clock on the calling thread, for rows whose
// asks come microseconds apart (a small row makes about a dozen in all, and the poll after it comes soon). A
// row that ends within its quiet asks is short: the calling thread polls after every kQuietRows-th such row.
template <typename MakeState, typename ProcessRow>
bool run_rows(std::int64_t rows, std::int64_t requested_threads, MakeState make_state, ProcessRow process_row,
              const StopCheck& should_stop, int quiet_asks = 0) {
    if (rows <= 0) return true;
    const int threads = threads_for(rows, requested_threads);
    const std::int64_t chunk = chunk_for(rows, threads);
    detail::RunControl control(threads - 1);
    bool stopped_by_caller = false;  // read and written on the calling thread only

    auto next_poll = PollClock::now() + kPollInterval;
    // Asked on the calling thread only, at most once per interval.
    auto poll = [&]() {
        const auto now = PollClock::now();
        if (now < next_poll) return;
        next_poll = now + kPollInterval;
        try {
            if (should_stop()) {
                stopped_by_caller = true;
                control.stop.store(true, std::memory_order_relaxed);
            }
        } catch (...) {
            control.fail(std::current_exception());
        }
    };
    // What a row's computation asks. Helpers only read the stop flag; the calling thread also polls, reading
    // the clock every time after the row's quiet asks (a skipped read could put seconds between two polls in
    // a long row).
    struct Asker {
        detail::RunControl* control;
        decltype(poll)* calling_thread_poll;
        int quiet_left;
        static bool requested(void* context) {
            Asker& self = *static_cast<Asker*>(context);
            if (self.quiet_left > 0) {
                --self.quiet_left;
            } else if (self.calling_thread_poll != nullptr) {
                (*self.calling_thread_poll)();
            }
            return self.control->stopping();
        }
    };
    auto work = [&](bool calling_thread) {
        Asker asker{&control, calling_thread ? &poll : nullptr, 0};
        const Interrupt interrupt{&Asker::requested, &asker};
        try {
            auto state = make_state();
            int quiet_rows = 0;  // since the last poll after a row
            for (;;) {
                const std::int64_t begin = control.next_row.fetch_add(chunk, std::memory_order_relaxed);
                if (begin >= rows) return;
                const std::int64_t end = std::min(begin + chunk, rows);
                for (std::int64_t row = begin; row < end; ++row) {
                    if (control.stopping()) return;
                    if (calling_thread) asker.quiet_left = quiet_asks;
                    process_row(state, row, interrupt);
                    if (calling_thread && (asker.quiet_left == 0 || ++quiet_rows == kQuietRows)) {
                        quiet_rows = 0;
                        poll();
                    }
                }
            }
        } catch (const Interrupt::Interrupted&) {
            // Stopped midway: the stop flag says why, the caller's request or another row's failure.
        } catch (...) {
            control.fail(std::current_exception());
        }
    };

    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);  // may throw std::bad_alloc: nothing has started yet
    for (int i = 0; i < threads - 1; ++i) {
        try {
            helpers.emplace_back([&] {
                work(false);
                control.helper_done();
            });
        } catch (...) {
            // The system refused another thread: the ones running take its rows.
            control.helpers_not_started(threads - 1 - i);
            break;
        }
    }
    work(true);
    // The last rows may still run on helpers: keep answering Ctrl-C meanwhile.
    while (!control.wait_for_helpers(kPollInterval)) {
        if (!control.stopping()) poll();
    }
    for (std::thread& helper : helpers) helper.join();

    if (std::exception_ptr error = control.error()) std::rethrow_exception(error);
    return !stopped_by_caller;
}

}  // namespace batch
