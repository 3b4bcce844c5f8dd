// The final kings' tables on a composed stage: the ground king's visits, skills and axes, the
// gas king's spawns and drawn rows, the standard king's strike or summons, the sobuk king's
// rabbits and pets, the bull rabbit king's charge, and routines that find their king gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/defaultai.h"
#include "stage/defaultai_patterns.h"
#include "stage/impact.h"
#include "stage/tablephase.h"
#include "stage/enemyfactory.h"
#include "stage/stagemanager.h"
#include "stage/stageview.h"
#include "stagecomposer.h"

namespace stage::testing {
namespace {

using foundation::scriptRandom;

constexpr const char* kKingTables[] = {"groundKingAction", "gasKingAction", "standardKingAction",
                                       "sobukKingAction", "bullrabbitKingAction"};

class DefaultAiKings : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    kit::StageComposer composer{harness};

    // The calls of the spied actions, by whoever made them (tables and routines).
    struct Call {
        double at;
        std::string name;
        Value params;
    };
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();
    std::vector<std::pair<std::string, Value>> saved;

    // What came onto the field, in order: the frame time it was first seen, the entity, its
    // name and its cell then.
    struct Arrival {
        double at;
        Value entity;
        std::string name;
        double x, y;
    };
    std::vector<Arrival> arrivals;

    DefaultAiKings() {
        composer.hand.idle = true;
        composer.compose({.stage = "STAGE_ZOMBIEHILL_02", .seed = 11, .director = false});
        // She outlives the kings' shots: a game over would end the stage under the test.
        const TablePtr model = composer.heroine()->v->get("model").table();
        model->set(Key("maxHealth"), 1e9);
        model->set(Key("health"), 1e9);
        for (const char* name : {"view", "bullet", "shoot", "actionTimer"}) spy(name);
    }
    ~DefaultAiKings() override {
        const TablePtr module = actionfactory::module();
        for (auto& [name, original] : saved) module->set(Key(name), original);
    }

    // Records every call of an action of the library while the test runs.
    void spy(const std::string& name) {
        const TablePtr module = actionfactory::module();
        const Value original = module->get(name);
        saved.emplace_back(name, original);
        std::weak_ptr<std::vector<Call>> log = calls;
        module->set(Key(name), Function::make([log, name, original](const Value& p) -> Value {
                        if (auto l = log.lock()) {
                            auto* rt = platform::Runtime::currentOrNull();
                            l->push_back({rt ? rt->frameTime() : 0, name, p});
                        }
                        return original(p);
                    }));
    }
    std::vector<Call> callsOf(const std::string& name) const {
        std::vector<Call> out;
        for (const auto& c : *calls)
            if (c.name == name) out.push_back(c);
        return out;
    }
    // The views of a motion asked for since `from`.
    std::vector<Call> viewsOf(const std::string& motion, double from = 0) const {
        std::vector<Call> out;
        for (const auto& c : callsOf("view"))
            if (c.at >= from && actionfactory::getParam(c.params["resource"])["motion"] == Value(motion))
                out.push_back(c);
        return out;
    }
    std::vector<Call> timersNamed(const std::string& name) const {
        std::vector<Call> out;
        for (const auto& c : callsOf("actionTimer"))
            if (c.params["name"] == Value(name)) out.push_back(c);
        return out;
    }
    int played(const std::string& file) const {
        int n = 0;
        for (const auto& s : composer.sounds) n += s == "resource/sound/" + file ? 1 : 0;
        return n;
    }

    double now() const { return platform::Runtime::current().frameTime(); }

    // Runs `ms` of frames, noting every enemy that comes onto the field.
    void run(double ms) {
        const double end = now() + ms;
        while (now() < end) {
            composer.frame();
            watch();
        }
    }
    void watch() {
        ASSERT_TRUE(composer.composed()) << "the stage ended";
        composer.enemies()->list()->forEach([&](const Key&, const Value& e) {
            for (const auto& a : arrivals)
                if (a.entity == e) return;
            auto v = actionfactory::support::viewOfEntity(e);
            arrivals.push_back({now(), e, actionfactory::support::modelName(e), v ? v->data().xUnit : 0,
                                v ? v->data().yUnit : 0});
        });
    }
    std::vector<Arrival> arrivalsNamed(const std::string& prefix, double from = 0) const {
        std::vector<Arrival> out;
        for (const auto& a : arrivals)
            if (a.at >= from && a.name.rfind(prefix, 0) == 0) out.push_back(a);
        return out;
    }

