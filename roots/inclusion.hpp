// Inclusion discs of all roots at once, with rounding errors counted.
//
// For distinct centres c_1..c_n and p of degree n with leading coefficient a_n, let
// W_k = p(c_k) / (a_n prod_{j != k} (c_k - c_j)). The roots of p are the eigenvalues of diag(c) - 1 W^T, so by
// Gerschgorin's theorem on its columns every root lies in a disc |z - c_k + W_k| <= (n - 1)|W_k|, hence in
// D_k = {|z - c_k| <= n |W_k|}; and by continuity (shrink the off-diagonal part to zero) a connected union of
// m of the D_k that meets no other holds exactly m roots, counted with multiplicity. The radii computed here
// bound n |W_k| from above: |p(c_k)| from the compensated evaluation with its error bound, the product from
// below with a margin for every rounding.
#pragma once

#include "workspace.hpp"

namespace roots {

// Newton-Kantorovich at an evaluated point x of f: with eta >= |f(x)/f'(x)| and K >= max|f''| / |f'(x)| on a
// disc around x, h = K eta <= 1/2 gives a root of f within t* - eta of the Newton iterate x - f(x)/f'(x),
// t* = 2 eta / (1 + sqrt(1 - 2h)) (while t* stays within that disc): a radius of order K eta^2, far below
// a disc's. The ball is for f itself; `inverted` maps it from w to z = 1/w. Invalid when the conditions fail.
Ball newton_ball(const CompensatedValue& v, ComplexL x, bool inverted);

// The same ball from the value in double of a row in double (its units cancel: the ball is the same for f
// times any power of two), the centre x - f/f' still formed in long double. Invalid also where |f'(x)|^2
// leaves double's normal range; the caller then takes the long double value.
Ball newton_ball(const CompensatedValueD& v, ComplexL x, bool inverted);

// balls[i] = newton_ball(v[i], x[i], inverted[i]) for i < count, two at a time: the same bits.
void newton_balls(const CompensatedValueD* v, const ComplexL* x, const bool* inverted, int count, Ball* balls);

// For every approximation (ws.re/ws.im, the centres of ws.evaluation): ws.radius[k], the radius
// of D_k around the long double value ws.re/ws.im[k] (for an inverted centre 1/w, also the distance from
// 1/w to that value); and ws.radius_double_data[k], the same disc with |p(c_k)| replaced by
// |p(c_k)| + 2 u_double sum |a_i||c_k|^i: the disc that would hold the root if the coefficients were known
// only to their rounding as doubles (an estimate, used to recognise multiple roots). Returns false when two
// centres coincide (their discs are then infinite).
bool certify(const Row& row, Workspace& ws);

// Connected unions of the discs (ws.radius) into ws.component, and of the double-data discs
// (ws.radius_double_data) into ws.component_double_data: component[k] is the smallest index of the union
// that holds disc k. Discs count as meeting when they come within a relative 2^-30 of each other, so rounding
// can only join unions, never split one. Returns the number of unions of each kind.
struct Unions {
    int discs, double_data;
};
Unions connect(Workspace& ws, int n);

// Groups indices 0..n-1 by label (label[k] <= k, the smallest index of its group): the group labelled g is
// groups.members[groups.start[g]..groups.start[g + 1]), in index order.
void group(const int* label, int n, Groups& groups);

}  // namespace roots
