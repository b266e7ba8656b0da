#include "all_roots.hpp"

#include <algorithm>
#include <limits>

#include "aberth.hpp"
#include "certificate.hpp"
#include "closed_forms.hpp"
#include "inclusion.hpp"
#include "multiplicity.hpp"
#include "output.hpp"
#include "precise_workspace.hpp"

RootsWorkspace::RootsWorkspace()
    : impl_(std::make_unique<roots::Workspace>()), precise_(std::make_unique<roots::PreciseWorkspace>()) {}
RootsWorkspace::~RootsWorkspace() = default;
RootsWorkspace::RootsWorkspace(RootsWorkspace&&) noexcept = default;
RootsWorkspace& RootsWorkspace::operator=(RootsWorkspace&&) noexcept = default;

namespace roots {

namespace {

// Caps on the sweeps of each phase after double's (RootOptions::double_sweeps). A multiple root converges only
// linearly, and stops on its residual. The compensated finish usually settles every root in one or two sweeps,
// but where double's residuals are all noise (Wilkinson's polynomials beyond degree 20) the double phase stops
// far from the roots and the finish does the iteration's work: its cap only ever binds for approximations that
// have not converged.
constexpr int kExtendedSweeps = 60;
constexpr int kCompensatedSweeps = 60;

// Starting points for a quadratic whose closed form the certified one declined (a double root, or nearly):
// the same formula, in long double.
void quadratic_start(const double* c, Workspace& ws) {
    const long double disc = discriminant(c[0], c[1], c[2]).value;
    const long double a0 = c[0], a1 = c[1];
    if (disc < 0) {
        const long double re = -a1 / (2 * a0), im = std::sqrt(-disc) / (2 * std::fabs(a0));
        ws.re[0] = ws.re[1] = re;
        ws.im[0] = im;
        ws.im[1] = -im;
        return;
    }
    // The larger root without cancellation, the other from the product of the roots.
    const long double q = -(a1 + std::copysign(std::sqrt(disc), a1)) / 2;
    ws.re[0] = q / a0;
    ws.re[1] = c[2] / q;
    ws.im[0] = ws.im[1] = 0;
}

// Whether the closed forms' starts can be taken: the Newton polygon's circles (the starting points, in ws.re
// and ws.im) lie within 2^8 of each other, and the closed forms' moduli, in ascending order, are each within
// 2^10 of the circle with the same rank. Where the roots' moduli are far apart the formulas' terms cancel
// catastrophically: a cubic with roots near -7e10 and +-i gives the pair as two real values near 0.5 (which
// the iteration, keeping real approximations real, would never leave), and one with roots 1e93 and 1e-47
// values off by many orders. The circles, each edge of the polygon with its own radius, start those rows
// well. The polygon's radii are within a factor of order n of the roots' moduli where the moduli are
// comparable.
bool closed_forms_fit(const Workspace& ws, int n) {
    long double ours[4], circles[4];
    for (int k = 0; k < n; ++k) {
        ours[k] = std::sqrt(norm(ComplexL{ws.closed_form_start[k].re, ws.closed_form_start[k].im}));
        circles[k] = std::sqrt(norm(ComplexL{ws.re[k], ws.im[k]}));
    }
    std::sort(ours, ours + n);
    std::sort(circles, circles + n);
    if (!(circles[n - 1] <= circles[0] * 0x1p8L)) return false;
    for (int k = 0; k < n; ++k)
        if (!(ours[k] <= circles[k] * 0x1p10L && ours[k] >= circles[k] * 0x1p-10L)) return false;
    return true;
}

void solve_iteratively(const double* c, int n, const RootOptions& options, Workspace& ws, PreciseWorkspace& precise,
                       int offset, bool square_free);

// The roots of a polynomial of degree n >= 1 with non-zero constant term, into ws.values/ws.value_radii
// from `offset` on. `square_free`: known to have simple roots only. The closed forms of degrees 1 and 2
// here, small enough to inline into the caller: most rows of a batch of low degree end here.
inline void solve(const double* c, int n, const RootOptions& options, Workspace& ws, PreciseWorkspace& precise,
                  int offset, bool square_free = false) {
    if (n == 1) return solve_linear(c, &ws.values[offset], &ws.value_radii[offset]);
    if (n == 2 && solve_quadratic(c, &ws.values[offset], &ws.value_radii[offset])) return;
    if ((n == 3 || n == 4) && solve_cubic_or_quartic(c, n, &ws.values[offset], &ws.value_radii[offset])) return;
    solve_iteratively(c, n, options, ws, precise, offset, square_free);
}

// Adaptive precision (adaptive.hpp) for a row whose returned values include one wider than the target. A
// merged cluster (`merged`: ws.unit and ws.by_unit group its members) keeps its merge: its value and the
// radius covering the split are held, and the other roots are refined around it.
void refine_where_wide(const double* c, int n, Workspace& ws, PreciseWorkspace& precise, int offset, bool merged) {
    AdaptiveScratch& scratch = precise.adaptive;
    scratch.held.clear();
    if (merged) {
        scratch.cluster_of.assign(n, -1);
        for (int u = 0; u < n; ++u) {
            const int first = ws.by_unit.start[u], last = ws.by_unit.start[u + 1];
            if (ws.unit[u] != u || last - first < 2) continue;
            for (int q = first; q < last; ++q)
                scratch.cluster_of[ws.by_unit.members[q]] = static_cast<int>(scratch.held.size());
            scratch.held.push_back({ws.values[offset + u], ws.value_radii[offset + u]});
        }
    }
    bool wide = false;
    for (int k = 0; k < n && !wide; ++k)
        wide = !(merged && scratch.cluster_of[k] >= 0) &&
               wider_than_target(ws.values[offset + k], ws.value_radii[offset + k]);
    if (!wide) return;
    refine_adaptively(c, n, ws.re.data(), ws.im.data(), &ws.values[offset], &ws.value_radii[offset], scratch,
                      ws.interrupt, merged);
}

// An exact multiple root comes back with the radius of its rounding alone (0 where it is a double): the
// roots of its square-free factor go on in the adaptive tier until each ball lies inside one rounding cell of
// double (or is far narrower than it), from the values the factor's solve returned. Where that fails, the
// factor's own certified radii stay.
void round_exactly(const double* f, int degree, Workspace& ws, PreciseWorkspace& precise, int at) {
    for (int k = 0; k < degree; ++k) {
        ws.re[k] = ws.values[at + k].real();
        ws.im[k] = ws.values[at + k].imag();
    }
    refine_adaptively(f, degree, ws.re.data(), ws.im.data(), &ws.values[at], &ws.value_radii[at], precise.adaptive,
                      ws.interrupt);
}

// Exact multiplicities (exact_multiplicity.hpp): where the row has a multiple root, each square-free factor
// is solved alone and its roots repeated as often as the factor divides the row. Returns false, having
// written nothing, when the row is square-free or its decomposition is out of reach.
bool solve_square_free_factors(const double* c, int n, const RootOptions& options, Workspace& ws,
                               PreciseWorkspace& precise, int offset) {
    ws.check();
    const SquareFreeFactors& factors = precise.factors;
    if (!square_free_factors(c, n, precise.factors)) return false;
    ws.check();
    for (int i = 0, at = offset; i < factors.count(); ++i) {
        const auto& [start, degree, multiplicity] = factors.factor[i];
        solve(&factors.coefficients[start], degree, options, ws, precise, at, true);
        if (multiplicity > 1) round_exactly(&factors.coefficients[start], degree, ws, precise, at);
        for (int copy = 1; copy < multiplicity; ++copy) {
            std::copy_n(&ws.values[at], degree, &ws.values[at + copy * degree]);
            std::copy_n(&ws.value_radii[at], degree, &ws.value_radii[at + copy * degree]);
        }
        at += degree * multiplicity;
    }
    return true;
}

// solve beyond the closed forms of degrees 1 and 2: the iteration, its certificate and the tiers after it.
void solve_iteratively(const double* c, int n, const RootOptions& options, Workspace& ws, PreciseWorkspace& precise,
                       int offset, bool square_free) {
    // The exponents of the largest and the smallest non-zero coefficient.
    const auto [high, low] = log_moduli(c, n, ws.logs.data());
    for (int k = 0; k <= n; ++k) ws.a[k] = c[k];
    // Double serves (first phase, compensated evaluation) when the exponents' spread allows it (certificate.hpp).
    const bool in_double = double_holds(high, low);
    if (in_double) {
        // Exact: a power of two, and no scaled coefficient leaves the normal range.
        const DownScale down(high);
        for (int k = 0; k <= n; ++k) ws.scaled[k] = down(c[k]);
    }
    const Row row{n, ws.a.data(), in_double ? ws.scaled.data() : nullptr, times_power_of_two(1.0L, high),
                  root_bounds(ws.logs.data(), n)};
    ws.slopes_ready = false;

    if (n == 2) {
        quadratic_start(c, ws);
    } else {
        std::fill_n(ws.done.begin(), n, 0);
        if (in_double && n > 4) {
            // Straight into the double phase's approximations.
            starting_points(ws.logs.data(), n, ws.re_d.data(), ws.im_d.data(), ws.hull);
        } else {
            starting_points(ws.logs.data(), n, ws.re.data(), ws.im.data(), ws.hull);
        }
        if (in_double) {
            if (n <= 4) {
                for (int k = 0; k < n; ++k) {
                    ws.re_d[k] = static_cast<double>(ws.re[k]);
                    ws.im_d[k] = static_cast<double>(ws.im[k]);
                }
                // Cubics and quartics start from their closed forms instead, a sweep or two from convergence.
                if (closed_form_starts(row.scaled, n, row.bounds, ws.closed_form_start) && closed_forms_fit(ws, n)) {
                    for (int k = 0; k < n; ++k) {
                        ws.re_d[k] = ws.closed_form_start[k].re;
                        ws.im_d[k] = ws.closed_form_start[k].im;
                    }
                }
            }
            const int sweeps = iterate_double(row, ws, options.double_sweeps);
            ws.double_phase_sweeps += sweeps;
            // Well-separated simple roots of a small row are settled root by root from here, each by its
            // Newton ball, without the long double finish and the row's certificate.
            if (n >= 5 && options.root_by_root && sweeps < options.double_sweeps &&
                isolate_root_by_root(c, n, ws.re_d.data(), ws.im_d.data(), &ws.values[offset], &ws.value_radii[offset]))
                return;
            for (int k = 0; k < n; ++k) {
                ws.re[k] = ws.re_d[k];
                ws.im[k] = ws.im_d[k];
            }
            // Double did not settle every approximation within its cap (its steps lost to underflow, say):
            // long double goes on from there, with the range and the digits double lacks.
            if (sweeps >= options.double_sweeps) {
                for (int k = 0; k < n; ++k) ws.done[k] = 0;
                ws.extended_sweeps += iterate_extended(row, ws, kExtendedSweeps);
            }
        } else {
            ws.extended_sweeps += iterate_extended(row, ws, kExtendedSweeps);
        }
    }
    finish_compensated(row, ws, kCompensatedSweeps);
    for (int attempt = 0; !certify(row, ws) && attempt < 4; ++attempt) separate_coincident(row, ws);
    const Unions unions = connect(ws, n);
    // Overlapping discs may hide an exact multiple root: the integer polynomial decides.
    if (unions.discs < n && !square_free && solve_square_free_factors(c, n, options, ws, precise, offset)) return;
    // The exact mode merges nothing on the data tolerance.
    const bool merged =
        resolve_multiplicities(row, ws, !options.exact && unions.double_data < n, options.data_tolerance);
    returned_values(row, ws, offset, unions.discs == n && !merged);
    // Roots left wider than the target go on at higher precision; a merged cluster keeps its merge.
    refine_where_wide(c, n, ws, precise, offset, merged);
}

}  // namespace

}  // namespace roots

