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

// The cost of one pass over the n roots (an evaluation of the polynomial at each, or the n^2 differences of
// a Durand-Kerner step): about n^2 complex products, each growing as prec^1.6, in units of a 64-bit product;
// 2^18 units take about 10 ms here.
double pass_cost(int n, slong prec) {
    return static_cast<double>(n) * n * std::pow(static_cast<double>(prec) / 64, 1.6);
}

// A precision is tried only where one pass stays within about 40 ms (degree 580 at 128 bits): an inclusion
// test is two passes and a step on every root two, and the row's budget below holds a few of them. A stop
// request is asked before each root's evaluation, so it is seen within microseconds whatever the degree.
bool affordable(int n, slong prec) {
    return pass_cost(n, prec) <= 0x1p20;
}

// What one row may spend in all (about 0.3 s): a row that does not isolate (a multiple root that the exact
// decomposition could not reach) gives up after that.
constexpr double kRowBudget = 0x1p23;

// Durand-Kerner steps between two inclusion tests, at most. Near a cluster the steps converge only linearly
// until the precision resolves it, so a precision gets up to prec / 2 steps before it doubles; it doubles
// sooner once an inclusion test finds the widest unsettled ball not shrunk to kShrink of the last test's:
// the approximations are as good as this precision makes them.
constexpr int kStepsPerTest = 8;
constexpr double kShrink = 0.25;
// A correction this small (relative), and shrinking faster than linearly, ends the steps: near a simple root
// the next is its square, and the inclusion radii, about n times the next correction, need only 2^-50.
constexpr double kSmallCorrection = 0x1p-40;

// Arb's vectors and polynomials, released whatever way the refinement ends (a stop request throws), with
// FLINT's thread-local caches.
struct ArbScratch {
    acb_poly_t p, derivative;
    acb_ptr z, ball, correction;
    acb_t t, u, power;
    arf_t bound, low;
    slong n;
    std::vector<AdaptiveScratch::Box>& box;
    // The exponents of the non-zero terms of p and of its derivative, highest first.
    std::vector<int>& terms;
    std::vector<int>& derivative_terms;
    // The held clusters' discs as balls (boxes around them, which hold them) and their boxes in doubles;
    // `cluster_of` is null where nothing is held.
    acb_ptr held_ball = nullptr;
    slong held_count = 0;
    std::vector<AdaptiveScratch::Box>& held_box;
    const int* cluster_of = nullptr;
    ArbScratch(slong degree, AdaptiveScratch& scratch, bool held_clusters)
        : n(degree),
          box(scratch.boxes),
          terms(scratch.terms),
          derivative_terms(scratch.derivative_terms),
          held_box(scratch.held_boxes) {
        box.resize(n);
        held_box.clear();
        if (held_clusters) {
            cluster_of = scratch.cluster_of.data();
            held_count = static_cast<slong>(scratch.held.size());
            held_ball = _acb_vec_init(held_count);
            for (slong i = 0; i < held_count; ++i) {
                const AdaptiveScratch::HeldDisc& d = scratch.held[i];
                acb_set_d_d(held_ball + i, d.centre.real(), d.centre.imag());
                mag_set_d(arb_radref(acb_realref(held_ball + i)), d.radius);
                mag_set_d(arb_radref(acb_imagref(held_ball + i)), d.radius);
                held_box.push_back({d.centre.real(), d.centre.imag(), d.radius, d.radius});
            }
        }
        acb_poly_init(p);
        acb_poly_init(derivative);
        z = _acb_vec_init(n);
        ball = _acb_vec_init(n);
        correction = _acb_vec_init(n);
        acb_init(t);
        acb_init(u);
        acb_init(power);
        arf_init(bound);
        arf_init(low);
    }
    bool held(int k) const { return cluster_of && cluster_of[k] >= 0; }
    // Whether a ball (with its box in doubles) may meet a held disc.
    bool meets_held(const acb_t b, const AdaptiveScratch::Box& b_box) const {
        for (slong i = 0; i < held_count; ++i)
            if (!b_box.apart(held_box[i]) && acb_overlaps(b, held_ball + i)) return true;
        return false;
    }
    ~ArbScratch() {
        arf_clear(low);
        arf_clear(bound);
        acb_clear(power);
        acb_clear(u);
        acb_clear(t);
        _acb_vec_clear(correction, n);
        _acb_vec_clear(ball, n);
        _acb_vec_clear(z, n);
        acb_poly_clear(derivative);
        acb_poly_clear(p);
        if (held_ball) _acb_vec_clear(held_ball, held_count);
        flint_cleanup();
    }
};

