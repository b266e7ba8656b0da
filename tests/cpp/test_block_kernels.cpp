// Every block kernel this CPU runs gives the scalar code's bits: on the Aberth sums alone (ranges that make a
// lane unusable included), on Horner's values against evaluate() itself, on the compensated evaluation of
// the finish, on the certificate's products of distances, and on whole solves.
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "block_kernels.hpp"
#include "roots_support.hpp"

namespace {

// Walks the name table up to its null entry and keeps the names that kernel_supported accepts, so
// a loop over the result forces no kernel this CPU lacks.
std::vector<std::string> supported_kernels() {
    std::vector<std::string> names;
    for (const char* const* name = roots::kernel_names(); *name; ++name)
        if (roots::kernel_supported(*name)) names.push_back(*name);
    return names;
}

// Forces a kernel for one scope, restoring the one that ran before.
struct ForcedKernel {
    // The member initializer runs ahead of the constructor's body, so this holds the name of the
    // kernel in force before select_kernel replaces it. Nested scopes unwind in reverse order,
    // which lets LaneFixture force the scalar kernel inside another forced scope.
    std::string before = roots::kernel();
    explicit ForcedKernel(const std::string& name) { EXPECT_TRUE(roots::select_kernel(name.c_str())) << name; }
    ~ForcedKernel() { roots::select_kernel(before.c_str()); }
};

// 2^e for an integral e within quad's range.
Quad powq2(double e) {
    Quad r = 1;
    // Takes out 60 at a time until the rest lies strictly between -60 and 60, where ldexp's result
    // is an ordinary double. For e = -130, two factors of 2^-60 leave ldexp(1.0, -10).
    for (; e >= 60; e -= 60) r *= Quad(0x1p60);
    for (; e <= -60; e += 60) r *= Quad(0x1p-60);
    return r * std::ldexp(1.0, static_cast<int>(e));
}

// Compares representations, not values: +0 and -0 differ here although == calls them equal, and a
// NaN matches a NaN of the same bits.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Coordinates lie in separate arrays because the kernels take them as two pointers. The name is
// more than a label: the test compares it to decide whether unusable lanes are expected.
struct Points {
    const char* name;
    std::vector<double> re, im;
};

std::vector<Points> point_sets() {
    // The fixed seed repeats the points on every run, so the expectations on which sets have
    // unusable lanes stay settled.
    std::mt19937_64 generator(7);
    std::normal_distribution<double> normal;
    Points random{"random37", {}, {}}, close{"coincident_and_underflowing", {}, {}}, far{"overflowing", {}, {}};
    for (int j = 0; j < 37; ++j) {
        random.re.push_back(normal(generator));
        random.im.push_back(normal(generator));
        close.re.push_back(j % 5 == 0 ? 1.0 : 1.0 + j * 1e-170);  // exact repeats, and squares below 2^-1000
        // Where j is a multiple of both 3 and 5, as at 0, 15 and 30, the point is exactly (1, 0),
        // so those pairs have a squared distance of 0.
        close.im.push_back(j % 3 == 0 ? 0.0 : normal(generator));
        // A difference near 1e160 squares to about 1e320, beyond the largest double, about
        // 1.8e308.
        far.re.push_back(j % 4 == 0 ? 1e160 * normal(generator) : normal(generator));
        far.im.push_back(normal(generator));
    }
    return {random, close, far};
}

TEST(AberthKernels, EveryKernelGivesTheScalarSumsForEveryLaneCount) {
    const std::vector<std::string> kernels = supported_kernels();
    ASSERT_GE(kernels.size(), 2u);  // scalar and the x86-64 baseline at least
    for (const Points& p : point_sets()) {
        const int n = static_cast<int>(p.re.size());
        int unusable = 0;  // the range checks must be met, or the fixture shows nothing of them
        // Partly filled blocks are run as well as the full one, since a vector kernel must give
        // the same bits when some of its lanes are idle.
        for (int count = 1; count <= roots::kBlockLanes; ++count) {
            // Lanes from the middle and the end of the array: their own term falls anywhere in the sum.
            roots::SumBlock reference;
            for (int l = 0; l < count; ++l) {
                // With count = 3 the lanes take points 3, 10 and 17. As 7 and 37 share no factor,
                // up to 37 lanes get distinct points.
                const int k = (l * 7 + count) % n;
                reference.add(k, p.re[k], p.im[k]);
            }
            {
                // The enclosing braces end the scalar scope once the reference is filled, before
                // the loop forces the kernels in turn.
                ForcedKernel scalar("scalar");
                roots::aberth_sums(p.re.data(), p.im.data(), n, reference);
            }
            for (const std::string& kernel : kernels) {
                roots::SumBlock block = reference;
                ForcedKernel forced(kernel);
                roots::aberth_sums(p.re.data(), p.im.data(), n, block);
                for (int l = 0; l < count; ++l) {
                    SCOPED_TRACE(std::string(p.name) + " kernel " + kernel + " lanes " + std::to_string(count) +
                                 " lane " + std::to_string(l));
                    // The flag is asserted first, because the sums are compared only where both
                    // kernels call the lane usable.
                    ASSERT_EQ(block.fits[l], reference.fits[l]);
                    unusable += !block.fits[l];
                    // For an unusable lane the agreement asked for is the flag alone; its sums are
                    // not compared.
                    if (!block.fits[l]) continue;
                    EXPECT_TRUE(same_bits(block.sr[l], reference.sr[l]));
                    EXPECT_TRUE(same_bits(block.si[l], reference.si[l]));
                }
            }
        }
        // Works in both directions: random37 must have no unusable lane at all, and each of the
        // other two sets must have at least one.
        EXPECT_EQ(unusable > 0, std::string(p.name) != "random37") << p.name;
    }
}

// The expected values come from evaluate() on one point at a time, not from the scalar kernel, so
// the scalar kernel is itself under test here.
TEST(AberthKernels, EveryKernelGivesValuesOnPAndOnTheReversedPolynomial) {
    std::mt19937_64 generator(5);
    std::normal_distribution<double> normal;
    // Zeros of both signs among the coefficients: |a_k| must drop the sign as fabs does.
    std::vector<double> a{1.5, -0.0, 0.0, -2.25, 1e-300, 3.0, -1e300};
    for (int k = 0; k < 30; ++k) a.push_back(normal(generator));
    a.push_back(-0.75);
    // Seven fixed, thirty random and one last coefficient make 38, so the degree is 37.
    const int n = static_cast<int>(a.size()) - 1;
    for (const std::string& kernel : supported_kernels()) {
        ForcedKernel forced(kernel);
        for (int count = 1; count <= roots::kBlockLanes; ++count) {
            roots::HornerBlock block;
            for (int l = 0; l < count; ++l) {
                const double scale = l % 3 == 0 ? 1.0 : 0.9;
                // Odd lanes ask for the reversed polynomial, so both directions are mixed within
                // one block. Lanes 0, 4, 8 and so on are exactly real points.
                block.add({scale * normal(generator) * 0.5, l % 4 == 0 ? 0.0 : normal(generator) * 0.5}, l % 2 == 1);
            }
            roots::evaluate_block(a.data(), n, block);
            for (int l = 0; l < count; ++l) {
                SCOPED_TRACE(kernel + " lanes " + std::to_string(count) + " lane " + std::to_string(l));
                // The reversed polynomial is a view, not a copy: it starts at the last coefficient
                // and steps by -1 through the same array. With degree 37 it reads a[37] first and
                // a[0] last.
                const roots::Coefficients<double> c = block.reversed[l]
                                                          ? roots::Coefficients<double>{a.data() + n, -1, n}
                                                          : roots::Coefficients<double>{a.data(), 1, n};
                const roots::ValueD expected = roots::evaluate(c, {block.wr[l], block.wi[l]});
                const roots::ValueD got = block.value(l);
                EXPECT_TRUE(same_bits(got.value.re, expected.value.re) && same_bits(got.value.im, expected.value.im));
                EXPECT_TRUE(same_bits(got.derivative.re, expected.derivative.re) &&
                            same_bits(got.derivative.im, expected.derivative.im));
                EXPECT_TRUE(same_bits(got.magnitude, expected.magnitude));
            }
        }
    }
}

// A comparison of kernels with one another would miss an error they all share; the sum written out
// from its definition would not.
TEST(AberthKernels, AreCheckedAgainstAnIndependentSum) {
    // The reference kernel itself, against the sum written out in quad precision on the random points.
    const Points p = point_sets()[0];
    const int n = static_cast<int>(p.re.size());
    roots::SumBlock block;
    for (int k = 0; k < roots::kBlockLanes; ++k) block.add(k, p.re[k], p.im[k]);
    roots::aberth_sums(p.re.data(), p.im.data(), n, block);
    for (int l = 0; l < block.count; ++l) {
        Quad sr = 0, si = 0;
        for (int j = 0; j < n; ++j) {
            // Lane l was added as point l above, so this leaves out the lane's own term, whose
            // distance is 0.
            if (j == l) continue;
            const Quad dx = Quad(p.re[l]) - p.re[j], dy = Quad(p.im[l]) - p.im[j], square = dx * dx + dy * dy;
            // The term 1 / (dx + i dy) equals (dx - i dy) / square, so the imaginary part is
            // subtracted. For dx = 3 and dy = 4 the square is 25, and the term adds 0.12 to sr and
            // takes 0.16 from si.
            sr += dx / square;
            si -= dy / square;
        }
        ASSERT_TRUE(block.fits[l]);
        // The tolerance follows both parts together: a part that nearly cancels out beside a large
        // one cannot be held to a bound relative to its own small size.
        const double size = std::fabs(static_cast<double>(sr)) + std::fabs(static_cast<double>(si));
        EXPECT_NEAR(block.sr[l], static_cast<double>(sr), 1e-12 * size);
        EXPECT_NEAR(block.si[l], static_cast<double>(si), 1e-12 * size);
    }
}

// Each lane is checked in the order the evaluation is built: the split point, the sums, then the
// completed values and bounds. The earliest mismatch in a lane therefore shows the stage where a
// kernel departs.
TEST(FinishKernels, EveryKernelGivesTheCompensatedEvaluationAndItsCompletionOnPAndOnTheReversedPolynomial) {
    std::mt19937_64 generator(17);
    std::normal_distribution<double> normal;
    // Signed zeros among the coefficients and the points (the imaginary lane's sums meet -0 + 0), long
    // double points whose low parts are not zero, one tiny point (magnitudes taken at a tiny radius), and the
    // point 0, where a tiny constant term makes a value whose square is below 2^-1000 (its size from |re| + |im|).
    std::vector<double> a{1.5, -0.0, 0.0, -2.25, 1e-300, 3.0};
    for (int k = 0; k < 40; ++k) a.push_back(normal(generator));
    a.push_back(0);
    const int n = static_cast<int>(a.size()) - 1;
    for (const std::string& kernel : supported_kernels()) {
        ForcedKernel forced(kernel);
        for (int count = 1; count <= 2 * roots::kBlockLanes; ++count) {
            // The count runs through the lane numbers twice, once for each constant term:
            // kBlockLanes + 3 means three lanes with the tiny one.
            const int lanes = count <= roots::kBlockLanes ? count : count - roots::kBlockLanes;
            // Set before the block is run, as the vector and the scalar evaluation both read this
            // array. At the point 0 an unreversed lane's value is the constant term itself, and
            // the square of 2^-520 is 2^-1040.
            a[n] = count <= roots::kBlockLanes ? -0.75 : -0x1p-520;  // every lane count on each constant term
            roots::CompensatedBlock block;
            for (int l = 0; l < lanes; ++l) {
                // The factor 1 + 2^-60 here, and the division by 3 in the imaginary part, set bits
                // below a double's 53, so that splitting a long double into two doubles leaves a
                // low part to compare.
                const long double re = l == 5 ? 1e-200L : l == 12 ? 0.0L : normal(generator) * 0.5L * (1 + 0x1p-60L);
                // Multiples of 8 get -0 and the other multiples of 4 get +0, so both signs of zero
                // go through the kernels, and same_bits tells them apart.
                const long double im = l % 4 == 0 ? (l % 8 == 0 ? -0.0L : 0.0L) : normal(generator) * 0.5L / 3;
                block.add({re, im}, l % 2 == 1);
            }
            roots::compensated_block(a.data(), n, block);
            for (int l = 0; l < block.count; ++l) {
                SCOPED_TRACE(kernel + " constant " + std::to_string(a[n]) + " lanes " + std::to_string(block.count) +
                             " lane " + std::to_string(l));
                const roots::Coefficients<double> c = block.reversed[l]
                                                          ? roots::Coefficients<double>{a.data() + n, -1, n}
                                                          : roots::Coefficients<double>{a.data(), 1, n};
                // The point split by the scalar function and the one split within the block are
                // held apart. The expected sums below use the former, so a wrong split in a kernel
                // cannot pass into the reference.
                const roots::CompensatedPoint point = roots::split_point(block.z[l]), split = block.point(l);
                for (const auto& [want, have] : {std::pair{point.hi.re, split.hi.re},
                                                 {point.hi.im, split.hi.im},
                                                 {point.lo.re, split.lo.re},
                                                 {point.lo.im, split.lo.im},
                                                 {point.radius, split.radius},
                                                 {point.r, split.r}})
                    EXPECT_TRUE(same_bits(have, want)) << have << " " << want;
                const roots::CompensatedSums expected = roots::compensated_sums(c, point);
                const roots::CompensatedSums got = block.sums(l);
                for (auto part :
                     {&roots::CompensatedSums::sr, &roots::CompensatedSums::si, &roots::CompensatedSums::cr,
                      &roots::CompensatedSums::ci, &roots::CompensatedSums::dr, &roots::CompensatedSums::di,
                      &roots::CompensatedSums::b0, &roots::CompensatedSums::b1, &roots::CompensatedSums::b2})
                    EXPECT_TRUE(same_bits(got.*part, expected.*part)) << got.*part << " " << expected.*part;
                // The scalar completion starts from the expected sums, not from the kernel's,
                // which keeps the reference independent through this last stage too.
                const roots::CompensatedValueD want = roots::complete_compensated_double(expected, point, n);
                const roots::CompensatedValueD have = block.completed(l);
                for (auto part : {&roots::CompensatedValueD::magnitude, &roots::CompensatedValueD::error,
                                  &roots::CompensatedValueD::upper, &roots::CompensatedValueD::derivative_error,
                                  &roots::CompensatedValueD::curvature, &roots::CompensatedValueD::reach})
                    EXPECT_TRUE(same_bits(have.*part, want.*part)) << have.*part << " " << want.*part;
                for (auto part : {&roots::CompensatedValueD::value, &roots::CompensatedValueD::derivative}) {
                    EXPECT_TRUE(same_bits((have.*part).re, (want.*part).re)) << (have.*part).re;
                    EXPECT_TRUE(same_bits((have.*part).im, (want.*part).im)) << (have.*part).im;
                }
            }
        }
    }
}

// Split centres for the certificate's products: random ones, a cluster 2^-40 apart (every product rescaled
// many times, the blur at its floor), and one with every third centre's blur wide (slow pairs) or its parts
// left out as zero.
struct Centres {
    const char* name;
    std::vector<double> high_re, high_im, low_re, low_im, blur;
    // The view points into this object's vectors and owns nothing: it must not outlive the object,
    // nor be used after a vector has been resized.
    roots::SplitCentres view() const {
        return {high_re.data(), high_im.data(), low_re.data(),
                low_im.data(),  blur.data(),    static_cast<int>(blur.size())};
    }
};

std::vector<Centres> centre_sets() {
    std::mt19937_64 generator(13);
    std::uniform_real_distribution<double> unit(-0.5, 0.5);
    Centres random{"random37", {}, {}, {}, {}, {}}, cluster{"cluster", {}, {}, {}, {}, {}},
        mixed{"slow_pairs", {}, {}, {}, {}, {}};
    // The sets share one generator, and the cluster draws nothing from it. Changing how many
    // numbers one set takes therefore changes the other set as well.
    for (int j = 0; j < 37; ++j) {
        for (Centres* c : {&random, &cluster, &mixed}) {
            const bool tight = c == &cluster;
            // For centre 0 the product of the squared distances is (36!)^2 * 2^-2880, about
            // 2^-2604. No double is that small, which is why a kernel must return a mantissa and
            // an exponent apart.
            c->high_re.push_back(tight ? 0.25 + j * 0x1p-40 : unit(generator));
            c->high_im.push_back(tight ? 0.25 : unit(generator));
            c->low_re.push_back(tight ? 0 : unit(generator) * 0x1p-54);
            c->low_im.push_back(tight ? 0 : unit(generator) * 0x1p-54);
            c->blur.push_back(c == &mixed && j % 3 == 0 ? 0x1p-45 : 0x1p-242);
        }
        // Centres 0, 7, 14, 21, 28 and 35 become exactly 0. This is done after the draws, so the
        // remaining centres keep the values they would have had anyway.
        if (j % 7 == 0) mixed.high_re[j] = mixed.high_im[j] = mixed.low_re[j] = mixed.low_im[j] = 0;
    }
    return {random, cluster, mixed};
}

TEST(CertificateKernels, EveryKernelGivesTheScalarProductsForEveryLaneCount) {
    for (const Centres& c : centre_sets()) {
        const roots::SplitCentres view = c.view();
        double slow = 0, rescaled = 0;  // the fixture must reach both, or it shows nothing of them
        for (int count = 1; count <= roots::kBlockLanes; ++count) {
            // Takes the block from the start and from the end of the arrays, so a lane's own
            // centre is met early in one run and late in the other. With 4 lanes of 37 centres
            // these are centres 0 to 3 and 33 to 36.
            for (int first : {0, view.n - count}) {
                roots::ProductBlock reference;
                reference.first = first;
                reference.count = count;
                {
                    ForcedKernel scalar("scalar");
                    roots::distance_products(view, reference);
                }
                for (const std::string& kernel : supported_kernels()) {
                    // A new block carries over none of the scalar products, so a match has to come
                    // from this kernel's own work.
                    roots::ProductBlock block;
                    block.first = first;
                    block.count = count;
                    ForcedKernel forced(kernel);
                    roots::distance_products(view, block);
                    for (int l = 0; l < count; ++l) {
                        SCOPED_TRACE(std::string(c.name) + " kernel " + kernel + " lanes " + std::to_string(count) +
                                     " first " + std::to_string(first) + " lane " + std::to_string(l));
                        EXPECT_TRUE(same_bits(block.mantissa[l], reference.mantissa[l]));
                        EXPECT_TRUE(same_bits(block.exponent[l], reference.exponent[l]));
                        EXPECT_TRUE(same_bits(block.slow[l], reference.slow[l]));
                        slow += block.slow[l];
                        // A nonzero exponent shows that scale was moved out of the mantissa at
                        // least once.
                        rescaled += block.exponent[l] != 0;
                    }
                }
            }
        }
        // Slow pairs must turn up in slow_pairs and in no other set, and the next check ties
        // rescaling to the cluster in the same way.
        EXPECT_EQ(slow > 0, std::string(c.name) == "slow_pairs") << c.name;
        EXPECT_EQ(rescaled > 0, std::string(c.name) == "cluster") << c.name;
    }
}

TEST(CertificateKernels, ProductsAreCheckedAgainstAnIndependentProduct) {
    // The reference kernel against the product of the fast pairs' squared distances written out in quad
    // precision from the exact centres (high + low): within the 8 units of double a factor it claims.
    for (const Centres& c : centre_sets()) {
        const roots::SplitCentres view = c.view();
        roots::ProductBlock block;
        // The first centre stays at the block's default, and the checks below take lane k to be
        // centre k.
        block.count = roots::kBlockLanes;
        roots::distance_products(view, block);
        for (int k = 0; k < block.count; ++k) {
            Quad product = 1;
            int slow = 0;
            for (int j = 0; j < view.n; ++j) {
                if (j == k) continue;
                // A result of 0 marks a pair that the fast product leaves out. Skipping it here
                // keeps both products over the same pairs, and counting it gives the number the
                // kernel must report in slow.
                if (roots::fast_square(view, k, j) == 0) {
                    ++slow;
                    continue;
                }
                // High and low are joined in quad before subtracting, since their sum in double
                // could round the low part away.
                const Quad dx = (Quad(c.high_re[k]) + c.low_re[k]) - (Quad(c.high_re[j]) + c.low_re[j]);
                const Quad dy = (Quad(c.high_im[k]) + c.low_im[k]) - (Quad(c.high_im[j]) + c.low_im[j]);
                product *= dx * dx + dy * dy;
            }
            SCOPED_TRACE(std::string(c.name) + " centre " + std::to_string(k));
            EXPECT_EQ(block.slow[k], slow);
            // Joined in quad because the cluster's products lie far below the range of double.
            const Quad got = Quad(block.mantissa[k]) * powq2(block.exponent[k]);
            // With 37 centres the first term is about 3.3e-14 and the second about 4.2e-12, so the
            // second decides the bound.
            const Quad bound = 8 * view.n * Quad(0x1p-53) + view.n * Quad(0x1p-43);
            // Divides the larger by the smaller, so an excess and a shortfall of the same ratio
            // are judged alike.
            EXPECT_LE(got > product ? got / product - 1 : product / got - 1, bound);
        }
    }
}

// The double phase's lanes on a sextic: points inside and outside the unit circle (some beyond 2^400, some at a
// root, where the residual is noise), its values there, and sums that leave some steps outside the annulus.
struct LaneFixture {
    std::vector<double> a{1.0, -0.5, 2.0, 0.25, -1.5, 0.75, 1.25};
    roots::SumBlock block;
    roots::HornerBlock values;
    roots::StepBlock steps;
    bool rare = false, quiet = false;
    // Shared constants, so that the tests give each kernel the very limits the reference was built
    // with.
    static constexpr double kNoise = 4.0 * 7 * 0x1p-53, kUpper = 4.0, kLower = 0.05, kSettled = 0x1p-16;

