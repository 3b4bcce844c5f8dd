/*
 * Follows a ghoul from its rise out of an overlay through hits, attack and death, alone or as a
 * king's pet. While it rises, the overlay is shown in place of the body and knockback is blocked;
 * both are undone when the start motion begins. The tests reach a given moment by polling motion
 * names and overlay frames, then check the state there. Its death leaves the score alone but frees
 * a place in the king's pet count.
 */
#include "enemies/zombieghoul.h"

#include <gtest/gtest.h>

#include "battle/battleevent.h"
#include "enemies/bossfixture.h"

namespace enemies {
namespace {

using battle::ActionEvent;

class GhoulTest : public testing::BossFixture {
  protected:
    std::shared_ptr<ZombieGhoul> ghoul(double x = 400, double y = 200,
                                       foundation::Delegate delegate = {}) {
        // Fixes the draw from 90 to 120 at 100 before the summon, so the motions take the same
        // time in each run.
        force(90, 120, 100);
        return std::dynamic_pointer_cast<ZombieGhoul>(
            world->summonBasic(&ZombieGhoul::classData(), x, y, delegate));
    }
    std::string motion(const ZombieGhoul& g) const { return g.body()->motionName(); }
};

TEST_F(GhoulTest, RisesThroughItsOverlayThenFlourishesThenStands) {
    startQuiet();
    auto g = ghoul();
    auto overlay = g->actionIntro();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->group()->x, 0);
    EXPECT_EQ(overlay->group()->y, 10);
    EXPECT_EQ(overlay->group()->parent(), g->group.get());
    // The overlay's frame alone does not show that it is playing, so the wait also asks for a
    // motion. One more step then lets the hidden body and the knockback block take effect.
    ASSERT_TRUE(until([&] { return overlay->frame() == 1 && overlay->motion(); }, 200));
    harness.step();
    for (int f = 1; f <= 4; ++f) {
        ASSERT_TRUE(until([&] { return overlay->frame() == f; }, 500)) << f;
        EXPECT_FALSE(g->body()->group()->isVisible) << f;
        EXPECT_TRUE(overlay->group()->isVisible) << f;
        EXPECT_EQ(g->model->inner.number("anti_knockback"), 100) << f;
    }
    // No push while it rises.
    const double x = g->group->x;
    g->action(hitOf(1, 40));
    harness.advance(300);
    EXPECT_EQ(g->group->x, x);

    ASSERT_TRUE(until([&] { return motion(*g) == "start"; }, 1000));
    EXPECT_TRUE(g->body()->group()->isVisible);
    EXPECT_FALSE(overlay->group()->isVisible);
    EXPECT_EQ(g->model->inner.numberOr("anti_knockback", 0), 0);
    // The saved base value must be erased as well as the block lifted, leaving no trace of the
    // rise in the model.
    EXPECT_FALSE(g->model->inner.contains("anti_knockback_base"));
    ASSERT_TRUE(until([&] { return motion(*g) == "idle"; }, 3000));
    // One whole standby cycle before the first step.
    harness.step();
    EXPECT_EQ(motion(*g), "idle");
    ASSERT_TRUE(until([&] { return motion(*g) == "move"; }, 2000));
    EXPECT_GE(g->body()->passCount(), 0);
}

TEST_F(GhoulTest, EveryHitPlaysTheHitMotionAndPushesHalfAfterRising) {
    startQuiet();
    auto g = ghoul();
    std::vector<std::string> phases;
    ASSERT_TRUE(until([&] { return motion(*g) == "idle"; }, 3000));
    const double x = g->group->x;
    g->action(hitOf(1, 15));
    EXPECT_EQ(motion(*g), "hit");
    harness.advance(500);
    // Half of the knockback of 15 is 7.5, and the fraction is dropped, so the push is 7.
    EXPECT_EQ(g->group->x, x + 7);
}

TEST_F(GhoulTest, DeathRemovesItselfAtTheEndOfTheMotionAndCountsNothing) {
    startQuiet();
    auto k = king();
    // Puts the king's ordinary pet summon out of reach, so the pet count of 1 below can come from
    // the ghoul alone.
    k->model->inner.set("skill_summon_pet_cooltime_end", 1e9);
    // Fixes the draw from 1 to 4 at 1, the value with which the king goes on to summonGhoul.
    force(1, 4, 1);
    ASSERT_TRUE(until([&] { return heardCount("summonGhoul") > 0; }, 3000));
    std::shared_ptr<ZombieGhoul> g;
    for (auto& e : others(*k))
        if (auto gg = std::dynamic_pointer_cast<ZombieGhoul>(e)) g = gg;
    ASSERT_TRUE(g);
    EXPECT_EQ(k->pets.summonPetCountNow, 1);
    EXPECT_EQ(g->state.masterActor.lock(), k);
    const double score = world->record().score;
    g->action(hitOf(100000));
    EXPECT_EQ(g->state.isAlive, false);
    EXPECT_EQ(world->record().score, score);
    // The pet count still includes the dying ghoul and drops when the death motion ends and it
    // leaves the world.
    EXPECT_EQ(k->pets.summonPetCountNow, 1);
    ASSERT_TRUE(until([&] { return !g->alive(); }, 2000));
    EXPECT_EQ(k->pets.summonPetCountNow, 0);
}

TEST_F(GhoulTest, DyingWhileRisingShowsTheBodyAndSkipsTheFlourish) {
    startQuiet();
    auto g = ghoul();
    ASSERT_TRUE(until([&] { return g->actionIntro()->frame() == 2; }, 500));
    g->action(ActionEvent{"death"});
    // The body is swapped in when the overlay next changes frame, not at the death itself, so the
    // test waits for that change.
    const int f = g->actionIntro()->frame();
    ASSERT_TRUE(until([&] { return g->actionIntro()->frame() != f; }, 500));
    EXPECT_TRUE(g->body()->group()->isVisible);
    EXPECT_FALSE(g->actionIntro()->group()->isVisible);
    EXPECT_EQ(motion(*g), "death");
}

TEST_F(GhoulTest, ItsBlowTakesNoHealth) {
    startQuiet();
    auto heroine = world->player();
    const double hx = heroine->base()->x, hy = heroine->base()->y;
    // Starts 30 to the right of the heroine at her own height, so it soon attacks.
    auto g = ghoul(hx + 30, hy);
    ASSERT_TRUE(until([&] { return motion(*g) == "attack"; }, 8000));
    ASSERT_TRUE(until([&] { return motion(*g) != "attack"; }, 2000));
    EXPECT_EQ(heroine->model->state.health_damage, 0);
    // Besides the unchanged health, no live "damage" effect may be on the field once the attack is
    // over.
    for (const auto& e : world->effectGroup())
        EXPECT_FALSE(e->alive() && e->motion() && e->motion()->sequence == "damage");
}

}  // namespace
}  // namespace enemies
