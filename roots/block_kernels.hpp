// The work on a block of approximations at once, one a vector lane: plain Horner at each (as
// evaluate(Coefficients<double>, ...) does it) and the Aberth sums S_k = sum_{j != k} 1 / (z_k - z_j) of the
// double phase, the compensated evaluation of the finish, and the certificate's products of distances.
// Every lane runs the same operations in the same order as the scalar code (j ascending, no fused
// multiply-add), so each kernel gives the scalar one's bits whichever instruction set runs it. The kernel is
// picked once, at the first call, from what the CPU has, or from QUORIX_KERNEL (scalar, sse2, avx2, avx512).
#pragma once

#include "evaluation.hpp"

namespace roots {

// Approximations per block: the sweeps move a block's members together, from sums against the values at
// the start of the block.
constexpr int kBlockLanes = 16;
// Room past the lanes for a vector kernel to fill a block's last vector with one store of the widest vector.
constexpr int kPadLanes = 8;

struct SumBlock {
    int count = 0;                             // lanes in use
    long long index[kBlockLanes + kPadLanes];  // which approximation each lane is (its own term is left out)
    double zr[kBlockLanes + kPadLanes], zi[kBlockLanes + kPadLanes];
    double sr[kBlockLanes], si[kBlockLanes];  // the sums
    // Some term's square overflowed (the term dropped silently) or underflowed below 2^-1000 (blurred): the
    // lane's sum is then not to be used, and the caller takes Smith's division instead.
    bool fits[kBlockLanes];

    void add(int k, double re, double im) {
        index[count] = k;
        zr[count] = re;
        zi[count] = im;
        ++count;
    }
};

// Fills block.sr, block.si and block.fits for its first block.count lanes, against re[0..n), im[0..n).
void aberth_sums(const double* re, const double* im, int n, SumBlock& block);

// Plain Horner in double at block.count points, each on p (the coefficients a[0..n]) or, where reversed,
// on q(w) = w^n p(1/w) (a[n..0]): the value evaluate() returns at each.
struct HornerBlock {
    int count = 0;
    double wr[kBlockLanes + kPadLanes], wi[kBlockLanes + kPadLanes];
    long long reversed[kBlockLanes + kPadLanes];  // 0 or -1 (all bits)
    // The value, derivative and magnitude at each lane, one array a part (the vector kernels store them whole).
    double value_re[kBlockLanes], value_im[kBlockLanes], slope_re[kBlockLanes], slope_im[kBlockLanes];
    double magnitude[kBlockLanes];

    void add(ComplexD w, bool on_reversed) {
        wr[count] = w.re;
        wi[count] = w.im;
        reversed[count] = on_reversed ? -1 : 0;
        ++count;
    }
    ValueD value(int l) const { return {{value_re[l], value_im[l]}, {slope_re[l], slope_im[l]}, magnitude[l]}; }
    void set(int l, const ValueD& v) {
        value_re[l] = v.value.re;
        value_im[l] = v.value.im;
        slope_re[l] = v.derivative.re;
        slope_im[l] = v.derivative.im;
        magnitude[l] = v.magnitude;
    }
};

void evaluate_block(const double* a, int n, HornerBlock& block);

// The point split (split_point) and the loop of the compensated evaluation in double (compensated_sums) at
// block.count points, each on p (the coefficients a[0..n]) or, where reversed, on q (a[n..0]), and its
// completion in double (complete_compensated_double) at each lane; complete_compensated finishes a lane in long
// double. The parts of the points, the sums and the completions are kept one array a part (the vector kernels
// load and store them whole).
struct CompensatedBlock {
    int count = 0;
    double hi_re[kBlockLanes + kPadLanes], hi_im[kBlockLanes + kPadLanes], r[kBlockLanes + kPadLanes];
    long long reversed[kBlockLanes + kPadLanes];  // 0 or -1 (all bits)
    double lo_re[kBlockLanes + kPadLanes], lo_im[kBlockLanes + kPadLanes], radius[kBlockLanes + kPadLanes];
    double sr[kBlockLanes], si[kBlockLanes], cr[kBlockLanes], ci[kBlockLanes], dr[kBlockLanes], di[kBlockLanes];
    double b0[kBlockLanes], b1[kBlockLanes], b2[kBlockLanes];
    // complete_compensated_double's value and bounds (its derivative is dr, di).
    double value_re[kBlockLanes], value_im[kBlockLanes], magnitude[kBlockLanes], error[kBlockLanes];
    double upper[kBlockLanes], derivative_error[kBlockLanes], curvature[kBlockLanes], reach[kBlockLanes];

    ComplexL z[kBlockLanes];  // the points as added: compensated_block splits them all (split_points)

