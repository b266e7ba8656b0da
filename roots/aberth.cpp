#include "aberth.hpp"

#include <algorithm>
#include <cstring>

#include "block_kernels.hpp"
#include "certificate.hpp"
#include "inclusion.hpp"
#include "sweep_pool.hpp"

namespace roots {

namespace {

// |re| + |im|: between |z| and sqrt(2) |z|, enough for the stopping tests, and it neither underflows nor
// calls the C library.
template <typename Real>
Real l1(Complex<Real> z) {
    return std::fabs(z.re) + std::fabs(z.im);
}

// |re| + |im| of a long double value, an upper bound of its modulus.
long double l1_size(ComplexL z) {
    return std::fabs(z.re) + std::fabs(z.im);
}

// Newton's correction p/p'(z) as numerator over denominator. Where the reversed polynomial q was evaluated at
// w = 1/z, p'/p(z) = w (n - w q'(w)/q(w)), so p/p'(z) = z q / (n q - w q').
template <typename Real>
struct Correction {
    Complex<Real> numerator, denominator;
};

template <typename Real>
Correction<Real> newton(Complex<Real> value, Complex<Real> derivative, Complex<Real> z, Complex<Real> w, bool inverted,
                        int n) {
    if (!inverted) return {value, derivative};
    return {z * value, Real(n) * value - w * derivative};
}

template <typename Real>
Complex<Real> aberth_sum(const Real* re, const Real* im, int n, int k, Complex<Real> z) {
    Real sr = 0, si = 0;
    for (int j = 0; j < n; ++j) {
        if (j == k) continue;
        const Real dx = z.re - re[j], dy = z.im - im[j];
        const Real t = 1 / (dx * dx + dy * dy);
        sr += dx * t;
        si -= dy * t;
    }
    return {sr, si};
}

// The same sum for double where a square underflows or overflows: each term by Smith's division.
ComplexD aberth_sum_smith(const double* re, const double* im, int n, int k, ComplexD z) {
    double sr = 0, si = 0;
    for (int j = 0; j < n; ++j) {
        if (j == k) continue;
        const double dx = z.re - re[j], dy = z.im - im[j];
        if (std::fabs(dx) >= std::fabs(dy)) {
            const double r = dy / dx, d = dx + dy * r;
            sr += 1 / d;
            si -= r / d;
        } else {
            const double r = dx / dy, d = dy + dx * r;
            sr += r / d;
            si -= 1 / d;
        }
    }
    return {sr, si};
}

// Aberth's step N / (1 - N S) for Newton's correction N = numerator / denominator, with one division:
// numerator / (denominator - numerator S).
template <typename Real>
Complex<Real> aberth_step(const Correction<Real>& c, Complex<Real> sum) {
    return c.numerator / (c.denominator - c.numerator * sum);
}

// The same in double, where the quotient's products a b-bar may leave the range of double although the
// quotient does not (a residual of 2^-860 over a denominator of 2^-454): numerator and denominator are then
// scaled by one power of two that brings the denominator near 1.
ComplexD aberth_step(const Correction<double>& c, ComplexD sum) {
    const ComplexD b = c.denominator - c.numerator * sum;
    const double size = std::fabs(b.re) + std::fabs(b.im), top = std::fabs(c.numerator.re) + std::fabs(c.numerator.im);
    if (size > 0x1p-400 && size < 0x1p400 && top > 0x1p-400 && top < 0x1p400) return c.numerator / b;
    if (!(size > 0) || !std::isfinite(size)) return c.numerator / b;  // not finite: the caller's case
    int e;
    std::frexp(size, &e);
    return ComplexD{std::ldexp(c.numerator.re, -e), std::ldexp(c.numerator.im, -e)} /
           ComplexD{std::ldexp(b.re, -e), std::ldexp(b.im, -e)};
}

// 1/z in double without overflow or underflow in |z|^2 (|z| up to 2^kDoubleExponentSpread here).
ComplexD scaled_reciprocal(ComplexD z) {
    const double size = std::fabs(z.re) + std::fabs(z.im);
    if (size < 0x1p400) return reciprocal(z);
    int e;
    std::frexp(size, &e);
    const ComplexD r = reciprocal(ComplexD{std::ldexp(z.re, -e), std::ldexp(z.im, -e)});
    return {std::ldexp(r.re, -e), std::ldexp(r.im, -e)};
}

// Every root lies in the annulus of the root bounds; an approximation thrown outside is put back on its edge
// along its own ray (the origin goes to a fixed non-real point of the inner circle). |re| + |im| lies between
// |z| and sqrt(2) |z|, which settles the common case without a square root, in the approximation's own type
// (the double phase runs only where the bounds are within the range of double).
template <typename Real>
struct Annulus {
    const RootBounds& bounds;
    Real upper = Real(bounds.upper), lower = Real(bounds.lower * 1.4142135623730951L);