    // Frames until the king's AI is bound (the ground king's comes after its intro).
    double untilBound(const Value& king) {
        for (int i = 0; i < 600; ++i) {
            if (entity(king)->v->get("ai").isTable()) return now();
            composer.frame();
        }
        ADD_FAILURE() << "the king's table was never bound";
        return now();
    }
    // A table that stands (acting, so the king's shots may fire) in place of the king's own.
    static Value standing() {
        return T{{"action", ref({"action", "actionOrder"},
                                T{{"oneself", "oneself"},
                                  {"time", T{{"millisecond", 1000}}},
                                  {"type", T{{"loop", 0}}},
                                  {"items", L{T{{"stand", fn([](const Value&) -> Value { return true; })}}}}})}};
    }
    static void stand(const Value& king) { actionfactory::setAction(T{{"target", king}, {"action", standing()}}); }
    // The ground king, standing once its intro is over: its routines are run by the test.
    Value standingGroundKing() {
        stageManager().v->path({"default", "ai"}).table()->set(Key("groundKingAction"), standing());
        const Value king = factory().spawnGroundKing();
        untilBound(king);
        return king;
    }
    // The ordinary kinds get no table: they stand where they came.
    static void stillAI() {
        const TablePtr ai = stageManager().v->path({"default", "ai"}).table();
        for (const char* key : {"standardAction", "mushroomAction", "turtleAction", "rabbitAction", "skullAction",
                                "goldpigKingPetAction"})
            ai->set(Key(key), Value());
    }
    // An inline routine of a default table: step `step`'s entry `label`, its `branch` entry
    // `name` (or the entry itself without a name).
    static Value routine(const char* table, int step, const char* label, const char* name = nullptr,
                         const char* branch = "success") {
        const Value entry = defaultai::tables()->path({table, "action", "func", "params", "items", step, label});
        return name ? entry.table()->path({"func", "params", "items", branch, name}) : entry;
    }
    static std::shared_ptr<Entity> entity(const Value& v) { return v.as<Entity>(); }
    static TablePtr modelOf(const Value& e) { return entity(e)->v->get("model").table(); }
    static TablePtr boss() { return stageManager().v->path({"entity", "boss"}).table(); }
    static battle::ViewData cell(const Value& e) { return actionfactory::support::viewOfEntity(e)->data(); }
    EnemyFactory& factory() { return *composer.factory(); }
    Value her() const { return Value(composer.heroine()); }
    Value players() const { return Value(composer.players()); }
    Value enemies() const { return Value(composer.enemies()); }
};

// Visits are 1500 ms apart and each starts at step 1: ghouls at the first, skulls at the
// second, the first axe at the first visit 4000 ms or more after the first.
TEST_F(DefaultAiKings, GroundKingSkillsComeInTheirOrderAndTheFirstAxeAfterItsDelay) {
    const Value king = factory().spawnGroundKing();
    ASSERT_TRUE(king.truthy());
    const double t0 = untilBound(king);
    const TablePtr caps = factory().v->get("enemy").table();
    caps->path({"skull"}).table()->set(Key("countMax"), 3);
    watch();
    EXPECT_EQ(viewsOf("poison", t0).size(), 1u) << "the ghoul skill runs at the first visit";
    EXPECT_EQ(caps->path({"skull", "countMax"}), Value(3));

    run(1500 - (now() - t0) + 20);
    EXPECT_EQ(caps->path({"skull", "countMax"}), Value(4)) << "the skull skill runs at the second visit";
    EXPECT_EQ(viewsOf("poison", t0).size(), 1u);

    run(3000);  // to t0 + 4520
    const auto throws = timersNamed("boss_groundKing_throwAxe_delay");
    ASSERT_EQ(throws.size(), 1u);
    EXPECT_NEAR(throws[0].at - t0, 4500, 20) << "the first visit 4000 ms or more after the first";

    run(1500);  // the ghoul skill's 6000 ms have run out at the next visit
    EXPECT_EQ(viewsOf("poison", t0).size(), 2u);
}

// The ghoul skill's roll: below 20 a rabbit swarm, else ghouls under a cap of 4; the skull
// skill sets its own cap to 4. Counts and intervals are the scripted draws.
TEST_F(DefaultAiKings, GroundKingSkillRollsPickTheirGroup) {
    struct Case {
        const char* label;
        int step;
        const char* skill;
        const char* routineName;
        std::vector<std::int64_t> draws;
        const char* kind;
        std::size_t count;
        const char* cap;
    };
    const Case cases[] = {
        {"19 gives rabbits", 2, "skillSpawnGhoul", "spawnGhoulGroup", {19, 25, 200}, "rabbit", 25, nullptr},
        {"20 gives ghouls", 2, "skillSpawnGhoul", "spawnGhoulGroup", {20, 4, 800}, "standard", 4, "ghoul"},
        {"skulls", 3, "skillSpawnSkull", "spawnSkullGroup", {4, 800}, "skull", 4, "skull"},
    };
    const Value king = standingGroundKing();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const TablePtr caps = factory().v->get("enemy").table();
        if (c.cap) caps->path({c.cap}).table()->set(Key("countMax"), 2);
        const double from = now();
        for (auto d : c.draws) scriptRandom({d});
        ASSERT_EQ(routine("groundKingAction", c.step, c.skill, c.routineName)(), Value(true));
        EXPECT_EQ(foundation::scriptedRandomLeft(), 0u);
        if (c.cap) EXPECT_EQ(caps->path({c.cap, "countMax"}), Value(4));
        run(static_cast<double>(c.draws.back()) * static_cast<double>(c.count) + 200);
        const auto came = arrivalsNamed(c.kind, from);
        EXPECT_EQ(came.size(), c.count);
        if (!came.empty())
            EXPECT_NEAR(came.front().at - from, static_cast<double>(c.draws.back()), 40)
                << "the first one interval after the order";
        if (std::string(c.kind) == "skull")
            for (const auto& a : came) EXPECT_EQ(a.name, "skull");
    }
}

