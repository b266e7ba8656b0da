// Google Benchmark of the solver core: whole solves and single evaluations on the fixed polynomials of
// polynomials.txt, and a degree-2 construction plus solve to set against the same call from Python.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "quorix_oo_1.hpp"

namespace {

// {degree: coefficients, highest power first}, read once from the committed file.
const std::map<int, std::vector<double>>& polynomials() {
    static const std::map<int, std::vector<double>> table = [] {
        std::map<int, std::vector<double>> read;
        std::ifstream file(QUORIX_BENCH_POLYNOMIALS);
        if (!file) {
            std::fprintf(stderr, "bench: cannot read %s\n", QUORIX_BENCH_POLYNOMIALS);
            std::exit(2);
        }
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            int degree = 0;
            char colon = 0;
            fields >> degree >> colon;
            std::string hex;
            while (fields >> hex) read[degree].push_back(std::strtod(hex.c_str(), nullptr));  // hex floats, exact
        }
        return read;
    }();
    return table;
}

// A solve with both flags off, as compare.py calls it; the stored polynomial never changes, so one solver
// serves every iteration.
void BM_Solve(benchmark::State& state) {
    const int degree = static_cast<int>(state.range(0));
    const std::vector<double>& coefficients = polynomials().at(degree);
    PolySolver solver(coefficients.data(), static_cast<int>(coefficients.size()));
    std::vector<Complex> roots;
    int found = 0;
    for (auto _ : state) {
        roots.clear();
        found = solver.find_roots(false, false, roots);
        benchmark::DoNotOptimize(found);
    }
    state.counters["roots_found"] = found;
}

// One evaluation of the stored polynomial at a point off both axes, inside the unit circle.
void BM_Evaluate(benchmark::State& state) {
    const int degree = static_cast<int>(state.range(0));
    const std::vector<double>& coefficients = polynomials().at(degree);
    PolySolver solver(coefficients.data(), static_cast<int>(coefficients.size()));
    Complex z(0.6L, 0.7L);
    for (auto _ : state) {
        benchmark::DoNotOptimize(z);
        Complex value = PolySolver::apply_poly(&solver.poly, z);
        benchmark::DoNotOptimize(value);
    }
}

// Construction and solve from C++, the numerical work of PolySolver(c).poly_solve(False, False, []) in
// Python: the difference between the two is the cost of the call, the list conversion and the appends.
void BM_ConstructAndSolveDegree2(benchmark::State& state) {
    const std::vector<double>& coefficients = polynomials().at(2);
    for (auto _ : state) {
        PolySolver solver(coefficients.data(), static_cast<int>(coefficients.size()));
        std::vector<Complex> roots;
        benchmark::DoNotOptimize(solver.find_roots(false, false, roots));
    }
}

void degrees(benchmark::internal::Benchmark* b) {
    for (int degree : {2, 3, 4, 5, 8, 10, 20, 30, 50}) b->Arg(degree);
}

BENCHMARK(BM_Solve)->Apply(degrees);
BENCHMARK(BM_Evaluate)->Apply(degrees);
BENCHMARK(BM_ConstructAndSolveDegree2);

}  // namespace

BENCHMARK_MAIN();
