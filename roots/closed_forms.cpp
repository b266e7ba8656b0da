#include "closed_forms.hpp"

#include <algorithm>
#include <climits>

#include "arithmetic.hpp"
#include "certificate.hpp"
#include "evaluation.hpp"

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
        // (y^2 + p/2 + m)^2 - (sqrt(2m) y - q / (2 sqrt(2m)))^2: two quadratics with real coefficients.
        const double w = std::sqrt(2 * m), half = p / 2 + m, shift = q / (2 * w);
        real_quadratic_roots(-w, half + shift, roots[0], roots[1]);
        real_quadratic_roots(w, half - shift, roots[2], roots[3]);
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

// The widest returned radius the path accepts: one unit in the last place of the value's larger part. The
// rounding of the ball's centre to double takes up to sqrt(2)/2 of it, the ball the rest.
constexpr double kOneUlp = 0x1p-52;

// The largest part of a root of the scaled polynomial that is evaluated there directly: partial sums and
// magnitudes stay below (n + 1) |z|^n < 2^805 (coefficients below 1, |z| <= sqrt(2) times the part), far from
// overflow, without the reversed polynomial at 1/z, whose rounded reciprocal would cost the centre its last
// bits. 2^200 up to degree 4 (5 |z|^4 <= 5 2^802), 2^(800/n - 1) beyond.
double largest_part(int n) {
    return n <= 4 ? 0x1p200 : times_power_of_two(1.0, 800 / n - 1);
}

// Approximations from the iteration with an imaginary part below this fraction of their real part are taken
// as real: the double phase leaves a simple root about 2^-48 of its modulus away.
constexpr double kRealApproximation = 0x1p-24;

// Everything below rounds to nearest in double (u = 2^-53): a bound written as x (1 + k u) has room for the k
// roundings before it, second-order terms included, and the product rounds its way up or down by another u
// that the factor also covers.
constexpr double kUnit = kUnitD;

// |x + iy|: the square root of the norm errs by less than 2.5 u where the parts lie within 2^+-500 (the
// squares neither underflow nor overflow), hypot by less than one ulp elsewhere.
double double_modulus(double x, double y) {
    const double big = std::max(std::fabs(x), std::fabs(y));
    return big >= 0x1p-500 && big <= 0x1p500 ? std::sqrt(x * x + y * y) : std::hypot(x, y);
}
double upper_double_modulus(double x, double y) {
    return double_modulus(x, y) * (1 + 4 * kUnit);
}
double lower_double_modulus(double x, double y) {
    return double_modulus(x, y) * (1 - 4 * kUnit);
}

// f/f' from a value v and a derivative d whose larger part lies in [2^-1000, 2^1000], both scaled by the power of
// two that brings d's larger part into [1/2, 1), so that its norm n lies in [1/4, 2): exact scalings, except
// that a part of v may underflow (2^-1075). Each part of (v conj(d)) / n errs by at most 2 u |v||d| / n (two
// products and a sum) plus 4 u of itself (n, 1/n and the product), plus 2^-1074 for underflow in the
// products: with |v||d| / n = |v / d| and 1/n <= 4, at most (2 sqrt 2 + 4) u |v / d| + 2^-1068 on the modulus.
Cd quotient(Cd v, Cd d) {
    const int k = -frexp_exponent(std::max(std::fabs(d.real()), std::fabs(d.imag())));
    const double vr = times_power_of_two(v.real(), k), vi = times_power_of_two(v.imag(), k);
    const double dr = times_power_of_two(d.real(), k), di = times_power_of_two(d.imag(), k);
    const double t = 1 / (dr * dr + di * di);
    return {(vr * dr + vi * di) * t, (vi * dr - vr * di) * t};
}

// A root of f (the scaled polynomial, degree n) near the point z, from one compensated evaluation at z in
// double (a double point has no low part: no completion in long double): Newton-Kantorovich's ball around the
// Newton iterate z - f(z)/f'(z), that iterate rounded to double (`centre`, the pair z - step holding it
// exactly until then).
struct DoubleBall {
    Cd centre;
    double radius;       // holds a root of f around `centre`, the rounding of the iterate included
    double ball;         // the same without that rounding: how far the polish has settled
    double data_radius;  // n 2 u f~(|z|) / |f'(z)|: how far the rounding of the coefficients may move the root
    bool valid;
};

