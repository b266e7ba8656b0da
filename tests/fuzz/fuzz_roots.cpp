// libFuzzer target for the all-roots solver (roots/all_roots.hpp) and its batch form over the row driver
// (batch/root_rows.hpp): bytes become up to three polynomials of degree up to 64.
//
// Input: byte 0 holds the flags (bit 0: NaN and infinite coefficients are kept, else they become 0; bit 1:
// the exact mode, which takes every cluster that is not an exact multiple root to higher precision; bit 2: the
// first two polynomials also make one complex row, real and imaginary parts); then
// for each polynomial a byte whose bit 0 says whether it is given by its coefficients or by its roots
// (tests/fuzz/decode.hpp: zeros, subnormals, 1e+-300, ties, clusters), and its values.
//
// Checked for every input: the calls end (libFuzzer's -timeout); exactly degree-many roots; for finite
// coefficients no NaN, radii at least 0 and finite unless the root itself is beyond the range of double,
// non-real roots in exact conjugate pairs of equal radii; for non-finite ones NaN roots with infinite radii;
// a repeated call, in a fresh workspace or in one another polynomial grew, gives identical bits; the batch
// of all the polynomials, left-padded to one width, gives each one's bits alone and then NaN, on every
// thread count.

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "all_roots.hpp"
#include "complex_roots.hpp"
#include "decode.hpp"
#include "root_rows.hpp"

namespace {

constexpr int kMaxPolynomials = 3;
constexpr int kMaxDegree = 64;
const std::int64_t kThreadCounts[] = {2, 3, 7};
const batch::StopCheck kNeverStop = [] { return false; };

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_roots: %s\n", what);
    std::abort();
}

template <typename T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

struct Solved {
    std::vector<std::complex<double>> roots;
    std::vector<double> radii;
};

// Real or complex coefficients.
template <typename Coefficient>
Solved solve(const std::vector<Coefficient>& c, RootsWorkspace& workspace, const RootOptions& options) {
    const int count = static_cast<int>(c.size());
    Solved s{std::vector<std::complex<double>>(count - 1), std::vector<double>(count - 1)};
    const int degree = all_roots(c.data(), count, s.roots.data(), s.radii.data(), workspace, nullptr, options);
    if (degree < 0 || degree > count - 1) fail("a degree outside 0 to count - 1");
    s.roots.resize(degree);
    s.radii.resize(degree);
    return s;
}

bool same_bits(const Solved& a, const Solved& b) {
    return same_bits(a.roots, b.roots) && same_bits(a.radii, b.radii);
}

int degree_of(const std::vector<double>& c) {
    std::size_t lead = 0;
    while (lead < c.size() && c[lead] == 0.0) ++lead;
    return lead == c.size() ? 0 : static_cast<int>(c.size() - 1 - lead);
}

void check(const std::vector<double>& c, const Solved& s) {
    if (static_cast<int>(s.roots.size()) != degree_of(c)) fail("not exactly degree-many roots");
    bool finite = true;
    for (double v : c) finite = finite && std::isfinite(v);
    for (std::size_t k = 0; k < s.roots.size(); ++k) {
        const std::complex<double> z = s.roots[k];
        const double r = s.radii[k];
        if (!finite) {
            if (!std::isnan(z.real()) || !std::isnan(z.imag()) || r != HUGE_VAL) fail("a non-finite row gave a value");
            continue;
        }
        if (std::isnan(z.real()) || std::isnan(z.imag()) || std::isnan(r)) fail("a NaN from finite coefficients");
        if (!(r >= 0.0)) fail("a negative radius");
        const bool root_finite = std::isfinite(z.real()) && std::isfinite(z.imag());
        if (root_finite && !std::isfinite(r)) fail("an infinite radius at a root within the range of double");
        if (z.imag() != 0.0 && root_finite) {
            bool paired = false;
            for (std::size_t j = 0; j < s.roots.size() && !paired; ++j) {
                paired = s.roots[j] == std::conj(z) && s.radii[j] == r;
            }
            if (!paired) fail("a non-real root without its exact conjugate of the same radius");
        }
    }
}

