/*
 * Runs the inner loops of an all-roots solver on blocks of points: sums of reciprocal differences,
 * plain and compensated Horner evaluation, products of squared distances, and the Newton and
 * Aberth steps. The scalar functions define the result, and the vector templates repeat their
 * operations in the same order at widths 2, 4 and 8. Inputs, results and lane count share one
 * block object, and vector kernels also write spare lanes past the count. An atomic pointer holds
 * the chosen kernel, set on first use or by select_kernel(), and lane_kernels() follows it by row
 * position. In the double phase evaluate fills the numerators and denominators that move then
 * turns into new points.
 */
#include "block_kernels.hpp"

#include <immintrin.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "certificate.hpp"

namespace roots {

namespace {

// One lane's sum, the reference that every vector kernel reproduces: the square's range is tracked as
// std::max/std::min do, the lane's own term (0/0) is replaced by zero and still added.
void sums_scalar(const double* re, const double* im, int n, SumBlock& b) {
    for (int l = 0; l < b.count; ++l) {
        const double zr = b.zr[l], zi = b.zi[l];
        // With n = 1 the sole term is the lane's own, so smallest stays at HUGE_VAL, largest at 0,
        // the sums at 0, and the lane still counts as fitting.
        double sr = 0, si = 0, largest = 0, smallest = HUGE_VAL;
        for (int j = 0; j < n; ++j) {
            // A term is 1 / (z - x) = conj(d) / |d|^2, which is why the real part is added and the
            // imaginary part subtracted below. For d = 3 + 4i the square is 25 and the term is
            // 0.12 - 0.16i.
            const double dx = zr - re[j], dy = zi - im[j];
            const double square = dx * dx + dy * dy;
            const bool self = b.index[l] == j;
            largest = largest < square ? square : largest;
            smallest = square < smallest && !self ? square : smallest;
            const double t = 1 / square;
            sr += self ? 0.0 : dx * t;
            si -= self ? 0.0 : dy * t;
        }
        b.sr[l] = sr;
        b.si[l] = si;
        // This tells the caller whether the reciprocals can be used. A distance of 2^-500 squares
        // to 2^-1000 and passes, 2^-501 squares to 2^-1002 and fails, and so do a second point at
        // the same place (square 0) and an overflowed square.
        b.fits[l] = largest < HUGE_VAL && smallest >= 0x1p-1000;
    }
}

// The same with Width lanes a vector (GCC vector extensions: elementwise IEEE operations), in Groups vectors,
// a number known when compiling (the state then stays in registers); lanes beyond b.count compute something
// harmless that nobody reads.
template <int Width, int Groups>
__attribute__((always_inline)) inline void sums_groups(const double* re, const double* im, int n, SumBlock& b) {
    typedef double V __attribute__((vector_size(Width * 8)));
    typedef long long M __attribute__((vector_size(Width * 8)));
    V zr[Groups], zi[Groups], sr[Groups], si[Groups], largest[Groups], smallest[Groups];
    M index[Groups];
    // Adding a scalar to a vector spreads it over the lanes, so zero + x is the broadcast used
    // throughout these templates.
    const V zero = V{} * 0, one = zero + 1, huge = zero + HUGE_VAL;
    static_assert(Width <= kPadLanes, "the spare lanes' stores stay inside the block");
    // sums_vector() has made sure that more than Groups - 1 vectors are needed, so Width stores
    // from b.count on reach the end of the last vector. With b.count = 5, Width = 4 and Groups = 2
    // they fill lanes 5 to 8, and lane 8 lies in the padding. Index -1 matches no j, so a copied
    // point is not taken for a centre itself.
    if (b.count < Groups * Width) {  // the last vector's spare lanes (a fixed count of stores): the first point
        for (int i = 0; i < Width; ++i) {
            b.index[b.count + i] = -1;
            b.zr[b.count + i] = b.zr[0];
            b.zi[b.count + i] = b.zi[0];
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) {
        // memcpy loads whole vectors without asking for alignment of the block's arrays.
        std::memcpy(&zr[g], b.zr + g * Width, sizeof(V));
        std::memcpy(&zi[g], b.zi + g * Width, sizeof(V));
        std::memcpy(&index[g], b.index + g * Width, sizeof(M));
        sr[g] = si[g] = largest[g] = zero;
        smallest[g] = huge;
    }
    for (int j = 0; j < n; ++j) {
        const V xr = zero + re[j], xi = zero + im[j];
        const M jj = M{} + j;
#pragma GCC unroll 8
        for (int g = 0; g < Groups; ++g) {
            const V dx = zr[g] - xr, dy = zi[g] - xi;
            const V square = dx * dx + dy * dy;
            // A vector comparison gives -1 (all bits set) or 0 per lane, so the masks combine with
            // & and ~ and select with ?: lane by lane.
            const M self = index[g] == jj;
            largest[g] = largest[g] < square ? square : largest[g];
            smallest[g] = (square < smallest[g]) & ~self ? square : smallest[g];
            const V t = one / square;
            // Both sides of a vector ?: are computed. In the lane's own term 0 * (1/0) is a NaN,
            // which the mask drops before it can reach the sum.
            sr[g] += self ? zero : dx * t;
            si[g] -= self ? zero : dy * t;
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) {
        std::memcpy(b.sr + g * Width, &sr[g], sizeof(V));
        std::memcpy(b.si + g * Width, &si[g], sizeof(V));
        // The masks are 64-bit integers while b.fits holds one flag per lane, hence the trip
        // through an array and the comparison with 0.
        const M fits = (largest[g] < huge) & (smallest[g] >= zero + 0x1p-1000);
        long long lanes[Width];
        std::memcpy(lanes, &fits, sizeof lanes);
        for (int i = 0; i < Width; ++i) b.fits[g * Width + i] = lanes[i] != 0;
    }
}

// The fewest groups that hold b.count lanes (a small row fills one or two vectors, not kBlockLanes lanes).
template <int Width, int Groups = kBlockLanes / Width>
__attribute__((always_inline)) inline void sums_vector(const double* re, const double* im, int n, SumBlock& b) {
    static_assert(kBlockLanes % Width == 0, "a block is whole vectors");
    // The recursion removes one group at a time at compile time, so at run time it is a short
    // chain of comparisons. Starting from four groups of width 4, a count of 5 passes 5 <= 12 and
    // 5 <= 8, fails 5 <= 4, and runs two groups. A count above kBlockLanes would leave lanes
    // uncomputed.
    if constexpr (Groups > 1) {
        if (b.count <= (Groups - 1) * Width) return sums_vector<Width, Groups - 1>(re, im, n, b);
    }
    sums_groups<Width, Groups>(re, im, n, b);
}

// out = the square roots of in, Width lanes at once: the instruction set's own, correctly rounded as std::sqrt.
template <int Width>
void lane_sqrt(const double* in, double* out);
// SSE2 belongs to the x86-64 baseline, so this width needs no target attribute.
template <>
inline void lane_sqrt<2>(const double* in, double* out) {
    _mm_storeu_pd(out, _mm_sqrt_pd(_mm_loadu_pd(in)));
}
// The target attribute allows the AVX2 intrinsics in this function whatever instruction set the
// rest of the file is compiled for. It must be reached only from code that runs after the CPU
// check.
template <>
__attribute__((target("avx2"))) inline void lane_sqrt<4>(const double* in, double* out) {
    _mm256_storeu_pd(out, _mm256_sqrt_pd(_mm256_loadu_pd(in)));
}
template <>
__attribute__((target("avx512f"))) inline void lane_sqrt<8>(const double* in, double* out) {
    // The mask 0xff selects all eight lanes, so none is zeroed.
    _mm512_storeu_pd(out, _mm512_maskz_sqrt_pd(0xff, _mm512_loadu_pd(in)));
}

// The reference: evaluate() itself, lane by lane.
void horner_scalar(const double* a, int n, HornerBlock& b) {
    for (int l = 0; l < b.count; ++l) {
        // Coefficients run from the leading one a[0] to the constant a[n]. A reversed lane starts
        // at a + n and steps by -1, which gives q(w) = w^n p(1/w): from {2, 3, 5}, that is 2z^2 +
        // 3z + 5, it reads 5w^2 + 3w + 2.
        const Coefficients<double> c =
            b.reversed[l] ? Coefficients<double>{a + n, -1, n} : Coefficients<double>{a, 1, n};
        b.set(l, evaluate(c, ComplexD{b.wr[l], b.wi[l]}));
    }
}

// evaluate_plain's loop with Width lanes a vector in Groups vectors (as in sums_groups), each lane reading p's
// or q's coefficient.
template <int Width, int Groups>
__attribute__((always_inline)) inline void horner_groups(const double* a, int n, HornerBlock& b) {
    typedef double V __attribute__((vector_size(Width * 8)));
    typedef long long M __attribute__((vector_size(Width * 8)));
    // Per group, sr and si carry the value, dr and di the derivative, and m the same polynomial
    // with absolute coefficients at az = |z|, which scales the rounding error of the value.
    V zr[Groups], zi[Groups], sr[Groups], si[Groups], dr[Groups], di[Groups], m[Groups], az[Groups];
    M reversed[Groups];
    const V zero = V{} * 0;
    static_assert(Width <= kPadLanes, "the spare lanes' stores stay inside the block");
    if (b.count < Groups * Width) {  // the last vector's spare lanes (a fixed count of stores): p at 0
        // At 0 these lanes evaluate to the constant term with no risk of overflow. The stores
        // overwrite whatever the block held past b.count, so nothing may be kept there.
        for (int i = 0; i < Width; ++i) {
            b.wr[b.count + i] = b.wi[b.count + i] = 0;
            b.reversed[b.count + i] = 0;
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) {
        std::memcpy(&zr[g], b.wr + g * Width, sizeof(V));
        std::memcpy(&zi[g], b.wi + g * Width, sizeof(V));
        std::memcpy(&reversed[g], b.reversed + g * Width, sizeof(M));
        const V squared = zr[g] * zr[g] + zi[g] * zi[g];
        lane_sqrt<Width>(reinterpret_cast<const double*>(&squared), reinterpret_cast<double*>(&az[g]));
        // Horner starts from the leading coefficient, a[n] for a reversed lane. With n = 0 the
        // loop below does not run, and the result is this constant with slope 0.
        sr[g] = reversed[g] ? zero + a[n] : zero + a[0];
        si[g] = dr[g] = di[g] = zero;
        // The casts between V and M reinterpret the bits and convert no number, so the mask acts
        // on the sign bit of the double.
        m[g] = (V)((M)sr[g] & (M{} + 0x7fffffffffffffffLL));  // fabs: the sign bit off
    }
    for (int k = 1; k <= n; ++k) {
        const V forward = zero + a[k], backward = zero + a[n - k];
#pragma GCC unroll 8
        for (int g = 0; g < Groups; ++g) {
            const V c = reversed[g] ? backward : forward;
            // The derivative step needs the value from before this step's update, so it comes
            // first. For z^2 - 1 at z = 2 the slope goes 0, 1, 4 while the value goes 1, 2, 3,
            // giving p(2) = 3 and p'(2) = 4. Swapping the two would add the wrong value to the
            // slope.
            const V nr = dr[g] * zr[g] - di[g] * zi[g] + sr[g], ni = dr[g] * zi[g] + di[g] * zr[g] + si[g];
            dr[g] = nr;
            di[g] = ni;
            const V vr = sr[g] * zr[g] - si[g] * zi[g] + c, vi = sr[g] * zi[g] + si[g] * zr[g];
            sr[g] = vr;
            si[g] = vi;
            // In the same example m goes 1, 2, 5, which is |1| * 2^2 + |-1|.
            m[g] = m[g] * az[g] + (V)((M)c & (M{} + 0x7fffffffffffffffLL));
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) {  // whole vectors: the lanes beyond b.count are not read
        std::memcpy(b.value_re + g * Width, &sr[g], sizeof(V));
        std::memcpy(b.value_im + g * Width, &si[g], sizeof(V));
        std::memcpy(b.slope_re + g * Width, &dr[g], sizeof(V));
        std::memcpy(b.slope_im + g * Width, &di[g], sizeof(V));
        std::memcpy(b.magnitude + g * Width, &m[g], sizeof(V));
    }
}

// Picks the number of groups from b.count as sums_vector() does, so horner_groups() can rely on
// its last vector holding at least one real lane when the block is not empty.
template <int Width, int Groups = kBlockLanes / Width>
__attribute__((always_inline)) inline void horner_vector(const double* a, int n, HornerBlock& b) {
    if constexpr (Groups > 1) {
        if (b.count <= (Groups - 1) * Width) return horner_vector<Width, Groups - 1>(a, n, b);
    }
    horner_groups<Width, Groups>(a, n, b);
}

// The reference: compensated_sums itself, lane by lane.
void compensated_scalar(const double* a, int n, CompensatedBlock& b) {
    for (int l = 0; l < b.count; ++l) {
        const Coefficients<double> c =
            b.reversed[l] ? Coefficients<double>{a + n, -1, n} : Coefficients<double>{a, 1, n};
        // The first set() stores the raw sums and the second reads them back through b.sums(l) to
        // add the value and its error bounds, so the order is fixed.
        b.set(l, compensated_sums(c, b.point(l)));
        b.set(l, complete_compensated_double(b.sums(l), b.point(l), n));
    }
}

// complete_compensated_double at every lane, Width a vector in Groups vectors: each lane the same operations in
// the same order, its constant factors formed in double as there.
template <int Width, int Groups, typename V>
__attribute__((always_inline)) inline void complete_groups(int n, const V* sr, const V* si, const V* cr, const V* ci,
                                                           const V* dr, const V* di, const V* b0, const V* b1,
                                                           const V* b2, CompensatedBlock& b) {
    typedef long long M __attribute__((vector_size(Width * 8)));
    const V zero = V{} * 0;
    const double steps = n + 1;
    // The bounds b0, b1 and b2 are themselves rounded sums, and this factor lifts them above their
    // exact values. For n = 1000 it is 1 + 4004 * 2^-53, about 1 + 4.4e-13.
    const double margin = 1 + 4 * steps * kUnitD;
    const double derivative_factor = 4 * steps * kUnitD * static_cast<double>(kSecondOrder);
    // 2^-106 is the square of the unit roundoff 2^-53: after compensation the rounding error of
    // the recurrence is left at second order, growing with the square of the step count.
    const double rounding_factor = 25 * steps * steps * 0x1p-106;
    // An allowance of 2^-1068 per step, 64 times the smallest subnormal, covers what error-free
    // products lose when a partial product underflows.
    const double underflow = steps * 0x1p-1068;
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) {
        V lr, li, radius;
        std::memcpy(&lr, b.lo_re + g * Width, sizeof(V));
        std::memcpy(&li, b.lo_im + g * Width, sizeof(V));
        std::memcpy(&radius, b.radius + g * Width, sizeof(V));
        // The sums belong to the high part of the point. Adding the correction and then lo *
        // p'(hi) moves the value to hi + lo to first order. The grouping of the additions is part
        // of the result's bits and must match the scalar code.
        const V vr = (sr[g] + cr[g]) + (lr * dr[g] - li * di[g]);
        const V vi = (si[g] + ci[g]) + (lr * di[g] + li * dr[g]);
        const V magnitude = b0[g] * margin;
        // b2 is half the second derivative of the polynomial with absolute coefficients, so twice
        // b2 bounds |p''| up to radius r.
        const V curvature = (zero + 2) * b2[g] * margin;
        const V reach = radius * 0x1p-31;
        // Bounds the rounding error of the derivative, which is evaluated in plain double without
        // compensation.
        const V derivative_error = (zero + derivative_factor) * b1[g] * margin;
        V parts[8] = {lr, li, sr[g], si[g], cr[g], ci[g], dr[g], di[g]};
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) parts[i] = (V)((M)parts[i] & (M{} + 0x7fffffffffffffffLL));  // fabs
        // |re| + |im| is at least the modulus, so low bounds the size of the low part without a
        // square root. The factor covers the rounding of the addition.
        const V low = (parts[0] + parts[1]) * (1 + 4 * kUnitD);
        const V terms = (parts[2] + parts[3] + parts[4] + parts[5]) + low * (parts[6] + parts[7]);
        const V squared = vr * vr + vi * vi;
        V root;
        lane_sqrt<Width>(reinterpret_cast<const double*>(&squared), reinterpret_cast<double*>(&root));
        const V sum = (V)((M)vr & (M{} + 0x7fffffffffffffffLL)) + (V)((M)vi & (M{} + 0x7fffffffffffffffLL));
        // Where the squares are too small to trust, |vr| + |vi| stands in as an upper bound for
        // the modulus. With both parts 2^-600 the squares vanish and the root would be 0, while
        // the sum gives 2^-599. An underestimate here would make the error bound invalid.
        const V size = (squared >= zero + 0x1p-1000 ? root : sum) * (1 + 4 * kUnitD);
        // The terms are, in order: the final additions, the compensated recurrence, the
        // derivative's error times the low part, the Taylor remainder low^2 |p''| / 2, and
        // underflow. The last factor covers the rounding of this expression itself.
        const V error = (4 * kUnitD * (size + terms) + rounding_factor * magnitude + low * derivative_error +
                         low * low * curvature / 2 + underflow) *
                        (1 + 16 * kUnitD);
        const V upper = (size + error) * (1 + 4 * kUnitD);
        // The computed derivative is the one at hi. At hi + lo it can differ by another low *
        // |p''|, so the stored bound is wider than the one used in error above.
        const V widened = (derivative_error + low * curvature) * (1 + 4 * kUnitD);
        std::memcpy(b.value_re + g * Width, &vr, sizeof(V));
        std::memcpy(b.value_im + g * Width, &vi, sizeof(V));
        std::memcpy(b.magnitude + g * Width, &magnitude, sizeof(V));
        std::memcpy(b.error + g * Width, &error, sizeof(V));
        std::memcpy(b.upper + g * Width, &upper, sizeof(V));
        std::memcpy(b.derivative_error + g * Width, &widened, sizeof(V));
        std::memcpy(b.curvature + g * Width, &curvature, sizeof(V));
        std::memcpy(b.reach + g * Width, &reach, sizeof(V));
    }
}

// compensated_sums' loop with Width points a vector in Groups vectors (as in sums_groups), its real and
// imaginary lanes apart in the same operations and order, each lane reading p's or q's coefficient. Where the
// scalar code adds a product by -hi.im, this subtracts the product by hi.im: the same bits (negation is exact
// and rounding symmetric).
template <int Width, int Groups>
__attribute__((always_inline)) inline void compensated_groups(const double* a, int n, CompensatedBlock& b) {
    typedef double V __attribute__((vector_size(Width * 8)));
    // The integer twin of V has the same lane size, as masks and sign-bit operations need.
    typedef long long M __attribute__((vector_size(Width * 8)));
    V hr[Groups], hi[Groups], xh[Groups], xl[Groups], yh[Groups], yl[Groups], r[Groups];
    V sr[Groups], si[Groups], cr[Groups], ci[Groups], dr[Groups], di[Groups], b0[Groups], b1[Groups], b2[Groups];
    M reversed[Groups];
    const V zero = V{} * 0, splitter = zero + 0x1.0000002p27;
    // Dekker's split (high of 26 bits), the error-free sum and product, as split(), two_sum() and
    // two_product() do them.
    const auto split_lanes = [&](V v, V& high, V& low) {
        const V t = splitter * v;
        high = t - (t - v);
        low = v - high;
    };
    const auto two_sum_lanes = [](V x, V y, V& sum, V& error) {
        sum = x + y;
        const V bb = sum - x;
        error = (x - (sum - bb)) + (y - bb);
    };
    const auto two_product_lanes = [](V x, V x_hi, V x_lo, V y, V y_hi, V y_lo, V& product, V& error) {
        product = x * y;
        error = x_lo * y_lo - (((product - x_hi * y_hi) - x_lo * y_hi) - x_hi * y_lo);
    };
    static_assert(Width <= kPadLanes, "the spare lanes' stores stay inside the block");
    if (b.count < Groups * Width) {  // the last vector's spare lanes (a fixed count of stores): p at 0
        // All inputs of the spare lanes are cleared, including lo and radius, because
        // complete_groups() reads them again from the block.
        for (int i = 0; i < Width; ++i) {
            b.hi_re[b.count + i] = b.hi_im[b.count + i] = b.r[b.count + i] = 0;
            b.lo_re[b.count + i] = b.lo_im[b.count + i] = b.radius[b.count + i] = 0;
            b.reversed[b.count + i] = 0;
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) {
        std::memcpy(&hr[g], b.hi_re + g * Width, sizeof(V));
        std::memcpy(&hi[g], b.hi_im + g * Width, sizeof(V));
        std::memcpy(&r[g], b.r + g * Width, sizeof(V));
        std::memcpy(&reversed[g], b.reversed + g * Width, sizeof(M));
        // The point does not change during the loop, so its halves are formed once here and reused
        // by the products of every step. Only the running value has to be split again each time.
        split_lanes(hr[g], xh[g], xl[g]);
        split_lanes(hi[g], yh[g], yl[g]);
        sr[g] = reversed[g] ? zero + a[n] : zero + a[0];
        si[g] = cr[g] = ci[g] = dr[g] = di[g] = zero;
        const V magnitude = (V)((M)sr[g] & (M{} + 0x7fffffffffffffffLL));  // fabs: the sign bit off
        // For finite r these three lines give 0, 0 and the leading coefficient's magnitude. A
        // non-finite r gives NaN instead, since 0 * inf is NaN, so it shows in the bounds even
        // when n = 0.
        b2[g] = zero * r[g] + zero;
        b1[g] = zero * r[g] + zero;
        b0[g] = zero * r[g] + magnitude;
    }
    for (int k = 1; k <= n; ++k) {
        const V forward = zero + a[k], backward = zero + a[n - k];
#pragma GCC unroll 8
        for (int g = 0; g < Groups; ++g) {
            const V c = reversed[g] ? backward : forward;
            // As in horner_groups(), the derivative takes the value from before this step, so it
            // must precede the update of sr and si.
            const V ndr = (dr[g] * hr[g] - di[g] * hi[g]) + sr[g];
            const V ndi = (di[g] * hr[g] + dr[g] * hi[g]) + si[g];
            dr[g] = ndr;
            di[g] = ndi;
            V sr_hi, sr_lo, si_hi, si_lo;
            split_lanes(sr[g], sr_hi, sr_lo);
            split_lanes(si[g], si_hi, si_lo);
            V p1, e1, p4, e4, p3, e3, p2, e2;
            // The four partial products of (sr + i si)(hr + i hi), each with its exact rounding
            // error: p1 - p2 goes into the real part, p3 + p4 into the imaginary part.
            two_product_lanes(sr[g], sr_hi, sr_lo, hr[g], xh[g], xl[g], p1, e1);
            two_product_lanes(si[g], si_hi, si_lo, hr[g], xh[g], xl[g], p4, e4);
            two_product_lanes(sr[g], sr_hi, sr_lo, hi[g], yh[g], yl[g], p3, e3);
            two_product_lanes(si[g], si_hi, si_lo, hi[g], yh[g], yl[g], p2, e2);
            V t, e5, s_im, e6, e7;
            // The real part takes two error-free sums, p1 - p2 and then the coefficient. The
            // coefficient is real, so the imaginary part needs just one.
            two_sum_lanes(p1, -p2, t, e5);
            two_sum_lanes(p3, p4, s_im, e6);
            two_sum_lanes(t, c, sr[g], e7);
            // The scalar code's imaginary lane adds 0 to s_im by an error-free sum, whose error is +0 for every
            // finite s_im (the sums stay finite: |z| <= 1 and coefficients below 1): the two additions of +0
            // alone keep its bits (they turn -0 into +0).
            si[g] = s_im + zero;
            // Collects what the rounded step lost, so the exact step equals the new sr + i si plus
            // these errors, up to rounding in adding them. e2 enters negated because p2 was
            // subtracted.
            const V local_re = ((e1 + -e2) + e5) + e7, local_im = ((e4 + e3) + e6) + zero;
            // The collected errors go through a Horner recurrence of their own, since an error
            // made at step k is multiplied by the point in the later steps. Adding cr + i ci to
            // the value at the end cancels them to first order.
            const V ncr = (cr[g] * hr[g] - ci[g] * hi[g]) + local_re;
            const V nci = (ci[g] * hr[g] + cr[g] * hi[g]) + local_im;
            cr[g] = ncr;
            ci[g] = nci;
            const V magnitude = (V)((M)c & (M{} + 0x7fffffffffffffffLL));
            // Update from b2 down to b0, because each line needs the next lower bound from the
            // previous step. For absolute coefficients 1, 0, 1 and r = 2 they end at b0 = 5, b1 =
            // 4 and b2 = 1: the value, the derivative and half the second derivative of x^2 + 1 at
            // 2.
            b2[g] = b2[g] * r[g] + b1[g];
            b1[g] = b1[g] * r[g] + b0[g];
            b0[g] = b0[g] * r[g] + magnitude;
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) {  // whole vectors: the lanes beyond b.count are not read
        std::memcpy(b.sr + g * Width, &sr[g], sizeof(V));
        std::memcpy(b.si + g * Width, &si[g], sizeof(V));
        std::memcpy(b.cr + g * Width, &cr[g], sizeof(V));
        std::memcpy(b.ci + g * Width, &ci[g], sizeof(V));
        std::memcpy(b.dr + g * Width, &dr[g], sizeof(V));
        std::memcpy(b.di + g * Width, &di[g], sizeof(V));
        std::memcpy(b.b0 + g * Width, &b0[g], sizeof(V));
        std::memcpy(b.b1 + g * Width, &b1[g], sizeof(V));
        std::memcpy(b.b2 + g * Width, &b2[g], sizeof(V));
    }
    // The completion takes the sums straight from the local vectors and reads just lo and radius
    // from the block.
    complete_groups<Width, Groups>(n, sr, si, cr, ci, dr, di, b0, b1, b2, b);
}

// Chooses the group count from b.count in the same way as horner_vector().
template <int Width, int Groups = kBlockLanes / Width>
__attribute__((always_inline)) inline void compensated_vector(const double* a, int n, CompensatedBlock& b) {
    if constexpr (Groups > 1) {
        if (b.count <= (Groups - 1) * Width) return compensated_vector<Width, Groups - 1>(a, n, b);
    }
    compensated_groups<Width, Groups>(a, n, b);
}

// The certificate's running products stay within 2^+-500: a factor is below 8 and, on the fast path, at least
// 2^-400, so one step never leaves double's normal range, and the rescaling by 2^+-500 is exact.
constexpr double kProductHigh = 0x1p500, kProductLow = 0x1p-500;

// One lane's product, the reference: each factor in j order (1 for the lane's own term and the slow pairs,
// which the lane counts, its own term included), then the rescaling.
void products_scalar(const SplitCentres& c, ProductBlock& b) {
    for (int l = 0; l < b.count; ++l) {
        // A block covers consecutive centres, so lane l stands for centre b.first + l and needs no
        // index array.
        const int k = b.first + l;
        double m = 1, e = 0, zeros = 0;
        for (int j = 0; j < c.n; ++j) {
            // A square of 0 marks a factor left out of the product, and zeros counts these.
            const double square = fast_square(c, k, j);
            zeros += square == 0 ? 1.0 : 0.0;
            m *= square == 0 ? 1.0 : square;
            // The product is kept as mantissa * 2^exponent. If m is 2^499 and the factor is 4, m
            // becomes 2^501, is scaled to 2, and e grows by 500: 2 * 2^500 is the same product.
            // Both tests look at m before scaling, so at most one applies.
            const bool big = m > kProductHigh, small = m < kProductLow;
            m *= big ? 0x1p-500 : (small ? 0x1p500 : 1.0);
            e += big ? 500.0 : (small ? -500.0 : 0.0);
        }
        b.mantissa[l] = m;
        b.exponent[l] = e;
        // The lane's own term is always among the zeros, hence the - 1. A result of 0 means that
        // no pair was left out of the product.
        b.slow[l] = zeros - 1;
    }
}

// Width centres' parts from x[first..first + Width) into one vector; at the end of the centres (only a row's
// last vector reaches it) the lanes past them repeat the last centre.
template <int Width, typename V>
__attribute__((always_inline)) inline void centre_lanes(const double* x, int first, int n, V& v) {
    // The bound check keeps the load inside the array of n centres. With n = 5, first = 4 and
    // Width = 4 the lanes read indices 4, 4, 4, 4 instead of running to 7. It needs n >= 1.
    if (first + Width <= n) {
        std::memcpy(&v, x + first, sizeof(V));
        return;
    }
    double lanes[Width];
    for (int i = 0; i < Width; ++i) lanes[i] = x[std::min(first + i, n - 1)];
    std::memcpy(&v, lanes, sizeof(V));
}

// The same with Width lanes a vector in Groups vectors (as in sums_groups); lanes beyond b.count are other
// centres (or the last one repeated) and are not read.
template <int Width, int Groups>
__attribute__((always_inline)) inline void products_groups(const SplitCentres& c, ProductBlock& b) {
    typedef double V __attribute__((vector_size(Width * 8)));
    typedef long long M __attribute__((vector_size(Width * 8)));
    V hr[Groups], hi[Groups], lr[Groups], li[Groups], blur[Groups], m[Groups], e[Groups], zeros[Groups];
    const V zero = V{} * 0, one = zero + 1, high = zero + kProductHigh, low = zero + kProductLow;
    const V down = zero + 0x1p-500, up = zero + 0x1p500, plus = zero + 500, minus = zero - 500;
#pragma GCC unroll 8
    // The spare lanes are filled from the centres' arrays here, so unlike the other kernels this
    // one stores nothing into the block before the final results.
    for (int g = 0; g < Groups; ++g) {
        const int first = b.first + g * Width;
        centre_lanes<Width>(c.high_re, first, c.n, hr[g]);
        centre_lanes<Width>(c.high_im, first, c.n, hi[g]);
        centre_lanes<Width>(c.low_re, first, c.n, lr[g]);
        centre_lanes<Width>(c.low_im, first, c.n, li[g]);
        centre_lanes<Width>(c.blur, first, c.n, blur[g]);
        m[g] = one;
        e[g] = zeros[g] = zero;
    }
    for (int j = 0; j < c.n; ++j) {
        const V xr = zero + c.high_re[j], xi = zero + c.high_im[j], yr = zero + c.low_re[j], yi = zero + c.low_im[j],
                xb = zero + c.blur[j];
#pragma GCC unroll 8
        for (int g = 0; g < Groups; ++g) {
            // The high parts are subtracted first, so their leading digits cancel before the small
            // low parts are added. Joining high and low beforehand would round the low part away.
            const V dx = (hr[g] - xr) + (lr[g] - yr), dy = (hi[g] - xi) + (li[g] - yi);
            const V square = dx * dx + dy * dy;
            const V t = blur[g] + xb;
            // A pair is fast when its distance is at least 2^41 times the sum of the two blurs,
            // compared in squares to avoid a root. A centre's own square is 0 and must fail this
            // test to be counted in zeros, which relies on a positive blur.
            const M fast = square >= t * t * 0x1p82;
            zeros[g] += fast ? zero : one;
            m[g] *= fast ? square : one;
            const M big = m[g] > high, small = m[g] < low;
            // The masks are taken once and serve both m and e; testing m again after scaling would
            // leave the exponent out of step with the mantissa.
            m[g] *= big ? down : (small ? up : one);
            e[g] += big ? plus : (small ? minus : zero);
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) {  // whole vectors: the lanes beyond b.count are not read
        const V slow = zeros[g] - one;
        std::memcpy(b.mantissa + g * Width, &m[g], sizeof(V));
        std::memcpy(b.exponent + g * Width, &e[g], sizeof(V));
        std::memcpy(b.slow + g * Width, &slow, sizeof(V));
    }
}

// Chooses the group count as sums_vector() does, from the number of centres in the block.
template <int Width, int Groups = kBlockLanes / Width>
__attribute__((always_inline)) inline void products_vector(const SplitCentres& c, ProductBlock& b) {
    if constexpr (Groups > 1) {
        if (b.count <= (Groups - 1) * Width) return products_vector<Width, Groups - 1>(c, b);
    }
    products_groups<Width, Groups>(c, b);
}

// The wrappers give the templates plain function addresses for the kernel table. SSE2 needs no
// attribute on x86-64.
void sums_sse2(const double* re, const double* im, int n, SumBlock& b) {
    sums_vector<2>(re, im, n, b);
}
void horner_sse2(const double* a, int n, HornerBlock& b) {
    horner_vector<2>(a, n, b);
}
void products_sse2(const SplitCentres& c, ProductBlock& b) {
    products_vector<2>(c, b);
}
void compensated_sse2(const double* a, int n, CompensatedBlock& b) {
    compensated_vector<2>(a, n, b);
}

// The always_inline templates are compiled into this function under its target, so the same source
// becomes AVX2 code here. Without inlining they would be built for the file's baseline.
__attribute__((target("avx2"))) void sums_avx2(const double* re, const double* im, int n, SumBlock& b) {
    sums_vector<4>(re, im, n, b);
}
__attribute__((target("avx2"))) void horner_avx2(const double* a, int n, HornerBlock& b) {
    horner_vector<4>(a, n, b);
}
__attribute__((target("avx2"))) void products_avx2(const SplitCentres& c, ProductBlock& b) {
    products_vector<4>(c, b);
}
__attribute__((target("avx2"))) void compensated_avx2(const double* a, int n, CompensatedBlock& b) {
    compensated_vector<4>(a, n, b);
}

// AVX-512F has fused multiply-add instructions, so matching the scalar kernel's bits depends on
// the build's -ffp-contract=off.
__attribute__((target("avx512f"))) void sums_avx512(const double* re, const double* im, int n, SumBlock& b) {
    sums_vector<8>(re, im, n, b);
}
__attribute__((target("avx512f"))) void horner_avx512(const double* a, int n, HornerBlock& b) {
    horner_vector<8>(a, n, b);
}
__attribute__((target("avx512f"))) void products_avx512(const SplitCentres& c, ProductBlock& b) {
    products_vector<8>(c, b);
}
__attribute__((target("avx512f"))) void compensated_avx512(const double* a, int n, CompensatedBlock& b) {
    compensated_vector<8>(a, n, b);
}

// One row per instruction set. The functions may execute instructions that the CPU lacks, so
// supported() has to be asked before a row is put into use.
struct Kernel {
    const char* name;
    void (*sums)(const double*, const double*, int, SumBlock&);
    void (*horner)(const double*, int, HornerBlock&);
    void (*products)(const SplitCentres&, ProductBlock&);
    void (*compensated)(const double*, int, CompensatedBlock&);
    bool (*supported)();
};

// The position in this table is also the index into kLaneKernels, so a new row needs a counterpart
// at the same place there and a name in kNames.
const Kernel kKernels[] = {
    {"scalar", sums_scalar, horner_scalar, products_scalar, compensated_scalar, [] { return true; }},
    {"sse2", sums_sse2, horner_sse2, products_sse2, compensated_sse2, [] { return true; }},  // the x86-64 baseline
    {"avx2", sums_avx2, horner_avx2, products_avx2, compensated_avx2,
     [] { return __builtin_cpu_supports("avx2") != 0; }},
    {"avx512", sums_avx512, horner_avx512, products_avx512, compensated_avx512,
     [] { return __builtin_cpu_supports("avx512f") != 0; }},
};
// The closing nullptr ends the list for callers of kernel_names(), which get no count.
const char* const kNames[] = {"scalar", "sse2", "avx2", "avx512", nullptr};

// Returns a pointer into kKernels, which lives as long as the program and can therefore be kept in
// chosen, or nullptr for an unknown name.
const Kernel* find(const char* name) {
    for (const Kernel& k : kKernels)
        if (std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
}

// The fastest kernel this CPU runs, unless QUORIX_KERNEL names another (an unknown or unsupported name is an
// error: a test that forces a kernel must not silently run a different one).
const Kernel* initial_kernel() {
    // Fills in the CPU data that __builtin_cpu_supports() reads. The explicit call also covers a
    // first use during static initialization, and repeating it does no harm.
    __builtin_cpu_init();
    // An empty variable counts as unset.
    if (const char* asked = std::getenv("QUORIX_KERNEL"); asked && *asked) {
        const Kernel* k = find(asked);
        if (!k || !k->supported())
            throw std::invalid_argument(std::string("QUORIX_KERNEL: expected one of scalar, sse2, avx2, avx512 ") +
                                        "that this CPU supports, got '" + asked + "'");
        return k;
    }
    // AVX2 before AVX-512: AVX-512 divides no more doubles a cycle and its clock runs lower (degree 1000 took
    // 10 % longer with it on the Xeon this was measured on).
    for (const char* name : {"avx2", "avx512", "sse2"})
        if (const Kernel* k = find(name); k->supported()) return k;
    return &kKernels[0];
}

// Null means that no kernel has been chosen yet. The pointer is atomic because calls on several
// threads may read it while select_kernel() writes it.
std::atomic<const Kernel*> chosen{nullptr};

const Kernel& current() {
    const Kernel* k = chosen.load(std::memory_order_acquire);
    if (k) return *k;
    // The static is initialized once even if several threads arrive together. If initial_kernel()
    // throws, it stays uninitialized, and the next call tries again and throws again while the
    // setting is unchanged.
    static const Kernel* const first = initial_kernel();
    const Kernel* expected = nullptr;
    // The exchange replaces only a null pointer, so a kernel set by select_kernel() in the
    // meantime survives. The reload below then returns that one instead of first.
    chosen.compare_exchange_strong(expected, first, std::memory_order_acq_rel);
    return *chosen.load(std::memory_order_acquire);
}

}  // namespace

void aberth_sums(const double* re, const double* im, int n, SumBlock& block) {
    current().sums(re, im, n, block);
}

void evaluate_block(const double* a, int n, HornerBlock& block) {
    current().horner(a, n, block);
}

void compensated_block(const double* a, int n, CompensatedBlock& block) {
    // The kernels read the split parts and the radii, not block.z, so this has to run first. The
    // split is the same code whichever kernel is chosen.
    split_points(block.z, block.count, block.hi_re, block.hi_im, block.lo_re, block.lo_im, block.radius, block.r);
    current().compensated(a, n, block);
}

void distance_products(const SplitCentres& c, ProductBlock& block) {
    current().products(c, block);
}

const char* const* kernel_names() {
    return kNames;
}

const char* kernel() {
    // Asking for the name can itself trigger the first choice, with the exception that a bad
    // QUORIX_KERNEL raises.
    return current().name;
}

bool kernel_supported(const char* name) {
    __builtin_cpu_init();
    const Kernel* k = find(name);
    return k && k->supported();
}

bool select_kernel(const char* name) {
    // On an unknown or unsupported name the current choice stays as it was. A successful call made
    // before any kernel is used also means that QUORIX_KERNEL is never read.
    if (!kernel_supported(name)) return false;
    chosen.store(find(name), std::memory_order_release);
    return true;
}

namespace {

// The double phase's lanes, the references: the scalar code itself, lane by lane.
bool points_scalar(SumBlock& b, HornerBlock& values) {
    bool rare = false;
    for (int l = 0; l < b.count; ++l) {
        const ComplexD z{b.zr[l], b.zi[l]};
        // Points outside the unit circle are replaced by w = 1/z and evaluated with the reversed
        // polynomial, so powers of the argument do not grow. For z = 2, w is 0.5; a point exactly
        // on the circle stays as it is.
        const bool inverted = norm(z) > 1;
        const ComplexD w = inverted ? reciprocal(z) : z;
        values.wr[l] = w.re;
        values.wi[l] = w.im;
        // The flag is -1 and not 1 because the vector kernels use the stored value directly as a
        // bit mask.
        values.reversed[l] = inverted ? -1 : 0;
        // Marks points so far out that the caller is told through kRarePoint instead of getting an
        // ordinary step.
        rare |= inverted && std::fabs(z.re) + std::fabs(z.im) >= 0x1p400;
    }
    values.count = b.count;
    return rare;
}

bool newton_scalar(SumBlock& b, HornerBlock& values, double noise, int n, StepBlock& s) {
    bool any = false;
    for (int l = 0; l < b.count; ++l) {
        const ComplexD v{values.value_re[l], values.value_im[l]}, d{values.slope_re[l], values.slope_im[l]};
        const ComplexD z{b.zr[l], b.zi[l]}, w{values.wr[l], values.wi[l]};
        // From p(z) = z^n q(1/z) follows p/p' = z q / (n q - w q'), in which the large power of z
        // has cancelled. For z^2 - 1 at z = 2: w = 0.5, q = 0.75, q' = -1, so num = 1.5, den = 2
        // and the quotient is 0.75, the same as 3/4.
        const ComplexD num = values.reversed[l] ? z * v : v;
        const ComplexD den = values.reversed[l] ? double(n) * v - w * d : d;
        s.num_re[l] = num.re;
        s.num_im[l] = num.im;
        s.den_re[l] = den.re;
        s.den_im[l] = den.im;
        // A lane is quiet when its value is no larger than noise times the sum of the terms'
        // magnitudes.
        const bool quiet = std::fabs(v.re) + std::fabs(v.im) <= noise * values.magnitude[l];
        s.quiet[l] = quiet ? -1 : 0;
        any |= quiet;
    }
    return any;
}

void steps_scalar(SumBlock& b, double upper, double lower, double settled, StepBlock& s) {
    for (int l = 0; l < b.count; ++l) {
        const double nr = s.num_re[l], ni = s.num_im[l], dr = s.den_re[l], di = s.den_im[l];
        const double sr = b.sr[l], si = b.si[l];
        // With Newton's quotient N / D and the sum S, Aberth's correction is N / (D - N S).
        // Multiplying through by D avoids dividing by the derivative, so D = 0 alone does no harm.
        const double br = dr - (nr * sr - ni * si), bi = di - (nr * si + ni * sr);
        const double size = std::fabs(br) + std::fabs(bi), top = std::fabs(nr) + std::fabs(ni);
        const double t = 1 / (br * br + bi * bi);
        const double qr = (nr * br + ni * bi) * t, qi = (ni * br - nr * bi) * t;
        const double xr = b.zr[l] - qr, xi = b.zi[l] - qi;
        const double sum = std::fabs(xr) + std::fabs(xi);
        s.next_re[l] = xr;
        s.next_im[l] = xi;
        // With both sizes between 2^-400 and 2^400 the squares stay near 2^-800 to 2^800, well
        // inside the normal range. Outside it, or when the new point leaves the annulus, common is
        // 0 although next_re and next_im have been written.
        const bool common =
            size > 0x1p-400 && size < 0x1p400 && top > 0x1p-400 && top < 0x1p400 && sum <= upper && sum >= lower;
        s.common[l] = common ? -1 : 0;
        // Compares Newton's step |N / D| with settled times the new point's size, multiplied out
        // to avoid a division. It uses the denominator from before the Aberth term.
        s.settles[l] = top <= settled * sum * (std::fabs(dr) + std::fabs(di)) ? -1 : 0;
    }
}

int evaluate_scalar(const double* a, int n, SumBlock& b, HornerBlock& values, double noise, StepBlock& s) {
    // On a rare point the function stops before Horner, so the values and the step block hold
    // nothing new. A quiet lane is reported after all lanes have been computed.
    if (points_scalar(b, values)) return kRarePoint;
    horner_scalar(a, n, values);
    return newton_scalar(b, values, noise, n, s) ? kQuietLane : 0;
}

bool move_scalar(const double* re, const double* im, int n, SumBlock& b, double upper, double lower, double settled,
                 StepBlock& s) {
    // The sums must be complete before steps_scalar() reads b.sr and b.si. One lane that does not
    // fit rejects the whole block, and no next point is written.
    sums_scalar(re, im, n, b);
    for (int l = 0; l < b.count; ++l)
        if (!b.fits[l]) return false;
    steps_scalar(b, upper, lower, settled, s);
    return true;
}

// Lane numbers to compare with b.count; a narrower vector loads just the first Width of them.
constexpr long long kLaneIndex[kPadLanes] = {0, 1, 2, 3, 4, 5, 6, 7};

// Whether a lane of the mask m (Width lanes) is set.
template <int Width, typename M>
__attribute__((always_inline)) inline bool any_lane(const M& m) {
    long long lanes[Width], r = 0;
    std::memcpy(lanes, &m, sizeof lanes);
    for (int i = 0; i < Width; ++i) r |= lanes[i];
    return r != 0;
}

// The same with Width lanes a vector (as sums_groups). The lanes past b.count up to the last whole vector hold
// the origin and a correction 0 / 1 given here, and what the Horner and sum kernels of the same width left there
// (they store whole vectors); they are computed, never quiet, and never read. |x| is x without its sign bit; a
// mask selects by its bits (all ones or zero a lane).
template <int Width>
__attribute__((always_inline)) inline bool points_vector(SumBlock& b, HornerBlock& values) {
    typedef double V __attribute__((vector_size(Width * 8)));
    typedef long long M __attribute__((vector_size(Width * 8)));
    static_assert(kBlockLanes % Width == 0 && Width <= kPadLanes, "a block is whole vectors");
    // The origin is not inverted, so a spare lane cannot report a rare point.
    for (int i = 0; i < Width; ++i) b.zr[b.count + i] = b.zi[b.count + i] = 0;
    const V zero = V{} * 0, one = zero + 1, far = zero + 0x1p400;
    M sign_off = M{} + 0x7fffffffffffffffLL;  // not const: GCC 12 fails on a const one
    M rare = M{};
    // The loop advances by whole vectors and its last pass may write up to Width - 1 lanes past
    // b.count, which the padding has to hold.
    for (int l = 0; l < b.count; l += Width) {
        V zr, zi;
        std::memcpy(&zr, b.zr + l, sizeof zr);
        std::memcpy(&zi, b.zi + l, sizeof zi);
        const V squared = zr * zr + zi * zi;
        const M inverted = squared > one;
        // At the origin this divides by zero. The infinity is harmless because the lane is not
        // inverted and the selects below take z itself.
        const V t = one / squared;
        const V wr = inverted ? zr * t : zr, wi = inverted ? -zi * t : zi;
        std::memcpy(values.wr + l, &wr, sizeof wr);
        std::memcpy(values.wi + l, &wi, sizeof wi);
        std::memcpy(values.reversed + l, &inverted, sizeof inverted);
        rare |= inverted & ((V)((M)zr & sign_off) + (V)((M)zi & sign_off) >= far);
    }
    values.count = b.count;
    return any_lane<Width>(rare);
}

template <int Width>
__attribute__((always_inline)) inline bool newton_vector(SumBlock& b, HornerBlock& values, double noise, int n,
                                                         StepBlock& s) {
    typedef double V __attribute__((vector_size(Width * 8)));
    typedef long long M __attribute__((vector_size(Width * 8)));
    const V zero = V{} * 0, noise_lanes = zero + noise, degree = zero + double(n);
    M sign_off = M{} + 0x7fffffffffffffffLL;  // not const: GCC 12 fails on a const one
    M any = M{}, lane;
    std::memcpy(&lane, kLaneIndex, sizeof lane);
    for (int l = 0; l < b.count; l += Width) {
        V vr, vi, dr, di, zr, zi, wr, wi, magnitude;
        M inverted;
        std::memcpy(&vr, values.value_re + l, sizeof vr);
        std::memcpy(&vi, values.value_im + l, sizeof vi);
        std::memcpy(&dr, values.slope_re + l, sizeof dr);
        std::memcpy(&di, values.slope_im + l, sizeof di);
        std::memcpy(&magnitude, values.magnitude + l, sizeof magnitude);
        std::memcpy(&zr, b.zr + l, sizeof zr);
        std::memcpy(&zi, b.zi + l, sizeof zi);
        std::memcpy(&wr, values.wr + l, sizeof wr);
        std::memcpy(&wi, values.wi + l, sizeof wi);
        std::memcpy(&inverted, values.reversed + l, sizeof inverted);
        // newton(): z q / (n q - w q') where inverted, else p / p'.
        const M kept = ~inverted;
        // Both forms are computed in every lane, and the complementary masks keep the bits of one.
        // The results are stored as integers, which leaves the doubles' bits untouched.
        const M nr = ((M)(zr * vr - zi * vi) & inverted) | ((M)vr & kept);
        const M ni = ((M)(zr * vi + zi * vr) & inverted) | ((M)vi & kept);
        const M er = ((M)(degree * vr - (wr * dr - wi * di)) & inverted) | ((M)dr & kept);
        const M ei = ((M)(degree * vi - (wr * di + wi * dr)) & inverted) | ((M)di & kept);
        std::memcpy(s.num_re + l, &nr, sizeof nr);
        std::memcpy(s.num_im + l, &ni, sizeof ni);
        std::memcpy(s.den_re + l, &er, sizeof er);
        std::memcpy(s.den_im + l, &ei, sizeof ei);
        // The comparison with the lane number silences the spare lanes. They evaluate p at 0, so a
        // polynomial with constant term 0 would otherwise make them look quiet.
        const M quiet =
            ((V)((M)vr & sign_off) + (V)((M)vi & sign_off) <= noise_lanes * magnitude) & (lane + l < b.count);
        std::memcpy(s.quiet + l, &quiet, sizeof quiet);
        any |= quiet;
    }
    return any_lane<Width>(any);
}

template <int Width>
__attribute__((always_inline)) inline void steps_vector(SumBlock& b, double upper, double lower, double settled,
                                                        StepBlock& s) {
    typedef double V __attribute__((vector_size(Width * 8)));
    typedef long long M __attribute__((vector_size(Width * 8)));
    // These stores overwrite what newton_vector() left in the spare lanes, so they belong after it
    // and before the loop. They turn the spare quotient into 0 / 1.
    for (int i = 0; i < Width; ++i) {
        s.num_re[b.count + i] = s.num_im[b.count + i] = s.den_im[b.count + i] = 0;
        s.den_re[b.count + i] = 1;
    }
    const V zero = V{} * 0, one = zero + 1, lo = zero + 0x1p-400, hi = zero + 0x1p400;
    const V upper_lanes = zero + upper, lower_lanes = zero + lower, settled_lanes = zero + settled;
    M sign_off = M{} + 0x7fffffffffffffffLL;  // not const: GCC 12 fails on a const one
    for (int l = 0; l < b.count; l += Width) {
        V nr, ni, dr, di, sr, si, zr, zi;
        std::memcpy(&nr, s.num_re + l, sizeof nr);
        std::memcpy(&ni, s.num_im + l, sizeof ni);
        std::memcpy(&dr, s.den_re + l, sizeof dr);
        std::memcpy(&di, s.den_im + l, sizeof di);
        std::memcpy(&sr, b.sr + l, sizeof sr);
        std::memcpy(&si, b.si + l, sizeof si);
        std::memcpy(&zr, b.zr + l, sizeof zr);
        std::memcpy(&zi, b.zi + l, sizeof zi);
        // aberth_step's unscaled quotient, then the point and its size against the annulus.
        const V br = dr - (nr * sr - ni * si), bi = di - (nr * si + ni * sr);
        const V size = (V)((M)br & sign_off) + (V)((M)bi & sign_off);
        const V top = (V)((M)nr & sign_off) + (V)((M)ni & sign_off);
        const V t = one / (br * br + bi * bi);
        const V qr = (nr * br + ni * bi) * t, qi = (ni * br - nr * bi) * t;
        const V xr = zr - qr, xi = zi - qi;
        const V sum = (V)((M)xr & sign_off) + (V)((M)xi & sign_off);
        // Comparisons with a NaN are false, so a lane whose arithmetic broke down comes out as not
        // common.
        const M common =
            (size > lo) & (size < hi) & (top > lo) & (top < hi) & (sum <= upper_lanes) & (sum >= lower_lanes);
        const M settles = top <= settled_lanes * sum * ((V)((M)dr & sign_off) + (V)((M)di & sign_off));
        std::memcpy(s.next_re + l, &xr, sizeof xr);
        std::memcpy(s.next_im + l, &xi, sizeof xi);
        std::memcpy(s.common + l, &common, sizeof common);
        std::memcpy(s.settles + l, &settles, sizeof settles);
    }
}

template <int Width>
__attribute__((always_inline)) inline int evaluate_vector(const double* a, int n, SumBlock& b, HornerBlock& values,
                                                          double noise, StepBlock& s) {
    // The three stages use one Width, because each stage reads the whole vectors the previous one
    // stored, spare lanes included.
    if (points_vector<Width>(b, values)) return kRarePoint;
    horner_vector<Width>(a, n, values);
    return newton_vector<Width>(b, values, noise, n, s) ? kQuietLane : 0;
}

template <int Width>
__attribute__((always_inline)) inline bool move_vector(const double* re, const double* im, int n, SumBlock& b,
                                                       double upper, double lower, double settled, StepBlock& s) {
    sums_vector<Width>(re, im, n, b);
    // Checks just the real lanes: a spare lane copies the first point and may well meet a square
    // of 0, which must not reject the block.
    for (int l = 0; l < b.count; ++l)
        if (!b.fits[l]) return false;
    steps_vector<Width>(b, upper, lower, settled, s);
    return true;
}

// The single stages are exported next to the combined evaluate and move, so a caller can also run
// them one at a time.
bool points_sse2(SumBlock& b, HornerBlock& v) {
    return points_vector<2>(b, v);
}
bool newton_sse2(SumBlock& b, HornerBlock& v, double noise, int n, StepBlock& s) {
    return newton_vector<2>(b, v, noise, n, s);
}
void steps_sse2(SumBlock& b, double upper, double lower, double settled, StepBlock& s) {
    steps_vector<2>(b, upper, lower, settled, s);
}

int evaluate_sse2(const double* a, int n, SumBlock& b, HornerBlock& v, double noise, StepBlock& s) {
    return evaluate_vector<2>(a, n, b, v, noise, s);
}
bool move_sse2(const double* re, const double* im, int n, SumBlock& b, double upper, double lower, double settled,
               StepBlock& s) {
    return move_vector<2>(re, im, n, b, upper, lower, settled, s);
}

// As with the AVX2 kernels above, the attribute sits on the wrapper and the inlined template takes
// it over.
__attribute__((target("avx2"))) bool points_avx2(SumBlock& b, HornerBlock& v) {
    return points_vector<4>(b, v);
}
__attribute__((target("avx2"))) bool newton_avx2(SumBlock& b, HornerBlock& v, double noise, int n, StepBlock& s) {
    return newton_vector<4>(b, v, noise, n, s);
}
__attribute__((target("avx2"))) void steps_avx2(SumBlock& b, double upper, double lower, double settled, StepBlock& s) {
    steps_vector<4>(b, upper, lower, settled, s);
}

__attribute__((target("avx2"))) int evaluate_avx2(const double* a, int n, SumBlock& b, HornerBlock& v, double noise,
                                                  StepBlock& s) {
    return evaluate_vector<4>(a, n, b, v, noise, s);
}
__attribute__((target("avx2"))) bool move_avx2(const double* re, const double* im, int n, SumBlock& b, double upper,
                                               double lower, double settled, StepBlock& s) {
    return move_vector<4>(re, im, n, b, upper, lower, settled, s);
}

// At width 8 one vector fills as many lanes as kLaneIndex lists, so a wider vector would need a
// longer table.
__attribute__((target("avx512f"))) bool points_avx512(SumBlock& b, HornerBlock& v) {
    return points_vector<8>(b, v);
}
__attribute__((target("avx512f"))) bool newton_avx512(SumBlock& b, HornerBlock& v, double noise, int n, StepBlock& s) {
    return newton_vector<8>(b, v, noise, n, s);
}
__attribute__((target("avx512f"))) void steps_avx512(SumBlock& b, double upper, double lower, double settled,
                                                     StepBlock& s) {
    steps_vector<8>(b, upper, lower, settled, s);
}

__attribute__((target("avx512f"))) int evaluate_avx512(const double* a, int n, SumBlock& b, HornerBlock& v,
                                                       double noise, StepBlock& s) {
    return evaluate_vector<8>(a, n, b, v, noise, s);
}
__attribute__((target("avx512f"))) bool move_avx512(const double* re, const double* im, int n, SumBlock& b,
                                                    double upper, double lower, double settled, StepBlock& s) {
    return move_vector<8>(re, im, n, b, upper, lower, settled, s);
}

// kKernels' rows in the same order: the double phase's lanes follow the kernel chosen there.
const LaneKernels kLaneKernels[] = {
    {points_scalar, newton_scalar, steps_scalar, evaluate_scalar, move_scalar},
    {points_sse2, newton_sse2, steps_sse2, evaluate_sse2, move_sse2},
    {points_avx2, newton_avx2, steps_avx2, evaluate_avx2, move_avx2},
    {points_avx512, newton_avx512, steps_avx512, evaluate_avx512, move_avx512},
};
// This catches a missing row but not a swapped one; the order of the two tables has to be kept by
// hand.
static_assert(sizeof kLaneKernels / sizeof kLaneKernels[0] == sizeof kKernels / sizeof kKernels[0],
              "lane kernels for every kernel");

}  // namespace

const LaneKernels& lane_kernels() {
    // current() refers to an element of kKernels, so the pointer difference is its row number: 2
    // for avx2. A caller that keeps the returned reference stays with that kernel even after a
    // later select_kernel().
    return kLaneKernels[&current() - kKernels];
}

}  // namespace roots
