// Replacements of operator new and new[] for the whole test binary (see allocations.hpp). In a file of their
// own, so that no caller sees them inlined.
#include "allocations.hpp"

#include <cstdlib>
#include <new>

namespace {

// Counts down the allocations; the one that finds the count at zero fails. Negative: never fail. Scalar
// allocations count only when asked for.
std::atomic<long> allocations_until_failure{-1};
std::atomic<bool> scalar_allocations_count{false};

bool fails() {
    return allocations_until_failure.load() >= 0 && allocations_until_failure.fetch_sub(1) == 0;
}

void* allocate(std::size_t size) {
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

std::atomic<long> scalar_allocations{0};
std::atomic<long long> array_bytes{0};

FailingAllocations::FailingAllocations(long successes, bool scalar_too) {
    scalar_allocations_count = scalar_too;
    allocations_until_failure = successes;
}
bool FailingAllocations::failed() const {
    return allocations_until_failure < 0;
}
FailingAllocations::~FailingAllocations() {
    allocations_until_failure = -1;
    scalar_allocations_count = false;
}

void* operator new[](std::size_t size) {
    if (fails()) throw std::bad_alloc();
    array_bytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    return allocate(size);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

void* operator new(std::size_t size) {
    scalar_allocations.fetch_add(1, std::memory_order_relaxed);
    if (scalar_allocations_count.load() && fails()) throw std::bad_alloc();
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
