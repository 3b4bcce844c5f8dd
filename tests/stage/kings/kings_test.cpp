/*
 * Checks the rules of the king spawners: where a king appears, which boss slot it takes, when a
 * spawn is refused, and what its death reports and leaves behind. A table of cases drives eight
 * spawners through the same steps, and the ground king, which has slots and a delay of its own, is
 * tested apart. The death listener tells the outcomes apart: a call without an event means a
 * refusal, a call with one means a death, and no call means that the king could not be built.
 * Timed rules are checked shortly before or after their tick by advancing the harness.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/addedlocation.h"
#include "stage/customprogressline.h"
#include "stage/kings/kingfixture.h"

using namespace stage;
using namespace stage::testing;
using foundation::scriptRandom;

namespace {

using Spawner = Value (EnemyFactory::*)(const Value&);

// One spawner and what its king should do by default. The expectations after `deathSound` describe
// the state a second after the king has left the enemy group.
struct KingCase {
    const char* name;
    Spawner spawn;
    const char* slot;
    double x, y;  // default cell (y < 0: the heroine's row)
    const char* deathSound;  // null: none
    bool killsAll;           // the ordinary enemy dies with the king
    // Whether the boss slot is nil after the death; if not, it still holds a value.
    bool slotEmptied;
    bool scored;  // the common delegate reports its kill
};

// The sobuk and gold pig kings name the same slot, "goldpigKing". The rows run one after another
// on one stage, so slots that are not emptied carry over to later rows.
const KingCase kCases[] = {
    {"standard", &EnemyFactory::spawnStandardKing, "standardKing", 40, -1, "standard_dead.wav", false, false, true},
    {"gas", &EnemyFactory::spawnGasKing, "gasKing", 40, 10, "mushroom_dead.wav", false, false, true},
    {"goldGas", &EnemyFactory::spawnGoldGasKing, "goldGasKing", 40, 10, "mushroom_dead.wav", true, false, true},
    {"skull", &EnemyFactory::spawnSkullKing, "skullKing", 35, 10, nullptr, true, false, false},
    {"sobuk", &EnemyFactory::spawnSobukKing, "goldpigKing", 40, 10, "turtle_dead.wav", true, false, true},
    {"goldPig", &EnemyFactory::spawnGoldPigKing, "goldpigKing", 40, 10, "turtle_dead.wav", true, false, true},
    {"bullRabbit", &EnemyFactory::spawnBullRabbitKing, "bullrabbitKing", 35, 15, "rabbit_dead.wav", true, true, false},
    {"rich", &EnemyFactory::spawnRichKing, "richKing", 45, 15, "rabbit_dead.wav", true, true, true},
};

class KingSpawnerTest : public KingStageTest {
  protected:
    // The death listener's calls: how many, and whether each had an event.
    std::vector<bool> deaths;
    // Stores true for a call with an event and false for one without, so one vector shows the
    // number, kind and order of the calls.
    Value listener() {
        return Function::make([this](const Value& e) -> Value {
            deaths.push_back(!e.isNil());
            return {};
        });
    }
};

}  // namespace

TEST_F(KingSpawnerTest, EverySpawnerRefusesWhileAStageBossIsUp) {
    boss()->set(Key("entity"), heroine);  // any registered boss
    for (const auto& c : kCases) {
        deaths.clear();
        EXPECT_TRUE(((*factory).*c.spawn)(T{{"deathListener", listener()}}).isNil()) << c.name;
        // The braces make a vector with one element, false: exactly one call, without an event. An
        // empty vector would mean that the listener was not told.
        EXPECT_EQ(deaths, std::vector<bool>{false}) << c.name;
    }
    deaths.clear();
    EXPECT_TRUE(factory->spawnGroundKing(T{{"deathListener", listener()}}).isNil());
    EXPECT_EQ(deaths, std::vector<bool>{false});
    EXPECT_EQ(liveEnemies(), 0);
}

TEST_F(KingSpawnerTest, KingsTakeTheirCellsAndSlotsAndDieAsTheirRowSays) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        deaths.clear();
        // Sounds, counts and deaths are cleared for each row, so what is found below belongs to
        // this king.
        composer.sounds.clear();
        counter->calls.clear();
        const Value king = ((*factory).*c.spawn)(T{{"deathListener", listener()}});
        ASSERT_TRUE(king.truthy());
        EXPECT_EQ(boss()->get(c.slot), king);
        const auto& data = entity(king)->view()->data();
        EXPECT_EQ(data.xUnit, c.x);
        EXPECT_EQ(data.yUnit, c.y < 0 ? heroine->view()->data().yUnit : c.y);
        EXPECT_GT(modelOf(king)->get("health").number(), 0);
        // A bystander that shows whether the king's death kills the ordinary enemies as well.
        const Value plain = spawnStandardAt(20, 5);
        modelOf(plain)->set(Key("defense"), 0);  // "kill all" is lethal to it
        slay(king);
        // slay() returns once the king is out of the group; the extra second lets the bystander's
        // own death finish.
        harness.advance(1000);
        EXPECT_EQ(deaths, std::vector<bool>{true});
        EXPECT_EQ(played(c.deathSound ? c.deathSound : "none"), c.deathSound ? 1 : 0);
        // Both conditions must hold for a survivor, and at least one must fail for a victim. A row
        // that spares the bystander is thus checked as strictly as one that kills it.
        EXPECT_EQ(entity(plain)->live() && group()->has(*Key::from(modelOf(plain)->get("index"))), !c.killsAll);
        EXPECT_EQ(boss()->get(c.slot).isNil(), c.slotEmptied);
        // For the skull and bull rabbit kings this must be 0 although the bystander dies as well,
        // so neither death may reach the delegate as a kill.
        EXPECT_EQ(counter->count("kill") > 0, c.scored);
        // Clears away a survivor, so that the next row starts without it.
        if (entity(plain)->live()) kill(plain);
    }
}

// The recording table sits under the gold pig's key alone, so the sobuk king adds no entry even
// though it shares the slot.
TEST_F(KingSpawnerTest, AiStartsAfterTheSlotAndHealthAreWritten) {
    recordSlot("goldpigKingAction", "goldpigKing");
    const Value sobuk = factory->spawnSobukKing();
    ASSERT_TRUE(sobuk.truthy());
    EXPECT_EQ(boss()->get("goldpigKing"), sobuk);  // the sobuk king sits in the gold pig's slot
    const Value first = factory->spawnGoldPigKing();
    // No frame is stepped between the spawn and this check: the AI takes its first step inside the
    // spawn call. Slot and health must therefore be written before the AI is started, or the step
    // would see the previous king or no health.
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(looks[0].king, first);  // not the sobuk king still alive in the slot
    EXPECT_EQ(looks[0].health, modelOf(first)->get("maxHealth"));
    const Value second = factory->spawnGoldPigKing();
    ASSERT_EQ(looks.size(), 2u);
    EXPECT_EQ(looks[1].king, second);
    EXPECT_TRUE(entity(first)->live());  // the first keeps fighting
}

// A missing table is a different case from a refusal: the spawner returns nil in both, but here
// the listener is not called at all. One king loses its AI and the other its template, to cover
// both lookups.
TEST_F(KingSpawnerTest, KingWithoutTemplateOrAiSpawnsNothingAndStaysSilent) {
    stageManager().v->path({"default", "ai"}).table()->set(Key("richKingAction"), Value());
    EXPECT_TRUE(factory->spawnRichKing(T{{"deathListener", listener()}}).isNil());
    stageManager().v->path({"default", "entity"}).table()->set(Key("skullKing"), Value());
    EXPECT_TRUE(factory->spawnSkullKing(T{{"deathListener", listener()}}).isNil());
    EXPECT_TRUE(deaths.empty());
    EXPECT_EQ(liveEnemies(), 0);
}

TEST_F(KingSpawnerTest, GoldGasKingTogglesEveryFiveSeconds) {
    const Value king = factory->spawnGoldGasKing();
    ASSERT_TRUE(king.truthy());
    EXPECT_EQ(modelOf(king)->get("feature"), Value("elite"));
    // 50 ms past the switch at 5000 ms; the next advance ends at 10050 ms, just past the second
    // one. Red 255 goes with gold and 100 with elite.
    harness.advance(5050);
    EXPECT_EQ(modelOf(king)->get("feature"), Value("gold"));
    EXPECT_EQ(entity(king)->view()->sprite()->tint.r, 255);
    harness.advance(5000);
    EXPECT_EQ(modelOf(king)->get("feature"), Value("elite"));
    EXPECT_EQ(entity(king)->view()->sprite()->tint.r, 100);
}

TEST_F(KingSpawnerTest, UntouchedRichKingDecaysInFiftySeconds) {
    const Value king = factory->spawnRichKing(T{{"deathListener", listener()}});
    ASSERT_TRUE(king.truthy());
    // The decay takes a hundredth of the maximum every 500 ms. Ten ticks have passed at 5050 ms,
    // which leaves 0.9 of it.
    harness.advance(5050);
    EXPECT_EQ(modelOf(king)->get("health").number(), 0.9 * modelOf(king)->get("maxHealth").number());
    // 5050 + 44400 = 49450 ms, after the tick at 49000 and before the one at 49500. Two hundredths
    // are left, so the king must still live.
    harness.advance(44 * 1000 + 400);  // 98 ticks
    EXPECT_GT(modelOf(king)->get("health").number(), 0);
    EXPECT_TRUE(deaths.empty());
    harness.advance(1500);  // the 100th tick, then its death motion
    EXPECT_EQ(deaths, std::vector<bool>{true});
    EXPECT_TRUE(counter->golds.empty());  // the decay pays nothing
    EXPECT_EQ(counter->count("hit"), 0);
}

// Hits the king once for each roll. A roll of 40 pays 100 and 41 pays 500, 90 pays 1000 and 91
// pays 2000, so the edges at 40 and 90 are pinned from both sides.
TEST_F(KingSpawnerTest, SkullKingPointsFollowTheRoll) {
    const Value king = factory->spawnSkullKing();
    ASSERT_TRUE(king.truthy());
    const Value impact = T{{"model", T{{"type", T{}}}}};
    // The first pair spells out its type because the bare braces after it cannot supply one.
    for (const auto& [roll, points] : {std::pair{40, 100}, {41, 500}, {90, 1000}, {91, 2000}}) {
        counter->scores.clear();
        scriptRandom({roll});
        entity(king)->notify(T{{"target", king}, {"name", "damage"}, {"value", 1}, {"impact", impact}});
        ASSERT_FALSE(counter->scores.empty()) << roll;
        // The first score is the one compared, in case the hit brings others after it.
        EXPECT_EQ(counter->scores.front(), points) << roll;
    }
}

TEST_F(KingSpawnerTest, GroundKingShovesRegistersAndRefusesWithinFiveSecondsOfItsDeath) {
    // Ordinary enemies stand still, so a change of their cell can come from the shove alone.
    stageManager().v->path({"default", "ai"}).table()->set(Key("standardAction"), standTable());
    const Value near = spawnStandardAt(35, 5);  // 35 + 3 ≥ 30: shoved
    // 10 + 3 stays below 30, so this one must keep its place.
    const Value far = spawnStandardAt(10, 5);
    const Value king = factory->spawnGroundKing(T{{"deathListener", listener()}});
    ASSERT_TRUE(king.truthy());
    EXPECT_EQ(boss()->get("entity"), king);
    EXPECT_EQ(boss()->get("groundKing"), king);
    EXPECT_EQ(entity(king)->view()->data().xUnit, 25);
    EXPECT_EQ(entity(king)->view()->data().yUnit, 2);
    harness.advance(400);
    EXPECT_NEAR(entity(near)->view()->data().xUnit, 35 - foundation::unitX(3), 1e-6);
    EXPECT_EQ(entity(far)->view()->data().xUnit, 10);

    // Refused because the first ground king is still registered; the listener hears it as a call
    // without an event.
    EXPECT_TRUE(factory->spawnGroundKing(T{{"deathListener", listener()}}).isNil());
    EXPECT_EQ(deaths, std::vector<bool>{false});
    deaths.clear();
    slay(king);
    // Still within the five seconds, so the dead king's slot blocks a new one and its own death
    // has not been reported yet.
    harness.advance(4800);
    EXPECT_TRUE(factory->spawnGroundKing(T{{"deathListener", listener()}}).isNil());
    EXPECT_EQ(deaths, std::vector<bool>{false});
    harness.advance(300);
    // The false comes from the refused spawn, the true from the first king's death, reported once
    // 4800 + 300 = 5100 ms have passed. The slots are free by then.
    EXPECT_EQ(deaths, (std::vector<bool>{false, true}));
    EXPECT_TRUE(boss()->get("entity").isNil());
    EXPECT_TRUE(boss()->get("groundKing").isNil());
    EXPECT_EQ(boss()->get("isVisible"), Value(false));
}

// The count belongs to the factory, so the three kings must come from the same one.
TEST_F(KingSpawnerTest, GroundKingKillScoreGrowsWithEachBossOfTheFactory) {
    for (int n = 1; n <= 3; ++n) {
        counter->scores.clear();
        const Value king = factory->spawnGroundKing();
        ASSERT_TRUE(king.truthy());
        // A fixed maximum makes the score predictable: 200, 400 and 600 for the first, second and
        // third king.
        modelOf(king)->set(Key("maxHealth"), 2000);
        slay(king);
        ASSERT_FALSE(counter->scores.empty());
        // The last score, since the hit may have paid something before the kill did.
        EXPECT_EQ(counter->scores.back(), 200.0 * n);
        // Outlasts the five seconds in which the next spawn would be refused.
        harness.advance(5100);
    }
}

TEST_F(KingSpawnerTest, BossGaugeFollowsHealthAndGoesAtDeath) {
    const Value king = factory->spawnStandardKing();
    ASSERT_TRUE(king.truthy());
    // Held in a shared pointer, so its state can still be asked after the king's death has removed
    // it from the stage.
    auto line = entity(king)->v->path({"control", "ui", "progress"}).as<customprogressline::ProgressLine>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->params().x, 290);
    EXPECT_EQ(line->params().y, 278);
    EXPECT_EQ(line->params().width, 150);
    EXPECT_EQ(line->params().height, 30);
    EXPECT_EQ(line->params().valueMax, modelOf(king)->get("maxHealth").number());
    auto ui = displayAs<platform::Group>(display["ui"]);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->child(0), line->displayObjects());  // behind the rest of `ui`
    modelOf(king)->set(Key("defense"), 0);
    entity(king)->notify(T{{"target", king}, {"name", "damage"}, {"value", 100}});
    // Read right after the hit with no frame between, so the gauge must be updated by the damage
    // itself and not by a later tick.
    EXPECT_EQ(line->params().value, modelOf(king)->get("health").number());
    EXPECT_LT(line->params().value, line->params().valueMax);
    slay(king);
    EXPECT_FALSE(line->live());
}

TEST_F(KingSpawnerTest, GroundKingRegeneratesTwoPercentUpToItsMaximum) {
    const Value king = factory->spawnGroundKing();
    ASSERT_TRUE(king.truthy());
    const double max = modelOf(king)->get("maxHealth").number();
    modelOf(king)->set(Key("health"), max / 2);
    // Just past the first tick at 10 s. With a maximum of 1000, for example, 500 becomes 520.
    harness.advance(10050);
    EXPECT_DOUBLE_EQ(modelOf(king)->get("health").number(), max / 2 + max * 0.02);
    auto line = entity(king)->v->path({"control", "ui", "progress"}).as<customprogressline::ProgressLine>();
    ASSERT_NE(line, nullptr);
    EXPECT_DOUBLE_EQ(line->params().value, max / 2 + max * 0.02);
    // One point short of the maximum, so that 2 % would overshoot it as long as the maximum is
    // above 50. The tick at 20 s must stop at the maximum.
    modelOf(king)->set(Key("health"), max - 1);
    harness.advance(10000);
    EXPECT_DOUBLE_EQ(modelOf(king)->get("health").number(), max);
}
