// The scratch of the tiers beyond extended precision (proven multiplicities, adaptive precision), kept from
// one row to the next beside the main workspace: once it has grown for the highest degree, those tiers
// allocate nothing of their own (FLINT and Arb allocate their numbers through malloc, released per row).
#pragma once

#include "adaptive.hpp"
#include "complex_roots.hpp"
#include "exact_multiplicity.hpp"

namespace roots {

struct PreciseWorkspace {
    SquareFreeFactors factors;
    AdaptiveScratch adaptive;
    ComplexRowScratch complex_row;  // complex_roots.hpp; grown by the complex rows alone

    // Grows every array for a row of degree n (never shrinks them).
    void reserve(int n) {
        const size_t size = static_cast<size_t>(n) + 1;
        if (adaptive.roots.size() >= size) return;
        factors.coefficients.reserve(2 * size);
        factors.factor.reserve(size);
        adaptive.roots.resize(size);
        adaptive.active.reserve(size);
        adaptive.boxes.reserve(size);
        adaptive.terms.reserve(size);
        adaptive.derivative_terms.reserve(size);
        adaptive.held.reserve(size);
        adaptive.held_boxes.reserve(size);
        adaptive.cluster_of.reserve(size);
    }
};

}  // namespace roots
