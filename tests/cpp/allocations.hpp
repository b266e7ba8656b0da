// The test binary's replacements of operator new and new[] (allocations.cpp): counted, and made to fail on
// demand.
#pragma once

#include <atomic>

// Every scalar allocation of the test binary (std::vector allocates through these).
extern std::atomic<long> scalar_allocations;
// The bytes of every array allocation of the test binary (a new[] of trivially destructible elements asks
// for exactly their size).
extern std::atomic<long long> array_bytes;

// While one lives, the allocation after the first `successes` fails with std::bad_alloc, and no other:
// counting array allocations only (the solver core allocates only arrays), or scalar ones too. Atomic
// counts: batch solves allocate on several threads at once.
struct FailingAllocations {
    explicit FailingAllocations(long successes, bool scalar_too = false);
    ~FailingAllocations();
    // Whether the failing allocation came (every later one succeeds).
    bool failed() const;
};
