// How much memory the system can still give this process, for the checks made before a large allocation.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// The kernel's estimate of what can be allocated without swapping (MemAvailable), or the free pages where
// that is not reported; never more than the address-space limit. Reads /proc, some microseconds: call it only
// before allocations large enough to be worth it.
inline std::uint64_t available_memory_bytes() {
    std::uint64_t available = 0;
    if (std::FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kib;
        while (std::fgets(line, sizeof line, meminfo) != nullptr) {
            if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
                available = static_cast<std::uint64_t>(kib) * 1024;
                break;
            }
        }
        std::fclose(meminfo);
    }
    if (available == 0) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long page_size = sysconf(_SC_PAGE_SIZE);
        if (pages > 0 && page_size > 0) available = static_cast<std::uint64_t>(pages) * page_size;
    }
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < available) {
        available = limit.rlim_cur;
    }
    return available;
}
