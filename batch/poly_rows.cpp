#include "poly_rows.hpp"

#include <limits>
#include <memory>

namespace batch {

namespace {

// Each part rounded to the nearest double, as the conversion of a root to a Python complex does it.
std::complex<double> narrowed(Complex z) {
    return {static_cast<double>(z.real()), static_cast<double>(z.imag())};
}

const std::complex<double> kNoRoot(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());

}  // namespace

int solve_row(const double* coefficients, int columns, bool refine, bool reverse, std::complex<double>* roots_out,
              std::vector<Complex>& found, const Interrupt* interrupt) {
    found.clear();
    const int count = PolySolver(coefficients, columns).find_roots(refine, reverse, found, interrupt);
    for (int k = 0; k < count; ++k) roots_out[k] = narrowed(found[k]);
    std::fill(roots_out + count, roots_out + (columns - 1), kNoRoot);
    return count;
}

bool solve_rows(const double* coefficients, std::int64_t rows, int columns, bool refine, bool reverse,
                std::int64_t threads, std::complex<double>* roots, std::int64_t* counts, const StopCheck& should_stop) {
    const std::int64_t width = columns - 1;
    return run_rows(
        rows, threads, [] { return std::vector<Complex>(); },
        [&](std::vector<Complex>& found, std::int64_t row, const Interrupt& interrupt) {
            counts[row] =
                solve_row(coefficients + row * columns, columns, refine, reverse, roots + row * width, found, &interrupt);
        },
        should_stop);
}

bool evaluate_rows(const double* coefficients, std::int64_t rows, int columns, const double* x, double* values,
                   std::int64_t threads, const StopCheck& should_stop) {
    struct NoState {};
    return run_rows(
        rows, threads, [] { return NoState(); },
        [&](NoState&, std::int64_t row, const Interrupt&) { values[row] = PolySolver(coefficients + row * columns, columns).at(x[row]); },
        should_stop);
}

bool evaluate_points(const double* coefficients, int columns, const double* x, std::int64_t points, double* values,
                     std::int64_t threads, const StopCheck& should_stop) {
    // One solver per thread, made once: evaluating leaves it unchanged.
    return run_rows(
        points, threads, [&] { return std::make_unique<PolySolver>(coefficients, columns); },
        [&](std::unique_ptr<PolySolver>& solver, std::int64_t point, const Interrupt&) { values[point] = solver->at(x[point]); },
        should_stop);
}

}  // namespace batch
