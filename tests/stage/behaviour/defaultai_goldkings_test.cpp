// The gold kings and their pets on the composed stage (no wave director): the rich king's
// wandering, the gold pig king's pets and retreat, the gold turtles' barrier, the skull king's
// paid-for pets and flight, the gold gas king's two sweeps, and routines that lose their king.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/defaultai.h"
#include "stage/enemyfactory.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stagecomposer.h"

namespace stage::kit {
namespace {

class DefaultAiGoldKings : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    StageComposer composer{harness};

    void SetUp() override {
        ComposeOptions options;
        options.seed = 42;
        options.director = false;
        composer.compose(options);
        composer.hand.idle = true;
        // The long runs watch the kings, not her: she must outlive their summons.
        composer.heroine()->v->get("model").table()->set(Key("health"), 1e7);
    }
    void TearDown() override {
        composer.teardown();
        for (auto it = spied.rbegin(); it != spied.rend(); ++it)
            actionfactory::module()->set(Key(it->first), it->second);
    }

    // Runs `seen` before each call of the action `name`, as tables bind it and routines call
    // it; the action library is the process's, so the original goes back at the end.
    void spy(const char* name, std::function<void(const Value&)> seen) {
        const TablePtr actions = actionfactory::module();
        const Value original = actions->get(name);
        spied.emplace_back(name, original);
        actions->set(Key(name), Function::make([seen, original](const Value& p) {
                         seen(p);
                         return original(p);
                     }));
    }
    std::vector<std::pair<std::string, Value>> spied;

    static Value at(double x, double y) {
        return T{{"spawnPosition", T{{"xUnit", x}, {"yUnit", y}}}};
    }
    EnemyFactory& factory() { return *composer.factory(); }
    static TablePtr modelOf(const Value& e) { return e.as<Entity>()->v->get("model").table(); }
    static double number(const Value& e, const char* field) {
        return modelOf(e)->get(field).number();
    }
    static battle::ViewData cell(const Value& e) { return e.as<Entity>()->view()->data(); }
    static std::string motion(const Value& e) { return e.as<Entity>()->view()->nowMotion(); }
    static bool live(const Value& e) {
        auto o = e.as<Entity>();
        return o && o->live();
    }
    static Value sharedModel(const char* name) {
        return stageManager().v->path({"default", "entity", name, "model"});
    }

    // Live enemies whose model name holds `part`.
    std::vector<Value> enemiesNamed(const std::string& part) const {
        std::vector<Value> out;
        for (const auto& e : composer.liveEnemies()) {
            const Value name = e->v->path({"model", "name"});
            if (name.isText() && name.text().find(part) != std::string::npos) out.emplace_back(e);
        }
        return out;
    }

    // An inline routine of a table: step `step`'s entry `label`, or the success branch entry
    // `branch` of that step's condition order.
    static Value routine(const char* key, int step, const char* label,
                         const char* branch = nullptr) {
        Value entry =
            Value(defaultai::tables())[key]["action"]["func"]["params"]["items"][step][label];
        if (branch) entry = entry["func"]["params"]["items"]["success"][branch];
        return entry;
    }