DoubleBall double_newton_ball(const double* a, int n, Cd z) {
    const bool on_axis = z.imag() == 0;
    // R >= |z|; the magnitudes at r = R (1 + 2^-30) bound f, f' and f'' on the disc of radius reach = 2^-31 R
    // around z.
    const double radius = on_axis ? std::fabs(z.real()) : upper_double_modulus(z.real(), z.imag());
    const double r = radius * (1 + 0x1p-30);
    const Coefficients<double> f{a, 1, n};
    const CompensatedSums sums = on_axis
                                     ? compensated_sums_real(f, z.real(), r)
                                     : compensated_sums(f, CompensatedPoint{{z.real(), z.imag()}, {0, 0}, radius, r});
    // As set_magnitudes: nonnegative sums, each at most (n + 1) roundings short; plain Horner's derivative
    // errs by at most gamma_4n of its magnitude.
    const double margin = 1 + 4 * (n + 1) * kUnit;
    const double magnitude = sums.b0 * margin, curvature = 2 * sums.b2 * margin;
    const double derivative_error = 4 * (n + 1) * kUnit * static_cast<double>(kSecondOrder) * sums.b1 * margin;
    const double reach = radius * 0x1p-31;
    // f(z) as the sum of the two parts of compensated Horner, 25 (n + 1)^2 u^2 f~(|z|) from the exact value
    // (evaluation.cpp), plus underflow, plus the rounding of that sum (u of each part). A step's underflow
    // loses below 2^-1068 and is carried on times |z| a step: where |z| <= 1 the steps' 2^-1068 each cover it;
    // beyond, it grows by at most |z|^n <= 2^800 against f~(|z|) >= |z|^(n - top) / 2 (the largest scaled
    // coefficient is at least 1/2): n + 1 <= 65 steps then stay below 2^-260 f~, inside the second-order term.
    const Cd value{sums.sr + sums.cr, sums.si + sums.ci}, derivative{sums.dr, sums.di};
    const double steps = n + 1;
    const double size = (std::fabs(value.real()) + std::fabs(value.imag())) * (1 + 2 * kUnit);  // >= |value|
    const double error =
        (kUnit * size + 25 * steps * steps * 0x1p-106 * magnitude + steps * 0x1p-1068) * (1 + 4 * kUnit);
    const double upper = (size + error) * (1 + 2 * kUnit);  // >= |f(z)|
    // The Newton iterate z - step, part by part as a rounded double and its exact remainder: the next point
    // even where the ball below fails.
    const double big = std::max(std::fabs(derivative.real()), std::fabs(derivative.imag()));
    if (!(big >= 0x1p-1000 && big <= 0x1p1000)) return {{0, 0}, 0, 0, 0, false};
    const Cd step = on_axis ? Cd(value.real() / derivative.real(), 0) : quotient(value, derivative);
    double re, re_rest, im, im_rest;
    two_sum(z.real(), -step.real(), re, re_rest);
    two_sum(z.imag(), -step.imag(), im, im_rest);
    DoubleBall result{{re, im}, 0, 0, 0, false};
    // Newton-Kantorovich (inclusion.hpp's newton_ball): eta >= |f/f'|, h = K eta with K >= max|f''| / |f'|.
    const double slope =
        (lower_double_modulus(derivative.real(), derivative.imag()) - derivative_error) * (1 - 2 * kUnit);
    if (!(slope > 0)) return result;
    const double eta = upper / slope * (1 + 2 * kUnit);
    const double h = curvature / slope * eta * (1 + 4 * kUnit);
    if (!(h <= 0.5)) return result;
    const double s = std::sqrt(std::max(0.0, (1 - 2 * h) * (1 - 2 * kUnit))) * (1 - 2 * kUnit);  // <= sqrt(1 - 2h)
    if (!(2 * eta / (1 + s) * (1 + 4 * kUnit) <= reach)) return result;
    const double beyond = eta * (1 - s) / (1 + s) * (1 + 8 * kUnit);  // >= t* - eta
    // The computed step against f/f': (v - f)/d + (f/f') (f' - d)/d, over |d| >= slope, plus the quotient's
    // own rounding (see quotient; on the axis one division: u of itself, 2^-1074 for underflow).
    const double step_size = (std::fabs(step.real()) + std::fabs(step.imag())) * (1 + 16 * kUnit);  // >= |v / d|
    const double moved = (error + eta * derivative_error) / slope * (1 + 4 * kUnit) + 8 * kUnit * step_size + 0x1p-1066;
    result.ball = (beyond + moved) * (1 + 2 * kUnit);
    result.data_radius = n * 2 * kUnit * magnitude / slope;
    const double rounding = on_axis ? std::fabs(re_rest) : upper_double_modulus(re_rest, im_rest);
    result.radius = (result.ball + rounding) * (1 + 2 * kUnit);
    result.valid = std::isfinite(result.radius);
    return result;
}

