// PolySolver's two methods over a batch: many polynomials as the rows of one row-major array of doubles,
// `columns` coefficients a row, highest power first (exact-zero leading entries lower a row's degree, so
// rows of different degrees come left-padded with zeros). Each row is solved or evaluated exactly as
// PolySolver does it, on as many threads as asked; see row_driver.hpp for threads and stopping.
// Every function returns false when should_stop ended the run early (the outputs are then incomplete).
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "quorix_oo_1.hpp"
#include "row_driver.hpp"

namespace batch {

// One row: the roots PolySolver(row).find_roots(refine, reverse) gives, each part rounded to the nearest
// double, in roots_out[0, count), then NaN + NaN i up to columns - 1; returns count. `found` is scratch
// that a caller may reuse from row to row. columns >= 1. Throws Interrupt::Interrupted when `interrupt`
// asks to stop.
int solve_row(const double* coefficients, int columns, bool refine, bool reverse, std::complex<double>* roots_out,
              std::vector<Complex>& found, const Interrupt* interrupt = nullptr);

// The memory budget of a batch solve: each thread holds the chain of the row it solves (chain_bytes, about
// 32 d^2 bytes), and the chains held at once take at most half the memory available when the run starts.
// So rows of `columns` coefficients run on at most max(1, (available / 2) / chain_bytes(columns - 1))
// threads (a row with leading zeros has a smaller chain); rows whose chain is below kCheckedChainBytes are
// not limited, and `available` (the system's figure, or a test's) is asked only for the others. The result
// does not depend on it.
std::int64_t threads_within_memory(int columns, std::int64_t requested, std::uint64_t (*available)());

// solve_row for every row: row i's roots in roots[i * (columns - 1), (i + 1) * (columns - 1)), its count in
// counts[i]; on the threads that both `threads` and the memory budget allow.
bool solve_rows(const double* coefficients, std::int64_t rows, int columns, bool refine, bool reverse,
                std::int64_t threads, std::complex<double>* roots, std::int64_t* counts, const StopCheck& should_stop);

// values[i] = PolySolver(row i).at(x[i]).
bool evaluate_rows(const double* coefficients, std::int64_t rows, int columns, const double* x, double* values,
                   std::int64_t threads, const StopCheck& should_stop);

// values[k] = PolySolver(coefficients).at(x[k]): one polynomial at `points` points.
bool evaluate_points(const double* coefficients, int columns, const double* x, std::int64_t points, double* values,
                     std::int64_t threads, const StopCheck& should_stop);

}  // namespace batch
