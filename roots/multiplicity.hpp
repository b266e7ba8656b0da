// Multiple roots: a union of m discs that double data cannot tell from one m-fold root becomes that root,
// found on the (m - 1)-th derivative, m times.
#pragma once

#include "workspace.hpp"

namespace roots {

// Sets ws.unit and ws.estimate: each approximation its own unit at its best estimate (the centre of its
// Newton ball, or its centre less its last correction), except the clusters found to be one multiple root.
// `search`: whether any double-data discs meet at all (ws.component_double_data); `data_tolerance`: the
// relative error of every coefficient that the data may carry (RootOptions). Returns whether a cluster was
// merged.
bool resolve_multiplicities(const Row& row, Workspace& ws, bool search, long double data_tolerance);

}  // namespace roots