// A root of the scaled polynomial near the formula's value z, polished by Newton's method until its ball is
// tight against its centre or the iterate rounds back to the point it came from (no further step can move a
// double). An invalid ball where the polish does not settle.
DoubleBall polished_ball(const double* a, int n, Cd z) {
    const double largest = largest_part(n);
    for (int evaluation = 0; evaluation < kPolishEvaluations; ++evaluation) {
        if (!(std::fabs(z.real()) <= largest && std::fabs(z.imag()) <= largest)) break;
        const DoubleBall ball = double_newton_ball(a, n, z);
        if (!ball.valid) {
            // No ball yet: a plain Newton step, while it moves.
            if (!(std::isfinite(ball.centre.real()) && std::isfinite(ball.centre.imag())) || ball.centre == z) break;
            z = ball.centre;
            continue;
        }
        const double part = std::max(std::fabs(ball.centre.real()), std::fabs(ball.centre.imag()));
        if (ball.ball <= kSettledBall * part || ball.centre == z) return ball;
        z = ball.centre;
    }
    return {{0, 0}, 0, 0, 0, false};
}

// The row in y = x / 2^e (2^e near the geometric mean of the roots' moduli) times 2^-top, into a; false where
// a scaled coefficient would leave the range the compensated evaluation in double takes.
bool scaled_for_balls(const double* coefficients, int n, double* a, int& e) {
    // The scaled polynomial, its largest coefficient brought near 1 as well: the compensated evaluation
    // wants double coefficients whose non-zero ones are at least 2^-kDoubleExponentSpread.
    // Both scalings in one product, decided on exponents alone: x = m 2^x_k (1/2 <= |m| < 1) is normal for
    // -1021 <= x_k <= 1024 and at least 2^-kDoubleExponentSpread for x_k > -kDoubleExponentSpread. Where the
    // result is normal the product is exact, the same as scaling twice.
    e = unit_roots_exponent(coefficients, n);
    int exponent[kRootByRootDegree + 1];
    int top = INT_MIN;
    for (int k = 0; k <= n; ++k) {
        if (coefficients[k] == 0) continue;
        if (!std::isfinite(coefficients[k])) return false;
        exponent[k] = frexp_exponent(coefficients[k]) - e * k;  // of the row scaled to unit roots
        if (exponent[k] < -1021 || exponent[k] > 1024) return false;
        top = std::max(top, exponent[k]);
    }
    for (int k = 0; k <= n; ++k) {
        if (coefficients[k] == 0) {
            a[k] = 0;
            continue;
        }
        if (!(exponent[k] - top > -kDoubleExponentSpread && exponent[k] - top >= -1021)) return false;
        a[k] = times_power_of_two(coefficients[k], -e * k - top);
    }
    return true;
}