// One axe, scripted: its warning under her, the king's understudy and ready flash, the sound,
// a shot of 10 legs of 50 ms fired 800 ms after the throw, and the hit where it came down.
TEST_F(DefaultAiKings, GroundKingAxeWarnsFliesAndLandsAtItsLastCell) {
    const Value king = standingGroundKing();
    calls->clear();
    const double thrown = now();
    scriptRandom({1, 800});
    EXPECT_TRUE(routine("groundKingAction", 1, "attackthrowAxe", "doAttackThrowAxe")().isNil());
    run(800 + 20);

    auto* herSprite = actionfactory::support::viewOfEntity(her())->sprite();
    const auto alarms = viewsOf("alarm");
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_NEAR(alarms[0].at - thrown, 800, 20);
    EXPECT_EQ(alarms[0].params["position"]["x"].number(), herSprite->x);
    EXPECT_EQ(alarms[0].params["position"]["y"].number(), herSprite->y + 35);
    EXPECT_EQ(alarms[0].params["displayGroup"].as<DisplayRef>()->get(),
              displayOf(Value(stageManager().v)["display"]["effect"]));

    const auto ready = viewsOf("ready");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].params["target"], king);
    EXPECT_EQ(ready[0].params["position"]["x"], Value(50));
    EXPECT_EQ(ready[0].params["position"]["y"], Value(-40));
    const Value understudy = entity(king)->v->get("view").as<ViewRef>()->v->get("understudyView");
    ASSERT_TRUE(understudy.as<ViewRef>());
    EXPECT_EQ(viewsOf("attack").size(), 1u);
    EXPECT_EQ(played("first_boss_throwing.wav"), 1);

    const auto shots = callsOf("bullet");
    ASSERT_EQ(shots.size(), 1u);
    const Value shot = shots[0].params;
    EXPECT_EQ(shot["params"]["moveCount"], Value(10));
    EXPECT_EQ(shot["params"]["moveDuration"], Value(50));
    EXPECT_EQ(shot["params"]["shootDelay"], Value(800));
    EXPECT_EQ(shot["type"]["shootDelayPosition"], Value(false));
    EXPECT_EQ(shot["target"], players());
    const auto k = cell(king), h = cell(her());
    EXPECT_EQ(shot["startingPoint"]["position"]["x"].number(), k.xUnit - 1);
    EXPECT_EQ(shot["startingPoint"]["position"]["y"].number(), k.yUnit + 5);
    EXPECT_EQ(shot["destination"]["position"]["x"].number(), h.xUnit);
    EXPECT_EQ(shot["destination"]["position"]["y"].number(), h.yUnit - 2);

    // Where it is when it goes: its logical cell, since the sprite is gone by then. She
    // steps aside, so it flies its whole path.
    entity(her())->view()->setUnit(h.xUnit, h.yUnit + 12);
    run(800 + 10 * 50 + 100);
    const auto hits = viewsOf("hit");
    ASSERT_EQ(hits.size(), 1u);
    const Value size = Value(stageManager().v)["default"]["impact"]["throwAxeImpact"]["view"];
    const auto at = foundation::unitToLocation(h.xUnit, h.yUnit - 2, size["xSize"].number(), size["ySize"].number());
    EXPECT_EQ(hits[0].params["position"]["x"].number(), at.x + 10);
    EXPECT_EQ(hits[0].params["position"]["y"].number(), at.y);
    EXPECT_EQ(hits[0].params["displayGroup"].as<DisplayRef>()->get(),
              stageview::rowGroup(Value(stageManager().v)["display"],
                                  static_cast<std::int64_t>(foundation::Y_MAX - (h.yUnit - 2))));
    std::size_t waves = 0;
    for (const auto& c : viewsOf("shockwave"))
        if (c.params["position"]["x"].number() == at.x && c.params["position"]["y"].number() == at.y - 25) ++waves;
    EXPECT_EQ(waves, 1u) << "and a shockwave 25 points above";
}

