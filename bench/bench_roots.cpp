// Google Benchmark of the all-roots core (roots/): the time of one polynomial, reusing one workspace, over
// a pool of random normal polynomials per degree (fixed seed), so that no single lucky polynomial sets the
// figure.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "all_roots.hpp"

namespace {

std::vector<std::vector<double>> pool(int degree, int count) {
    std::mt19937_64 generator(1000 + degree);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> rows(count, std::vector<double>(degree + 1));
    for (auto& row : rows)
        for (double& c : row) c = normal(generator);
    return rows;
}

void BM_AllRoots(benchmark::State& state) {
    const int degree = static_cast<int>(state.range(0));
    const std::vector<std::vector<double>> rows = pool(degree, degree <= 20 ? 4096 : 64);
    std::vector<std::complex<double>> roots(degree);
    std::vector<double> radii(degree);
    RootsWorkspace workspace;
    size_t next = 0;
    for (auto _ : state) {
        const std::vector<double>& row = rows[next++ % rows.size()];
        benchmark::DoNotOptimize(all_roots(row.data(), degree + 1, roots.data(), radii.data(), workspace));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_AllRoots)
    ->Arg(2)
    ->Arg(4)
    ->Arg(5)
    ->Arg(6)
    ->Arg(10)
    ->Arg(20)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(500)
    ->Arg(1000);

BENCHMARK_MAIN();
