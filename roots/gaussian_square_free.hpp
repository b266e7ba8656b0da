// Proven multiplicities of complex rows. The given doubles are Gaussian rationals (dyadic real and imaginary
// parts), so the square-free decomposition p = c f_1 f_2^2 ... f_r^r over Q(i) tells exactly which roots are
// multiple: the roots of f_m are the m-fold roots of p.
//
// Q(i)[x] is a Euclidean ring, so the decomposition is Yun's algorithm (gcds with the derivative, exact
// divisions) run on polynomials over Q(i), each held as its real and imaginary parts in FLINT's rational
// polynomials (fmpq_poly): every product, sum and scalar multiple is FLINT's exact arithmetic, and the inverse
// of a leading coefficient a + bi is (a - bi) / (a^2 + b^2). The gcds use monic remainders; their coefficients
// are quotients of subresultants, so their sizes stay polynomial in the degree and the coefficients' sizes.
// The bounds below keep a decomposition within a few milliseconds.
#pragma once

#include <complex>
#include <vector>

#include "interrupt.hpp"

namespace roots {

// The square-free factors of a complex row: factor i has its degree + 1 coefficients (highest power first,
// monic, exact doubles) at coefficients[factor[i].start].
struct GaussianFactors {
    struct Factor {
        int start, degree, multiplicity;
    };
    std::vector<std::complex<double>> coefficients;
    std::vector<Factor> factor;
    int count() const { return static_cast<int>(factor.size()); }
};

// The square-free decomposition of sum_k (re[k] + i im[k]) x^(n - k) (finite, leading and constant
// coefficients non-zero) into `factors`. True when the polynomial has a multiple root and every factor's
// coefficients are doubles exactly; false, with `factors` unspecified, when it is square-free, when its degree
// or the spread of its coefficients' exponents is beyond the bounds, or when a factor's coefficient is not a
// double. Asks `interrupt` between the steps. FLINT's caches of the calling thread are released.
bool gaussian_square_free_factors(const double* re, const double* im, int n, GaussianFactors& factors,
                                  const Interrupt* interrupt);

}  // namespace roots
