// Multiple roots: a union of m discs that double data cannot tell from one m-fold root becomes that root,
// found on the (m - 1)-th derivative, m times.
#pragma once

#include "workspace.hpp"

namespace roots {

void resolve_multiplicities(const Row& row, Workspace& ws);

}  // namespace roots
