// One weighted pick over 50 choices whose weights sum to about 2^31: the cost must not grow
// with the total weight (box weights are large).
#include <benchmark/benchmark.h>

#include "foundation/addedtable.h"
#include "foundation/random.h"

static void BM_SeedingLargeWeights(benchmark::State& state) {
    nlohmann::json weights = nlohmann::json::object();
    const long long each = (1LL << 31) / 50;
    for (int i = 0; i < 50; ++i) weights["choice_" + std::to_string(i)] = each + i;
    foundation::seedRandom(42);
    for (auto _ : state) benchmark::DoNotOptimize(foundation::seeding(weights));
}
BENCHMARK(BM_SeedingLargeWeights);

static void BM_SeedingSmallWeights(benchmark::State& state) {
    nlohmann::json weights = nlohmann::json::object();
    for (int i = 0; i < 50; ++i) weights["choice_" + std::to_string(i)] = 1 + i % 3;
    foundation::seedRandom(42);
    for (auto _ : state) benchmark::DoNotOptimize(foundation::seeding(weights));
}
BENCHMARK(BM_SeedingSmallWeights);