    // The stages must run in this order: points fills the evaluation points, evaluate_block the
    // values there, newton the numerators and denominators from those values, and steps combines
    // these with the sums into the next points.
    LaneFixture(int count, int seed) {
        std::mt19937_64 generator(seed);
        std::normal_distribution<double> normal;
        // Newton's iteration in quad gives a root far closer than double can hold. Rounded to
        // double, it leaves a residual made of rounding alone.
        const ComplexQ root = newton_quad(a, {0.5, 0.8});
        for (int l = 0; l < count; ++l) {
            // Both parts are drawn before the special cases, so overwriting a lane does not shift
            // the numbers that later lanes get. Where cases overlap, the later assignment stands.
            double re = normal(generator), im = normal(generator);
            if (l % 5 == 1) re *= 3, im *= 3;                            // outside the annulus' edge in the step
            if (l % 7 == 3) re *= 0x1p420;                               // beyond 2^400
            if (l % 6 == 2) re = double(root.re), im = double(root.im);  // the residual is noise
            block.add(l, re, im);
        }
        // Holds to the end of the constructor, so the reference is scalar even when the fixture is
        // built while another kernel is forced; that kernel then comes back.
        ForcedKernel scalar("scalar");
        rare = roots::lane_kernels().points(block, values);
        roots::evaluate_block(a.data(), 6, values);
        quiet = roots::lane_kernels().newton(block, values, kNoise, 6, steps);
        // The sums are random rather than computed from the points, which spreads the steps over
        // both sides of the limits. They are stored in the block, so a copy of the fixture hands
        // the same sums to another kernel.
        for (int l = 0; l < count; ++l) block.sr[l] = 2 * normal(generator), block.si[l] = 2 * normal(generator);
        roots::lane_kernels().steps(block, kUpper, kLower, kSettled, steps);
    }
};

TEST(AberthKernels, EveryKernelGivesTheScalarLanesForEveryLaneCount) {
    int flagged[4] = {0, 0, 0, 0};  // rare, quiet, common, not common: the fixture must meet each
    for (int count = 1; count <= roots::kBlockLanes; ++count) {
        const LaneFixture reference(count, count);
        flagged[0] += reference.rare;
        flagged[1] += reference.quiet;
        for (const std::string& kernel : supported_kernels()) {
            ForcedKernel forced(kernel);
            // The copy brings the points and the random sums along; the stages are then repeated
            // in the constructor's order, without drawing new sums.
            LaneFixture got = reference;
            EXPECT_EQ(roots::lane_kernels().points(got.block, got.values), reference.rare);
            roots::evaluate_block(got.a.data(), 6, got.values);
            EXPECT_EQ(roots::lane_kernels().newton(got.block, got.values, LaneFixture::kNoise, 6, got.steps),
                      reference.quiet);
            roots::lane_kernels().steps(got.block, LaneFixture::kUpper, LaneFixture::kLower, LaneFixture::kSettled,
                                        got.steps);
            const roots::StepBlock &s = got.steps, &r = reference.steps;
            for (int l = 0; l < count; ++l) {
                SCOPED_TRACE(kernel + " lanes " + std::to_string(count) + " lane " + std::to_string(l));
                EXPECT_TRUE(same_bits(got.values.wr[l], reference.values.wr[l]) &&
                            same_bits(got.values.wi[l], reference.values.wi[l]));
                EXPECT_EQ(got.values.reversed[l], reference.values.reversed[l]);
                EXPECT_TRUE(same_bits(s.num_re[l], r.num_re[l]) && same_bits(s.num_im[l], r.num_im[l]));
                EXPECT_TRUE(same_bits(s.den_re[l], r.den_re[l]) && same_bits(s.den_im[l], r.den_im[l]));
                EXPECT_EQ(s.quiet[l], r.quiet[l]);
                EXPECT_TRUE(same_bits(s.next_re[l], r.next_re[l]) && same_bits(s.next_im[l], r.next_im[l]));
                EXPECT_EQ(s.common[l], r.common[l]);
                EXPECT_EQ(s.settles[l], r.settles[l]);
                // Counting in the scalar pass alone is enough, because the other kernels have to
                // give the same flag.
                if (kernel == "scalar") flagged[s.common[l] ? 2 : 3] += 1;
            }
        }
    }
    for (int f = 0; f < 4; ++f) EXPECT_GT(flagged[f], 0) << f;
}

TEST(AberthKernels, FusedLaneCallsGiveTheSeparateCallsBitsOnEveryKernel) {
    // evaluate = points, evaluate_block, newton (or points alone where a point is rare); move = aberth_sums,
    // steps (or the sums alone where a sum does not fit: here two members at one point).
    int exits[2] = {0, 0};
    for (int count = 2; count <= roots::kBlockLanes; ++count) {
        for (const std::string& kernel : supported_kernels()) {
            ForcedKernel forced(kernel);
            const roots::LaneKernels& lanes = roots::lane_kernels();
            LaneFixture separate(count, count);
            // At counts 3, 6, 9 and so on, lanes 0 and 1 share one point, which makes their
            // distance 0. The loop starts at 2, so lane 1 exists.
            if (count % 3 == 0)
                separate.block.zr[1] = separate.block.zr[0], separate.block.zi[1] = separate.block.zi[0];
            // Copied after the points are merged, so the fused and the separate calls start from
            // the same block.
            LaneFixture fused = separate;
            // These arrays are the whole set of points for the sums below: lane l is point l, and
            // the point count equals the lane count.
            const std::vector<double> re(separate.block.zr, separate.block.zr + count),
                im(separate.block.zi, separate.block.zi + count);
            SCOPED_TRACE(kernel + " lanes " + std::to_string(count));
            const bool rare = lanes.points(separate.block, separate.values);
            const int evaluated =
                lanes.evaluate(fused.a.data(), 6, fused.block, fused.values, LaneFixture::kNoise, fused.steps);
            // Asserted, as the branch below compares newton's output only if both paths went on
            // past points.
            ASSERT_EQ(evaluated == roots::kRarePoint, rare);
            exits[0] += rare;
            if (!rare) {
                roots::evaluate_block(separate.a.data(), 6, separate.values);
                const bool quiet =
                    lanes.newton(separate.block, separate.values, LaneFixture::kNoise, 6, separate.steps);
                EXPECT_EQ(evaluated == roots::kQuietLane, quiet);
                for (int l = 0; l < count; ++l) {
                    EXPECT_TRUE(same_bits(fused.steps.num_re[l], separate.steps.num_re[l]) &&
                                same_bits(fused.steps.num_im[l], separate.steps.num_im[l]));
                    EXPECT_TRUE(same_bits(fused.steps.den_re[l], separate.steps.den_re[l]) &&
                                same_bits(fused.steps.den_im[l], separate.steps.den_im[l]));
                    EXPECT_EQ(fused.steps.quiet[l], separate.steps.quiet[l]);
                }
            }
            // Replaces the fixture's random sums with real ones over the lanes' own points, the
            // same that move has to form.
            roots::aberth_sums(re.data(), im.data(), count, separate.block);
            bool fits = true;
            for (int l = 0; l < count; ++l) fits = fits && separate.block.fits[l];
            exits[1] += !fits;
            // After a rare point evaluate has stopped early, so the numerators and denominators
            // are made equal here; move is then tested on its own.
            fused.steps = separate.steps;
            // move reports whether every lane's sum fits. One lane that does not is enough to keep
            // all the steps from being taken.
            EXPECT_EQ(lanes.move(re.data(), im.data(), count, fused.block, LaneFixture::kUpper, LaneFixture::kLower,
                                 LaneFixture::kSettled, fused.steps),
                      fits);
            if (fits)
                lanes.steps(separate.block, LaneFixture::kUpper, LaneFixture::kLower, LaneFixture::kSettled,
                            separate.steps);
            for (int l = 0; l < count; ++l) {
                SCOPED_TRACE("lane " + std::to_string(l));
                EXPECT_EQ(fused.block.fits[l], separate.block.fits[l]);
                // The two conditions differ in reach: a lane that fits has its sums compared even
                // if another does not, but the steps are compared only when all fit.
                if (!separate.block.fits[l]) continue;
                EXPECT_TRUE(same_bits(fused.block.sr[l], separate.block.sr[l]) &&
                            same_bits(fused.block.si[l], separate.block.si[l]));
                if (!fits) continue;
                EXPECT_TRUE(same_bits(fused.steps.next_re[l], separate.steps.next_re[l]) &&
                            same_bits(fused.steps.next_im[l], separate.steps.next_im[l]));
                EXPECT_EQ(fused.steps.common[l], separate.steps.common[l]);
                EXPECT_EQ(fused.steps.settles[l], separate.steps.settles[l]);
            }
        }
    }
    EXPECT_GT(exits[0], 0);
    EXPECT_GT(exits[1], 0);
}

Quad abs_quad(Quad x) {
    return x < 0 ? -x : x;
}

TEST(AberthKernels, LanesAreCheckedAgainstAnIndependentStep) {
    // The reference lanes against the step written out in quad on p itself: 1/z, Newton's correction p/p'(z)
    // (from the reversed polynomial where z was inverted) and z - N / (1 - N S).
    const LaneFixture f(roots::kBlockLanes, 3);
    for (int l = 0; l < f.block.count; ++l) {
        SCOPED_TRACE("lane " + std::to_string(l));
        const ComplexQ z{f.block.zr[l], f.block.zi[l]};
        const Quad squared = z.re * z.re + z.im * z.im;
        // Inversion must happen exactly when |z| exceeds 1. The squared modulus in quad decides
        // this without a square root.
        ASSERT_EQ(f.values.reversed[l] != 0, squared > 1);
        // 1/z is the conjugate over the squared modulus: 3 + 4i gives 0.12 - 0.16i. The tolerance
        // shrinks with 1/|z|, the size of the inverse.
        if (f.values.reversed[l] && squared < Quad(0x1p800)) {
            EXPECT_NEAR(f.values.wr[l], double(z.re / squared), 1e-15 / std::sqrt(static_cast<long double>(squared)));
            EXPECT_NEAR(f.values.wi[l], double(-z.im / squared), 1e-15 / std::sqrt(static_cast<long double>(squared)));
        }
        if (squared > Quad(0x1p800) || f.steps.quiet[l]) continue;  // the caller's lanes
        const ComplexQ p = horner_quad(f.a, z), d = horner_quad_derivative(f.a, z);
        const ComplexQ num{f.steps.num_re[l], f.steps.num_im[l]}, den{f.steps.den_re[l], f.steps.den_im[l]};
        // num / den = p / d, crosswise: num d = den p, to a few units of the products' size.
        const ComplexQ left = num * d, right = den * p;
        const Quad size = abs_quad(left.re) + abs_quad(left.im);
        // Dividing by the size of the products cancels any factor that num and den share, so only
        // their ratio is judged.
        EXPECT_LT(double((abs_quad(left.re - right.re) + abs_quad(left.im - right.im)) / size), 1e-12);
        if (!f.steps.common[l]) continue;
        // With N = num / den, the step N / (1 - N S) equals num / (den - num S), which needs one
        // division. For num = 1, den = 2 and S = 1, both forms give 1.
        const ComplexQ sum{f.block.sr[l], f.block.si[l]}, b = den - num * sum;
        const Quad nb = b.re * b.re + b.im * b.im;
        const ComplexQ next{z.re - (num.re * b.re + num.im * b.im) / nb, z.im - (num.im * b.re - num.re * b.im) / nb};
        // The added 1 makes the tolerance absolute near 0 and relative for large values.
        EXPECT_NEAR(f.steps.next_re[l], double(next.re), 1e-13 * (1 + double(abs_quad(next.re))));
        EXPECT_NEAR(f.steps.next_im[l], double(next.im), 1e-13 * (1 + double(abs_quad(next.im))));
    }
}

TEST(AberthKernels, EveryKernelGivesTheSameSolveBitForBit) {
    std::mt19937_64 generator(11);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> rows;
    for (int n : {5, 17, 40, 41, 130, 333}) {
        std::vector<double> c(n + 1);
        for (double& x : c) x = normal(generator);
        rows.push_back(c);
    }
    rows.push_back(from_roots({0.5, 0.5, 0.5, -2, 3, 1e-3}));  // a triple root: the finish's sums meet it
    std::vector<double> wide(61);                              // magnitudes that push the double sums out of range
    // The exponents cycle through -400, -270, -140, -10, 120, 250 and 380.
    for (int k = 0; k <= 60; ++k) wide[k] = std::ldexp(normal(generator), (k % 7) * 130 - 400);
    rows.push_back(wide);
    // Solved once under the scalar kernel, before the others are forced; entry r belongs to
    // rows[r].
    std::vector<Solved> reference;
    {
        ForcedKernel scalar("scalar");
        for (const auto& row : rows) reference.push_back(solve_row(row));
    }
    for (const std::string& kernel : supported_kernels()) {
        ForcedKernel forced(kernel);
        for (size_t r = 0; r < rows.size(); ++r) {
            const Solved s = solve_row(rows[r]);
            // Asserted because this degree bounds the indexes into the reference's roots and
            // radii.
            ASSERT_EQ(s.degree, reference[r].degree);
            for (int k = 0; k < s.degree; ++k) {
                SCOPED_TRACE(kernel + " row " + std::to_string(r) + " root " + std::to_string(k));
                // Roots are matched by index, so a kernel that finds the same roots in another
                // order fails too.
                EXPECT_TRUE(same_bits(s.roots[k].real(), reference[r].roots[k].real()));
                EXPECT_TRUE(same_bits(s.roots[k].imag(), reference[r].roots[k].imag()));
                EXPECT_TRUE(same_bits(s.radii[k], reference[r].radii[k]));
            }
        }
    }
}

}  // namespace
