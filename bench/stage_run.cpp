// The composed stage's fighting run ("STAGE_ZOMBIEHILL_02", ice, level 20, a blessing and a
// barrier, seed 42, the scenario test's hand) from its first wave to its end, on the null
// backends without drawing and with the log off. Reports simulated seconds per wall second
// ("sim_s" as a rate) and the sizes of the stage state's registries at every fifth wave.
// Under callgrind only the run is instrumented:
//   valgrind --tool=callgrind --instr-atstart=no ./bench_stage_run
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <map>
#include <string>

#include "foundation/preference.h"
#include "stage/entitymanager.h"
#include "stage/stagemanager.h"
#include "stagecomposer.h"

namespace {

using namespace stage;

void BM_StageRun(benchmark::State& state) {
    double simulated = 0;
    std::map<std::string, double> sizes;
    std::string end;
    for (auto _ : state) {
        state.PauseTiming();
        auto harness = std::make_unique<platform::testing::Harness>();
        auto composer = std::make_unique<kit::StageComposer>(*harness);
        composer->hand.taps.push_back({5000, 2});
        composer->hand.boomMs = 1000;
        composer->hand.laserMs = 2000;
        int lastWave = 0;
        composer->afterFrame = [&] {
            const int wave = composer->wave();
            if (wave == lastWave) return;
            lastWave = wave;
            if (wave % 5 != 0) return;
            const std::string w = "_w" + std::to_string(wave);
            for (const char* name : {"timerGroup", "transitionGroup", "viewGroup", "impactGroup"}) {
                const TablePtr g = stageManager().group(name);
                sizes[std::string(name).substr(0, std::string(name).size() - 5) + w] =
                    g ? static_cast<double>(g->size()) : 0.0;
            }
            sizes["enemies" + w] = static_cast<double>(composer->liveEnemies().size());
        };
        kit::ComposeOptions options;
        options.stage = "STAGE_ZOMBIEHILL_02";
        options.elemental = "ice";
        options.level = 20;
        options.slots = {"blassofdevil", "barrier"};
        options.seed = 42;
        options.log = false;
        composer->compose(options);
        const double start = harness->now();
        state.ResumeTiming();
        CALLGRIND_START_INSTRUMENTATION;
        end = composer->runToEnd();
        CALLGRIND_STOP_INSTRUMENTATION;
        state.PauseTiming();
        simulated += (harness->now() - start) / 1000;
        composer.reset();
        harness.reset();
        state.ResumeTiming();
    }
    state.counters["sim_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["sim_s_total"] = simulated;
    for (const auto& [name, value] : sizes) state.counters[name] = value;
    state.SetLabel(end);
}
BENCHMARK(BM_StageRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
