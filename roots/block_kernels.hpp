// The double phase's work on a block of approximations at once, one a vector lane: plain Horner at each
// (as evaluate(Coefficients<double>, ...) does it) and the Aberth sums S_k = sum_{j != k} 1 / (z_k - z_j).
// Every lane runs the same operations in the same order as the scalar code (j ascending, no fused
// multiply-add), so each kernel gives the scalar one's bits whichever instruction set runs it. The kernel is
// picked once, at the first call, from what the CPU has, or from QUORIX_KERNEL (scalar, sse2, avx2, avx512).
#pragma once

#include "evaluation.hpp"

namespace roots {

// Approximations per block: the sweeps move a block's members together, from sums against the values at
// the start of the block.
constexpr int kBlockLanes = 16;

struct SumBlock {
    int count = 0;                 // lanes in use
    long long index[kBlockLanes];  // which approximation each lane is (its own term is left out)
    double zr[kBlockLanes], zi[kBlockLanes];
    double sr[kBlockLanes], si[kBlockLanes];  // the sums
    // Some term's square overflowed (the term dropped silently) or underflowed below 2^-1000 (blurred): the
    // lane's sum is then not to be used, and the caller takes Smith's division instead.
    bool fits[kBlockLanes];

    void add(int k, double re, double im) {
        index[count] = k;
        zr[count] = re;
        zi[count] = im;
        ++count;
    }
};

// Fills block.sr, block.si and block.fits for its first block.count lanes, against re[0..n), im[0..n).
void aberth_sums(const double* re, const double* im, int n, SumBlock& block);

// Plain Horner in double at block.count points, each on p (the coefficients a[0..n]) or, where reversed,
// on q(w) = w^n p(1/w) (a[n..0]): the value evaluate() returns at each.
struct HornerBlock {
    int count = 0;
    double wr[kBlockLanes], wi[kBlockLanes];
    long long reversed[kBlockLanes];  // 0 or -1 (all bits)
    ValueD value[kBlockLanes];

    void add(ComplexD w, bool on_reversed) {
        wr[count] = w.re;
        wi[count] = w.im;
        reversed[count] = on_reversed ? -1 : 0;
        ++count;
    }
};

void evaluate_block(const double* a, int n, HornerBlock& block);

// The kernels, narrowest first; the one that runs, and a test hook to force one (false when this CPU cannot
// run it or the name is unknown).
const char* const* kernel_names();  // null-terminated
const char* kernel();
bool kernel_supported(const char* name);
bool select_kernel(const char* name);

}  // namespace roots