    void add(ComplexL point, bool on_reversed) {
        z[count] = point;
        reversed[count] = on_reversed ? -1 : 0;
        ++count;
    }
    CompensatedPoint point(int l) const { return {{hi_re[l], hi_im[l]}, {lo_re[l], lo_im[l]}, radius[l], r[l]}; }
    CompensatedSums sums(int l) const { return {sr[l], si[l], cr[l], ci[l], dr[l], di[l], b0[l], b1[l], b2[l]}; }
    CompensatedValueD completed(int l) const {
        const ComplexD value{value_re[l], value_im[l]}, derivative{dr[l], di[l]};
        return {value, derivative, magnitude[l], error[l], upper[l], derivative_error[l], curvature[l], reach[l]};
    }
    void set(int l, const CompensatedSums& s) {
        sr[l] = s.sr;
        si[l] = s.si;
        cr[l] = s.cr;
        ci[l] = s.ci;
        dr[l] = s.dr;
        di[l] = s.di;
        b0[l] = s.b0;
        b1[l] = s.b1;
        b2[l] = s.b2;
    }
    void set(int l, const CompensatedValueD& v) {
        value_re[l] = v.value.re;
        value_im[l] = v.value.im;
        magnitude[l] = v.magnitude;
        error[l] = v.error;
        upper[l] = v.upper;
        derivative_error[l] = v.derivative_error;
        curvature[l] = v.curvature;
        reach[l] = v.reach;
    }
};

void compensated_block(const double* a, int n, CompensatedBlock& block);

// The certificate's products of squared distances, one centre a lane: for lane l, centre k = first + l, the
// product over j != k of |c_k - c_j|^2 as mantissa * 2^exponent, the mantissa kept within 2^+-500 by exact
// powers of two. The centres come scaled by one power of two below 1 in each part and split exactly into
// high + low doubles. A pair is served here where fast_square says so: its distance is then known to 2^-42 of
// itself from the rounded parts, and the product errs by 8 units of double a factor. The other pairs (very
// close, or far below the largest centre) give the factor 1 here and are counted in `slow`: the caller takes
// them in long double.
struct SplitCentres {
    const double *high_re, *high_im, *low_re, *low_im;
    const double* blur;  // >= the error of the centre itself and what its split leaves out; >= 2^-242
    int n;
};

struct ProductBlock {
    int first = 0, count = 0;
    double mantissa[kBlockLanes], exponent[kBlockLanes], slow[kBlockLanes];
};

void distance_products(const SplitCentres& c, ProductBlock& block);

// |c_k - c_j|^2 of the scaled centres where it is at least (blur_k + blur_j)^2 2^82 (so at least 2^-400), else
// 0: the pair is then the caller's. Each component of the difference errs by two roundings of itself and by
// what the blur covers (half of it), then below 2^-42 of the distance.
inline double fast_square(const SplitCentres& c, int k, int j) {
    const double dx = (c.high_re[k] - c.high_re[j]) + (c.low_re[k] - c.low_re[j]);
    const double dy = (c.high_im[k] - c.high_im[j]) + (c.low_im[k] - c.low_im[j]);
    const double square = dx * dx + dy * dy;
    const double blur = c.blur[k] + c.blur[j];
    return square >= blur * blur * 0x1p82 ? square : 0;
}

// The kernels, narrowest first; the one that runs, and a test hook to force one (false when this CPU cannot
// run it or the name is unknown).
const char* const* kernel_names();  // null-terminated
const char* kernel();
bool kernel_supported(const char* name);
bool select_kernel(const char* name);

// The double phase's work on a block's lanes around evaluate_block and aberth_sums, one approximation a lane,
// in the same operations and order as the scalar code (aberth.cpp's newton, aberth_step and Annulus::clamp in
// their common case).
struct StepBlock {
    // Newton's correction p/p'(z) at each lane as numerator over denominator.
    double num_re[kBlockLanes + kPadLanes], num_im[kBlockLanes + kPadLanes];
    double den_re[kBlockLanes + kPadLanes], den_im[kBlockLanes + kPadLanes];
    // The residual is below the evaluation's noise (0 or -1, all bits): the approximation is done.
    long long quiet[kBlockLanes + kPadLanes];
    // Aberth's step: the next point z - N / (1 - N S), where it is the common case (common: the quotient's
    // parts within 2^+-400 and the point inside the annulus, as clamp leaves it), and whether Newton's
    // correction has settled (|N| <= settled |next| in the l1 sizes).
    double next_re[kBlockLanes + kPadLanes], next_im[kBlockLanes + kPadLanes];
    long long common[kBlockLanes + kPadLanes], settles[kBlockLanes + kPadLanes];
};

// The kernels of the double phase's lanes, those of the kernel chosen (a phase takes them once).
struct LaneKernels {
    // The evaluation's points at block.count lanes: z inside the unit circle, else 1/z (|z|^2 the inversion
    // test's own) with values.reversed set; values.count = block.count. Returns whether an inverted lane lies
    // beyond 2^400 in |re| + |im| (its square may overflow): the caller then redoes those lanes.
    bool (*points)(SumBlock& block, HornerBlock& values);
    // Newton's correction at each point from its values (on q at w = 1/z where reversed: z q / (n q - w q')),
    // and whether l1(value) <= noise * magnitude (quiet). Returns whether a lane is quiet.
    bool (*newton)(SumBlock& block, HornerBlock& values, double noise, int n, StepBlock& steps);
    // Aberth's step from steps' corrections and block's sums at block.count lanes; `upper` and `lower` bound
    // the annulus in |re| + |im|.
    void (*steps)(SumBlock& block, double upper, double lower, double settled, StepBlock& steps);
    // A sweep's common case in two calls (a call and its dispatch cost as much as a small block's lanes). First
    // points, then, unless one is rare (the result is then kRarePoint and only the points are done),
    // evaluate_block on a[0..n] and newton: kQuietLane where a lane is quiet.
    int (*evaluate)(const double* a, int n, SumBlock& block, HornerBlock& values, double noise, StepBlock& steps);
    // Then aberth_sums against re/im and, unless a lane's sum does not fit (false: only the sums are done),
    // steps.
    bool (*move)(const double* re, const double* im, int n, SumBlock& block, double upper, double lower, double settled,
                 StepBlock& steps);
};
constexpr int kRarePoint = 1, kQuietLane = 2;

const LaneKernels& lane_kernels();

}  // namespace roots