    Complex<Real> clamp(Complex<Real> z) const {
        const Real s = std::fabs(z.re) + std::fabs(z.im);
        if (s <= upper && s >= lower) return z;
        const long double r = std::sqrt(norm(ComplexL{z.re, z.im}));
        if (r == 0) return {Real(bounds.lower * 0.7648421872844885L), Real(bounds.lower * 0.6442176872376910L)};
        if (r > bounds.upper) return {Real(z.re * (bounds.upper / r)), Real(z.im * (bounds.upper / r))};
        if (r < bounds.lower) return {Real(z.re * (bounds.lower / r)), Real(z.im * (bounds.lower / r))};
        return z;
    }
};

// A fixed small turn for an approximation whose step is not finite (it met another one exactly).
template <typename Real>
Complex<Real> nudge(Complex<Real> z) {
    return z + Complex<Real>{Real(0x1p-30), Real(0x1p-31)} * z;
}

// Approximations that move together in a sweep, from the values at the start of their stage: one block
// below kParallelDegree (fewer stages cost sweeps), an eighth of the row beyond, where the blocks of a stage
// are shared out over the threads. A function of n alone: the same iteration on every thread count.
int stage_size(int n) {
    if (n < kParallelDegree) return kBlockLanes;
    return (n / 8 + kBlockLanes - 1) / kBlockLanes * kBlockLanes;
}

// One block of the double phase: the members (unsettled approximations) evaluated together, then those
// that still move by their Aberth steps, from sums against re/im as they are (nothing writes them while a
// stage runs). Writes only what is the members': done[], and their next values and whether they move in the
// stage's slots `slot`...
struct DoubleStage {
    const Row& row;
    Workspace& ws;
    const Annulus<double>& annulus;
    double noise, settled;
    const LaneKernels& lanes = lane_kernels();

    // A stage's block of members: loaded from re/im, then swept (its moves into the stage's slots).
    bool block(const int* members, int count, int slot) const {
        SumBlock block;
        for (int l = 0; l < count; ++l) {
            block.add(members[l], ws.re_d[members[l]], ws.im_d[members[l]]);
            ws.stage_moves[slot + l] = 0;
        }
        return sweep<false>(block, slot);
    }

