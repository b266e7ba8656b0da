// The returned doubles: exact conjugate pairs and real roots made from approximations that are not quite
// symmetric, and radii that cover each disc, the rounding to double and every union of discs.
#pragma once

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

}  // namespace roots
