#include "starting_points.hpp"

#include <algorithm>

namespace roots {

namespace {

// A margin on a base-2 logarithm computed from a few correctly rounded operations: far beyond their error.
double outward(double log2_value) {
    return 1e-9 * (1 + std::fabs(log2_value));
}

}  // namespace

void log_moduli(const double* a, int n, double* logs) {
    for (int i = 0; i <= n; ++i) logs[i] = a[n - i] != 0 ? std::log2(std::fabs(a[n - i])) : -HUGE_VAL;
}

void starting_points(const double* logs, int n, ComplexL* z, std::vector<int>& hull) {
    // Upper convex hull of (i, log2|a_i|) over the non-zero coefficients, by the monotone chain: a point is
    // dropped while it lies on or below the segment from its predecessor to the new point.
    hull.clear();
    for (int i = 0; i <= n; ++i) {
        if (logs[i] == -HUGE_VAL) continue;
        const double li = logs[i];
        while (hull.size() >= 2) {
            const int j = hull[hull.size() - 1], k = hull[hull.size() - 2];
            const double lj = logs[j], lk = logs[k];
            if ((lj - lk) * (i - k) > (li - lk) * (j - k)) break;
            hull.pop_back();
        }
        hull.push_back(i);
    }
    // Bini's offset 0.7 keeps every point off the real axis; the turn 2*pi*i/n differs from circle to circle.
    const double two_pi = 6.283185307179586;
    int written = 0;
    for (size_t e = 0; e + 1 < hull.size(); ++e) {
        const int i = hull[e], j = hull[e + 1], count = j - i;
        const long double radius = std::exp2(static_cast<long double>(logs[i] - logs[j]) / count);
        // Successive points by a fixed turn: one sine and cosine per circle, not per point.
        const double first = two_pi * i / n + 0.7, turn = two_pi / count;
        const ComplexD step{std::cos(turn), std::sin(turn)};
        ComplexD u{std::cos(first), std::sin(first)};
        for (int k = 0; k < count; ++k) {
            z[written++] = {radius * u.re, radius * u.im};
            u = u * step;
        }
    }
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
    return {std::exp2(static_cast<long double>(-down - outward(down))),
            std::exp2(static_cast<long double>(up + outward(up)))};
}

}  // namespace roots
