// quorix: complex roots of real polynomials in x86-64 extended precision.
//
// The method, in a few lines:
//  - The polynomial is made monic (exact-zero leading coefficients skipped), and the chain of its monic
//    derivatives is built: row k is the monic k-th derivative, the last row is linear.
//  - Rows are searched from the linear one down to the polynomial itself. Each search is a secant iteration
//    from the fixed points -1 and e^(i*pi/(n+1)); it gives up when the values stop decreasing.
//  - A candidate is accepted when |P(z)| <= tol * n * (1 + |z|^2)^((n-1)/2); on request up to four Newton
//    steps polish it first. An accepted root is divided out of its row.
//  - Both tests decide from cheap estimates wherever those settle them beyond doubt; powl and cabsl run only
//    near a test's boundary, so the results are the bits of the plain comparisons.
//  - An accepted root is pushed down into the lower rows (twice into the next, three times into the one
//    after...), so a root of several derivatives comes out as an exact multiple root; a non-real root is
//    followed at once by a test of its conjugate.
//  - Optionally the roots are divided once more, smallest modulus first and polished, out of a working copy
//    of the monic polynomial.
// A root that is missed shows only as a count smaller than the degree: nothing else reports it.
#pragma once

#include <complex>
#include <cstdint>
#include <new>
#include <vector>

#include "interrupt.hpp"

// The Python-list members are defined by the quorix binding; the core itself never needs the type.
namespace boost {
namespace python {
class list;
}
}  // namespace boost

// Every threshold and every bit-exact result of the solver assumes the x87 extended format.
static_assert(__LDBL_MANT_DIG__ == 64, "quorix needs long double with a 64-bit significand (x86-64 extended)");

// Products and quotients of this type are the compiler runtime's C99 Annex G ones (__mulxc3, __divxc3), as
// long as the build never asks for fast-math or limited-range complex arithmetic.
typedef std::complex<long double> Complex;

// A polynomial stored highest power first from `offset`: coeffs[offset] is the leading coefficient,
// coeffs[offset + degree] the constant term. A plain record: whoever holds it releases its arrays.
struct Polynomial {
    Complex* coeffs;
    int degree;
    int offset;
    Complex* roots;  // roots accepted in this polynomial, in order of acceptance
    int root_count;
};

class PolySolver {
public:
    // `count` coefficients, all 0 + 0i, highest power first: the caller fills poly.coeffs.
    explicit PolySolver(int count);
    // The coefficients as given, widened exactly, imaginary parts +0.
    PolySolver(const double* coefficients, int count);
    // From a Python list of real numbers (defined by the binding).
    explicit PolySolver(boost::python::list coefficients);
    ~PolySolver();
    // Two solvers never share a coefficient array.
    PolySolver(const PolySolver&) = delete;
    PolySolver& operator=(const PolySolver&) = delete;

    // Appends the roots found to `roots`, cleaned of parts no larger than the tolerance, and returns their
    // number, which may be below the degree. Throws std::bad_array_new_length for the empty polynomial. With
    // an `interrupt`, asks it between the steps of the search and throws Interrupt::Interrupted when told to
    // stop (nothing appended); a solve that is not stopped gives the same bits either way.
    int find_roots(bool refine, bool reverse, std::vector<Complex>& roots, const Interrupt* interrupt = nullptr);
    // __init__ again on a live object: the polynomial replaced by one from a Python list (defined by the
    // binding).
    void replace_coefficients(boost::python::list coefficients);
    // find_roots, then the roots appended to a Python list as complex values (defined by the binding).
    int poly_solve(bool refine, bool reverse, boost::python::list roots_out);
    // The real part of the stored polynomial's value at x + 0i: value_at(x + 0i), rounded to a double.
    double at(double x);
    // The stored polynomial's value at z, in extended precision: apply_poly from its first non-zero
    // coefficient (0 for no coefficient at all).
    Complex value_at(Complex z) const;

