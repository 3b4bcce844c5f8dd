/*
 * Checks a flying skull whose role is drawn at its summoning. After the intro an attacker dashes
 * at once, while a defender first circles a zombie under it and dashes when its time is up, or
 * dashes at once if it finds none. The dash blasts at x 120 and carries on to x -100, where the
 * skull dies without a drop. The tests pin the draws with force(), so the order of those calls and
 * the summon matters.
 */
#include "enemies/zombieskull.h"

#include <gtest/gtest.h>

#include <cmath>

#include "battle/buffcollection.h"
#include "enemies/wavefixture.h"
#include "enemies/zombiestandard.h"

namespace enemies {
namespace {

using battle::ActionEvent;

class ZombieSkullTest : public testing::WaveFixture {
  protected:
    // A skull of the role draw (10: attacker) at (x, y).
    std::shared_ptr<ZombieSkull> skull(int role, double x, double y) {
        // The role is drawn during the summon, so the value has to be forced first. Other draws
        // use the same 1 to 10 range, and a test that needs one forces it after this call.
        force(1, 10, role);
        return summonAt<ZombieSkull>(ZombieSkull::classData(), x, y);
    }
    static std::string motion(const ZombieSkull& s) { return s.body()->motionName(); }
    bool introDone(const ZombieSkull& s) const { return motion(s) != "intro"; }
};

TEST_F(ZombieSkullTest, ClassFieldsAndWhatItRefuses) {
    startQuiet();
    const auto& cls = ZombieSkull::classData();
    EXPECT_EQ(cls.codeField(), "MST_SKULL_N");
    EXPECT_EQ(cls.modelField()->number("health"), 150);
    EXPECT_EQ(cls.modelField()->number("attack"), 10);
    EXPECT_EQ(cls.stateField()->effect->filename, "entity_skull");
    auto s = skull(5, 300, 150);
    EXPECT_EQ(s->model->inner.number("immunity"), 100);
    EXPECT_EQ(s->model->state.attack_type, "bomb");
    EXPECT_EQ(s->group->game.xSize, 40);
    EXPECT_EQ(s->group->game.ySize, 40);
    EXPECT_EQ(s->group->game.yAdjust, 40);
    EXPECT_EQ(s->body()->group()->y, 20);
    EXPECT_EQ(motion(*s), "intro");
    harness.step();
    const double x = s->group->x;
    // A knockback of 40 with the hit and one of 100 by notification must both leave x alone, while
    // the hit's 1 damage still counts: immunity stops the push, not the harm.
    s->action(hitOf(1, 40));
    auto wind = battle::StatModel::create(battle::StatBlock{{"knockback", 100}});
    s->controller->notify(*s, ActionEvent{"knockback", wind});
    harness.advance(150);
    EXPECT_EQ(s->group->x, x);
    EXPECT_EQ(s->model->state.health_damage, 1);
    battle::BuffParams ice;
    // The effect is asked for with a real actor and world, so the empty result is down to the
    // skull and not to missing parameters.
    ice.actor = s;
    ice.world = world;
    EXPECT_FALSE(battle::newIceElemental(ice));
}

TEST_F(ZombieSkullTest, RolesAndTheirFirstMove) {
    startQuiet();
    auto host = summonAt<battle::Actor>(ZombieStandard::classData(), 300, 150);
    // With no step length and no gap the zombie stays in place, so each skull summoned at its
    // position is over it when the intro ends.
    host->model->inner.set("move_delta", 0.0);
    host->model->inner.set("move_delta_gap", 0.0);
    struct Case {
        int draw;
        const char* role;
        const char* after;  // over the zombie once the intro ends
    };
    // 10 gives an attacker; 9 and 1, the two ends of the other draws, give a defender.
    for (Case c : {Case{10, "attacker", "dash"}, Case{9, "defender", "move"},
                   Case{1, "defender", "move"}}) {
        auto s = skull(c.draw, host->group->x, host->group->y);
        EXPECT_EQ(s->role(), c.role);
        ASSERT_TRUE(until([&] { return introDone(*s); }, 3000));
        // One more step lets the decision that follows the intro set its motion.
        harness.step();
        EXPECT_EQ(motion(*s), c.after) << c.draw;
        s->remove();
    }
    // A defender with nobody under it dashes at once; skulls never host each other.
    auto a = skull(3, 400, 250);
    // Both skulls share one spot, so each would have the other as host if skulls were accepted.
    auto b = skull(4, 400, 250);
    ASSERT_TRUE(until([&] { return introDone(*a) && introDone(*b); }, 3000));
    harness.step();
    EXPECT_EQ(motion(*a), "dash");
    EXPECT_EQ(motion(*b), "dash");
    EXPECT_FALSE(a->master());
}

TEST_F(ZombieSkullTest, DefenderCirclesItsHostThenDashes) {
    startQuiet();
    auto host = summonAt<battle::Actor>(ZombieStandard::classData(), 300, 150);
    host->model->inner.set("move_delta", 0.0);
    host->model->inner.set("move_delta_gap", 0.0);
    auto s = skull(2, 300, 150);
    force(1, 10, 3);  // 3 x 500 ms around the host
    // The next two draws are the radii of the circle, 40 across and 20 down. With moveCount 1 as
    // the angle in radians, the first point is 300 + 40 sin 1 = 333.66 and 150 + 20 cos 1 =
    // 160.81.
    force(10, 100, 40);
    force(10, 50, 20);
    ASSERT_TRUE(until([&] { return motion(*s) == "move"; }, 3000));
    const auto circlingFrom = world->selfTime();
    EXPECT_EQ(s->master(), host);
    EXPECT_EQ(s->moveCount(), 1);
    EXPECT_NEAR(s->model->inner.numberOr("move_pos_x_end", 0), std::sin(1.0) * 40 + 300, 1e-9);
    EXPECT_NEAR(s->model->inner.numberOr("move_pos_y_end", 0), std::cos(1.0) * 20 + 150, 1e-9);
    // 3 x 500 ms gives 1500. The slack of 120 ms covers the gap between the cooldown's start and
    // the poll that sees the move motion.
    EXPECT_NEAR(s->model->inner.numberOr("attack_cooltime_end", 0),
                static_cast<double>(circlingFrom) + 1500, 120);
    ASSERT_TRUE(until([&] { return motion(*s) == "dash"; }, 5000));
    EXPECT_GE(world->selfTime() - circlingFrom, 1400);
    EXPECT_GT(s->moveCount(), 1);
}

TEST_F(ZombieSkullTest, DashBlastsAtOneTwentyAndFliesOff) {
    startQuiet();
    const int dropsBefore = drops();
    auto s = skull(10, 480, heroineY() - 40);
    ASSERT_TRUE(until([&] { return motion(*s) == "dash"; }, 3000));
    const auto dashAt = harness.now();
    const double before = heroineDamage();
    ASSERT_TRUE(until([&] { return motion(*s) == "attack"; }, 1500));
    // From 480 to 120 is 360 px in 720 ms, or half a pixel per millisecond.
    EXPECT_NEAR(static_cast<double>(harness.now() - dashAt), 720, 40);
    EXPECT_DOUBLE_EQ(s->group->x, 120);
    EXPECT_EQ(heroineDamage(), before + 10);
    EXPECT_GT(sparks("attack"), 0);
    // The skull leaves the enemy group at the blast, although it still counts as alive until it
    // reaches -100 some 500 ms later.
    EXPECT_FALSE(world->enemyGroup().contains(*s));
    ASSERT_TRUE(until([&] { return !s->isAlive(); }, 1000));
    EXPECT_NEAR(static_cast<double>(harness.now() - dashAt), 720 + 500, 60);
    EXPECT_DOUBLE_EQ(s->group->x, -100);
    EXPECT_EQ(drops(), dropsBefore);
    EXPECT_FALSE(world->record().actor.at(s).phase.count("death"));
    // isAlive() turned false at -100; alive() follows later, and no second blast may come in
    // between.
    ASSERT_TRUE(until([&] { return !s->alive(); }, 2000));
    EXPECT_EQ(heroineDamage(), before + 10);
}

TEST_F(ZombieSkullTest, ShotDeadWhileDashingFliesOnWithoutBlasting) {
    startQuiet();
    auto s = skull(10, 480, heroineY() - 40);
    ASSERT_TRUE(until([&] { return motion(*s) == "dash"; }, 3000));
    // After 200 ms the skull is about 100 px into the dash, well short of the blast line at 120.
    harness.advance(200);
    const int dropsBefore = drops();
    const double before = heroineDamage(), x = s->group->x;
    s->action(hitOf(1000));
    EXPECT_FALSE(s->isAlive());
    EXPECT_EQ(drops(), dropsBefore + 1);
    harness.advance(100);
    EXPECT_LT(s->group->x, x);
    std::weak_ptr<ZombieSkull> weak = s;
    // The test gives up its own reference, so the skull may be freed; the wait takes either a dead
    // handle or a skull that is no longer alive().
    s.reset();
    ASSERT_TRUE(until([&] { return weak.expired() || !weak.lock()->alive(); }, 2000));
    EXPECT_EQ(heroineDamage(), before);
}

TEST_F(ZombieSkullTest, ADashOrderRestartsTheDash) {
    startQuiet();
    auto s = skull(10, 480, heroineY() - 40);
    ASSERT_TRUE(until([&] { return motion(*s) == "attack"; }, 3000));
    // Read once the attack motion shows, when the first blast has already landed, so the 10
    // expected below belongs to the second blast alone.
    const double before = heroineDamage();
    harness.advance(100);
    const double from = s->group->x;
    ASSERT_LT(from, 120);
    s->action(ActionEvent{"dash"});
    // Moving right proves that the skull turns back towards 120 instead of carrying on to the left
    // edge.
    ASSERT_TRUE(until([&] { return s->group->x > from + 1; }, 300));
    ASSERT_TRUE(until([&] { return s->group->x == 120; }, 1000));
    harness.step();
    EXPECT_EQ(heroineDamage(), before + 10);
    EXPECT_EQ(motion(*s), "attack");
}

}  // namespace
}  // namespace enemies
