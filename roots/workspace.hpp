// The polynomial of one solve and the scratch arrays that every stage of the solve shares.
#pragma once

#include <complex>
#include <vector>

#include "evaluation.hpp"
#include "interrupt.hpp"
#include "starting_points.hpp"

namespace roots {

// A polynomial of degree n >= 1 with non-zero leading and constant coefficients.
struct Row {
    int n;
    const long double* a;         // n + 1 coefficients, highest power first, the given doubles widened
    const double* scaled;         // the same times a power of two, in double; null when double cannot hold
                                  // them without losing bits (the double phase is then skipped)
    long double scale;            // a = scaled * scale
    RootBounds bounds;            // every root r satisfies bounds.lower <= |r| <= bounds.upper

    Coefficients<long double> forward() const { return {a, 1, n}; }
    Coefficients<long double> reversed() const { return {a + n, -1, n}; }
    Coefficients<double> forward_double() const { return {scaled, 1, n}; }
    Coefficients<double> reversed_double() const { return {scaled + n, -1, n}; }
};

// What the last evaluation at a centre established. An approximation with |z| <= 1 is its own centre and p
// is evaluated there; beyond the unit circle the centre is exactly 1/w for the w at which the reversed
// polynomial was evaluated, so that no rounding of 1/w stands between the centre and its residual.
struct Evaluation {
    bool current;            // made at the approximation's present value
    bool inverted;           // the centre is 1/w
    ComplexL w;              // when inverted
    long double upper;       // upper bound of |p(z)|, or of |q(w)| when inverted
    long double magnitude;   // sum |a_i||z|^i, or its reversed counterpart at w
};

// Indices grouped by a label (see group() in inclusion.hpp).
struct Groups {
    std::vector<int> members, start;
    void resize(size_t n) {
        members.resize(n);
        start.resize(n + 1);
    }
};

// A disc that holds a root of p.
struct Ball {
    ComplexL centre;
    long double radius;
    bool valid;
};

struct Workspace {
    std::vector<long double> a;
    std::vector<double> scaled, logs;
    std::vector<int> hull;
    std::vector<ComplexL> start;
    ComplexD closed_form_start[4];

    // The approximations: long double, and double for the first phase.
    std::vector<long double> re, im;
    std::vector<double> re_d, im_d;
    std::vector<double> term_re, term_im;  // the terms of an Aberth sum
    std::vector<unsigned char> done;
    std::vector<Evaluation> evaluation;
    std::vector<ComplexL> correction;      // the last step, not applied
    std::vector<Ball> ball;                // from the evaluation at the final centre

    // Certification: discs around each approximation, and the connected unions they form.
    std::vector<long double> radius, radius_double_data;
    std::vector<int> component, component_double_data;
    std::vector<long double> centre_error, w_norm, wide_radius, wide_radius_double_data, left_edge;
    std::vector<int> sweep, parent, parent_double_data;

    // The values returned: approximations that make one root (an m-fold one, or a simple one alone) form a
    // unit labelled by its smallest index, with one estimate for all its members.
    std::vector<int> unit;
    std::vector<ComplexL> estimate;
    std::vector<long double> reach;  // per unit: the estimate's distance to its roots, at most
    std::vector<int> unit_partner;   // per unit: the conjugate unit, or -1 for a real one
    std::vector<std::complex<double>> unit_value;
    std::vector<double> unit_radius;
    Groups by_component, by_unit;

    // The coefficients of p' and q' (highest power first), for derivatives that plain Horner cannot resolve:
    // in double (the row's scaled ones, as high and low parts) or in long double; made once a row needs them.
    std::vector<double> slope_high;         // p' then q', n entries each
    std::vector<long double> slope_low;     // the low parts, or the long double coefficients
    bool slopes_ready = false;

    // Multiple roots: a derivative's coefficients, and Taylor coefficients with their moduli.
    std::vector<long double> derivative, taylor_moduli;
    std::vector<ComplexL> taylor;

    // The result before it is ordered.
    std::vector<std::complex<double>> values;
    std::vector<double> value_radii;
    std::vector<int> order;

    // Whether the caller wants the returned radii (returned_values skips them otherwise).
    bool want_radii = true;

    // Grows every array to hold n approximations (never shrinks them).
    void reserve(int n);

    // The stop requests of the solve in progress, if any. Loops over the roots of a row ask every
    // kCheckEvery roots: a root of degree n costs O(n), so that is a few microseconds at degree 10^4.
    const Interrupt* interrupt = nullptr;
    static constexpr int kCheckEvery = 32;
    void check(int k = 0) const {
        if (k % kCheckEvery == 0) Interrupt::check(interrupt);
    }
};

}  // namespace roots
