#include "quorix_oo_1.hpp"

#include "memory.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

namespace {

const Complex kOne(1.0L, 0.0L);

// n*n formed in 64 bits, so no degree overflows it.
long double squared(int n) {
    return static_cast<long double>(static_cast<long long>(n) * n);
}

// The same polynomial read past its exact-zero leading coefficients (the record shares the source's array).
// The degree never goes below 0: a list of zeros is the constant 0.
Polynomial without_zero_leads(Polynomial p) {
    while (p.degree > 0 && p.coeffs[p.offset] == Complex(0.0L, 0.0L)) {
        ++p.offset;
        --p.degree;
    }
    return p;
}

// Entries 0 to offset + degree, the ones before the leading coefficient included.
void copy_coeffs(const Polynomial& source, Complex* destination) {
    std::copy(source.coeffs, source.coeffs + source.offset + source.degree + 1, destination);
}

// The root test in its straightforward form: strict, so equality passes, and so does a NaN on either side.
// The bound is compared as a double; where that double overflowed, every finite residual would pass, so the
// extended bound takes over, and where even that overflowed, only an infinite residual fails.
bool residual_too_large(long double residual, long double tol, double bound, long double wide_bound) {
    if (!std::isinf(bound)) return residual > (tol * tol) * static_cast<long double>(bound);
    if (!std::isinf(wide_bound)) return residual > (tol * tol) * wide_bound;
    return std::isinf(residual);
}

// The margin of every shortcut below: a comparison is settled by an estimate only where the two sides differ
// by more than 2^-10, relatively. Every estimate is within 2^-26 of the exact side, even with 8 ulps of error
// in cabsl and 2^-40 in powl (far more than either has), so the margin dwarfs every error.
constexpr long double kAbove = 1.0L + 0x1p-10L;
constexpr long double kBelow = 1.0L - 0x1p-10L;

void record_root(Polynomial* row, Complex root) {
    row->roots[row->root_count++] = root;
}

}  // namespace

std::uint64_t chain_bytes(int degree) {
    if (degree < 0) return 0;  // the empty polynomial has no chain
    // Row k (0 <= k < d) holds d - k + 1 coefficients and d - k roots, and the row array d records:
    // d (d + 2) complex values in all (degree 0: one record and one value). Below 2^63: exact in 64 bits.
    const std::uint64_t d = static_cast<std::uint64_t>(degree);
    const std::uint64_t values = d == 0 ? 1 : d * (d + 2);
    const std::uint64_t records = d == 0 ? 1 : d;
    if (values > (UINT64_MAX - records * sizeof(Polynomial)) / sizeof(Complex)) return UINT64_MAX;
    return values * sizeof(Complex) + records * sizeof(Polynomial);
}

ChainTooLarge::ChainTooLarge(int degree, std::uint64_t bytes, std::uint64_t available) {
    const int written =
        std::snprintf(message_, sizeof message_,
                      "the chain of derivatives of a polynomial of degree %d needs %" PRIu64 " bytes", degree, bytes);
    const std::size_t used = written > 0 ? static_cast<std::size_t>(written) : 0;
    if (available > 0) {
        std::snprintf(message_ + used, sizeof message_ - used, ", more than the %" PRIu64 " bytes of memory available",
                      available);
    } else {
        std::snprintf(message_ + used, sizeof message_ - used, ", and its allocation failed");
    }
}

long double solve_tolerance() {
    long double tol = 1.0L;
    for (int i = 0; i < 15; ++i) tol /= 10.0L;
    return tol;
}

bool estimate_power(long double s, int k, long double* power) {
    // Binary powering, computing only the squares that are used. Every partial power (square or partial
    // product) lies between 1 and the result, also as computed: rounding is monotone, so products of factors
    // of at most 1 never grow and of at least 1 never shrink. So a result within [2^-16000, 2^16000] means no
    // step overflowed or underflowed, each step rounded with relative error 2^-64, and k - 1 such roundings
    // leave it within 2^-33 of s^k. A NaN, infinite or zero s (k >= 1) gives a result outside the range.
    long double result = 1.0L;
    long double square = s;
    for (unsigned e = static_cast<unsigned>(k);;) {
        if (e & 1u) result *= square;
        e >>= 1;
        if (e == 0) break;
        square *= square;
    }
    *power = result;  // s^0 is 1, as powl(s, 0) is for every s, NaN included
    return result >= 0x1p-16000L && result <= 0x1p16000L;
}

