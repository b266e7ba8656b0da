// The certified radii from below: each bound the solver computes is recomputed in quad precision from the
// solver's own centres, and the computed one must not be smaller. (The other side, that a disc holds its
// root, is checked against references in test_roots_known.cpp and the Python tests.)
#include <limits>
#include <random>

#include "arithmetic.hpp"
#include "certificate.hpp"
#include "evaluation.hpp"
#include "inclusion.hpp"
#include "roots_support.hpp"
#include "workspace.hpp"

namespace {

using roots::ComplexL;

// The row's certificate, which rows of well-separated roots up to degree 64 would otherwise skip.
const RootOptions kCertified = [] {
    RootOptions options;
    options.root_by_root = false;
    return options;
}();

ComplexQ reciprocal_quad(ComplexQ w) {
    const Quad t = w.re * w.re + w.im * w.im;
    return {w.re / t, -w.im / t};
}

// Quad's own roundings are some 2^-49 below the margins under test.
Quad shaved(long double x) {
    return static_cast<Quad>(x) * (1 - Quad(0x1p-100));
}

// Roots known exactly: small integers (and a tight cluster) times 2^shift, the coefficients of the monic
// polynomial on them exact in double and scaled by 2^-(shift n / 2) into its range. At 2^+-400 the products of
// the squared distances leave double's range, at 2^-20 apart the centres' own errors come near the distances.
// Quintics, since cubics and quartics the closed forms certify never reach the general certificate (and
// the root-by-root path is turned off).
struct KnownRoots {
    std::vector<double> reals;
    std::vector<std::complex<double>> upper;  // with their conjugates
    int shift;