    // One sweep of the members in `block`. Whole: the stage is this block alone, so its moves go straight into
    // re/im (nothing reads them once the sums are taken), and the block is left holding the members still
    // unsettled at their new points, in order: the next sweep's block. Else the moves go into the stage's
    // slots from `slot`. Returns whether a member moved.
    template <bool Whole>
    bool sweep(SumBlock& block, int slot) const {
        const int n = row.n, count = block.count;
        double* re = ws.re_d.data();
        double* im = ws.im_d.data();
        unsigned char* done = ws.done.data();
        HornerBlock values;
        StepBlock steps;
        int evaluated = lanes.evaluate(row.scaled, n, block, values, noise, steps);
        if (evaluated & kRarePoint) {  // beyond 2^400 the square may overflow: scaled instead
            for (int l = 0; l < count; ++l) {
                if (!values.reversed[l]) continue;
                const ComplexD w = scaled_reciprocal({block.zr[l], block.zi[l]});
                values.wr[l] = w.re;
                values.wi[l] = w.im;
            }
            evaluate_block(row.scaled, n, values);
            evaluated = lanes.newton(block, values, noise, n, steps) ? kQuietLane : 0;
        }
        int lane_slot[kBlockLanes];
        for (int l = 0; l < count; ++l) lane_slot[l] = slot + l;
        if (evaluated & kQuietLane) {  // a residual within the noise: done
            int kept = 0;
            for (int l = 0; l < count; ++l) {
                if (steps.quiet[l]) {
                    done[block.index[l]] = 1;
                    continue;
                }
                steps.num_re[kept] = steps.num_re[l];
                steps.num_im[kept] = steps.num_im[l];
                steps.den_re[kept] = steps.den_re[l];
                steps.den_im[kept] = steps.den_im[l];
                lane_slot[kept] = lane_slot[l];
                block.index[kept] = block.index[l];
                block.zr[kept] = block.zr[l];
                block.zi[kept] = block.zi[l];
                ++kept;
            }
            block.count = kept;
        }
        if (block.count == 0) return false;
        if (!lanes.move(re, im, n, block, annulus.upper, annulus.lower, settled, steps)) {
            for (int l = 0; l < block.count; ++l) {
                if (block.fits[l]) continue;
                const ComplexD sum =
                    aberth_sum_smith(re, im, n, static_cast<int>(block.index[l]), {block.zr[l], block.zi[l]});
                block.sr[l] = sum.re;
                block.si[l] = sum.im;
            }
            lanes.steps(block, annulus.upper, annulus.lower, settled, steps);
        }
        bool moved = false;
        int kept = 0;  // Whole: the members that go on, at their new points
        const auto move = [&](int l, int j, ComplexD next) {
            moved = true;
            if (!Whole) {
                ws.stage_re[lane_slot[l]] = next.re;
                ws.stage_im[lane_slot[l]] = next.im;
                ws.stage_moves[lane_slot[l]] = 1;
                return;
            }
            re[j] = next.re;
            im[j] = next.im;
            if (done[j]) return;
            block.index[kept] = j;
            block.zr[kept] = next.re;
            block.zi[kept] = next.im;
            ++kept;
        };
        for (int l = 0; l < block.count; ++l) {
            const int j = static_cast<int>(block.index[l]);
            if (steps.common[l]) {
                if (steps.settles[l]) done[j] = 1;
                move(l, j, {steps.next_re[l], steps.next_im[l]});
                continue;
            }
            const ComplexD z{block.zr[l], block.zi[l]};
            const ComplexD sum{block.sr[l], block.si[l]};
            const Correction<double> c{{steps.num_re[l], steps.num_im[l]}, {steps.den_re[l], steps.den_im[l]}};
            const ComplexD delta = aberth_step(c, sum);
            if (!finite(delta)) {  // left to the compensated finish
                done[j] = 1;
                continue;
            }
            const ComplexD next = annulus.clamp(z - delta);
            // Newton's correction, unlike Aberth's, measures the distance to a root of p alone, whatever the
            // other approximations do (its size compared without a division: within sqrt(2) is enough).
            if (l1(c.numerator) <= settled * l1(next) * l1(c.denominator)) done[j] = 1;
            move(l, j, next);
        }
        if (Whole) block.count = kept;
        return moved;
    }
};

}  // namespace

int iterate_double(const Row& row, Workspace& ws, int cap) {
    const int n = row.n;
    double* re = ws.re_d.data();
    double* im = ws.im_d.data();
    unsigned char* done = ws.done.data();
    const Annulus<double> annulus{row.bounds};
    // Plain complex Horner errs by up to about 4n u times the magnitude; below that the residual is noise.
    // A step from where Newton's correction is below `settled` leaves about 2^-48 (convergence is cubic),
    // from which the finish's Newton ball certifies in one evaluation as long as its curvature term, which
    // grows with n^2, stays small; beyond degree 40 the iteration goes on to 2^-72.
    const DoubleStage stage{row, ws, annulus, 4.0 * (n + 1) * kUnitD, n <= 40 ? 0x1p-16 : 0x1p-24};
    const int per_stage = stage_size(n);
    int* members = ws.stage_members.data();
    int count = 0;
    const auto task = [&](int b) {
        stage.block(members + b * kBlockLanes, std::min(kBlockLanes, count - b * kBlockLanes), b * kBlockLanes);
    };
    int sweep = 0;
    // A row of one block: the block itself carries the members from sweep to sweep (ws.check(0) is the one
    // check of a sweep's members loop below).
    if (n <= kBlockLanes) {
        SumBlock block;
        for (int k = 0; k < n; ++k)
            if (!done[k]) block.add(k, re[k], im[k]);
        while (sweep < cap) {
            ++sweep;
            ws.check(0);
            if (block.count == 0 || !stage.sweep<true>(block, 0)) break;
        }
        return sweep;
    }
    while (sweep < cap) {
        ++sweep;
        bool moved = false;
        // Stages of up to per_stage unsettled approximations in index order, cut into blocks of kBlockLanes;
        // a stage's approximations move together, from the values at its start (later stages see the moves
        // of earlier ones).
        for (int k = 0; k < n;) {
            count = 0;
            for (; k < n && count < per_stage; ++k) {
                ws.check(k);
                if (!done[k]) members[count++] = k;
            }
            if (count == 0) break;
            // One block (ws.check above is the interrupt's): no task to share out, no stage slots to copy back.
            if (count <= kBlockLanes) {
                SumBlock block;
                for (int l = 0; l < count; ++l) block.add(members[l], re[members[l]], im[members[l]]);
                moved |= stage.sweep<true>(block, 0);
                continue;
            }
            run_tasks(ws.pool, (count + kBlockLanes - 1) / kBlockLanes, task, ws.interrupt);
            for (int i = 0; i < count; ++i) {
                if (!ws.stage_moves[i]) continue;
                re[members[i]] = ws.stage_re[i];
                im[members[i]] = ws.stage_im[i];
                moved = true;
            }
        }
        if (!moved) break;
    }
    return sweep;
}

int iterate_extended(const Row& row, Workspace& ws, int cap) {
    const int n = row.n;
    long double* re = ws.re.data();
    long double* im = ws.im.data();
    unsigned char* done = ws.done.data();
    const long double noise = 4.0L * (n + 1) * kUnitL;
    const Annulus<long double> annulus{row.bounds};
    int sweep = 0;
    while (sweep < cap) {
        ++sweep;
        bool moved = false;
        for (int k = 0; k < n; ++k) {
            ws.check(k);
            if (done[k]) continue;
            const ComplexL z{re[k], im[k]};
            const bool inverted = norm(z) > 1;
            const ComplexL w = inverted ? reciprocal(z) : z;
            const ValueL v = evaluate(inverted ? row.reversed() : row.forward(), w);
            const Correction<long double> c = newton(v.value, v.derivative, z, w, inverted, n);
            if (l1(v.value) <= noise * v.magnitude || l1(c.numerator) <= 0x1p-60L * l1(z) * l1(c.denominator)) {
                done[k] = 1;
                continue;
            }
            const ComplexL delta = aberth_step(c, aberth_sum(re, im, n, k, z));
            const ComplexL next = finite(delta) ? annulus.clamp(z - delta) : nudge(z);
            re[k] = next.re;
            im[k] = next.im;
            moved = true;
        }
        if (!moved) break;
    }
    return sweep;
}

namespace {

// The coefficients of p' (then of q', q(w) = w^n p(1/w)), highest power first: (n - k) a_k. In long double
// they are exact up to degree 2^11 (53 + 11 bits), and their high and low parts in double then exact too.
void make_slopes(const Row& row, Workspace& ws) {
    const int n = row.n;
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < n; ++k) {
            const int source = side == 0 ? k : n - k;
            const long double b = static_cast<long double>(n - k) * (row.scaled ? row.scaled[source] : row.a[source]);
            double* high = &ws.slope_high[side * n + k];
            long double* low = &ws.slope_low[side * n + k];
            if (row.scaled) {
                *high = static_cast<double>(b);
                *low = b - *high;
            } else {
                *low = b;
            }
        }
    }
    ws.slopes_ready = true;
}