bool within_search_radius(Complex x0, long double f0_sq, int n, long double tol) {
    const long double degree = static_cast<long double>(n);
    const long double floor = tol / degree;
    long double power;
    // norm_sq(x0)^(n-1) estimates |x0|^(2(n-1)) within 2^-31 (norm_sq is within 2^-62.9 of |x0|^2, and
    // n - 1 < 2^31), so main_sq below is within 2^-26 of the exact radius r = powl(|x0|, n-1)*n*tol squared.
    if (estimate_power(norm_sq(x0), n - 1, &power)) {
        // x0 is finite, so r is finite and at least the floor, and rounding r * r is monotone.
        if (f0_sq <= floor * floor) return true;
        const long double main_sq = power * squared(n) * (tol * tol);
        if (f0_sq < main_sq * kBelow) return true;
        if (f0_sq > main_sq * kAbove) return false;  // beyond both r*r and floor*floor
    }
    long double radius = std::pow(std::abs(x0), static_cast<long double>(n - 1)) * degree * tol;
    if (floor > radius) radius = floor;
    return f0_sq <= radius * radius;
}

bool root_test_rejects(long double residual, Complex z, int n, long double tol) {
    const long double base = norm_sq(z) + 1.0L;
    long double power;
    // The estimate of powl(base, n-1) is within 2^-33 of it (the same base goes into both). With the estimate
    // at most 2^16000, n^2 powl(base, n-1) is finite, and the exact threshold is tol^2 times it within 2^-53,
    // whether it fits in a double (rounded with relative error 2^-53) or the extended bound takes over.
    if (estimate_power(base, n - 1, &power)) {
        const long double threshold = (tol * tol) * (power * squared(n));
        if (residual > threshold * kAbove) return true;
        if (residual < threshold * kBelow) return false;
    }
    // n^2 (1 + |z|^2)^(n-1), kept as a double on purpose.
    const long double wide_bound = std::pow(base, static_cast<long double>(n - 1)) * squared(n);
    return residual_too_large(residual, tol, static_cast<double>(wide_bound), wide_bound);
}

bool modulus_below(Complex a, Complex b) {
    const long double a_sq = norm_sq(a);
    const long double b_sq = norm_sq(b);
    // With both squared moduli in [2^-2000, 2^2000] (no NaN, no infinity), each is within 2^-61 of the exact
    // |.|^2, cabsl within 8 ulps of |.|, and both moduli are normal doubles. Squares 2^-10 apart put the
    // moduli 2^-12 apart: far more than cabsl's error and the 2^-53 of rounding to double, so the doubles
    // compare the same way (the larger side cannot round below the smaller).
    if (a_sq >= 0x1p-2000L && a_sq <= 0x1p2000L && b_sq >= 0x1p-2000L && b_sq <= 0x1p2000L) {
        if (a_sq < b_sq * kBelow) return true;
        if (a_sq > b_sq * kAbove) return false;
    }
    return static_cast<double>(std::abs(a)) < static_cast<double>(std::abs(b));
}

PolySolver::PolySolver(int count) : derivs(nullptr) {
    poly.coeffs = new Complex[count]();
    poly.degree = count - 1;
    poly.offset = 0;
    poly.roots = nullptr;
    poly.root_count = 0;
}

PolySolver::PolySolver(const double* coefficients, int count) : PolySolver(count) {
    for (int i = 0; i < count; ++i) poly.coeffs[i] = Complex(coefficients[i], 0.0L);
}

PolySolver::~PolySolver() {
    delete[] poly.coeffs;
}

double PolySolver::at(double x) {
    return static_cast<double>(value_at(Complex(x, 0.0L)).real());
}