    // Kills through unscored hits past every damage rule, then lets the death play out.
    void kill(const Value& e) {
        const TablePtr m = modelOf(e);
        m->set(Key("defense"), 0);
        m->set(Key("quality"), T{});
        e.as<Entity>()->notify(
            T{{"name", "damage"}, {"value", 1e9}, {"type", T{{"score", false}}}});
        for (int i = 0; i < 300 && live(e); ++i) harness.step();
    }
};

TEST_F(DefaultAiGoldKings, RichKingWandersAndSummonsRabbitsOnAlternateVisitsWithoutAttacking) {
    int kingShots = 0;
    Value king;
    spy("shoot", [&](const Value& p) {
        if (actionfactory::getParam(p["oneself"]) == king) ++kingShots;
    });
    const double t0 = static_cast<double>(harness.now());
    king = factory().spawnRichKing();
    ASSERT_TRUE(live(king));
    std::vector<double> moves;
    std::vector<double> rabbitsAt;
    std::set<const Object*> seen;
    auto last = cell(king);  // its first visit moved it at once
    while (harness.now() - t0 < 4990) {
        harness.step();
        const auto now = cell(king);
        if (now.xUnit != last.xUnit || now.yUnit != last.yUnit) moves.push_back(harness.now() - t0);
        last = now;
        for (const auto& r : enemiesNamed("rabbit"))
            if (seen.insert(r.object().get()).second) rabbitsAt.push_back(harness.now() - t0);
    }
    // Moves at the visits 0, 2000 and 4000 ms; rabbit groups ordered at 1000 and 3000 ms come
    // one interval (200..300 ms) and later after their call, 200..300 ms apart.
    ASSERT_EQ(moves.size(), 2u);
    for (std::size_t i = 0; i < moves.size(); ++i) EXPECT_NEAR(moves[i], 2000.0 * (i + 1), 40);
    int first = 0, second = 0;
    for (double t : rabbitsAt) {
        EXPECT_TRUE((t >= 1200 && t < 3000) || (t >= 3200 && t < 5000)) << t;
        (t < 3000 ? first : second) += 1;
    }
    EXPECT_GE(first, 2);
    EXPECT_LE(first, 5);
    EXPECT_GE(second, 2);
    EXPECT_LE(second, 5);
    EXPECT_EQ(kingShots, 0);
}

TEST_F(DefaultAiGoldKings, GoldPigKingBacksOffUntilItsPetsComeThenClosesInAndLeavesPastColumn55) {
    const Value king = factory().spawnGoldPigKing(at(30, 10));
    ASSERT_TRUE(live(king));
    harness.step();
    // No pet count yet: the first visit backs it off by 5 columns, rows unchanged.
    EXPECT_TRUE(modelOf(king)->get("lSpawndPetCount").isNil());
    EXPECT_DOUBLE_EQ(cell(king).xUnit, 35);
    EXPECT_DOUBLE_EQ(cell(king).yUnit, 10);

    // The spawner runs at the second visit (1000 ms); the pets come 3000 ms later.
    harness.advance(3900);
    EXPECT_TRUE(enemiesNamed("goldpigKingPet").empty());
    harness.advance(200);
    const auto pets = enemiesNamed("goldpigKingPet");
    ASSERT_EQ(pets.size(), 5u);
    std::vector<double> rows;
    for (const auto& p : pets) {
        EXPECT_DOUBLE_EQ(cell(p).xUnit, 45);
        EXPECT_EQ(modelOf(p)->get("feature"), Value("gold"));
        rows.push_back(cell(p).yUnit);
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<double>{3, 7, 11, 15, 19}));
    EXPECT_EQ(modelOf(king)->get("lSpawndPetCount"), Value(5));
    EXPECT_EQ(sharedModel("goldpigKingPet")["initative"], Value(1));

    // More than two live: it walks toward column 20.
    const double before = cell(king).xUnit;
    harness.advance(4000);
    EXPECT_LT(cell(king).xUnit, before);

    // Down to two: the count follows the deaths and the king backs off and destroys itself
    // without score once past column 55.
    for (int i = 0; i < 3; ++i) kill(pets[static_cast<std::size_t>(i)]);
    EXPECT_EQ(modelOf(king)->get("lSpawndPetCount"), Value(2));
    const int kills = composer.counter()->count("kill");
    double furthest = 0;
    for (int i = 0; i < 40 * 60 && live(king); ++i) {
        harness.step();
        if (live(king)) furthest = std::max(furthest, cell(king).xUnit);
    }
    EXPECT_FALSE(live(king));
    EXPECT_GT(furthest, 55);
    EXPECT_EQ(composer.counter()->count("kill"), kills);
}

TEST_F(DefaultAiGoldKings, GoldPigKingSendsABerserkTotemRabbitAtLaterSpawnerRuns) {
    const Value king = factory().spawnGoldPigKing(at(30, 10));
    const Value spawn = routine("goldpigKingAction", 3, "spawn", "spawn");
    ASSERT_TRUE(spawn.isFunction());
    actionfactory::actionStop(T{{"target", king}});
    EXPECT_EQ(spawn(T{}), Value(true));  // the pets, later
    EXPECT_TRUE(enemiesNamed("rabbit").empty());
    EXPECT_EQ(spawn(T{}), Value(true));
    const auto rabbits = enemiesNamed("rabbit");
    ASSERT_EQ(rabbits.size(), 1u);
    EXPECT_NE(modelOf(rabbits[0])->get("name").text().find("elite"), std::string::npos);
    EXPECT_EQ(modelOf(rabbits[0])->path({"indemnity", "items"}), Value("berserktotem"));
    harness.advance(3100);
    EXPECT_EQ(enemiesNamed("goldpigKingPet").size(), 5u);  // made once, whatever the runs
}

