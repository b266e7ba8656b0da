#include "complex_roots.hpp"

#include <acb_poly.h>
#include <flint.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>

#include "adaptive.hpp"
#include "certificate.hpp"
#include "complex_closed_forms.hpp"
#include "output.hpp"
#include "precise_workspace.hpp"
#include "starting_points.hpp"

namespace roots {

namespace {

// Sweeps of the iteration: from the Newton polygon's circles a few dozen suffice even at degree 1000; a
// multiple root converges only linearly and stops on its residual.
constexpr int kSweeps = 200;

// Arb's precision for the residuals of the inclusion discs. The terms of p at a root of modulus beyond 1 can
// exceed the residual by hundreds of bits at high degree (a random row of degree 200: 128 bits left radii of
// 50 ulp, 320 bits gives the centres' own); where long double suffices Arb is not called at all.
constexpr slong kResidualPrecision = 320;

struct Step {
    ComplexL newton;  // p / p'
    bool settled;     // the residual is within the rounding error of its evaluation
};

// The Newton correction at z, from p where |z| <= 1 and from the reversed q(w) = w^n p(1/w), w = 1/z,
// elsewhere: p'/p = w (n - w q'/q).
Step newton_step(const ComplexRowScratch& s, int n, ComplexL z) {
    const long double noise = 8 * (n + 1) * kUnitL;
    if (norm(z) <= 1) {
        const ComplexValue v = evaluate_complex(s.a.data(), s.moduli.data(), n, 1, z);
        return {v.value / v.derivative, modulus(v.value) <= noise * v.magnitude};
    }
    const ComplexL w = reciprocal(z);
    const ComplexValue v = evaluate_complex(s.a.data() + n, s.moduli.data() + n, n, -1, w);
    const ComplexL ratio = v.derivative / v.value;
    const ComplexL log_derivative = w * (ComplexL{static_cast<long double>(n), 0} - w * ratio);
    return {reciprocal(log_derivative), modulus(v.value) <= noise * v.magnitude};
}

// Aberth-Ehrlich sweeps (each approximation moved with the others' latest values) until every approximation
// has settled or the cap is reached.
void iterate(ComplexRowScratch& s, int n, const Interrupt* interrupt) {
    std::fill_n(s.done.begin(), n, 0);
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        Interrupt::check(interrupt);
        bool all_done = true;
        for (int k = 0; k < n; ++k) {
            if (k % 32 == 31) Interrupt::check(interrupt);
            if (s.done[k]) continue;
            const ComplexL z = s.z[k];
            const Step step = newton_step(s, n, z);
            if (!finite(step.newton)) {  // p(z) = 0 exactly, or p' vanishes there
                s.done[k] = step.settled || !finite(step.newton);
                continue;
            }
            ComplexL sum{0, 0};
            for (int j = 0; j < n; ++j)
                if (j != k) sum = sum + reciprocal(z - s.z[j]);
            const ComplexL denominator = ComplexL{1, 0} - step.newton * sum;
            const ComplexL correction =
                finite(denominator) && norm(denominator) != 0 ? step.newton / denominator : step.newton;
            if (finite(correction)) s.z[k] = z - correction;
            s.done[k] = step.settled || !(norm(correction) > 0x1p-126L * norm(z));
            all_done = all_done && s.done[k];
        }
        if (all_done) return;
    }
}

// l1 size |re| + |im|: within sqrt(2) of the modulus, enough for the stopping rules.
template <typename Real>
Real l1(Complex<Real> z) {
    return std::fabs(z.re) + std::fabs(z.im);
}

// The Aberth step N / (1 - N S) for Newton's correction N and the sum S; N alone where the denominator fails.
ComplexL aberth_step(ComplexL newton, ComplexL sum) {
    const ComplexL denominator = ComplexL{1, 0} - newton * sum;
    const ComplexL correction = finite(denominator) && norm(denominator) != 0 ? newton / denominator : newton;
    return finite(correction) ? correction : newton;
}

// S = sum_{j != k} 1 / (z - z_j) over the approximations rounded to double (re, im), in double; false where a
// square |z - z_j|^2 left double's normal range.
bool aberth_sum_double(const double* re, const double* im, int n, int k, ComplexD z, ComplexD& sum) {
    double sr = 0, si = 0;
    bool fits = true;
    for (int j = 0; j < n; ++j) {
        if (j == k) continue;
        const double dx = z.re - re[j], dy = z.im - im[j], q = dx * dx + dy * dy;
        fits = fits & (q > 0x1p-1000) & (q < 0x1p1000);
        const double t = 1 / q;
        sr += dx * t;
        si -= dy * t;
    }
    sum = {sr, si};
    return fits;
}

// The same sum, in long double where double's squares do not hold it.
ComplexL aberth_sum(const double* re, const double* im, int n, int k, ComplexD z) {
    ComplexD in_double;
    if (aberth_sum_double(re, im, n, k, z, in_double)) return {in_double.re, in_double.im};
    ComplexL sum{0, 0};
    for (int j = 0; j < n; ++j) {
        if (j == k) continue;
        const ComplexL difference{z.re - static_cast<long double>(re[j]), z.im - static_cast<long double>(im[j])};
        sum = sum + reciprocal(difference);
    }
    return sum;
}

ComplexRowD forward_double(const ComplexRowScratch& s, int n) {
    return {s.scaled_re.data(), s.scaled_im.data(), s.scaled_moduli.data(), 0, 1, n};
}

ComplexRowD reversed_double(const ComplexRowScratch& s, int n) {
    return {s.scaled_re.data(), s.scaled_im.data(), s.scaled_moduli.data(), n, -1, n};
}

// Newton's correction p/p' from p'/p: at w = 1/z the reversed q gives p'/p = w (n - w q'/q).
ComplexL newton_from_reversed(ComplexL w, ComplexL value, ComplexL derivative, int n) {
    const ComplexL ratio = derivative / value;
    return reciprocal(w * (ComplexL{static_cast<long double>(n), 0} - w * ratio));
}

// Whether a size keeps every product and square formed from it within double's range (and its quotients' digits).
bool moderate(double size) {
    return size > 0x1p-450 && size < 0x1p450;
}

// Newton's correction N (from p, or from the reversed q at w = 1/z) and Aberth's step N / (1 - N S) in double,
// every size checked before it is multiplied or divided by; false where long double must take them.
bool step_in_double(const ComplexValueD& v, ComplexD w, bool inverted, int n, ComplexD sum, ComplexD& newton,
                    ComplexD& correction) {
    if (!moderate(l1(v.value)) || !moderate(l1(v.derivative)) || !(l1(sum) < 0x1p450)) return false;
    if (inverted) {
        const ComplexD log_derivative = w * (ComplexD{static_cast<double>(n), 0} - w * (v.derivative / v.value));
        if (!moderate(l1(log_derivative))) return false;
        newton = reciprocal(log_derivative);
    } else {
        newton = v.value / v.derivative;
    }
    if (!(l1(newton) < 0x1p450)) return false;
    const ComplexD denominator = ComplexD{1, 0} - newton * sum;
    if (!moderate(l1(denominator))) return false;
    correction = newton / denominator;
    return true;
}

// The approximations s.z rounded to double into s.re_d/s.im_d, none of them done yet: where the double phase
// and the finish begin.
void start_double_sweeps(ComplexRowScratch& s, int n) {
    for (int k = 0; k < n; ++k) {
        s.re_d[k] = static_cast<double>(s.z[k].re);
        s.im_d[k] = static_cast<double>(s.z[k].im);
    }
    std::fill_n(s.done.begin(), n, 0);
}

// Aberth-Ehrlich sweeps in double on the scaled row (each approximation moved with the others' latest values),
// from s.z. An approximation stops when its residual is at double's rounding level, or once it has made a step
// from where Newton's correction was below `settled` of its modulus: convergence is cubic, and the compensated
// finish goes on from there (beyond degree 40 the iteration goes further, as for real rows). Steps are kept
// within 2^+-(kDoubleExponentSpread + 8), beyond every root of the scaled row. The approximations go back into
// s.z; returns whether every one stopped within `cap` sweeps.
bool iterate_double(ComplexRowScratch& s, int n, int cap, const Interrupt* interrupt) {
    const double noise = 8.0 * (n + 1) * kUnitD;
    const long double settled = n <= 40 ? 0x1p-16L : 0x1p-24L;
    const long double outer = std::ldexp(1.0L, kDoubleExponentSpread + 8), inner = 1 / outer;
    const ComplexRowD forward = forward_double(s, n), reversed = reversed_double(s, n);
    double* re = s.re_d.data();
    double* im = s.im_d.data();
    start_double_sweeps(s, n);
    std::fill_n(s.last_step.begin(), n, HUGE_VALL);
    bool all_done = false;
    for (int sweep = 0; sweep < cap && !all_done; ++sweep) {
        Interrupt::check(interrupt);
        all_done = true;
        for (int k = 0; k < n; ++k) {
            if (k % 32 == 31) Interrupt::check(interrupt);
            if (s.done[k]) continue;
            const ComplexD z{re[k], im[k]};
            const ComplexL zl{z.re, z.im};
            // The common case in double throughout; long double where sizes leave its range.
            if (moderate(l1(z))) {
                const bool inverted = norm(z) > 1;
                const ComplexD w = inverted ? reciprocal(z) : z;
                const ComplexValueD v = evaluate_complex(inverted ? reversed : forward, w);
                if (l1(v.value) <= noise * v.magnitude) {
                    s.done[k] = 1;
                    continue;
                }
                ComplexD sum, newton, correction;
                if (aberth_sum_double(re, im, n, k, z, sum) &&
                    step_in_double(v, w, inverted, n, sum, newton, correction) && finite(correction)) {
                    const ComplexD next = z - correction;
                    if (moderate(l1(next))) {
                        re[k] = next.re;
                        im[k] = next.im;
                        s.last_step[k] = l1(correction);
                        s.done[k] = l1(newton) <= settled * l1(z) || !(norm(correction) > 0x1p-104 * norm(z));
                        all_done = all_done && s.done[k];
                        continue;
                    }
                }
            }
            ComplexL newton;
            if (norm(zl) <= 1) {
                const ComplexValueD v = evaluate_complex(forward, z);
                if (l1(v.value) <= noise * v.magnitude) {
                    s.done[k] = 1;
                    continue;
                }
                newton = ComplexL{v.value.re, v.value.im} / ComplexL{v.derivative.re, v.derivative.im};
            } else {
                const ComplexL wl = reciprocal(zl);
                const ComplexD w{static_cast<double>(wl.re), static_cast<double>(wl.im)};
                const ComplexValueD v = evaluate_complex(reversed, w);
                if (l1(v.value) <= noise * v.magnitude) {
                    s.done[k] = 1;
                    continue;
                }
                newton =
                    newton_from_reversed({w.re, w.im}, {v.value.re, v.value.im}, {v.derivative.re, v.derivative.im}, n);
            }
            if (!finite(newton)) {  // p' vanishes there: left to the finish
                s.done[k] = 1;
                continue;
            }
            const ComplexL correction = aberth_step(newton, aberth_sum(re, im, n, k, z));
            ComplexL next = zl - correction;
            const long double size = std::sqrt(norm(next));
            if (size > outer) next = (outer / size) * next;
            if (size < inner) next = size > 0 ? (inner / size) * next : ComplexL{inner * 0.6L, inner * 0.8L};
            re[k] = static_cast<double>(next.re);
            im[k] = static_cast<double>(next.im);
            s.last_step[k] = l1(correction);
            s.done[k] = l1(newton) <= settled * l1(zl) || !(norm(correction) > 0x1p-104L * norm(zl));
            all_done = all_done && s.done[k];
        }
    }
    for (int k = 0; k < n; ++k) s.z[k] = {re[k], im[k]};
    return all_done;
}

}  // namespace

