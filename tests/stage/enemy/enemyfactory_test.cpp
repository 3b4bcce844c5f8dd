// The factory's set-up by game mode, its spawn cells, initiative, health and gold-boss money,
// and the enemy entities with their own delegate.
#include "enemyfixture.h"

namespace stage {
namespace {

using testing::EnemyStageTest;

// The first group works through the factory: a test stores a stage code, calls recreate so that
// the set-up follows it, then reads values or spawns an enemy. Random results are sampled many
// times or fixed by a scripted roll. The second group builds entities and delegates directly, to
// check scaling, default stats, skills and the way events pass from followers to the common
// delegate.
class EnemyFactory : public EnemyStageTest {};

TEST_F(EnemyFactory, ModesSetDifficultyAndWaveStrength) {
    struct Row {
        const char* code;
        int d;
        double difficult, at10, at11, at20;
    };
    // The difficulty is 16 to the power of the index less one: 1, 16, 256. Strength starts after
    // wave 10 and adds 10 a wave, or 5 with index 3, so wave 20 gives 100 or 50.
    const Row rows[] = {{"STAGE_ZOMBIEHILL_01", 1, 1, 0, 10, 100},  {"STAGE_ZOMBIEHILL_02", 2, 16, 0, 10, 100},
                        {"STAGE_ZOMBIEHILL_03", 3, 256, 0, 5, 50},  {"STAGE_ZOMBIEHILL_04", 1, 1, 0, 10, 100},
                        {"STAGE_ZOMBIEHILL_05", 1, 1, 0, 10, 100},  {"STAGE_ZOMBIEHILL_06", 1, 1, 0, 10, 100},
                        {"NO_SUCH_STAGE", 1, 1, 0, 10, 100}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        mode(r.code);
        recreate();
        EXPECT_EQ(factory->value("gameModeDifficultIndex"), Value(r.d));
        EXPECT_EQ(factory->value("gameModeDifficult"), Value(r.difficult));
        for (auto [wave, strength] : {std::pair{10.0, r.at10}, {11.0, r.at11}, {20.0, r.at20}}) {
            factory->setWaveCount(wave);
            EXPECT_EQ(factory->value("waveEnemyStrongPercent"), Value(strength)) << wave;
        }
    }
    // A code naming no mode plays as the first: its rows, index 1 and "_01" codes.
    EXPECT_EQ(factory->value("gameMode"), Value("underworld"));
    // These values belong to the unknown code, the last row the loop set up.
    EXPECT_EQ(factory->value("switch")["drawRect"], Value(false));
    EXPECT_EQ(factory->value("enemy")["ghoul"]["countMax"], Value(4));
    EXPECT_EQ(factory->value("enemy")["skull"]["countMax"], Value(3));
    EXPECT_EQ(stageManager().v->path({"entity", "boss", "isVisible"}), Value(false));
    // The same object as the heroine, not a copy of her.
    EXPECT_EQ(factory->value("player").object(), heroine);

    // Without params nothing changes.
    EXPECT_TRUE(factory->create(Value()).isNil());
    EXPECT_EQ(factory->value("gameMode"), Value("underworld"));
    factory->remove();
    EXPECT_FALSE(factory->live());
    // Still answers with a table after the removal.
    EXPECT_TRUE(factory->getIndemnity(Value("gold")).isTable());
}

TEST_F(EnemyFactory, WeaponLevelFromTheStore) {
    // A missing or non-numeric entry falls back to level 1; a number stored as text is converted.
    for (auto [stored, level] : {std::pair<nlohmann::json, double>{nullptr, 1}, {"abc", 1}, {"12", 12}}) {
        foundation::TempPreference.set("shop", "PROP_VAROZ_LV", stored);
        recreate();
        EXPECT_EQ(factory->value("nWeaponLevel"), Value(level));
    }
}

TEST_F(EnemyFactory, HealthGrowsWithDifficultyAndWave) {
    mode("STAGE_ZOMBIEHILL_02");
    recreate();
    // Wave 15 adds 5 x 10 = 50 percent: 100 x 16 x 1.5 = 2400. It is set before the spawn because
    // the enemy gets its health there.
    factory->setWaveCount(15);
    const Value e = factory->spawnStandard(T{{"spawnPosition", T{{"xUnit", 30}, {"yUnit", 10}}},
                                             {"feature", L{"normal"}}});
    ASSERT_TRUE(entity(e));
    EXPECT_EQ(modelOf(e)->get("health"), Value(2400));
    EXPECT_EQ(modelOf(e)->get("maxHealth"), Value(2400));
}

TEST_F(EnemyFactory, CellsAndInitiativeWithABossOnTheField) {
    for (int i = 0; i < 200; ++i) {
        const Value at = factory->getCommonSpawnPosition();
        ASSERT_EQ(at["xUnit"], Value(45));
        ASSERT_TRUE(at["yUnit"].number() >= 1 && at["yUnit"].number() <= 20);
    }
    // The heroine fills the boss's place; from here on the rows are just the two ends, 1 and 20.
    stageManager().v->path({"entity", "boss"}).table()->set(Key("entity"), heroine);
    auto probe = testing::TestEntity::create();
    probe->v->set(Key("model"), T{});
    for (int i = 0; i < 200; ++i) {
        const Value at = factory->getCommonSpawnPosition();
        ASSERT_EQ(at["xUnit"], Value(45));
        ASSERT_TRUE(at["yUnit"] == Value(1) || at["yUnit"] == Value(20)) << identityText(at["yUnit"]);
        // Put back to 7 each round, since the call replaces it with a draw from 2 to 5.
        probe->v->path({"model"}).table()->set(Key("initative"), 7);
        factory->setCommonEnemyInitative(Value(probe));
        const double n = probe->v->path({"model", "initative"}).number();
        ASSERT_TRUE(n >= 2 && n <= 5) << n;
    }
    for (double kept : {1.0, -2.0}) {
        probe->v->path({"model"}).table()->set(Key("initative"), kept);
        factory->setCommonEnemyInitative(Value(probe));
        EXPECT_EQ(probe->v->path({"model", "initative"}), Value(kept));
    }
}

TEST_F(EnemyFactory, GoldBossMoneyByModeIndex) {
    struct Row {
        const char* code;
        std::int64_t roll;
        double money;
    };
    // In stage 01 the rolls 1 and 60 give 2, 61 and 80 give 20, and 81 gives 100, so the rows sit
    // on both sides of each limit. Other stages move the limits: 41 gives 20 in stage 02 but 100
    // in stage 04.
    const Row rows[] = {{"STAGE_ZOMBIEHILL_01", 1, 2},   {"STAGE_ZOMBIEHILL_01", 60, 2},
                        {"STAGE_ZOMBIEHILL_01", 61, 20}, {"STAGE_ZOMBIEHILL_01", 80, 20},
                        {"STAGE_ZOMBIEHILL_01", 81, 100}, {"STAGE_ZOMBIEHILL_02", 41, 20},
                        {"STAGE_ZOMBIEHILL_03", 61, 100}, {"STAGE_ZOMBIEHILL_04", 41, 100},
                        {"STAGE_ZOMBIEHILL_05", 21, 20},  {"STAGE_ZOMBIEHILL_06", 41, 100}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.code) + " roll " + std::to_string(r.roll));
        mode(r.code);
        recreate();
        // The item is there to show that the money replaces the whole drop.
        const Value boss = factory->spawnStandard(T{{"spawnPosition", T{{"xUnit", 30}, {"yUnit", 10}}},
                                                    {"indemnity", T{{"items", "barrier"}}}});
        // Scripted after the spawn, so draws made by the spawn cannot use it up.
        foundation::scriptRandom({r.roll});
        factory->doCommonGoldBossMoney(boss);
        const Value drop = modelOf(boss)->get("indemnity");
        EXPECT_EQ(drop["money"], Value(r.money));
        EXPECT_TRUE(drop["items"].isNil());
        entity(boss)->remove();
    }
    // The payment flies a coin and pays on its arrival.
    harness.advance(600);
    // One payment per row: no time passes in the loop, so the ten coins are still due here, though
    // their bosses are gone.
    EXPECT_EQ(counter->count("gold"), 10);
}