TEST_F(DefaultAiGoldKings, GoldPetRaisesItsBarrierAtItsFirstVisitAndEveryTenSeconds) {
    std::vector<double> barriers;
    const double t0 = static_cast<double>(harness.now());
    spy("view", [&](const Value& p) {
        if (actionfactory::getParam(p["resource"])["motion"] == Value("barrierfront"))
            barriers.push_back(harness.now() - t0);
    });
    const Value pet = factory().spawnTurtle(
        T{{"entity", stageManager().v->path({"default", "entity", "goldpigKingPet"})},
          {"action", stageManager().v->path({"default", "ai", "goldpigKingPetAction"})},
          {"spawnPosition", T{{"xUnit", 40}, {"yUnit", 10}}}});
    ASSERT_TRUE(live(pet));
    harness.step();
    EXPECT_DOUBLE_EQ(number(pet, "defense"), 110);
    harness.advance(4800);
    EXPECT_DOUBLE_EQ(number(pet, "defense"), 110);
    harness.advance(400);
    EXPECT_DOUBLE_EQ(number(pet, "defense"), 10);
    harness.advance(6500);
    ASSERT_EQ(barriers.size(), 2u);
    EXPECT_DOUBLE_EQ(barriers[0], 0);
    EXPECT_GE(barriers[1], 10000);
    EXPECT_LE(barriers[1], 11100);
    EXPECT_DOUBLE_EQ(number(pet, "defense"), 110);
}

TEST_F(DefaultAiGoldKings, SkullKingPaysForEachPetAndLeavesTheDrawnSlotOut) {
    const Value king = factory().spawnSkullKing();
    ASSERT_TRUE(live(king));
    actionfactory::actionStop(T{{"target", king}});
    const double max = number(king, "maxHealth");
    const auto home = cell(king);
    const Value spawn = routine("skullKingAction", 4, "spawn", "spawn");
    foundation::scriptRandom({3});
    EXPECT_EQ(spawn(T{}), Value(true));
    EXPECT_NEAR(number(king, "health"), max - 4 * max * 0.012, 1e-6);
    EXPECT_EQ(motion(king), "attack");

    auto pets = enemiesNamed("skull");
    pets.erase(std::remove(pets.begin(), pets.end(), king), pets.end());
    ASSERT_EQ(pets.size(), 4u);
    const Value skull = sharedModel("skull");
    EXPECT_EQ(skull["initative"], Value(-2));
    EXPECT_GE(skull["moveDistance"].number(), 5);
    EXPECT_LE(skull["moveDistance"].number(), 10);
    const double duration = skull["actionDuration"].number();
    EXPECT_GE(duration, 250);
    EXPECT_LE(duration, 500);

    // One pet dies before its line-up, one during it; the others line up and go on.
    harness.advance(1000);
    kill(pets[0]);
    harness.advance(1200);
    std::vector<double> rows;
    for (std::size_t i = 1; i < pets.size(); ++i) {
        EXPECT_FALSE(actionfactory::checkIsAction(pets[i]));
        EXPECT_NEAR(cell(pets[i]).xUnit, home.xUnit + foundation::unitX(1), 1e-9);
        rows.push_back(std::round(cell(pets[i]).yUnit * 10) / 10);
    }
    std::sort(rows.begin(), rows.end());
    // Rows 2, 6.5, 15.5 and 20 less the first pet's: slot 3 (row 11) was left out.
    std::vector<double> all{2, 6.5, 15.5, 20};
    EXPECT_TRUE(std::includes(all.begin(), all.end(), rows.begin(), rows.end()));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 11.0), 0);
    kill(pets[1]);
    harness.advance(1000);
    EXPECT_FALSE(live(pets[0]));
    EXPECT_FALSE(live(pets[1]));
    for (std::size_t i = 2; i < pets.size(); ++i) {
        EXPECT_TRUE(actionfactory::checkIsAction(pets[i]));
        EXPECT_DOUBLE_EQ(number(pets[i], "moveDistance"), 10);
        EXPECT_GE(number(pets[i], "actionDuration"), 250);  // the pet keeps its own pace
    }
    EXPECT_EQ(skull["actionDuration"], Value(200));
}

TEST_F(DefaultAiGoldKings, SkullKingStopsSummoningAtOnePercentOfItsHealth) {
    struct Case {
        double health;
        std::size_t pets;
    };
    // 1.2 % (36) a pet against a floor of 1 % (30): tested before each pet.
    for (const Case c : {Case{30, 0}, Case{45, 1}, Case{66, 1}, Case{101, 2}, Case{3000, 4}}) {
        SCOPED_TRACE(c.health);
        const Value king = factory().spawnSkullKing();
        ASSERT_TRUE(live(king));
        actionfactory::actionStop(T{{"target", king}});
        modelOf(king)->set(Key("health"), c.health);
        foundation::scriptRandom({5});
        EXPECT_EQ(routine("skullKingAction", 4, "spawn", "spawn")(T{}), Value(true));
        EXPECT_EQ(motion(king), "attack");
        auto skulls = enemiesNamed("skull");
        EXPECT_EQ(skulls.size() - 1, c.pets);
        for (const auto& s : skulls) actionfactory::remove(T{{"target", s}});
        stageManager().v->path({"entity", "boss"}).table()->set(Key("skullKing"), Value());
        harness.step();
    }
}

