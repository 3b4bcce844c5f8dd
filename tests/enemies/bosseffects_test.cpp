// The parts of the kings' frame and effects that the Standard King does not use, on a small
// king of the tests' own built on the real frame.
#include <gtest/gtest.h>

#include "battle/bullet.h"
#include "enemies/bossfixture.h"
#include "enemies/zombiecommonfunction.h"

namespace enemies {
namespace {

using battle::ActionEvent;
using battle::ActionSprite;

// One timed deed through the one-turn wait, with first-use arming.
class FixtureKing : public BossActor {
  public:
    // Built once, on the first call, and kept for the whole run, so its address can serve as the
    // identity of the class.
    static const battle::ClassData& classData() {
        static const battle::ClassData data = [] {
            battle::ClassData d;
            d.name = "fixtureking";
            d.base = &battle::ClassData::actor();
            d.make = [] { return std::make_shared<FixtureKing>(); };
            d.code = "MST_TEST_KING";
            // The cooldown end of 0 makes the deed due at the first decision, and the one-turn
            // wait then holds it for 1000. A king that decides at battle time 100 therefore starts
            // its deed near 1100, and may choose it again from about 3100, when the 3000 cooldown
            // has run out.
            d.model = battle::StatBlock{{"anti_knockback", 100},
                                        {"skill_deed_cooltime", 3000},
                                        {"skill_deed_cooltime_end", 0},
                                        {"action_oneturn_cooltime", 1000}};
            battle::SpriteData body;
            body.filename = "entity_standard_king";
            body.motion = {{"idle", "standby", 0},
                           {"deed", "attack", 1},
                           {"death", "body", 1},
                           {"head", "head", 1}};
            body.xSize = 60;
            body.ySize = 100;
            d.spriteData = body;
            // Builds a record with a single motion. The keys below end in SpriteData, while the
            // tests ask spriteRecord for the name without that ending, as in effectShockWave.
            auto record = [](std::string file, battle::MotionRow row) {
                battle::SpriteData s;
                s.filename = std::move(file);
                s.motion = {std::move(row)};
                return s;
            };
            d.sprites["effectAttackReadySpriteData"] =
                record("entity_boss_standby", {"attackReady", "ready", 1});
            d.sprites["effectShockWaveSpriteData"] =
                record("effect_shockwave", {"effect", "shockwave", 1});
            d.sprites["effectGoldSpriteData"] = record("effect_gold_back", {"effect", "back", 0});
            d.sprites["bloodEffectSpriteData"] = record("entity_boss_die", {"blood", "blood", 1});
            return d;
        }();
        return data;
    }
    // The gold aura test takes its version from here, so the borrowed name decides which settings
    // that effect gets.
    const BossEffectVersion& effectVersion() const override {
        return bossEffectVersion("zombierabbitrichking");
    }
    bool armFirst = false;
    int idleFrames = 0;
    std::vector<double> deeds;

