// Every enemy of a stage runs an AI table: 40 entities and a heroine entity at column 3, each
// enemy bound (copy, hot keys, phase) to a three-step table: a condition order of collision
// with the heroine and a 2000 ms delay whose success is a strike, a follow step that puts a
// move order, and a cool-down step; actionDuration 200 to 1000 ms. Headless on the null
// backends and the virtual clock with a fixed seed; 60 simulated seconds per iteration.
// Reports simulated seconds per wall second ("sim_s" as a rate). Under callgrind only the
// simulation is instrumented:
//   valgrind --tool=callgrind --instr-atstart=no ./bench_stage_ai
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <memory>
#include <vector>

#include "battle/spritecache.h"
#include "foundation/random.h"
#include "kit/sheets.h"
#include "platform/testing/harness.h"
#include "stage/actionfactory.h"
#include "stage/entity.h"
#include "stage/entitymanager.h"
#include "stage/hotkeyphase.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/tablephase.h"

namespace {

using namespace stage;

constexpr int kEntities = 40;
// Virtual milliseconds passed to the harness in each iteration; real time spent depends on the
// machine.
constexpr double kSimulatedMs = 60000;

// Builds the creation parameters for the heroine and the enemies alike, as a new table on each
// call; only the manager, action duration and delegate can differ.
Value entityParams(const std::shared_ptr<stage::EntityManager>& manager, double actionDuration,
                   const Value& delegate) {
    return T{{"manager", manager},
             {"model", T{{"name", "standard"},
                         {"health", 100},
                         {"maxHealth", 100},
                         {"defense", 0},
                         {"actionDuration", actionDuration},
                         {"quality", T{}}}},
             {"delegate", delegate},
             {"view", T{{"resource", "resource/sprite/entity_test"},
                        {"motion", T{{"idle", "idle"},
                                     {"move", "move"},
                                     {"attack", "attack"},
                                     {"hit", "hit"},
                                     {"death", "death"}}},
                        {"xSize", 4},
                        {"ySize", 4}}}};
}

// The table is a template: "oneself", "player" and "oneself.actionDuration" are names that get
// bound to real entities for each enemy through its hot keys. benchStrike and benchFollow are
// looked up by name, so BM_StageAi registers them before any table is played.
Value aiTable() {
    return T{{"action",
              ref({"action", "actionOrder"},
                  T{{"oneself", "oneself"},
                    {"time", T{{"millisecond", "oneself.actionDuration"}}},
                    {"type", T{{"loop", 0}}},
                    {"items",
                     L{T{{"attack",
                          ref({"action", "conditionOrder"},
                              T{{"conditionList",
                                 T{{"reach", ref({"action", "conditionItemCollision"},
                                                 T{{"target", "player"}, {"oneself", "oneself"}})},
                                   {"delay", ref({"action", "conditionItemDelay"},
                                                 T{{"time", T{{"millisecond", 2000}}},
                                                   {"type", T{{"loop", 0}}}})}}},
                                {"type", T{{"and", true}, {"loop", 0}}},
                                {"items", T{{"success", T{{"hit", ref({"action", "benchStrike"},
                                                                     T{{"oneself", "oneself"}})}}}}}})}},
                       T{{"follow", ref({"action", "benchFollow"}, T{{"oneself", "oneself"}})}},
                       T{{"rest", ref({"action", "conditionItemCooltime"},
                                      T{{"time", T{{"millisecond", 1500}}},
                                        {"type", T{{"loop", 0}}}})}}}}})}};
}

void BM_StageAi(benchmark::State& state) {
    double simulated = 0, strikes = 0, follows = 0;
    for (auto _ : state) {
        // Building the stage is kept out of the measured time.
        state.PauseTiming();
        battle::SpriteCache::reset();
        // Reseeding in every iteration gives the enemies the same action durations each time, so
        // the iterations simulate the same stage.
        foundation::seedRandom(777);
        // Harness and folder are held by pointer so the teardown below can destroy them at a
        // chosen point, before the iteration's scope ends.
        auto h = std::make_unique<platform::testing::Harness>();
        auto folder = std::make_unique<battle::kit::SheetFolder>(*h);
        battle::kit::addZombieSheet(*folder);
        stageManager().reset();
        // The registered actions count into these by reference. They are new in each iteration, so
        // the actions have to be registered again each time too.
        std::int64_t hit = 0, moved = 0;
        actionfactory::registerAction("benchStrike", Function::make([&hit](const Value& p) {
                                          auto e = actionfactory::getParam(p["oneself"]).as<Entity>();
                                          if (!e) return Value(false);
                                          ++hit;
                                          e->motion("attack");
                                          return Value(true);
                                      }));
        // Follow step: puts a short sideways move and counts it. The direction depends on the
        // column: an enemy at 9 gets -1, one at 4 or 5 gets 1, which draws the field towards the
        // heroine's side.
        actionfactory::registerAction("benchFollow", Function::make([&moved](const Value& p) {
                                          auto e = actionfactory::getParam(p["oneself"]).as<Entity>();
                                          // An entity that cannot be resolved, or has no view to
                                          // read a position from, makes the step return false and
                                          // is not counted.
                                          if (!e || !e->view()) return Value(false);
                                          ++moved;
                                          const double x = e->view()->data().xUnit;
                                          e->putOrder(T{{"type", "move"},
                                                        {"x", x > 5 ? -1 : 1},
                                                        {"y", 0},
                                                        {"duration", 300}});
                                          e->nextOrder();
                                          return Value(true);
                                      }));
        // Notifications go to a function that does nothing, so no game logic outside the stage
        // adds to the cost.
        const Value delegate = T{{"notify", Function::make([](const Value&) { return Value(); })}};
        auto players = stage::EntityManager::create();
        auto enemies = stage::EntityManager::create();
        // The heroine gets no AI table; she is there as the target that the enemies' collision
        // condition tests.
        auto heroine = Entity::create(entityParams(players, 1000, delegate));
        heroine->moveUnitTo(T{{"x", 3}, {"y", 10}});
        const Value shared = aiTable();
        // Keeps a reference to every enemy until the teardown has called remove on it.
        std::vector<std::shared_ptr<Entity>> field;
        for (int i = 0; i < kEntities; ++i) {
            auto e = Entity::create(entityParams(
                enemies, static_cast<double>(foundation::randomInt(200, 1000)), delegate));
            // Lays the enemies out eight to a row, five units apart: i = 13 lands at x = 4 + 5 * 5
            // = 29 and y = 2 + 1 * 5 = 7. Forty of them fill five rows, from y 2 to 22.
            e->moveUnitTo(T{{"x", 4 + (i % 8) * 5}, {"y", 2 + (i / 8) * 5}});
            // changeParams works on the table it is given, so each enemy needs its own copy;
            // binding the shared one would tie later enemies to the first one's keys.
            Value copy = tablephase::copy(shared);
            auto keys = hotkeyphase::getTargetHotkey(T{{"name", "oneself"}, {"target", e}});
            // Adds the heroine's keys to the enemy's own, so one changeParams call can bind both
            // "oneself" and "player". It has to come before that call.
            tablephase::addTable(Value(keys), Value(hotkeyphase::getTargetHotkey(
                                                  T{{"name", "player"}, {"target", heroine}})));
            tablephase::changeParams(copy, Value(keys));
            // The phase is built from the copy only after its names are bound, and its action
            // becomes the entity's "ai" entry, which must be set before actionPlay starts the
            // enemy.
            const Value phased = tablephase::phase(copy);
            e->v->set(Key("ai"), T{{"action", phased["action"]}, {"isAction", false}});
            actionfactory::actionPlay(T{{"target", e}});
            field.push_back(e);
        }
        state.ResumeTiming();
        // Instrumentation brackets only the advance call, so a profile leaves out setup and
        // teardown. Outside Valgrind these macros have no effect.
        CALLGRIND_START_INSTRUMENTATION;
        // Reading the virtual clock before and after counts the time advance really covered,
        // converted from milliseconds to seconds, instead of assuming the requested amount.
        const auto start = h->now();
        h->advance(kSimulatedMs);
        simulated += static_cast<double>(h->now() - start) / 1000.0;
        CALLGRIND_STOP_INSTRUMENTATION;
        state.PauseTiming();
        strikes += static_cast<double>(hit);
        follows += static_cast<double>(moved);
        // Teardown runs from the dependents down: entities first, then the stage manager, then the
        // sheet folder before the harness it was built on, and the sprite cache last.
        for (auto& e : field) e->remove();
        heroine->remove();
        stageManager().remove();
        folder.reset();
        h.reset();
        battle::SpriteCache::reset();
        state.ResumeTiming();
    }
    state.counters["sim_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    // kAvgIterations divides the totals by the iteration count, so strikes and follows are
    // reported per simulated minute. A value near zero would show that the AI tables were not
    // running.
    state.counters["strikes"] = benchmark::Counter(strikes, benchmark::Counter::kAvgIterations);
    state.counters["follows"] = benchmark::Counter(follows, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StageAi)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
