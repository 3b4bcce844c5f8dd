/*
 * Follows a boss that summons skulls, drifts along a curved path and ends in a dash that kills it.
 * Its decisions are watched through moveCount(), the events counted by heardCount() and the
 * cooldown values in its model. A volley costs the boss health for each skull, and that damage in
 * turn brings on the final dash. The tests reach rare states by writing damage, position or pet
 * count straight into the boss and then waiting for the next decision.
 */
#include "enemies/zombieskullking.h"

#include <gtest/gtest.h>

#include <cmath>

#include "battle/battleevent.h"
#include "enemies/bossfixture.h"
#include "enemies/zombieskull.h"

namespace enemies {
namespace {

using battle::ActionEvent;

class ZombieSkullKingTest : public testing::BossFixture {
  protected:
    std::string motion(const BossActor& k) const { return k.body()->motionName(); }
    std::vector<std::shared_ptr<ZombieSkull>> skulls() const {
        std::vector<std::shared_ptr<ZombieSkull>> out;
        // Other enemies in the group fail the cast and are skipped. The order of the snapshot is
        // kept, and the volley test relies on it to match skulls to lanes.
        for (auto& e : world->enemyGroup().snapshot())
            if (auto s = std::dynamic_pointer_cast<ZombieSkull>(e)) out.push_back(s);
        return out;
    }
};

TEST_F(ZombieSkullKingTest, EntersDriftsAndPaysForEachSkullOfItsVolley) {
    startQuiet();
    auto k = kingNamed<ZombieSkullKing>("ZombieSkullKing");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->group->x, 400);
    EXPECT_EQ(k->group->y, 200);
    EXPECT_EQ(k->model->inner.number("attack"), 10);
    EXPECT_EQ(k->body()->group()->y, -50);
    EXPECT_EQ(k->group->game.xSize, 100);
    EXPECT_EQ(k->group->game.ySize, 80);
    EXPECT_EQ(motion(*k), "intro");
    // The generated sheet names the attack frames without a sequence: no "attack" motion.
    EXPECT_FALSE(k->body()->hasMotion("attack"));
    EXPECT_TRUE(k->body()->hasMotion("dash"));

    force(1, 4, 4);  // the lowest lane is left out
    // One draw for each skull, taken in lane order and added to the king's x of 400: 350, 340 and
    // 330. The lanes left are 55 px apart.
    force(-100, 0, -50);
    force(-100, 0, -60);
    force(-100, 0, -70);
    ASSERT_TRUE(until([&] { return heardCount("summonPet") == 1; }, 3000));
    auto field = skulls();
    ASSERT_EQ(field.size(), 3u);
    const double ys[] = {100, 155, 210}, xs[] = {350, 340, 330};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(field[i]->group->y, ys[i]);
        EXPECT_NEAR(field[i]->group->x, xs[i], 1e-9);
        EXPECT_EQ(field[i]->model->state.feature, "none");
        EXPECT_EQ(field[i]->state.masterActor.lock(), k);
    }
    EXPECT_EQ(k->pets.summonPetCountNow, 3);
    // Each skull cost the king 1 % of 1500 (the class's own rate outside a gold roll).
    EXPECT_DOUBLE_EQ(k->model->state.health_damage, 45);
    EXPECT_EQ(heardCount("hit"), 3);
    EXPECT_EQ(soundCount("skullboss_damaged.wav"), 3);
    // The first path point is reached at once.
    EXPECT_EQ(k->moveCount(), 1);
    ASSERT_TRUE(until([&] { return k->moveCount() == 2; }, 2000));
    // The move count is the angle in radians: 350 + 50 sin 2 = 395.46.
    EXPECT_NEAR(k->model->inner.numberOr("move_pos_x_end", 0), 350 + 50 * std::sin(2.0), 1e-9);
}

