#include "complex_rows.hpp"

#include <memory>

#include "quorix_oo_1.hpp"

namespace batch {

namespace {

Complex widened(std::complex<double> z) {
    return {z.real(), z.imag()};
}

std::complex<double> narrowed(Complex z) {
    return {static_cast<double>(z.real()), static_cast<double>(z.imag())};
}

// A solver of `columns` coefficients, filled from one row; every row of a batch has as many, so one per thread
// serves them all.
std::unique_ptr<PolySolver> solver_for(int columns) {
    return std::make_unique<PolySolver>(columns);
}

void fill(PolySolver& solver, const std::complex<double>* row, int columns) {
    for (int i = 0; i < columns; ++i) solver.poly.coeffs[i] = widened(row[i]);
}

}  // namespace

bool evaluate_complex_rows(const std::complex<double>* coefficients, std::int64_t rows, int columns,
                           const std::complex<double>* x, std::complex<double>* values, std::int64_t threads,
                           const StopCheck& should_stop) {
    return run_rows(
        rows, threads, [&] { return solver_for(columns); },
        [&](std::unique_ptr<PolySolver>& solver, std::int64_t row, const Interrupt&) {
            fill(*solver, coefficients + row * columns, columns);
            values[row] = narrowed(solver->value_at(widened(x[row])));
        },
        should_stop);
}

bool evaluate_complex_points(const std::complex<double>* coefficients, int columns, const std::complex<double>* x,
                             std::int64_t points, std::complex<double>* values, std::int64_t threads,
                             const StopCheck& should_stop) {
    return run_rows(
        points, threads,
        [&] {
            auto solver = solver_for(columns);
            fill(*solver, coefficients, columns);
            return solver;
        },
        [&](std::unique_ptr<PolySolver>& solver, std::int64_t point, const Interrupt&) {
            values[point] = narrowed(solver->value_at(widened(x[point])));
        },
        should_stop);
}

}  // namespace batch
