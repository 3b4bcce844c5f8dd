// A whole headless battle on the virtual clock: 15 listed waves of 12 zombies, random waves 5
// and 10, and the king at the end, with the heroine tapping every 250 ms at the height of the
// nearest enemy; argument 0 plays the stand-in heroine, 1 the real one, who also holds for 600 ms
// every 3 s (her laser) and swipes every 10 s (the wind). Reports simulated seconds
// per wall second ("sim_s" as a rate). Under callgrind only the simulation is instrumented:
//   valgrind --tool=callgrind --instr-atstart=no ./bench_battle_headless
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <limits>
#include <set>

#include "battle/player.h"
#include "battle/spritecache.h"
#include "battle/world.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "kit/battlekit.h"
#include "kit/heroinesheets.h"
#include "kit/testzombie.h"
#include "platform/testing/harness.h"

namespace {

using namespace battle;

struct Outcome {
    double simulatedSeconds = 0;
    bool ended = false;
};

Outcome runBattle(platform::testing::Harness& h, bool realHeroine) {
    foundation::seedRandom(12345);
    foundation::TempPreference.clearAll();
    kit::ConfigOptions o;
    const auto twelve = std::vector<const ClassData*>(12, &kit::TestZombie::classData());
    o.summon = std::vector<std::vector<const ClassData*>>(15, twelve);
    auto config = kit::battleConfig(o);
    config.wave.randomWaveList = {{5, 1}, {10, 1}};
    config.wave.randomWaveInfo[1] = {
        30, {&kit::TestZombie::classData(), &kit::TestZombie::classData()}};
    config.wave.wave_end_time = 20000;
    kit::RecordingScene scene;
    config.delegate = scene.delegate();
    WorldOptions options;
    if (realHeroine)
        installHeroineKinds();
    else
        options.makePlayer = kit::StandInHeroine::make;
    options.bossDirector = std::make_shared<kit::StandInDirector>();

    const auto start = h.now();
    auto world = World::create(config, options);
    std::set<const Actor*> walking;
    std::int64_t lastHold = 0, lastSwipe = 0;
    while (h.now() - start < 600000 && scene.count("gameend") == 0) {
        double y = 150;
        double nearest = std::numeric_limits<double>::max();
        for (const auto& e : world->enemyGroup().snapshot()) {
            // The stand-in zombie walks once its first idle has played.
            if (walking.insert(e.get()).second) e->action(ActionEvent{"idle"});
            if (e->base() && e->base()->x < nearest) {
                nearest = e->base()->x;
                y = e->base()->y;
            }
        }
        const std::int64_t t = h.now() - start;
        if (realHeroine && t - lastSwipe >= 10000) {
            lastSwipe = t;
            h.touch(platform::TouchPhase::Began, 100, y);
            h.advance(50);
            h.touch(platform::TouchPhase::Ended, 200, y);
            h.advance(200);
        } else if (realHeroine && t - lastHold >= 3000) {
            lastHold = t;
            h.touch(platform::TouchPhase::Began, 300, y);
            h.advance(600);
            h.touch(platform::TouchPhase::Ended, 300, y);
            h.advance(200);
        } else {
            h.touch(platform::TouchPhase::Began, 300, y);
            h.advance(50);
            h.touch(platform::TouchPhase::Ended, 300, y);
            h.advance(200);
        }
    }
    Outcome out{static_cast<double>(h.now() - start) / 1000.0, scene.count("gameend") > 0};
    world->remove();
    h.advance(100);
    return out;
}

void BM_BattleHeadless(benchmark::State& state) {
    const bool realHeroine = state.range(0) != 0;
    double simulated = 0;
    int ended = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SpriteCache::reset();
        auto h = std::make_unique<platform::testing::Harness>();
        kit::SheetFolder folder(*h);
        kit::addBattleSheets(*h, folder);
        kit::addHeroineSheets(*h, folder);
        state.ResumeTiming();
        CALLGRIND_START_INSTRUMENTATION;
        Outcome o = runBattle(*h, realHeroine);
        CALLGRIND_STOP_INSTRUMENTATION;
        state.PauseTiming();
        simulated += o.simulatedSeconds;
        ended += o.ended;
        h.reset();
        state.ResumeTiming();
    }
    state.counters["sim_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["sim_s_per_battle"] =
        benchmark::Counter(simulated, benchmark::Counter::kAvgIterations);
    state.counters["ended"] = benchmark::Counter(ended, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BattleHeadless)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
