// The stage framework's template language at the size of a king's AI table: one binding per
// spawn (copy, the three hot-key tables merged, changeParams, phase) and the two text
// operations that phasing runs most.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/random.h"
#include "stage/actionfactory.h"
#include "stage/hotkeyphase.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/tablephase.h"

namespace {

using namespace stage;

// Times template binding and two text operations separately. kingTable builds the source table
// once, and each binding pass copies it, merges the hot keys, substitutes them and phases the
// result. BenchEntity stands in for a real entity by carrying only a few model values and a
// delegate, and the registered actions just return their parameters, so no real action's work
// enters the timing.
class BenchEntity : public Object {
  public:
    // Uses new directly because the constructor is private and make_shared could not reach it.
    static std::shared_ptr<BenchEntity> create() {
        auto e = std::shared_ptr<BenchEntity>(new BenchEntity());
        e->v->set(
            Key("model"),
            T{{"health", 500}, {"maxHealth", 500}, {"actionDuration", 900}, {"moveDistance", 1.5}});
        e->r->set(Key("delegate"), T{{"displayGroup", "row"}});
        return e;
    }

  private:
    BenchEntity() = default;
};

// About 250 values: 20 steps of two action references (40 in all) with their parameters, and
// 10 range texts.
Value kingTable() {
    auto steps = Table::make();
    for (int i = 0; i < 20; ++i) {
        Value condition =
            ref({"action", "conditionOrder"}, T{{"oneself", "oneself"},
                                                {"target", "player"},
                                                {"distance", T{{"x", i}, {"y", "oneself.yUnit"}}},
                                                {"type", T{{"loop", 3}, {"cooltime", 1000 + i}}}});
        // Parity picks the action and the first ten steps get the range text: step 3 is moveFollow
        // with a delay of "2~8", step 12 is shoot with a plain 5.
        Value act = ref({"action", i % 2 ? "moveFollow" : "shoot"},
                        T{{"oneself", "oneself"},
                          {"target", "enemyList"},
                          {"position", T{{"x", "oneself.xUnit"}, {"xAdd", "-=2"}, {"y", 3}}},
                          {"listener", T{{"group", "display.effect"}}},
                          {"params", T{{"moveCount", 1},
                                       {"moveDuration", 100},
                                       {"delay", i < 10 ? Value("2~8") : Value(5)}}}});
        steps->append(T{{"condition", condition}, {"action", act}});
    }
    return ref({"action", "actionOrder"}, T{{"oneself", "oneself"},
                                            {"time", T{{"millisecond", "oneself.actionDuration"}}},
                                            {"type", T{{"oneAction", false}, {"loop", 0}}},
                                            {"items", steps}});
}

// Counts leaves by recursion: anything that is not a table is 1, and a table is the sum of its
// items, so an empty table adds 0 and a pair of x and y adds 2.
std::size_t countValues(const Value& v) {
    const auto& t = v.table();
    if (!t) return 1;
    std::size_t n = 0;
    t->forEach([&](const Key&, const Value& item) { n += countValues(item); });
    return n;
}

// Has to run before the first phase, so that the action names in the table lead to these
// pass-through functions.
void registerStandIns() {
    for (const char* name : {"actionOrder", "conditionOrder", "moveFollow", "shoot"})
        actionfactory::registerAction(name, Function::make([](const Value& p) { return p; }));
}

void BM_BindKingTable(benchmark::State& state) {
    registerStandIns();
    foundation::seedRandom(5);
    stageManager().reset();
    const Value table = kingTable();
    auto heroine = BenchEntity::create();
    auto king = BenchEntity::create();
    state.counters["values"] = static_cast<double>(countValues(table));
    for (auto _ : state) {
        // changeParams works on the table it is given, so each pass needs its own copy; otherwise
        // later passes would meet texts that were already replaced.
        Value bound = tablephase::copy(table);
        Value keys = hotkeyphase::getDefaultHotkey();
        // Both targets are merged into keys before changeParams, since the table refers to
        // "oneself" as well as "player".
        tablephase::addTable(
            keys, hotkeyphase::getTargetHotkey(T{{"name", "player"}, {"target", Value(heroine)}}));
        tablephase::addTable(
            keys, hotkeyphase::getTargetHotkey(T{{"name", "oneself"}, {"target", Value(king)}}));
        tablephase::changeParams(bound, keys);
        // DoNotOptimize keeps the compiler from discarding a result nobody reads.
        benchmark::DoNotOptimize(tablephase::phase(T{{"action", bound}}));
    }
}
BENCHMARK(BM_BindKingTable)->Unit(benchmark::kMicrosecond);

void BM_PhaseStringRandom(benchmark::State& state) {
    foundation::seedRandom(5);
    // Built outside the loop, so the timing covers reading the range and drawing from it, not
    // making the text.
    const Value range("3.0~5.0");
    for (auto _ : state) benchmark::DoNotOptimize(tablephase::phaseStringRandom(range));
}
BENCHMARK(BM_PhaseStringRandom);

void BM_PhaseStringArithmetic(benchmark::State& state) {
    // The same input table serves each pass, which leaves its construction out of the measurement.
    const Value params = T{{"value", 200}, {"addValue", "+=10%"}};
    for (auto _ : state) benchmark::DoNotOptimize(tablephase::phaseStringArithmetic(params));
}
BENCHMARK(BM_PhaseStringArithmetic);

}  // namespace
