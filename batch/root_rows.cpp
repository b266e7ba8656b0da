#include "root_rows.hpp"

#include <algorithm>
#include <limits>

#include "complex_roots.hpp"

namespace batch {

namespace {

template <typename Coefficient>
bool solve_root_rows(const Coefficient* coefficients, std::int64_t rows, int columns, std::int64_t threads,
                     std::complex<double>* roots, double* radii, const StopCheck& should_stop,
                     const RootOptions& options) {
    const std::int64_t width = columns - 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return run_rows(
        rows, threads, [] { return RootsWorkspace(); },
        [&](RootsWorkspace& workspace, std::int64_t row, const Interrupt& interrupt) {
            std::complex<double>* row_roots = roots + row * width;
            double* row_radii = radii ? radii + row * width : nullptr;
            const int degree =
                all_roots(coefficients + row * columns, columns, row_roots, row_radii, workspace, &interrupt, options);
            std::fill(row_roots + degree, row_roots + width, std::complex<double>(nan, nan));
            if (row_radii) std::fill(row_radii + degree, row_radii + width, nan);
        },
        should_stop);
}

}  // namespace

bool root_rows(const double* coefficients, std::int64_t rows, int columns, std::int64_t threads,
               std::complex<double>* roots, double* radii, const StopCheck& should_stop, const RootOptions& options) {
    return solve_root_rows(coefficients, rows, columns, threads, roots, radii, should_stop, options);
}

bool root_rows(const std::complex<double>* coefficients, std::int64_t rows, int columns, std::int64_t threads,
               std::complex<double>* roots, double* radii, const StopCheck& should_stop, const RootOptions& options) {
    return solve_root_rows(coefficients, rows, columns, threads, roots, radii, should_stop, options);
}

}  // namespace batch
