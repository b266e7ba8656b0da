// The numerics of a call without the interpreter lock, stoppable by Ctrl-C: what every function of
// quorix_array._core goes through, and so never asks for the lock while the interpreter finalises (see
// InterpreterGate.hpp).
#pragma once

#include <nanobind/nanobind.h>

#include "InterpreterGate.hpp"
#include "row_driver.hpp"

namespace unlocked {

// Takes the lock back for a moment to run the interpreter's signal handlers; true when one raised (Ctrl-C),
// whose exception then waits in this thread's state, or when the interpreter is exiting.
inline bool interrupted() {
    bool raised = false;
    const bool passed = interpreter_gate::with_lock([&] { raised = PyErr_CheckSignals() != 0; });
    return raised || !passed;
}

// Runs run(should_stop) without the interpreter lock; a signal handler that raises stops it, and its
// exception (KeyboardInterrupt) is raised here.
template <typename Run>
void run(Run run) {
    bool completed;
    {
        interpreter_gate::Unlocked unlocked;
        completed = run(batch::StopCheck(interrupted));
    }
    if (!completed) throw nanobind::python_error();
}

}  // namespace unlocked
