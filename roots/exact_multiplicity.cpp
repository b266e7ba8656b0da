#include "exact_multiplicity.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include <flint.h>
#include <fmpz.h>
#include <fmpz_poly.h>
#include <fmpz_poly_factor.h>

namespace roots {

namespace {

// The scaled integers have up to this many bits: their size (and the gcds' work) stays bounded per row.
// Coefficients whose exponents are further apart are left to the numerical result.
constexpr int kMaxExponentSpread = 2048;

// The polynomial and its factorisation, released whatever way the decomposition ends; FLINT's
// thread-local caches of small integers released too, so threads that end leave nothing behind.
struct FlintScratch {
    fmpz_poly_t p;
    fmpz_poly_factor_t factors;
    fmpz_t value, back;
    FlintScratch() {
        fmpz_poly_init(p);
        fmpz_poly_factor_init(factors);
        fmpz_init(value);
        fmpz_init(back);
    }
    ~FlintScratch() {
        fmpz_clear(back);
        fmpz_clear(value);
        fmpz_poly_factor_clear(factors);
        fmpz_poly_clear(p);
        flint_cleanup();
    }
};

// The integer as a double, when it is one exactly.
bool exact_double(const fmpz_t x, fmpz_t scratch, double& out) {
    if (fmpz_bits(x) > 1023) return false;
    out = fmpz_get_d(x);
    fmpz_set_d(scratch, out);
    return fmpz_equal(scratch, x) != 0;
}

}  // namespace

bool square_free_factors(const double* c, int n, SquareFreeFactors& factors) {
    // c[k] = m_k 2^(e_k) with an integer m_k of at most 53 bits; every coefficient times 2^-(min e_k) is an
    // integer.
    int low = INT_MAX, high = INT_MIN;
    for (int k = 0; k <= n; ++k) {
        if (c[k] == 0) continue;
        int e;
        std::frexp(c[k], &e);
        low = std::min(low, e - 53);
        high = std::max(high, e);
    }
    if (high - low > kMaxExponentSpread) return false;
    FlintScratch s;
    fmpz_poly_fit_length(s.p, n + 1);
    for (int k = 0; k <= n; ++k) {
        if (c[k] == 0) {
            fmpz_zero(s.value);
        } else {
            int e;
            const double mantissa = std::ldexp(std::frexp(c[k], &e), 53);  // an integer, exactly
            fmpz_set_d(s.value, mantissa);
            fmpz_mul_2exp(s.value, s.value, static_cast<unsigned long>(e - 53 - low));
        }
        fmpz_poly_set_coeff_fmpz(s.p, n - k, s.value);
    }
    fmpz_poly_factor_squarefree(s.factors, s.p);
    bool multiple = false;
    for (slong i = 0; i < s.factors->num; ++i) multiple = multiple || s.factors->exp[i] > 1;
    if (!multiple) return false;
    factors.coefficients.clear();
    factors.factor.clear();
    for (slong i = 0; i < s.factors->num; ++i) {
        const fmpz_poly_struct* f = s.factors->p + i;
        const int degree = static_cast<int>(fmpz_poly_degree(f));
        factors.factor.push_back(
            {static_cast<int>(factors.coefficients.size()), degree, static_cast<int>(s.factors->exp[i])});
        for (int k = degree; k >= 0; --k) {
            double value;
            if (!exact_double(f->coeffs + k, s.back, value)) return false;
            factors.coefficients.push_back(value);
        }
    }
    return true;
}

}  // namespace roots