// A long double as an exact real ball: its 64 bits are the sum of two doubles.
void set_exact(arb_t x, long double value, arb_t scratch) {
    const double high = static_cast<double>(value);
    arb_set_d(x, high);
    arb_set_d(scratch, static_cast<double>(value - high));
    arb_add(x, x, scratch, ARF_PREC_EXACT);
}

// The non-zero terms' exponents of a polynomial of degree n, highest first.
void nonzero_terms(const acb_poly_t p, slong n, std::vector<int>& terms) {
    terms.clear();
    for (slong k = n; k >= 0; --k)
        if (!acb_is_zero(p->coeffs + k)) terms.push_back(static_cast<int>(k));
}

// y = p(z) by Horner's rule over the non-zero terms only, a run of zero coefficients taken as one power of z:
// sparse rows (Mignotte's, x^n - 1 and its powers) cost a few products instead of n.
void evaluate(acb_t y, const acb_poly_t p, const std::vector<int>& terms, const acb_t z, acb_t power, slong prec) {
    acb_set(y, p->coeffs + terms[0]);
    const int count = static_cast<int>(terms.size());
    for (int i = 1; i <= count; ++i) {
        const int gap = terms[i - 1] - (i < count ? terms[i] : 0);
        if (gap == 1) {
            acb_mul(y, y, z, prec);
        } else if (gap > 1) {
            acb_pow_ui(power, z, static_cast<ulong>(gap), prec);
            acb_mul(y, y, power, prec);
        }
        if (i < count) acb_add(y, y, p->coeffs + terms[i], prec);
    }
}

// A ball around the point z that holds a root of p: the disc of radius n |p(z)| / |p'(z)| does (p'/p is the sum
// of the n terms 1 / (z - root)), with |p(z)| bounded above and |p'(z)| below.
void root_inclusion(acb_t ball, const acb_t z, ArbScratch& s, slong prec) {
    evaluate(s.t, s.p, s.terms, z, s.power, prec);
    evaluate(s.u, s.derivative, s.derivative_terms, z, s.power, prec);
    acb_get_abs_ubound_arf(s.bound, s.t, MAG_BITS);
    acb_get_abs_lbound_arf(s.low, s.u, MAG_BITS);
    arf_div(s.bound, s.bound, s.low, MAG_BITS, ARF_RND_UP);
    arf_mul_ui(s.bound, s.bound, static_cast<ulong>(s.n), MAG_BITS, ARF_RND_UP);
    if (arf_is_nan(s.bound)) arf_pos_inf(s.bound);
    acb_set(ball, z);
    arb_add_error_arf(acb_realref(ball), s.bound);
    arb_add_error_arf(acb_imagref(ball), s.bound);
}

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

// Whether a ball's rounding to double is as good as it gets: each part of the ball lies within one rounding
// cell of double (its value is the root's rounding), or is narrower than 2^-100 of the root's modulus (a root
// on or next to a cell's edge), or holds zero. Approximations only as good as extended precision go on, so
// the returned radii are about those of the rounding alone.
bool rounds_well(const acb_t ball, double size, arf_t bound) {
    for (const arb_struct* part : {acb_realref(ball), acb_imagref(ball)}) {
        // A part that holds zero: a real root's imaginary part, which its mirror image decides.
        if (mag_get_d(arb_radref(part)) <= 0x1p-100 * size || arb_contains_zero(part)) continue;
        arb_get_lbound_arf(bound, part, 2 * 64);
        const double low = arf_get_d(bound, ARF_RND_NEAR);
        arb_get_ubound_arf(bound, part, 2 * 64);
        if (low != arf_get_d(bound, ARF_RND_NEAR)) return false;
    }
    return true;
}

