// Starting points of the simultaneous iteration, from the Newton polygon of the coefficient moduli.
//
// The upper convex hull of the points (i, log|a_i|) splits the degree into edges; an edge from i to j holds
// j - i roots of modulus close to (|a_i| / |a_j|)^(1 / (j - i)) (Bini 1996). The starting points of an edge
// are spread evenly on the circle of that radius, each circle turned by its own angle so that no two circles
// line up and no starting point is real: the iteration then never starts from a symmetric configuration.
#pragma once

#include <vector>

#include "arithmetic.hpp"

namespace roots {

// logs[i] = log2 |coefficient of z^i| (-inf for zero) of the n + 1 coefficients a, highest power first, to
// within 0.008 (the bounds below allow for that). Returns the largest and the smallest floor of the non-zero
// ones' logs (INT_MIN and INT_MAX where every coefficient is zero).
struct ExponentRange {
    int high, low;
};
ExponentRange log_moduli(const double* a, int n, double* logs);

// From those logarithms (the constant and leading coefficients non-zero): n points into z, or their parts into
// re and im (in double: the long double points rounded). `scratch` is reused across calls.
void starting_points(const double* logs, int n, ComplexL* z, std::vector<int>& scratch);
void starting_points(const double* logs, int n, long double* re, long double* im, std::vector<int>& scratch);
void starting_points(const double* logs, int n, double* re, double* im, std::vector<int>& scratch);

// Bounds of the moduli of all roots: lower <= |r| <= upper for every root r (Fujiwara's bound, applied to the
// polynomial and to its reversal), rounded outwards.
struct RootBounds {
    long double lower, upper;
};
RootBounds root_bounds(const double* logs, int n);

}  // namespace roots
