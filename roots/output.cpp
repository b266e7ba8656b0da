#include "output.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <emmintrin.h>

#include "certificate.hpp"
#include "inclusion.hpp"

namespace roots {

namespace {

// The value returned for unit u, whose mirror partner is l (or -1): the mean of the pair's estimates, +0.0 for
// an exactly zero part (a real unit's imaginary part is +0.0).
std::complex<double> unit_value(const Workspace& ws, int u, int l) {
    const ComplexL e = ws.estimate[u];
    ComplexL value{e.re, 0};
    if (l >= 0) value = {(e.re + ws.estimate[l].re) / 2, (e.im - ws.estimate[l].im) / 2};
    return {static_cast<double>(value.re) + 0.0, static_cast<double>(value.im) + 0.0};
}

// The returned radius of value v from r, the farthest point of its discs: never more than the disc around v
// that holds every root (the root bound `bound`), rounded up with its own rounding's margin.
double returned_radius(long double r, std::complex<double> v, long double bound) {
    // No larger than the cap `everything` below, whatever the value: a radius within it needs no cap.
    if (!(r <= bound * (1 + 4 * kUnitL))) {
        const long double everything =
            (upper_distance(ComplexL{v.real(), v.imag()}, ComplexL{0, 0}) + bound) * (1 + 4 * kUnitL);
        if (!(r <= everything)) r = everything;
    }
    return round_up(r * (1 + 2 * kUnitL));
}

// Each unit above the axis takes the nearest free mirror candidate below it (ties: the smallest index), in order
// of index, into ws.unit_partner both ways. A candidate l has |Re(e_l - e_u)| <= d <= reach[u] + reach[l]: with
// the units below sorted by real part, only those within reach[u] + (their largest reach) of Re e_u need a
// look; twice that covers the roundings of d and of the window's ends. NaN parts or reaches never pair. A few
// units below are looked at all, unsorted: the sort would cost more than it saves. `units`: the members of
// each unit, of which a partner has as many; null where every unit is one approximation.
void pair_conjugates(Workspace& ws, int n, const Groups* units) {
    auto size = [&](int u) { return units->start[u + 1] - units->start[u]; };
    // The units below and above the axis, in index order, gathered without branches on which side each lies
    // (a coin toss from unit to unit): every index is written, and the count moves on where it belongs.
    std::vector<int>& below_units = ws.below_by_real_part;
    std::vector<int>& above_units = ws.above_axis;
    int below_count = 0, above_count = 0;
    long double widest = 0;
    for (int l = 0; l < n; ++l) {
        const ComplexL e = ws.estimate[l];
        const bool unit = ws.unit[l] == l;
        const bool is_below = unit & (e.im < 0) & !std::isnan(e.re);
        below_units[below_count] = l;
        below_count += is_below;
        above_units[above_count] = l;
        above_count += unit & (e.im > 0);
        widest = is_below ? std::max(widest, ws.reach[l]) : widest;
    }
    const auto below = below_units.begin(), below_end = below + below_count;
    constexpr int kSortedFrom = 16;
    const bool sorted = below_count >= kSortedFrom;
    if (sorted) std::sort(below, below_end, [&](int a, int b) { return ws.estimate[a].re < ws.estimate[b].re; });
    for (int a = 0; a < above_count; ++a) {
        ws.check(a + 1);  // after every 32 units, not before the first: a small row's pairing asks nothing
        const int u = above_units[a];
        const ComplexL e = ws.estimate[u];
        const long double window = 2 * (ws.reach[u] + widest);
        auto first = below, last = below_end;
        if (sorted) {
            auto real_part_below = [&](int l, long double x) { return ws.estimate[l].re < x; };
            auto real_part_above = [&](long double x, int l) { return x < ws.estimate[l].re; };
            first = std::lower_bound(below, below_end, e.re - window, real_part_below);
            last = std::upper_bound(first, below_end, e.re + window, real_part_above);
        }
        int best = -1;
        long double best_distance = 0;
        for (auto it = first; it != last; ++it) {
            const int l = *it;
            if (ws.unit_partner[l] >= 0 || (units && size(l) != size(u))) continue;
            // upper_distance is never below either part of the difference (its margin covers the roundings of
            // the squares and the root): a part beyond the reaches rules l out without the square root.
            const long double reaches = ws.reach[u] + ws.reach[l];
            if (std::fabs(ws.estimate[l].re - e.re) > reaches || std::fabs(ws.estimate[l].im + e.im) > reaches)
                continue;
            const long double d = upper_distance(ws.estimate[l], conj(e));
            if (d <= reaches && (best < 0 || d < best_distance || (d == best_distance && l < best))) {
                best = l;
                best_distance = d;
            }
        }
        if (best < 0) continue;
        ws.unit_partner[u] = best;
        ws.unit_partner[best] = u;
    }
}

// The common row: every disc alone in its union, no cluster merged, and every Newton ball valid, inside its
// disc and the estimate of its unit. Each unit is then one approximation, its reach its ball's radius and its
// returned radius the farthest point of its ball (and its partner's) alone: returned_values' general path
// without the groups and unions, the same arithmetic in the same order, hence the same bits. Declines,
// having written nothing that the general path reads before writing it, where a ball does not hold.
bool returned_from_balls(const Row& row, Workspace& ws, int offset) {
    const int n = row.n;
    // One pass: a unit's partner and reach are written as its ball is found to hold; the general path, where
    // a later ball does not, writes both afresh before it reads them.
    for (int k = 0; k < n; ++k) {
        const Ball& b = ws.ball[k];
        const ComplexL e = ws.estimate[k];
        if (!(ws.unit[k] == k && b.valid && e.re == b.centre.re && e.im == b.centre.im &&
              upper_distance(b.centre, ComplexL{ws.re[k], ws.im[k]}) + b.radius <= ws.radius[k]))
            return false;
        ws.unit_partner[k] = -1;
        // The general path's farthest member disc is the ball around e itself: its radius.
        if (e.im != 0) ws.reach[k] = b.radius + 4 * kUnitL * upper_distance(e, ComplexL{0, 0});
    }
    pair_conjugates(ws, n, nullptr);
    for (int u = 0; u < n; ++u) {
        const int l = ws.unit_partner[u];
        if (l >= 0 && l < u) continue;  // done with its partner
        const std::complex<double> v = unit_value(ws, u, l);
        const Ball& b = ws.ball[u];
        long double r = upper_distance(ComplexL{v.real(), v.imag()}, b.centre) + b.radius;
        if (l >= 0) {
            const Ball& partner = ws.ball[l];
            r = std::max(r, upper_distance(ComplexL{v.real(), -v.imag()}, partner.centre) + partner.radius);
        }
        const double radius = returned_radius(r, v, row.bounds.upper);
        ws.values[offset + u] = v;
        ws.value_radii[offset + u] = radius;
        if (l >= 0) {
            ws.values[offset + l] = std::conj(v);
            ws.value_radii[offset + l] = radius;
        }
    }
    return true;
}

}  // namespace

void returned_values(const Row& row, Workspace& ws, int offset, bool singletons) {
    if (singletons && returned_from_balls(row, ws, offset)) return;
    const int n = row.n;
    const long double* re = ws.re.data();
    const long double* im = ws.im.data();
    // Without a multiple root and with every disc alone, every unit and every union is one approximation:
    // the groups are the identity, and need not be formed.
    if (singletons) {
        for (int k = 0; k < n; ++k) {
            ws.by_unit.members[k] = ws.by_component.members[k] = k;
            ws.by_unit.start[k] = ws.by_component.start[k] = k;
        }
        ws.by_unit.start[n] = ws.by_component.start[n] = n;
    } else {
        group(ws.unit.data(), n, ws.by_unit);
        group(ws.component.data(), n, ws.by_component);
    }
    const Groups& units = ws.by_unit;
    const Groups& components = ws.by_component;
    // A disc alone in its union holds exactly one root; a valid Newton ball inside it holds that root.
    std::vector<unsigned char>& ball_holds = ws.ball_holds;
    for (int k = 0; k < n; ++k) {
        const int c = ws.component[k];
        const Ball& b = ws.ball[k];
        ball_holds[k] = components.start[c + 1] - components.start[c] == 1 && b.valid &&
                        upper_distance(b.centre, ComplexL{re[k], im[k]}) + b.radius <= ws.radius[k];
    }
    auto alone = [&](int k) { return ball_holds[k] != 0; };

    // How far each unit's estimate may be from its roots: the farthest of its members' discs. Only the units
    // off the real axis pair up, and only theirs is needed.
    for (int u = 0; u < n; ++u) {
        if (ws.unit[u] != u) continue;
        ws.unit_partner[u] = -1;
        const ComplexL e = ws.estimate[u];
        if (!(e.im != 0)) continue;
        long double reach = 0;
        for (int m = units.start[u]; m < units.start[u + 1]; ++m) {
            const int j = units.members[m];
            const Ball& b = ws.ball[j];
            reach = std::max(reach, alone(j) ? upper_distance(e, b.centre) + b.radius
                                             : upper_distance(e, ComplexL{re[j], im[j]}) + ws.radius[j]);
        }
        ws.reach[u] = reach + 4 * kUnitL * upper_distance(e, ComplexL{0, 0});
    }
    pair_conjugates(ws, n, &units);

    // Values, then radii: for each member, the farthest point of every disc of its union.
    for (int u = 0; u < n; ++u) {
        if (ws.unit[u] != u) continue;
        const int l = ws.unit_partner[u];
        if (l >= 0 && l < u) continue;  // done with its partner
        const std::complex<double> v = unit_value(ws, u, l);
        ws.unit_value[u] = v;
        if (l >= 0) ws.unit_value[l] = std::conj(v);
        long double r = 0;
        for (int side = 0; side < (l >= 0 ? 2 : 1); ++side) {
            const int unit = side == 0 ? u : l;
            const std::complex<double> at = side == 0 ? v : std::conj(v);
            for (int m = units.start[unit]; m < units.start[unit + 1]; ++m) {
                const int k = units.members[m];
                const int c = ws.component[k];
                if (alone(k)) {  // the ball holds the one root of k's disc
                    const Ball& b = ws.ball[k];
                    r = std::max(r, upper_distance(ComplexL{at.real(), at.imag()}, b.centre) + b.radius);
                    continue;
                }
                for (int q = components.start[c]; q < components.start[c + 1]; ++q) {
                    const int j = components.members[q];
                    r = std::max(r,
                                 upper_distance(ComplexL{at.real(), at.imag()}, ComplexL{re[j], im[j]}) + ws.radius[j]);
                }
            }
        }
        ws.unit_radius[u] = returned_radius(r, v, row.bounds.upper);
        if (l >= 0) ws.unit_radius[l] = ws.unit_radius[u];
    }
    for (int k = 0; k < n; ++k) {
        ws.values[offset + k] = ws.unit_value[ws.unit[k]];
        ws.value_radii[offset + k] = ws.unit_radius[ws.unit[k]];
    }
}

void write_in_order(const std::complex<double>* values, const double* value_radii, int degree, std::vector<int>& order,
                    std::complex<double>* roots, double* radii) {
    // Up to 16 roots with no NaN part, the order (real part, imaginary part, index) is total: each value's
    // place is the number of values before it, counted without a branch on the data (a sort's comparisons
    // mispredict on half of them), two values a vector (SSE2: every x86-64). The parts and indices are padded
    // to an even count with a value that comes after every other (infinite parts, a larger index).
    constexpr int kCountedUpTo = 16;
    bool numbers = degree <= kCountedUpTo;
    for (int k = 0; k < degree && numbers; ++k)
        numbers = !std::isnan(values[k].real()) && !std::isnan(values[k].imag());
    if (numbers) {
        alignas(16) double re[kCountedUpTo], im[kCountedUpTo], index[kCountedUpTo];
        const int padded = (degree + 1) & ~1;
        for (int k = 0; k < padded; ++k) {
            re[k] = k < degree ? values[k].real() : HUGE_VAL;
            im[k] = k < degree ? values[k].imag() : HUGE_VAL;
            index[k] = k;
        }
        for (int i = 0; i < degree; ++i) {
            const __m128d re_i = _mm_set1_pd(re[i]), im_i = _mm_set1_pd(im[i]), index_i = _mm_set1_pd(i);
            __m128i before = _mm_setzero_si128();  // per lane, minus the count of values before i
            for (int j = 0; j < padded; j += 2) {
                const __m128d re_j = _mm_load_pd(re + j), im_j = _mm_load_pd(im + j);
                const __m128d index_j = _mm_load_pd(index + j);
                const __m128d first_by_im = _mm_or_pd(
                    _mm_cmplt_pd(im_j, im_i), _mm_and_pd(_mm_cmpeq_pd(im_j, im_i), _mm_cmplt_pd(index_j, index_i)));
                const __m128d precedes =
                    _mm_or_pd(_mm_cmplt_pd(re_j, re_i), _mm_and_pd(_mm_cmpeq_pd(re_j, re_i), first_by_im));
                before = _mm_add_epi64(before, _mm_castpd_si128(precedes));  // a true lane is -1
            }
            alignas(16) std::int64_t lanes[2];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), before);
            const std::int64_t place = -(lanes[0] + lanes[1]);
            roots[place] = values[i];
            if (radii) radii[place] = value_radii[i];
        }
        return;
    }
    for (int k = 0; k < degree; ++k) order[k] = k;
    std::sort(order.begin(), order.begin() + degree, [&](int i, int j) {
        const std::complex<double> a = values[i], b = values[j];
        if (a.real() != b.real()) return a.real() < b.real();
        if (a.imag() != b.imag()) return a.imag() < b.imag();
        return i < j;
    });
    for (int k = 0; k < degree; ++k) {
        roots[k] = values[order[k]];
        if (radii) radii[k] = value_radii[order[k]];
    }
}

void write_unsolvable(int degree, std::complex<double>* roots, double* radii) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::fill(roots, roots + degree, std::complex<double>(nan, nan));
    if (radii) std::fill(radii, radii + degree, HUGE_VAL);
}

}  // namespace roots
