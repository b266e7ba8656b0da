#include "complex_rows.hpp"

#include <cmath>
#include <vector>

#include "quorix_oo_1.hpp"

namespace batch {

namespace {

Complex widened(std::complex<double> z) {
    return {z.real(), z.imag()};
}

std::complex<double> narrowed(Complex z) {
    return {static_cast<double>(z.real()), static_cast<double>(z.imag())};
}

// The index of the leading coefficient of a row (highest power first), past exact-zero entries, as
// PolySolver::value_at reads a row: at most the last one, the constant.
int leading_index(const std::complex<double>* row, int columns) {
    int first = 0;
    while (first < columns - 1 && row[first] == std::complex<double>(0.0, 0.0)) ++first;
    return first;
}

// PolySolver::apply_poly of a row of `degree` + 1 coefficients from its leading one at z, with the products
// written out as the compiler expands a product of Complex values (C99 Annex G: the four products, then the
// two sums, in extended precision) but without the runtime's recovery of infinities where both parts come out
// NaN: the same operations in the same order as long as no product needs the recovery. One that would have,
// its parts both NaN, leaves the sum's parts both NaN (a NaN stays in every later power and sum), so a sum
// that is not NaN in both parts is apply_poly's, bit for bit; value_at evaluates any other again with
// apply_poly itself. Without the branch at every product, the sum stays in registers: several times faster,
// and faster again kept out of line (inlined, the compiler spills the sum to memory).
__attribute__((noinline)) Complex plain_power_sum(const std::complex<double>* row, int degree,
                                                  const std::complex<double>& z) {
    long double sum_real = row[degree].real(), sum_imag = row[degree].imag();
    long double power_real = 1.0L, power_imag = 0.0L;
    for (int i = 1; i <= degree; ++i) {
        // z and the coefficients read again from memory, as doubles (widened exactly where used), at every
        // step: otherwise the compiler keeps z widened in spilled extended slots, whose loads cost more.
        asm volatile("" ::: "memory");
        const double z_real = z.real(), z_imag = z.imag();
        const long double real = power_real * z_real - power_imag * z_imag;
        const long double imag = power_real * z_imag + power_imag * z_real;
        power_real = real;
        power_imag = imag;
        const double c_real = row[degree - i].real(), c_imag = row[degree - i].imag();
        sum_real += power_real * c_real - power_imag * c_imag;
        sum_imag += power_real * c_imag + power_imag * c_real;
    }
    return {sum_real, sum_imag};
}

// PolySolver::value_at of a row of `columns` coefficients at z, rounded to doubles.
std::complex<double> value_at(const std::complex<double>* row, int columns, std::complex<double> z) {
    const int first = leading_index(row, columns);
    const int degree = columns - 1 - first;
    Complex sum = plain_power_sum(row + first, degree, z);
    if (std::isnan(sum.real()) && std::isnan(sum.imag())) {  // rare: NaN or overflowing data
        std::vector<Complex> lowered_row(row + first, row + columns);
        const Polynomial lowered{lowered_row.data(), degree, 0, nullptr, 0};
        sum = PolySolver::apply_poly(&lowered, widened(z));
    }
    return narrowed(sum);
}

}  // namespace

bool evaluate_complex_rows(const std::complex<double>* coefficients, std::int64_t rows, int columns,
                           const std::complex<double>* x, std::complex<double>* values, std::int64_t threads,
                           const StopCheck& should_stop) {
    return run_rows(
        rows, threads, [] { return 0; },
        [&](int, std::int64_t row, const Interrupt&) {
            values[row] = value_at(coefficients + row * columns, columns, x[row]);
        },
        should_stop);
}

bool evaluate_complex_points(const std::complex<double>* coefficients, int columns, const std::complex<double>* x,
                             std::int64_t points, std::complex<double>* values, std::int64_t threads,
                             const StopCheck& should_stop) {
    return run_rows(
        points, threads, [] { return 0; },
        [&](int, std::int64_t point, const Interrupt&) { values[point] = value_at(coefficients, columns, x[point]); },
        should_stop);
}

}  // namespace batch
