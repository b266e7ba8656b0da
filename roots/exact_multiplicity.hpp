// Proven multiplicities. The given doubles are exact rationals, integers once scaled by one power of two, so
// the square-free decomposition p = c f_1 f_2^2 ... f_r^r of that integer polynomial (repeated gcds with the
// derivative in exact integer arithmetic, FLINT's fmpz_poly_factor_squarefree) tells exactly which roots
// are multiple and how often: the roots of f_m are the m-fold roots of p. Used only where the certified
// discs of a row overlap, since isolated discs already prove every root simple.
#pragma once

#include <vector>

namespace roots {

// The square-free factors of one polynomial: factor i has its degree + 1 coefficients (highest power first,
// exact doubles) at coefficients[factor[i].start].
struct SquareFreeFactors {
    struct Factor {
        int start, degree, multiplicity;
    };
    std::vector<double> coefficients;
    std::vector<Factor> factor;
    int count() const { return static_cast<int>(factor.size()); }
};

// The square-free decomposition of sum_k c[k] x^(n - k) (c[0] and c[n] non-zero and finite) into `factors`.
// Returns true when the polynomial has a multiple root and every factor's coefficients are doubles exactly;
// false, with `factors` unspecified, when it is square-free, when its coefficients' exponents are too far
// apart for an exact integer polynomial of bounded size, or when a factor has a coefficient that is not a
// double. Thread-safe: FLINT's caches of the calling thread are released before it returns.
bool square_free_factors(const double* c, int n, SquareFreeFactors& factors);

}  // namespace roots
