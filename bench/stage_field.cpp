// The stage's hot path: a field of 40 entities walking by move orders (one 300 ms leg a
// second each) while 20 piercing impacts at time scale 3 cross it and hit-test every frame
// event against all 40 (damage 0, so the field stays full); each impact is fired again when
// it ends, and every 5 s one entity is killed, decays and is replaced. Headless on the null
// backends and the virtual clock with a fixed seed; 60 simulated seconds per iteration.
// Reports simulated seconds per wall second ("sim_s" as a rate). Under callgrind only the
// simulation is instrumented:
//   valgrind --tool=callgrind --instr-atstart=no ./bench_stage_field
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <memory>
#include <vector>

#include "battle/spritecache.h"
#include "foundation/random.h"
#include "kit/sheets.h"
#include "platform/testing/harness.h"
#include "stage/entity.h"
#include "stage/entitymanager.h"
#include "stage/impact.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"

namespace {

using namespace stage;

// Keeps a busy field going on the virtual clock, with events doing most of the work. runField sets
// the delegates, fills the slots with spawn, launches the impacts with fire and then advances the
// harness; from there repeating timers give orders and pick victims, and a "remove" notification
// schedules a respawn or another shot. The delegates must be set before spawn or fire, which put
// them into the parameter tables. Callbacks hold the Field by reference, so it has to stay at one
// address while the harness can still run them.
constexpr int kEntities = 40;
constexpr int kImpacts = 20;
constexpr double kSimulatedMs = 60000;

// entities is indexed by slot and keeps its size once filled, while timers only grows: the handles
// of replaced entities stay in it until runField cancels them.
struct Field {
    std::shared_ptr<stage::EntityManager> manager = stage::EntityManager::create();
    std::vector<std::shared_ptr<Entity>> entities;
    std::vector<platform::TimerHandle> timers;
    Value entityDelegate, impactDelegate;
    std::int64_t hits = 0, fired = 0, replaced = 0;

    Value entityParams() {
        return T{{"manager", manager},
                 {"model", T{{"name", "standard"},
                             {"health", 100},
                             {"maxHealth", 100},
                             {"defense", 0},
                             {"decayTime", 1000},
                             {"quality", T{}}}},
                 {"delegate", entityDelegate},
                 {"view", T{{"resource", "resource/sprite/entity_test"},
                            {"motion", T{{"idle", "idle"},
                                         {"move", "move"},
                                         {"attack", "attack"},
                                         {"hit", "hit"},
                                         {"death", "death"}}},
                            {"xSize", 4},
                            {"ySize", 4}}}};
    }

    // Fills a slot or overwrites it. The first fill must go in ascending order from 0, because a
    // slot beyond the end is appended and would otherwise land at the wrong index. Slots form a
    // grid eight wide: slot 39 is column 7, row 4, so it stands at x 39.5, y 22.
    void spawn(std::size_t slot) {
        auto e = Entity::create(entityParams());
        const double x = 8 + static_cast<double>(slot % 8) * 4.5;
        const double y = 2 + static_cast<double>(slot / 8) * 5;
        e->moveUnitTo(T{{"x", x}, {"y", y}, {"motion", "idle"}});
        if (slot < entities.size())
            entities[slot] = e;
        else
            entities.push_back(e);
        // One leg a second, there and back.
        std::weak_ptr<Entity> weak = e;
        // Shared so that the count can change inside a non-mutable lambda and stays one count even
        // if the callback is copied. Even steps go right and odd ones left, which keeps the entity
        // around its starting place.
        auto step = std::make_shared<int>(0);
        // The delay is drawn once per spawn, so the walkers fall out of step instead of ordering
        // their moves in the same frame.
        timers.push_back(platform::performWithDelay(
            1000 + foundation::randomInt(0, 999) / 1.0,
            [weak, step](const platform::TimerEvent&) {
                // The weak pointer keeps this timer from prolonging the entity's life. After a
                // replacement the old timer still ticks, and this check turns those ticks into
                // nothing.
                auto self = weak.lock();
                if (!self || !self->isLive()) return;
                const double dx = (*step)++ % 2 == 0 ? 1 : -1;
                self->putOrder(T{{"type", "move"}, {"x", dx}, {"y", 0}, {"duration", 300}});
                self->nextOrder();
            },
            0));
    }

