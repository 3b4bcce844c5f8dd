// Stages through the battle scene on the null backends: stage 1's fighting run from create
// through the Standard King's death to the stage-clear report, with the real boss director, and
// its passive run from create to the game-over report; stage 6's fighting run, every wave kind,
// the Skull King as its gold boss and its own Ground King, to its stage clear; stage 3's with the
// Gold Gas King as its gold boss and its own last kings. The figure is simulated battle seconds
// per wall second
// (target: at least 500 for each run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "scenario/bossrun.h"
#include "scenario/stagerun.h"

namespace {

// The stand-in assets are in the build folder, one above this program's.
const bool kResources = [] {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) setenv("VAROZ_BUILD_DIR", self.parent_path().parent_path().c_str(), 0);
    return true;
}();

template <typename Run>
void run(benchmark::State& state, Run play) {
    double simulated = 0, cleared = 0, runs = 0;
    for (auto _ : state) {
        const auto result = play();
        simulated += static_cast<double>(result.simulatedMs) / 1000.0;
        benchmark::DoNotOptimize(result.score);
        cleared += result.bannerKind == "stageclear";
        ++runs;
    }
    state.counters["cleared"] = runs ? cleared / runs : 0;
    state.counters["battle_s_per_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}

void BM_StageOneFighting(benchmark::State& state) {
    run(state, [] { return scenario::runStageToClear(42); });
}
void BM_StageOnePassive(benchmark::State& state) {
    run(state, [] { return scenario::runStage({false, 42}); });
}
void BM_StageSixFighting(benchmark::State& state) {
    scenario::StageClearRun six;
    six.stage = "STAGE_ZOMBIEHILL_06";
    six.bossLast = {};
    six.bossRandom = std::vector<std::string>{"ZombieSkullKing"};
    six.bossRandomPercent = 100;
    run(state, [&] { return scenario::runStageToClear(six); });
}
void BM_StageThreeFighting(benchmark::State& state) {
    scenario::StageClearRun three;
    three.stage = "STAGE_ZOMBIEHILL_03";
    three.bossLast = {};
    three.bossRandom = std::vector<std::string>{"ZombieMushroomGoldGasKing"};
    three.bossRandomPercent = 100;
    run(state, [&] { return scenario::runStageToClear(three); });
}

}  // namespace

BENCHMARK(BM_StageOneFighting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageOnePassive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageSixFighting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageThreeFighting)->Unit(benchmark::kMillisecond)->UseRealTime();
