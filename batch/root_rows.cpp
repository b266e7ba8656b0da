#include "root_rows.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "complex_roots.hpp"

namespace batch {

namespace {

// Rows up to kQuietDegree ask their Interrupt a dozen or two times, each a microsecond or so after the one
// before: their first kQuietAsks asks read no clock (the poll after the row comes as soon), where the reads
// were about a percent of a small row's time.
constexpr int kQuietDegree = 32, kQuietAsks = 32;
int quiet_asks(int columns) {
    return columns - 1 <= kQuietDegree ? kQuietAsks : 0;
}

// Writes row's roots and radii (degree-many, then NaN up to columns - 1).
template <typename Coefficient>
void solve_row(const Coefficient* coefficients, int columns, std::complex<double>* roots, double* radii,
               RootsWorkspace& workspace, const Interrupt& interrupt, const RootOptions& options) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int degree = all_roots(coefficients, columns, roots, radii, workspace, &interrupt, options);
    const int width = columns - 1;  // first: roots + columns would step past a null roots of an empty row
    std::fill(roots + degree, roots + width, std::complex<double>(nan, nan));
    if (radii) std::fill(radii + degree, radii + width, nan);
}

// The workspaces kept for root_row between calls, each lent to one call at a time: calls on several threads at
// once, or one made from inside another's stop check (which runs the interpreter's signal handlers), each
// get their own. At most kIdle wait at once. Never destroyed, since a daemon thread may still be inside a
// call while the process exits; no thread-local storage either, whose teardown at a thread's end the thread
// sanitizer cannot order.
class KeptWorkspaces {
public:
    static KeptWorkspaces& instance() {
        static KeptWorkspaces* const kept = new KeptWorkspaces();
        return *kept;
    }
    std::unique_ptr<RootsWorkspace> take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<RootsWorkspace> workspace = std::move(idle_.back());
                idle_.pop_back();
                return workspace;
            }
        }
        return std::make_unique<RootsWorkspace>();
    }
    // Only after a call that returned (a stopped solve leaves its workspace usable): one that threw
    // (std::bad_alloc while the workspace grew) may leave it half grown, and it goes.
    void give_back(std::unique_ptr<RootsWorkspace> workspace) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (idle_.size() < kIdle) idle_.push_back(std::move(workspace));  // within the reserve: never throws
    }

private:
    static constexpr std::size_t kIdle = 16;
    KeptWorkspaces() { idle_.reserve(kIdle); }
    std::mutex mutex_;
    std::vector<std::unique_ptr<RootsWorkspace>> idle_;
};

template <typename Coefficient>
bool solve_root_rows(const Coefficient* coefficients, std::int64_t rows, int columns, std::int64_t threads,
                     std::complex<double>* roots, double* radii, const StopCheck& should_stop,
                     const RootOptions& options) {
    const std::int64_t width = columns - 1;
    // Fewer rows than threads: each row shares its own sweeps over the threads left to it (no more than the
    // CPUs, since its tasks are pure computation).
    RootOptions row_options = options;
    if (rows > 0 && threads > rows) {
        const std::int64_t cpus = std::max(1u, std::thread::hardware_concurrency());
        row_options.threads = static_cast<int>(std::min(threads / rows, cpus));
    }
    return run_rows(
        rows, threads, [] { return RootsWorkspace(); },
        [&](RootsWorkspace& workspace, std::int64_t row, const Interrupt& interrupt) {
            // The next row's coefficients, its first and last cache lines, are fetched while this one is solved:
            // a small row's first loads missed the cache (half of all_roots' own time at degree 5).
            if (row + 1 < rows && columns > 0) {
                const Coefficient* next = coefficients + (row + 1) * columns;
                __builtin_prefetch(next);
                __builtin_prefetch(next + columns - 1);
            }
            solve_row(coefficients + row * columns, columns, roots + row * width, radii ? radii + row * width : nullptr,
                      workspace, interrupt, row_options);
        },
        should_stop, quiet_asks(columns));
}

template <typename Coefficient>
bool solve_root_row(const Coefficient* coefficients, int columns, std::complex<double>* roots, double* radii,
                    const StopCheck& should_stop, const RootOptions& options) {
    const bool kept = columns - 1 <= kKeptDegree;
    std::unique_ptr<RootsWorkspace> workspace =
        kept ? KeptWorkspaces::instance().take() : std::make_unique<RootsWorkspace>();
    const bool completed = run_rows(
        1, 1, [&] { return workspace.get(); },
        [&](RootsWorkspace* state, std::int64_t, const Interrupt& interrupt) {
            solve_row(coefficients, columns, roots, radii, *state, interrupt, options);
        },
        should_stop, quiet_asks(columns));
    if (kept) KeptWorkspaces::instance().give_back(std::move(workspace));
    return completed;
}

}  // namespace

bool root_row(const double* coefficients, int columns, std::complex<double>* roots, double* radii,
              const StopCheck& should_stop, const RootOptions& options) {
    return solve_root_row(coefficients, columns, roots, radii, should_stop, options);
}

bool root_row(const std::complex<double>* coefficients, int columns, std::complex<double>* roots, double* radii,
              const StopCheck& should_stop, const RootOptions& options) {
    return solve_root_row(coefficients, columns, roots, radii, should_stop, options);
}

bool root_rows(const double* coefficients, std::int64_t rows, int columns, std::int64_t threads,
               std::complex<double>* roots, double* radii, const StopCheck& should_stop, const RootOptions& options) {
    return solve_root_rows(coefficients, rows, columns, threads, roots, radii, should_stop, options);
}

bool root_rows(const std::complex<double>* coefficients, std::int64_t rows, int columns, std::int64_t threads,
               std::complex<double>* roots, double* radii, const StopCheck& should_stop, const RootOptions& options) {
    return solve_root_rows(coefficients, rows, columns, threads, roots, radii, should_stop, options);
}

}  // namespace batch
