#include "starting_points.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace roots {

namespace {

// log2 |a| within kRoughLog of the exact value: the exponent field, and log2(1 + t) ~ t (1.3466 - 0.3466 t)
// on the significand 1 + t (error below 0.0077). Starting radii need no more, and the root bounds widen by
// the error. Subnormals (no implicit bit) take the C library's log2. With it, its floor: the exponent e, or
// e + 1 where the sum e + t (...) rounded up to it (t < 1 keeps the sum within [e, e + 1]).
constexpr double kRoughLog = 0.008;
struct RoughLog {
    double log;
    int floor;
};
RoughLog rough_log2(double a) {
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    if (field == 0) {
        const double log = std::log2(std::fabs(a));
        return {log, static_cast<int>(std::floor(log))};
    }
    bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;  // the significand, in [1, 2)
    double m;
    std::memcpy(&m, &bits, sizeof m);
    const double t = m - 1;
    const int e = field - 1023;
    const double log = e + t * (1.3466 - 0.3466 * t);
    return {log, log == e + 1 ? e + 1 : e};
}

// A margin on a bound built from rough logarithms: two of them per term, far beyond their error.
double outward(double log2_value) {
    return 2 * kRoughLog + 1e-9 * (1 + std::fabs(log2_value));
}

// 2^x, in double's exp2 where the result is a normal double (about 5 ns a call here, long double's 60), else
// in long double: within an ulp of double either way, far inside the margins of outward() and more than a
// starting radius needs.
long double power_of_two(double x) {
    return std::fabs(x) < 1000 ? std::exp2(x) : std::exp2(static_cast<long double>(x));
}

// (cos, sin) of an angle.
ComplexD unit(double angle) {
    return {std::cos(angle), std::sin(angle)};
}

// The circles' angles, from a table filled once by the same calls: the same bits, and a row of degree up to
// kTabledDegree needs no sine or cosine at all (they were about a tenth of a small row's set-up).
struct Turns {
    static constexpr double kTwoPi = 6.283185307179586, kFirstAngle = 0.7;
    static constexpr int kTabled = 64, kTabledDegree = 32;
    ComplexD full_turn[kTabled + 1];  // at 2 pi / count, for count <= kTabled
    // At 2 pi i / n + kFirstAngle, the first point of a circle from i, for n <= kTabledDegree: n's from
    // first_point[n (n - 1) / 2] on.
    ComplexD first_point[kTabledDegree * (kTabledDegree + 1) / 2];
    static ComplexD first_point_of(int i, int n) { return unit(kTwoPi * i / n + kFirstAngle); }
    Turns() {
        for (int count = 1; count <= kTabled; ++count) full_turn[count] = unit(kTwoPi / count);
        for (int n = 1; n <= kTabledDegree; ++n)
            for (int i = 0; i < n; ++i) first_point[n * (n - 1) / 2 + i] = first_point_of(i, n);
    }
    // first_point[0] (n = 1) is at kFirstAngle itself, every first circle's first point.
    ComplexD first(int i, int n) const {
        if (n <= kTabledDegree) return first_point[n * (n - 1) / 2 + i];
        return i == 0 ? first_point[0] : first_point_of(i, n);
    }
    ComplexD step(int count) const { return count <= kTabled ? full_turn[count] : unit(kTwoPi / count); }
};

const Turns& turns() {
    static const Turns table;
    return table;
}

}  // namespace

ExponentRange log_moduli(const double* a, int n, double* logs) {
    ExponentRange range{INT_MIN, INT_MAX};
    for (int i = 0; i <= n; ++i) {
        if (a[n - i] == 0) {
            logs[i] = -HUGE_VAL;
            continue;
        }
        const RoughLog rough = rough_log2(a[n - i]);
        logs[i] = rough.log;
        range.high = std::max(range.high, rough.floor);
        range.low = std::min(range.low, rough.floor);
    }
    return range;
}

namespace {

// The points, each handed to place(k, re, im) for k = 0, 1, ..., n - 1.
template <typename Place>
void place_starting_points(const double* logs, int n, std::vector<int>& hull, Place place) {
    // Upper convex hull of (i, log2|a_i|) over the non-zero coefficients, by the monotone chain: a point is
    // dropped while it lies on or below the segment from its predecessor to the new point.
    if (hull.size() < static_cast<size_t>(n) + 1) hull.resize(n + 1);
    int* const chain = hull.data();
    int top = 0;
    for (int i = 0; i <= n; ++i) {
        if (logs[i] == -HUGE_VAL) continue;
        const double li = logs[i];
        while (top >= 2) {
            const int j = chain[top - 1], k = chain[top - 2];
            const double lj = logs[j], lk = logs[k];
            if ((lj - lk) * (i - k) > (li - lk) * (j - k)) break;
            --top;
        }
        chain[top++] = i;
    }
    // Bini's offset 0.7 keeps every point off the real axis; the turn 2*pi*i/n differs from circle to circle.
    const Turns& table = turns();
    int written = 0;
    for (int e = 0; e + 1 < top; ++e) {
        const int i = chain[e], j = chain[e + 1], count = j - i;
        const long double radius = power_of_two((logs[i] - logs[j]) / count);
        // Successive points by a fixed turn.
        const ComplexD step = table.step(count);
        ComplexD u = table.first(i, n);
        for (int k = 0; k < count; ++k) {
            place(written++, radius * u.re, radius * u.im);
            u = u * step;
        }
    }
}

}  // namespace

void starting_points(const double* logs, int n, ComplexL* z, std::vector<int>& scratch) {
    place_starting_points(logs, n, scratch, [&](int k, long double re, long double im) { z[k] = {re, im}; });
}

void starting_points(const double* logs, int n, long double* re, long double* im, std::vector<int>& scratch) {
    place_starting_points(logs, n, scratch, [&](int k, long double x, long double y) {
        re[k] = x;
        im[k] = y;
    });
}

void starting_points(const double* logs, int n, double* re, double* im, std::vector<int>& scratch) {
    place_starting_points(logs, n, scratch, [&](int k, long double x, long double y) {
        re[k] = static_cast<double>(x);
        im[k] = static_cast<double>(y);
    });
}

RootBounds root_bounds(const double* logs, int n) {
    // Fujiwara: every root satisfies |r| <= 2 max(|a_{n-k}/a_n|^(1/k), k < n; |a_0/(2 a_n)|^(1/n)).
    double up = -HUGE_VAL, down = -HUGE_VAL;
    const double lead = logs[n], last = logs[0];
    for (int k = 1; k <= n; ++k) {
        if (logs[n - k] != -HUGE_VAL) up = std::max(up, (logs[n - k] - lead - (k == n ? 1 : 0)) / k);
        if (logs[k] != -HUGE_VAL) down = std::max(down, (logs[k] - last - (k == n ? 1 : 0)) / k);
    }
    up += 1;
    down += 1;
    return {power_of_two(-down - outward(down)), power_of_two(up + outward(up))};
}

}  // namespace roots
