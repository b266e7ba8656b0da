#include "adaptive.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <acb_poly.h>
#include <flint.h>

namespace roots {

namespace {

// Four units in the last place of double, relative to the value.
constexpr double kTarget = 4 * 0x1p-52;

// The first and the largest working precision, in bits.
constexpr slong kFirstPrecision = 128;
constexpr slong kLastPrecision = 1 << 14;

// The cost of one Durand-Kerner step: about n^2 complex products, each growing as prec^1.6, in units of a
// 64-bit product; 2^18 units take about 10 ms here.
double step_cost(int n, slong prec) {
    return static_cast<double>(n) * n * std::pow(static_cast<double>(prec) / 64, 1.6);
}

// Steps per call of acb_poly_find_roots (each call ends with the inclusion test): as many as keep a call
// within about 10 ms, at most 8; none (the precision is not tried) where a single step would take longer.
// Near a cluster the steps converge only linearly until the precision resolves it, so a precision gets
// prec / 2 steps before it doubles.
slong steps_per_call(int n, slong prec) {
    return static_cast<slong>(std::min(8.0, std::floor(0x1p18 / step_cost(n, prec))));
}

// What one row may spend in all (about 0.3 s): a row that does not isolate (a multiple root that the exact
// decomposition could not reach) gives up after that.
constexpr double kRowBudget = 0x1p23;

// Arb's vectors and polynomial, released whatever way the refinement ends (a stop request throws), with
// FLINT's thread-local caches.
struct ArbScratch {
    acb_poly_t p;
    acb_ptr start, found;
    slong n;
    explicit ArbScratch(slong degree) : n(degree) {
        acb_poly_init(p);
        start = _acb_vec_init(n);
        found = _acb_vec_init(n);
    }
    ~ArbScratch() {
        _acb_vec_clear(found, n);
        _acb_vec_clear(start, n);
        acb_poly_clear(p);
        flint_cleanup();
    }
};

// An upper bound, as a double rounded up, of the distance from `value` to every point of the ball.
double distance_bound(const acb_t ball, std::complex<double> value) {
    acb_t d;
    arf_t u;
    acb_init(d);
    arf_init(u);
    acb_set_d_d(d, value.real(), value.imag());
    // Enough bits to keep the ball's own accuracy; an exact ball reports ARF_PREC_EXACT (the largest slong),
    // and any precision gives a rigorous bound, so that is capped at the tier's last precision.
    const slong accuracy = std::min<slong>(std::max<slong>(acb_rel_accuracy_bits(ball), 0), kLastPrecision);
    acb_sub(d, ball, d, 2 * 64 + accuracy + 64);
    acb_get_abs_ubound_arf(u, d, 64);
    const double bound = arf_get_d(u, ARF_RND_UP);
    arf_clear(u);
    acb_clear(d);
    return bound;
}

}  // namespace

bool wider_than_target(std::complex<double> value, double radius) {
    // Every row passes here: the common case is settled without a square root (|value| >= either part).
    const double part = std::max(std::fabs(value.real()), std::fabs(value.imag()));
    if (radius <= kTarget * part && part >= 0x1p-960 && part <= 0x1p959) return false;
    const double size = std::abs(value);
    return size >= 0x1p-960 && size <= 0x1p960 && !(radius <= kTarget * size);
}

namespace {

// The balls of a complex row, each known to hold exactly one root, rounded to double into `refined`; whether
// every one is within the target.
bool isolated_complex(acb_srcptr found, int n, std::vector<AdaptiveScratch::Refined>& refined) {
    for (int k = 0; k < n; ++k) {
        const std::complex<double> v{arf_get_d(arb_midref(acb_realref(found + k)), ARF_RND_NEAR),
                                     arf_get_d(arb_midref(acb_imagref(found + k)), ARF_RND_NEAR)};
        refined[k] = {v, distance_bound(found + k, v)};
        if (wider_than_target(v, refined[k].radius) || !(std::abs(v) >= 0x1p-960 && std::abs(v) <= 0x1p960))
            return false;
    }
    return true;
}

}  // namespace

bool refine_adaptively(const double* c, int n, const long double* re, const long double* im,
                       std::complex<double>* values, double* radii, AdaptiveScratch& scratch,
                       const Interrupt* interrupt, const double* c_imag) {
    if (steps_per_call(n, kFirstPrecision) < 1) return false;
    ArbScratch s(n);
    acb_poly_fit_length(s.p, n + 1);
    // Exact: doubles are rationals.
    for (int k = 0; k <= n; ++k) acb_set_d_d(s.p->coeffs + (n - k), c[k], c_imag ? c_imag[k] : 0.0);
    _acb_poly_set_length(s.p, n + 1);
    for (int k = 0; k < n; ++k) {
        const double x = static_cast<double>(re[k]), y = static_cast<double>(im[k]);
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        acb_set_d_d(s.start + k, x, y);
    }
    std::vector<AdaptiveScratch::Refined>& refined = scratch.roots;
    double spent = 0;
    for (slong prec = kFirstPrecision; prec <= kLastPrecision && steps_per_call(n, prec) >= 1; prec *= 2) {
        const slong steps = steps_per_call(n, prec);
        for (slong made = 0; made < prec / 2; made += steps) {
            Interrupt::check(interrupt);
            spent += step_cost(n, prec) * steps;
            if (spent > kRowBudget) return false;
            const slong isolated = acb_poly_find_roots(s.found, s.p, s.start, steps, prec);
            for (int k = 0; k < n; ++k) acb_get_mid(s.start + k, s.found + k);
            if (isolated < n) continue;
            // A complex row: each value is its ball's midpoint, with no mirror images to pair.
            if (c_imag) {
                if (!isolated_complex(s.found, n, refined)) continue;
                for (int k = 0; k < n; ++k) {
                    values[k] = refined[k].value;
                    radii[k] = refined[k].radius;
                }
                return true;
            }
            // Every ball holds exactly one root. One that meets its own mirror image and no other ball holds
            // a real root (the mirror of its root is a root in the mirror ball); the others pair up with the
            // ball their mirror image meets.
            bool done = true;
            acb_t mirror;
            acb_init(mirror);
            for (int k = 0; k < n && done; ++k) {
                acb_conj(mirror, s.found + k);
                int partner = -1, meets = 0;
                for (int j = 0; j < n; ++j) {
                    if (acb_overlaps(mirror, s.found + j)) {
                        ++meets;
                        partner = j;
                    }
                }
                const double x = arf_get_d(arb_midref(acb_realref(s.found + k)), ARF_RND_NEAR);
                const double y = arf_get_d(arb_midref(acb_imagref(s.found + k)), ARF_RND_NEAR);
                if (meets == 1 && partner == k) {
                    refined[k].value = {x + 0.0, 0.0};
                } else if (meets == 1 && y > 0) {
                    refined[k].value = {x, y};
                } else if (meets == 1 && y < 0) {
                    const double px = arf_get_d(arb_midref(acb_realref(s.found + partner)), ARF_RND_NEAR);
                    const double py = arf_get_d(arb_midref(acb_imagref(s.found + partner)), ARF_RND_NEAR);
                    refined[k].value = {px, -py};
                } else {
                    done = false;  // not yet told apart from its mirror image
                    break;
                }
                const std::complex<double> v = refined[k].value;
                refined[k].radius = distance_bound(s.found + k, v);
                done = !wider_than_target(v, refined[k].radius) && std::abs(v) >= 0x1p-960 && std::abs(v) <= 0x1p960;
            }
            acb_clear(mirror);
            if (!done) continue;
            // Conjugate pairs: equal radii, the larger of the two.
            for (int k = 0; k < n; ++k) {
                if (refined[k].value.imag() >= 0) continue;
                for (int j = 0; j < n; ++j) {
                    if (refined[j].value == std::conj(refined[k].value)) {
                        refined[j].radius = refined[k].radius = std::max(refined[j].radius, refined[k].radius);
                        break;
                    }
                }
            }
            for (int k = 0; k < n; ++k) {
                values[k] = refined[k].value;
                radii[k] = refined[k].radius;
            }
            return true;
        }
    }
    return false;
}

}  // namespace roots