// The roots of the scaled row a (degree n) from approximations `values`, one for each real root (imaginary
// part exactly zero) and for each root above the axis (values below it are passed over: their mirror images
// stand for them), each polished into its ball; scaled back by 2^e into roots and radii. False, writing
// nothing, as solve_cubic_or_quartic.
bool isolated_roots(const double* a, int n, int e, const Cd* values, std::complex<double>* roots, double* radii) {
    // One ball for each real value and for each value above the axis (its conjugate is the mirror image);
    // a real ball on the axis that is isolated from every other ball holds a root equal to its own
    // conjugate, so a real one. The count must come out at n.
    DoubleBall balls[kRootByRootDegree];
    bool real[kRootByRootDegree];
    int count = 0;
    for (int k = 0; k < n; ++k) {
        if (!std::isfinite(values[k].real()) || !std::isfinite(values[k].imag())) return false;
        if (values[k].imag() < 0) continue;
        if (count + (values[k].imag() > 0 ? 2 : 1) > n) return false;
        DoubleBall ball = polished_ball(a, n, values[k]);
        if (!ball.valid) return false;
        if (values[k].imag() == 0) {
            ball.centre = {ball.centre.real() + 0.0, 0.0};  // (+0.0 for -0.0)
            real[count] = true;
            balls[count++] = ball;
        } else {
            if (!(ball.centre.imag() > 0)) return false;
            real[count] = real[count + 1] = false;
            balls[count++] = ball;
            balls[count] = ball;
            balls[count++].centre = std::conj(ball.centre);
        }
    }
    if (count != n) return false;

    // n disjoint balls, each holding a root, hold one root each. Where the roots would not stand apart if the
    // coefficients were known only to their rounding as doubles (discs of radius n 2 u f~(|z|) / |a0
    // prod (z_k - z_j)|, as the general certificate's double-data discs; at the roots the product is f'(z_k),
    // which the polish bounded from below), the general solver decides whether they are one multiple root:
    // such rows are declined, with a margin of two.
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < k; ++j) {
            // |c_k - c_j| from below (each part of the difference rounds once), the discs' reach from above.
            const Cd d = balls[k].centre - balls[j].centre;
            const double apart = lower_double_modulus(d.real(), d.imag()) * (1 - 2 * kUnit);
            const double reach = (balls[k].radius + balls[j].radius) * (1 + 2 * kUnit);
            const double data_reach = 2 * (balls[k].data_radius + balls[j].data_radius);
            if (!(apart > reach && apart > data_reach)) return false;
        }
    }

    // Back to x = 2^e y: exact for the values (normal doubles, checked), the radii rounded up where they fall
    // below the normal range.
    std::complex<double> found[kRootByRootDegree];
    double found_radii[kRootByRootDegree];
    for (int k = 0; k < n; ++k) {
        const Cd c = balls[k].centre;
        const double part = std::max(std::fabs(c.real()), std::fabs(c.imag()));
        if (!(balls[k].radius <= kOneUlp * part)) return false;
        const std::complex<double> v(times_power_of_two(c.real(), e) + 0.0, times_power_of_two(c.imag(), e) + 0.0);
        const double scaled_part = std::max(std::fabs(v.real()), std::fabs(v.imag()));
        if (!(scaled_part >= 0x1p-960 && scaled_part <= 0x1p959)) return false;
        if (!real[k] && v.imag() == 0) return false;  // a pair's imaginary part lost to underflow
        // A part or the radius that falls below the normal range rounds, by at most 2^-1075 each.
        double radius = times_power_of_two(balls[k].radius, e);
        const bool exact = times_power_of_two(v.real(), -e) == c.real() && times_power_of_two(v.imag(), -e) == c.imag();
        if (!exact || radius < 0x1p-1022) radius = std::nextafter(std::nextafter(radius, HUGE_VAL), HUGE_VAL);
        found[k] = v;
        found_radii[k] = radius;
    }
    std::copy_n(found, n, roots);
    std::copy_n(found_radii, n, radii);
    return true;
}

}  // namespace

bool solve_cubic_or_quartic(const double* coefficients, int n, std::complex<double>* roots, double* radii) {
    double a[5];
    int e;
    if (!scaled_for_balls(coefficients, n, a, e)) return false;
    Cd values[4];
    formula_values(a, n, values);
    return isolated_roots(a, n, e, values, roots, radii);
}

bool isolate_root_by_root(const double* coefficients, int n, const double* re, const double* im,
                          std::complex<double>* roots, double* radii) {
    if (n > kRootByRootDegree) return false;
    double a[kRootByRootDegree + 1];
    int e;
    if (!scaled_for_balls(coefficients, n, a, e)) return false;
    Cd values[kRootByRootDegree];
    for (int k = 0; k < n; ++k) {
        // Scaled like the row (exact unless a part leaves the normal range: the balls need no exact start).
        const double x = times_power_of_two(re[k], -e), y = times_power_of_two(im[k], -e);
        // A real root's approximation is off the axis by about the iteration's last error; a pair this close
        // to the axis is declined by its ball on the axis, which proves a real root or fails.
        values[k] = Cd(x, std::fabs(y) <= kRealApproximation * std::fabs(x) ? 0.0 : y);
    }
    return isolated_roots(a, n, e, values, roots, radii);
}

}  // namespace roots
