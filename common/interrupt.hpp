// How a long computation is asked to stop. It calls `requested(context)` now and then (after every few
// microseconds of work at most) and, when that says yes, throws Interrupted, having released all it made.
// A plain function and its context, so the cores need neither a binding nor a thread library to take it.
#pragma once

#include <exception>

struct Interrupt {
    bool (*requested)(void* context);
    void* context;

    // Throws Interrupted when a stop is requested; for a null Interrupt never.
    static void check(const Interrupt* interrupt) {
        if (interrupt != nullptr && interrupt->requested(interrupt->context)) throw Interrupted();
    }

    struct Interrupted : std::exception {
        const char* what() const noexcept override { return "the computation was asked to stop"; }
    };
};