// The row times 2^-high in double (parts, moduli) when the spread of its parts' exponents allows it, the rule
// and the scaling of real rows (certificate.hpp). Scaling by a power of two moves no root.
bool scale_into_double(ComplexRowScratch& s, int n) {
    int high = INT_MIN, low = INT_MAX;
    for (int k = 0; k <= n; ++k) {
        for (const double part : {s.c_re[k], s.c_im[k]}) {
            if (part == 0) continue;
            const int e = frexp_exponent(part) - 1;  // floor(log2 |part|)
            high = std::max(high, e);
            low = std::min(low, e);
        }
    }
    if (!double_holds(high, low)) return false;
    const DownScale down(high);
    for (int k = 0; k <= n; ++k) {
        s.scaled_re[k] = down(s.c_re[k]);
        s.scaled_im[k] = down(s.c_im[k]);
        s.scaled_moduli[k] = std::hypot(s.scaled_re[k], s.scaled_im[k]);
    }
    return true;
}

// Caps the finish's sweeps. It usually settles every root in two, but where double's residuals are all noise
// the double phase stops far from the roots and the finish does the iteration's work.
constexpr int kFinishSweeps = 60;

// The compensated finish on the scaled row: Newton-Aberth corrections at the long double approximations from
// compensated values of p and p' (q and q' beyond the unit circle), each approximation until its residual is
// within the error of its evaluation, or its correction is below long double's resolution, or, once the
// corrections are small (2^-30 of |z|: the iteration has converged), until they stop shrinking: from there
// the corrections are rounding noise. Far from a root the corrections need not shrink at every step. A step
// below 2^-40 of |z| and 2^-20 of the one before it (s.last_step: the double phase's last, where it ran) shows
// convergence at least quadratic: the next would be below 2^-80 of |z|, and the approximation stops there.
void finish_compensated(ComplexRowScratch& s, int n, const Interrupt* interrupt) {
    const ComplexRowD forward = forward_double(s, n), reversed = reversed_double(s, n);
    double* re = s.re_d.data();
    double* im = s.im_d.data();
    start_double_sweeps(s, n);
    bool all_done = false;
    for (int sweep = 0; sweep < kFinishSweeps && !all_done; ++sweep) {
        Interrupt::check(interrupt);
        all_done = true;
        for (int k = 0; k < n; ++k) {
            if (k % 32 == 31) Interrupt::check(interrupt);
            if (s.done[k]) continue;
            const ComplexL z = s.z[k];
            const bool inverted = norm(z) > 1;
            const ComplexL w = inverted ? reciprocal(z) : z;
            const ComplexCompensated v = evaluate_compensated(inverted ? reversed : forward, w);
            const ComplexL newton =
                inverted ? newton_from_reversed(w, v.value, v.derivative, n) : v.value / v.derivative;
            if (!(l1(v.value) > v.error) || !finite(newton)) {
                s.done[k] = 1;
                continue;
            }
            const ComplexL correction = aberth_step(newton, aberth_sum(re, im, n, k, {re[k], im[k]}));
            const long double step = l1(correction), size = l1(z);
            if (s.last_step[k] <= 0x1p-30L * size && !(step < s.last_step[k])) {
                s.done[k] = 1;
                continue;
            }
            s.z[k] = z - correction;
            re[k] = static_cast<double>(s.z[k].re);
            im[k] = static_cast<double>(s.z[k].im);
            const bool quadratic = step <= 0x1p-40L * size && step <= 0x1p-20L * s.last_step[k];
            s.last_step[k] = step;
            s.done[k] = step <= 0x1p-62L * size || quadratic;
            all_done = all_done && s.done[k];
        }
    }
}