// Where plain Horner's bound on the derivative is not small against it (its terms cancel as badly as the
// value's: Wilkinson's polynomials beyond degree 20), Newton's correction has no correct digit and the
// iteration wanders; the derivative is then evaluated compensated, on the coefficients of p' (or q').
void refine_derivative(const Row& row, Workspace& ws, bool inverted, ComplexL w, CompensatedValue& v) {
    const int n = row.n;
    if (n < 2 || !(v.derivative_error > 0x1p-24L * (std::fabs(v.derivative.re) + std::fabs(v.derivative.im)))) return;
    if (!ws.slopes_ready) make_slopes(row, ws);
    const int offset = inverted ? n : 0;
    const Coefficients<long double> low{&ws.slope_low[offset], 1, n - 1};
    CompensatedValue d;
    long double rest = 0, rest_error = 0;  // the low parts' magnitude and error bound
    if (row.scaled) {
        d = evaluate_compensated(Coefficients<double>{&ws.slope_high[offset], 1, n - 1}, row.scale, w);
        // The low parts, plain Horner in long double: at most gamma_4n of their magnitudes (which already
        // carry the margin of their own rounding), times the scale.
        const ValueL l = evaluate(low, w);
        d.value = d.value + ComplexL{l.value.re * row.scale, l.value.im * row.scale};
        rest_error = (4 * n * kUnitL * kSecondOrder * l.magnitude * (1 + 4 * n * kUnitL) + kUnitL * l1_size(l.value)) *
                     row.scale;
        rest = l.magnitude * row.scale;
    } else {
        d = evaluate_compensated(low, w);
    }
    // Beyond degree 2^11 the coefficients (n - k) a_k are rounded, each by u_L of itself.
    const long double coefficients = n > 2048 ? kUnitL * (d.magnitude + rest) * kSecondOrder : 0;
    const long double error = (d.error + rest_error + coefficients + 2 * kUnitL * l1_size(d.value)) * (1 + 8 * kUnitL);
    if (!(error < v.derivative_error)) return;
    v.derivative = d.value;
    v.derivative_error = error;
}

}  // namespace