    std::vector<double> row() const {
        std::vector<double> a = from_roots(reals, upper);
        const int n = static_cast<int>(a.size()) - 1;
        for (int k = 0; k <= n; ++k) a[k] = std::ldexp(a[k], shift * k - shift * n / 2);
        return a;
    }
    std::vector<ComplexQ> roots() const {
        std::vector<ComplexQ> out;
        for (double r : reals) out.push_back({std::ldexp(r, shift), 0});
        for (std::complex<double> r : upper) {
            out.push_back({std::ldexp(r.real(), shift), std::ldexp(r.imag(), shift)});
            out.push_back({std::ldexp(r.real(), shift), -std::ldexp(r.imag(), shift)});
        }
        return out;
    }
};

std::vector<KnownRoots> known() {
    return {
        {{1, 5, -3}, {{-1, 2}}, 400},
        {{1, 5, -3}, {{-1, 2}}, -400},
        {{-2, 3, 5}, {{1, 1}}, 300},
        {{1, 1 + 0x1p-20, 1 - 0x1p-20, -3, 5}, {}, 0},
    };
}

std::vector<std::vector<double>> known_rows() {
    std::vector<std::vector<double>> out;
    for (const KnownRoots& k : known()) out.push_back(k.row());
    // Roots near 2^700, 1, 2, -2^-690 and 2^-700 (the rounded product of those factors): the smallest two far
    // below the largest, so that their distance leaves the double products' reach.
    out.push_back({1, -0x1p700, 0x1.8p701, -0x1p701, -2046, 0x1p-689});
    return out;
}

// Rows whose roots lie inside and outside the unit circle (centres evaluated on p and at 1/w on q), one
// beyond the exponent spread of the double phase, and one with an exact-ish cluster. (Random cubics take the
// certified closed forms, which leave the general certificate's workspace alone: degree 5 is the smallest.)
std::vector<std::vector<double>> rows() {
    std::mt19937_64 generator(2026);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> out;
    for (int degree : {5, 9, 30, 64}) {
        std::vector<double> a(degree + 1);
        for (double& c : a) c = normal(generator);
        out.push_back(a);
    }
    out.push_back(from_roots({3, -5, 7, 11.5, -0.25, 0.125}, {{2, 3}, {-0.5, 0.25}}));
    out.push_back({1e-200, 3, -1e3, 2, 1e200});
    for (const std::vector<double>& a : known_rows()) out.push_back(a);
    std::vector<double> wide(201);  // several blocks of lanes; each coefficient on its own exponent
    for (int k = 0; k <= 200; ++k) wide[k] = std::ldexp(normal(generator), (k % 5) * 20 - 40);
    out.push_back(wide);
    return out;
}

TEST(CertifiedDiscs, NoRadiusIsBelowTheGerschgorinDiscRecomputedInQuad) {
    RootsWorkspace workspace;
    int checked = 0;
    for (const std::vector<double>& a : rows()) {
        const int n = static_cast<int>(a.size()) - 1;
        solve_row(a, workspace, kCertified);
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
    EXPECT_EQ(checked, 5 + 9 + 30 + 64 + 10 + 4 + 5 + 5 + 5 + 5 + 5 + 200);
}

TEST(CertifiedDiscs, EachDiscHoldsAKnownRoot) {
    RootsWorkspace workspace;
    for (const KnownRoots& known_roots : known()) {
        const std::vector<double> a = known_roots.row();
        const std::vector<ComplexQ> r = known_roots.roots();
        const int n = static_cast<int>(r.size());
        for (double c : a) ASSERT_TRUE(std::isnormal(c) || c == 0);  // the fixture stays in range
        solve_row(a, workspace, kCertified);
        const roots::Workspace& ws = workspace.get();
        for (int k = 0; k < n; ++k) {
            const ComplexQ centre{ws.re[k], ws.im[k]};
            Quad nearest = HUGE_VAL;  // squared
            for (const ComplexQ& root : r) {
                const ComplexQ d = centre - root;
                nearest = std::min(nearest, d.re * d.re + d.im * d.im);
            }
            const Quad radius = ws.radius[k];
            EXPECT_LE(nearest, radius * radius)
                << "shift " << known_roots.shift << ", centre " << k << " at " << ws.re[k] << " " << ws.im[k];
        }
    }
}

TEST(CertifiedDiscs, AReturnedRadiusCoversTheBallOrDiscItWasMadeFrom) {
    // A root alone in its disc returns the distance from the returned double to its Newton ball's centre plus
    // the ball's radius, rounded up to a double; a smaller result leaves part of the ball out. The smaller of
    // the two certificates (ball, disc) bounds every radius so made from below.
    RootsWorkspace workspace;
    int checked = 0;
    for (const std::vector<double>& a : rows()) {
        const int n = static_cast<int>(a.size()) - 1;
        solve_row(a, workspace, kCertified);
        const roots::Workspace& ws = workspace.get();
        for (int k = 0; k < n; ++k) {
            const std::complex<double> v = ws.values[k];
            const ComplexQ at{v.real(), v.imag()};
            Quad needed = static_cast<Quad>(modulus(at - ComplexQ{ws.re[k], ws.im[k]})) + shaved(ws.radius[k]);
            const roots::Ball& b = ws.ball[k];
            if (b.valid) {
                const Quad ball =
                    static_cast<Quad>(modulus(at - ComplexQ{b.centre.re, b.centre.im})) * (1 - Quad(0x1p-62)) +
                    static_cast<Quad>(b.radius);
                if (ball < needed) needed = ball;
            }
            EXPECT_GE(static_cast<Quad>(ws.value_radii[k]), needed * (1 - Quad(0x1p-100)))
                << "degree " << n << ", root " << k << " " << v;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 5 + 9 + 30 + 64 + 10 + 4 + 5 + 5 + 5 + 5 + 5 + 200);
}

// Newton-Kantorovich's conditions from both sides, on evaluations made up to sit on either side of each:
// f(x) = 1e-12 and f'(x) = 1 (eta = 1e-12) with a curvature bound K that puts h = K eta at 0.45, 0.55 or
// 1.5; a derivative whose error bound exceeds it; a reach too small for the ball.
TEST(NewtonBall, KantorovichConditionsDecideFromBothSides) {
    struct Case {
        const char* name;
        long double curvature, derivative_error, reach;
        bool valid;
    };
    const Case cases[] = {
        {"h=0.45", 0.45e12L, 0, 1, true},
        {"h=0.55", 0.55e12L, 0, 1, false},
        {"h=1.5", 1.5e12L, 0, 1, false},
        {"h=0.1, derivative error above the derivative", 0.1e12L, 1.5L, 1, false},
        {"h=0.1, derivative error half the derivative", 0.1e12L, 0.5L, 1, true},
        {"h=0.1, reach below the ball", 0.1e12L, 0, 1e-13L, false},
    };
    for (const Case& c : cases) {
        roots::CompensatedValue v;
        v.value = {1e-12L, 0};
        v.derivative = {1, 0};
        v.magnitude = 1;
        v.error = 0;
        v.upper = 1e-12L;
        v.derivative_error = c.derivative_error;
        v.curvature = c.curvature;
        v.reach = c.reach;
        const roots::Ball ball = roots::newton_ball(v, ComplexL{0.5L, 0}, false);
        EXPECT_EQ(ball.valid, c.valid) << c.name;
        if (!ball.valid) continue;
        // The root lies within t* = 2 eta' / (1 + sqrt(1 - 2h)) of x for eta' = upper / slope, slope = |f'| less
        // its error; the ball around the Newton iterate must reach at least t* - eta' from it, plus how far the
        // iterate may be off (the value's and the derivative's errors carried through the quotient).
        const Quad slope = 1 - static_cast<Quad>(c.derivative_error), eta = Quad(1e-12L) / slope;
        const Quad h = static_cast<Quad>(c.curvature) / slope * eta;
        const Quad t =
            2 * eta / (1 + static_cast<Quad>(std::sqrt(static_cast<long double>(1 - 2 * h))) * (1 + Quad(0x1p-62)));
        const Quad moved = Quad(1e-12L) * static_cast<Quad>(c.derivative_error) / slope;
        EXPECT_GE(static_cast<Quad>(ball.radius), (t - eta + moved) * (1 - Quad(0x1p-60))) << c.name;
        EXPECT_EQ(ball.centre.re, 0.5L - 1e-12L) << c.name;
    }
}

// Unions of discs, from both sides of touching: discs whose distance equals the sum of their radii meet (a
// union may only be joined by rounding, never split), discs 2^-20 further apart do not; the double-data discs
// form their own unions. Enough discs for the sweep by left edges as well as for every pair.
TEST(CertifiedDiscs, DiscsThatTouchFormOneUnionAndDiscsApartDoNot) {
    for (int n : {6, 40}) {
        RootsWorkspace workspace;
        roots::Workspace& ws = workspace.get();
        ws.reserve(n);
        // Centres 3 apart on a line, each of radius 1: pairs (0, 1), (2, 3), ... touch when moved to distance
        // 2 (the even ones moved towards their successor) or stay 2 (1 + 2^-20) apart (every fourth pair).
        for (int k = 0; k < n; ++k) {
            ws.re[k] = 3.0L * k;
            ws.im[k] = 0.5L;
            ws.radius[k] = 1;
            ws.radius_double_data[k] = 0.25L;
        }
        for (int k = 0; k + 1 < n; k += 2) ws.re[k] = ws.re[k + 1] - (k % 4 == 0 ? 2.0L : 2.0L * (1 + 0x1p-20L));
        // The double-data discs of the last two meet; no others do.
        ws.radius_double_data[n - 2] = ws.radius_double_data[n - 1] = 1.5L;
        const roots::Unions unions = roots::connect(ws, n);
        int expected_unions = n;
        for (int k = 0; k + 1 < n; k += 2) {
            const bool touch = k % 4 == 0;
            EXPECT_EQ(ws.component[k + 1], touch ? k : k + 1) << "n " << n << ", discs " << k << " and " << k + 1;
            EXPECT_EQ(ws.component[k], k);
            expected_unions -= touch;
        }
        EXPECT_EQ(unions.discs, expected_unions) << n;
        EXPECT_EQ(unions.double_data, n - 1) << n;
        EXPECT_EQ(ws.component_double_data[n - 1], n - 2) << n;
        EXPECT_EQ(ws.component_double_data[1], 1) << n;
    }
}

// Two discs whose parts round to doubles farther apart (or nearer) than they are: the quick test of pairs in
// double must leave them to the exact one. Each pair touches (its distance is the sum of the radii, by
// construction) or lies far apart; alone, and among discs far from both (the sweep by left edges).
struct DiscPair {
    const char* name;
    long double re0, im0, re1, im1, radius;  // both discs of this radius
    bool meet;
};

void PrintTo(const DiscPair& c, std::ostream* os) {
    *os << c.name;
}

class DiscPairs : public ::testing::TestWithParam<DiscPair> {};

TEST_P(DiscPairs, MeetExactlyWhenTheyTouch) {
    const DiscPair& c = GetParam();
    for (int n : {2, 40}) {
        RootsWorkspace workspace;
        roots::Workspace& ws = workspace.get();
        ws.reserve(n);
        for (int k = 0; k < n; ++k) {
            ws.re[k] = k < 2 ? (k == 0 ? c.re0 : c.re1) : 1e6L * k;
            ws.im[k] = k < 2 ? (k == 0 ? c.im0 : c.im1) : -1;
            ws.radius[k] = ws.radius_double_data[k] = k < 2 ? c.radius : 1;
        }
        // The reference: the distance against the sum of the radii, in quad.
        const Quad dx = static_cast<Quad>(c.re0) - static_cast<Quad>(c.re1);
        const Quad dy = static_cast<Quad>(c.im0) - static_cast<Quad>(c.im1);
        const Quad reach = 2 * static_cast<Quad>(c.radius);
        ASSERT_EQ(dx * dx + dy * dy <= reach * reach, c.meet) << "the case itself";
        const roots::Unions unions = roots::connect(ws, n);
        EXPECT_EQ(ws.component[1], c.meet ? 0 : 1) << n;
        EXPECT_EQ(ws.component_double_data[1], c.meet ? 0 : 1) << n;
        EXPECT_EQ(unions.discs, n - c.meet) << n;
        EXPECT_EQ(unions.double_data, n - c.meet) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Connect, DiscPairs,
    ::testing::Values(
        // 2^-62 apart across the midpoint 1 + 2^-53, so 2^-52 apart in double: far beyond the radii.
        DiscPair{"RealPartsRoundApart", 1 + 0x1p-53L - 0x1p-63L, 0, 1 + 0x1p-53L + 0x1p-63L, 0, 0x1p-63L, true},
        DiscPair{"ImaginaryPartsRoundApart", 3, 1 + 0x1p-53L - 0x1p-63L, 3, 1 + 0x1p-53L + 0x1p-63L, 0x1p-63L, true},
        // Below double's subnormals: the parts round to 0 and 2^-1074, the radii to 0.
        DiscPair{"BelowDoublesRange", 0x1p-1075L * (1 - 0x1p-10L), 0, 0x1p-1075L * (1 + 0x1p-10L), 0, 0x1p-1085L, true},
        // Beyond double's range: the parts round to infinity.
        DiscPair{"BeyondDoublesRange", 0x1p1100L, 0, 0x1p1100L + 0x1p1040L, 0, 0x1p1039L, true},
        // Far apart: decided in double.
        DiscPair{"FarApart", 0, 1, 100, -1, 1, false},
        DiscPair{"FarApartBelowDoublesRange", 0x1p-1075L, 0, 0x1p-1075L + 0x1p-1000L, 0, 0x1p-1085L, false}),
    [](const ::testing::TestParamInfo<DiscPair>& info) { return info.param.name; });

// Compensated Horner in quad (error-free sums, and products from Veltkamp's halves of 57 bits): the value
// of a polynomial with double coefficients at a long double point to about 2^-220 of its magnitude, sharp
// enough to see the second-order term of the bounds under test (2^-106 and 2^-128 of the magnitude), which
// plain quad (2^-113 n) blurs.
struct TwoQuads {
    Quad hi, lo;
};
void split_quad(Quad a, Quad& hi, Quad& lo) {
    const Quad c = (Quad(0x1p57) + 1) * a;
    hi = c - (c - a);
    lo = a - hi;
}
TwoQuads product_quad(Quad a, Quad b) {
    Quad ah, al, bh, bl;
    split_quad(a, ah, al);
    split_quad(b, bh, bl);
    const Quad p = a * b;
    return {p, al * bl - (((p - ah * bh) - al * bh) - ah * bl)};
}
TwoQuads sum_quad(Quad a, Quad b) {
    const Quad s = a + b, bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}
ComplexQ value_sharp(const std::vector<double>& a, ComplexL z) {
    const Quad x = z.re, y = z.im;
    Quad sr = a[0], si = 0, cr = 0, ci = 0;
    for (size_t k = 1; k < a.size(); ++k) {
        const TwoQuads p1 = product_quad(sr, x), p2 = product_quad(si, y), p3 = product_quad(sr, y),
                       p4 = product_quad(si, x);
        const TwoQuads t = sum_quad(p1.hi, -p2.hi), im = sum_quad(p3.hi, p4.hi), re = sum_quad(t.hi, a[k]);
        const Quad ncr = cr * x - ci * y + (((p1.lo - p2.lo) + t.lo) + re.lo);
        ci = cr * y + ci * x + ((p3.lo + p4.lo) + im.lo);
        cr = ncr;
        sr = re.hi;
        si = im.hi;
    }
    return {sr + cr, si + ci};
}

TEST(CompensatedBounds, HoldAtTheRootsAgainstASharperReference) {
    std::mt19937_64 generator(5);
    std::normal_distribution<double> normal;
    int checked = 0;
    // Random rows, and Wilkinson's of degree 20, whose values at its roots are far below a unit of the
    // magnitude: there only the second-order term covers the error.
    std::vector<std::vector<double>> rows;
    for (int degree : {5, 12, 30}) {
        std::vector<double> a(degree + 1);
        for (double& c : a) c = normal(generator);
        rows.push_back(a);
    }
    std::vector<double> wilkinson;
    for (int k = 1; k <= 20; ++k) wilkinson.push_back(k);
    rows.push_back(from_roots(wilkinson));
    for (const std::vector<double>& a : rows) {
        const int degree = static_cast<int>(a.size()) - 1;
        for (std::complex<double> r : solve_row(a).roots) {
            // Evaluated inside the unit circle only: on p, or on the reversed coefficients at 1/z.
            const bool reversed = std::norm(r) > 1;
            const std::vector<double> f = reversed ? std::vector<double>(a.rbegin(), a.rend()) : a;
            const ComplexL z =
                reversed ? roots::reciprocal(ComplexL{r.real(), r.imag()}) : ComplexL{r.real(), r.imag()};
            std::vector<long double> wide(f.begin(), f.end());
            const roots::CompensatedValue results[] = {
                roots::evaluate_compensated(roots::Coefficients<long double>{wide.data(), 1, degree}, z),
                roots::evaluate_compensated(roots::Coefficients<double>{f.data(), 1, degree}, 1.0L, z)};
            const ComplexQ exact = value_sharp(f, z);
            for (const roots::CompensatedValue& v : results) {
                const Quad off = static_cast<Quad>(modulus(ComplexQ{v.value.re, v.value.im} - exact));
                EXPECT_LE(off, static_cast<Quad>(v.error) + Quad(0x1p-200) * static_cast<Quad>(v.magnitude))
                    << "degree " << degree << " at " << r;
                EXPECT_GE(static_cast<Quad>(v.upper), static_cast<Quad>(modulus(exact)) * (1 - Quad(0x1p-62)));
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 5 + 12 + 30 + 20);
}

// A ball found on the reversed polynomial at w maps to z = 1/w around the rounding of 1/w: its radius must
// also cover that rounding, at its worst several units of long double. Here f(w) = 0 exactly with f' = 1,
// so the ball in w is only the iterate's own rounding, at points w chosen where the rounding of 1/w is
// largest.
TEST(NewtonBall, AnInvertedBallCoversTheRoundingOfItsCentre) {
    std::mt19937_64 generator(9);
    std::uniform_real_distribution<long double> uniform(1, 2);
    int checked = 0;
    for (int attempt = 0; attempt < 200000 && checked < 20; ++attempt) {
        const ComplexL w{uniform(generator), uniform(generator)};
        const ComplexQ exact = reciprocal_quad(ComplexQ{w.re, w.im});
        const ComplexL rounded = roots::reciprocal(w);
        const long double error = modulus(ComplexQ{rounded.re, rounded.im} - exact);
        if (!(error > 2.5L * roots::kUnitL * modulus(exact))) continue;
        roots::CompensatedValue v;
        v.value = {0, 0};
        v.derivative = {1, 0};
        v.magnitude = 1;
        v.error = v.upper = v.derivative_error = v.curvature = 0;
        v.reach = 1;
        const roots::Ball ball = roots::newton_ball(v, w, true);
        ASSERT_TRUE(ball.valid);
        EXPECT_GE(static_cast<Quad>(ball.radius),
                  static_cast<Quad>(modulus(ComplexQ{ball.centre.re, ball.centre.im} - exact)))
            << w.re << " " << w.im;
        ++checked;
    }
    EXPECT_EQ(checked, 20);
}

// Degrees 1 and 2 take closed forms whose radii come from a-priori error bounds: each disc must hold the
// exact root (Newton's method in quad from the returned value), which lies on either side of what the
// formula computed before its rounding to double, so a bound without the formula's own error misses about
// every second root.
TEST(ClosedForms, DiscsHoldTheExactRoots) {
    const std::vector<std::vector<double>> rows = {{3, -1},       {7, 2},        {-11, 5},   {13, 1e-5},   {0.1, 0.3},
                                                   {6, -7},       {9, 1},        {17, -3},   {1, 1, 1},    {3, 2, 5},
                                                   {7, -3, 11},   {1, 0.1, 0.7}, {2, 2, 3},  {5, -1, 9},   {11, 7, 13},
                                                   {1, 0.3, 0.1}, {1, -3, 1},    {3, 7, -5}, {1e-3, 1, 1}, {7, 1e3, 3}};
    for (const std::vector<double>& a : rows) {
        const Solved s = solve_row(a);
        for (int k = 0; k < s.degree; ++k) {
            const ComplexQ root = newton_quad(a, ComplexQ{s.roots[k].real(), s.roots[k].imag()});
            EXPECT_LE(modulus(root - ComplexQ{s.roots[k].real(), s.roots[k].imag()}), s.radii[k])
                << "row " << a[0] << " " << a[1] << (a.size() > 2 ? " ..." : "") << ", root " << s.roots[k];
        }
    }
}

// The certificate's radius in double against quad, from both sides: the bound holds for every product within two
// roundings of double of p 2^e, and exceeds the exact quotient by at most the 10.1 units of double its analysis
// allows; the twin is within its three roundings. Out of range it declines and writes nothing.
TEST(CertifiedDiscs, RatiosOverRootInDoubleBoundTheQuotientFromBothSides) {
    std::mt19937_64 generator(7);
    std::uniform_real_distribution<double> unit(1, 2);
    std::uniform_int_distribution<int> p_exponent(-599, 599), e_exponent(-4000, 4000), x_exponent(-599, 598);
    const Quad u = Quad(0x1p-53);
    int checked = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const double p = std::ldexp(unit(generator), trial == 0 ? -600 : p_exponent(generator));
        const long e = trial == 1 ? 4000 : (trial == 2 ? -3999 : e_exponent(generator));
        const long double x = std::ldexp(static_cast<long double>(unit(generator)) + 0x1p-40L, x_exponent(generator));
        const long double twin_x = x * (1 + 0x1p-30L);
        long double bound = -1, twin = -1;
        if (!roots::ratios_over_root(p, e, x, twin_x, bound, twin)) {
            EXPECT_EQ(bound, -1);
            EXPECT_EQ(twin, -1);
            continue;
        }
        // x / sqrt(p 2^e) in quad: p's square root (two Newton steps from long double's) times 2^(e / 2).
        const long even = e % 2 != 0 ? e - 1 : e;
        const Quad square = Quad(p) * (e != even ? 2 : 1);
        Quad root = std::sqrt(static_cast<long double>(square));
        for (int step = 0; step < 2; ++step) root = (root + square / root) / 2;
        root *= static_cast<Quad>(std::ldexp(1.0L, static_cast<int>(even / 2)));
        const Quad exact = Quad(x) / root, exact_twin = Quad(twin_x) / root;
        // The product p 2^e / (1 + u)^2 needs the largest bound: exact (1 + u).
        EXPECT_GE(Quad(bound), exact * (1 + u) * (1 + Quad(0x1p-100))) << p << " " << e << " " << x;
        EXPECT_LE(Quad(bound), exact * (1 + Quad(10.1) * u)) << p << " " << e << " " << x;
        const Quad twin_error = Quad(twin) / exact_twin - 1;
        EXPECT_LE(twin_error < 0 ? -twin_error : twin_error, Quad(3.01) * u) << p << " " << e << " " << x;
        ++checked;
    }
    EXPECT_GT(checked, 10000);  // most of the probes are in range
    const struct {
        double p;
        long e;
        long double x;
        const char* why;
    } declines[] = {
        {0x1p-601, 0, 1, "p below range"},
        {0x1p601, 0, 1, "p above range"},
        {1, 4002, 1, "exponent beyond 4000"},
        {1, 0, 0, "zero numerator"},
        {1, 0, 0x1p601L, "numerator above range"},
        {0x1p-600, 4000, 0x1p-600L, "quotient underflows"},
        {0x1p-600, -4000, 0x1p598L, "quotient overflows"},
        {1, 0, std::numeric_limits<long double>::quiet_NaN(), "NaN numerator"},
    };
    for (const auto& d : declines) {
        long double bound = -1, twin = -1;
        EXPECT_FALSE(roots::ratios_over_root(d.p, d.e, d.x, d.x, bound, twin)) << d.why;
        EXPECT_EQ(bound, -1) << d.why;
        EXPECT_EQ(twin, -1) << d.why;
    }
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
        {0x1.fffffffffffffp1023L + 0x1p960L, HUGE_VAL},
        {-1.0L - 0x1p-60L, -1.0},
        {-1.0L + 0x1p-60L, std::nextafter(-1.0, 0.0)},
        {-0x1p-1074L + 0x1p-1080L, -0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roots::round_up(c.x), c.expected) << static_cast<double>(c.x);
        EXPECT_EQ(std::signbit(roots::round_up(c.x)), std::signbit(c.expected)) << static_cast<double>(c.x);
    }
    EXPECT_TRUE(std::isnan(roots::round_up(std::numeric_limits<long double>::quiet_NaN())));
}

}  // namespace