namespace {

// The iteration: double and the compensated finish where the row's exponents allow, long double elsewhere (and
// after a double phase that did not settle within its cap).
void converge(ComplexRowScratch& s, int n, const RootOptions& options, const Interrupt* interrupt) {
    if (!scale_into_double(s, n)) return iterate(s, n, interrupt);
    if (!iterate_double(s, n, options.double_sweeps, interrupt)) {
        iterate(s, n, interrupt);
        std::fill_n(s.last_step.begin(), n, HUGE_VALL);
    }
    finish_compensated(s, n, interrupt);
}

// Approximations that coincide exactly (a multiple root the iteration drove onto one value) give no disc:
// each repeat is moved off by a small step of its own, after which the discs again hold the roots.
void separate_coincident(ComplexRowScratch& s, int n) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        bool moved = false;
        for (int k = 1; k < n; ++k) {
            for (int j = 0; j < k; ++j) {
                if (s.z[k].re != s.z[j].re || s.z[k].im != s.z[j].im) continue;
                const long double size = std::max(modulus(s.z[k]), 0x1p-16000L);
                const long double step = size * 0x1p-40L * (k + 1);
                s.z[k] = s.z[k] + ComplexL{step * 0.6L, step * 0.8L};
                moved = true;
                break;
            }
        }
        if (!moved) return;
    }
}

