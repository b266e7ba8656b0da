#include "inclusion.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "block_kernels.hpp"
#include "certificate.hpp"

namespace roots {

namespace {

// base^power by squaring, with no care for the range: the caller keeps every partial power inside it.
long double power_by_squaring(long double base, int power) {
    long double result = 1;
    for (int p = power; p > 0; p >>= 1) {
        if (p & 1) result *= base;
        if (p > 1) base *= base;
    }
    return result;
}

// A product of many factors kept as mantissa * 2^exponent: the product of n - 1 distances may leave the range
// of long double even when every factor is in range.
struct ScaledProduct {
    long double mantissa = 1;
    long exponent = 0;

    void multiply(long double factor) {
        mantissa *= factor;
        bring_back(mantissa, exponent);
    }

    // Times factor^power by squaring: 2 log2(power) roundings at most, whose relative error is (power - 1) u_L
    // at most to first order (a rounding carried through k later squarings counts 2^k times). The partial powers are
    // brought back only when they leave 2^+-8000 (so that no product of two leaves the normal range): scaling by powers
    // of two moves no rounding, and the result is the one of normalising at every step.
    void multiply_power(long double factor, int power) {
        long double base = factor, result = 1;
        long base_exponent = 0, result_exponent = 0;
        // A factor within 2^+-120 to a power up to 32 keeps every partial power within 2^+-3840: nothing to
        // bring back, the same products without the tests.
        if (power <= 32 && factor >= 0x1p-120L && factor <= 0x1p120L) {
            int e;
            result = split_exponent(power_by_squaring(factor, power), e);
            multiply(result);
            exponent += e;
            return;
        }
        bring_back(base, base_exponent);
        for (int p = power; p > 0; p >>= 1) {
            if (p & 1) {
                result *= base;
                result_exponent += base_exponent;
                bring_back(result, result_exponent);
            }
            if (p > 1) {
                base *= base;
                base_exponent *= 2;
                bring_back(base, base_exponent);
            }
        }
        int e;
        result = split_exponent(result, e);
        multiply(result);
        exponent += result_exponent + e;
    }

    static void bring_back(long double& x, long& x_exponent) {
        if (!(x <= 0x1p8000L && x >= 0x1p-8000L) && x != 0) {
            int e;
            x = split_exponent(x, e);
            x_exponent += e;
        }
    }

