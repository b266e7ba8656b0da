// Solves per degree for bench/speed.sh, which builds this file twice: against the solver of a baseline
// revision and against the working tree's. Only the solver's C++ entry points are used, so both builds run
// the very same polynomials through the very same code around the solve.
//
//   quorix_speed count DEGREE FLAGS   solves the set once to warm up, then once inside counted_solves (the
//                                     function callgrind counts); FLAGS: 0 both off, 3 refine and reverse
//   quorix_speed time DEGREE...       nanoseconds per solve (both flags off) for each degree, one line each
//
// The set: kSetSize polynomials per degree with random normal coefficients from a fixed seed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "quorix_oo_1.hpp"

namespace {

constexpr int kSetSize = 8;

std::vector<std::vector<double>> polynomial_set(int degree) {
    std::mt19937_64 random(1000 + degree);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> set(kSetSize, std::vector<double>(degree + 1));
    for (auto& coefficients : set) {
        for (double& c : coefficients) c = normal(random);
    }
    return set;
}

int solve_all(std::vector<PolySolver*>& solvers, bool refine, bool reverse) {
    int found = 0;
    std::vector<Complex> roots;
    for (PolySolver* solver : solvers) {
        roots.clear();
        found += solver->find_roots(refine, reverse, roots);
    }
    return found;
}

std::vector<PolySolver*> solvers_of(int degree) {
    std::vector<PolySolver*> solvers;
    for (const auto& coefficients : polynomial_set(degree)) {
        solvers.push_back(new PolySolver(coefficients.data(), static_cast<int>(coefficients.size())));
    }
    return solvers;  // kept until exit
}

}  // namespace

// The only function callgrind counts (--toggle-collect=counted_solves).
extern "C" __attribute__((noinline)) int counted_solves(std::vector<PolySolver*>* solvers, bool refine, bool reverse) {
    return solve_all(*solvers, refine, reverse);
}

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "count") == 0) {
        const int degree = std::atoi(argv[2]);
        const int flags = std::atoi(argv[3]);
        std::vector<PolySolver*> solvers = solvers_of(degree);
        solve_all(solvers, flags & 1, flags & 2);  // warm-up: lazy binding and first-touch costs stay out
        const int found = counted_solves(&solvers, flags & 1, flags & 2);
        std::printf("%d %d %d\n", degree, kSetSize, found);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "time") == 0) {
        for (int i = 2; i < argc; ++i) {
            const int degree = std::atoi(argv[i]);
            std::vector<PolySolver*> solvers = solvers_of(degree);
            solve_all(solvers, false, false);
            // Whole passes over the set for at least 0.2 s.
            long solves = 0;
            const auto start = std::chrono::steady_clock::now();
            double elapsed = 0;
            while (elapsed < 0.2) {
                solve_all(solvers, false, false);
                solves += kSetSize;
                elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            std::printf("%d %.1f\n", degree, elapsed * 1e9 / solves);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: quorix_speed count DEGREE FLAGS | quorix_speed time DEGREE...\n");
    return 2;
}
