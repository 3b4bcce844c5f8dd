// A stage tick with many enemies: the stage composed on the null backends (registry slot,
// display, default tables, managers, a heroine entity at column 3, the factory), N standard
// zombies spawned through the real spawner, each walking with a one-step moveFollow table and
// carrying an item aura, every third slowed by ice every 2 s, and 15 piercing impacts in
// flight across the field. Headless on the virtual clock with a fixed seed; 20 simulated
// seconds per iteration. Reports simulated seconds per wall second ("sim_s") and the wall
// time per enemy per 60 Hz frame ("us_per_enemy_frame"). Under callgrind only the simulation
// is instrumented:
//   valgrind --tool=callgrind --instr-atstart=no ./bench_stage_tick --benchmark_filter=/30
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <chrono>
#include <memory>
#include <vector>

#include "battle/spritecache.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"
#include "kit/sheets.h"
#include "platform/testing/harness.h"
#include "stage/defaultmanager.h"
#include "stage/elementalmanager.h"
#include "stage/enemyfactory.h"
#include "stage/entity.h"
#include "stage/entitymanager.h"
#include "stage/functionfactory.h"
#include "stage/impact.h"
#include "stage/stagemanager.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"

namespace {

using namespace stage;

// Measures how the cost of a stage tick grows with the number of enemies. Each iteration composes
// a stage untimed, in dependency order: manager state, display and defaults, entity managers,
// heroine, factory, and only then the zombies and impacts. The timed part alternates ice damage
// with 2 s advances of the virtual clock, after which everything is removed before the harness
// goes. Wall time is also taken by hand, because the cost per enemy and frame needs it as a plain
// number.
constexpr double kSimulatedMs = 20000;
constexpr int kImpacts = 15;

// The keys here must match the resource paths used by views, and the motion names must match too:
// flight asks for impact_bench with "normal".
void addSheets(battle::kit::SheetFolder& f) {
    using battle::kit::SheetFolder;
    f.add("resource/sprite/entity_standard",
          SheetFolder::names("entity_standard", {{"standby", 4}, {"move", 4}, {"attack", 5}, {"hit", 3},
                                                 {"head", 7}, {"body", 5}}));
    f.add("resource/sprite/effect_gold", SheetFolder::names("effect_gold", {{"gold", 4}}));
    f.add("resource/sprite/effect_damage_elemental",
          SheetFolder::names("effect_damage_elemental", {{"icefront", 4}, {"fireback", 4}, {"lightningfront", 3}}));
    f.add("resource/sprite/effect_elemental_damage",
          SheetFolder::names("effect_elemental_damage", {{"nonedamage", 3}, {"lightningdamage", 3}}));
    f.add("resource/sprite/impact_bench", SheetFolder::names("impact_bench", {{"normal", 4}}));
}

// The targets stay as texts such as "oneself" and "player", so one default table can serve many
// zombies and be bound to each on its own.
Value followTable() {
    return T{{"action", ref({"action", "actionOrder"},
                            T{{"oneself", "oneself"},
                              {"time", T{{"millisecond", "oneself.actionDuration"}}},
                              {"type", T{{"loop", 0}}},
                              {"items", L{T{{"move", ref({"action", "moveFollow"},
                                                         T{{"oneself", "oneself"}, {"target", "player"}})}}}}})}};
}

// Builds a fresh table on each call, so a caller may change one impact's model without touching
// another's. The path runs 44 units, from 2 to 46, and its duration is tied to kSimulatedMs, so a
// longer run also means slower impacts.
Value flight(double row) {
    return T{{"view", T{{"resource", "resource/sprite/impact_bench"}, {"motion", T{{"normal", "normal"}}},
                        {"xSize", 6}, {"ySize", 6}, {"xUnit", 2}, {"yUnit", row}}},
             {"model", T{{"name", "shot"}, {"damage", 0}, {"count", 1000}, {"interval", 500}, {"delay", 0},
                         {"type", L{"piercing"}},
                         {"move", L{T{{"x", 46}, {"y", row}, {"duration", kSimulatedMs}}}}}}};
}

void BM_StageTick(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    double simulated = 0, wallUs = 0, enemyFrames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        battle::SpriteCache::reset();
        foundation::seedRandom(4242);
        foundation::installCodeTables(foundation::sceneGlobals());
        auto h = std::make_unique<platform::testing::Harness>();
        auto folder = std::make_unique<battle::kit::SheetFolder>(*h);
        battle::kit::addZombieSheet(*folder);
        addSheets(*folder);
        stageManager().reset();
        stageManager().f = functionfactory::make();
        // Taken after the reset, so that it refers to the state this iteration uses; it must not
        // be used once the manager is removed.
        auto& s = *stageManager().v;
        const Value display = stageview::create();
        s.set(Key("display"), display);
        defaultmanager::create();
        // defaultmanager::create has to come first, because the "ai" table is dereferenced without
        // a check. Setting the action before the factory spawns lets the zombies pick up this
        // table.
        s.path({"default", "ai"}).table()->set(Key("standardAction"), followTable());
        auto players = EntityManager::create();
        auto enemies = EntityManager::create();
        // The managers and groups are written through this handle into the stage's own tables, and
        // they must be there before the factory starts spawning.
        const Value entity = s.get("entity");
        entity["player"].table()->set(Key("entityManager"), players);
        entity["enemy"].table()->set(Key("entityManager"), enemies);
        entity["enemy"].table()->set(Key("group"), T{});
        entity["enemy"].table()->set(Key("deathGroup"), T{});
        // Swallows the heroine's notifications, so nothing in the benchmark reacts to them.
        const Value quiet = T{{"notify", Function::make([](const Value&) { return Value(); })}};
        // The huge health keeps the zombies' target standing for the whole run.
        auto heroine = Entity::create(T{{"manager", players},
                                        {"model", T{{"name", "varoz"}, {"health", 1e9}, {"maxHealth", 1e9}}},
                                        {"delegate", quiet},
                                        {"view", T{{"resource", "resource/sprite/entity_test"},
                                                   {"motion", T{{"idle", "idle"}, {"move", "move"}}},
                                                   {"xSize", 4}, {"ySize", 4}}}});
        heroine->moveUnitTo(T{{"x", 3}, {"y", 10}});
        entity["player"].table()->set(Key("entity"), heroine);
        auto factory = enemyfactory::factory();
        factory->create(T{{"stage", T{{"v", stageManager().v}, {"display", display}}}});
        entity["enemy"].table()->set(Key("factory"), factory);
        std::vector<Value> field;
        // Thirty columns from x 12 to 41, then the next row: enemy 299 stands at x 41, y 11. With
        // 30 enemies only row 2 is filled.
        for (int i = 0; i < n; ++i)
            field.push_back(factory->spawnStandard(
                T{{"spawnPosition", T{{"xUnit", 12 + (i % 30)}, {"yUnit", 2 + (i / 30) % 18}}},
                  {"feature", L{"normal"}},
                  {"indemnity", T{{"items", "hppotion"}}}}));
        std::vector<std::shared_ptr<Impact>> shots;
        // One impact per row from 2 to 16, which covers the spawn rows of even the largest field.
        for (int i = 0; i < kImpacts; ++i) {
            auto shot = Impact::create(T{{"impact", flight(2 + i)}});
            shot->action(Value(enemies));
            shots.push_back(shot);
        }
        // This impact is never launched with action; it serves only as the source handed to
        // doDamage. Its type is replaced so that the damage counts as ice instead of piercing.
        auto ice = Impact::create(T{{"impact", flight(0)}});
        ice->v->path({"model"}).table()->set(Key("type"), T{{"iceElemental", 100}});
        state.ResumeTiming();

        CALLGRIND_START_INSTRUMENTATION;
        const auto wallStart = std::chrono::steady_clock::now();
        const auto start = h->now();
        // Ten passes, with the damage dealt at the start of each, at 0, 2000 and so on up to 18000
        // ms. Steps of three hit 10 of 30 enemies, 34 of 100 and 100 of 300.
        for (double t = 0; t < kSimulatedMs; t += 2000) {
            for (std::size_t i = 0; i < field.size(); i += 3)
                elementalmanager::doDamage(T{{"oneself", field[i]}, {"impact", ice}});
            h->advance(2000);
        }
        const double ms = static_cast<double>(h->now() - start);
        // Read before the instrumentation stops, so that switching it off is not counted as
        // simulation time.
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wallStart).count();
        CALLGRIND_STOP_INSTRUMENTATION;

        state.PauseTiming();
        simulated += ms / 1000.0;
        wallUs += us;
        // Enemies times frames at 60 Hz: 30 enemies over 20000 ms make 36000. The starting number
        // is used throughout, whether or not an enemy is still live at the end.
        enemyFrames += static_cast<double>(n) * ms * 60 / 1000;
        // Some impacts and enemies may have ended during the run, so each is checked before
        // removal. They go before the factory and the stage manager, and the harness outlasts them
        // all.
        for (auto& shot : shots)
            if (shot->live()) shot->remove();
        if (ice->live()) ice->remove();
        for (auto& e : field)
            if (auto o = e.object(); o && o->live()) o->remove();
        heroine->remove();
        factory->remove();
        stageManager().remove();
        folder.reset();
        h.reset();
        battle::SpriteCache::reset();
        state.ResumeTiming();
    }
    state.counters["sim_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    // Both sums span the iterations, so this is a true average: 72 ms of wall time over 72000
    // enemy frames gives 1. The check avoids dividing by zero when nothing was simulated.
    state.counters["us_per_enemy_frame"] = enemyFrames > 0 ? wallUs / enemyFrames : 0;
}
BENCHMARK(BM_StageTick)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