// The Weierstrass inclusion radii n |p(c_k)| / |a_n prod_{j != k} (c_k - c_j)| at the double centres, as
// upper bounds: Arb's balls hold the exact residuals and differences, and the magnitudes are rounded outwards.
// For rows whose values at the approximations long double cannot hold.
void inclusion_radii_arb(ComplexRowScratch& s, int n, const Interrupt* interrupt, double* radius) {
    struct Arb {
        acb_poly_t p;
        acb_ptr centre;
        acb_t value, difference;
        mag_t numerator, denominator, factor;
        int n;
        explicit Arb(int degree) : n(degree) {
            acb_poly_init(p);
            centre = _acb_vec_init(n);
            acb_init(value);
            acb_init(difference);
            mag_init(numerator);
            mag_init(denominator);
            mag_init(factor);
        }
        ~Arb() {
            mag_clear(factor);
            mag_clear(denominator);
            mag_clear(numerator);
            acb_clear(difference);
            acb_clear(value);
            _acb_vec_clear(centre, n);
            acb_poly_clear(p);
            flint_cleanup();
        }
    } arb(n);
    acb_poly_fit_length(arb.p, n + 1);
    for (int k = 0; k <= n; ++k) acb_set_d_d(arb.p->coeffs + (n - k), s.c_re[k], s.c_im[k]);  // exact
    _acb_poly_set_length(arb.p, n + 1);
    for (int k = 0; k < n; ++k) acb_set_d_d(arb.centre + k, s.centre[k].real(), s.centre[k].imag());
    for (int k = 0; k < n; ++k) {
        if (k % 32 == 31) Interrupt::check(interrupt);
        if (!std::isfinite(s.centre[k].real()) || !std::isfinite(s.centre[k].imag())) {
            radius[k] = HUGE_VAL;
            continue;
        }
        acb_poly_evaluate(arb.value, arb.p, arb.centre + k, kResidualPrecision);
        acb_get_mag(arb.numerator, arb.value);
        mag_mul_ui(arb.numerator, arb.numerator, static_cast<ulong>(n));
        acb_get_mag_lower(arb.denominator, arb.p->coeffs + n);
        for (int j = 0; j < n; ++j) {
            if (j == k) continue;
            acb_sub(arb.difference, arb.centre + k, arb.centre + j, 64);
            acb_get_mag_lower(arb.factor, arb.difference);
            mag_mul_lower(arb.denominator, arb.denominator, arb.factor);
        }
        mag_div(arb.numerator, arb.numerator, arb.denominator);  // rounded up; a zero denominator gives +inf
        radius[k] = mag_get_d(arb.numerator);                    // an upper bound (+inf beyond double)
    }
    // The discs are around the double centres themselves.
    for (int k = 0; k < n; ++k) {
        s.z[k] = {s.centre[k].real(), s.centre[k].imag()};
        s.disc[k] = radius[k];
    }
}

