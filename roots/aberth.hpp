// The Aberth-Ehrlich iteration: every approximation z_k moves by N_k / (1 - N_k S_k), where N_k = p/p'(z_k)
// is Newton's correction and S_k = sum_{j != k} 1 / (z_k - z_j) keeps it away from the other roots. A sweep
// moves the unsettled approximations in blocks of kBlockLanes in index order: a block's members together,
// from sums against the values at the start of the block (block_kernels.hpp computes them a vector lane
// each), later blocks from the moved values of earlier ones; cubic convergence at simple roots.
#pragma once

#include "workspace.hpp"

namespace roots {

// Double phase on ws.re_d/ws.im_d (row.scaled must be set). An approximation stops when its residual is at
// the rounding level of double, or once it has made a step from a point whose Newton correction was below
// 2^-16 of its modulus (2^-24 beyond degree 40): convergence is cubic, so that step left it close enough
// for the compensated finish to certify it from there.
// Returns the number of sweeps made (at most `cap`).
int iterate_double(const Row& row, Workspace& ws, int cap);

// Long double phase on ws.re/ws.im (plain Horner), for rows that double cannot hold. Stops an approximation
// when its correction is below 2^-60 of its modulus or its residual within the rounding level. Returns the
// sweeps made.
int iterate_extended(const Row& row, Workspace& ws, int cap);

// Compensated finish: every approximation moves (in long double, residuals by compensated Horner) until its
// step is below what its disc resolves. Leaves in ws.evaluation the certified residual at each final centre
// and in ws.correction the last step, not applied: centre - correction is the best estimate of the root.
// Returns the sweeps made.
int finish_compensated(const Row& row, Workspace& ws, int cap);

// Moves apart approximations that coincide exactly (the later index by a relative 2^-40) and evaluates them
// again: the discs need distinct centres. Only a multiple root brings two approximations together.
void separate_coincident(const Row& row, Workspace& ws);

// Evaluates, compensated, at the approximation's present value and records it in ws.evaluation[k]; beyond
// the unit circle the approximation becomes the rounding of the exact centre 1/w.
CompensatedValue evaluate_centre(const Row& row, Workspace& ws, int k);

}  // namespace roots
