#include "root_rows.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace batch {

namespace {

// Writes row's roots and radii (degree-many, then NaN up to columns - 1).
void solve_row(const double* coefficients, int columns, std::complex<double>* roots, double* radii,
               RootsWorkspace& workspace, const Interrupt& interrupt, const RootOptions& options) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int degree = all_roots(coefficients, columns, roots, radii, workspace, &interrupt, options);
    std::fill(roots + degree, roots + columns - 1, std::complex<double>(nan, nan));
    if (radii) std::fill(radii + degree, radii + columns - 1, nan);
}

// The workspace a thread keeps between calls of root_row, lent to one call at a time: a call made from inside
// another on the same thread (from its stop check, which runs the interpreter's signal handlers) gets one of
// its own, so that it never writes over the scratch of the solve it interrupts.
class KeptWorkspace {
public:
    KeptWorkspace() : lent_(!in_use()) {
        if (lent_) in_use() = true;
    }
    ~KeptWorkspace() {
        if (lent_) in_use() = false;
    }
    KeptWorkspace(const KeptWorkspace&) = delete;
    KeptWorkspace& operator=(const KeptWorkspace&) = delete;
    // Null when the thread's workspace is taken.
    RootsWorkspace* get() const { return lent_ ? &workspace() : nullptr; }

private:
    static RootsWorkspace& workspace() {
        thread_local RootsWorkspace kept;
        return kept;
    }
    static bool& in_use() {
        thread_local bool taken = false;
        return taken;
    }
    bool lent_;
};

}  // namespace

bool root_rows(const double* coefficients, std::int64_t rows, int columns, std::int64_t threads,
               std::complex<double>* roots, double* radii, const StopCheck& should_stop, const RootOptions& options) {
    const std::int64_t width = columns - 1;
    return run_rows(
        rows, threads, [] { return RootsWorkspace(); },
        [&](RootsWorkspace& workspace, std::int64_t row, const Interrupt& interrupt) {
            solve_row(coefficients + row * columns, columns, roots + row * width, radii ? radii + row * width : nullptr,
                      workspace, interrupt, options);
        },
        should_stop);
}

bool root_row(const double* coefficients, int columns, std::complex<double>* roots, double* radii,
              const StopCheck& should_stop, const RootOptions& options) {
    std::optional<KeptWorkspace> kept;
    if (columns - 1 <= kKeptDegree) kept.emplace();
    std::optional<RootsWorkspace> own;
    RootsWorkspace* workspace = kept ? kept->get() : nullptr;
    if (workspace == nullptr) workspace = &own.emplace();
    return run_rows(
        1, 1, [&] { return workspace; },
        [&](RootsWorkspace* state, std::int64_t, const Interrupt& interrupt) {
            solve_row(coefficients, columns, roots, radii, *state, interrupt, options);
        },
        should_stop);
}

}  // namespace batch