// A complex row: degree-many roots, NaN with infinite radii for a non-finite row, else no NaN, radii at least
// 0 and finite wherever the root is (no conjugate symmetry is asked of it).
void check_complex(const std::vector<std::complex<double>>& c, const Solved& s) {
    std::size_t lead = 0;
    while (lead < c.size() && c[lead] == 0.0) ++lead;
    if (s.roots.size() != (lead == c.size() ? 0 : c.size() - 1 - lead)) fail("complex: not exactly degree-many roots");
    bool finite = true;
    for (std::complex<double> v : c) finite = finite && std::isfinite(v.real()) && std::isfinite(v.imag());
    for (std::size_t k = 0; k < s.roots.size(); ++k) {
        const std::complex<double> z = s.roots[k];
        const double r = s.radii[k];
        if (!finite) {
            if (!std::isnan(z.real()) || !std::isnan(z.imag()) || r != HUGE_VAL)
                fail("complex: a non-finite row gave a value");
            continue;
        }
        if (std::isnan(z.real()) || std::isnan(z.imag()) || !(r >= 0.0)) fail("complex: a NaN or negative radius");
        if (std::isfinite(z.real()) && std::isfinite(z.imag()) && !std::isfinite(r))
            fail("complex: an infinite radius at a root within the range of double");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Bytes bytes(data, size);
    const std::uint8_t flags = bytes.byte();
    const bool keep_non_finite = flags & 1;
    RootOptions options;
    options.exact = (flags & 2) != 0;
    std::vector<std::vector<double>> given;
    while (!bytes.empty() && given.size() < kMaxPolynomials) {
        const bool by_roots = bytes.byte() & 1;
        std::vector<double> c = by_roots ? fuzz::from_roots(bytes, kMaxDegree)
                                         : fuzz::coefficients(bytes, kMaxDegree + 1, !keep_non_finite);
        if (!c.empty()) given.push_back(c);
    }
    if (given.empty()) return 0;

    // Each alone, twice in a fresh workspace, and once in a workspace shared by every polynomial in turn.
    RootsWorkspace shared;
    std::vector<Solved> alone;
    for (const std::vector<double>& c : given) {
        RootsWorkspace fresh;
        alone.push_back(solve(c, fresh, options));
        check(c, alone.back());
        if (!same_bits(solve(c, fresh, options), alone.back())) fail("a second call in the same workspace differs");
        if (!same_bits(solve(c, shared, options), alone.back()))
            fail("a call in a workspace grown by another row differs");
    }

    // Complex rows: a real row with zero imaginary parts gives the real row's bits; with flag bit 2 the first
    // two polynomials, left-padded to one width, are the real and imaginary parts of one complex row.
    std::size_t width = 0;
    for (const std::vector<double>& c : given) width = std::max(width, c.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        std::vector<std::complex<double>> as_complex(given[i].begin(), given[i].end());
        RootsWorkspace fresh;
        if (!same_bits(solve(as_complex, fresh, options), alone[i]))
            fail("a complex row of zero imaginary parts differs");
    }
    if ((flags & 4) && given.size() >= 2) {
        const std::size_t w = std::max(given[0].size(), given[1].size());
        std::vector<std::complex<double>> c(w, 0.0);
        for (std::size_t k = 0; k < given[0].size(); ++k) c[w - given[0].size() + k] += given[0][k];
        for (std::size_t k = 0; k < given[1].size(); ++k)
            c[w - given[1].size() + k] += std::complex<double>(0, given[1][k]);
        RootsWorkspace fresh;
        const Solved first = solve(c, fresh, options);
        check_complex(c, first);
        if (!same_bits(solve(c, fresh, options), first)) fail("complex: a second call in the same workspace differs");
        if (!same_bits(solve(c, shared, options), first)) fail("complex: a call in a grown workspace differs");
    }
    const int columns = static_cast<int>(width);
    const std::int64_t rows = static_cast<std::int64_t>(given.size());
    std::vector<double> batch_rows(rows * columns, 0.0);
    for (std::int64_t i = 0; i < rows; ++i) {
        std::copy(given[i].begin(), given[i].end(), batch_rows.begin() + i * columns + (columns - given[i].size()));
    }
    auto run = [&](std::int64_t threads) {
        Solved out{std::vector<std::complex<double>>(rows * (columns - 1)), std::vector<double>(rows * (columns - 1))};
        if (!batch::root_rows(batch_rows.data(), rows, columns, threads, out.roots.data(), out.radii.data(), kNeverStop,
                              options))
            fail("a run that was never asked to stop stopped");
        return out;
    };
    const Solved one = run(1);
    for (std::int64_t i = 0; i < rows; ++i) {
        const std::size_t begin = i * (columns - 1), degree = alone[i].roots.size();
        const Solved row{{one.roots.begin() + begin, one.roots.begin() + begin + degree},
                         {one.radii.begin() + begin, one.radii.begin() + begin + degree}};
        if (!same_bits(row, alone[i])) fail("a padded row in a batch differs from the row alone");
        for (std::size_t k = begin + degree; k < begin + columns - 1; ++k) {
            if (!std::isnan(one.roots[k].real()) || !std::isnan(one.roots[k].imag()) || !std::isnan(one.radii[k]))
                fail("a slot past the degree is not NaN");
        }
    }
    for (std::int64_t threads : kThreadCounts) {
        if (!same_bits(run(threads), one)) fail("the thread count changed a result");
    }
    return 0;
}
