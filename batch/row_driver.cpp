#include "row_driver.hpp"

#include <algorithm>
#include <thread>

namespace batch {

int thread_limit() {
    // Asked once: hardware_concurrency reads the system's CPU list (some microseconds, a tenth of a small
    // call's time).
    static const int limit = std::max(256, static_cast<int>(std::thread::hardware_concurrency()));
    return limit;
}

int threads_for(std::int64_t rows, std::int64_t requested) {
    const std::int64_t threads = std::min({requested, rows, static_cast<std::int64_t>(thread_limit())});
    return static_cast<int>(std::max<std::int64_t>(threads, 1));
}

std::int64_t chunk_for(std::int64_t rows, int threads) {
    // About 64 chunks per thread, and never more than 64 rows in one.
    return std::clamp<std::int64_t>(rows / (static_cast<std::int64_t>(threads) * 64), 1, 64);
}

}  // namespace batch