namespace {

// Where approximation k is evaluated: at itself, or beyond the unit circle at w = 1/z on the reversed
// polynomial.
struct CentrePoint {
    bool inverted;
    ComplexL w;
};

CentrePoint centre_point(const Workspace& ws, int k) {
    const ComplexL z{ws.re[k], ws.im[k]};
    const bool inverted = norm(z) > 1;
    return {inverted, inverted ? reciprocal(z) : z};
}

void record_evaluation(Workspace& ws, int k, const CentrePoint& c, long double upper, long double magnitude) {
    ws.evaluation[k] = {true, c.inverted, c.w, upper, magnitude};
    if (c.inverted) {  // the centre is 1/w: its rounding becomes the approximation
        const ComplexL centre = reciprocal(c.w);
        ws.re[k] = centre.re;
        ws.im[k] = centre.im;
    }
}

void record_centre(const Row& row, Workspace& ws, int k, const CentrePoint& c, CompensatedValue& v) {
    refine_derivative(row, ws, c.inverted, c.w, v);
    record_evaluation(ws, k, c, v.upper, v.magnitude);
}

// A Newton ball this tight around approximation z settles its root: its centre is the estimate, and no step
// is needed.
bool settles(const Ball& ball, ComplexL z) {
    return ball.valid && ball.radius <= kSettledBall * l1(z);
}

// Where the value in double v settles the root at once (its derivative well conditioned, so that
// refine_derivative would keep it, and its Newton ball tight): records it and that ball, and says so. The
// long double value is then never formed.
bool settled_in_double(const Row& row, Workspace& ws, int k, const CentrePoint& c, const CompensatedValueD& v,
                       const Ball& ball) {
    if (v.derivative_error > 0x1p-24 * l1(v.derivative)) return false;
    if (!settles(ball, ComplexL{ws.re[k], ws.im[k]})) return false;
    // Times the row's scale, a power of two: exact.
    record_evaluation(ws, k, c, v.upper * row.scale, v.magnitude * row.scale);
    ws.ball[k] = ball;
    return true;
}

// evaluate_centre at ks[0..count), count <= kBlockLanes; a row in double has the loops of all its points run
// together by the block kernel, with evaluate_centre's bits. A point that settled_in_double has settled[i]
// set and no values[i].
void evaluate_centres(const Row& row, Workspace& ws, const int* ks, int count, CompensatedValue* values,
                      bool* settled) {
    if (!row.scaled) {
        for (int i = 0; i < count; ++i) {
            values[i] = evaluate_centre(row, ws, ks[i]);
            settled[i] = false;
        }
        return;
    }
    CompensatedBlock block;
    CentrePoint points[kBlockLanes];
    // All points, then their splits: a long double read back right after it is stored waits for the store.
    for (int i = 0; i < count; ++i) points[i] = centre_point(ws, ks[i]);
    for (int i = 0; i < count; ++i) block.add(points[i].w, points[i].inverted);
    compensated_block(row.scaled, row.n, block);
    // The values in double and their balls lane after lane, each a chain of its own: the lanes' chains
    // overlap.
    CompensatedValueD in_double[kBlockLanes];
    ComplexL at[kBlockLanes];
    bool inverted[kBlockLanes];
    Ball balls[kBlockLanes];
    for (int i = 0; i < count; ++i) {
        in_double[i] = block.completed(i);
        at[i] = points[i].w;
        inverted[i] = points[i].inverted;
    }
    newton_balls(in_double, at, inverted, count, balls);
    for (int i = 0; i < count; ++i) {
        settled[i] = settled_in_double(row, ws, ks[i], points[i], in_double[i], balls[i]);
        if (settled[i]) continue;
        values[i] = complete_compensated(block.sums(i), block.point(i), row.n, row.scale);
        record_centre(row, ws, ks[i], points[i], values[i]);
    }
}

}  // namespace