int all_roots(const double* coefficients, int count, std::complex<double>* roots_out, double* radii,
              RootsWorkspace& workspace, const Interrupt* interrupt, const RootOptions& options) {
    using namespace roots;
    int lead = 0;
    while (lead < count && coefficients[lead] == 0) ++lead;
    if (count - lead <= 1) return 0;
    const int degree = count - 1 - lead;
    const double* c = coefficients + lead;
    for (int k = 0; k <= degree; ++k) {
        if (!std::isfinite(c[k])) {
            write_unsolvable(degree, roots_out, radii);
            return degree;
        }
    }
    Workspace& ws = workspace.get();
    PreciseWorkspace& precise = workspace.precise();
    // The tiers' scratch grows with the main workspace, for the highest degree so far.
    if (ws.reserve(degree)) precise.reserve(degree);
    // Set for this solve only, whatever way it leaves.
    struct Scope {
        Workspace& ws;
        ~Scope() {
            ws.interrupt = nullptr;
            ws.pool = nullptr;
        }
    } scope{ws};
    ws.interrupt = interrupt;
    ws.double_phase_sweeps = 0;
    ws.extended_sweeps = 0;
    const auto solve_in_order = [&] {
        // Exact-zero trailing coefficients are exact zero roots.
        int zeros = 0;
        while (c[degree - zeros] == 0) ++zeros;
        for (int k = 0; k < zeros; ++k) {
            ws.values[k] = 0;
            ws.value_radii[k] = 0;
        }
        if (degree > zeros) solve(c, degree - zeros, options, ws, precise, zeros);
        write_in_order(ws.values.data(), ws.value_radii.data(), degree, ws.order, roots_out, radii);
    };
    // The pool only where it serves: a small row makes none, not even an empty std::optional of one (whose
    // 200-odd bytes were cleared on every call).
    if (degree >= kParallelDegree && options.threads > 1) {
        SweepPool pool(options.threads);
        ws.pool = &pool;
        solve_in_order();
    } else {
        solve_in_order();
    }
    return degree;
}
