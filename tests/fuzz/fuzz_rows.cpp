// libFuzzer target for the batch functions over the row driver (batch/poly_rows.hpp): bytes become a few
// rows of coefficients, left-padded with zeros to one width, solved and evaluated at several thread counts.
//
// Input: byte 0 holds the flags (bit 0 refine, bit 1 reverse); then for each row a byte whose bit 0 says
// whether the row is given by its coefficients or by its roots (tests/fuzz/decode.hpp), and its values.
//
// Checked for every input: the calls end; every thread count gives the bits of one thread; each padded row
// gives the roots and count of its unpadded coefficients solved alone, then NaN, and a count no larger than
// its degree; evaluation gives PolySolver's `at` bit for bit, row by row and point by point.

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "complex_rows.hpp"
#include "decode.hpp"
#include "poly_rows.hpp"

namespace {

constexpr int kMaxRows = 6;
constexpr std::size_t kMaxCoefficients = 24;
const int kThreadCounts[] = {2, 3, 7};
const batch::StopCheck kNeverStop = [] { return false; };

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_rows: %s\n", what);
    std::abort();
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_bits(const std::vector<std::complex<double>>& a, const std::vector<std::complex<double>>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

struct Solved {
    std::vector<std::complex<double>> roots;
    std::vector<std::int64_t> counts;
};

Solved solve(const std::vector<double>& rows, std::int64_t count, int columns, bool refine, bool reverse,
             std::int64_t threads) {
    Solved out{std::vector<std::complex<double>>(count * (columns - 1)), std::vector<std::int64_t>(count, -1)};
    if (!batch::solve_rows(rows.data(), count, columns, refine, reverse, threads, out.roots.data(), out.counts.data(),
                           kNeverStop)) {
        fail("a run that was never asked to stop stopped");
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Bytes bytes(data, size);
    const uint8_t flags = bytes.byte();
    const bool refine = flags & 1, reverse = flags & 2;

    std::vector<std::vector<double>> given;
    while (!bytes.empty() && given.size() < kMaxRows) {
        const bool by_roots = bytes.byte() & 1;
        std::vector<double> row = by_roots ? fuzz::from_roots(bytes, kMaxCoefficients - 1)
                                           : fuzz::coefficients(bytes, kMaxCoefficients, false);
        if (!row.empty()) given.push_back(row);
    }
    if (given.empty()) return 0;
    std::size_t width = 0;
    for (const auto& row : given) width = std::max(width, row.size());
    const int columns = static_cast<int>(width);
    const std::int64_t count = static_cast<std::int64_t>(given.size());
    std::vector<double> rows(count * columns, 0.0);
    for (std::int64_t i = 0; i < count; ++i) {
        std::copy(given[i].begin(), given[i].end(), rows.begin() + i * columns + (columns - given[i].size()));
    }

    const Solved one = solve(rows, count, columns, refine, reverse, 1);
    for (std::int64_t threads : kThreadCounts) {
        const Solved many = solve(rows, count, columns, refine, reverse, threads);
        if (many.counts != one.counts || !same_bits(many.roots, one.roots)) fail("the thread count changed a result");
    }

    std::vector<Complex> found;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::vector<double>& row = given[i];
        const int n = static_cast<int>(row.size());
        int leading = 0;
        while (leading < n - 1 && row[leading] == 0.0) ++leading;
        if (one.counts[i] < 0 || one.counts[i] > n - 1 - leading) fail("more roots than the degree");
        std::vector<std::complex<double>> alone(std::max(n - 1, 0));
        const int alone_count = batch::solve_row(row.data(), n, refine, reverse, alone.data(), found);
        if (alone_count != one.counts[i]) fail("padding changed a count");
        std::vector<std::complex<double>> padded(one.roots.begin() + i * (columns - 1),
                                                 one.roots.begin() + i * (columns - 1) + alone_count);
        alone.resize(alone_count);
        if (!same_bits(padded, alone)) fail("padding changed the roots");
        for (int k = alone_count; k < columns - 1; ++k) {
            const std::complex<double> z = one.roots[i * (columns - 1) + k];
            if (!std::isnan(z.real()) || !std::isnan(z.imag())) fail("a slot past the count is not NaN");
        }
    }

    // Each row at a point of its own: the last coefficients of the rows, so the points are as hard as they are.
    std::vector<double> x(count);
    for (std::int64_t i = 0; i < count; ++i) x[i] = given[i].back() * 0.5 - 1.0;
    for (std::int64_t threads : {1, 3}) {
        std::vector<double> values(count), at_points(count);
        batch::evaluate_rows(rows.data(), count, columns, x.data(), values.data(), threads, kNeverStop);
        batch::evaluate_points(rows.data(), columns, x.data(), count, at_points.data(), threads, kNeverStop);
        PolySolver first(given[0].data(), static_cast<int>(given[0].size()));
        std::vector<double> expected(count), expected_points(count);
        for (std::int64_t i = 0; i < count; ++i) {
            expected[i] = PolySolver(given[i].data(), static_cast<int>(given[i].size())).at(x[i]);
            expected_points[i] = first.at(x[i]);
        }
        if (!same_bits(values, expected)) fail("evaluate_rows differs from PolySolver::at");
        if (!same_bits(at_points, expected_points)) fail("evaluate_points differs from PolySolver::at");
        // The same rows and points as complex numbers with +0 imaginary parts: the same operations, so the
        // real parts are at's bits.
        const std::vector<std::complex<double>> complex_rows(rows.begin(), rows.end()), complex_x(x.begin(), x.end());
        std::vector<std::complex<double>> complex_values(count);
        batch::evaluate_complex_rows(complex_rows.data(), count, columns, complex_x.data(), complex_values.data(),
                                     threads, kNeverStop);
        std::vector<double> real_parts(count);
        for (std::int64_t i = 0; i < count; ++i) real_parts[i] = complex_values[i].real();
        if (!same_bits(real_parts, expected)) fail("evaluate_complex_rows differs from PolySolver::at on real rows");
    }
    return 0;
}