Complex PolySolver::value_at(Complex z) const {
    if (poly.degree < 0) return Complex(0.0L, 0.0L);  // no term: the empty sum
    // Read from the first non-zero coefficient, as solving does: 0 times an overflowed power is no term.
    const Polynomial lowered = without_zero_leads(poly);
    return apply_poly(&lowered, z);
}

void PolySolver::normalize(Polynomial* p) {
    const int last = p->offset + p->degree;
    const Complex lead = p->coeffs[p->offset];
    p->coeffs[p->offset] = kOne;  // assigned, not lead / lead
    for (int i = p->offset + 1; i <= last; ++i) p->coeffs[i] /= lead;
}

Complex PolySolver::apply_poly(const Polynomial* p, Complex z) {
    // A sum of power terms from the constant up, not Horner: the root tests' bounds depend on these bits.
    const int last = p->offset + p->degree;
    Complex sum = p->coeffs[last];
    Complex power = kOne;
    for (int i = 1; i <= p->degree; ++i) {
        power *= z;  // the running power is the same product chain ((1*z)*z)... rebuilt from 1: same bits, O(n)
        sum += power * p->coeffs[last - i];
    }
    return sum;
}

int PolySolver::divide(Polynomial* p, Complex z, Complex* remainder) {
    const int last = p->offset + p->degree;
    for (int i = p->offset; i < last; ++i) p->coeffs[i + 1] = p->coeffs[i + 1] + p->coeffs[i] * z;
    *remainder = p->coeffs[last];
    return --p->degree;
}

bool PolySolver::solve_lin(const Polynomial* p, Complex* root) {
    if (p->degree != 1) return false;
    *root = -p->coeffs[p->offset + 1];  // the polynomial is monic
    return true;
}

int PolySolver::create_deriv_list(Polynomial source, Polynomial** rows_out) {
    const Polynomial lowered = without_zero_leads(source);
    const int d = lowered.degree;
    const int row_count = std::max(d, 1);
    const std::uint64_t bytes = chain_bytes(d);
    if (bytes >= kCheckedChainBytes) {
        const std::uint64_t available = available_memory_bytes();
        if (bytes > available) throw ChainTooLarge(d, bytes, available);
    }
    // Zero-initialised, so a partly built chain can be released whatever failed.
    Polynomial* rows = new Polynomial[row_count]();
    *rows_out = rows;
    const auto release = [&] {
        destroy_deriv_list(rows, row_count);
        *rows_out = nullptr;
    };
    try {
        Polynomial& top = rows[0];
        // Every row holds its own coefficients only, from index 0: leading zeros of the source (a padded row
        // of a batch) take no room, and entries past a row's degree are never read.
        top.degree = d;
        top.offset = 0;
        top.root_count = 0;
        top.coeffs = new Complex[d + 1]();
        // The empty polynomial (degree -1) has no root array: the same error as new[] of a negative count
        // gives under GCC, thrown here so it does not depend on the compiler.
        if (d < 0) throw std::bad_array_new_length();
        top.roots = new Complex[d]();
        std::copy(lowered.coeffs + lowered.offset, lowered.coeffs + lowered.offset + d + 1, top.coeffs);
        normalize(&top);
        for (int k = 1; k < d; ++k) {
            Interrupt::check(interrupt);  // a chain of high degree takes long to build
            const Polynomial& parent = rows[k - 1];
            Polynomial& row = rows[k];
            row.degree = parent.degree - 1;
            row.offset = top.offset;
            row.root_count = 0;
            row.coeffs = new Complex[row.degree + 1]();
            row.roots = new Complex[row.degree]();
            // x^h gets (h + 1) times the parent's x^(h+1); both stand at the same index.
            for (int h = 0; h < parent.degree; ++h) {
                const int i = row.offset + row.degree - h;
                row.coeffs[i] = parent.coeffs[i] * Complex(static_cast<double>(h) + 1.0, 0.0L);
            }
            normalize(&row);
        }
        return std::max(d - 1, 0);
    } catch (const std::bad_array_new_length&) {
        release();
        throw;
    } catch (const std::bad_alloc&) {
        release();
        throw ChainTooLarge(d, bytes, 0);
    } catch (...) {
        release();
        throw;
    }
}