CompensatedValue evaluate_centre(const Row& row, Workspace& ws, int k) {
    const CentrePoint c = centre_point(ws, k);
    CompensatedValue v =
        row.scaled ? evaluate_compensated(c.inverted ? row.reversed_double() : row.forward_double(), row.scale, c.w)
                   : evaluate_compensated(c.inverted ? row.reversed() : row.forward(), c.w);
    record_centre(row, ws, k, c, v);
    return v;
}

namespace {

// The compensated finish in stages like the double phase's: each block of a stage (over the threads) makes one
// compensated evaluation at each member, its Newton ball (ws.ball[k]) and, from the double sums, its Aberth
// correction (ws.correction[k]); then this thread takes the long double sums of the members whose double sum
// did not fit (they read the centres the evaluations rounded). A member has converged when its ball is
// within 2^-58 of |z| (far inside the unit in the last place of double), or its step is below what its disc
// would resolve (n |step| within 2^-56 of |z|) or below the resolution of long double, or its residual is no
// larger than the residual's error bound. Member i's outcome is ws.stage_moves[i]: 0 converged, 1 moves.
struct FinishStage {
    const Row& row;
    Workspace& ws;
    const int* members;
    int count;

    static constexpr unsigned char kConverged = 0, kMoves = 1, kNeedsExtendedSum = 2;

    void block(int b) const {
        const int n = row.n, first = b * kBlockLanes, last = std::min(count, first + kBlockLanes);
        SumBlock sums;
        int lane_slot[kBlockLanes];
        ComplexL before[kBlockLanes];  // the approximations as they were: an inverted centre rounds them anew
        for (int i = first; i < last; ++i) before[i - first] = {ws.re[members[i]], ws.im[members[i]]};
        CompensatedValue values[kBlockLanes];
        bool settled[kBlockLanes];
        evaluate_centres(row, ws, members + first, last - first, values, settled);
        for (int i = first; i < last; ++i) {
            const int k = members[i];
            const ComplexL z = before[i - first];
            const CompensatedValue& v = values[i - first];
            const Evaluation& e = ws.evaluation[k];
            if (!settled[i - first]) ws.ball[k] = newton_ball(v, e.w, e.inverted);
            if (settled[i - first] || settles(ws.ball[k], z)) {
                // Zero bits are {+0, +0}: as {0, 0} it was stored in long double, then read back for the copy.
                std::memset(&ws.correction[k], 0, sizeof(ComplexL));
                ws.stage_moves[i] = kConverged;
                continue;
            }
            const Correction<long double> c = newton(v.value, v.derivative, z, e.w, e.inverted, n);
            ws.stage_z[i] = z;
            ws.stage_numerator[i] = c.numerator;
            ws.stage_denominator[i] = c.denominator;
            ws.stage_small_residual[i] = l1(v.value) <= v.error;
            ws.stage_moves[i] = kNeedsExtendedSum;
            if (row.scaled) {
                lane_slot[sums.count] = i;
                sums.add(k, static_cast<double>(z.re), static_cast<double>(z.im));
            }
        }
        if (sums.count == 0) return;
        aberth_sums(ws.re_d.data(), ws.im_d.data(), n, sums);
        for (int l = 0; l < sums.count; ++l)
            if (sums.fits[l]) step(lane_slot[l], ComplexL{sums.sr[l], sums.si[l]});
    }

