/*
 * Solves or evaluates batches of real polynomials by running one PolySolver job per row or point
 * through run_rows. A solve first lowers the thread count to what memory allows, then each worker
 * passes its own scratch vector from row to row, and the rounded roots and the count land in slots
 * that belong to that row alone. The evaluations write one double per job in the same way, so no
 * output needs a lock.
 */
#include "poly_rows.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include "memory.hpp"

namespace batch {

namespace {

// Each part rounded to the nearest double, as the conversion of a root to a Python complex does it.
std::complex<double> narrowed(Complex z) {
    return {static_cast<double>(z.real()), static_cast<double>(z.imag())};
}

// A NaN compares unequal even to itself, so padding is told from roots by the count or isnan, not
// by ==.
const std::complex<double> kNoRoot(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());

}  // namespace

int solve_row(const double* coefficients, int columns, bool refine, bool reverse, std::complex<double>* roots_out,
              std::vector<Complex>& found, const Interrupt* interrupt) {
    // Roots are read from found[0] on, so none of an earlier row may remain; clear() keeps the
    // capacity for reuse.
    found.clear();
    const int count = PolySolver(coefficients, columns).find_roots(refine, reverse, found, interrupt);
    for (int k = 0; k < count; ++k) roots_out[k] = narrowed(found[k]);
    std::fill(roots_out + count, roots_out + (columns - 1), kNoRoot);
    return count;
}

std::int64_t threads_within_memory(int columns, std::int64_t requested, std::uint64_t (*available)()) {
    const std::uint64_t chain = chain_bytes(columns - 1);
    if (chain < kCheckedChainBytes || requested <= 1) return requested;
    const std::uint64_t chains = (available() / 2) / chain;
    // Capping at INT64_MAX keeps the cast from going negative. With 8 GiB available and 1 GiB
    // chains, 16 requested threads become 4; a chain over the budget still gets one thread.
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::min<std::uint64_t>(chains, INT64_MAX)), 1,
                                    requested);
}

bool solve_rows(const double* coefficients, std::int64_t rows, int columns, bool refine, bool reverse,
                std::int64_t threads, std::complex<double>* roots, std::int64_t* counts, const StopCheck& should_stop) {
    const std::int64_t width = columns - 1;
    // A single row runs on one thread whatever was asked, so the budget is skipped.
    if (rows > 1) threads = threads_within_memory(columns, threads, available_memory_bytes);
    return run_rows(
        rows, threads, [] { return std::vector<Complex>(); },
        [&](std::vector<Complex>& found, std::int64_t row, const Interrupt& interrupt) {
            // Input and output strides differ: with 4 columns, row 2 reads from index 8 and writes
            // from 6.
            counts[row] = solve_row(coefficients + row * columns, columns, refine, reverse, roots + row * width, found,
                                    &interrupt);
        },
        should_stop);
}

bool evaluate_rows(const double* coefficients, std::int64_t rows, int columns, const double* x, double* values,
                   std::int64_t threads, const StopCheck& should_stop) {
    struct NoState {};
    return run_rows(
        rows, threads, [] { return NoState(); },
        [&](NoState&, std::int64_t row, const Interrupt&) {
            values[row] = PolySolver(coefficients + row * columns, columns).at(x[row]);
        },
        should_stop);
}

bool evaluate_points(const double* coefficients, int columns, const double* x, std::int64_t points, double* values,
                     std::int64_t threads, const StopCheck& should_stop) {
    // One solver per thread, made once: evaluating leaves it unchanged.
    return run_rows(
        points, threads, [&] { return std::make_unique<PolySolver>(coefficients, columns); },
        [&](std::unique_ptr<PolySolver>& solver, std::int64_t point, const Interrupt&) {
            values[point] = solver->at(x[point]);
        },
        should_stop);
}

}  // namespace batch