// Whether long double holds every partial sum of Horner's scheme at every approximation: sum |a_i| |z|^i
// stays below 2^16000 (double coefficients are below 2^1024).
bool extended_holds(const ComplexRowScratch& s, int n) {
    long double largest = 1;
    for (int k = 0; k < n; ++k) largest = std::max(largest, modulus(s.z[k]));
    return std::isfinite(largest) && n * std::log2(largest) + std::log2(n + 1.0L) + 1024 < 16000;
}

// The residual |p(z)| from above in Arb at a long double point z (exactly hi + lo in each part), for roots
// whose plain bound below is too wide: the ball holds the exact value, so only its own width is added.
struct ArbResidual {
    acb_poly_t p;
    acb_t z, value;
    mag_t bound;
    explicit ArbResidual(const ComplexRowScratch& s, int n) {
        acb_poly_init(p);
        acb_init(z);
        acb_init(value);
        mag_init(bound);
        acb_poly_fit_length(p, n + 1);
        for (int k = 0; k <= n; ++k) acb_set_d_d(p->coeffs + (n - k), s.c_re[k], s.c_im[k]);  // exact
        _acb_poly_set_length(p, n + 1);
    }
    ~ArbResidual() {
        mag_clear(bound);
        acb_clear(value);
        acb_clear(z);
        acb_poly_clear(p);
        flint_cleanup();
    }
    long double upper(ComplexL point) {
        set_part(acb_realref(z), point.re);
        set_part(acb_imagref(z), point.im);
        acb_poly_evaluate(value, p, z, kResidualPrecision);
        acb_get_mag(bound, value);
        return static_cast<long double>(mag_get_d(bound)) * (1 + 2 * kUnitL);  // mag_get_d rounds up
    }
    static void set_part(arb_t part, long double x) {
        const double hi = static_cast<double>(x), lo = static_cast<double>(x - hi);  // exact: 53 + 11 bits
        arb_set_d(part, hi);
        arb_t low;
        arb_init(low);
        arb_set_d(low, lo);
        arb_add(part, part, low, ARF_PREC_EXACT);
        arb_clear(low);
    }
};

// The same radii in long double at the approximations z_k themselves, each plus the distance from z_k to its
// double centre, with every rounding bounded:
//  - Horner's scheme in complex arithmetic errs by at most gamma_{4n} sum |a_i| |z|^i (a complex product
//    errs by sqrt(2) gamma_2, a sum by u, relative), and the computed sum of moduli errs by gamma_{2n+1}:
//    (8n + 8) u times the computed sum covers both, and 8(n + 1) of the smallest subnormals any underflow.
//    Where that leaves a radius wider than the target, Arb's ball at the same point gives the residual;
//  - each difference errs by u in each part, each squared modulus by 2u and their product by one rounding
//    a factor: a lower bound takes (8n + 16) u off the product. The product is kept as a significand and an
//    exponent (renormalised every four factors, each below 2^2100), so no degree overflows it.
void inclusion_radii_extended(ComplexRowScratch& s, int n, const Interrupt* interrupt, double* radius) {
    const long double u = kUnitL, slack = (8 * n + 8) * u, underflow = 8 * (n + 1) * 0x1p-16445L;
    const long double lead = modulus(s.a[0]) * (1 - 2 * u);
    std::unique_ptr<ArbResidual> arb;
    for (int k = 0; k < n; ++k) {
        if (k % 32 == 31) Interrupt::check(interrupt);
        const ComplexL z = s.z[k];
        long double significand = 1;
        long exponent = 0;
        for (int j = 0; j < n; ++j) {
            if (j == k) continue;
            significand *= norm(z - s.z[j]);
            if (j % 4 == 3) {
                int e;
                significand = std::frexp(significand, &e);
                exponent += e;
            }
        }
        int e;
        significand = std::frexp(significand, &e);
        exponent += e;
        // The denominator |a_n| sqrt(significand 2^exponent), from below; an odd exponent moves one bit in.
        if (exponent % 2 != 0) {
            significand *= 2;
            exponent -= 1;
        }
        const long double denominator = lead * std::sqrt(significand * (1 - (8 * n + 16) * u)) * (1 - 2 * u);
        const long double dx = z.re - static_cast<long double>(s.centre[k].real());
        const long double dy = z.im - static_cast<long double>(s.centre[k].imag());
        const long double moved = std::hypot(dx, dy) * (1 + 2 * u);
        auto disc_from = [&](long double upper) {
            return std::ldexp(n * upper / denominator, static_cast<int>(-exponent / 2)) * (1 + 4 * u);
        };
        if (!(significand > 0)) {
            s.disc[k] = radius[k] = HUGE_VAL;
            continue;
        }
        const ComplexValue v = evaluate_complex(s.a.data(), s.moduli.data(), n, 1, z);
        s.disc[k] = disc_from(modulus(v.value) * (1 + 2 * u) + slack * v.magnitude + underflow);
        radius[k] = round_up(s.disc[k] + moved);
        if (wider_than_target(s.centre[k], radius[k])) {
            if (!arb) arb = std::make_unique<ArbResidual>(s, n);
            s.disc[k] = std::min(s.disc[k], disc_from(arb->upper(z)));
            radius[k] = round_up(s.disc[k] + moved);
        }
        // A centre beyond double's range: its root is too.
        if (!(std::isfinite(s.centre[k].real()) && std::isfinite(s.centre[k].imag()))) radius[k] = HUGE_VAL;
    }
}

