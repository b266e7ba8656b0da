// Every root of a real polynomial, each with a certified error radius, in x86-64 extended precision.
//
// The method, in a few lines:
//  - Exact-zero leading coefficients are dropped; exact-zero trailing coefficients are exact zero roots.
//  - Degree 1 and 2 start from closed forms. Higher degrees run the Aberth-Ehrlich iteration, all roots at
//    once at O(n^2) per sweep, from starting points on circles given by the Newton polygon of the coefficient
//    moduli: first in double (when the coefficients allow it), then in long double.
//  - p'/p is evaluated on p where |z| <= 1 and on the reversed polynomial w^n p(1/w) elsewhere, so neither
//    10^-300..10^300 coefficients nor degree 1000 overflow. A root stops when its Newton correction is below
//    what the precision resolves or its residual is within the rounding error bound of the evaluation.
//  - Up to degree 64, where the double phase leaves the roots well apart, each approximation is polished by
//    Newton's method with compensated evaluations in double into a Newton-Kantorovich ball of at most 2^-52 of
//    the value's larger part (its rounding included); n disjoint balls hold one root each, and the row is
//    done. Elsewhere:
//  - The approximations are finished with compensated Horner (error-free transformations in long double),
//    which evaluates as if in twice the working precision: well-conditioned roots come out correctly rounded
//    to double. Where plain Horner cannot resolve p', it is evaluated compensated too.
//  - The returned values are made conjugate-symmetric after certification (pairs averaged, near-real ones
//    put on the real axis where their discs prove them real).
//  - Certification: with all approximations z_k as centres, the discs |z - z_k| <= n |p(z_k)| /
//    |a_n prod_{j != k} (z_k - z_j)| (Weierstrass/Gerschgorin), their numerators bounded from above with
//    the rounding errors of the evaluation and their denominators from below, contain all roots; a connected
//    union of m discs holds exactly m roots. A returned radius covers its disc, the rounding of the centre
//    to double, and, where discs overlap, the whole union.
//  - A union of m discs that double data cannot tell from an m-fold root (every derivative below the
//    (m-1)-th vanishes within the coefficients' rounding errors at the root of the (m-1)-th derivative found
//    inside the union) is returned as that one value m times.
//  - Every loop has a fixed cap; an approximation that has not converged by then is still returned, with the
//    radius its disc honestly gives.
// Thread-safe (no global mutable state) and deterministic: the result depends on the coefficients only.
#pragma once

#include <complex>
#include <memory>

#include "interrupt.hpp"

namespace roots {
struct Workspace;
struct PreciseWorkspace;
}  // namespace roots

// Scratch of the all-roots solver, reused from one polynomial to the next: after the first polynomial of the
// highest degree, a solve allocates nothing. One per thread.
// How clusters come back. Numerical (the default): a cluster that data known only to within data_tolerance
// (relative, in every coefficient) cannot tell from one m-fold root is returned as that root m times, with
// a radius covering the split roots; the default, two roundings of double, suits data rounded once. Exact:
// the roots of the given doubles themselves, merging only what their exact square-free decomposition
// proves multiple; every other cluster goes on at higher precision until its roots are told apart.
// `threads`: how many threads one row of degree roots::kParallelDegree or more may share its sweeps and its
// certificate over (started and joined within the call); the results do not depend on it.
struct RootOptions {
    bool exact = false;
    double data_tolerance = 0x1p-52;
    int threads = 1;
    // The double phase's cap on sweeps: with starting points from the Newton polygon it needs a few dozen even
    // at degree 1000; a row that reaches it goes on in long double. Tests lower it to reach that switch.
    int double_sweeps = 100;
    // Rows of degree 5 to roots::kRootByRootDegree (64) whose roots the double phase left well apart are settled
    // root by root, each by its Newton ball (closed_forms.hpp); tests turn that off to reach the row's
    // certificate with such rows.
    bool root_by_root = true;
};

class RootsWorkspace {
public:
    RootsWorkspace();
    ~RootsWorkspace();
    RootsWorkspace(RootsWorkspace&&) noexcept;
    RootsWorkspace& operator=(RootsWorkspace&&) noexcept;
    roots::Workspace& get() { return *impl_; }
    roots::PreciseWorkspace& precise() { return *precise_; }

private:
    std::unique_ptr<roots::Workspace> impl_;
    std::unique_ptr<roots::PreciseWorkspace> precise_;  // the tiers beyond extended precision
};

// The roots of sum_k coefficients[k] x^(count - 1 - k) (highest power first; exact-zero leading entries do
// not count). Writes `degree` roots and radii, degree = count - 1 - (number of leading zeros) (0 when every
// coefficient is zero), and returns the degree. roots and radii must hold count - 1 entries; radii may be null
// when only the roots are wanted (nothing is written there; the radii are still computed, since the discs
// decide which values are one multiple root, which are real and which pair up, and the returned radii decide
// which roots go on at higher precision).
//
// Every coefficient must be finite (a non-finite one gives NaN roots and infinite radii). For each k the disc
// |z - roots[k]| <= radii[k] holds a root of the polynomial with exactly these double coefficients, and the
// union of the discs holds all of them. A radius is infinite only where a root lies beyond the range of
// double. Non-real roots come in exact conjugate pairs; a root whose disc proves it real has imaginary part
// +0.0 (so does an m-fold root resolved on a real axis point, whatever the split roots in its disc). Output order: by
// real part, then by imaginary part, ascending. May throw std::bad_alloc when the workspace grows. With an `interrupt`,
// asks it every sweep (and every few dozen roots of a long sweep) and throws Interrupt::Interrupted when told to stop;
// the workspace stays usable.
int all_roots(const double* coefficients, int count, std::complex<double>* roots, double* radii,
              RootsWorkspace& workspace, const Interrupt* interrupt = nullptr, const RootOptions& options = {});
