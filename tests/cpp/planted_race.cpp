// A data race planted on purpose, for tools/tsan.sh: loaded into the interpreter under the settings of the
// thread-sanitizer run of the Python tests, it must be reported and must fail the run. Every row adds one to
// the same plain counter, on the row driver's threads, as quorix_array._core runs rows without the
// interpreter lock. Never installed; built with the C++ tests only.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <nanobind/nanobind.h>

#include "row_driver.hpp"

namespace nb = nanobind;

NB_MODULE(planted_race, m) {
    m.def("count_rows", [](std::int64_t rows, std::int64_t threads) {
        std::int64_t counted = 0;
        // On a busy machine with few cores the first thread can count every row before a second one starts,
        // and one thread alone does not race. So each thread, at its first row, waits (up to a second) until
        // a second thread has arrived. Relaxed atomics order nothing for the sanitizer: the race stays.
        std::atomic<int> arrived{0};
        nb::gil_scoped_release unlocked;
        batch::run_rows(
            rows, threads,
            [&] {
                arrived.fetch_add(1, std::memory_order_relaxed);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                while (arrived.load(std::memory_order_relaxed) < 2 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                return 0;
            },
            [&](int&, std::int64_t, const Interrupt&) { ++counted; }, [] { return false; });
        return counted;
    });
}
