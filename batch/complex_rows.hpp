// Evaluation of polynomials with complex coefficients at complex points, over a batch: the rows of one
// row-major array of complex doubles, `columns` coefficients a row, highest power first (exact-zero leading
// entries, 0 + 0i, lower a row's degree). Each value is PolySolver::value_at: the power sum from the constant
// up in extended precision, each part rounded to a double once. A row whose imaginary parts are all +0, at a
// point whose imaginary part is +0, runs exactly the operations of PolySolver::at, so its real part is that
// result bit for bit. Threads and stopping as in row_driver.hpp; false when should_stop ended the run early.
#pragma once

#include <complex>
#include <cstdint>

#include "row_driver.hpp"

namespace batch {

// values[i] = row i at x[i].
bool evaluate_complex_rows(const std::complex<double>* coefficients, std::int64_t rows, int columns,
                           const std::complex<double>* x, std::complex<double>* values, std::int64_t threads,
                           const StopCheck& should_stop);

// values[k] = the one polynomial `coefficients` at x[k].
bool evaluate_complex_points(const std::complex<double>* coefficients, int columns, const std::complex<double>* x,
                             std::int64_t points, std::complex<double>* values, std::int64_t threads,
                             const StopCheck& should_stop);

}  // namespace batch
