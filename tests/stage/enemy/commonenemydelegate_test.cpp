// The delegate all enemies share: kill score and codes, hits, drops with coins, and the
// sweeps over all enemies.
#include "enemyfixture.h"
#include "stage/commonenemydelegate.h"
#include "stage/targeteffectview.h"
#include "stage/impact.h"

namespace stage {
namespace {

using testing::EnemyStageTest;

// Apart from two tables of plain inputs, the tests put real enemies on the composed stage, strike
// or sweep them, and read the results from the score counter, the enemy groups and the drawn
// nodes. A kill starts as a damage event; once the death is reported, points and drop follow. Time
// moves just when the harness steps, so the figures given to advance decide what has ended.
class CommonEnemyDelegate : public EnemyStageTest {
  protected:
    Value standardAt(double x, double y, Value drop = T{}) {
        return factory->spawnStandard(T{{"spawnPosition", T{{"xUnit", x}, {"yUnit", y}}},
                                        {"feature", L{"normal"}},
                                        {"indemnity", drop}});
    }
};

TEST_F(CommonEnemyDelegate, KillPointsByColumnModeAndWeaponLevel) {
    struct Row {
        int d;
        double level, maxHealth, column, points;
    };
    // With index 1 at column 12 the points fall from 100 to 70 to 25 as the level goes 1, 10, 18,
    // while index 3 pays 300 at levels 10 and 20. The last two rows differ just in column.
    const Row rows[] = {{1, 1, 100, 12, 100}, {1, 10, 100, 12, 70}, {1, 18, 100, 12, 25},
                        {2, 20, 1600, 40, 88}, {3, 20, 2700, 12, 300}, {3, 10, 2700, 12, 300},
                        {1, 1, 300, -3, 300},   {1, 1, 300, 47, 100}};
    for (const auto& r : rows)
        EXPECT_EQ(commonenemydelegate::killPoints(r.column, r.maxHealth, r.d, r.level), r.points)
            << r.d << " " << r.level << " " << r.column;
}

TEST_F(CommonEnemyDelegate, AScoredKillReportsCodeThenPointsAndCountsTheDeath) {
    testing::Recorder listened;
    const Value e = standardAt(12, 10);
    const auto key = modelOf(e)->get("index");
    ASSERT_TRUE(group()->has(*Key::from(key)));
    kill(e);
    EXPECT_FALSE(group()->has(*Key::from(key)));
    // The blow from kill carries a false score flag, so no hit is listed, yet the death counts.
    // Comparing the whole list also fixes the order.
    EXPECT_EQ(counter->calls, (std::vector<std::string>{"kill", "score"}));
    EXPECT_EQ(counter->codes.at(0), Value("MST_ZOMBIE_01N"));
    EXPECT_EQ(counter->scores.at(0), 100);
    EXPECT_EQ(deathGroup()->get("standard_normal"), Value(1));
    // The floating points: "x3" over the number, rising 25 points as they fade.
    auto* label = shownText("x3");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(shownText("100"), nullptr);
    harness.advance(500);
    ASSERT_NE(label->parent(), nullptr);
    // Half of the 25 points, with y growing downward. The next 600 ms bring the total to 1100,
    // past the end of the fade.
    EXPECT_NEAR(label->parent()->y, -12.5, 1.5);
    harness.advance(600);
    EXPECT_EQ(shownText("x3"), nullptr);
}

TEST_F(CommonEnemyDelegate, EnemyCodes) {
    struct Row {
        const char* name;
        const char* code;
        Value expected;
    };
    // The last number follows the stage code, the letter the name: N when plain, S for elite, R
    // for gold, which wins over elite. The two kings at the end give nil.
    const Row rows[] = {{"standard_elite", "STAGE_ZOMBIEHILL_02", "MST_ZOMBIE_02S"},
                        {"turtle", "STAGE_ZOMBIEHILL_03", "MST_PIGZOM_03N"},
                        {"standard_elite_gold", "STAGE_ZOMBIEHILL_01", "MST_ZOMBIE_01R"},
                        {"skull_elite", "STAGE_ZOMBIEHILL_01", "MST_SKULL_01S"},
                        {"mushroom_normal", "STAGE_ZOMBIEHILL_04", "MST_MUSHROOM_04N"},
                        {"bullrabbitKing", "STAGE_ZOMBIEHILL_01", "MST_RABBIT_01N"},
                        {"groundKing", "STAGE_ZOMBIEHILL_02", Value()},
                        {"richKing", "STAGE_ZOMBIEHILL_03", Value()}};
    auto probe = testing::TestEntity::create();
    for (const auto& r : rows) {
        // Only the store changes, with no recreate, so the code must follow the stored stage at
        // the moment of the call.
        mode(r.code);
        probe->v->set(Key("model"), T{{"name", r.name}});
        EXPECT_EQ(factory->updateEnemyCode(Value(probe)), r.expected) << r.name;
    }
    EXPECT_TRUE(factory->updateEnemyCode(Value()).isNil());
}

TEST_F(CommonEnemyDelegate, UnscoredDamageRunsItsEffectsButCountsNoHit) {
    const Value e = standardAt(30, 10);
    auto shot = Impact::create(T{{"impact", impactTemplate(30, 10, L{}, T{{"score", false}, {1, "knockback"}})}});
    const double before = entity(e)->view()->data().xUnit;
    entity(e)->notify(T{{"name", "damage"}, {"value", 1}, {"impact", shot}});
    EXPECT_EQ(counter->count("hit"), 0);
    harness.advance(400);
    EXPECT_GT(entity(e)->view()->data().xUnit, before);  // pushed back all the same
    // Without impact or type the hit counts; the next event carries the flag in its own type, and
    // the count stays at 1.
    entity(e)->notify(T{{"name", "damage"}, {"value", 1}});
    EXPECT_EQ(counter->count("hit"), 1);
    entity(e)->notify(T{{"name", "damage"}, {"value", 1}, {"type", T{{"score", false}}}});
    EXPECT_EQ(counter->count("hit"), 1);
    shot->remove();
}

TEST_F(CommonEnemyDelegate, SweepsReachEachLiveEnemyOnceWithHoles) {
    std::vector<Value> all;
    for (int i = 0; i < 5; ++i) all.push_back(standardAt(20 + i, 5 + i, T{{"money", 2}}));
    // Holes at the front and in the middle.
    enemies->erase(1);
    // Keys start at 1, so all[0] and all[2] are gone from the list; a walk ending at the first
    // hole would reach none.
    enemies->erase(3);
    int reached = 0;
    factory->doActionEnemyAll(Function::make([&](const Value&) -> Value {
        ++reached;
        return {};
    }));
    EXPECT_EQ(reached, 3);
    factory->doStopEnemyAll();
    EXPECT_EQ(modelOf(all[1])->path({"quality", "Play"}), Value(0));
    EXPECT_TRUE(modelOf(all[0])->path({"quality", "Play"}).isNil());
    factory->doPlayEnemyAll();
    EXPECT_TRUE(modelOf(all[1])->path({"quality", "Play"}).isNil());

    // Without "player" the kills give no drop, points or floating text.
    factory->doDamageEnemyAll();
    harness.advance(700);
    EXPECT_EQ(counter->calls, std::vector<std::string>{});
    EXPECT_EQ(shownText("x3"), nullptr);
    EXPECT_EQ(modelOf(all[0])->path({"quality", "extra"}), Value());
    // The two left out of the list still stand; the self-destruct reaches them through the
    // group, whose entries go one by one during the walk.
    EXPECT_EQ(group()->size(), 2u);
    factory->doKillEnemyAll();
    harness.advance(700);
    EXPECT_EQ(group()->size(), 0u);
    EXPECT_EQ(counter->calls, std::vector<std::string>{});
}

TEST_F(CommonEnemyDelegate, PlayerSweepKillsCount) {
    standardAt(12, 10);
    standardAt(13, 12);
    // The second argument makes these deaths count; the same sweep without it left the counter
    // empty.
    factory->doDamageEnemyAll(Value(), Value("player"));
    harness.advance(700);
    EXPECT_EQ(counter->count("kill"), 2);
}

TEST_F(CommonEnemyDelegate, CoinsFlyToTheCornerAndPayOnArrival) {
    for (auto [money, kind] : {std::pair{100.0, "gold"}, {20.0, "silver"}, {2.0, "bronze"}}) {
        SCOPED_TRACE(kind);
        counter->golds.clear();
        counter->goldAt.clear();
        const Value e = standardAt(20, 10, T{{"money", money}});
        kill(e);
        // kill returns on the frame that reports the death, so the 500 ms flight is measured from
        // here; 34 ms allow for whole frames.
        const double dead = platform::Runtime::current().frameTime();
        // The coin plays its kind at once.
        EXPECT_EQ(shownSequence(kind), 1);
        harness.advance(600);
        ASSERT_EQ(counter->golds.size(), 1u);
        EXPECT_EQ(counter->golds[0], money);
        EXPECT_NEAR(counter->goldAt[0] - dead, 500, 34);
        deathGroup()->clear();
    }
}

TEST_F(CommonEnemyDelegate, AnItemDropAppliesWhenItsTitleGoes) {
    const TablePtr hero = heroine->v->get("model").table();
    hero->set(Key("health"), 1);
    const Value e = standardAt(20, 10, T{{"items", "hppotion"}});
    kill(e);
    // The title hangs on the dead enemy, whose table is read just while the entity lives;
    // otherwise the value is nil and the test stops below.
    const Value title = entity(e)->live() ? entity(e)->v->path({"control", "indemnity"}) : Value();
    auto pair = title.as<EffectViewPair>();
    ASSERT_TRUE(pair);
    auto ui = displayAs<platform::Group>(display["ui"]);
    EXPECT_EQ(pair->front()->sprite()->parent(), ui.get());
    EXPECT_EQ(pair->front()->sprite()->sequence(), "hppotionfront");
    EXPECT_EQ(hero->get("health"), Value(1));
    // The title's first end, then a second.
    int frames = 0;
    while (pair->front()->sprite()->frame() < pair->front()->sprite()->numFrames() && frames++ < 100) harness.step();
    // Counted from the title's last frame: at 900 ms the health is still 1, by 1200 ms the item is
    // applied and the pair gone.
    harness.advance(900);
    EXPECT_EQ(hero->get("health"), Value(1));
    harness.advance(300);
    EXPECT_GT(hero->get("health").number(), 1);
    EXPECT_FALSE(pair->live());
}

TEST_F(CommonEnemyDelegate, NoGoldOnceTheStageWasRemoved) {
    const Value e = standardAt(20, 10, T{{"money", 20}});
    // A coin flies for 500 ms, so 300 ms after the death it is still in the air when the stage
    // goes.
    kill(e, 300);
    stageManager().remove();
    harness.advance(1000);
    EXPECT_EQ(counter->count("gold"), 0);
}

}  // namespace
}  // namespace stage