// Inclusion balls around the approximations (each holds a root; disjoint ones hold one each), and which
// roots are settled: isolated (from the other balls and the held discs), with a rounding to double within
// the target that rounds_well. The rest are `active`; held roots never are. A ball is recomputed only for an
// approximation that moved (the active ones): the others still hold their roots. Returns the number of active roots,
// and in `widest` the largest distance bound of their balls relative to the ball's centre.
int include(ArbScratch& s, int n, slong prec, std::vector<unsigned char>& active, double& widest,
            const Interrupt* interrupt) {
    for (int k = 0; k < n; ++k) {
        if (!active[k]) continue;
        Interrupt::check(interrupt);
        root_inclusion(s.ball + k, s.z + k, s, prec);
    }
    // Each ball's box in doubles (centre rounded, half-widths rounded up), to tell most pairs apart without
    // Arb's exact comparison.
    std::vector<AdaptiveScratch::Box>& box = s.box;
    arf_t w;
    arf_init(w);
    for (int k = 0; k < n; ++k) {
        const acb_struct* b = s.ball + k;
        box[k].x = arf_get_d(arb_midref(acb_realref(b)), ARF_RND_NEAR);
        box[k].y = arf_get_d(arb_midref(acb_imagref(b)), ARF_RND_NEAR);
        arf_set_mag(w, arb_radref(acb_realref(b)));
        box[k].rx = arf_get_d(w, ARF_RND_UP);
        arf_set_mag(w, arb_radref(acb_imagref(b)));
        box[k].ry = arf_get_d(w, ARF_RND_UP);
    }
    arf_clear(w);
    int count = 0;
    widest = 0;
    for (int k = 0; k < n; ++k) {
        if (s.held(k)) continue;
        bool settled = acb_is_finite(s.ball + k) && !s.meets_held(s.ball + k, box[k]);
        for (int j = 0; j < n && settled; ++j)
            settled = j == k || s.held(j) || box[k].apart(box[j]) || !acb_overlaps(s.ball + k, s.ball + j);
        const double x = arf_get_d(arb_midref(acb_realref(s.ball + k)), ARF_RND_NEAR);
        const double y = arf_get_d(arb_midref(acb_imagref(s.ball + k)), ARF_RND_NEAR);
        const double distance = distance_bound(s.ball + k, {x, y});
        settled = settled && !wider_than_target({x, y}, distance) &&
                  rounds_well(s.ball + k, std::abs(std::complex<double>(x, y)), s.bound);
        active[k] = !settled;
        count += !settled;
        if (!settled)
            widest =
                std::max(widest, std::isnan(distance) ? HUGE_VAL : distance / std::abs(std::complex<double>(x, y)));
    }
    return count;
}