    // Arithmetic on one polynomial.
    void normalize(Polynomial* p);
    static Complex apply_poly(const Polynomial* p, Complex z);
    int divide(Polynomial* p, Complex z, Complex* remainder);
    bool solve_lin(const Polynomial* p, Complex* root);
    template <typename T>
    static T abs_d(T x) {
        return x < 0 ? -x : x;
    }

    // The chain of monic derivatives; returns the index of its last row.
    int create_deriv_list(Polynomial source, Polynomial** rows_out);
    void destroy_deriv_list(Polynomial* rows, int row_count);

    // Root finding.
    bool try_root(Polynomial* p, Complex* z, bool polish, long double tol);
    bool search_root(const Polynomial* p, Complex* root, long double tol);
    bool climb_root(Polynomial* chain, Complex* root, int start_row, int tries, long double tol);
    void reverse_factor(const Polynomial* source, Polynomial* root_row, long double tol);
    void sort_roots(Polynomial* p);

    Polynomial* derivs;                    // the chain of the solve in progress; scratch of one poly_solve call
    Polynomial poly;                       // the polynomial as the caller gave it; no solve changes it
    const Interrupt* interrupt = nullptr;  // the stop requests of the solve in progress, if any
};

// The bytes of the derivative chain that a solve holds while it runs, for a polynomial of `degree` (after its
// exact-zero leading coefficients, which the chain does not store): 32 d (d + 3), so about 32 d^2 (degree
// 8000: 2 GB); 0 for the empty polynomial.
std::uint64_t chain_bytes(int degree);

// Chains from this size on are compared with the memory available before anything of them is allocated
// (reading what is available costs some microseconds, as much as solving a small row).
constexpr std::uint64_t kCheckedChainBytes = std::uint64_t{64} << 20;

// A chain more than the memory available, or whose allocation failed: a std::bad_alloc (MemoryError in
// Python) whose message names the degree and the bytes needed.
class ChainTooLarge : public std::bad_alloc {
public:
    // `available` 0: the allocation itself failed.
    ChainTooLarge(int degree, std::uint64_t bytes, std::uint64_t available);
    const char* what() const noexcept override { return message_; }

private:
    char message_[192];  // no allocation: this is thrown when memory is short
};

// The one tolerance of a solve: 1 divided by 10 fifteen times, each quotient rounded to extended precision.
long double solve_tolerance();

// The squared modulus re*re + im*im, re*re formed first.
inline long double norm_sq(Complex z) {
    return z.real() * z.real() + z.imag() * z.imag();
}

// The rows have real coefficients, so a root found with an imaginary part above the tolerance has its
// conjugate as a root too, and the solve tries it at once. A NaN imaginary part brings none.
inline bool brings_conjugate(Complex root, long double tol) {
    return PolySolver::abs_d(root.imag()) > tol;
}

// The comparisons of the search and the root test that would take powl or cabsl on every step. Each returns
// exactly what its straightforward form (in its comment) returns, NaN and infinity included; a cheap estimate
// decides wherever it is clearly on one side, and the straightforward form runs everywhere else.

// Whether f0_sq <= r * r, the search's acceptance, with r = powl(cabsl(x0), n - 1) * n * tol raised to
// tol / n when below it. n >= 2.
bool within_search_radius(Complex x0, long double f0_sq, int n, long double tol);
// Whether the root test rejects: residual > (tol * tol) * B for B = n^2 (|z|^2 + 1)^(n-1) by powl, rounded to a
// double; where B overflowed, the extended bound before rounding, and where that overflowed too, whether the
// residual is infinite. n >= 1.
bool root_test_rejects(long double residual, Complex z, int n, long double tol);
// Whether (double)cabsl(a) < (double)cabsl(b), the stagnation count's comparison.
bool modulus_below(Complex a, Complex b);
// s^k (k >= 0) by binary powering, into *power; true when that is within 2^-33 of s^k (no overflow or
// underflow on the way), false otherwise, as for a NaN, infinite or zero s with k >= 1.
bool estimate_power(long double s, int k, long double* power);
