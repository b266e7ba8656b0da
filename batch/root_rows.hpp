// Every root of every row, each with its certified radius (roots/all_roots.hpp), over a batch: the rows of
// one row-major array of doubles, `columns` coefficients a row, highest power first, lower degrees
// left-padded with zeros. Threads and stopping as in row_driver.hpp.
#pragma once

#include <complex>
#include <cstdint>

#include "all_roots.hpp"
#include "row_driver.hpp"

namespace batch {

// Row i's degree-many roots and radii in roots[i * (columns - 1), ...) and radii[...], ordered by real part
// then imaginary part, then NaN + NaN i with NaN radius up to columns - 1. Each worker thread reuses one
// workspace, so rows of equal or lower degree allocate nothing. Returns false when should_stop ended the run
// early (the outputs are then incomplete). radii may be null: the roots alone. `options` as in all_roots.hpp.
bool root_rows(const double* coefficients, std::int64_t rows, int columns, std::int64_t threads,
               std::complex<double>* roots, double* radii, const StopCheck& should_stop,
               const RootOptions& options = {});

// The same for complex coefficients (roots/complex_roots.hpp).
bool root_rows(const std::complex<double>* coefficients, std::int64_t rows, int columns, std::int64_t threads,
               std::complex<double>* roots, double* radii, const StopCheck& should_stop,
               const RootOptions& options = {});

// One polynomial, as root_rows gives a batch of one row, on the calling thread (stoppable as there), with a
// workspace kept from one call to the next up to kKeptDegree (a larger one is made for the call alone, so that
// no large workspace is held for good): a call of a small degree allocates nothing once the workspaces it
// may take have grown. Each kept workspace serves one call at a time, so calls on several threads at once, or
// one from inside another's should_stop, are safe.
constexpr int kKeptDegree = 64;
bool root_row(const double* coefficients, int columns, std::complex<double>* roots, double* radii,
              const StopCheck& should_stop, const RootOptions& options = {});
// The same for complex coefficients, on the same kept workspaces.
bool root_row(const std::complex<double>* coefficients, int columns, std::complex<double>* roots, double* radii,
              const StopCheck& should_stop, const RootOptions& options = {});

}  // namespace batch