void PolySolver::destroy_deriv_list(Polynomial* rows, int row_count) {
    for (int k = 0; k < row_count; ++k) {
        delete[] rows[k].coeffs;
        delete[] rows[k].roots;
    }
    delete[] rows;
}

bool PolySolver::try_root(Polynomial* p, Complex* z, bool polish, long double tol) {
    const int n = p->degree;
    if (n < 1) return false;
    if (n == 1) polish = false;  // the linear root is exact; nothing to polish
    const int passes = polish ? 5 : 1;
    const int last = p->offset + n;
    // The quotient of each pass is needed only for the Newton step, so only polish needs a work copy; it is
    // allocated before anything changes, so a failure leaves both arguments as they were.
    std::unique_ptr<Complex[]> work_coeffs(polish ? new Complex[last + 1] : nullptr);
    Polynomial work = *p;
    work.coeffs = work_coeffs.get();
    Complex dz(0.0L, 0.0L);
    Complex remainder;
    for (int pass = 0; pass < passes; ++pass) {
        *z = *z + dz;
        // p itself is evaluated: a fresh copy of it would hold the same coefficients and give the same bits.
        if (root_test_rejects(norm_sq(apply_poly(p, *z)), *z, n, tol)) return false;
        // The correction computed in the last pass would be discarded: not computed.
        if (pass == passes - 1) break;

        work.offset = p->offset;
        work.degree = n;
        std::copy(p->coeffs, p->coeffs + last + 1, work.coeffs);
        divide(&work, *z, &remainder);
        dz = Complex(0.0L, 0.0L);
        const Complex minus_derivative = -apply_poly(&work, *z);
        // Squared modulus of the derivative against the modulus of the residual: a Newton step only where
        // the derivative clearly dominates.
        if (norm_sq(minus_derivative) > std::abs(remainder)) dz = remainder / minus_derivative;
    }
    // Deflated in place, as a copy divided by the same z would be; the old constant stays behind.
    const Complex old_constant = p->coeffs[last];
    divide(p, *z, &remainder);
    p->coeffs[last] = old_constant;
    return true;
}

bool PolySolver::search_root(const Polynomial* p, Complex* root, long double tol) {
    const int n = p->degree;
    if (n <= 0) return false;
    if (n == 1) return solve_lin(p, root);

    Complex x0(-1.0L, 0.0L);
    const double theta = 3.141592653589793 / static_cast<double>(n + 1);
    const std::complex<double> start = std::exp(std::complex<double>(0.0, theta));
    Complex x1(start.real(), start.imag());
    Complex f0 = apply_poly(p, x0);
    Complex f1 = apply_poly(p, x1);
    // The stagnation count compares moduli rounded to double; it keeps the value and takes the modulus only
    // where modulus_below needs it.
    Complex previous = f1 - f0;
    const double prev = static_cast<double>(std::abs(previous));

    // Give up at once when the two starting values are too close to tell a direction.
    if (n <= 4 && tol > static_cast<long double>(std::pow(prev, static_cast<double>(n)))) return false;
    if (n >= 5 && tol * squared(n) > static_cast<long double>(std::pow(prev, static_cast<double>(n - 2)))) return false;

    int counter = 0;  // steps without decrease of |f0|, never reset
    for (;;) {
        Interrupt::check(interrupt);
        // |f0| <= max(tol n |x0|^(n-1), tol / n), in squared form.
        if (within_search_radius(x0, norm_sq(f0), n, tol)) {
            *root = x0;
            return true;
        }
        if (norm_sq(f0 - f1) <= (tol * tol) * tol) return false;

        const Complex t = (-f0) / (f1 - f0);
        const Complex xn = t * x1 + (kOne - t) * x0;
        // The new companion: the step back to x0, halved and turned a quarter turn.
        x1 = xn + Complex(0.0L, 0.5L) * (x0 - xn);
        x0 = xn;
        f0 = apply_poly(p, x0);
        f1 = apply_poly(p, x1);

        if (!modulus_below(f0, previous)) ++counter;  // a NaN counts as no decrease, so the search always ends
        if (counter > static_cast<long long>(n) + 2) return false;
        previous = f0;
    }
}

