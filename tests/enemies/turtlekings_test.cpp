/*
 * Plays two turtle kings and the gold defender in a simulated battle and checks where they stand,
 * which motion they are in, what was heard and what the world recorded. A test summons its actor,
 * steps the clock with until() up to a time limit, then reads the state at the moment the
 * condition came true. Several checks depend on that exact moment, so an added step between a wait
 * and its checks can change the result. The defenders are linked to their king by his pet count
 * and by their masterActor, and tests on one side often read the other.
 */
#include <gtest/gtest.h>

#include "battle/bulletpowerwave.h"
#include "enemies/kingstwofixture.h"
#include "enemies/zombiecommonfunction.h"
#include "enemies/zombieturtlegoldpigking.h"
#include "enemies/zombieturtlesobukking.h"

namespace enemies {
namespace {

using battle::ActionEvent;

class TurtleKingsTest : public testing::KingsTwoFixture {
  protected:
    // Both kings come back under their shared TurtleKing type, so one test body can loop over the
    // two names.
    std::shared_ptr<TurtleKing> turtleKing(const std::string& name) {
        return kingNamed<TurtleKing>(name);
    }
};

using GoldDefenderTest = TurtleKingsTest;

TEST_F(TurtleKingsTest, ArriveWithTheirBodyAndTheGoldPigsAura) {
    startQuiet();
    for (const char* name : {"ZombieTurtleSobukKing", "ZombieTurtleGoldPigKing"}) {
        auto k = turtleKing(name);
        ASSERT_TRUE(k) << name;
        EXPECT_EQ(k->group->x, 480);
        EXPECT_EQ(k->group->y, 150);
        EXPECT_EQ(k->body()->group()->xScale, 1.2);
        EXPECT_EQ(k->body()->group()->y, -50);
        EXPECT_EQ(k->group->game.xSize, 80);
        EXPECT_EQ(k->group->game.ySize, 120);
        EXPECT_EQ(k->model->inner.number("health"), 1500);
        EXPECT_EQ(k->model->inner.number("attack"), 10);
        // The gold aura separates the two kings: the Gold Pig must have the view and Sobuk must
        // not, so its absence is checked as well as its presence.
        const bool gold = std::string(name) == "ZombieTurtleGoldPigKing";
        auto aura = viewOf(*k, "effectGold");
        EXPECT_EQ(aura != nullptr, gold) << name;
        if (gold) {
            EXPECT_EQ(k->model->state.indemnityGoldType, "goldking");
            EXPECT_EQ(k->model->inner.number("force_damage_percent"), 1);
            EXPECT_EQ(aura->group()->x, 30);
            EXPECT_EQ(aura->group()->y, -30);
            EXPECT_DOUBLE_EQ(aura->group()->xScale, 1.3);
            EXPECT_DOUBLE_EQ(aura->group()->yScale, 1.5);
        }
        // The loop reuses one world, so this king has to go before the next one is summoned.
        k->remove();
    }
}

TEST_F(TurtleKingsTest, FirstDecisionCallsFiveDefendersAndShakesTheGround) {
    startQuiet();
    for (const char* name : {"ZombieTurtleSobukKing", "ZombieTurtleGoldPigKing"}) {
        // The world and its logs are shared by both rounds. Without clearing them, the first
        // king's summonPet would already satisfy the wait for a count of 1 before the second king
        // had acted.
        heard.clear();
        sounds.clear();
        auto k = turtleKing(name);
        const bool sobuk = std::string(name) == "ZombieTurtleSobukKing";
        ASSERT_TRUE(until([&] { return heardCount("summonPet") == 1; }, 200)) << name;
        EXPECT_EQ(k->pets.summonPetCountNow, 5);
        auto guards = defenders();
        ASSERT_EQ(guards.size(), 5u);
        for (std::size_t i = 0; i < guards.size(); ++i) {
            EXPECT_EQ(guards[i]->x, 550);
            // The five guards stand in a column 40 apart, at y 80, 120, 160, 200 and 240, in the
            // order they were summoned.
            EXPECT_EQ(guards[i]->y, 80 + 40 * static_cast<double>(i));
            EXPECT_EQ(guards[i]->state.masterActor.lock(), k);
        }
        ASSERT_TRUE(until([&] { return motion(*k) == "attackEarthQuake"; }, 200)) << name;
        // The slowed time scale is read one step after frame 1 first shows, hence the extra step
        // below.
        ASSERT_TRUE(until([&] { return k->body()->frame() == 1; }, 200));
        harness.step();
        EXPECT_DOUBLE_EQ(k->body()->timeScale(), 0.4);
        auto marker = viewOf(*k, "effectAttackReady");
        EXPECT_EQ(marker != nullptr, sobuk) << name;
        if (marker) {
            EXPECT_EQ(marker->group()->x, 0);
            EXPECT_EQ(marker->group()->y, -80);
        }
        ASSERT_TRUE(until([&] { return heardCount("attackEarthQuake") == 1; }, 3000)) << name;
        // One attackEarthQuake action yields three bullets, while its sound plays once.
        EXPECT_EQ(bullets<battle::BulletEarthquake>().size(), 3u);
        EXPECT_EQ(soundCount("skill_shockwave.wav"), 1);
        auto wave = viewOf(*k, "effectShockWave");
        EXPECT_EQ(wave != nullptr, sobuk) << name;  // the Gold Pig's is a free one-shot
        if (wave) {
            EXPECT_EQ(wave->group()->x, -50);
            EXPECT_EQ(wave->group()->y, 20);
        }
        ASSERT_TRUE(until([&] { return motion(*k) == "idle"; }, 3000)) << name;
        // The slowdown to 0.4 belongs to the quake's wind-up and must not leak into the idle
        // motion.
        EXPECT_DOUBLE_EQ(k->body()->timeScale(), 1);
        // King, guards and quake bullets are cleared before the next round, since leftovers would
        // upset its counts of five guards and three bullets. The bullet loop walks a snapshot, so
        // removing bullets does not disturb the iteration.
        for (auto& e : enemies()) e->remove();
        for (auto& b : world->enemyBulletGroup().snapshot()) b->remove();
        harness.advance(100);
    }
}

TEST_F(TurtleKingsTest, SobukArmsItsDashWalksInThenChargesAndFiresAPowerWave) {
    startQuiet();
    auto k = turtleKing("ZombieTurtleSobukKing");
    // With the summon and the earthquake held back, the dash is the skill left to watch.
    holdAll(*k, {"skill_summon_pet", "skill_earthquake"});
    // First chance: the dash is only armed; then a walk step half-way to x 300.
    ASSERT_TRUE(until([&] { return k->model->inner.numberOr("skill_dash_cooltime_end", 0) > 0; }, 200));
    // The arming time is taken as soon as the cooltime appears, so that the wait of at least 8000
    // before the dash can be measured from it.
    const double armedAt = static_cast<double>(world->selfTime());
    ASSERT_TRUE(until([&] { return motion(*k) == "move"; }, 1500));
    ASSERT_TRUE(until([&] { return motion(*k) == "idle"; }, 1500));
    // Half-way from 480 to 300 is (480 + 300) / 2 = 390. The height also goes half-way, from 150
    // towards the heroine's base.
    EXPECT_DOUBLE_EQ(k->group->x, 390);
    EXPECT_DOUBLE_EQ(k->group->y, (150 + heroineBaseY()) / 2);
    ASSERT_TRUE(until([&] { return motion(*k) == "dash"; }, 12000));
    EXPECT_GE(static_cast<double>(world->selfTime()) - armedAt, 8000);
    // The dash begins while the king is still right of x 300, so arriving at 300 is not a
    // condition for it. The charge then ends at x 100, where the attack motion starts.
    EXPECT_GT(k->group->x, 300);
    ASSERT_TRUE(until([&] { return motion(*k) == "attack"; }, 1000));
    EXPECT_DOUBLE_EQ(k->group->x, 100);
    EXPECT_TRUE(k->view.get("effectDash"));
    ASSERT_TRUE(until([&] { return heardCount("attack") == 1; }, 2000));
    auto waves = bullets<battle::BulletPowerWave>();
    ASSERT_EQ(waves.size(), 1u);
    // The power wave starts from the king's own x after the charge, not from where the dash began.
    EXPECT_EQ(waves[0]->position().start.x, 100);
    EXPECT_EQ(soundCount("turtle_attack.wav"), 1);
    // At x 100 it retreats 25 a step between power waves.
    ASSERT_TRUE(until([&] { return motion(*k) == "move"; }, 3000));
    ASSERT_TRUE(until([&] { return motion(*k) == "idle"; }, 1500));
    EXPECT_DOUBLE_EQ(k->group->x, 125);
}

TEST_F(TurtleKingsTest, GoldPigCreepsThenWalksOffWhenItsGuardsAreDownAndEndsAsAKill) {
    startQuiet();
    auto k = turtleKing("ZombieTurtleGoldPigKing");
    holdAll(*k, {"skill_earthquake"});
    ASSERT_TRUE(until([&] { return heardCount("summonPet") == 1; }, 200));
    ASSERT_TRUE(until([&] { return motion(*k) == "move"; }, 1500));
    ASSERT_TRUE(until([&] { return motion(*k) == "idle"; }, 1500));
    // One creeping step with the guards still up is 7.5, so 480 becomes 472.5.
    EXPECT_DOUBLE_EQ(k->group->x, 472.5);
    // Three guards removed: two left, so it walks off 25 a step and leaves past x 500.
    auto guards = defenders();
    for (int i = 0; i < 3; ++i) guards[static_cast<std::size_t>(i)]->remove();
    EXPECT_EQ(k->pets.summonPetCountNow, 2);
    // From 472.5, steps of 25 lead to 497.5, still inside, and then 522.5, the first stop past
    // 500.
    ASSERT_TRUE(until([&] { return !k->isAlive(); }, 6000));
    EXPECT_GT(k->group->x, 500);
    // The count stays at 1 although only two guards are left: the king walks off instead of
    // calling new ones.
    EXPECT_EQ(heardCount("summonPet"), 1);
    EXPECT_EQ(heardCount("death"), 1);
    EXPECT_EQ(deaths(*k), 1);
    for (auto& g : defenders()) {
        EXPECT_FALSE(g->isAlive());
        // The indemnity must be set and also be none, so a guard whose indemnity was left unset
        // fails here too.
        EXPECT_TRUE(g->model->state.indemnity && g->model->state.indemnity->isNone());
    }
}

TEST_F(TurtleKingsTest, HitsBleedOnTheGroundAndDeathPlaysOnceThroughAPause) {
    startQuiet();
    for (const char* name : {"ZombieTurtleSobukKing", "ZombieTurtleGoldPigKing"}) {
        heard.clear();
        sounds.clear();
        auto k = turtleKing(name);
        // Holding the four skills keeps the king from changing motion on its own, so the motion
        // comparison below shows the effect of the hit alone.
        holdAll(*k, {"skill_summon_pet", "skill_earthquake", "skill_dash", "skill_attack"});
        k->model->inner.set("skill_summon_pet_count_now", 1);
        harness.advance(100);
        const std::string before = motion(*k);
        k->action(hitOf(10, 50));
        EXPECT_EQ(soundCount("pigzombieboss_damaged.wav"), 1);
        // A hit with a knockback of 50 neither interrupts the king's motion nor moves it from x
        // 480; the damage sound is the visible answer.
        EXPECT_EQ(motion(*k), before);
        EXPECT_EQ(k->group->x, 480);
        // Brings the king within one point of death: 1500 health gives 1499 damage, and the next
        // hit of 10 takes it to 1509.
        k->model->state.health_damage = k->model->inner.numberOr("health", 0) - 1;
        k->action(hitOf(10));
        // The death is heard before the hit that caused it, so "hit" is the last entry. The size
        // check comes first because back() on an empty list is undefined.
        ASSERT_GE(heard.size(), 2u);
        EXPECT_EQ(heardCount("death"), 1);
        EXPECT_EQ(heard.back(), "hit");
        ASSERT_TRUE(k->dumy());
        EXPECT_EQ(k->dumy()->group()->x, 10);
        EXPECT_EQ(k->dumy()->group()->y, -50);
        EXPECT_DOUBLE_EQ(k->dumy()->group()->xScale, 1.2);
        harness.advance(2000);
        // Both positions are taken after the fall has had 2000 to play. If resuming after the long
        // pause restarted the death, the dumy or the body would shift, or the death sound would be
        // counted twice.
        const double headX = k->dumy()->group()->x, bodyX = k->group->x;
        world->pause();
        harness.advance(10000);
        world->resume();
        harness.advance(2000);
        EXPECT_EQ(k->dumy()->group()->x, headX) << name;
        EXPECT_EQ(k->group->x, bodyX) << name;
        EXPECT_EQ(soundCount("pigzombieboss_dead.wav"), 1) << name;
        k->remove();
    }
}

TEST_F(GoldDefenderTest, ArrivesGoldRaisesItsBarrierThenChargesHopsAndClosesIn) {
    startQuiet();
    // Fixes the draw from 90 to 120 at 110. It has to come before the summon, which is where the
    // draw is used.
    force(90, 120, 110);
    auto d = std::dynamic_pointer_cast<ZombieTurtleGoldDefender>(
        world->summonBasic(&ZombieTurtleGoldDefender::classData(), 550, 150));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->model->inner.number("health"), 1000);
    EXPECT_EQ(d->model->inner.numberOr("attack", 0), 0);
    EXPECT_FALSE(d->state.feature);
    EXPECT_FALSE(d->state.effect);
    EXPECT_EQ(d->body()->group()->y, -30);
    EXPECT_EQ(d->group->game.xSize, 50);
    EXPECT_EQ(d->group->game.ySize, 80);
    EXPECT_EQ(d->model->state.indemnityGoldType, "gold");
    auto aura = viewOf(*d, "effectGold");
    ASSERT_TRUE(aura);
    EXPECT_EQ(aura->group()->x, 20);
    EXPECT_EQ(aura->group()->y, -15);
    ASSERT_TRUE(until([&] { return motion(*d) == "barrier"; }, 2000));
    // The exact match works because until() stops in the very step the barrier motion begins,
    // before selfTime() moves on.
    EXPECT_EQ(d->model->inner.number("skill_barrier_cooltime_end"),
              static_cast<double>(world->selfTime()) + 10000);
    harness.step();
    EXPECT_DOUBLE_EQ(d->body()->timeScale(), 0.2);
    EXPECT_EQ(soundCount("barrier.wav"), 1);
    // The buff arrives after the slowed wind-up, not with the start of the barrier motion.
    ASSERT_TRUE(until([&] { return d->buff.count("buffbarrier") > 0; }, 3000));
    EXPECT_EQ(motion(*d), "idle");
    // With the barrier up, the hit motion still plays, but neither the 50 damage nor the knockback
    // of 100 gets through.
    const double before = d->model->state.health_damage;
    d->action(hitOf(50, 100));
    EXPECT_EQ(d->model->state.health_damage, before);
    EXPECT_EQ(motion(*d), "hit");
    EXPECT_EQ(d->group->x, 550);
    // Three charges of 100, then 20-point hops down to 150, then it walks at her.
    std::vector<double> stops;
    // The condition also records: it adds the x of an idle stop unless it equals the last one, so
    // a stop lasting many steps is listed once. The list opens with 550, where the defender stood
    // when hit, and five hops of 20 lead from 250 to 150.
    ASSERT_TRUE(until([&] {
        if (motion(*d) == "idle" && (stops.empty() || stops.back() != d->group->x))
            stops.push_back(d->group->x);
        return motion(*d) == "moveFollow";
    }, 30000));
    EXPECT_EQ(stops, (std::vector<double>{550, 450, 350, 250, 230, 210, 190, 170, 150}));
}

TEST_F(GoldDefenderTest, ItsAuraFlickersDimmerTintsBothAndReplaysOnASecondCall) {
    startQuiet();
    force(90, 120, 100);
    auto d = std::dynamic_pointer_cast<ZombieTurtleGoldDefender>(
        world->summonBasic(&ZombieTurtleGoldDefender::classData(), 400, 150));
    auto aura = viewOf(*d, "effectGold");
    ASSERT_TRUE(aura);
    bool dimmed = false;
    ASSERT_TRUE(until([&] {
        // Even frames are the dim half of the flicker. The small tolerance absorbs rounding in the
        // alpha, and the wait goes on until aura and body both show the tint.
        if (aura->frame() % 2 == 0 && aura->sprite()->alpha < 1) {
            dimmed = true;
            EXPECT_LE(aura->sprite()->alpha, 0.5 + 1e-9);
        }
        return dimmed && aura->sprite()->tint.g < 255 && d->body()->sprite()->tint.g < 255;
    }, 2000));
    EXPECT_EQ(aura->sprite()->tint.r, 255);
    harness.step();
    // A second call must keep the same view and put it back on frame 1, not add another aura.
    doEffectGold(*d, bossEffectVersion("zombieturtlegolddefender"));
    EXPECT_EQ(viewOf(*d, "effectGold"), aura);
    EXPECT_EQ(aura->frame(), 1);
}

TEST_F(GoldDefenderTest, ItsBlowsTakeNoHealthAndAHitInTheWindUpCancelsTheBarrier) {
    startQuiet();
    force(90, 120, 100);
    auto d = std::dynamic_pointer_cast<ZombieTurtleGoldDefender>(
        world->summonBasic(&ZombieTurtleGoldDefender::classData(), 120, heroineY()));
    // Waiting for the reduced time scale as well as the motion makes sure the hit lands inside the
    // wind-up, before the buff exists.
    ASSERT_TRUE(until([&] { return motion(*d) == "barrier" && d->body()->timeScale() < 1; }, 2000));
    d->action(hitOf(10));
    EXPECT_EQ(motion(*d), "hit");
    // The hit leaves the slow time scale in place; it returns to 1 after the defender is idle
    // again. The hit motion therefore plays at a fifth of normal speed, which is why the next wait
    // allows 5000.
    EXPECT_DOUBLE_EQ(d->body()->timeScale(), 0.2);
    EXPECT_EQ(d->model->state.health_damage, 10);
    ASSERT_TRUE(until([&] { return motion(*d) == "idle"; }, 5000));
    harness.step();
    EXPECT_DOUBLE_EQ(d->body()->timeScale(), 1);
    EXPECT_EQ(d->buff.count("buffbarrier"), 0u);
    // At x 120 it closes in and strikes; she loses nothing and shows no spark.
    const double hurt = heroineDamage();
    ASSERT_TRUE(until([&] { return motion(*d) == "attack"; }, 10000));
    // The attack has to run to its end before the heroine's damage is compared, or the blow might
    // not have fallen yet.
    ASSERT_TRUE(until([&] { return motion(*d) != "attack"; }, 3000));
    EXPECT_EQ(heroineDamage(), hurt);
    EXPECT_EQ(sparks("damage"), 0);
}

TEST_F(GoldDefenderTest, KilledItDropsAndScoresUnlessItsKingsDeathTakesIt) {
    startQuiet();
    auto k = turtleKing("ZombieTurtleGoldPigKing");
    ASSERT_TRUE(until([&] { return defenders().size() == 5; }, 200));
    holdAll(*k, {"skill_earthquake"});
    auto guards = defenders();
    const int dropsBefore = drops(), waveBefore = waveDeathChecks();
    // 999 damage plus the hit of 10 passes the defender's 1000 health.
    guards[0]->model->state.health_damage = 999;
    guards[0]->action(hitOf(10));
    EXPECT_FALSE(guards[0]->isAlive());
    EXPECT_EQ(drops(), dropsBefore + 1);
    // The guard's death drops and scores, yet it does not ask for a wave check.
    EXPECT_EQ(waveDeathChecks(), waveBefore);
    const auto& entry = world->record().actor.at(guards[0]);
    EXPECT_EQ(entry.code, "MST_SPECIAL_GPIGZOM");
    EXPECT_GT(entry.score, 0);
    // It leaves at the end of its death motion, and only then counts one pet less.
    EXPECT_EQ(k->pets.summonPetCountNow, 5);
    // isAlive() turns false with the killing hit, while alive() stays true until the death motion
    // is over. The king's pet count follows the second.
    ASSERT_TRUE(until([&] { return !guards[0]->alive(); }, 3000));
    EXPECT_EQ(k->pets.summonPetCountNow, 4);
    // The king's death takes the rest with no drop and no score.
    const int dropsAtKing = drops();
    k->model->state.health_damage = k->model->inner.numberOr("health", 0) - 1;
    k->action(hitOf(10));
    // Starts at 1 because the first guard was already killed above.
    for (std::size_t i = 1; i < guards.size(); ++i) EXPECT_FALSE(guards[i]->isAlive());
    EXPECT_EQ(drops(), dropsAtKing + 1);  // the king's own
}

}  // namespace
}  // namespace enemies
