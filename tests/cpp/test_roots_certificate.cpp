// The certified radii from below: each bound the solver computes is recomputed in quad precision from the
// solver's own centres, and the computed one must not be smaller. (The other side, that a disc holds its
// root, is checked against references in test_roots_known.cpp and the Python tests.)
#include <random>

#include "arithmetic.hpp"
#include "roots_support.hpp"
#include "workspace.hpp"

namespace {

using roots::ComplexL;

ComplexQ reciprocal_quad(ComplexQ w) {
    const Quad t = w.re * w.re + w.im * w.im;
    return {w.re / t, -w.im / t};
}

// Quad's own roundings are some 2^-49 below the margins under test.
Quad shaved(long double x) { return static_cast<Quad>(x) * (1 - Quad(0x1p-100)); }

// Rows whose roots lie inside and outside the unit circle (centres evaluated on p and at 1/w on q), one
// beyond the exponent spread of the double phase, and one with an exact-ish cluster.
std::vector<std::vector<double>> rows() {
    std::mt19937_64 generator(2026);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> out;
    for (int degree : {3, 9, 30, 64}) {
        std::vector<double> a(degree + 1);
        for (double& c : a) c = normal(generator);
        out.push_back(a);
    }
    out.push_back(from_roots({3, -5, 7, 11.5, -0.25, 0.125}, {{2, 3}, {-0.5, 0.25}}));
    out.push_back({1e-200, 3, -1e3, 2, 1e200});
    return out;
}

TEST(CertifiedDiscs, NoRadiusIsBelowTheGerschgorinDiscRecomputedInQuad) {
    RootsWorkspace workspace;
    int checked = 0;
    for (const std::vector<double>& a : rows()) {
        const int n = static_cast<int>(a.size()) - 1;
        solve_row(a, workspace);
        const roots::Workspace& ws = workspace.get();
        // The exact centres: the approximation itself, or 1/w where the reversed polynomial was evaluated.
        std::vector<ComplexQ> x(n);
        for (int k = 0; k < n; ++k) {
            const roots::Evaluation& e = ws.evaluation[k];
            x[k] = e.inverted ? reciprocal_quad(ComplexQ{e.w.re, e.w.im}) : ComplexQ{ws.re[k], ws.im[k]};
        }
        for (int k = 0; k < n; ++k) {
            // n |p(x_k)| / |a_n prod (x_k - x_j)|, around x_k; the radius is around the rounded centre.
            Quad product = 1;
            for (int j = 0; j < n; ++j) {
                if (j == k) continue;
                const ComplexQ d = x[k] - x[j];
                product *= static_cast<Quad>(modulus(d)) * (1 - Quad(0x1p-62));  // hypotl is within 1 ulp
            }
            const Quad value = static_cast<Quad>(modulus(horner_quad(a, x[k]))) * (1 - Quad(0x1p-62));
            const Quad disc = n * value / (std::fabs(a[0]) * product);
            const ComplexQ rounding = ComplexQ{ws.re[k], ws.im[k]} - x[k];
            const Quad needed = disc + static_cast<Quad>(modulus(rounding)) * (1 - Quad(0x1p-62));
            EXPECT_GE(static_cast<Quad>(ws.radius[k]), needed * (1 - Quad(0x1p-100)))
                << "degree " << n << ", centre " << k << ": " << ws.radius[k] << " < "
                << static_cast<long double>(needed);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 3 + 9 + 30 + 64 + 10 + 4);
}

TEST(CertifiedDiscs, AReturnedRadiusCoversTheBallOrDiscItWasMadeFrom) {
    // A root alone in its disc returns the distance from the returned double to its Newton ball's centre plus
    // the ball's radius, rounded up to a double; a smaller result leaves part of the ball out. The smaller of
    // the two certificates (ball, disc) bounds every radius so made from below.
    RootsWorkspace workspace;
    int checked = 0;
    for (const std::vector<double>& a : rows()) {
        const int n = static_cast<int>(a.size()) - 1;
        solve_row(a, workspace);
        const roots::Workspace& ws = workspace.get();
        for (int k = 0; k < n; ++k) {
            const std::complex<double> v = ws.values[k];
            const ComplexQ at{v.real(), v.imag()};
            Quad needed = static_cast<Quad>(modulus(at - ComplexQ{ws.re[k], ws.im[k]})) + shaved(ws.radius[k]);
            const roots::Ball& b = ws.ball[k];
            if (b.valid) {
                const Quad ball = static_cast<Quad>(modulus(at - ComplexQ{b.centre.re, b.centre.im})) * (1 - Quad(0x1p-62)) +
                                  static_cast<Quad>(b.radius);
                if (ball < needed) needed = ball;
            }
            EXPECT_GE(static_cast<Quad>(ws.value_radii[k]), needed * (1 - Quad(0x1p-100)))
                << "degree " << n << ", root " << k << " " << v;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 3 + 9 + 30 + 64 + 10 + 4);
}

TEST(CertifiedDiscs, RoundUpNeverRoundsDown) {
    struct Case {
        long double x;
        double expected;
    };
    const Case cases[] = {
        {1.0L, 1.0},
        {1.0L + 0x1p-60L, std::nextafter(1.0, 2.0)},
        {1.0L - 0x1p-60L, 1.0},
        {0x1p-1074L * 1.5L, 0x1p-1073},
        {0.0L, 0.0},
        {HUGE_VALL, HUGE_VAL},
        {0x1.fffffffffffff8p1023L, HUGE_VAL},
    };
    for (const Case& c : cases) EXPECT_EQ(roots::round_up(c.x), c.expected) << static_cast<double>(c.x);
}

}  // namespace
