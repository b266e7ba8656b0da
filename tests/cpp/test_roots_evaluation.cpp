// The rigorous parts of the all-roots core against quad-precision references: the error bounds of the
// compensated evaluations (long double, double, and double on the real axis), and the Newton balls built on them.
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "evaluation.hpp"
#include "inclusion.hpp"
#include "roots_support.hpp"

namespace {

using roots::Coefficients;
using roots::CompensatedValue;
using roots::ComplexL;

std::vector<double> random_row(int degree, std::mt19937_64& generator) {
    std::normal_distribution<double> normal;
    std::vector<double> a(degree + 1);
    for (double& c : a) c = normal(generator);
    return a;
}

// Where the bounds are exercised: each root the solver returns (cancellation at its worst), the same point
// moved by a few units of long double, and points spread over the unit circle and inside it.
std::vector<ComplexL> probe_points(const std::vector<double>& a) {
    std::vector<ComplexL> points;
    const Solved s = solve_row(a);
    for (std::complex<double> r : s.roots) {
        const ComplexL z{r.real(), r.imag()};
        points.push_back(z);
        points.push_back(z + ComplexL{0x1p-62L, -0x1p-63L} * z);
        if (z.im == 0) points.push_back({z.re * (1 + 0x1p-61L), 0});  // along the axis, for the real evaluation
    }
    for (long double x : {-0.999L, -0.3L, 0.0L, 0.5L, 0.999L, -1.7L, 3.1L}) points.push_back({x, 0});
    for (int k = 0; k < 8; ++k) {
        const long double angle = 0.37L + k * 0.785L;
        points.push_back({0.999L * std::cos(angle), 0.999L * std::sin(angle)});
        points.push_back({0.3L * std::cos(angle), 0.3L * std::sin(angle)});
    }
    return points;
}

// Evaluates p at z, or the reversed polynomial at 1/z beyond the unit circle, both ways, and checks each
// bound against quad precision.
void expect_bounds_hold(const std::vector<double>& a, ComplexL z) {
    const int n = static_cast<int>(a.size()) - 1;
    const bool reversed = norm(z) > 1;
    const ComplexL w = reversed ? roots::reciprocal(z) : z;
    std::vector<long double> wide(a.begin(), a.end());
    const Coefficients<long double> extended{reversed ? wide.data() + n : wide.data(), reversed ? -1 : 1, n};
    const Coefficients<double> plain{reversed ? a.data() + n : a.data(), reversed ? -1 : 1, n};
    const ComplexQ at{w.re, w.im};
    const ComplexQ value = horner_quad(a, at, reversed), slope = horner_quad_derivative(a, at, reversed);
    std::vector<CompensatedValue> results{roots::evaluate_compensated(extended, w),
                                          roots::evaluate_compensated(plain, 1.0L, w)};
    if (w.im == 0) {
        // On the axis: the real recurrence must round as the complex one does (same value, same bounds).
        const CompensatedValue real = roots::evaluate_compensated_real(plain, 1.0L, w.re);
        EXPECT_EQ(real.value.re, results[1].value.re) << "at " << z.re;
        EXPECT_EQ(real.error, results[1].error) << "at " << z.re;
        EXPECT_EQ(real.derivative.re, results[1].derivative.re) << "at " << z.re;
        results.push_back(real);
    }
    // The completion in double, from the same sums: its bounds in long double for the same checks.
    const roots::CompensatedPoint point = roots::split_point(w);
    const roots::CompensatedValueD d =
        roots::complete_compensated_double(roots::compensated_sums(plain, point), point, n);
    results.push_back({{d.value.re, d.value.im},
                       {d.derivative.re, d.derivative.im},
                       d.magnitude,
                       d.error,
                       d.upper,
                       d.derivative_error,
                       d.curvature,
                       d.reach});
    for (const CompensatedValue& v : results) {
        // Quad's own error is far below these bounds; a relative 2^-100 of the magnitude covers it.
        const long double slack = v.magnitude * 0x1p-100L;
        const ComplexQ got{v.value.re, v.value.im}, got_slope{v.derivative.re, v.derivative.im};
        EXPECT_LE(modulus(got - value), v.error + slack) << "at " << z.re << " " << z.im << ", degree " << n;
        EXPECT_GE(v.upper + slack, modulus(value));
        EXPECT_LE(modulus(got_slope - slope), v.derivative_error + slack);
        // Second order in the unit roundoff of double: never more than 2^-80 of the magnitude here.
        EXPECT_LE(v.error, 0x1p-80L * v.magnitude + 2 * modulus(value));
    }
    // Both completions bound the same quantities: the one in double may only be wider (by up to sqrt(2) in
    // |f| where its square leaves double's normal range).
    Quad magnitude = 0;
    for (int k = 0; k <= n; ++k) magnitude = magnitude * modulus(at) + std::fabs(plain[k]);
    const CompensatedValue& l = results[1];
    EXPECT_GE(d.magnitude, magnitude);
    EXPECT_GE(l.magnitude, magnitude);
    EXPECT_GE(d.upper, l.upper * (1 - 0x1p-50L));
    EXPECT_LE(d.upper, l.upper * 1.5L);
}

TEST(CompensatedEvaluation, BoundsHoldAtRootsAndAcrossTheDisc) {
    std::mt19937_64 generator(20240611);
    for (int degree : {1, 3, 12, 50, 200}) {
        for (int trial = 0; trial < 3; ++trial) {
            const std::vector<double> a = random_row(degree, generator);
            for (ComplexL z : probe_points(a)) expect_bounds_hold(a, z);
        }
    }
}

TEST(CompensatedEvaluation, BoundsHoldUnderHeavyCancellation) {
    // Wilkinson's polynomial (roots 1..12, coefficients exact in double) near its roots, where |p| is some
    // 10^-16 of sum |a_i||z|^i, and a cluster (x - 1/2)^6.
    std::vector<double> roots_1_to_12;
    for (int k = 1; k <= 12; ++k) roots_1_to_12.push_back(k);
    const std::vector<double> wilkinson = from_roots(roots_1_to_12);
    const std::vector<double> cluster = from_roots({0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    for (const auto* a : {&wilkinson, &cluster}) {
        for (ComplexL z : probe_points(*a)) expect_bounds_hold(*a, z);
    }
}

TEST(CompensatedEvaluation, BoundsHoldAtTinyPoints) {
    // |z| ~ 1e-200: |z|^2 underflows double. The magnitude must still count every term, here a_2 z as much
    // as a_3 (x^3 + x^2 + x - 1e-200, whose real root is 1e-200).
    const std::vector<double> a{1, 1, 1, -1e-200};
    for (ComplexL z : {ComplexL{1e-200L, 0}, ComplexL{1e-200L, 3e-201L}, ComplexL{-2e-180L, 1e-180L}}) {
        expect_bounds_hold(a, z);
        const long double r = std::sqrt(norm(z));
        const CompensatedValue v = roots::evaluate_compensated(Coefficients<double>{a.data(), 1, 3}, 1.0L, z);
        EXPECT_GE(v.magnitude, 1e-200L + r + r * r + r * r * r) << z.re << " " << z.im;
    }
}

TEST(NewtonBall, HoldsTheRootAndIsFarBelowAUnitInTheLastPlace) {
    std::mt19937_64 generator(77);
    int checked = 0;
    for (int degree : {2, 7, 30, 120}) {
        const std::vector<double> a = random_row(degree, generator);
        const int n = degree;
        std::vector<long double> wide(a.begin(), a.end());
        for (std::complex<double> r : solve_row(a).roots) {
            const ComplexL z{r.real(), r.imag()};
            const bool reversed = norm(z) > 1;
            const ComplexL w = reversed ? roots::reciprocal(z) : z;
            const Coefficients<double> plain{reversed ? a.data() + n : a.data(), reversed ? -1 : 1, n};
            const roots::Ball ball = roots::newton_ball(roots::evaluate_compensated(plain, 1.0L, w), w, reversed);
            // The same ball from the completion in double.
            const roots::CompensatedPoint point = roots::split_point(w);
            const roots::Ball from_double = roots::newton_ball(
                roots::complete_compensated_double(roots::compensated_sums(plain, point), point, n), w, reversed);
            // The root, refined in quad from the same point, in the z plane.
            const ComplexQ root = newton_quad(a, ComplexQ{w.re, w.im}, reversed);
            ComplexQ in_z = root;
            if (reversed) {
                const Quad t = root.re * root.re + root.im * root.im;
                in_z = {root.re / t, -root.im / t};
            }
            for (const roots::Ball& b : {ball, from_double}) {
                ASSERT_TRUE(b.valid) << "degree " << n << " root " << r;
                const ComplexQ centre{b.centre.re, b.centre.im};
                EXPECT_LE(modulus(in_z - centre), b.radius) << "degree " << n << " root " << r;
                EXPECT_LE(b.radius, 0x1p-58L * modulus(in_z));
            }
            // Its radius counts what the long double one counts, with wider roundings.
            EXPECT_GE(from_double.radius, ball.radius * (1 - 0x1p-40L)) << "degree " << n << " root " << r;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2 + 7 + 30 + 120);
}

// sqrt in quad: Newton's iteration from long double's square root (each step doubles the correct bits).
Quad sqrt_quad(Quad a) {
    if (a <= 0) return 0;
    Quad s = std::sqrt(static_cast<long double>(a));
    for (int i = 0; i < 2; ++i) s = (s + a / s) / 2;
    return s;
}

Quad modulus_quad(ComplexQ z) {
    return sqrt_quad(z.re * z.re + z.im * z.im);
}

// The ball from a value in double against the radius it must reach, recomputed in quad from the same inputs:
// Kantorovich's t* - eta for eta = upper / slope, slope = |f'| less its error; how far the exact iterate may
// sit from x - value / derivative (the value's and the derivative's errors through the quotient); how far the
// computed iterate sits from that one (the quotient in double and the difference in long double, both taken
// exactly); and for an inverted ball, the map to 1/w and the rounding of the centre 1/next. Evaluations made
// up for each path: h small (no square root) or not, on either side of 2^-30, a point in double or in long
// double, inverted, and a point so small that |next|^2 leaves double's range.
TEST(NewtonBall, FromDoubleReachesTheRadiusRecomputedInQuad) {
    struct Case {
        const char* name;
        roots::ComplexD value, derivative;
        double error, derivative_error, curvature;
        ComplexL x;
        bool inverted;
    };
    const ComplexL wide_x{0.5L + 0x1p-60L, 0.25L - 0x1p-61L};  // not a double: next rounds in long double
    const Case cases[] = {
        {"converged", {3e-17, -1e-17}, {0.7, -0.3}, 1e-32, 1e-18, 4.0, wide_x, false},
        {"converged, inverted", {3e-17, -1e-17}, {0.7, -0.3}, 1e-32, 1e-18, 4.0, {0.6L + 0x1p-62L, -0.55L}, true},
        {"h below 2^-30", {1e-10, 2e-11}, {1.3, 0.4}, 1e-26, 1e-17, 14, wide_x, false},
        {"h above 2^-30", {1e-10, 2e-11}, {1.3, 0.4}, 1e-26, 1e-17, 20, wide_x, false},
        {"h = 0.3", {1e-3, 0}, {1, 0}, 1e-20, 1e-17, 300, {0.5L, 0.0L}, false},
        {"h = 0.25, inverted", {1e-3, 2e-4}, {1, -0.5}, 1e-20, 1e-17, 300, {0.3L, 0.2L}, true},
        {"tiny point", {1e-300, 1e-301}, {1, 0}, 1e-316, 1e-17, 1.0, {1e-160L, -3e-161L}, false},
    };
    for (const Case& c : cases) {
        roots::CompensatedValueD v;
        v.value = c.value;
        v.derivative = c.derivative;
        v.error = c.error;
        v.derivative_error = c.derivative_error;
        v.curvature = c.curvature;
        v.magnitude = 1;
        v.upper = std::hypot(c.value.re, c.value.im) * (1 + 0x1p-50) + c.error;
        v.reach = 1;
        const roots::Ball ball = roots::newton_ball(v, c.x, c.inverted);
        ASSERT_TRUE(ball.valid) << c.name;
        const ComplexQ value{c.value.re, c.value.im}, derivative{c.derivative.re, c.derivative.im};
        const Quad slope = modulus_quad(derivative) - c.derivative_error, eta = Quad(v.upper) / slope;
        const Quad h = Quad(c.curvature) / slope * eta;
        const Quad beyond = 2 * eta / (1 + sqrt_quad(1 - 2 * h)) - eta;
        const Quad squared = derivative.re * derivative.re + derivative.im * derivative.im;
        const ComplexQ quotient{(value.re * derivative.re + value.im * derivative.im) / squared,
                                (value.im * derivative.re - value.re * derivative.im) / squared};
        const Quad moved = (Quad(c.error) + modulus_quad(quotient) * c.derivative_error) / slope;
        // The computed iterate against the exact x - quotient.
        const ComplexQ exact_next = ComplexQ{c.x.re, c.x.im} - quotient;
        Quad needed = beyond + moved;
        if (!c.inverted) {
            needed += modulus_quad(ComplexQ{ball.centre.re, ball.centre.im} - exact_next);
        } else {
            // The centre is the rounded reciprocal of next = x - value / derivative, both as the ball forms them.
            const roots::ComplexD step = c.value / c.derivative;
            const ComplexL next{c.x.re - step.re, c.x.im - step.im};
            const ComplexL centre = roots::reciprocal(next);
            EXPECT_EQ(ball.centre.re, centre.re) << c.name;
            EXPECT_EQ(ball.centre.im, centre.im) << c.name;
            const ComplexQ next_q{next.re, next.im};
            const Quad w_radius = needed + modulus_quad(next_q - exact_next), m = modulus_quad(next_q);
            ASSERT_LT(w_radius, m) << c.name;
            const Quad t = next_q.re * next_q.re + next_q.im * next_q.im;
            const ComplexQ exact_centre{next_q.re / t, -next_q.im / t};
            needed =
                w_radius / (m * (m - w_radius)) + modulus_quad(ComplexQ{ball.centre.re, ball.centre.im} - exact_centre);
        }
        EXPECT_GE(Quad(ball.radius), needed) << c.name;
        // And not wider than the roundings explain: a few units of double over what is needed, beyond
        // long double's rounding of the centre.
        const Quad centre_size = modulus_quad(ComplexQ{ball.centre.re, ball.centre.im});
        const Quad size = modulus_quad(quotient) * (c.inverted ? centre_size * centre_size : 1);
        EXPECT_LE(Quad(ball.radius), needed * (1 + Quad(0x1p-45)) + 16 * Quad(0x1p-53) * size +
                                         10 * Quad(0x1p-64) * centre_size + Quad(0x1p-1060) / squared)
            << c.name;
    }
}

// The balls two at a time against one at a time, bit for bit, on values from the completion in double at
// the roots of random rows and points near them (converged balls, the common path), mixed with made-up ones
// off it (h above 2^-30, a tiny point, a derivative too small, a non-finite value) in every lane position and
// odd counts.
TEST(NewtonBall, TwoAtATimeGiveTheBitsOfOneAtATime) {
    std::mt19937_64 generator(31);
    std::vector<roots::CompensatedValueD> values;
    std::vector<ComplexL> points;
    std::vector<bool> inverted;
    for (int degree : {3, 8, 20}) {
        const std::vector<double> a = random_row(degree, generator);
        for (std::complex<double> r : solve_row(a).roots) {
            for (long double shift : {0.0L, 0x1p-40L, 0x1p-20L}) {
                const ComplexL z{r.real() * (1 + shift), r.imag() - shift};
                const bool reversed = norm(z) > 1;
                const ComplexL w = reversed ? roots::reciprocal(z) : z;
                const Coefficients<double> plain{reversed ? a.data() + degree : a.data(), reversed ? -1 : 1, degree};
                const roots::CompensatedPoint point = roots::split_point(w);
                values.push_back(
                    roots::complete_compensated_double(roots::compensated_sums(plain, point), point, degree));
                points.push_back(w);
                inverted.push_back(reversed);
            }
        }
    }
    // Where the iterate's error outweighs the rounding of next, every rounding of the ball shows in its radius.
    for (size_t k = 0; k < values.size(); k += 5) values[k].error = 1e-3 * values[k].upper + 1e-30;
    roots::CompensatedValueD off = values[0];
    off.curvature = 1e6 / (values[0].upper + 1e-300);  // h far above 2^-30
    values.push_back(off);
    points.push_back(points[0]);
    inverted.push_back(false);
    off = values[1];
    values.push_back(off);
    points.push_back({1e-170L, 2e-171L});  // |near|^2 below double's range
    inverted.push_back(false);
    off.derivative = {1e-160, 0};  // |f'|^2 below double's range
    values.push_back(off);
    points.push_back(points[1]);
    inverted.push_back(true);
    off.value = {std::numeric_limits<double>::infinity(), 0};
    values.push_back(off);
    points.push_back(points[1]);
    inverted.push_back(false);
    // Interleave the made-up values with the others so that each sits in both lanes of a pair.
    const size_t made_up = 4, total = values.size(), lanes[made_up] = {0, 3, 4, 7};
    for (size_t k = 0; k < made_up; ++k) {
        const size_t from = total - made_up + k, to = lanes[k];
        std::swap(values[from], values[to]);
        std::swap(points[from], points[to]);
        const bool t = inverted[from];
        inverted[from] = inverted[to];
        inverted[to] = t;
    }
    int valid = 0, common = 0;
    for (int count : {static_cast<int>(total), static_cast<int>(total) - 1, 1}) {
        std::vector<roots::Ball> together(count);
        std::unique_ptr<bool[]> flags(new bool[count]);
        for (int i = 0; i < count; ++i) flags[i] = inverted[i];
        roots::newton_balls(values.data(), points.data(), flags.get(), count, together.data());
        for (int i = 0; i < count; ++i) {
            const roots::Ball alone = roots::newton_ball(values[i], points[i], inverted[i]);
            ASSERT_EQ(together[i].valid, alone.valid) << i;
            EXPECT_EQ(std::memcmp(&together[i].centre.re, &alone.centre.re, 10), 0) << i;
            EXPECT_EQ(std::memcmp(&together[i].centre.im, &alone.centre.im, 10), 0) << i;
            EXPECT_EQ(std::memcmp(&together[i].radius, &alone.radius, 10), 0) << i;
            valid += alone.valid;
            common += alone.valid && alone.radius <= 0x1p-58L * modulus(ComplexQ{alone.centre.re, alone.centre.im});
        }
    }
    // Both kinds of lanes were exercised: settled balls and refusals.
    EXPECT_GT(common, 40);
    EXPECT_LT(valid, 2 * static_cast<int>(total));
}

TEST(NewtonBall, RefusesWhereNewtonProvesNothing) {
    // At a double root the derivative vanishes; far from any root the curvature term exceeds one half.
    const std::vector<double> double_root = from_roots({1, 1, 3});
    const Coefficients<double> a{double_root.data(), 1, 3};
    EXPECT_FALSE(roots::newton_ball(roots::evaluate_compensated(a, 1.0L, ComplexL{1, 0}), {1, 0}, false).valid);
    const std::vector<double> spread = from_roots({0.9, -0.9, 0.1});
    const Coefficients<double> b{spread.data(), 1, 3};
    EXPECT_FALSE(roots::newton_ball(roots::evaluate_compensated(b, 1.0L, ComplexL{0, 0.5}), {0, 0.5}, false).valid);
    // The ball from the completion in double declines the same points.
    for (const auto& [c, x] : {std::pair{a, ComplexL{1, 0}}, std::pair{b, ComplexL{0, 0.5}}}) {
        const roots::CompensatedPoint point = roots::split_point(x);
        const roots::CompensatedValueD v =
            roots::complete_compensated_double(roots::compensated_sums(c, point), point, c.degree);
        EXPECT_FALSE(roots::newton_ball(v, x, false).valid) << x.re << " " << x.im;
    }
}

// |f'|^2 above double's range: its reciprocal rounds to zero, and with it the step, eta and h. The root lies
// 2^-50 from x, far outside the ball of about 2^-63 |x| around x that the ball would otherwise claim.
TEST(NewtonBall, FromDoubleRefusesADerivativeWhoseSquareOverflows) {
    roots::CompensatedValueD v;
    v.value = {0x1p470, 0};
    v.derivative = {0x1p520, 0};
    v.error = 0x1p400;
    v.derivative_error = 0x1p440;
    v.curvature = 1;
    v.magnitude = 1;
    v.upper = 0x1p470 * (1 + 0x1p-40);
    v.reach = 1;
    for (bool inverted : {false, true}) {
        const ComplexL x{0.5L, 0.25L};
        EXPECT_FALSE(roots::newton_ball(v, x, inverted).valid) << inverted;
        const roots::CompensatedValueD pair_values[2] = {v, v};
        const ComplexL pair_points[2] = {x, x};
        const bool flags[2] = {inverted, inverted};
        roots::Ball balls[2];
        roots::newton_balls(pair_values, pair_points, flags, 2, balls);
        EXPECT_FALSE(balls[0].valid || balls[1].valid) << inverted;
    }
}

}  // namespace