    // numerator / sqrt(this) for two numerators from one square root, the exponent brought back at the end
    // (overflow gives +inf).
    void ratios_over_sqrt(long double first, long double second, long double& first_ratio,
                          long double& second_ratio) const {
        long double m = mantissa;
        long e = exponent;
        if (e % 2 != 0) {
            m *= 2;
            e -= 1;
        }
        const long double root = std::sqrt(m);
        first_ratio = first / root;
        second_ratio = second / root;
        if (e == 0) return;
        const int power = static_cast<int>(std::max(-20000L, std::min(20000L, -e / 2)));
        first_ratio = times_power_of_two(first_ratio, power);
        second_ratio = times_power_of_two(second_ratio, power);
    }
};

}  // namespace

namespace {

// u_L as a double, for bounds on long double roundings computed in double.
constexpr double kUnitLInDouble = static_cast<double>(kUnitL);

// A ball of the reversed polynomial q around next = w1 mapped to p's: a root w of q within `radius` of w1 is
// the root 1/w of p, within radius / (|w1| (|w1| - radius)) of 1/w1; 1/w1 itself is rounded, each part by at
// most five roundings (conj(w1) / |w1|^2). next_modulus is |w1| rounded (to nearest).
Ball in_z_plane(ComplexL next, long double next_modulus, long double radius) {
    const long double w1 = next_modulus * (1 - 4 * kUnitL);
    if (!(w1 > radius)) return {{0, 0}, 0, false};
    const ComplexL centre = reciprocal(next);
    radius = radius / (w1 * (w1 - radius)) * (1 + 4 * kUnitL) + 6 * kUnitL * upper_modulus(centre);
    return {centre, radius, std::isfinite(radius)};
}

// The same in double, from a lower bound `lower` of |next| (|1/next| <= 1 / lower): 1/w within
// radius / (lower (lower - radius)) + 6 u_L / lower of the rounded 1/next, one quotient
// (radius + 6 u_L d) / (lower d) for d = lower - radius. The five roundings in double (d, its product, the
// sum, the quotient, the factor) are counted in the factor; 6 u_L leaves room for d's in the numerator.
Ball in_z_plane_in_double(ComplexL next, double lower, double radius) {
    if (!(lower > radius)) return {{0, 0}, 0, false};
    const double d = lower - radius;
    const double z_radius = (radius + 6 * kUnitLInDouble * d) / (lower * d) * (1 + 6 * kUnitD);
    return {reciprocal(next), z_radius, std::isfinite(z_radius)};
}

}  // namespace

Ball newton_ball(const CompensatedValue& v, ComplexL x, bool inverted) {
    const Ball invalid{{0, 0}, 0, false};
    const long double slope = std::sqrt(norm(v.derivative)) * (1 - 4 * kUnitL) - v.derivative_error;
    if (!(slope > 0)) return invalid;
    const long double eta = v.upper / slope * (1 + 4 * kUnitL);
    const long double h = v.curvature / slope * eta * (1 + 4 * kUnitL);
    if (!(h <= 0.5L)) return invalid;
    const long double s = std::sqrt(std::max(0.0L, (1 - 2 * h) * (1 - 4 * kUnitL))) * (1 - 4 * kUnitL);
    if (!(2 * eta / (1 + s) * (1 + 4 * kUnitL) <= v.reach)) return invalid;
    // t* - eta = eta (1 - s) / (1 + s) for s = sqrt(1 - 2h), largest for the smallest s; 1 - s is exact.
    const long double beyond = eta * (1 - s) / (1 + s) * (1 + 8 * kUnitL);
    // The computed Newton iterate differs from x - f/f' by the errors of value and derivative carried through
    // the quotient, and by the roundings of the quotient and the difference.
    const ComplexL step = v.value / v.derivative;
    const ComplexL next = x - step;
    const long double size = upper_modulus(step);
    const long double next_modulus = std::sqrt(norm(next));  // upper_modulus(next) without its margin
    const long double moved = (v.error + size * v.derivative_error) / slope * (1 + 4 * kUnitL) + 4 * kUnitL * size +
                              2 * kUnitL * (next_modulus * (1 + 4 * kUnitL));
    const long double radius = (beyond + moved) * (1 + 2 * kUnitL);
    return inverted ? in_z_plane(next, next_modulus, radius) : Ball{next, radius, std::isfinite(radius)};
}

Ball newton_ball(const CompensatedValueD& v, ComplexL x, bool inverted) {
    // The long double ball's steps with double's roundings (u = 2^-53): a factor (1 + k u) or (1 - k u)
    // outweighs the k - 1 roundings of its expression (its own product among them); k is even above 1, where
    // 1 + k u is a double (1 + 5u would round to 1 + 4u). |f'|^2 normal, so that its square root errs by 2.5 u
    // at most. One reciprocal of the slope serves eta, h and the iterate's error: each product counts its
    // rounding.
    const double squared = norm(v.derivative);
    // The quotient in double errs by at most 6 u |step| a part (two products and their sum, the square of |f'|
    // and its reciprocal, the last product), 8.5 u |step| in modulus; |re| + |im| (times 1 + 4 u) bounds
    // |step| without a square that could underflow. It is operator/'s, its reciprocal of |f'|^2 kept.
    const double per_squared = 1 / squared;
    const ComplexD step{(v.value.re * v.derivative.re + v.value.im * v.derivative.im) * per_squared,
                        (v.value.im * v.derivative.re - v.value.re * v.derivative.im) * per_squared};
    const double size = (std::fabs(step.re) + std::fabs(step.im)) * (1 + 4 * kUnitD);
    const ComplexL next{x.re - step.re, x.im - step.im};
    // |x - step| from doubles: x rounded to double (within u |x_d| a part) less the step, rounded again
    // (within u |near| a part), so | |x - step| - |near| | <= u (|near| + |x_d|).
    const ComplexD x_d{static_cast<double>(x.re), static_cast<double>(x.im)};
    const ComplexD near{x_d.re - step.re, x_d.im - step.im};
    const double near_squared = norm(near), x_size = kUnitD * (std::fabs(x_d.re) + std::fabs(x_d.im));
    const double slope = std::sqrt(squared) * (1 - 4 * kUnitD) - v.derivative_error;
    const double per_slope = 1 / slope;
    const double eta = v.upper * per_slope * (1 + 4 * kUnitD);
    const double h = v.curvature * per_slope * eta * (1 + 6 * kUnitD);
    // t* - eta = eta (1 - s) / (1 + s) = 2 eta h / (1 + s)^2 for s = sqrt(1 - 2h). For h <= 1/4, s >= 1 - h - h^2
    // gives (1 + s)^2 (1 + 2h) >= 4 (1 - h - h^2)(1 + 2h) >= 4, hence t* - eta <= eta h (1/2 + h) and
    // t* <= eta (1 + 2h): no square root for the small h of a converged root, and no quotient.
    double beyond, extent;
    if (h <= 0x1p-30) {
        beyond = eta * h * (0.5 + h) * (1 + 6 * kUnitD);
        extent = eta * (1 + 2 * h) * (1 + 4 * kUnitD);
    } else {
        const double s = std::sqrt(std::max(0.0, (1 - 2 * h) * (1 - 4 * kUnitD))) * (1 - 4 * kUnitD);
        const double per_sum = 1 / (1 + s);
        beyond = eta * (1 - s) * per_sum * (1 + 8 * kUnitD);
        extent = 2 * eta * per_sum * (1 + 6 * kUnitD);
    }
    // A product of the quotient that underflows errs by 2^-1074 absolutely, 2^-1074 / |f'|^2 in the step
    // (2^-1070 of it covers them all with room for the reciprocal's rounding).
    const double moved = ((v.error + size * v.derivative_error) * per_slope * (1 + 6 * kUnitD) + 12 * kUnitD * size +
                          0x1p-1070 * per_squared) *
                         (1 + 4 * kUnitD);
    // |f'|^2 within 2^+-1000: above it, its reciprocal would round to zero and with it step, eta and h.
    if (!(squared >= 0x1p-1000 && squared <= 0x1p1000 && slope > 0 && h <= 0.5 && extent <= v.reach))
        return {{0, 0}, 0, false};
    if (!(near_squared >= 0x1p-1000)) {  // |near| not resolved in double: |next| in long double
        const long double next_modulus = std::sqrt(norm(next));
        const long double radius = ((static_cast<long double>(beyond) + moved) * (1 + 2 * kUnitL) +
                                    2 * kUnitL * (next_modulus * (1 + 4 * kUnitL))) *
                                   (1 + 2 * kUnitL);
        return inverted ? in_z_plane(next, next_modulus, radius) : Ball{next, radius, std::isfinite(radius)};
    }
    // The rounding of next in long double, u_L |x - step| at most, counted twice: |near|'s square root within
    // 2 u of |near| and the two roundings in double fit in the second count. The first term's factor covers
    // the last sum as well.
    const double near_modulus = std::sqrt(near_squared);
    const double radius = (beyond + moved) * (1 + 4 * kUnitD) + 2 * kUnitLInDouble * (near_modulus + x_size);
    if (!inverted) return {next, radius, std::isfinite(radius)};
    const double lower = (near_modulus * (1 - 5 * kUnitD) - x_size * (1 + 4 * kUnitD)) * (1 - 3 * kUnitD);
    return in_z_plane_in_double(next, lower, radius);
}

namespace {

// Two lanes of doubles in one SSE2 register (the x86-64 baseline): each operation rounds as its scalar does.
using Pair = __m128d;

Pair pair(double a, double b) {
    return Pair{a, b};
}

Pair abs(Pair v) {
    using Mask = long long __attribute__((vector_size(16)));
    return Pair(Mask(v) & Mask{0x7fffffffffffffffLL, 0x7fffffffffffffffLL});
}

// newton_ball of two values in double, its operations on both at once in the same order: the same balls, bit
// for bit. A lane off the common path (h above 2^-30, |near|^2 out of range) takes the scalar ball.
void two_newton_balls(const CompensatedValueD* v, const ComplexL* x, const bool* inverted, Ball* balls) {
    const Pair d_re = pair(v[0].derivative.re, v[1].derivative.re), d_im = pair(v[0].derivative.im, v[1].derivative.im);
    const Pair f_re = pair(v[0].value.re, v[1].value.re), f_im = pair(v[0].value.im, v[1].value.im);
    const Pair squared = d_re * d_re + d_im * d_im;
    const Pair per_squared = 1 / squared;
    const Pair step_re = (f_re * d_re + f_im * d_im) * per_squared, step_im = (f_im * d_re - f_re * d_im) * per_squared;
    const Pair size = (abs(step_re) + abs(step_im)) * (1 + 4 * kUnitD);
    const Pair x_re = pair(static_cast<double>(x[0].re), static_cast<double>(x[1].re));
    const Pair x_im = pair(static_cast<double>(x[0].im), static_cast<double>(x[1].im));
    const Pair near_re = x_re - step_re, near_im = x_im - step_im;
    const Pair near_squared = near_re * near_re + near_im * near_im, x_size = kUnitD * (abs(x_re) + abs(x_im));
    const Pair slope = _mm_sqrt_pd(squared) * (1 - 4 * kUnitD) - pair(v[0].derivative_error, v[1].derivative_error);
    const Pair per_slope = 1 / slope;
    const Pair eta = pair(v[0].upper, v[1].upper) * per_slope * (1 + 4 * kUnitD);
    const Pair h = pair(v[0].curvature, v[1].curvature) * per_slope * eta * (1 + 6 * kUnitD);
    const Pair beyond = eta * h * (0.5 + h) * (1 + 6 * kUnitD), extent = eta * (1 + 2 * h) * (1 + 4 * kUnitD);
    const Pair moved = ((pair(v[0].error, v[1].error) + size * pair(v[0].derivative_error, v[1].derivative_error)) *
                            per_slope * (1 + 6 * kUnitD) +
                        12 * kUnitD * size + 0x1p-1070 * per_squared) *
                       (1 + 4 * kUnitD);
    const auto valid = (squared >= 0x1p-1000) & (squared <= 0x1p1000) & (slope > 0) & (h <= 0.5) &
                       (extent <= pair(v[0].reach, v[1].reach));
    const auto common = (h <= 0x1p-30) & (near_squared >= 0x1p-1000);
    // Only read where common holds: the square root of a square in range.
    const Pair near_modulus = _mm_sqrt_pd(near_squared);
    const Pair radius = (beyond + moved) * (1 + 4 * kUnitD) + 2 * kUnitLInDouble * (near_modulus + x_size);
    const Pair lower = (near_modulus * (1 - 5 * kUnitD) - x_size * (1 + 4 * kUnitD)) * (1 - 3 * kUnitD);
    for (int l = 0; l < 2; ++l) {
        if (!common[l]) {
            balls[l] = newton_ball(v[l], x[l], inverted[l]);
        } else if (!valid[l]) {
            balls[l] = {{0, 0}, 0, false};
        } else {
            const ComplexL next{x[l].re - step_re[l], x[l].im - step_im[l]};
            balls[l] = inverted[l] ? in_z_plane_in_double(next, lower[l], radius[l])
                                   : Ball{next, radius[l], std::isfinite(radius[l])};
        }
    }
}

}  // namespace

void newton_balls(const CompensatedValueD* v, const ComplexL* x, const bool* inverted, int count, Ball* balls) {
    int i = 0;
    for (; i + 2 <= count; i += 2) two_newton_balls(v + i, x + i, inverted + i, balls + i);
    if (i < count) balls[i] = newton_ball(v[i], x[i], inverted[i]);
}

namespace {

// The square of the distance between centres k and j in long double, less the centres' own errors where
// they exceed 2^-42 of it (the pairs the double products leave out).
long double slow_square(const long double* re, const long double* im, const long double* centre_error, int k, int j) {
    const long double dx = re[k] - re[j], dy = im[k] - im[j];
    const long double f = dx * dx + dy * dy;
    const long double errors = centre_error[k] + centre_error[j];
    if (errors == 0 || !(errors * errors * 0x1p84L > f)) return f;
    const long double d = std::sqrt(f) * (1 - 4 * kUnitL) - errors;
    return d > 0 ? d * d : 0;
}

// The double product p 2^e of certify's fast path times |w|^(2n) = w_norm^n, for |w|^2 within 2^+-15 and n up to
// 64: the power by squaring in long double (relative error (n - 1) u_L at most to first order: a rounding carried
// through k later squarings counts 2^k times; certify's margin covers it, as it does ScaledProduct's) lies within
// 2^+-960, then rounds once to double; its mantissa (in [1, 2)) times p rounds once more: p 2^e within two
// roundings of double of the product. A centre that is not inverted has w_norm 1,
// which changes nothing (1 to any power is exact): every centre takes the same steps, without a branch on
// whether it is inverted. False, with nothing changed, out of that range.
bool times_inverted_factor(long double w_norm, bool inverted, int n, double& p, long& e) {
    const bool in_range = n <= 64 && w_norm >= 0x1p-15L && w_norm <= 0x1p15L;
    if (inverted && !in_range) return false;
    const long double power = power_by_squaring(w_norm, std::min(n, 64));
    const double rounded = inverted ? static_cast<double>(power) : 1.0;
    const int power_exponent = frexp_exponent(rounded) - 1;
    p *= times_power_of_two(rounded, -power_exponent);
    e += power_exponent;
    return true;
}

// A part of a centre (times 2^shift) as high + low doubles, exactly; a part below 2^-900 (after the scaling)
// is left out, its error within the blur's floor.
void split_part(long double scaled, double& high, double& low) {
    if (!(std::fabs(scaled) >= 0x1p-900L)) {
        high = low = 0;
        return;
    }
    high = static_cast<double>(scaled);
    low = static_cast<double>(scaled - high);
}

// The biased exponent field of x (x87: the 15 bits above the 64-bit significand), the same for x and |x|; for
// normal x, frexp's exponent plus 16382.
int exponent_field(long double x) {
    std::uint16_t top;
    std::memcpy(&top, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof top);
    return top & 0x7fff;
}

// The centres for distance_products, scaled by 2^shift so that every part is below 1. The blur is twice the
// error a difference of two split centres makes beyond its two roundings: the centre's own error and
// 2^-51 of its low parts (their difference rounds once, counted twice through the high difference).
SplitCentres split_centres(Workspace& ws, int n, int& shift) {
    // The exponent of the largest part from the parts' exponent fields, in integers (a running maximum in long
    // double goes through memory every step); only where the largest is normal, else from the parts' maximum.
    int top = 0;
    for (int k = 0; k < n; ++k) top = std::max({top, exponent_field(ws.re[k]), exponent_field(ws.im[k])});
    if (top > 0 && top < 0x7fff) {
        shift = 16382 - top;
    } else {
        long double largest = 0;
        for (int k = 0; k < n; ++k) largest = std::max({largest, std::fabs(ws.re[k]), std::fabs(ws.im[k])});
        shift = 0;
        if (largest > 0) {
            split_exponent(largest, shift);
            shift = -shift;
        }
    }
    // 2^shift once (times_power_of_two's product where 2^shift is a normal long double, as it always is for
    // centres in long double's normal range).
    const bool normal_power = shift >= -16382 && shift <= 16383;
    const long double power = normal_power ? times_power_of_two(1.0L, shift) : 0;
    const auto scaled = [&](long double x) { return normal_power ? x * power : times_power_of_two(x, shift); };
    for (int k = 0; k < n; ++k) {
        split_part(scaled(ws.re[k]), ws.high_re[k], ws.low_re[k]);
        split_part(scaled(ws.im[k]), ws.high_im[k], ws.low_im[k]);
        const double own = static_cast<double>(scaled(ws.centre_error[k])) * (1 + 0x1p-50);
        const double blur = 2 * (own + 0x1p-51 * (std::fabs(ws.low_re[k]) + std::fabs(ws.low_im[k])));
        ws.blur[k] = std::max(blur, 0x1p-242);
    }
    return {ws.high_re.data(), ws.high_im.data(), ws.low_re.data(), ws.low_im.data(), ws.blur.data(), n};
}

}  // namespace

bool certify(const Row& row, Workspace& ws) {
    const int n = row.n;
    const long double* re = ws.re.data();
    const long double* im = ws.im.data();
    // The distance from an inverted centre 1/w to its rounding ws.re/ws.im: the reciprocal conj(w)/|w|^2 makes
    // four roundings per part.
    std::vector<long double>& centre_error = ws.centre_error;
    std::vector<long double>& w_norm = ws.w_norm;
    for (int k = 0; k < n; ++k) {
        const Evaluation& e = ws.evaluation[k];
        centre_error[k] = e.inverted ? 8 * kUnitL * upper_modulus(ComplexL{re[k], im[k]}) : 0;
        w_norm[k] = e.inverted ? norm(e.w) : 1;
    }
    int shift;
    const SplitCentres split = split_centres(ws, n, shift);
    const long double lead = std::fabs(row.a[0]);
    // Margins: each squared distance is formed with at most seven roundings (of double on the fast path, of
    // long double on the slow one), each product with one, the square root and the quotient with three; a
    // distance taken without its centres' errors is short by less than 2^-42 of itself.
    const long double margin = 1 + 8 * (n + 2) * (kUnitD + kUnitL) + (n + 1) * 0x1p-41L;
    const long double scale = n / lead * margin;
    // Each root's disc alone, in tasks of kRootsPerTask roots: over the row's threads where it has them.
    constexpr int kRootsPerTask = 32;
    static_assert(kRootsPerTask % kBlockLanes == 0, "a task is whole blocks");
    std::atomic<bool> coincide{false};
    const auto task = [&](int t) {
        bool met = false;
        for (int first = t * kRootsPerTask; first < std::min(n, (t + 1) * kRootsPerTask); first += kBlockLanes) {
            ProductBlock block;
            block.first = first;
            block.count = std::min(kBlockLanes, n - first);
            distance_products(split, block);
            for (int l = 0; l < block.count; ++l) {
                const int k = first + l;
                const Evaluation& e = ws.evaluation[k];
                // prod |c_k - c_j|^2, times |w_k|^(2n) for an inverted centre: |p(1/w)| = |q(w)| / |w|^n.
                const long slow = static_cast<long>(block.slow[l]);
                const long exponent = static_cast<long>(block.exponent[l]) - 2L * shift * (n - 1 - slow);
                const long double numerator = e.upper * scale;
                const long double twin_numerator = (e.upper + 2 * kUnitD * e.magnitude) * scale;
                // Every pair from the double products: the radius in double where it stays in range. Its bound
                // lies 1.9 units of double above the quotient at least, which covers the long double path's last
                // factor (1 + 4 u); the sum with the centre's error rounds by u of it, far inside that margin and
                // the error's own (8 u |c| for at most 4 u of each part).
                if (slow == 0) {
                    long double radius, radius_double_data;
                    double product = block.mantissa[l];
                    long product_exponent = exponent;
                    if (times_inverted_factor(w_norm[k], e.inverted, n, product, product_exponent) &&
                        ratios_over_root(product, product_exponent, numerator, twin_numerator, radius,
                                         radius_double_data)) {
                        ws.radius[k] = radius + centre_error[k];
                        ws.radius_double_data[k] = radius_double_data + centre_error[k];
                        continue;
                    }
                }
                ScaledProduct distances{block.mantissa[l], exponent};
                for (int j = 0; slow > 0 && j < n; ++j) {
                    if (j == k || fast_square(split, k, j) != 0) continue;
                    const long double f = slow_square(re, im, centre_error.data(), k, j);
                    distances.multiply(f);
                    met = met || f == 0;
                }
                if (e.inverted) distances.multiply_power(w_norm[k], n);
                long double radius, radius_double_data;
                distances.ratios_over_sqrt(numerator, twin_numerator, radius, radius_double_data);
                ws.radius[k] = radius * (1 + 4 * kUnitL) + centre_error[k];
                ws.radius_double_data[k] = radius_double_data + centre_error[k];
            }
        }
        if (met) coincide.store(true, std::memory_order_relaxed);
    };
    run_tasks(ws.pool, (n + kRootsPerTask - 1) / kRootsPerTask, task, ws.interrupt);
    return !coincide.load(std::memory_order_relaxed);
}

Unions connect(Workspace& ws, int n) {
    const long double* re = ws.re.data();
    const long double* im = ws.im.data();
    // Every radius widened by 2^-30 of itself and 2^-60 of the centre's modulus: far more than the roundings
    // of the comparisons below, so that discs that meet are always found to meet. Formed where a pair needs it.
    const auto wide = [&](const std::vector<long double>& radius, int k) {
        return radius[k] * (1 + 0x1p-30L) + (std::fabs(re[k]) + std::fabs(im[k])) * 0x1p-60L;
    };
    std::vector<long double>& left = ws.left_edge;
    std::vector<int>& sweep = ws.sweep_order;
    std::vector<int>& parent = ws.parent;
    std::vector<int>& parent_data = ws.parent_double_data;
    double* re_d = ws.centre_re_d.data();
    double* im_d = ws.centre_im_d.data();
    double* widest_d = ws.widest_radius_d.data();
    // Sweep by left edges (of the larger disc of each kind): a disc that meets disc i and comes later starts
    // before i ends. (Few discs: every pair, in index order.)
    constexpr int kAllPairs = 24;
    const bool swept = n > kAllPairs;
    for (int k = 0; k < n; ++k) {
        sweep[k] = k;
        parent[k] = parent_data[k] = k;
        re_d[k] = static_cast<double>(re[k]);
        im_d[k] = static_cast<double>(im[k]);
        // The larger widened radius in double, for the quick test below only: its roundings (a few units of
        // double) are far inside that test's fourfold margin; NaN or infinite stays so.
        const double radius =
            std::max(static_cast<double>(ws.radius[k]), static_cast<double>(ws.radius_double_data[k]));
        widest_d[k] = radius * (1 + 0x1p-30) + (std::fabs(re_d[k]) + std::fabs(im_d[k])) * 0x1p-60;
        if (swept) left[k] = re[k] - std::max(wide(ws.radius, k), wide(ws.radius_double_data, k));
    }
    if (swept) {
        std::sort(sweep.begin(), sweep.begin() + n,
                  [&](int i, int j) { return left[i] < left[j] || (left[i] == left[j] && i < j); });
    }
    Unions unions{n, n};
    // The root of a set is its smallest index, so the labels do not depend on the sweep.
    auto join = [](std::vector<int>& p, int i, int j, int& count) {
        const int ri = find(p, i), rj = find(p, j);
        if (ri != rj) {
            p[std::max(ri, rj)] = std::min(ri, rj);
            --count;
        }
    };
    for (int a = 0; a < n; ++a) {
        const int i = sweep[a];
        const long double right = swept ? re[i] + std::max(wide(ws.radius, i), wide(ws.radius_double_data, i)) : 0;
        for (int b = a + 1; b < n; ++b) {
            const int j = sweep[b];
            if (swept && left[j] > right) break;
            // Apart in double along one axis by far more than both reaches: the tests below would fail. Rounding
            // to double moves a part by at most 2^-53 of itself (or 2^-1075 below the normal range), the
            // differences and sums here and the reaches err by a few units of double: 2^-50 of the parts, four
            // times the reaches and 2^-1000 cover them many times over. Infinite or NaN terms never pass.
            const double apart = std::max(std::fabs(re_d[i] - re_d[j]), std::fabs(im_d[i] - im_d[j]));
            const double blur = (std::fabs(re_d[i]) + std::fabs(re_d[j]) + std::fabs(im_d[i]) + std::fabs(im_d[j]));
            if (apart > blur * 0x1p-50 + 4 * (widest_d[i] + widest_d[j]) + 0x1p-1000) continue;
            const long double dx = re[i] - re[j], dy = im[i] - im[j];
            const long double distance = dx * dx + dy * dy;
            const long double reach = wide(ws.radius, i) + wide(ws.radius, j);
            const long double reach_data = wide(ws.radius_double_data, i) + wide(ws.radius_double_data, j);
            if (distance <= reach * reach) join(parent, i, j, unions.discs);
            if (distance <= reach_data * reach_data) join(parent_data, i, j, unions.double_data);
        }
    }
    for (int k = 0; k < n; ++k) {
        ws.component[k] = find(parent, k);
        ws.component_double_data[k] = find(parent_data, k);
    }
    return unions;
}

void group(const int* label, int n, Groups& groups) {
    std::vector<int>& start = groups.start;
    std::fill(start.begin(), start.begin() + n + 1, 0);
    for (int k = 0; k < n; ++k) ++start[label[k] + 1];
    for (int k = 0; k < n; ++k) start[k + 1] += start[k];
    std::vector<int>& cursor = groups.cursor;
    for (int k = 0; k < n; ++k) cursor[k] = start[k];
    for (int k = 0; k < n; ++k) groups.members[cursor[label[k]]++] = k;
}

}  // namespace roots