TEST_F(ZombieSkullKingTest, NearlySpentItStopsTheVolleyThenDashesToItsDeath) {
    startQuiet();
    auto k = kingNamed<ZombieSkullKing>("ZombieSkullKing");
    ASSERT_TRUE(k);
    // 97 %: at most one skull, and its self-hit leaves the king alive.
    k->model->state.health_damage = 1500 * 0.97;
    auto e = battle::makeEvent("actor", "summonPet", k);
    // The qualified name calls Actor's own notify directly, without virtual dispatch to a derived
    // class.
    k->Actor::notify(e);
    EXPECT_EQ(skulls().size(), 1u);
    EXPECT_TRUE(k->isAlive());
    // At 98 % the next decision dashes: skulls first, then the king.
    auto heroine = world->player();
    // The heroine is put on the king's row so that the dash can hit her.
    heroine->base()->y = k->group->y;
    const double before = heroine->model->state.health_damage;
    ASSERT_TRUE(until([&] { return motion(*k) == "dash"; }, 3000));
    ASSERT_TRUE(until([&] { return heardCount("attack") == 1; }, 2000));
    EXPECT_DOUBLE_EQ(k->group->x, 200);
    // The blow falls at x 200 while the dash motion keeps playing, since the king has no attack
    // motion to change to. The flight goes on to -200, where it dies.
    EXPECT_EQ(motion(*k), "dash");
    EXPECT_EQ(heroine->model->state.health_damage, before + 10);
    ASSERT_TRUE(until([&] { return !k->isAlive(); }, 1500));
    EXPECT_DOUBLE_EQ(k->group->x, -200);
    ASSERT_TRUE(k->model->state.indemnity);
    EXPECT_TRUE(k->model->state.indemnity->isNone());
    EXPECT_EQ(heardCount("death"), 1);
    // The whole king hides when its death motion ends.
    ASSERT_TRUE(until([&] { return !k->alive() || !k->group->isVisible; }, 3000));
    if (k->alive()) EXPECT_EQ(motion(*k), "death");
}

TEST_F(ZombieSkullKingTest, ThePetDashWantsMoreThanFiveSkulls) {
    startQuiet();
    auto k = kingNamed<ZombieSkullKing>("ZombieSkullKing");
    ASSERT_TRUE(k);
    ASSERT_TRUE(until([&] { return heardCount("summonPet") == 1; }, 3000));
    // Five counted: no pet dash at the decisions that follow.
    k->pets.summonPetCountNow = 5;
    ASSERT_TRUE(until([&] { return k->moveCount() >= 3; }, 4000));
    // numberOr() falls back to 0, so 0 here means that no cooldown was set and the pet dash was
    // not used.
    EXPECT_EQ(k->model->inner.numberOr("skill_pet_dash_cooltime_end", 0), 0);
    k->pets.summonPetCountNow = 6;
    // A higher move count shows that another decision has passed, this time with six pets counted.
    const int moves = k->moveCount();
    ASSERT_TRUE(until([&] { return k->moveCount() > moves; }, 4000));
    EXPECT_GT(k->model->inner.numberOr("skill_pet_dash_cooltime_end", 0), 5000);
}

TEST_F(ZombieSkullKingTest, LeftOfTheFieldItDiesAndAsksForNothingMore) {
    startQuiet();
    auto k = kingNamed<ZombieSkullKing>("ZombieSkullKing");
    ASSERT_TRUE(k);
    // Moved before the first volley, so no summoning has been heard yet. The king must die from
    // its position alone, with an empty reward.
    k->group->x = -150;
    ASSERT_TRUE(until([&] { return !k->isAlive(); }, 3000));
    ASSERT_TRUE(k->model->state.indemnity);
    EXPECT_TRUE(k->model->state.indemnity->isNone());
    EXPECT_EQ(heardCount("summonPet"), 0);
    EXPECT_TRUE(skulls().empty());
    // Two more seconds show that no summoning was still pending when it died.
    harness.advance(2000);
    EXPECT_EQ(heardCount("summonPet"), 0);
}

TEST_F(ZombieSkullKingTest, APushThatCutsAMoveSendsItBackToDeciding) {
    startQuiet();
    auto k = kingNamed<ZombieSkullKing>("ZombieSkullKing");
    ASSERT_TRUE(k);
    // The first path point is reached at once, so the test waits for the second move, which takes
    // time and can be cut short.
    ASSERT_TRUE(until([&] { return k->moveCount() >= 2 && motion(*k) == "move"; }, 4000));
    const int count = k->moveCount();
    const double x = k->group->x;
    // 1 damage with a knockback of 300: the push, not the wound, has to break the move. The motion
    // falls back to idle within the call itself.
    k->action(hitOf(1, 300));
    EXPECT_EQ(motion(*k), "idle");
    harness.advance(20);
    EXPECT_GT(k->group->x, x + 50);
    // The count can rise only if the king decides again after the push, so this catches a king
    // left standing in idle.
    ASSERT_TRUE(until([&] { return k->moveCount() > count; }, 1000));
}

}  // namespace
}  // namespace enemies