TEST_F(DefaultAiGoldKings, SkullKingAndItsPetsCircleOnTheirEllipses) {
    // How far a cell lies from an ellipse's centre, in its half-axes (1 on the ellipse).
    auto radius = [](const battle::ViewData& c, double cx, double cy, double rx, double ry) {
        return std::hypot((c.xUnit - cx) / rx, (c.yUnit - cy) / ry);
    };
    const Value king = factory().spawnSkullKing();
    ASSERT_TRUE(live(king));
    // Its first visit was its first orbit step: about column 33, row 10, by 3 and 10.
    EXPECT_NEAR(radius(cell(king), 33, 10, 3, 10), 1, 1e-9);
    actionfactory::actionStop(T{{"target", king}});
    const auto front = actionfactory::support::frontPoint(*king.as<Entity>()->view());
    routine("skullKingAction", 4, "spawn", "spawn")(T{});
    auto pets = enemiesNamed("skull");
    pets.erase(std::remove(pets.begin(), pets.end(), king), pets.end());
    ASSERT_EQ(pets.size(), 4u);
    // Each pet's first step: about 10 columns right of the king's front point and 8 rows
    // above it, by 10 and 8.
    for (const auto& p : pets)
        EXPECT_NEAR(radius(cell(p), front.x + 10, front.y + 8, 10, 8), 1, 1e-9);
}

TEST_F(DefaultAiGoldKings, SkullKingNearDeathFliesOffLeftAndDestroysItselfWithoutScore) {
    const Value king = factory().spawnSkullKing();
    ASSERT_TRUE(live(king));
    modelOf(king)->set(Key("health"), number(king, "maxHealth") / 100);
    const int kills = composer.counter()->count("kill");
    double left = 1e9;
    for (int i = 0; i < 20 * 60 && live(king); ++i) {
        harness.step();
        if (live(king)) left = std::min(left, cell(king).xUnit);
    }
    EXPECT_FALSE(live(king));
    EXPECT_LE(left, -20);
    EXPECT_GT(left, -40);
    EXPECT_EQ(composer.counter()->count("kill"), kills);
    EXPECT_TRUE(enemiesNamed("skull").empty());  // no pets on the way
}

TEST_F(DefaultAiGoldKings, GoldGasKingSweepsGoldOnlyWhileGoldAndMushroomsOnlyWhileElite) {
    Value king;
    std::vector<std::pair<std::string, std::string>> sweeps;  // impact, king's feature
    spy("shoot", [&](const Value& p) {
        if (!live(king) || actionfactory::getParam(p["oneself"]) != king) return;
        const Value name = actionfactory::getParam(p["bullet"])["impact"]["model"]["name"];
        if (name.isText() && name.text().rfind("change", 0) == 0)
            sweeps.emplace_back(name.text(), modelOf(king)->get("feature").text());
    });
    king = factory().spawnGoldGasKing();
    ASSERT_TRUE(live(king));
    harness.advance(30000);
    int gold = 0, mushroom = 0;
    for (const auto& [impact, featureThen] : sweeps) {
        if (impact == "changeFeatureGoldImpact") {
            ++gold;
            EXPECT_EQ(featureThen, "gold");
        } else {
            ++mushroom;
            EXPECT_EQ(impact, "changeMushroomImpact");
            EXPECT_EQ(featureThen, "elite");
        }
    }
    EXPECT_GT(gold, 0);
    EXPECT_GT(mushroom, 0);
}

TEST_F(DefaultAiGoldKings, RoutinesDoNothingWithoutTheirKingOrTheFactory) {
    struct Case {
        const char* key;
        int step;
        const char* label;
        const char* branch;
        bool needsKing;
    };
    const Case cases[] = {
        {"richKingAction", 2, "spawnRabbitGroup", nullptr, false},
        {"goldpigKingAction", 3, "spawn", "spawn", true},
        {"goldpigKingAction", 4, "attack", "doShoot", true},
        {"skullKingAction", 4, "spawn", "spawn", true},
        {"goldGasKingAction", 3, "attack", "doShoot", true},
        {"goldGasKingAction", 4, "skillSpawnEnemy", "spawnEnemyGroup", true},
    };
    const TablePtr enemy = stageManager().v->path({"entity", "enemy"}).table();
    const Value made = enemy->get("factory");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.label);
        const Value r = routine(c.key, c.step, c.label, c.branch);
        ASSERT_TRUE(r.isFunction());
        if (c.needsKing) {
            EXPECT_TRUE(r(T{}).isNil());  // the slots are empty
        }
        enemy->set(Key("factory"), Value());
        EXPECT_TRUE(r(T{}).isNil());
        enemy->set(Key("factory"), made);
    }
    harness.advance(5000);
    EXPECT_TRUE(composer.liveEnemies().empty());
}

}  // namespace
}  // namespace stage::kit
