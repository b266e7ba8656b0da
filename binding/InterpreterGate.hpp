// Taking the interpreter lock back without dying at exit.
//
// Once the interpreter has begun to finalise, a thread that asks for its lock is ended on the spot
// (pthread_exit): a forced unwind through C++ frames that hold running threads, noexcept destructors or
// catch (...), which aborts the whole process. The interpreter runs its atexit functions before it finalises,
// so the module registers close() as one: from then on no thread of ours asks for the lock, and close() waits
// for those already asking. A thread turned away never returns to Python: it sleeps until the process ends,
// having released what it held.
#pragma once

#include <Python.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace interpreter_gate {

namespace detail {

struct Gate {
    std::mutex mutex;
    std::condition_variable passed;
    bool closed = false;
    int passing = 0;  // threads between the gate and holding the lock
};

// Never destroyed: a thread turned away may still be asleep when the process tears down its statics.
inline Gate& gate() {
    static Gate* const instance = new Gate();
    return *instance;
}

inline bool enter() {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (g.closed) return false;
    ++g.passing;
    return true;
}

inline void entered() {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (--g.passing == 0) g.passed.notify_all();
}

}  // namespace detail

// Closes the gate and waits, without the lock, for the threads already through it to hold the lock (so that none
// is still asking for it once the interpreter finalises). Called with the lock held, from atexit.
inline void close() {
    detail::Gate& g = detail::gate();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        g.closed = true;
    }
    PyThreadState* const state = PyEval_SaveThread();
    {
        std::unique_lock<std::mutex> lock(g.mutex);
        g.passed.wait(lock, [&] { return g.passing == 0; });
    }
    PyEval_RestoreThread(state);
}

[[noreturn]] inline void sleep_until_the_process_ends() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// The interpreter lock released for the life of the object and taken back at its end through the gate.
class Unlocked {
public:
    Unlocked() : state_(PyEval_SaveThread()) {}
    ~Unlocked() {
        if (!detail::enter()) sleep_until_the_process_ends();
        PyEval_RestoreThread(state_);
        detail::entered();
    }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

private:
    PyThreadState* state_;
};

// Runs f() with the interpreter lock held, from a thread that released it; false, without running f, when the
// gate is closed.
template <typename F>
bool with_lock(F f) {
    if (!detail::enter()) return false;
    const PyGILState_STATE state = PyGILState_Ensure();
    detail::entered();
    f();
    PyGILState_Release(state);
    return true;
}

}  // namespace interpreter_gate