    // Launches one impact in a row and counts it, first shots and repeats alike. Rows are 1.3
    // apart, so row 0 flies at y 1 and row 19 at y 25.7; the two move legs share that y and take x
    // from 0 through 23 to 46.
    void fire(int row) {
        ++fired;
        const double y = 1 + row * 1.3;
        auto impact = Impact::create(
            T{{"impact",
               T{{"view", T{{"resource", "resource/sprite/impact_test"},
                            {"motion", T{{"normal", "normal"}}},
                            {"xSize", 6},
                            {"ySize", 6},
                            {"xUnit", 0},
                            {"yUnit", y}}},
                 {"model", T{{"damage", 0},
                             {"count", 0},
                             {"interval", 0},
                             {"type", L{"piercing"}},
                             {"move", L{T{{"duration", 1500}, {"xUnit", 23}, {"yUnit", y}},
                                        T{{"duration", 1500}, {"xUnit", 46}, {"yUnit", y}}}}}}}},
              {"delegate", impactDelegate}});
        impact->action(manager);
    }
};

// Plays one whole run and returns the simulated seconds that passed. It expects a fresh Field,
// with the harness and the sprite sheets already set up.
double runField(platform::testing::Harness& h, Field& f) {
    f.entityDelegate = T{{"notify", Function::make([&f](const Value& e) {
                              if (e["name"] == Value("remove")) {
                                  // Replaced on the next frame, in the same slot.
                                  auto gone = e["target"].object();
                                  for (std::size_t i = 0; i < f.entities.size(); ++i) {
                                      if (f.entities[i] != gone) continue;
                                      // The respawn waits for a timer because spawn overwrites the
                                      // slot, which would drop the Field's reference to the entity
                                      // while its own notification is still running.
                                      platform::performWithDelay(0, [&f, i](const platform::TimerEvent&) {
                                          ++f.replaced;
                                          f.spawn(i);
                                      });
                                  }
                              }
                              return Value();
                          })}};
    for (int i = 0; i < kEntities; ++i) f.spawn(static_cast<std::size_t>(i));
    for (int k = 0; k < kImpacts; ++k) {
        f.impactDelegate = T{{"notify", Function::make([&f](const Value& e) {
                                  if (e["name"] == Value("collision")) ++f.hits;
                                  if (e["name"] == Value("remove")) {
                                      // The new row is drawn at random, so the number of impacts
                                      // holds steady while some rows may carry several and others
                                      // none.
                                      const int row = static_cast<int>(foundation::randomInt(0, kImpacts - 1));
                                      platform::performWithDelay(
                                          0, [&f, row](const platform::TimerEvent&) { f.fire(row); });
                                  }
                                  return Value();
                              })}};
        f.fire(k);
    }
    auto killer = platform::performWithDelay(
        5000,
        [&f](const platform::TimerEvent&) {
            // The damage of 1000 far exceeds the health of 100, so one blow is meant to kill. If
            // the drawn slot holds an entity that is no longer live, this tick passes without a
            // victim.
            const auto i = static_cast<std::size_t>(foundation::randomInt(0, kEntities - 1));
            if (f.entities[i]->isLive())
                f.entities[i]->notify(T{{"name", "damage"}, {"value", 1000}});
        },
        0);
    const auto start = h.now();
    h.advance(kSimulatedMs);
    const double simulated = static_cast<double>(h.now() - start) / 1000.0;
    killer.cancel();
    // Walk timers stop before the entities go. A respawn scheduled by the removals below cannot
    // change the vector during the loop, since it waits for a clock that runField no longer
    // advances.
    for (auto& t : f.timers) t.cancel();
    for (auto& e : f.entities) e->remove();
    return simulated;
}

void BM_StageField(benchmark::State& state) {
    double simulated = 0;
    double hits = 0, fired = 0, replaced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        battle::SpriteCache::reset();
        // Seeding inside the loop makes each iteration start from the same random sequence.
        foundation::seedRandom(4242);
        auto h = std::make_unique<platform::testing::Harness>();
        auto folder = std::make_unique<battle::kit::SheetFolder>(*h);
        battle::kit::addZombieSheet(*folder);
        folder->add("resource/sprite/impact_test",
                    battle::kit::SheetFolder::names("impact_test", {{"normal", 4}}));
        stageManager().reset();
        // Built after the stage manager's reset, because constructing a Field already creates its
        // entity manager.
        Field f;
        state.ResumeTiming();
        CALLGRIND_START_INSTRUMENTATION;
        simulated += runField(*h, f);
        CALLGRIND_STOP_INSTRUMENTATION;
        state.PauseTiming();
        hits += static_cast<double>(f.hits);
        fired += static_cast<double>(f.fired);
        replaced += static_cast<double>(f.replaced);
        stageManager().remove();
        // Releases the entities, timer handles and delegates while the harness they were created
        // under still exists. The folder was built on the harness, so it goes before it as well.
        f = Field();
        folder.reset();
        h.reset();
        battle::SpriteCache::reset();
        state.ResumeTiming();
    }
    // simulated is summed over the iterations and divided by the measured time: three runs of 60 s
    // measured at 0.9 s would report 200. The other counters are averaged per iteration instead.
    state.counters["sim_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["hits"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
    state.counters["impacts_fired"] = benchmark::Counter(fired, benchmark::Counter::kAvgIterations);
    state.counters["replaced"] = benchmark::Counter(replaced, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StageField)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