// |a - b| + r from above, a a double, b an approximation: the reach of b's disc of radius r from a.
double reach_up(std::complex<double> a, ComplexL b, long double r) {
    const long double d = std::hypot(a.real() - b.re, a.imag() - b.im);
    return round_up(d * (1 + 0x1p-60L) + r * (1 + 0x1p-62L));
}

// The smallest index of each disc's connected union (discs that touch, or nearly, are joined: a union may only
// grow, which keeps its count of roots honest). The discs around the approximations themselves: a centre
// beyond double's range still has its finite disc, which keeps it apart from the others.
void connect(ComplexRowScratch& s, int n) {
    std::vector<int>& parent = s.component;
    for (int k = 0; k < n; ++k) parent[k] = k;
    auto root = [&](int k) {
        while (parent[k] != k) k = parent[k] = parent[parent[k]];
        return k;
    };
    for (int k = 0; k < n; ++k) {
        for (int j = k + 1; j < n; ++j) {
            const long double reach = (s.disc[k] + s.disc[j]) * (1 + 0x1p-50L);
            const long double dx = s.z[k].re - s.z[j].re, dy = s.z[k].im - s.z[j].im;
            if (!(dx * dx + dy * dy > reach * reach)) {
                const int a = root(k), b = root(j);
                parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }
    for (int k = 0; k < n; ++k) parent[k] = root(k);
}

// The first `count` Taylor coefficients of p at `centre` (p^(j)(centre) / j! at s.taylor[n - j]), and the same
// of sum |a_i| x^i at |centre| in s.taylor_moduli, by repeated synthetic division by (x - centre).
void taylor_shift(ComplexRowScratch& s, int n, int count, ComplexL centre) {
    std::copy_n(s.a.begin(), n + 1, s.taylor.begin());
    std::copy_n(s.moduli.begin(), n + 1, s.taylor_moduli.begin());
    const long double size = modulus(centre);
    for (int j = 0; j < count; ++j) {
        for (int k = 1; k <= n - j; ++k) {
            s.taylor[k] = s.taylor[k] + centre * s.taylor[k - 1];
            s.taylor_moduli[k] += size * s.taylor_moduli[k - 1];
        }
    }
}

// Whether the data cannot tell the union of m >= 2 discs from one m-fold root. Its candidate is the simple
// root of p^(m-1) near the union's centroid (Newton's iteration from there into `centre`: the approximations
// of a multiple root stop anywhere in the data's pseudozero set, their mean does not settle it). The test:
// every Taylor coefficient of p at the candidate below the m-th is within the data tolerance (and the rounding
// of the shift) of the same Taylor coefficient of sum |a_i| x^i at |candidate|, the most a relative change of
// the coefficients by the tolerance can move it.
bool data_cannot_split(ComplexRowScratch& s, int n, int m, ComplexL& centre, double tolerance) {
    if (m > n) return false;
    for (int step = 0; step < 16 && m < n + 1; ++step) {
        taylor_shift(s, n, m + 1, centre);
        const ComplexL correction = s.taylor[n - m + 1] / (static_cast<long double>(m) * s.taylor[n - m]);
        if (!finite(correction)) break;
        centre = centre - correction;
        if (!(norm(correction) > 0x1p-126L * norm(centre))) break;
    }
    taylor_shift(s, n, m, centre);
    const long double allowed = tolerance + 16 * (n + 1) * kUnitL;
    for (int j = 0; j < m; ++j)
        if (!(modulus(s.taylor[n - j]) <= allowed * s.taylor_moduli[n - j])) return false;
    return true;
}

// The roots of a complex row of degree n >= 1 with non-zero leading and constant coefficients (parts in
// s.c_re, s.c_im) into values/radii. Returns whether a cluster was merged.
void solve_complex(ComplexRowScratch& s, int n, const RootOptions& options, PreciseWorkspace& precise,
                   const Interrupt* interrupt, std::complex<double>* values, double* radii, bool square_free = false);

// Exact multiplicities: where the row has a multiple root, each square-free factor is solved alone and its
// roots repeated as often as the factor divides the row. False, having written nothing, when the row is
// square-free or its decomposition is out of reach.
bool solve_square_free_factors(ComplexRowScratch& s, int n, const RootOptions& options, PreciseWorkspace& precise,
                               const Interrupt* interrupt, std::complex<double>* values, double* radii) {
    if (!gaussian_square_free_factors(s.c_re.data(), s.c_im.data(), n, s.factors, interrupt)) return false;
    // The factors' solves reuse the row's scratch, all but the factors themselves.
    for (int i = 0, at = 0; i < s.factors.count(); ++i) {
        const auto [start, degree, multiplicity] = s.factors.factor[i];
        for (int k = 0; k <= degree; ++k) {
            s.c_re[k] = s.factors.coefficients[start + k].real();
            s.c_im[k] = s.factors.coefficients[start + k].imag();
        }
        solve_complex(s, degree, options, precise, interrupt, values + at, radii + at, true);
        for (int copy = 1; copy < multiplicity; ++copy) {
            std::copy_n(values + at, degree, values + at + copy * degree);
            std::copy_n(radii + at, degree, radii + at + copy * degree);
        }
        at += degree * multiplicity;
    }
    return true;
}

void solve_complex(ComplexRowScratch& s, int n, const RootOptions& options, PreciseWorkspace& precise,
                   const Interrupt* interrupt, std::complex<double>* values, double* radii, bool square_free) {
    // Degrees 1 and 2 in closed form where its a-priori bound certifies them within the target.
    if (n == 1 && solve_complex_linear(s.c_re.data(), s.c_im.data(), values, radii)) return;
    if (n == 2 && solve_complex_quadratic(s.c_re.data(), s.c_im.data(), values, radii)) return;
    for (int k = 0; k <= n; ++k) {
        s.a[k] = {s.c_re[k], s.c_im[k]};
        // Exact parts of doubles: their squares stay within long double's range.
        s.moduli[k] = std::sqrt(norm(s.a[k]));
    }
    // log2 |c_k|: the Newton polygon's starting points, which a quadratic's closed form does without.
    auto polygon_starts = [&] {
        for (int k = 0; k <= n; ++k)
            s.logs[n - k] = s.moduli[k] != 0 ? static_cast<double>(std::log2(s.moduli[k])) : -HUGE_VAL;
        starting_points(s.logs.data(), n, s.start.data(), s.hull);
        std::copy_n(s.start.begin(), n, s.z.begin());
    };
    if (n == 1) {
        s.z[0] = ComplexL{-s.a[1].re, -s.a[1].im} / s.a[0];
    } else {
        if (n == 2) {
            // A quadratic starts from its closed form (a start only: the iteration and the discs decide).
            using CL = std::complex<long double>;
            const CL a(s.a[0].re, s.a[0].im), b(s.a[1].re, s.a[1].im), c(s.a[2].re, s.a[2].im);
            const CL root = std::sqrt(b * b - 4.0L * a * c);
            const CL q = -0.5L * (std::real(std::conj(b) * root) >= 0 ? b + root : b - root);
            const CL first = q / a, second = c / q;
            s.z[0] = {first.real(), first.imag()};
            s.z[1] = {second.real(), second.imag()};
            // A double root (or nearly) would start both at one point, which the iteration never leaves.
            if (!finite(s.z[0]) || !finite(s.z[1]) || norm(s.z[0] - s.z[1]) <= 0x1p-40L * norm(s.z[0]))
                polygon_starts();
        } else {
            polygon_starts();
        }
        converge(s, n, options, interrupt);
        separate_coincident(s, n);
    }
    for (int k = 0; k < n; ++k) s.centre[k] = {static_cast<double>(s.z[k].re), static_cast<double>(s.z[k].im)};
    if (extended_holds(s, n))
        inclusion_radii_extended(s, n, interrupt, s.radius.data());
    else
        inclusion_radii_arb(s, n, interrupt, s.radius.data());
    connect(s, n);
    // Overlapping discs may hide an exact multiple root: the exact decomposition decides.
    bool overlapping = false;
    for (int k = 0; k < n && !overlapping; ++k) overlapping = s.component[k] != k;
    if (overlapping && !square_free && solve_square_free_factors(s, n, options, precise, interrupt, values, radii))
        return;
    // A member of a union of discs gets a radius covering the union: its root may be any of the union's.
    bool merged = false;
    for (int k = 0; k < n; ++k) {
        values[k] = s.centre[k];
        radii[k] = s.radius[k];
    }
    for (int head = 0; head < n; ++head) {
        if (s.component[head] != head) continue;
        int m = 0;
        ComplexL sum{0, 0};
        for (int k = head; k < n; ++k) {
            if (s.component[k] != head) continue;
            ++m;
            sum = sum + s.z[k];
        }
        if (m < 2) continue;
        for (int k = head; k < n; ++k) {
            if (s.component[k] != head) continue;
            double cover = 0;
            for (int j = head; j < n; ++j)
                if (s.component[j] == head) cover = std::max(cover, reach_up(s.centre[k], s.z[j], s.disc[j]));
            radii[k] = std::isfinite(s.centre[k].real()) && std::isfinite(s.centre[k].imag()) ? cover : HUGE_VAL;
        }
        ComplexL centroid = (1.0L / m) * sum;
        if (options.exact || !data_cannot_split(s, n, m, centroid, options.data_tolerance)) continue;
        const std::complex<double> value{static_cast<double>(centroid.re), static_cast<double>(centroid.im)};
        double cover = 0;
        for (int j = head; j < n; ++j)
            if (s.component[j] == head) cover = std::max(cover, reach_up(value, s.z[j], s.disc[j]));
        for (int k = head; k < n; ++k) {
            if (s.component[k] != head) continue;
            values[k] = value;
            radii[k] = cover;
        }
        merged = true;
    }
    // Roots left wider than the target go on at higher precision; a merged cluster keeps its merge.
    if (merged) return;
    bool wide = false;
    for (int k = 0; k < n && !wide; ++k) wide = wider_than_target(values[k], radii[k]);
    if (!wide) return;
    for (int k = 0; k < n; ++k) {
        s.re[k] = s.z[k].re;
        s.im[k] = s.z[k].im;
    }
    refine_adaptively(s.c_re.data(), n, s.re.data(), s.im.data(), values, radii, precise.adaptive, interrupt, false,
                      s.c_im.data());
}

}  // namespace

}  // namespace roots

