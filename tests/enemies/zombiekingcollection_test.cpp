/*
 * Plays a stage from its last wave to the boss and on to the end of the game. The shared helper
 * starts a wave of one zombie and kills it, which raises the boss alert; the king takes the field
 * when the alert is over. The cases then check the choice of king, the clearing of the field and
 * the score at his death, and the removal of the world while his effects are running.
 */
#include "enemies/zombiekingcollection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "enemies/bossfixture.h"
#include "enemies/zombieghoul.h"
#include "enemies/zombiestandard.h"
#include "foundation/preference.h"

namespace enemies {
namespace {

using battle::ActionEvent;

// Gives the cases a common way to reach the boss through the wave logic rather than by summoning
// him directly.
class StageTest : public testing::BossFixture {
  protected:
    // One wave of one zombie; killing it calls the boss.
    void callTheBoss(double health = 1) {
        battle::kit::ConfigOptions o;
        o.summon = {zombies(1)};
        auto config = battle::kit::battleConfig(o);
        config.wave.health = health;
        config.wave.kill_each_bonus = 1;
        startStage(std::move(config));
        // The zombie has to be on the field before front() is called on the enemy list.
        harness.advance(1020);
        enemies().front()->action(ActionEvent{"death"});
    }
};

// The alert runs on world time: 5000 ms of pause bring no king, 2000 ms after the resume do.
TEST_F(StageTest, TheKingComesWhenTheBossAlertEnds) {
    callTheBoss(2);
    ASSERT_FALSE(world->effectGroup().empty());
    EXPECT_EQ(world->effectGroup().front()->motionName(), "boss_battle");
    EXPECT_EQ(world->effectGroup().front()->group()->x, 240);
    EXPECT_EQ(world->effectGroup().front()->group()->y, 160);
    // A pause holds the alert.
    world->pause();
    harness.advance(5000);
    EXPECT_FALSE(fieldKing());
    world->resume();
    harness.advance(2000);
    auto k = fieldKing();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->state.boss_type, "final");
    EXPECT_EQ(k->group->x, 480);
    // The wave's health factor applies to the king too: 1500 x 2.
    EXPECT_EQ(k->model->inner.number("health"), 3000);
    ASSERT_TRUE(world->ui()->bossBar());
    EXPECT_EQ(world->ui()->bossBar()->object("hp")->xScale, 1.0);
}

// canSummon() tells known names from unknown ones, and the wave must skip the latter instead of
// ending up without a king.
TEST_F(StageTest, ANameOutsideTheTableIsPassedOverWhenTheWavesPickOne) {
    const ZombieKingCollection director;
    for (const char* name :
         {"ZombieGroundKing", "ZombieStandardKing", "ZombieRabbitBullKing", "ZombieMushroomGasKing",
          "ZombieTurtleSobukKing", "ZombieRabbitRichKing", "ZombieTurtleGoldPigKing",
          "ZombieSkullKing", "ZombieMushroomGoldGasKing"})
        EXPECT_TRUE(director.canSummon(name)) << name;
    EXPECT_FALSE(director.canSummon("Nobody"));
    battle::kit::ConfigOptions o;
    o.summon = {zombies(1)};
    startStage(battle::kit::battleConfig(o));
    // Unknown names surround the one valid name, so a king can appear only if they are passed
    // over. The list is replaced before the zombie's death calls for a boss.
    world->wave().design.bossLast = {"Nobody", "ZombieStandardKing", "Nobody"};
    harness.advance(1020);
    enemies().front()->action(ActionEvent{"death"});
    harness.advance(7000);
    auto k = fieldKing();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->classData().codeField().value_or(""), "MST_BOSS_ZOMBIE");
}

TEST_F(StageTest, TheKingsDeathClearsTheFieldAndEndsTheStage) {
    callTheBoss();
    harness.advance(2000);
    auto k = fieldKing();
    ASSERT_TRUE(k);
    // Extra zombies, so that the sweep has more to clear than what the king brings himself.
    for (double y : {80.0, 150.0, 220.0}) world->summonBasic(&ZombieStandard::classData(), 400, y);
    ASSERT_TRUE(until([&] { return others(*k).size() >= 6; }, 4000));
    // Taken before the kill, so the same actors can be examined after they have died.
    const auto field = others(*k);
    ASSERT_GE(field.size(), 4u);
    const double score = world->record().score;
    // One point short of the king's 1500 health, which is not scaled here because the factor is 1.
    k->model->state.health_damage = 1499;
    k->action(hitOf(10));
    for (auto& e : field) {
        EXPECT_FALSE(e->isAlive());
        // Enemies swept away with the king carry an explicit empty indemnity, which differs from
        // having none set.
        ASSERT_TRUE(e->model->state.indemnity);
        EXPECT_TRUE(e->model->state.indemnity->isNone());
    }
    EXPECT_FALSE(world->ui()->bossBar());
    EXPECT_EQ(foundation::TempPreference.get("game", "gain_reward", ""), "REWARD_SECOND");
    const auto& entry = world->record().actor.at(k);
    EXPECT_EQ(entry.code, "MST_BOSS_ZOMBIE");
    // ln 1500 is about 7.31, so the floor is 7 and the score 14.
    EXPECT_EQ(entry.score, std::floor(std::log(1500.0)) * 2);
    EXPECT_GE(world->record().score, score + entry.score);
    // Counts the record entries with the boss code and a death phase, so a death recorded under a
    // second entry would show.
    int bossKills = 0;
    for (const auto& [who, e] : world->record().actor)
        bossKills += e.code == "MST_BOSS_ZOMBIE" && e.phase.count("death");
    EXPECT_EQ(bossKills, 1);
    const auto died = harness.now();
    // The end of the game is due 2000 ms after the death: absent at 1990, present at 2020.
    harness.advance(1990);
    EXPECT_EQ(scene.count("gameend"), 0);
    harness.advance(30);
    ASSERT_EQ(scene.count("gameend"), 1);
    EXPECT_GE(scene.first("gameend")->time, died + 2000);
}

TEST_F(StageTest, AWorldRemovedWithKingTimersPendingFiresNone) {
    callTheBoss();
    harness.advance(2000);
    auto k = fieldKing();
    ASSERT_TRUE(k);
    // Waits for a shock wave in the king's view, so the world is removed in the middle of a deed.
    ASSERT_TRUE(until([&] { return k->view.get("effectShockWave") != nullptr; }, 4000));
    std::weak_ptr<battle::Actor> weak = k;
    // Gives up the test's own reference; the weak pointer then shows whether something else keeps
    // the king.
    k.reset();
    world->remove();
    harness.advance(2000);
    auto still = weak.lock();
    EXPECT_TRUE(!still || !still->alive());
}

}  // namespace
}  // namespace enemies
