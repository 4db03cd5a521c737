// Recurring states: the k-medoids partition and the whole description
// (silhouettes, runs, transitions) on tables of clustered points, the fast
// search against the literal one on a series small enough for it.
#include "states/medoid_partition.h"
#include "states/series_states.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Euclidean distances between n points in 8 dimensions drawn around 12
// centres, as a series that passes through a dozen states would give.
std::vector<float> clusteredTable(size_t n)
{
    constexpr int dimensions = 8;
    constexpr int clusters = 12;
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> centre(-10.0f, 10.0f);
    std::normal_distribution<float> spread(0.0f, 2.0f);
    std::vector<float> centres(clusters * dimensions);
    for (float &c : centres)
        c = centre(random);
    std::vector<float> points(n * dimensions);
    for (size_t i = 0; i < n; ++i) {
        const size_t c = (i / 25) % clusters; // runs of 25 frames
        for (int d = 0; d < dimensions; ++d)
            points[i * dimensions + size_t(d)] =
                centres[c * dimensions + size_t(d)] + spread(random);
    }
    std::vector<float> table(n * n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            float sum = 0.0f;
            for (int d = 0; d < dimensions; ++d) {
                const float e =
                    points[i * dimensions + size_t(d)] - points[j * dimensions + size_t(d)];
                sum += e * e;
            }
            table[i * n + j] = std::sqrt(sum);
        }
    }
    return table;
}

void partitionFast(benchmark::State &state)
{
    const size_t n = size_t(state.range(0));
    const int k = int(state.range(1));
    const std::vector<float> table = clusteredTable(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(partitionByMedoids(table.data(), n, k));
}

void partitionLiteral(benchmark::State &state)
{
    const size_t n = size_t(state.range(0));
    const int k = int(state.range(1));
    const std::vector<float> table = clusteredTable(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(partitionByMedoidsLiteral(table.data(), n, k));
}

void statesFast(benchmark::State &state)
{
    const size_t n = size_t(state.range(0));
    const int k = int(state.range(1));
    const std::vector<float> table = clusteredTable(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(findStates(table.data(), n, k));
}

void inMilliseconds(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->ArgNames({ "frames", "k" });
}

} // namespace

BENCHMARK(partitionFast)->Apply(inMilliseconds)->Args({ 2000, 10 })->Args({ 200, 10 });
BENCHMARK(statesFast)->Apply(inMilliseconds)->Args({ 2000, 10 })->Args({ 2000, 20 });
BENCHMARK(partitionLiteral)->Apply(inMilliseconds)->Args({ 200, 10 });

BENCHMARK_MAIN();