class EntityEnemy : public EnemyStageTest {};

TEST_F(EntityEnemy, ScaledByInitiativeAndPlacedOffTheRightEdge) {
    // Initiative 10 scales the view by 1.15, and the cell size follows: 4 x 1.15 = 4.6.
    const Value e = entityenemy::createEntity(
        T{{"manager", enemies},
          {"model", T{{"name", "probe"}, {"initative", 10}, {"health", 5}, {"maxHealth", 5}}},
          {"view", zombieView(4)}});
    auto view = entity(e)->view();
    EXPECT_DOUBLE_EQ(view->sprite()->xScale, 1.15);
    EXPECT_DOUBLE_EQ(view->sprite()->yScale, 1.15);
    EXPECT_DOUBLE_EQ(view->data().xSize, 4 * 1.15);
    EXPECT_DOUBLE_EQ(view->data().ySize, 4 * 1.15);
    EXPECT_EQ(view->data().xUnit, 60);
    EXPECT_TRUE(view->data().yUnit >= 3 && view->data().yUnit <= 21);
    EXPECT_EQ(view->nowMotion(), "move");

    // Without a model the stat fields stand in; no health gives 1 of 1.
    const Value bare = entityenemy::createEntity(T{{"resource", "resource/sprite/entity_test"}, {"posSpawnX", 20}});
    EXPECT_EQ(modelOf(bare)->get("health"), Value(1));
    EXPECT_EQ(modelOf(bare)->get("maxHealth"), Value(1));
    // posSpawnX takes the place of the column 60 used above.
    EXPECT_EQ(entity(bare)->view()->data().xUnit, 20);
    EXPECT_TRUE(entityenemy::createDelegate(Value()).isNil());

    entity(e)->v->get("addSkill")(T{{"model", T{{"name", "bite"}}}});
    EXPECT_TRUE(entity(e)->v->path({"control", "impact", "bite"}).isTable());
    entityenemy::addSkill(e, Value());  // nothing for no impact
}