  protected:
    bool playsMotion(const std::string& name) const override { return name == "deed"; }
    void decide() override {
        // Counted before any return, so a count that stands still proves decide was not called at
        // all, not merely that it chose nothing.
        ++idleFrames;
        const double t = selfTime();
        if (!cooldownDue("skill_deed", t)) return;
        // When arming takes place the turn ends here: no cooldown is started and no wait begins. A
        // later call, once the armed cooldown is due, goes on to the deed.
        if (armFirst && armFirstUse("skill_deed", t)) return;
        // The cooldown runs from the decision, not from the deed, so the one-turn wait is part of
        // the 3000 and not added to it.
        startCooldown("skill_deed", t);
        doOneActionCooltime("deed");
    }
    bool onBodyMotion(const std::string& motion, int, const std::string& phase) override {
        // Only the start of the motion is noted, which gives one entry for each deed, stamped with
        // the king's own time after the wait.
        if (motion == "deed" && phase == "began") deeds.push_back(selfTime());
        return false;
    }
    std::string damageSound() const override { return "test_damaged.wav"; }
};

class BossEffectsTest : public testing::BossFixture {
  protected:
    // Makes the king directly through Actor::create, without the director, so no caller hears it.
    // The world must be started first, because the king takes it and its player as the one to
    // chase. Its events are passed on to the world.
    std::shared_ptr<FixtureKing> fixtureKing(double x = 400, double y = 150) {
        battle::ActorParams p;
        p.world = std::static_pointer_cast<battle::ActorWorld>(world);
        p.x = x;
        p.y = y;
        p.chase = world->player();
        battle::ActorState state;
        state.camp = "enemy";
        state.type = "entity";
        p.state = state;
        p.delegate =
            foundation::Delegate([](foundation::NotifyEvent& e) { battle::passToWorld(e); });
        return std::dynamic_pointer_cast<FixtureKing>(
            battle::Actor::create(FixtureKing::classData(), p));
    }
    // Gives what the key holds at this moment. Take the pointer before an effect is shown again,
    // since the key may then name a newer sprite or nothing.
    static std::shared_ptr<ActionSprite> viewOf(battle::Actor& a, const std::string& key) {
        return battle::viewObject<ActionSprite>(a.view.get(key));
    }
};

TEST_F(BossEffectsTest, OneTurnWaitHoldsIdleFramesThenActsOnBattleTime) {
    startQuiet();
    auto k = fixtureKing();
    auto other = fixtureKing(300, 200);
    ASSERT_TRUE(until([&] { return k->oneTurnWaiting(); }, 200));
    // Taken as the wait begins, on the world's clock, so the pause below does not count towards
    // the difference checked later.
    const double start = static_cast<double>(world->selfTime());
    const int frames = k->idleFrames;
    harness.advance(500);
    EXPECT_EQ(k->idleFrames, frames);  // the flag holds every idle frame
    // Half of the 1000 wait is used up by now. A wait on real time would end during these 5000 and
    // give a deed; on battle time about 500 remain after resume. The tolerance of 40 leaves room
    // for two frames of 16.7 each.
    world->pause();
    harness.advance(5000);
    EXPECT_TRUE(k->deeds.empty());
    world->resume();
    ASSERT_TRUE(until([&] { return !k->deeds.empty(); }, 1000));
    EXPECT_FALSE(k->oneTurnWaiting());
    EXPECT_NEAR(k->deeds.front() - start, 1000, 40);
    // Each king keeps its own wait; removal cancels it.
    ASSERT_TRUE(until([&] { return other->oneTurnWaiting(); }, 4000));
    // This king may have done its first deed along with the other one, and then be in the wait for
    // its second; hence zero or one deed is accepted. The 2000 that follow are twice the wait, so
    // one that survived removal would show up as a further deed.
    other->remove();
    harness.advance(2000);
    EXPECT_TRUE(other->deeds.empty() || other->deeds.size() == 1u);
}

TEST_F(BossEffectsTest, FirstUseArmingOnlyArmsTheFirstChoice) {
    startQuiet();
    auto k = fixtureKing();
    // Set before time moves on, so that the first decision already meets it.
    k->armFirst = true;
    harness.advance(200);
    EXPECT_FALSE(k->oneTurnWaiting());
    const double armed = k->model->inner.numberOr("skill_deed_cooltime_end", 0);
    EXPECT_GT(armed, 0);
    ASSERT_TRUE(until([&] { return !k->deeds.empty(); }, 6000));
    // The armed end is when the deed first becomes due, and the one-turn wait is added to it: an
    // end of 3100 allows no deed before 4100.
    EXPECT_GE(k->deeds.front(), armed + 1000);
}

TEST_F(BossEffectsTest, OverlappingFlashesBothEnd) {
    startQuiet();
    auto k = fixtureKing();
    showEffectAttackReady(*k, {10, -20, 1, 1});
    auto first = viewOf(*k, "effectAttackReady");
    // Two steps between the flashes make the first end sooner, which leaves a moment when only the
    // second is alive.
    harness.step();
    harness.step();
    showEffectAttackReady(*k, {30, -40});
    auto second = viewOf(*k, "effectAttackReady");
    ASSERT_NE(first, second);
    EXPECT_EQ(first->group()->x, 10);
    EXPECT_EQ(second->group()->y, -40);
    ASSERT_TRUE(until([&] { return !first->alive(); }, 2000));
    EXPECT_TRUE(second->alive());
    // The first end clears the key, though the second was kept under it.
    EXPECT_FALSE(k->view.get("effectAttackReady"));
    ASSERT_TRUE(until([&] { return !second->alive(); }, 500));
}

TEST_F(BossEffectsTest, KeyedViewsOneTimeAndWithoutRecord) {
    startQuiet();
    auto k = fixtureKing();
    std::weak_ptr<battle::Actor> weak = k;
    EffectViewParams p;
    // The parameters reach the king through a weak pointer, so holding them does not keep it alive
    // after removal.
    p.actor = [weak] { return weak.lock(); };
    p.keyName = "effectOnce";
    p.spriteData = k->spriteRecord("effectShockWave");
    p.x = 5;
    p.y = 6;
    p.type.oneTime = true;
    spriteEffectView(p);
    auto first = viewOf(*k, "effectOnce");
    ASSERT_TRUE(first);
    ASSERT_TRUE(until([&] { return !first->alive(); }, 2000));
    // The same parameters are used again once the first view has ended: a one-time view is not
    // brought back, and a new sprite must appear under the key.
    spriteEffectView(p);
    auto second = viewOf(*k, "effectOnce");
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(second->alive());

    // No record: nothing is made.
    p.keyName = "effectNone";
    p.spriteData = nullptr;
    spriteEffectView(p);
    EXPECT_FALSE(k->view.get("effectNone"));

    // A kept view is made once, hides at its end and replays at the new place, scale 1.
    p.keyName = "effectKept";
    p.spriteData = k->spriteRecord("effectAttackReady");
    // Back to the defaults, which clears oneTime. The view now hides when its motion ends instead
    // of being destroyed.
    p.type = {};
    spriteEffectView(p);
    auto kept = viewOf(*k, "effectKept");
    ASSERT_TRUE(until([&] { return !kept->group()->isVisible; }, 2000));
    p.x = -20;
    p.y = -30;
    spriteEffectView(p);
    EXPECT_EQ(viewOf(*k, "effectKept"), kept);
    EXPECT_TRUE(kept->group()->isVisible);
    EXPECT_EQ(kept->group()->x, -20);
    EXPECT_EQ(kept->group()->xScale, 1);
    // A kept view belongs to its king and goes with it, even while it is showing.
    k->remove();
    EXPECT_FALSE(kept->alive());
}

TEST_F(BossEffectsTest, ShockwavePlaysThroughPauseAndRemoval) {
    startQuiet();
    auto k = fixtureKing(300, 120);
    doShowEffectShockWave(*k, bossEffectVersion("zombierabbitbullking"));
    std::shared_ptr<platform::DisplayObject> wave;
    auto& stage = harness.rt().stage();
    // The wave is looked for on the stage by position, since it is not kept under a key here. A
    // king at y 120 gives a wave at y 110. Nothing else may stand at that point, as the last match
    // wins.
    for (std::size_t i = 0; i < stage.numChildren(); ++i)
        if (auto c = stage.child(i); c->x == 300 && c->y == 110) wave = c;
    ASSERT_TRUE(wave);
    // With the battle paused and the king gone, the wave must still run to its end on the
    // harness's time and remove itself.
    world->pause();
    k->remove();
    harness.advance(2000);
    EXPECT_TRUE(wave->isRemoved());
}

TEST_F(BossEffectsTest, GoldAuraFlickersTintsAndFadesAfterDeath) {
    startQuiet();
    auto k = fixtureKing();
    doEffectGold(*k, k->effectVersion());
    auto aura = viewOf(*k, "effectGold");
    ASSERT_TRUE(aura);
    doEffectGold(*k, k->effectVersion());
    EXPECT_EQ(viewOf(*k, "effectGold"), aura);  // a second call keeps the running aura
    // The tint is read one step after the aura reaches its second frame. Green and blue are
    // checked as ranges rather than exact values, with red held at full.
    ASSERT_TRUE(until([&] { return aura->frame() == 2; }, 500));
    harness.step();
    const auto tint = k->body()->sprite()->tint;
    EXPECT_EQ(tint.r, 255);
    EXPECT_GE(tint.g, 200);
    EXPECT_LE(tint.g, 250);
    EXPECT_GE(tint.b, 100);
    EXPECT_LE(tint.b, 150);
    k->action(ActionEvent{"death"});
    harness.step();
    EXPECT_EQ(aura->group()->alpha, 1);  // the fade waits for the aura's restart
    ASSERT_TRUE(until([&] { return !aura->alive(); }, 3000));
    EXPECT_FALSE(k->view.get("effectGold"));
    EXPECT_EQ(k->body()->sprite()->tint.r, 255);
}

TEST_F(BossEffectsTest, DashTrailReplacesTheOneShown) {
    startQuiet();
    // Uses the real Standard King, because the small king above has no record for the dash.
    auto k = king();
    doShowEffectDash(*k, k->effectVersion());
    auto first = viewOf(*k, "effectDash");
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->group()->xScale, 0.4, 1e-9);
    EXPECT_NEAR(first->group()->yScale, 0.8, 1e-9);
    harness.advance(100);
    // Comes while the first trail is still running. The old sprite must be dead at once, not left
    // to finish, and the key must be empty when the second has ended.
    doShowEffectDash(*k, k->effectVersion());
    auto second = viewOf(*k, "effectDash");
    EXPECT_FALSE(first->alive());
    harness.advance(450);
    EXPECT_FALSE(second->alive());
    EXPECT_FALSE(k->view.get("effectDash"));
}

}  // namespace
}  // namespace enemies
