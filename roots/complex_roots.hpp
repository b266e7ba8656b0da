// Every root of a polynomial with complex coefficients, each with a certified error radius.
//
// A row whose imaginary parts are all zero is a real row and goes to the real solver (the same bits). For the
// others:
//  - degrees 1 and 2 in closed form with a-priori bounds (complex_closed_forms.hpp) where those certify both
//    roots within the target; otherwise, and for every higher degree:
//  - starting points from the Newton polygon of the moduli |c_k|, as for real rows;
//  - the Aberth-Ehrlich iteration in double complex Horner on the row scaled by a power of two, where the
//    exponents' spread allows it as for real rows (certificate.hpp), else in long double (p where |z| <= 1, the
//    reversed polynomial w^n p(1/w) elsewhere, so no magnitude overflows); after double, a finish of
//    Newton-Aberth corrections from compensated values (complex_evaluation.hpp), as if in twice double's
//    precision, until the corrections stop shrinking;
//  - the inclusion discs |z - z_k| <= n |p(z_k)| / |a_n prod_{j != k} (z_k - z_j)| at the returned doubles
//    z_k, evaluated in Arb's ball arithmetic, so that every rounding is bounded; a connected union of m discs
//    holds exactly m roots, and each of its members is given a radius covering the whole union;
//  - where discs overlap, the exact square-free decomposition over Q(i) (gaussian_square_free.hpp) decides:
//    each factor is solved alone and its roots repeated as often as it divides the row, in both modes;
//  - in the numerical mode a union of m >= 2 discs whose centroid the data cannot tell from an m-fold root (its
//    Taylor coefficients below the m-th within the data tolerance of the coefficients' moduli) is returned as
//    that centroid m times, with a radius covering the union;
//  - roots left wider than 4 units in the last place go on in the adaptive tier (adaptive.hpp).
// No conjugate symmetry: a value is what its disc gives.
#pragma once

#include <complex>
#include <vector>

#include "arithmetic.hpp"
#include "complex_evaluation.hpp"
#include "gaussian_square_free.hpp"
#include "interrupt.hpp"

namespace roots {

// The scratch of a complex row, kept from one row to the next.
struct ComplexRowScratch {
    std::vector<double> real_row, c_re, c_im;  // the real parts of a real row; the parts of a complex one
    std::vector<ComplexL> a, z, taylor;        // the coefficients widened; the approximations; a Taylor shift
    std::vector<long double> moduli, re, im, taylor_moduli;
    std::vector<long double> disc;  // the radius of the inclusion disc around each approximation z
    std::vector<double> logs;
    std::vector<int> hull, component;
    std::vector<ComplexL> start;
    std::vector<unsigned char> done;
    std::vector<std::complex<double>> centre;
    std::vector<double> radius;
    std::vector<std::complex<double>> centre_values;  // the returned values and radii before ordering
    std::vector<double> value_radii;
    std::vector<int> order;
    GaussianFactors factors;  // the square-free factors of a row with a multiple root
    // The double phase and the finish: the row scaled into double, the approximations rounded to double (the
    // Aberth sums), the size of each approximation's last correction in the finish.
    std::vector<double> scaled_re, scaled_im, scaled_moduli, re_d, im_d;
    std::vector<long double> last_step;
    void reserve(int n) {
        const size_t size = static_cast<size_t>(n) + 1;
        if (a.size() >= size) return;
        for (auto* v : {&real_row, &c_re, &c_im, &logs, &radius, &value_radii}) v->resize(size);
        for (auto* v : {&a, &z, &taylor, &start}) v->resize(size);
        for (auto* v : {&moduli, &re, &im, &taylor_moduli, &disc, &last_step}) v->resize(size);
        for (auto* v : {&scaled_re, &scaled_im, &scaled_moduli, &re_d, &im_d}) v->resize(size);
        component.resize(size);
        done.resize(size);
        centre.resize(size);
        centre_values.resize(size);
        order.resize(size);
        hull.reserve(size);
    }
};

// The double phase's row: s.c_re, s.c_im times a power of two into s.scaled_*, where the spread of their
// exponents allows it (certificate.hpp); false, having written nothing, where it does not.
bool scale_into_double(ComplexRowScratch& s, int n);

// The compensated finish on the approximations s.z of the row that scale_into_double scaled; s.last_step
// holds the size of each one's last step before it (HUGE_VALL where none is known).
void finish_compensated(ComplexRowScratch& s, int n, const Interrupt* interrupt);

}  // namespace roots

#include "all_roots.hpp"

// As all_roots in all_roots.hpp, for complex coefficients; the rules for real rows (conjugate pairs, +0.0 for
// proven real roots) hold only for rows whose imaginary parts are all zero, which are solved as real rows.
int all_roots(const std::complex<double>* coefficients, int count, std::complex<double>* roots, double* radii,
              RootsWorkspace& workspace, const Interrupt* interrupt = nullptr, const RootOptions& options = {});