int all_roots(const std::complex<double>* coefficients, int count, std::complex<double>* roots_out, double* radii,
              RootsWorkspace& workspace, const Interrupt* interrupt, const RootOptions& options) {
    using namespace roots;
    int lead = 0;
    while (lead < count && coefficients[lead] == 0.0) ++lead;
    if (count - lead <= 1) return 0;
    const int degree = count - 1 - lead;
    const std::complex<double>* c = coefficients + lead;
    PreciseWorkspace& precise = workspace.precise();
    precise.reserve(degree);
    ComplexRowScratch& s = precise.complex_row;
    s.reserve(degree);
    // One pass over the row for both questions (rows of low degree are mostly this and the closed form).
    bool real = true, finite = true;
    for (int k = 0; k <= degree; ++k) {
        real = real && c[k].imag() == 0;
        finite = finite && std::isfinite(c[k].real()) && std::isfinite(c[k].imag());
    }
    if (real) {
        // The same bits as the real row (a -0.0 imaginary part is zero too).
        for (int k = 0; k <= degree; ++k) s.real_row[k] = c[k].real();
        return all_roots(s.real_row.data(), degree + 1, roots_out, radii, workspace, interrupt, options);
    }
    if (!finite) {
        write_unsolvable(degree, roots_out, radii);
        return degree;
    }
    // Exact-zero trailing coefficients are exact zero roots.
    int zeros = 0;
    while (c[degree - zeros] == 0.0) ++zeros;
    std::vector<std::complex<double>>& values = s.centre_values;
    std::vector<double>& value_radii = s.value_radii;
    for (int k = 0; k < zeros; ++k) {
        values[k] = 0;
        value_radii[k] = 0;
    }
    const int n = degree - zeros;
    if (n > 0) {
        for (int k = 0; k <= n; ++k) {
            s.c_re[k] = c[k].real();
            s.c_im[k] = c[k].imag();
        }
        solve_complex(s, n, options, precise, interrupt, &values[zeros], &value_radii[zeros]);
    }
    write_in_order(values.data(), value_radii.data(), degree, s.order, roots_out, radii);
    return degree;
}