bool PolySolver::climb_root(Polynomial* chain, Complex* root, int start_row, int tries, long double tol) {
    // A root of row r that is also a root of row r - 1 is at least double there, and so on down.
    for (int r = start_row; r >= 0; --r, ++tries) {
        for (int i = 0; i < tries; ++i) {
            Interrupt::check(interrupt);  // up to d tries of O(d) each in a row: asked before each
            if (!try_root(&chain[r], root, false, tol)) return false;
            record_root(&chain[r], *root);
        }
    }
    return true;
}

void PolySolver::sort_roots(Polynomial* p) {
    for (int i = 0; i < p->root_count; ++i) {
        Interrupt::check(interrupt);  // O(d^2) comparisons in all
        for (int j = 0; j < i; ++j) {
            if (norm_sq(p->roots[i]) > norm_sq(p->roots[j])) std::swap(p->roots[i], p->roots[j]);
        }
    }
}

void PolySolver::reverse_factor(const Polynomial* source, Polynomial* root_row, long double tol) {
    // A working copy, prepared as the chain's first row was: the caller's polynomial is never changed.
    Polynomial target = without_zero_leads(*source);
    std::unique_ptr<Complex[]> storage(new Complex[target.offset + target.degree + 1]);
    copy_coeffs(target, storage.get());
    target.coeffs = storage.get();
    normalize(&target);

    sort_roots(root_row);
    // Smallest first, each against what the divisions before it left; the largest keeps the search's value.
    for (int k = root_row->root_count - 1; k >= 1; --k) {
        Interrupt::check(interrupt);
        Complex candidate = root_row->roots[k];
        // A rejected root keeps the search's value: the search accepted it, so it still counts.
        if (try_root(&target, &candidate, true, tol)) root_row->roots[k] = candidate;
    }
}

int PolySolver::find_roots(bool refine, bool reverse, std::vector<Complex>& roots, const Interrupt* interrupt_check) {
    // The stop requests are this call's only: forgotten on every way out.
    struct InterruptScope {
        PolySolver* solver;
        ~InterruptScope() { solver->interrupt = nullptr; }
    } interrupt_scope{this};
    interrupt = interrupt_check;
    const int row_count = create_deriv_list(poly, &derivs) + 1;
    // The call works on its own pointer, so nothing a caller does to `derivs` meanwhile can reach it.
    Polynomial* const chain = derivs;
    // Releases the chain on every way out, an allocation failure included.
    struct ChainRelease {
        PolySolver* solver;
        Polynomial* chain;
        int row_count;
        ~ChainRelease() {
            solver->destroy_deriv_list(chain, row_count);
            if (solver->derivs == chain) solver->derivs = nullptr;
        }
    } release{this, chain, row_count};

    if (reverse) refine = true;
    const long double tol = solve_tolerance();
    const int d = chain[0].degree;
    Complex candidate(0.0L, 0.0L);
    Complex conjugate(0.0L, 0.0L);
    for (int r = d - 1; r >= 0; --r) {
        Polynomial* row = &chain[r];
        while (search_root(row, &candidate, tol) && try_root(row, &candidate, refine, tol)) {
            record_root(row, candidate);
            climb_root(chain, &candidate, r - 1, 2, tol);
            if (brings_conjugate(candidate, tol)) {
                conjugate = std::conj(candidate);
                if (try_root(row, &conjugate, false, tol)) {
                    record_root(row, conjugate);
                    climb_root(chain, &conjugate, r - 1, 2, tol);
                }
            }
        }
    }
    if (reverse) reverse_factor(&poly, &chain[0], tol);

    const int found = chain[0].root_count;
    roots.reserve(roots.size() + found);
    for (int j = 0; j < found; ++j) {
        Complex root = chain[0].roots[j];
        if (abs_d(root.imag()) <= tol) root.imag(0.0L);
        if (abs_d(root.real()) <= tol) root.real(0.0L);
        roots.push_back(root);
    }
    return found;
}
