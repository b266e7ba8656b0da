// The returned doubles: exact conjugate pairs and real roots made from approximations that are not quite
// symmetric, and radii that cover each disc, the rounding to double and every union of discs.
#pragma once

#include <complex>
#include <vector>

#include "workspace.hpp"

namespace roots {

// Pairs the units (ws.unit, ws.estimate) into conjugates, each unit above the axis with the nearest free unit
// of the same multiplicity below it whose estimate is consistent with being its mirror image (their roots'
// positions, as the discs bound them, overlap when mirrored); a pair returns the mean of the two and its
// conjugate, a unit left alone is real. Each member of a unit returns the unit's value with a radius that
// holds, for every member, every disc of that member's union (ws.component): so the union of the returned
// discs holds every disc and every root. Writes ws.values/ws.value_radii from `offset`. `singletons`: no
// cluster was merged and every disc is alone in its union.
void returned_values(const Row& row, Workspace& ws, int offset, bool singletons);

// The order in which roots are returned, for real and complex rows alike: by real part, then imaginary part
// (a conjugate pair: the negative imaginary part first). Writes values/value_radii (`degree` of each) into
// roots/radii in that order (radii may be null); `order` is scratch of at least `degree`.
void write_in_order(const std::complex<double>* values, const double* value_radii, int degree, std::vector<int>& order,
                    std::complex<double>* roots, double* radii);

// A row with a coefficient that is not finite has no roots to find: NaN values with infinite radii.
void write_unsolvable(int degree, std::complex<double>* roots, double* radii);

}  // namespace roots