// The gas king orders its zombies and mushrooms at most every 2000 ms, also on visits where
// its stream is due; its walk aims at a row drawn anew at each visit.
TEST_F(DefaultAiKings, GasKingSpawnsAtMostEvery2000MsAndDrawsItsRowAtEachVisit) {
    std::vector<double> orders;
    const Value table = defaultai::tables()->get("gasKingAction");
    const TablePtr success =
        table.table()->path({"action", "func", "params", "items", 4, "skillSpawnEnemy", "func", "params", "items", "success"}).table();
    const Value original = success->get("spawnEnemyGroup");
    success->set(Key("spawnEnemyGroup"), fn([&orders, original, this](const Value& p) -> Value {
                     const Value r = original(p);
                     if (r == Value(true)) orders.push_back(now());
                     return r;
                 }));
    stageManager().v->path({"default", "ai"}).table()->set(Key("gasKingAction"), table);

    const double t0 = now();
    const Value king = factory().spawnGasKing();
    ASSERT_TRUE(king.truthy());
    ASSERT_EQ(orders.size(), 1u) << "the first visit reaches step 4 past the due stream";
    EXPECT_EQ(timersNamed("gasKing_curcle_effect_delay").size(), 1u);
    EXPECT_EQ(orders[0], t0);
    run(12000);
    ASSERT_GE(orders.size(), 4u);
    for (std::size_t i = 1; i < orders.size(); ++i) EXPECT_GE(orders[i] - orders[i - 1], 2000 - 1) << i;
    EXPECT_FALSE(arrivalsNamed("standard").empty());
    EXPECT_FALSE(arrivalsNamed("mushroom").empty());

    // The bound walk's row is a getter that draws at every read.
    const auto order = entity(king)->v->path({"ai", "action"}).as<ActionRecord>();
    ASSERT_TRUE(order);
    const auto step = order->v->path({"items", 5, "move"}).as<tablephase::PhasedCall>();
    ASSERT_TRUE(step);
    const auto move = step->params()->path({"items", "success", "move"}).as<tablephase::PhasedCall>();
    ASSERT_TRUE(move);
    const Value row = move->params()->path({"position", "y"});
    ASSERT_TRUE(row.isFunction());
    scriptRandom({7, 13});
    EXPECT_EQ(row(), Value(7));
    EXPECT_EQ(row(), Value(13));
    EXPECT_EQ(move->params()->path({"position", "x"}), Value(20));
}

