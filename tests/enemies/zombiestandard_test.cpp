/*
 * Checks the walking zombie and its elite kind from first spawn to removal, one harness step at a
 * time. A zombie alternates between standing and walking a short step, strikes on a set frame of
 * its attack, and can be interrupted by a hit motion or a push; the elite dashes instead of
 * walking while it is far out. Draws for time scale, step length, hit motion and the head's flight
 * are forced before the action that uses them, which makes exact positions and frames testable.
 * Battle time stops during a pause while the harness clock runs on, and several checks compare the
 * two.
 */
#include "enemies/zombiestandard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "enemies/enemyfixture.h"
#include "enemies/zombiestandardelite.h"

namespace enemies {
namespace {

using battle::ActionEvent;

class ZombieTest : public testing::EnemyFixture {
  protected:
    // A zombie at (x, y) with time scale 1.
    std::shared_ptr<ZombieStandard> summon(const battle::ClassData& cls, double x, double y) {
        // The draw is in hundredths, so 100 gives a time scale of 1. It must be forced before the
        // summon, which uses it up.
        force(90, 120, 100);
        // The cast gives null for a class that isn't a ZombieStandard; the elite passes, as it
        // derives from it.
        return std::dynamic_pointer_cast<ZombieStandard>(world->summonBasic(&cls, x, y));
    }
    std::string motion(const ZombieStandard& z) const { return z.body()->motionName(); }
    // A hit of the given attack and knockback, with the hit motion's draw fixed.
    void hit(ZombieStandard& z, double attack, int draw, double knockback = 0) {
        auto subject = battle::StatModel::create(
            battle::StatBlock{{"attack", attack}, {"knockback", knockback}});
        // Forced before the action, because the hit is resolved inside that call. Draws up to 7
        // show no hit motion, so a test can choose to hurt or push a zombie without disturbing its
        // motion.
        force(1, 10, draw);
        z.action(ActionEvent{"hit", subject});
    }
};

TEST_F(ZombieTest, ClassFields) {
    const auto& n = ZombieStandard::classData();
    const auto& e = ZombieStandardElite::classData();
    EXPECT_EQ(n.codeField(), "MST_ZOMBIE_N");
    EXPECT_EQ(e.codeField(), "MST_ZOMBIE_S");
    EXPECT_EQ(n.stateField()->feature, "normal");
    EXPECT_EQ(e.stateField()->feature, "elite");
    EXPECT_EQ(e.modelField()->number("health"), 100);
    EXPECT_EQ(e.modelField()->number("anti_knockback_percent"), 50);
    EXPECT_EQ(n.spriteDataField()->filename, "entity_standard");
    EXPECT_EQ(e.spriteDataField()->filename, "entity_standard_sp");
    // A motion with no loop value counts as one pass, and -1 means that there is no hit motion, so
    // a missing entry can't pass for a single loop.
    auto loops = [](const battle::ClassData& c) {
        for (const auto& m : c.spriteDataField()->motion)
            if (m.name == "hit") return m.loop.value_or(1);
        return -1;
    };
    EXPECT_EQ(loops(n), 2);
    EXPECT_EQ(loops(e), 1);
    ASSERT_NE(e.sprite("effectDashSpriteData"), nullptr);
    EXPECT_EQ(e.sprite("effectDashSpriteData")->filename, "effect_charge");
}

TEST_F(ZombieTest, FirstSpawnThroughTheWaves) {
    battle::kit::ConfigOptions options;
    options.summon = {{&ZombieStandard::classData()}};
    auto config = battle::kit::battleConfig(options);
    config.wave.health = 3;
    const auto t0 = harness.now();
    start(std::move(config));
    ASSERT_TRUE(until([&] { return !world->enemyGroup().empty(); }, 3000));
    EXPECT_GE(harness.now() - t0, 1000);
    // The first zombie comes no earlier than 1000 ms and less than 17 ms after that, about one
    // step of the harness.
    EXPECT_LT(harness.now() - t0, 1000 + 17);
    auto z = std::dynamic_pointer_cast<ZombieStandard>(enemies().front());
    ASSERT_TRUE(z);
    EXPECT_EQ(z->group->x, 480);
    EXPECT_GE(z->group->y, 60);
    EXPECT_LE(z->group->y, 240);
    // The row is a whole number.
    EXPECT_EQ(z->group->y, std::floor(z->group->y));
    // The wave's health value is a factor: 3 times the base of 100.
    EXPECT_EQ(z->model->inner.number("health"), 300);
    EXPECT_GE(*z->timeScale, 0.9);
    EXPECT_LE(*z->timeScale, 1.2);
    EXPECT_EQ(z->classData().codeField(), "MST_ZOMBIE_N");
    EXPECT_TRUE(z->isAlive());
    EXPECT_EQ(motion(*z), "idle");
}

TEST_F(ZombieTest, WalksOneStepPerMoveMotionAndStandsBetween) {
    startQuiet();
    auto z = summon(ZombieStandard::classData(), 480, 200);
    ASSERT_TRUE(until([&] { return motion(*z) == "move"; }));
    // The step starts on the move motion's first frame event, not with the motion's start.
    const double x0 = z->group->x;
    ASSERT_TRUE(until([&] { return z->group->x != x0; }, 100));
    const auto stepStart = harness.now();
    // Long enough for the whole step, so the distance must lie in the full 30 to 35 range.
    harness.advance(420);
    const double moved = x0 - z->group->x;
    EXPECT_GE(moved, 30);
    EXPECT_LE(moved, 35);
    EXPECT_LE(harness.now() - stepStart, 450);
    const double x1 = z->group->x;
    ASSERT_TRUE(until([&] { return motion(*z) == "idle"; }, 2000));
    // Standing must not shift the zombie, and neither may the start of the next move motion, which
    // comes before its first frame event.
    EXPECT_EQ(z->group->x, x1);
    ASSERT_TRUE(until([&] { return motion(*z) == "move"; }));
    EXPECT_EQ(z->group->x, x1);
}

TEST_F(ZombieTest, AttackLandsOnFrameFour) {
    startQuiet();
    auto heroine = world->player();
    // The zombie is placed 30 px in front of the heroine, on her row corrected by her yAdjust, so
    // that it attacks without having to walk up first.
    const double hx = heroine->base()->x, hy = heroine->base()->y + heroine->base()->game.yAdjust;
    auto z = summon(ZombieStandard::classData(), hx + 30, hy);
    ASSERT_TRUE(until([&] { return motion(*z) == "attack"; }));
    const double before = heroine->model->state.health_damage;
    // Checked on the frame before the blow too, so damage that lands early fails as well as damage
    // that never lands.
    ASSERT_TRUE(until([&] { return z->body()->frame() == 3; }, 1000));
    EXPECT_EQ(heroine->model->state.health_damage, before);
    ASSERT_TRUE(until([&] { return z->body()->frame() == 4; }, 1000));
    EXPECT_EQ(heroine->model->state.health_damage, before + 20);
    bool spark = false;
    for (const auto& e : world->effectGroup())
        spark |= e->alive() && e->motion() && e->motion()->sequence == "damage";
    EXPECT_TRUE(spark);
    ASSERT_TRUE(until([&] { return motion(*z) == "idle"; }, 2000));
    // Read again once the attack is over: the 20 must have landed once, not on each later frame.
    EXPECT_EQ(heroine->model->state.health_damage, before + 20);
}

TEST_F(ZombieTest, HitMotionOnlyOnHighDraws) {
    startQuiet();
    struct Case {
        int draw;
        bool shows;
    };
    // 7 and 8 sit on either side of the limit, and 1 and 10 are the ends of the range.
    for (Case c : {Case{1, false}, Case{7, false}, Case{8, true}, Case{10, true}}) {
        auto z = summon(ZombieStandard::classData(), 400, 200);
        harness.step();
        hit(*z, 1, c.draw);
        EXPECT_EQ(motion(*z) == "hit", c.shows) << c.draw;
        // The controller resolved the hit either way.
        EXPECT_EQ(z->model->state.health_damage, 1) << c.draw;
        // Each case gets a fresh zombie, since damage from an earlier pass would spoil the check
        // for exactly 1.
        z->remove();
    }
}

TEST_F(ZombieTest, HitMotionPassesTwiceForTheNormalKindAndOnceForTheElite) {
    startQuiet();
    for (const auto* cls : {&ZombieStandard::classData(), &ZombieStandardElite::classData()}) {
        auto z = summon(*cls, 400, 200);
        harness.step();
        hit(*z, 1, 9);
        int passes = 0;
        ASSERT_TRUE(until(
            [&] {
                // The highest count is kept while polling, because a reading taken only after the
                // return to idle would no longer be that of the hit motion.
                passes = std::max(passes, z->body()->passCount());
                return motion(*z) == "idle";
            },
            2000));
        EXPECT_EQ(passes, cls == &ZombieStandard::classData() ? 2 : 1) << cls->name;
        z->remove();
    }
}

TEST_F(ZombieTest, HitBeforeFrameFourCancelsTheBlow) {
    startQuiet();
    auto heroine = world->player();
    const double hx = heroine->base()->x, hy = heroine->base()->y + heroine->base()->game.yAdjust;
    auto z = summon(ZombieStandard::classData(), hx + 30, hy);
    // Frame 2 is inside the attack but ahead of the blow on frame 4.
    ASSERT_TRUE(until([&] { return motion(*z) == "attack" && z->body()->frame() == 2; }));
    const double before = heroine->model->state.health_damage;
    // A draw of 10 is sure to show the hit motion, which replaces the attack. Waiting for idle
    // then proves that the blow was dropped and not just put off.
    hit(*z, 1, 10);
    EXPECT_EQ(motion(*z), "hit");
    ASSERT_TRUE(until([&] { return motion(*z) == "idle"; }, 2000));
    EXPECT_EQ(heroine->model->state.health_damage, before);
}

TEST_F(ZombieTest, KnockbackCancelsTheRunningStep) {
    startQuiet();
    auto heroine = world->player();
    const double hx = heroine->base()->x, hy = heroine->base()->y + heroine->base()->game.yAdjust;
    // 40 px away: the step closes the gap and would end with an attack.
    force(30, 35, 35);
    auto z = summon(ZombieStandard::classData(), hx + 75, hy);
    const double x0 = z->group->x;
    ASSERT_TRUE(until([&] { return z->group->x != x0; }));
    harness.advance(100);
    const double during = z->group->x;
    // Draw 1 keeps the hit motion out, so it is the push alone that cancels the step.
    hit(*z, 1, 1, 40);
    harness.advance(150);
    // A knockback of 40 moves this zombie 20 px to the right of where it was hit.
    EXPECT_NEAR(z->group->x, during + 20, 0.5);
    const double after = z->group->x;
    harness.advance(400);
    // A step that had only been put off would move the zombie again here and then start the
    // attack.
    EXPECT_EQ(z->group->x, after);
    EXPECT_NE(motion(*z), "attack");
}

TEST_F(ZombieTest, DeathHeadBodyAndRecord) {
    auto config = battle::kit::battleConfig({});
    // Two empty waves and very late end times keep other enemies and the end of the battle out of
    // this long test.
    config.wave.summon = {{}, {}};
    config.wave.wave_end_time = 600000;
    config.wave.game_end_time = 600000;
    config.wave.health = 2;
    config.wave.kill_each_bonus = 1;
    start(std::move(config));
    harness.advance(100);
    force(90, 120, 100);
    auto z = std::dynamic_pointer_cast<ZombieStandard>(
        world->summonBasic(&ZombieStandard::classData(), 400, 200));
    harness.step();
    // Must come before the killing hit, because the head takes this draw as it flies off.
    force(-3, 3, 2);  // the head's j
    hit(*z, 10000, 1);
    const auto deathAt = harness.now();
    EXPECT_FALSE(z->isAlive());
    ASSERT_TRUE(z->dumy());
    auto head = z->dumy()->group();
    EXPECT_EQ(head->x, 10);
    EXPECT_EQ(head->y, -50);
    EXPECT_FALSE(head->isVisible);
    EXPECT_TRUE(world->enemyDeathActorGroup().contains(*z));
    EXPECT_GE(z->group->rotation, -15);
    EXPECT_LE(z->group->rotation, 15);
    const double x0 = z->group->x;
    // The head stays hidden at its starting offset until it begins to fly, which two steps are
    // enough to reach.
    harness.step();
    harness.step();
    EXPECT_TRUE(head->isVisible);
    harness.advance(600);
    // The draw j = 2 counts twice in x and once in y: 65 + 4 = 69 and 2 + 2 = 4.
    EXPECT_EQ(head->x, 65 + 2 * 2);
    EXPECT_EQ(head->y, 2 + 2);
    EXPECT_GE(z->group->x - x0, 20);
    EXPECT_LE(z->group->x - x0, 40);

    const auto& entry = world->record().actor.at(z);
    EXPECT_EQ(entry.code, "MST_ZOMBIE_N");
    // The wave's factor of 2 makes the health 200. Its natural logarithm is 5.298, floored to 5,
    // and doubled this gives a score of 10.
    EXPECT_EQ(entry.score, std::floor(std::log(200.0)) * 2);
    EXPECT_EQ(entry.phase.at("death").size(), 1u);

    // Dead: requests and hits do nothing, and nothing replays after a pause.
    const double damage = z->model->state.health_damage;
    hit(*z, 5, 10);
    z->action(ActionEvent{"move"});
    EXPECT_EQ(motion(*z), "death");
    EXPECT_EQ(z->model->state.health_damage, damage);
    // Both animations must have ended before the pause; otherwise their frames could still change
    // for ordinary reasons and say nothing about a replay.
    ASSERT_TRUE(until([&] { return z->body()->ended() && z->dumy()->ended(); }, 3000));
    const int bodyFrame = z->body()->frame(), headFrame = z->dumy()->frame();
    world->pause();
    harness.advance(500);
    world->resume();
    harness.advance(500);
    EXPECT_EQ(z->body()->frame(), bodyFrame);
    EXPECT_EQ(z->dumy()->frame(), headFrame);
    EXPECT_EQ(head->x, 69);

    // The removal's 5000 ms skip the 500 ms pause.
    std::weak_ptr<ZombieStandard> weak = z;
    // The test drops its own reference so that only the weak one is left to watch the removal.
    z.reset();
    // 5000 ms of battle time and the 500 ms pause put the removal at 5500 on the harness clock.
    // This stops 20 ms short of it, and the next advance ends 20 ms past it.
    harness.advance(static_cast<double>(deathAt + 5500 - harness.now() - 20));
    EXPECT_FALSE(weak.expired() ? false : !weak.lock()->alive());
    harness.advance(40);
    EXPECT_TRUE(weak.expired() || !weak.lock()->alive());
}

TEST_F(ZombieTest, PauseFreezesAStepAndTheRemoval) {
    startQuiet();
    auto z = summon(ZombieStandard::classData(), 480, 200);
    const double x0 = z->group->x;
    ASSERT_TRUE(until([&] { return z->group->x != x0; }));
    harness.advance(100);
    world->pause();
    const double xp = z->group->x;
    const int frame = z->body()->frame();
    const auto self0 = world->selfTime();
    harness.advance(10000);
    EXPECT_EQ(z->group->x, xp);
    EXPECT_EQ(z->body()->frame(), frame);
    world->resume();
    harness.advance(400);
    // Measured from before the pause: 100 ms of walking before it and 400 ms after must add up to
    // one ordinary step, neither restarted nor cut short.
    const double moved = x0 - z->group->x;
    EXPECT_GE(moved, 30);
    EXPECT_LE(moved, 35);
    EXPECT_EQ(moved, std::floor(moved));
    // More than 10 seconds have gone by on the harness clock, but battle time must hold only the
    // part outside the pause.
    EXPECT_LT(world->selfTime() - self0, 1000);
}

TEST_F(ZombieTest, EliteDashesWhileBeyondThreeHundred) {
    startQuiet();
    auto z = std::static_pointer_cast<ZombieStandardElite>(
        summon(ZombieStandardElite::classData(), 480, 200));
    std::vector<double> stops;
    std::vector<std::string> motions, motionsAtSecondDash;
    double last = z->group->x;
    bool moving = false;
    for (int i = 0; i < 60 * 8; ++i) {
        harness.step();
        const std::string m = motion(*z);
        // Repeats are folded together, so the list holds the order of motions and not their
        // length.
        if (motions.empty() || motions.back() != m) motions.push_back(m);
        const bool now = z->group->x != last;
        // A stop is the first step without a change of x after one with a change.
        if (moving && !now) {
            stops.push_back(z->group->x);
            if (stops.size() == 2) motionsAtSecondDash = motions;
        }
        moving = now;
        last = z->group->x;
        if (stops.size() == 3) break;
    }
    ASSERT_EQ(stops.size(), 3u);
    // Each dash covers 100 px while x is above 300: 480 to 380, then 380 to 280. From 280 the
    // elite walks, so the third move is only 30 to 35.
    EXPECT_DOUBLE_EQ(stops[0], 380);
    EXPECT_DOUBLE_EQ(stops[1], 280);
    EXPECT_GE(280 - stops[2], 30);
    EXPECT_LE(280 - stops[2], 35);
    // No standing between the two dashes.
    EXPECT_EQ(motionsAtSecondDash, (std::vector<std::string>{"idle", "move"}));
}

TEST_F(ZombieTest, EliteAtThreeHundredWalks) {
    startQuiet();
    // 300 is the limit itself and doesn't count as beyond it, so the elite walks from here and
    // doesn't dash.
    auto z = summon(ZombieStandardElite::classData(), 300, 200);
    ASSERT_TRUE(until([&] { return z->group->x != 300; }));
    harness.advance(450);
    EXPECT_GE(300 - z->group->x, 30);
    EXPECT_LE(300 - z->group->x, 35);
}

TEST_F(ZombieTest, DashTrailFlickersGrowsAndGoes) {
    startQuiet();
    auto z = std::static_pointer_cast<ZombieStandardElite>(
        summon(ZombieStandardElite::classData(), 480, 200));
    // There is no trail until the elite first dashes.
    ASSERT_TRUE(until([&] { return z->effectDash() != nullptr; }));
    // Held here so that the trail's last values can still be read after it is no longer alive().
    auto trail = z->effectDash();
    auto g = trail->group();
    // The trail hangs on the zombie's own group, so its x and y are offsets from the zombie and it
    // travels along.
    EXPECT_EQ(g->parent(), z->group.get());
    EXPECT_EQ(g->x, 0);
    EXPECT_EQ(g->y, 0);
    EXPECT_DOUBLE_EQ(g->xScale, 0.3);
    EXPECT_DOUBLE_EQ(g->yScale, 0.8);
    std::set<double> alphas;
    for (int i = 0; i < 20; ++i) {
        harness.step();
        if (trail->sprite()) alphas.insert(trail->sprite()->alpha);
    }
    // The set must match exactly: both alphas have to appear within the 20 steps, and no value
    // between them.
    EXPECT_EQ(alphas, (std::set<double>{0.5, 1}));
    harness.advance(200);
    EXPECT_FALSE(trail->alive());
    EXPECT_DOUBLE_EQ(g->x, 30);
    EXPECT_DOUBLE_EQ(g->xScale, 0.5);
}

}  // namespace
}  // namespace enemies
