// The wave director over 40 waves of "STAGE_ZOMBIEHILL_03" (base runs, skull and ghoul
// groups, special and king waves, the ground king) on the king suites' composed stage, on the
// null backends without drawing and with a fixed seed. Every 2 s a sweep deals every enemy its
// current health as the heroine would (kills score; defended kings take several sweeps).
// Reports simulated seconds per wall second ("sim_s" as a rate) and the sizes of the stage
// state's registries at waves 10 and 40. Under callgrind only the simulation is instrumented:
//   valgrind --tool=callgrind --instr-atstart=no ./bench_stage_waves
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include "stage/kings/kingfixture.h"

namespace {

using namespace stage;

constexpr int kWaves = 40;
constexpr double kStepMs = 1000.0 / 60;

class WaveStage : public stage::testing::KingStageTest {
  public:
    WaveStage() : KingStageTest("STAGE_ZOMBIEHILL_03") {}
    void TestBody() override {}

    struct Sizes {
        double timers = 0, transitions = 0, views = 0, impacts = 0, enemies = 0;
    };
    Sizes sizes() const {
        auto n = [](const char* name) {
            const TablePtr g = stageManager().group(name);
            return g ? static_cast<double>(g->size()) : 0.0;
        };
        return {n("timerGroup"), n("transitionGroup"), n("viewGroup"), n("impactGroup"),
                static_cast<double>(enemies->list()->size())};
    }

    // Simulated ms until wave `kWaves` has started, with the sizes at waves 10 and 40.
    double run(Sizes& at10, Sizes& at40) {
        auto d = makeDirector();
        d->play();
        double t = 0, nextSweep = 2000;
        bool seen10 = false;
        // A bound on simulated time, in case a wave never ends.
        while (t < 3.0e6) {
            const int wave = static_cast<int>(foundation::TempPreference.get("game", "wavecount", 0.0));
            if (!seen10 && wave >= 10) {
                at10 = sizes();
                seen10 = true;
            }
            if (wave >= kWaves) break;
            harness.step();
            t += kStepMs;
            if (t >= nextSweep) {
                factory->doDamageEnemyAll(Value(), "player");
                nextSweep += 2000;
            }
        }
        at40 = sizes();
        return t;
    }
};

void BM_StageWaves(benchmark::State& state) {
    double simulated = 0;
    WaveStage::Sizes at10, at40;
    for (auto _ : state) {
        state.PauseTiming();
        auto stage = std::make_unique<WaveStage>();
        foundation::seedRandom(4242);
        state.ResumeTiming();
        CALLGRIND_START_INSTRUMENTATION;
        simulated += stage->run(at10, at40) / 1000;
        CALLGRIND_STOP_INSTRUMENTATION;
        state.PauseTiming();
        stage.reset();
        state.ResumeTiming();
    }
    state.counters["sim_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["timers_w10"] = at10.timers;
    state.counters["timers_w40"] = at40.timers;
    state.counters["transitions_w10"] = at10.transitions;
    state.counters["transitions_w40"] = at40.transitions;
    state.counters["views_w10"] = at10.views;
    state.counters["views_w40"] = at40.views;
    state.counters["impacts_w10"] = at10.impacts;
    state.counters["impacts_w40"] = at40.impacts;
    state.counters["enemies_w10"] = at10.enemies;
    state.counters["enemies_w40"] = at40.enemies;
}
BENCHMARK(BM_StageWaves)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
