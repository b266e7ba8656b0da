#include "closed_forms.hpp"

#include <algorithm>
#include <climits>

#include "arithmetic.hpp"
#include "certificate.hpp"
#include "evaluation.hpp"
#include "inclusion.hpp"

namespace roots {

namespace {

// Every rounding below is to nearest in long double (u = 2^-64); bounds are rounded outwards by kSecondOrder.
constexpr long double kMargin = kSecondOrder;

}  // namespace

void solve_linear(const double* a, std::complex<double>* root, double* radius) {
    // One rounding: the root lies within u |x| of x.
    const ComplexL x{-static_cast<long double>(a[1]) / a[0], 0};
    root[0] = to_double(x);
    radius[0] = radius_of(root[0], x, kMargin * kUnitL * std::fabs(x.re));
}

bool solve_quadratic(const double* a, std::complex<double>* roots, double* radii) {
    const long double a0 = a[0], a1 = a[1], a2 = a[2];
    const Discriminant d = discriminant(a0, a1, a2);
    const long double disc = d.value, disc_error = d.error;
    if (!(std::fabs(disc) > 2 * disc_error)) return false;
    // sqrt|D_c| is correctly rounded; |sqrt|D_c| - sqrt|D|| <= |D_c - D| / sqrt|D_c|.
    const long double root_disc = std::sqrt(std::fabs(disc));
    const long double root_error = kMargin * (kUnitL * root_disc + disc_error / (root_disc * (1 - kUnitL)));
    if (disc < 0) {
        // -a1 / (2 a0) +- i sqrt(-D) / (2 |a0|): one rounding in the real part, one more in the imaginary.
        const ComplexL x{-a1 / (2 * a0), root_disc / (2 * std::fabs(a0))};
        const long double error = kMargin * (kUnitL * (std::fabs(x.re) + x.im) + root_error / (2 * std::fabs(a0)));
        roots[0] = to_double(ComplexL{x.re, -x.im});
        roots[1] = to_double(x);
        radii[0] = radii[1] = radius_of(roots[1], x, error);
        return true;
    }
    // q = -(a1 + sign(a1) sqrt D) / 2 adds two numbers of one sign: one rounding, plus the error of sqrt D.
    // Roots q / a0 and a2 / q, each one more rounding.
    const long double q = -(a1 + std::copysign(root_disc, a1)) / 2;
    const long double q_error = kMargin * (kUnitL * std::fabs(q) + root_error / 2);
    const long double aq = std::fabs(q);
    if (!(aq > 2 * q_error)) return false;
    const ComplexL big{q / a0, 0}, small{a2 / q, 0};
    const long double big_error = kMargin * (kUnitL * std::fabs(big.re) + q_error / std::fabs(a0));
    const long double small_error =
        kMargin * (kUnitL * std::fabs(small.re) + std::fabs(a2) * q_error / (aq * (aq - q_error)));
    const bool big_first = big.re < small.re;
    const ComplexL first = big_first ? big : small, second = big_first ? small : big;
    roots[0] = to_double(first);
    roots[1] = to_double(second);
    radii[0] = radius_of(roots[0], first, big_first ? big_error : small_error);
    radii[1] = radius_of(roots[1], second, big_first ? small_error : big_error);
    return true;
}

namespace {

using Cd = std::complex<double>;

// The roots of t^2 + b t + c (complex b, c), the larger one without cancellation.
void quadratic_roots(Cd b, Cd c, Cd& first, Cd& second) {
    const Cd root = std::sqrt(b * b - 4.0 * c);
    const Cd q = -0.5 * (std::real(std::conj(b) * root) >= 0 ? b + root : b - root);
    first = q;
    second = q != 0.0 ? c / q : -b - q;
}

// The same for real b and c in real arithmetic: a pair as exact conjugates, the one below the axis first.
void real_quadratic_roots(double b, double c, Cd& first, Cd& second) {
    const double disc = b * b - 4 * c;
    if (disc < 0) {
        const double half_width = std::sqrt(-disc) / 2;
        first = Cd(-b / 2, -half_width);
        second = Cd(-b / 2, half_width);
        return;
    }
    const double root = std::sqrt(disc);
    const double q = -0.5 * (b >= 0 ? b + root : b - root);
    first = q;
    second = q != 0 ? c / q : -b - q;
}

// The largest real root of t^3 + b t^2 + c t + d, and the other two.
void cubic_roots(double b, double c, double d, Cd* t) {
    const double s = b / 3, p = c - b * s, q = (2 * s * s - c) * s + d;  // t = y - s: y^3 + p y + q
    const double h = q / 2, third = p / 3, disc = h * h + third * third * third;
    if (disc >= 0) {
        const double u = std::cbrt(-(h + std::copysign(std::sqrt(disc), h)));
        const double y = u != 0 ? u - third / u : 0;
        t[0] = y - s;
        // y^3 + p y + q = (Y - y)(Y^2 + y Y + y^2 + p)
        real_quadratic_roots(y, y * y + p, t[1], t[2]);
        t[1] -= s;
        t[2] -= s;
        return;
    }
    const double m = 2 * std::sqrt(-third);
    const double angle = std::acos(std::max(-1.0, std::min(1.0, 3 * q / (p * m)))) / 3;
    for (int k = 0; k < 3; ++k) t[k] = m * std::cos(angle - 2.0943951023931957 * k) - s;
}

// The polynomial in y = x / 2^e, 2^e near the geometric mean of the roots' moduli (see closed_form_starts),
// into a; false where a scaled coefficient leaves the normal range (the scaling would be inexact).
int unit_roots_exponent(const double* coefficients, int n) {
    const int top = frexp_exponent(coefficients[0]), bottom = frexp_exponent(coefficients[n]);
    return static_cast<int>(std::lround(static_cast<double>(bottom - top) / n));
}

bool scaled_to_unit_roots(const double* coefficients, int n, double* a, int& e) {
    e = unit_roots_exponent(coefficients, n);
    for (int k = 0; k <= n; ++k) {
        a[k] = times_power_of_two(coefficients[k], -e * k);
        if (a[k] != 0 && std::fpclassify(a[k]) != FP_NORMAL) return false;
    }
    return true;
}

// Cardano's (n = 3) and Ferrari's (n = 4) formulas in double on coefficients scaled by scaled_to_unit_roots.
void formula_values(const double* a, int n, Cd* roots) {
    const double b = a[1] / a[0], c = a[2] / a[0], d = a[3] / a[0];
    if (n == 3) {
        cubic_roots(b, c, d, roots);
        return;
    }
    // x = y - b/4: y^4 + p y^2 + q y + r, and Ferrari's resolvent m^3 + p m^2 + (p^2/4 - r) m - q^2/8.
    const double e4 = a[4] / a[0], s = b / 4;
    const double p = c - 6 * s * s, q = d - 2 * c * s + 8 * s * s * s;
    const double r = e4 - d * s + c * s * s - 3 * s * s * s * s;
    Cd resolvent[3];
    cubic_roots(p, p * p / 4 - r, -q * q / 8, resolvent);
    double m = 0;
    for (const Cd& root : resolvent)
        if (root.imag() == 0) m = std::max(m, root.real());
    if (m > 0) {
        // (y^2 + p/2 + m)^2 - (sqrt(2m) y - q / (2 sqrt(2m)))^2: two quadratics.
        const double w = std::sqrt(2 * m), half = p / 2 + m, shift = q / (2 * w);
        quadratic_roots(Cd(-w), Cd(half + shift), roots[0], roots[1]);
        quadratic_roots(Cd(w), Cd(half - shift), roots[2], roots[3]);
    } else {
        // q = 0: y^2 = v for the two roots v of v^2 + p v + r.
        Cd v0, v1;
        quadratic_roots(Cd(p), Cd(r), v0, v1);
        roots[0] = std::sqrt(v0);
        roots[1] = -roots[0];
        roots[2] = std::sqrt(v1);
        roots[3] = -roots[2];
    }
    for (int k = 0; k < 4; ++k) roots[k] -= s;
}

}  // namespace

bool closed_form_starts(const double* coefficients, int n, const RootBounds& bounds, ComplexD* z) {
    // The formulas on the polynomial in y = x / 2^e, 2^e near the geometric mean of the roots' moduli, so
    // that their intermediates (squares and cubes of the coefficients' ratios) stay near 1 instead of
    // underflowing or overflowing for roots near 1e-30 or 1e30. Exact while no scaled coefficient leaves the
    // normal range; otherwise the circles serve.
    double a[5];
    int e;
    if (!scaled_to_unit_roots(coefficients, n, a, e)) return false;
    Cd roots[4];
    formula_values(a, n, roots);
    for (int k = 0; k < n; ++k) {
        roots[k] = Cd(times_power_of_two(roots[k].real(), e), times_power_of_two(roots[k].imag(), e));
        if (!std::isfinite(roots[k].real()) || !std::isfinite(roots[k].imag())) return false;
        // A value outside the annulus that holds every root is the formula's rounding, not a root.
        const long double modulus = std::abs(roots[k]);
        if (!(modulus <= bounds.upper && modulus >= bounds.lower)) return false;
        for (int j = 0; j < k; ++j)
            if (std::abs(roots[k] - roots[j]) <= 0x1p-30 * std::abs(roots[k])) return false;
    }
    // The iteration keeps a real polynomial's real approximations real: two real values that should have
    // been a conjugate pair (the sign of a discriminant lost to rounding; Ferrari's formula puts a pair 5e-6
    // apart beside another pair of the same real part 5e-3 apart on the axis) would stay real forever. Real
    // values within 2^-2 of another real value are turned off the axis by 2^-20 of themselves, alternately
    // up and down; for truly real roots that costs nothing (the step from there is as short as before).
    for (int k = 0, turn = 0; k < n; ++k) {
        bool close = false;
        for (int j = 0; j < n; ++j) {
            close = close || (j != k && roots[k].imag() == 0 && roots[j].imag() == 0 &&
                              std::fabs(roots[k].real() - roots[j].real()) <=
                                  0x1p-2 * std::max(std::fabs(roots[k].real()), std::fabs(roots[j].real())));
        }
        if (close) {
            const double size = roots[k].real() != 0 ? roots[k].real() : times_power_of_two(1.0, e);
            const double offset = (turn++ % 2 == 0 ? 0x1p-20 : -0x1.8p-20) * size;
            roots[k] = Cd(roots[k].real(), offset);
        }
        z[k] = {roots[k].real(), roots[k].imag()};
    }
    return true;
}

namespace {

// Evaluations per root before the path gives up: the formulas' values are usually within a few units of
// double of their roots, where the first evaluation's Newton ball is already tight; two more Newton steps
// rescue a value a few digits off, and anything worse is the general solver's.
constexpr int kPolishEvaluations = 3;

// A ball this narrow against its centre is a settled root (as in the compensated finish): far below a unit
// in the last place of double.
constexpr long double kTightBall = 0x1p-58L;

// The widest returned radius the path accepts: one unit in the last place of the value's larger part. The
// rounding of the ball's centre to double takes up to sqrt(2)/2 of it, the ball the rest.
constexpr double kOneUlp = 0x1p-52;

// A root of f near z (the scaled polynomial a, degree n), polished by Newton's method with compensated
// evaluations until its Newton ball is tight: p where |z| <= 1, the reversed polynomial at 1/z elsewhere.
// An invalid ball where the polish does not settle.
Ball polished_ball(const double* a, int n, ComplexL z) {
    for (int evaluation = 0; evaluation < kPolishEvaluations; ++evaluation) {
        const bool inverted = norm(z) > 1;
        const ComplexL w = inverted ? reciprocal(z) : z;
        const Coefficients<double> f = inverted ? Coefficients<double>{a + n, -1, n} : Coefficients<double>{a, 1, n};
        const CompensatedValue v =
            w.im == 0 ? evaluate_compensated_real(f, 1.0L, w.re) : evaluate_compensated(f, 1.0L, w);
        const Ball ball = newton_ball(v, w, inverted);
        if (ball.valid && ball.radius * ball.radius <= kTightBall * kTightBall * norm(ball.centre)) return ball;
        const ComplexL next = w - v.value / v.derivative;
        z = inverted ? reciprocal(next) : next;
        if (!finite(z)) break;
    }
    return {{0, 0}, 0, false};
}

}  // namespace

bool solve_cubic_or_quartic(const double* coefficients, int n, std::complex<double>* roots, double* radii) {
    // The scaled polynomial, its largest coefficient brought near 1 as well: the compensated evaluation
    // wants double coefficients whose non-zero ones are at least 2^-kDoubleExponentSpread.
    // Both scalings in one product, decided on exponents alone: x = m 2^x_k (1/2 <= |m| < 1) is normal for
    // -1021 <= x_k <= 1024 and at least 2^-kDoubleExponentSpread for x_k > -kDoubleExponentSpread. Where the
    // result is normal the product is exact, the same as scaling twice.
    const int e = unit_roots_exponent(coefficients, n);
    int exponent[5];
    int top = INT_MIN;
    for (int k = 0; k <= n; ++k) {
        if (coefficients[k] == 0) continue;
        if (!std::isfinite(coefficients[k])) return false;
        exponent[k] = frexp_exponent(coefficients[k]) - e * k;  // of the row scaled to unit roots
        if (exponent[k] < -1021 || exponent[k] > 1024) return false;
        top = std::max(top, exponent[k]);
    }
    double a[5];
    for (int k = 0; k <= n; ++k) {
        if (coefficients[k] == 0) {
            a[k] = 0;
            continue;
        }
        if (!(exponent[k] - top > -kDoubleExponentSpread && exponent[k] - top >= -1021)) return false;
        a[k] = times_power_of_two(coefficients[k], -e * k - top);
    }

    Cd values[4];
    formula_values(a, n, values);
    // One ball for each real value and for each value above the axis (its conjugate is the mirror image);
    // a real ball on the axis that is isolated from every other ball holds a root equal to its own
    // conjugate, so a real one. The count must come out at n.
    Ball balls[4];
    bool real[4];
    int count = 0;
    for (int k = 0; k < n; ++k) {
        if (!std::isfinite(values[k].real()) || !std::isfinite(values[k].imag())) return false;
        if (values[k].imag() < 0) continue;
        if (count + (values[k].imag() > 0 ? 2 : 1) > n) return false;
        Ball ball = polished_ball(a, n, ComplexL{values[k].real(), values[k].imag()});
        if (!ball.valid) return false;
        if (values[k].imag() == 0) {
            if (ball.centre.im != 0) return false;  // a real point's Newton iterate is real
            ball.centre.im = 0;                     // (+0.0 for -0.0)
            real[count] = true;
            balls[count++] = ball;
        } else {
            if (!(ball.centre.im > 0)) return false;
            real[count] = real[count + 1] = false;
            balls[count++] = ball;
            balls[count++] = {conj(ball.centre), ball.radius, true};
        }
    }
    if (count != n) return false;

    // n disjoint balls, each holding a root, hold one root each. Where the roots would not stand apart if the
    // coefficients were known only to their rounding as doubles (discs of radius n 2 u f~(|z|) / |a0
    // prod (z_k - z_j)|, as the general certificate's double-data discs), the general solver decides
    // whether they are one multiple root: such rows are declined, with a margin of two.
    // Squares throughout: a square root costs more than the rest of a comparison on x87.
    long double data_radius[4];
    for (int k = 0; k < n; ++k) {
        const ComplexL z = balls[k].centre;
        const long double size = upper_modulus(z);
        long double magnitude = 0, squared = static_cast<long double>(a[0]) * a[0];
        for (int i = 0; i <= n; ++i) magnitude = magnitude * size + std::fabs(a[i]);
        for (int j = 0; j < n; ++j)
            if (j != k) squared *= norm(z - balls[j].centre);
        data_radius[k] = n * 2 * kUnitD * magnitude / std::sqrt(squared);
    }
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < k; ++j) {
            // |c_k - c_j|^2 from below (the differences and the norm round five times), the balls' reach from
            // above.
            const long double apart = norm(balls[k].centre - balls[j].centre) * (1 - 16 * kUnitL);
            const long double reach = (balls[k].radius + balls[j].radius) * (1 + 4 * kUnitL);
            const long double data_reach = 2 * (data_radius[k] + data_radius[j]);
            if (!(apart > reach * reach * (1 + 4 * kUnitL) && apart > data_reach * data_reach)) return false;
        }
    }

    // Back to x = 2^e y (exact in long double: |e| < 1100), rounded to double; the radius covers the ball and
    // the rounding.
    const long double scale = e >= -1022 && e <= 1023 ? times_power_of_two(1.0, e) : std::ldexp(1.0L, e);
    std::complex<double> found[4];
    double found_radii[4];
    for (int k = 0; k < n; ++k) {
        const ComplexL centre{balls[k].centre.re * scale, balls[k].centre.im * scale};
        const std::complex<double> v =
            real[k] ? std::complex<double>(static_cast<double>(centre.re) + 0.0, 0.0) : to_double(centre);
        const double part = std::max(std::fabs(v.real()), std::fabs(v.imag()));
        const double radius = round_up(
            (upper_distance(ComplexL{v.real(), v.imag()}, centre) + balls[k].radius * scale) * (1 + 2 * kUnitL));
        if (!(part >= 0x1p-960 && part <= 0x1p959 && radius <= kOneUlp * part)) return false;
        found[k] = v;
        found_radii[k] = radius;
    }
    std::copy_n(found, n, roots);
    std::copy_n(found_radii, n, radii);
    return true;
}

}  // namespace roots
