#include "multiplicity.hpp"

#include <algorithm>

#include "certificate.hpp"
#include "inclusion.hpp"

namespace roots {

namespace {

// Newton's method on the (m - 1)-th derivative has at most this many steps; from the centroid of a cluster it
// converges quadratically within a few.
constexpr int kNewtonSteps = 60;

// A cluster of m approximations is taken for one m-fold root at zeta when every Taylor coefficient of f at
// zeta below the (m - 1)-th is within the data tolerance of the one the coefficients' moduli give: the data
// are then that close to a polynomial with an m-fold root there. The default tolerance, two roundings of
// double (2 u, u = 2^-53), suits data rounded once; Wilkinson's polynomial of degree 20, the hardest of the
// classic cases, stays above 3.5 u between its roots.

// f^(m-1) / (m-1)!, highest power first: the coefficient of x^(i - m + 1) is f_i times binomial(i, m - 1).
// `f` is the row's coefficients read with a stride (p, or the reversed q).
int derivative(Coefficients<long double> f, int m, long double* out) {
    const int n = f.degree, k = m - 1;
    long double binomial = 1;  // binomial(i, k), i from k up
    for (int i = k; i <= n; ++i) {
        if (i > k) binomial = binomial * i / (i - k);
        out[n - i] = f[n - i] * binomial;
    }
    return n - k;
}

// Horner with derivative on a complex or (im == 0) real polynomial, highest power first.
void value_and_slope(const long double* c, int degree, ComplexL x, ComplexL& value, ComplexL& slope) {
    ComplexL s{c[0], 0}, d{0, 0};
    for (int i = 1; i <= degree; ++i) {
        d = d * x + s;
        s = s * x + ComplexL{c[i], 0};
    }
    value = s;
    slope = d;
}

// Newton's method from x; stays on the real axis when x is real. Goes on while the steps shrink, so that
// the last one is at the rounding level (an exact root, where the data have one, comes out exactly).
ComplexL newton_root(const long double* c, int degree, ComplexL x) {
    long double previous = HUGE_VALL;
    for (int step = 0; step < kNewtonSteps; ++step) {
        ComplexL value, slope;
        value_and_slope(c, degree, x, value, slope);
        const ComplexL delta = value / slope;
        const long double size = std::fabs(delta.re) + std::fabs(delta.im);
        if (!finite(delta) || size == 0 || !(size < previous)) break;
        x = x - delta;
        previous = size;
    }
    return x;
}

// Whether f's Taylor coefficients at x of orders 0..m-2 all vanish within the data tolerance: repeated
// synthetic division by (y - x), side by side with the same on the moduli at |x|. One perturbation of the
// data must cancel them all, so their relative sizes share one tolerance: each within it alone would let a
// polynomial of degree 99 with a cluster of 20 pass for a 43-fold root (each order within u, all together
// ten times that).
bool vanishes_to_order(Coefficients<long double> f, int m, ComplexL x, long double data_tolerance, Workspace& ws) {
    const int n = f.degree;
    std::vector<ComplexL>& t = ws.taylor;
    std::vector<long double>& a = ws.taylor_moduli;
    for (int i = 0; i <= n; ++i) {
        t[i] = {f[i], 0};
        a[i] = std::fabs(f[i]);
    }
    const long double r = std::sqrt(norm(x));
    // Plain long double Horner errs by up to about 4n units of long double of the moduli.
    const long double tolerance = data_tolerance + 4 * (n + 1) * kUnitL;
    long double used = 0;  // the tolerance taken by the orders so far
    for (int order = 0; order <= m - 2; ++order) {
        const int top = n - order;  // t[0..top] is the current quotient
        for (int i = 1; i <= top; ++i) {
            t[i] = t[i] + t[i - 1] * x;
            a[i] = a[i] + a[i - 1] * r;
        }
        const long double size = std::sqrt(norm(t[top]));
        if (!(size <= tolerance * a[top])) return false;
        used += size / a[top];
        if (!(used <= tolerance)) return false;
    }
    return true;
}

// Whether the point halfway between two approximations lies in the pseudozero set of the data: a root of
// some polynomial within the data tolerance of the row (|p(y)| <= tolerance * p~(|y|), Rump's
// characterisation, evaluated on p inside the unit circle and on q outside it).
bool joined_through_data(const Row& row, ComplexL a, ComplexL b, long double data_tolerance) {
    ComplexL y{(a.re + b.re) / 2, (a.im + b.im) / 2};
    const bool inverted = norm(y) > 1;
    if (inverted) y = reciprocal(y);
    const ValueL v = evaluate(inverted ? row.reversed() : row.forward(), y);
    return std::sqrt(norm(v.value)) <= (data_tolerance + 4 * (row.n + 1) * kUnitL) * v.magnitude;
}

// At most this many midpoints per degree are tested for one row: clusters are small, and a row whose
// double-data discs all meet (a polynomial with huge cancellation, say) is not searched exhaustively.
constexpr int kMidpointsPerDegree = 8;

}  // namespace

bool resolve_multiplicities(const Row& row, Workspace& ws, bool search, long double data_tolerance) {
    const int n = row.n;
    for (int k = 0; k < n; ++k) {
        ws.unit[k] = k;
        ws.estimate[k] = ws.ball[k].valid ? ws.ball[k].centre : ComplexL{ws.re[k], ws.im[k]} - ws.correction[k];
    }
    if (!search) return false;
    bool merged = false;
    // Clusters: approximations joined through the pseudozero set of the data, among those whose double-data
    // discs meet. The labels become the smallest index of each cluster.
    std::vector<int>& parent = ws.cluster_parent;
    for (int k = 0; k < n; ++k) parent[k] = k;
    group(ws.component_double_data.data(), n, ws.by_data_union);
    int budget = kMidpointsPerDegree * n;
    for (int g = 0; g < n && budget > 0; ++g) {
        ws.check(g);
        const int first = ws.by_data_union.start[g], last = ws.by_data_union.start[g + 1];
        for (int p = first; p < last && budget > 0; ++p) {
            for (int q = p + 1; q < last && budget > 0; ++q) {
                const int i = ws.by_data_union.members[p], j = ws.by_data_union.members[q];
                const long double reach = ws.radius_double_data[i] + ws.radius_double_data[j];
                if (!(norm(ws.estimate[i] - ws.estimate[j]) <= reach * reach)) continue;
                const int ri = find(parent, i), rj = find(parent, j);
                if (ri == rj) continue;
                --budget;
                if (joined_through_data(row, ws.estimate[i], ws.estimate[j], data_tolerance))
                    parent[std::max(ri, rj)] = std::min(ri, rj);
            }
        }
    }
    for (int k = 0; k < n; ++k) ws.cluster[k] = find(parent, k);
    group(ws.cluster.data(), n, ws.by_cluster);
    const Groups& clusters = ws.by_cluster;
    for (int g = 0; g < n; ++g) {
        ws.check(g);
        const int first = clusters.start[g], m = clusters.start[g + 1] - first;
        if (m < 2) continue;
        // The centroid and how far the cluster reaches from it; where it straddles the real axis it is its
        // own mirror image, and its root is sought on the axis.
        ComplexL centroid{0, 0};
        for (int q = first; q < first + m; ++q) centroid = centroid + ws.estimate[clusters.members[q]];
        centroid = {centroid.re / m, centroid.im / m};
        long double spread = 0, reach = 0;
        for (int q = first; q < first + m; ++q) {
            const int k = clusters.members[q];
            const long double d = std::sqrt(norm(ws.estimate[k] - centroid));
            spread = std::max(spread, d);
            reach = std::max(reach, d + ws.radius_double_data[k]);
        }
        if (std::fabs(centroid.im) <= spread) centroid.im = 0;
        // Inside the unit circle on p, outside it on the reversed q at 1/z: the same test, no overflow.
        const bool inverted = norm(centroid) > 1;
        const Coefficients<long double> f = inverted ? row.reversed() : row.forward();
        const ComplexL start =
            inverted ? (centroid.im == 0 ? ComplexL{1 / centroid.re, 0} : reciprocal(centroid)) : centroid;
        const int degree = derivative(f, m, ws.derivative.data());
        const ComplexL x = newton_root(ws.derivative.data(), degree, start);
        if (!finite(x)) continue;
        const ComplexL zeta = inverted ? (x.im == 0 ? ComplexL{1 / x.re, 0} : reciprocal(x)) : x;
        // The derivative's root must lie in the cluster, and the data must allow an m-fold root there.
        if (!(std::sqrt(norm(zeta - centroid)) <= reach) || !vanishes_to_order(f, m, x, data_tolerance, ws)) continue;
        for (int q = first; q < first + m; ++q) {
            const int k = clusters.members[q];
            ws.unit[k] = clusters.members[first];
            ws.estimate[k] = zeta;
        }
        merged = true;
    }
    return merged;
}

}  // namespace roots
