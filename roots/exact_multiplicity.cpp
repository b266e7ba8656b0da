#include "exact_multiplicity.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include <flint.h>
#include <fmpz.h>
#include <fmpz_poly.h>
#include <fmpz_poly_factor.h>
#include <nmod_poly.h>
#include <ulong_extras.h>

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

// Whether p is proven square-free by its image modulo one word-sized prime q: where q divides neither the
// leading coefficient nor the degree, the image of gcd(p, p') over the integers divides the gcd of the
// images and keeps its degree, so a constant gcd modulo q proves the integer gcd constant. Most rows whose
// discs overlap are square-free, and this costs a fraction of the exact decomposition.
bool square_free_modulo_prime(const fmpz_poly_t p) {
    static const mp_limb_t q = n_nextprime(UWORD(1) << 62, 1);
    const slong n = fmpz_poly_degree(p);
    if (fmpz_fdiv_ui(fmpz_poly_lead(p), q) == 0 || static_cast<mp_limb_t>(n) % q == 0) return false;
    nmod_poly_t image, derivative, gcd;
    nmod_poly_init(image, q);
    nmod_poly_init(derivative, q);
    nmod_poly_init(gcd, q);
    fmpz_poly_get_nmod_poly(image, p);
    nmod_poly_derivative(derivative, image);
    nmod_poly_gcd(gcd, image, derivative);
    const bool coprime = nmod_poly_degree(gcd) == 0;
    nmod_poly_clear(gcd);
    nmod_poly_clear(derivative);
    nmod_poly_clear(image);
    return coprime;
}

// c = m 2^e with an odd integer m of at most 53 bits (c non-zero and finite).
void odd_mantissa(double c, double& m, int& e) {
    m = std::ldexp(std::frexp(c, &e), 53);  // an integer, exactly
    e -= 53;
    while (std::fmod(m, 2) == 0) {
        m /= 2;
        ++e;
    }
}

}  // namespace

bool square_free_factors(const double* c, int n, SquareFreeFactors& factors) {
    // c[k] = m_k 2^(e_k) with an odd integer m_k; every coefficient times 2^-(min e_k) is an integer, and
    // small ones stay small (FLINT keeps integers below 2^62 without allocating).
    int low = INT_MAX, high = INT_MIN;
    for (int k = 0; k <= n; ++k) {
        if (c[k] == 0) continue;
        double m;
        int e, top;
        odd_mantissa(c[k], m, e);
        std::frexp(c[k], &top);
        low = std::min(low, e);
        high = std::max(high, top);
    }
    if (high - low > kMaxExponentSpread) return false;
    FlintScratch s;
    fmpz_poly_fit_length(s.p, n + 1);
    for (int k = 0; k <= n; ++k) {
        if (c[k] == 0) {
            fmpz_zero(s.value);
        } else {
            double m;
            int e;
            odd_mantissa(c[k], m, e);
            fmpz_set_d(s.value, m);
            fmpz_mul_2exp(s.value, s.value, static_cast<unsigned long>(e - low));
        }
        fmpz_poly_set_coeff_fmpz(s.p, n - k, s.value);
    }
    if (square_free_modulo_prime(s.p)) return false;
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
