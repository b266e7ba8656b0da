#include "root_rows.hpp"

#include <algorithm>
#include <limits>
#include <thread>

namespace batch {

bool root_rows(const double* coefficients, std::int64_t rows, int columns, std::int64_t threads,
               std::complex<double>* roots, double* radii, const StopCheck& should_stop, const RootOptions& options) {
    const std::int64_t width = columns - 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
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
            std::complex<double>* row_roots = roots + row * width;
            double* row_radii = radii ? radii + row * width : nullptr;
            const int degree = all_roots(coefficients + row * columns, columns, row_roots, row_radii, workspace,
                                         &interrupt, row_options);
            std::fill(row_roots + degree, row_roots + width, std::complex<double>(nan, nan));
            if (row_radii) std::fill(row_radii + degree, row_radii + width, nan);
        },
        should_stop);
}

}  // namespace batch
