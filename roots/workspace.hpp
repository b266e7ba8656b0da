// The polynomial of one solve, and the scratch of its stages.
#pragma once

#include <complex>
#include <vector>

#include "evaluation.hpp"
#include "interrupt.hpp"
#include "starting_points.hpp"
#include "sweep_pool.hpp"

namespace roots {

// A polynomial of degree n >= 1 with non-zero leading and constant coefficients.
struct Row {
    int n;
    const long double* a;  // n + 1 coefficients, highest power first, the given doubles widened
    const double* scaled;  // the same times a power of two, in double; null when double cannot hold
                           // them without losing bits (the double phase is then skipped)
    long double scale;     // a = scaled * scale
    RootBounds bounds;     // every root r satisfies bounds.lower <= |r| <= bounds.upper

    Coefficients<long double> forward() const { return {a, 1, n}; }
    Coefficients<long double> reversed() const { return {a + n, -1, n}; }
    Coefficients<double> forward_double() const { return {scaled, 1, n}; }
    Coefficients<double> reversed_double() const { return {scaled + n, -1, n}; }
};

// What the last evaluation at a centre established. An approximation with |z| <= 1 is its own centre and p
// is evaluated there; beyond the unit circle the centre is exactly 1/w for the w at which the reversed
// polynomial was evaluated, so that no rounding of 1/w stands between the centre and its residual.
struct Evaluation {
    bool current;           // made at the approximation's present value
    bool inverted;          // the centre is 1/w
    ComplexL w;             // when inverted
    long double upper;      // upper bound of |p(z)|, or of |q(w)| when inverted
    long double magnitude;  // sum |a_i||z|^i, or its reversed counterpart at w
};

// Indices grouped by a label (see group() in inclusion.hpp), with the scratch that forms them.
struct Groups {
    std::vector<int> members, start, cursor;
    void resize(size_t n) {
        members.resize(n);
        start.resize(n + 1);
        cursor.resize(n);
    }
};

// A disc that holds a root of p.
struct Ball {
    ComplexL centre;
    long double radius;
    bool valid;
};

// The scratch of one solve, split by the stage that writes it. Each field has one meaning; the line beside it
// says who writes it and who reads it after. Every per-root array holds n + 1 entries once resize(n) ran, and
// each stage sizes its own fields where they are declared.
template <typename... T>
void resize_each(size_t size, std::vector<T>&... vectors) {
    (vectors.resize(size), ...);
}

// The row and where the iteration starts (all_roots.cpp, starting_points.cpp).
struct RowStage {
    std::vector<long double> a;  // the coefficients widened: Row::a
    std::vector<double> scaled;  // times a power of two, when double holds them: Row::scaled
    std::vector<double> logs;    // log2 |a_i|: the Newton polygon, the root bounds
    std::vector<int> hull;       // starting_points' scratch
    ComplexD closed_form_start[4];
    void resize(size_t size) {
        resize_each(size, a, scaled, logs);
        hull.reserve(size);
    }
};

// The approximations and the iteration that moves them (aberth.cpp).
struct IterationStage {
    std::vector<long double> re, im;  // the approximations; every stage reads them, certification's centres
    std::vector<double> re_d, im_d;   // their double copies: the double phase, the double Aberth sums
    std::vector<unsigned char> done;  // settled in the phase running (each phase clears it)
    // The approximations of a stage of the sweeps (aberth.cpp), and per member: the double phase's next
    // value, the finish's point, Newton correction and residual test, and whether it moves.
    std::vector<int> stage_members;
    std::vector<double> stage_re, stage_im;
    std::vector<ComplexL> stage_z, stage_numerator, stage_denominator;
    std::vector<unsigned char> stage_small_residual, stage_moves;
    std::vector<int> coincident_order;  // separate_coincident: the approximations sorted by value
    // The coefficients of p' and q' (highest power first), for derivatives that plain Horner cannot resolve:
    // in double (the row's scaled ones, as high and low parts) or in long double; made once a row needs them.
    std::vector<double> slope_high;      // p' then q', n entries each
    std::vector<long double> slope_low;  // the low parts, or the long double coefficients
    bool slopes_ready = false;
    // Written by the compensated finish at each final centre; read by certification (evaluation), by
    // resolve_multiplicities (ball, correction) and returned_values (ball).
    std::vector<Evaluation> evaluation;
    std::vector<ComplexL> correction;  // the last step, not applied
    std::vector<Ball> ball;            // the Newton ball at the final centre
    void resize(size_t size) {
        resize_each(size, re, im, re_d, im_d, done, coincident_order, evaluation, correction, ball);
        resize_each(size, stage_members, stage_re, stage_im, stage_z, stage_numerator, stage_denominator,
                    stage_small_residual, stage_moves);
        resize_each(2 * size, slope_high, slope_low);
    }
};

// Certification: discs around each approximation, and the connected unions they form (inclusion.cpp).
struct DiscStage {
    // Written by certify; read by connect, resolve_multiplicities (double data) and returned_values.
    std::vector<long double> radius, radius_double_data;
    std::vector<long double> centre_error, w_norm;               // certify's own
    std::vector<double> high_re, high_im, low_re, low_im, blur;  // certify's centres in double (SplitCentres)
    // connect's own: the sweep by left edges, the two union-find forests, and the centres and the larger
    // widened radius of each in double (a quick test of the pairs far apart).
    std::vector<long double> left_edge;
    std::vector<double> centre_re_d, centre_im_d, widest_radius_d;
    std::vector<int> sweep_order, parent, parent_double_data;
    // Written by connect: the smallest index of each disc's union; read by resolve_multiplicities (double
    // data) and returned_values (discs).
    std::vector<int> component, component_double_data;
    void resize(size_t size) {
        resize_each(size, radius, radius_double_data, centre_error, w_norm, left_edge, sweep_order, parent,
                    parent_double_data, component, component_double_data);
        resize_each(size, high_re, high_im, low_re, low_im, blur, centre_re_d, centre_im_d, widest_radius_d);
    }
};

// Multiple roots (multiplicity.cpp). Approximations that make one root (an m-fold one, or a simple one alone)
// form a unit labelled by its smallest index, with one estimate for all its members: unit and estimate are
// read by returned_values; the rest is resolve_multiplicities' own.
struct ClusterStage {
    std::vector<int> unit;
    std::vector<ComplexL> estimate;
    Groups by_data_union;             // the members of each union of double-data discs
    std::vector<int> cluster_parent;  // approximations joined through the data's pseudozero set
    std::vector<int> cluster;         // the smallest index of each one's cluster
    Groups by_cluster;
    std::vector<long double> derivative;     // a derivative's coefficients
    std::vector<ComplexL> taylor;            // Taylor coefficients at a candidate root
    std::vector<long double> taylor_moduli;  // and the same on the moduli
    void resize(size_t size) {
        resize_each(size, unit, estimate, cluster_parent, cluster, derivative, taylor, taylor_moduli);
        by_data_union.resize(size);
        by_cluster.resize(size);
    }
};

// The returned values (output.cpp), and their order (all_roots.cpp).
struct ReturnedStage {
    Groups by_unit, by_component;           // the members of each unit, and of each union of discs
    std::vector<unsigned char> ball_holds;  // the disc is alone and its Newton ball inside it
    std::vector<long double> reach;         // per unit: the estimate's distance to its roots, at most
    std::vector<int> unit_partner;          // per unit: the conjugate unit, or -1 for a real one
    std::vector<int> below_by_real_part;    // the units below the axis, by real part (pair_conjugates' own)
    std::vector<int> above_axis;            // the units above the axis, in index order (pair_conjugates' own)
    std::vector<std::complex<double>> unit_value;
    std::vector<double> unit_radius;
    // Written by the closed forms and returned_values; read by all_roots, which orders them by `order`.
    std::vector<std::complex<double>> values;
    std::vector<double> value_radii;
    std::vector<int> order;
    void resize(size_t size) {
        resize_each(size, ball_holds, reach, unit_partner, unit_value, unit_radius, values, value_radii, order,
                    below_by_real_part, above_axis);
        by_unit.resize(size);
        by_component.resize(size);
    }
};

struct Workspace : RowStage, IterationStage, DiscStage, ClusterStage, ReturnedStage {
    // Grows every array to hold n approximations (never shrinks them); returns whether it grew.
    bool reserve(int n) {
        if (static_cast<int>(re.size()) >= n + 1) return false;
        const size_t size = static_cast<size_t>(n) + 1;
        RowStage::resize(size);
        IterationStage::resize(size);
        DiscStage::resize(size);
        ClusterStage::resize(size);
        ReturnedStage::resize(size);
        return true;
    }

    // The stop requests of the solve in progress, if any. Loops over the roots of a row ask every
    // kCheckEvery roots: a root of degree n costs O(n), so that is a few microseconds at degree 10^4.
    const Interrupt* interrupt = nullptr;
    // The threads of the solve in progress, for a row of degree kParallelDegree or more; null: this thread.
    SweepPool* pool = nullptr;
    static constexpr int kCheckEvery = 32;
    void check(int k = 0) const {
        if (k % kCheckEvery == 0) Interrupt::check(interrupt);
    }

    // Written by solve: the sweeps of the double and the long double phases in this call, over every factor
    // solved (extended_sweeps 0 where double settled each row alone); read by tests, to see the double phase
    // stopped at its cap and the fall-back from it taken.
    int double_phase_sweeps = 0;
    int extended_sweeps = 0;
};

}  // namespace roots