    void step(int i, ComplexL sum) const {
        const int k = members[i];
        const ComplexL delta =
            aberth_step(Correction<long double>{ws.stage_numerator[i], ws.stage_denominator[i]}, sum);
        if (!finite(delta)) {
            ws.correction[k] = {0, 0};
            ws.stage_moves[i] = kConverged;
            return;
        }
        ws.correction[k] = delta;
        const long double size = l1(ws.stage_z[i]), length = l1(delta);
        const bool converged =
            row.n * length <= 0x1p-56L * size || length <= 0x1p-63L * size || ws.stage_small_residual[i];
        ws.stage_moves[i] = converged ? kConverged : kMoves;
    }

    void run() const {
        const auto task = [this](int b) { block(b); };
        run_tasks(ws.pool, (count + kBlockLanes - 1) / kBlockLanes, task, ws.interrupt);
        for (int i = 0; i < count; ++i)
            if (ws.stage_moves[i] == kNeedsExtendedSum)
                step(i, aberth_sum(ws.re.data(), ws.im.data(), row.n, members[i], ws.stage_z[i]));
    }
};

}  // namespace

int finish_compensated(const Row& row, Workspace& ws, int cap) {
    const int n = row.n;
    const Annulus<long double> annulus{row.bounds};
    for (int k = 0; k < n; ++k) {
        ws.done[k] = 0;
        ws.evaluation[k].current = false;
        if (row.scaled) {
            ws.re_d[k] = static_cast<double>(ws.re[k]);
            ws.im_d[k] = static_cast<double>(ws.im[k]);
        }
    }
    // Made before the threads share the evaluations, which may all want them.
    if (ws.pool && n >= 2 && !ws.slopes_ready) make_slopes(row, ws);
    const int per_stage = stage_size(n);
    int* members = ws.stage_members.data();
    int sweep = 0;
    while (sweep < cap) {
        ++sweep;
        bool moved = false;
        // Stages of unsettled approximations in index order, moved together.
        for (int k = 0; k < n;) {
            int count = 0;
            for (; k < n && count < per_stage; ++k) {
                ws.check(k);
                if (!ws.done[k]) members[count++] = k;
            }
            if (count == 0) break;
            FinishStage{row, ws, members, count}.run();
            for (int i = 0; i < count; ++i) {
                const int j = members[i];
                if (ws.stage_moves[i] == FinishStage::kConverged) {
                    ws.done[j] = 1;
                    continue;
                }
                const ComplexL next = annulus.clamp(ComplexL{ws.re[j], ws.im[j]} - ws.correction[j]);
                ws.re[j] = next.re;
                ws.im[j] = next.im;
                ws.re_d[j] = static_cast<double>(next.re);
                ws.im_d[j] = static_cast<double>(next.im);
                ws.evaluation[j].current = false;
                moved = true;
            }
        }
        if (!moved) break;
    }
    // An approximation that moved in the last sweep still needs its evaluation at its final centre.
    for (int k = 0; k < n;) {
        int count = 0;
        for (; k < n && count < per_stage; ++k) {
            ws.check(k);
            if (!ws.evaluation[k].current) members[count++] = k;
        }
        if (count > 0) FinishStage{row, ws, members, count}.run();
    }
    return sweep;
}

void separate_coincident(const Row& row, Workspace& ws) {
    const int n = row.n;
    std::vector<int>& order = ws.coincident_order;
    for (int k = 0; k < n; ++k) order[k] = k;
    std::sort(order.begin(), order.begin() + n, [&](int i, int j) {
        return ws.re[i] < ws.re[j] ||
               (ws.re[i] == ws.re[j] && (ws.im[i] < ws.im[j] || (ws.im[i] == ws.im[j] && i < j)));
    });
    for (int q = 1; q < n; ++q) {
        const int i = order[q - 1], k = order[q];
        if (ws.re[i] != ws.re[k] || ws.im[i] != ws.im[k]) continue;
        const ComplexL z{ws.re[k], ws.im[k]};
        const ComplexL moved = Annulus<long double>{row.bounds}.clamp(z + ComplexL{0x1p-40L, 0x1p-41L} * z);
        ws.re[k] = moved.re;
        ws.im[k] = moved.im;
        if (row.scaled) {
            ws.re_d[k] = static_cast<double>(moved.re);
            ws.im_d[k] = static_cast<double>(moved.im);
        }
        ws.stage_members[0] = k;
        FinishStage{row, ws, ws.stage_members.data(), 1}.run();
    }
}

}  // namespace roots
