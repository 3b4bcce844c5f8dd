// Grid conversions of already-seen coordinates, as the battle's grid view repeats them.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/addedlocation.h"

namespace {

void BM_LocationToUnitSeen(benchmark::State& state) {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 1000; ++i) points.emplace_back(i * 0.48 + 0.1, 320 - i * 0.32 - 0.05);
    for (auto [x, y] : points) foundation::locationToUnit(x, y);
    for (auto _ : state) {
        for (auto [x, y] : points) benchmark::DoNotOptimize(foundation::locationToUnit(x, y));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_LocationToUnitSeen);

}  // namespace