// At column 10 or less the standard king strikes; farther away it summons 1 to 3 ghouls
// beside itself. Its steps are kept from moving it (moveDistance 0) to hold the column.
TEST_F(DefaultAiKings, StandardKingStrikesNearAndSummonsGhoulsFar) {
    stageManager().v->path({"default", "entity", "standardKing", "model"}).table()->set(Key("moveDistance"), 0);
    stillAI();  // ghouls stand where they came
    for (const double column : {9.0, 20.0}) {
        SCOPED_TRACE(column);
        const double row = cell(her()).yUnit;
        const Value king = factory().spawnStandardKing(T{{"spawnPosition", T{{"xUnit", 9}, {"yUnit", row}}}});
        ASSERT_TRUE(king.truthy());
        const double t0 = now();
        entity(king)->view()->setUnit(column, row);
        calls->clear();
        arrivals.clear();
        watch();
        run(500 + 100);  // the second visit: step 2
        std::size_t strikes = 0;
        for (const auto& c : callsOf("shoot"))
            if (c.params["oneself"]() == king &&
                c.params["bullet"]["destination"]["position"]["xAdd"] == Value(defaultai::offset(-10)))
                ++strikes;
        std::vector<Arrival> ghouls;
        for (const auto& a : arrivalsNamed("standard", t0 + 400))
            if (a.at <= t0 + 600) ghouls.push_back(a);
        if (column <= 10) {
            EXPECT_EQ(strikes, 1u);
            EXPECT_TRUE(ghouls.empty());
        } else {
            EXPECT_EQ(strikes, 0u);
            EXPECT_GE(ghouls.size(), 1u);
            EXPECT_LE(ghouls.size(), 3u);
            for (const auto& g : ghouls) {
                EXPECT_GE(g.x, column);
                EXPECT_LE(g.x, column + 12);
                EXPECT_LE(std::fabs(g.y - row), 6);
            }
        }
        entity(king)->remove();
        boss()->set(Key("standardKing"), Value());
        boss()->set(Key("entity"), Value());
    }
}

// Every 10000 ms an elite rabbit that carries a berserk totem, and 3000 ms after it five gold
// pets at column 45, every fourth row from 3; a new set at every run, earlier pets alive or not.
TEST_F(DefaultAiKings, SobukKingSendsRabbitsAndFivePetsAtEveryRun) {
    stillAI();  // the pets stand where they came
    const Value king = factory().spawnSobukKing();
    ASSERT_TRUE(king.truthy());
    const double t0 = now();
    run(16000);
    const auto rabbits = arrivalsNamed("rabbit_elite");
    ASSERT_EQ(rabbits.size(), 2u);
    EXPECT_GE(rabbits[1].at - rabbits[0].at, 10000 - 1);
    EXPECT_EQ(modelOf(king)->path({"tSpawnedPet", "max"}), Value(20));
    for (const auto& r : rabbits) EXPECT_EQ(modelOf(r.entity)->path({"indemnity", "items"}), Value("berserktotem"));
    const auto pets = arrivalsNamed("goldpigKingPet");
    ASSERT_EQ(pets.size(), 10u);
    for (std::size_t i = 0; i < pets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(pets[i].at - rabbits[i / 5].at, 3000, 20);
        EXPECT_EQ(pets[i].x, 45);
        EXPECT_EQ(modelOf(pets[i].entity)->get("feature"), Value("gold"));
    }
    std::vector<double> rows;
    for (std::size_t i = 0; i < 5; ++i) rows.push_back(pets[i].y);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<double>{3, 7, 11, 15, 19}));
    const Value pet = stageManager().v->path({"default", "entity", "goldpigKingPet", "model"});
    EXPECT_EQ(pet["initative"], Value(1));
    EXPECT_EQ(pet["moveDistance"], Value(3));
    (void)t0;
}

