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

RootsWorkspace& kept_workspace() {
    thread_local RootsWorkspace workspace;
    return workspace;
}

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
    std::optional<RootsWorkspace> own;
    RootsWorkspace* const workspace = columns - 1 <= kKeptDegree ? &kept_workspace() : &own.emplace();
    return run_rows(
        1, 1, [&] { return workspace; },
        [&](RootsWorkspace* state, std::int64_t, const Interrupt& interrupt) {
            solve_row(coefficients, columns, roots, radii, *state, interrupt, options);
        },
        should_stop);
}

}  // namespace batch