TEST_F(EntityEnemy, FollowersHearEverythingTheCommonDelegateOnlyEnds) {
    testing::Recorder common;
    // The new delegate wraps the common one: followers hear an event first, and a true answer
    // keeps it from going on.
    const Value d = entityenemy::createDelegate(T{{"delegate", common.delegate()}});
    std::vector<std::string> heard;
    bool swallow = false;
    d["eventListener"].table()->set(Key("follower"), Function::make([&](const Value& e) -> Value {
                                        heard.push_back(e["phase"].isText() ? e["phase"].text() : e["name"].text());
                                        return swallow ? Value(true) : Value();
                                    }));
    for (const char* phase : {"began", "next", "ended"})
        d["notify"](T{{"name", "sprite"}, {"phase", phase}});
    EXPECT_EQ(heard, (std::vector<std::string>{"began", "next", "ended"}));
    // One in total and one ended, so began and next did not get through.
    EXPECT_EQ(common.count("sprite"), 1);
    EXPECT_EQ(common.count("sprite", "ended"), 1);

    swallow = true;
    EXPECT_EQ(d["notify"](T{{"name", "damage"}}), Value(true));
    EXPECT_EQ(common.count("damage"), 0);
    // A follower leaving during the delivery is skipped by it.
    swallow = false;
    // Registered second, yet it must run before follower for that one to miss the event; it
    // returns nil, so the common delegate still hears the death.
    d["eventListener"].table()->set(Key("a"), Function::make([&](const Value&) -> Value {
                                        d["eventListener"].table()->set(Key("follower"), Value());
                                        return {};
                                    }));
    heard.clear();
    d["notify"](T{{"name", "death"}});
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(common.count("death"), 1);
}

}  // namespace
}  // namespace stage