// Up to kStepsPerTest Durand-Kerner steps on the active roots, the others held where they are:
// z_k -= p(z_k) / (lead prod_(j != k) (z_k - z_j)). Held roots are close to theirs, so an active one still
// converges to a root, and a step costs a pass only in the proportion of active roots. Midpoints only: the
// inclusion test alone is rigorous. Ends early once the corrections are small and shrink faster than
// linearly (`previous`: the largest relative correction of the step before, kept from one call to the next).
void durand_kerner_steps(ArbScratch& s, int n, slong prec, const std::vector<unsigned char>& active,
                         const Interrupt* interrupt, double& previous, double& spent, int& made) {
    const acb_srcptr lead = s.p->coeffs + n;
    for (int step = 0; step < kStepsPerTest; ++step) {
        Interrupt::check(interrupt);
        double largest = 0;  // the largest correction, relative to its root
        int moved = 0;
        for (int k = 0; k < n; ++k) {
            if (!active[k]) continue;
            Interrupt::check(interrupt);
            ++moved;
            evaluate(s.t, s.p, s.terms, s.z + k, s.power, prec);
            acb_set(s.u, lead);
            for (int j = 0; j < n; ++j) {
                if (j == k) continue;
                acb_sub(s.correction + k, s.z + k, s.z + j, prec);
                acb_mul(s.u, s.u, s.correction + k, prec);
            }
            acb_get_mid(s.u, s.u);
            if (acb_is_zero(s.u)) {
                // Coinciding approximations: one of them moves off by a relative 2^-(prec / 4).
                acb_mul_2exp_si(s.correction + k, s.z + k, -prec / 4);
                acb_mul_onei(s.correction + k, s.correction + k);
                if (acb_is_zero(s.correction + k)) acb_set_d(s.correction + k, std::ldexp(1.0, -prec / 4));
            } else {
                acb_get_mid(s.t, s.t);
                acb_div(s.correction + k, s.t, s.u, prec);
                acb_get_mid(s.correction + k, s.correction + k);
            }
            const double size =
                std::abs(std::complex<double>(arf_get_d(arb_midref(acb_realref(s.z + k)), ARF_RND_NEAR),
                                              arf_get_d(arb_midref(acb_imagref(s.z + k)), ARF_RND_NEAR)));
            const double shift =
                std::abs(std::complex<double>(arf_get_d(arb_midref(acb_realref(s.correction + k)), ARF_RND_NEAR),
                                              arf_get_d(arb_midref(acb_imagref(s.correction + k)), ARF_RND_NEAR)));
            largest = std::max(largest, size > 0 ? shift / size : shift);
        }
        for (int k = 0; k < n; ++k) {
            if (!active[k]) continue;
            acb_sub(s.z + k, s.z + k, s.correction + k, prec);
            acb_get_mid(s.z + k, s.z + k);
        }
        spent += 2 * pass_cost(n, prec) * moved / n;
        ++made;
        const bool done = largest <= kSmallCorrection && largest <= previous * previous * 0x1p20;
        previous = largest;
        if (done) return;
    }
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
                       const Interrupt* interrupt, bool held_clusters, const double* c_imag) {
    if (!affordable(n, kFirstPrecision)) return false;
    ArbScratch s(n, scratch, held_clusters);
    // The count below takes the held discs' roots apart: discs that may meet are not taken.
    for (slong i = 0; i < s.held_count; ++i)
        for (slong j = i + 1; j < s.held_count; ++j)
            if (!s.held_box[i].apart(s.held_box[j])) return false;
    acb_poly_fit_length(s.p, n + 1);
    // Exact: doubles are rationals.
    for (int k = 0; k <= n; ++k) acb_set_d_d(s.p->coeffs + (n - k), c[k], c_imag ? c_imag[k] : 0.0);
    _acb_poly_set_length(s.p, n + 1);
    acb_poly_derivative(s.derivative, s.p, ARF_PREC_EXACT);
    nonzero_terms(s.p, n, s.terms);
    nonzero_terms(s.derivative, n - 1, s.derivative_terms);
    for (int k = 0; k < n; ++k) {
        if (!std::isfinite(static_cast<double>(re[k])) || !std::isfinite(static_cast<double>(im[k]))) return false;
        set_exact(acb_realref(s.z + k), re[k], acb_realref(s.t));
        set_exact(acb_imagref(s.z + k), im[k], acb_realref(s.t));
    }
    std::vector<unsigned char>& active = scratch.active;
    auto activate_all = [&] {
        for (int k = 0; k < n; ++k) active[k] = !s.held(k);
    };
    active.resize(n);
    activate_all();
    std::vector<AdaptiveScratch::Refined>& refined = scratch.roots;
    double spent = 0;
    // Every root takes the first steps: extended precision leaves its approximations about 2^-64 from their
    // roots, short of a rounding to double that is the root's own.
    for (slong prec = kFirstPrecision; prec <= kLastPrecision && affordable(n, prec); prec *= 2) {
        double previous_correction = HUGE_VAL, previous_widest = HUGE_VAL;
        for (int made = 0; made < prec / 2;) {
            durand_kerner_steps(s, n, prec, active, interrupt, previous_correction, spent, made);
            spent += 2 * pass_cost(n, prec) * std::count(active.begin(), active.end(), 1) / n;
            if (spent > kRowBudget) return false;
            double widest;
            const int unsettled = include(s, n, prec, active, widest, interrupt);
            if (unsettled > 0) {
                if (!(widest <= kShrink * previous_widest)) break;  // as good as this precision gets
                previous_widest = widest;
                continue;
            }
            // A complex row: each value is its ball's midpoint, with no mirror images to pair.
            if (c_imag) {
                if (!isolated_complex(s.ball, n, refined)) {
                    active.assign(n, 1);
                    continue;
                }
                for (int k = 0; k < n; ++k) {
                    values[k] = refined[k].value;
                    radii[k] = refined[k].radius;
                }
                return true;
            }
            // Every ball holds exactly one root, by counting: each holds at least one (the n |p/p'| disc above),
            // each held disc at least as many as its cluster has members (its union of certified discs, a
            // connected union of k of them holding exactly k roots), and all are disjoint, so the n roots leave
            // none to spare. One that meets its own mirror image and no other ball or held disc holds a real
            // root (the mirror of its root is a root in the mirror ball); the others pair up with the ball their
            // mirror image meets.
            bool done = true;
            acb_t mirror;
            acb_init(mirror);
            for (int k = 0; k < n && done; ++k) {
                if (s.held(k)) continue;
                acb_conj(mirror, s.ball + k);
                const AdaptiveScratch::Box mirror_box{s.box[k].x, -s.box[k].y, s.box[k].rx, s.box[k].ry};
                int partner = -1, meets = s.meets_held(mirror, mirror_box) ? 2 : 0;
                for (int j = 0; j < n; ++j) {
                    if (s.held(j)) continue;
                    if (!mirror_box.apart(s.box[j]) && acb_overlaps(mirror, s.ball + j)) {
                        ++meets;
                        partner = j;
                    }
                }
                const double x = arf_get_d(arb_midref(acb_realref(s.ball + k)), ARF_RND_NEAR);
                const double y = arf_get_d(arb_midref(acb_imagref(s.ball + k)), ARF_RND_NEAR);
                if (meets == 1 && partner == k) {
                    refined[k].value = {x + 0.0, 0.0};
                } else if (meets == 1 && y > 0) {
                    refined[k].value = {x, y};
                } else if (meets == 1 && y < 0) {
                    const double px = arf_get_d(arb_midref(acb_realref(s.ball + partner)), ARF_RND_NEAR);
                    const double py = arf_get_d(arb_midref(acb_imagref(s.ball + partner)), ARF_RND_NEAR);
                    refined[k].value = {px, -py};
                } else {
                    done = false;  // not yet told apart from its mirror image
                    break;
                }
                const std::complex<double> v = refined[k].value;
                refined[k].radius = distance_bound(s.ball + k, v);
                done = !wider_than_target(v, refined[k].radius) && std::abs(v) >= 0x1p-960 && std::abs(v) <= 0x1p960;
            }
            acb_clear(mirror);
            if (!done) {
                // Every refined root steps on until its mirror image is told apart too.
                activate_all();
                continue;
            }
            // Conjugate pairs: equal radii, the larger of the two.
            for (int k = 0; k < n; ++k) {
                if (s.held(k) || refined[k].value.imag() >= 0) continue;
                for (int j = 0; j < n; ++j) {
                    if (!s.held(j) && refined[j].value == std::conj(refined[k].value)) {
                        refined[j].radius = refined[k].radius = std::max(refined[j].radius, refined[k].radius);
                        break;
                    }
                }
            }
            for (int k = 0; k < n; ++k) {
                if (s.held(k)) continue;
                values[k] = refined[k].value;
                radii[k] = refined[k].radius;
            }
            return true;
        }
    }
    return false;
}

}  // namespace roots
