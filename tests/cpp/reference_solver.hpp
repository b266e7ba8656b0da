// The search, the root test and the solve in their straightforward form, without any shortcut: powl for
// every radius and every bound, cabsl for every modulus, a fresh work copy in every pass of the root test.
// The solver's own versions must give the same bits; tests/cpp/test_shortcuts.cpp and the fuzz target compare
// the two. Only the routines the shortcuts touch are copied; the arithmetic and the chain are the solver's.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <utility>
#include <vector>

#include "quorix_oo_1.hpp"

namespace reference {

// The product is formed in long long because n * n leaves the int range from n = 46341 on; it
// still fits the 64-bit significand exactly.
inline long double squared(int n) {
    return static_cast<long double>(static_cast<long long>(n) * n);
}

// The returned record shares its arrays with the argument. Coefficients 0, 0, 3, 1 at offset 0 and
// degree 3 give offset 2 and degree 1; an all-zero polynomial stops at degree 0 and keeps its
// constant term.
inline Polynomial without_zero_leads(Polynomial p) {
    while (p.degree > 0 && p.coeffs[p.offset] == Complex(0.0L, 0.0L)) {
        ++p.offset;
        --p.degree;
    }
    return p;
}

// A NaN residual or bound makes the comparison false, so it does not reject.
inline bool residual_too_large(long double residual, long double tol, double bound, long double wide_bound) {
    if (!std::isinf(bound)) return residual > (tol * tol) * static_cast<long double>(bound);
    if (!std::isinf(wide_bound)) return residual > (tol * tol) * wide_bound;
    return std::isinf(residual);
}

// The three comparisons the solver shortens, each in one line of its plain form.
inline bool within_search_radius(Complex x0, long double f0_sq, int n, long double tol) {
    const long double degree = static_cast<long double>(n);
    long double radius = std::pow(std::abs(x0), static_cast<long double>(n - 1)) * degree * tol;
    // At x0 = 0 the power is 0, and without this floor only an exact zero value would be accepted.
    // For n = 3 and |x0| = 2 the radius is 12 * tol, far above tol / 3.
    if (tol / degree > radius) radius = tol / degree;
    return f0_sq <= radius * radius;
}

inline bool root_test_rejects(long double residual, Complex z, int n, long double tol) {
    // The bound is for the squared residual: n = 3 and |z| = 1 give 2^2 * 9 = 36, so |P(z)| may
    // reach 6 * tol.
    const long double wide_bound = std::pow(norm_sq(z) + 1.0L, static_cast<long double>(n - 1)) * squared(n);
    return residual_too_large(residual, tol, static_cast<double>(wide_bound), wide_bound);
}

inline bool modulus_below(Complex a, Complex b) {
    return static_cast<double>(std::abs(a)) < static_cast<double>(std::abs(b));
}

// On rejection the row is untouched, but a polished *z may already have moved. The first pass adds
// a zero dz, so five passes apply at most four Newton steps, and each new point must pass the test
// again.
inline bool try_root(PolySolver& s, Polynomial* p, Complex* z, bool polish, long double tol) {
    const int n = p->degree;
    if (n < 1) return false;
    if (n == 1) polish = false;
    const int passes = polish ? 5 : 1;
    const int last = p->offset + n;
    std::unique_ptr<Complex[]> work_coeffs(new Complex[last + 1]);
    Polynomial work = *p;
    work.coeffs = work_coeffs.get();
    Complex dz(0.0L, 0.0L);
    Complex remainder;
    for (int pass = 0; pass < passes; ++pass) {
        *z = *z + dz;
        work.offset = p->offset;
        work.degree = n;
        std::copy(p->coeffs, p->coeffs + last + 1, work.coeffs);
        const Complex value = PolySolver::apply_poly(&work, *z);
        if (root_test_rejects(norm_sq(value), *z, n, tol)) return false;
        s.divide(&work, *z, &remainder);
        dz = Complex(0.0L, 0.0L);
        // With P(x) = (x - z) Q(x) + R, the quotient's value Q(z) equals P'(z), so R / -Q(z) is
        // the Newton step. A step is taken only when |P'|^2 > |R|, which also rules out a zero
        // divisor.
        const Complex minus_derivative = -PolySolver::apply_poly(&work, *z);
        if (polish && norm_sq(minus_derivative) > std::abs(remainder)) dz = remainder / minus_derivative;
    }
    std::copy(work.coeffs, work.coeffs + last, p->coeffs);
    p->degree = work.degree;
    p->offset = work.offset;
    return true;
}

inline bool search_root(PolySolver& s, const Polynomial* p, Complex* root, long double tol) {
    const int n = p->degree;
    if (n <= 0) return false;
    if (n == 1) return s.solve_lin(p, root);
    Complex x0(-1.0L, 0.0L);
    const double theta = 3.141592653589793 / static_cast<double>(n + 1);
    const std::complex<double> start = std::exp(std::complex<double>(0.0, theta));
    Complex x1(start.real(), start.imag());
    Complex f0 = PolySolver::apply_poly(p, x0);
    Complex f1 = PolySolver::apply_poly(p, x1);
    Complex previous = f1 - f0;
    const double prev = static_cast<double>(std::abs(previous));
    // A nearly flat start is given up at once: with tol near 1e-15, n = 4 needs prev of about
    // 1.8e-4 or more.
    if (n <= 4 && tol > static_cast<long double>(std::pow(prev, static_cast<double>(n)))) return false;
    if (n >= 5 && tol * squared(n) > static_cast<long double>(std::pow(prev, static_cast<double>(n - 2)))) return false;
    int counter = 0;
    for (;;) {
        if (within_search_radius(x0, norm_sq(f0), n, tol)) {
            *root = x0;
            return true;
        }
        // Leaves before the division below can meet equal values.
        if (norm_sq(f0 - f1) <= (tol * tol) * tol) return false;
        const Complex t = (-f0) / (f1 - f0);
        const Complex xn = t * x1 + (Complex(1.0L, 0.0L) - t) * x0;
        // The second point sits half a step from xn, at a right angle to the step, so real
        // iterates can leave the real axis. It needs the old x0, hence the order of these
        // assignments.
        x1 = xn + Complex(0.0L, 0.5L) * (x0 - xn);
        x0 = xn;
        f0 = PolySolver::apply_poly(p, x0);
        f1 = PolySolver::apply_poly(p, x1);
        // The counter is never reset, and a NaN value counts too, so a search that has gone to NaN
        // still ends.
        if (!modulus_below(f0, previous)) ++counter;
        if (counter > static_cast<long long>(n) + 2) return false;
        previous = f0;
    }
}

inline void record_root(Polynomial* row, Complex root) {
    row->roots[row->root_count++] = root;
}

inline bool climb_root(PolySolver& s, Polynomial* chain, Complex* root, int start_row, int tries, long double tol) {
    // A root found in row 2 is tried twice in row 1 and three times in row 0. The first failure
    // ends the climb; divisions already made stay.
    for (int r = start_row; r >= 0; --r, ++tries) {
        for (int i = 0; i < tries; ++i) {
            if (!try_root(s, &chain[r], root, false, tol)) return false;
            record_root(&chain[r], *root);
        }
    }
    return true;
}

inline void reverse_factor(PolySolver& s, const Polynomial* source, Polynomial* root_row, long double tol) {
    Polynomial target = without_zero_leads(*source);
    std::unique_ptr<Complex[]> storage(new Complex[target.offset + target.degree + 1]);
    std::copy(target.coeffs, target.coeffs + target.offset + target.degree + 1, storage.get());
    target.coeffs = storage.get();
    s.normalize(&target);
    s.sort_roots(root_row);
    for (int k = root_row->root_count - 1; k >= 1; --k) {
        // A copy, since a failed polish can move its argument; the recorded root then stays as it
        // was and the target is not divided. The root at index 0 is not polished here.
        Complex candidate = root_row->roots[k];
        if (try_root(s, &target, &candidate, true, tol)) root_row->roots[k] = candidate;
    }
}

// find_roots with the routines above: the same chain, the same order of events.
inline int find_roots(PolySolver& s, bool refine, bool reverse, std::vector<Complex>& roots) {
    Polynomial* chain = nullptr;
    const int row_count = s.create_deriv_list(s.poly, &chain) + 1;
    // Frees the chain on every exit, including an exception from an allocation below.
    struct Release {
        PolySolver& s;
        Polynomial* chain;
        int row_count;
        ~Release() { s.destroy_deriv_list(chain, row_count); }
    } release{s, chain, row_count};
    if (reverse) refine = true;
    const long double tol = solve_tolerance();
    const int d = chain[0].degree;
    Complex candidate(0.0L, 0.0L);
    Complex conjugate(0.0L, 0.0L);
    // Row d - 1 is the linear one. Roots climbed from lower degrees have already been divided out
    // when a row's turn comes.
    for (int r = d - 1; r >= 0; --r) {
        Polynomial* row = &chain[r];
        // Each accepted root lowers the row's degree, and a row down to degree 0 fails the search,
        // so the loop ends.
        while (search_root(s, row, &candidate, tol) && try_root(s, row, &candidate, refine, tol)) {
            record_root(row, candidate);
            climb_root(s, chain, &candidate, r - 1, 2, tol);
            if (PolySolver::abs_d(candidate.imag()) > tol) {
                // The candidate is already polished, so testing its conjugate without polish keeps
                // the pair exactly symmetric.
                conjugate = std::conj(candidate);
                if (try_root(s, row, &conjugate, false, tol)) {
                    record_root(row, conjugate);
                    climb_root(s, chain, &conjugate, r - 1, 2, tol);
                }
            }
        }
    }
    // Row 0 has been divided down by now, so the factoring starts again from the stored
    // polynomial.
    if (reverse) reverse_factor(s, &s.poly, &chain[0], tol);
    const int found = chain[0].root_count;
    for (int j = 0; j < found; ++j) {
        Complex root = chain[0].roots[j];
        // Each part is cleaned by itself: 3e-16 + 2i becomes 0 + 2i.
        if (PolySolver::abs_d(root.imag()) <= tol) root.imag(0.0L);
        if (PolySolver::abs_d(root.real()) <= tol) root.real(0.0L);
        roots.push_back(root);
    }
    return found;
}

}  // namespace reference
