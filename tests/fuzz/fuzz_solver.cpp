// libFuzzer target for the solver core: bytes become a coefficient array and the two flags of a solve.
//
// Input: byte 0 holds the flags (bit 0 refine, bit 1 reverse); the coefficients follow, each a tagged value
// of tests/fuzz/decode.hpp (special values and small integers in one byte, ties, powers of ten, any double).
//
// Checked for every input: the calls end (libFuzzer's -timeout turns a hang into a failure); the count never
// exceeds the degree; a second solve with the same flags appends the same roots bit for bit; the stored
// polynomial and `at` are unchanged by solving; the empty list's solve fails with std::bad_array_new_length;
// the solve gives the bits of the unshortened search and root test (tests/cpp/reference_solver.hpp).

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "decode.hpp"
#include "quorix_oo_1.hpp"
#include "reference_solver.hpp"

namespace {

// Degrees above this make each input slow without reaching new code.
constexpr size_t kMaxCoefficients = 48;

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_solver: %s\n", what);
    std::abort();
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_bits(long double a, long double b) {
    // Only the 10 bytes of the x87 format carry the value.
    return std::memcmp(&a, &b, 10) == 0;
}

// The count and the roots as the solve returned them.
struct Solve {
    std::vector<Complex> roots;
    int count = -1;
};

Solve solve(PolySolver& solver, bool refine, bool reverse) {
    Solve result;
    result.count = solver.find_roots(refine, reverse, result.roots);
    if (static_cast<int>(result.roots.size()) != result.count) fail("count differs from the roots returned");
    return result;
}

bool same_roots(const Solve& a, const Solve& b) {
    if (a.count != b.count || a.roots.size() != b.roots.size()) return false;
    for (size_t j = 0; j < a.roots.size(); ++j) {
        if (!same_bits(a.roots[j].real(), b.roots[j].real()) || !same_bits(a.roots[j].imag(), b.roots[j].imag())) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::Bytes bytes(data, size);
    const uint8_t flags = bytes.byte();
    const bool refine = flags & 1;
    const bool reverse = flags & 2;
    const std::vector<double> coefficients = fuzz::coefficients(bytes, kMaxCoefficients, false);

    const int n = static_cast<int>(coefficients.size());
    PolySolver solver(coefficients.data(), n);
    if (n == 0) {
        try {
            std::vector<Complex> out;
            solver.find_roots(refine, reverse, out);
        } catch (const std::bad_array_new_length&) {
            return 0;
        }
        fail("the empty list was solved");
    }

    // The degree the solver works on: exact-zero leading coefficients are skipped.
    int leading = 0;
    while (leading < n - 1 && coefficients[leading] == 0.0) ++leading;
    const int degree = n - 1 - leading;

    const double points[] = {0.0, 1.0, -1.5, 1e10};
    double values_before[4];
    for (int k = 0; k < 4; ++k) values_before[k] = solver.at(points[k]);

    const Solve first = solve(solver, refine, reverse);
    const Solve second = solve(solver, refine, reverse);

    if (first.count < 0 || first.count > degree) fail("more roots than the degree");
    if (!same_roots(first, second)) fail("two solves with the same flags differ");
    Solve plain;
    plain.count = reference::find_roots(solver, refine, reverse, plain.roots);
    if (!same_roots(first, plain)) fail("the solve differs from the unshortened one");

    if (solver.poly.degree != n - 1 || solver.poly.offset != 0) fail("the stored polynomial changed shape");
    for (int i = 0; i < n; ++i) {
        const Complex stored = solver.poly.coeffs[i];
        if (!same_bits(stored.real(), static_cast<long double>(coefficients[i])) || !same_bits(stored.imag(), 0.0L)) {
            fail("a stored coefficient changed");
        }
    }
    for (int k = 0; k < 4; ++k) {
        if (!same_bits(solver.at(points[k]), values_before[k])) fail("at changed after solving");
    }
    return 0;
}