// From column 30 or beyond the bull rabbit king charges along her row to column 0, and the
// shots of its charge hit it too (30 a hit).
TEST_F(DefaultAiKings, BullRabbitKingChargesToColumnZeroOnHerRowAndItsShotsHitItself) {
    const double row = cell(her()).yUnit;
    const Value king = factory().spawnBullRabbitKing(T{{"spawnPosition", T{{"xUnit", 46}, {"yUnit", row + 6}}}});
    ASSERT_TRUE(king.truthy());
    // Beyond its lurches' reach of column 30, so that its first due charge starts.
    entity(king)->clearOrder();
    entity(king)->view()->stopMove();
    entity(king)->view()->setUnit(46, row + 6);
    const double health = modelOf(king)->get("health").number();
    std::optional<double> arrived;
    for (int i = 0; i < 400 && !arrived; ++i) {
        run(1000.0 / 60);
        const auto k = cell(king);
        if (k.xUnit - k.xSize / 2 <= 0.01) arrived = now();
    }
    ASSERT_TRUE(arrived) << "it never reached column 0";
    EXPECT_EQ(cell(king).yUnit, row);
    const auto charges = timersNamed("bullrabbitKing_moveAttack_delay");
    ASSERT_EQ(charges.size(), 1u);
    EXPECT_EQ(*arrived, charges[0].at) << "the run and its shots start at one visit";
    run(600);
    const double lost = health - modelOf(king)->get("health").number();
    EXPECT_GT(lost, 0);
    EXPECT_EQ(std::fmod(lost, 30), 0) << lost;
    for (const auto& c : callsOf("bullet"))
        if (c.params["oneself"] == king) EXPECT_EQ(c.params["target"], enemies());
}

// Routines whose king is gone, or whose stage lacks the factory, do nothing and give nothing.
TEST_F(DefaultAiKings, RoutinesWithoutTheirKingOrFactoryDoNothing) {
    std::vector<std::pair<std::string, Value>> routines;
    std::function<void(const std::string&, const Value&)> collect = [&](const std::string& at, const Value& v) {
        if (v.isFunction()) routines.emplace_back(at, v);
        if (const auto& t = v.table())
            t->forEach([&](const Key& k, const Value& x) { collect(at + "." + k.str(), x); });
    };
    const TablePtr tables = defaultai::tables();
    for (const char* key : kKingTables) collect(key, tables->get(key));
    ASSERT_GE(routines.size(), 20u);

    const std::size_t timers = stageManager().group("timerGroup")->size();
    for (const auto& [at, routine] : routines) {
        SCOPED_TRACE(at);
        EXPECT_TRUE(routine().isNil());
    }
    EXPECT_EQ(stageManager().group("timerGroup")->size(), timers);
    run(4000);
    EXPECT_TRUE(arrivals.empty());

    // Kings in their slots, but no factory: the spawn routines give nothing.
    const Value gas = factory().spawnGasKing();
    boss()->set(Key("entity"), Value());
    const Value standard = factory().spawnStandardKing();
    ASSERT_TRUE(gas.truthy() && standard.truthy());
    stand(gas);
    stand(standard);
    stageManager().v->path({"entity", "enemy"}).table()->set(Key("factory"), Value());
    arrivals.clear();
    watch();
    const std::size_t before = arrivals.size();
    EXPECT_TRUE(routine("gasKingAction", 4, "skillSpawnEnemy", "spawnEnemyGroup")().isNil());
    EXPECT_TRUE(routine("standardKingAction", 3, "spawnStandardGroup", "spawnStandardGroup")().isNil());
    EXPECT_TRUE(routine("standardKingAction", 2, "attack", "spawnGhoulGroup", "fail")().isNil());
    run(2000);
    EXPECT_EQ(arrivals.size(), before);
}

}  // namespace
}  // namespace stage::testing
