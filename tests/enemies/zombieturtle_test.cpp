/*
 * Checks a plain and an elite turtle zombie: their class values, walking rhythm, attack frame,
 * resistance to pushes, the elite's barrier and the end of a gold glow. Each test starts a quiet
 * world, places a turtle and steps the clock until a motion or frame is reached. Durations are
 * taken from the harness clock, or from the world's own clock where a pause must not count. Tests
 * that need the elite unshielded first move the end of its barrier cooldown far ahead.
 */
#include "enemies/zombieturtle.h"

#include <gtest/gtest.h>

#include "battle/buffcollection.h"
#include "enemies/wavefixture.h"
#include "enemies/zombieturtleelite.h"

namespace enemies {
namespace {

using battle::ActionEvent;

class ZombieTurtleTest : public testing::WaveFixture {
  protected:
    // The type parameter gives a test the concrete class when it needs members that Actor lacks.
    // The default is enough where only common fields are read.
    template <class T = battle::Actor>
    std::shared_ptr<T> turtle(const battle::ClassData& cls, double x, double y) {
        return summonAt<T>(cls, x, y);
    }
    // The body is looked up by its view name, so this works for an actor of either class.
    static std::shared_ptr<battle::ActionSprite> body(const battle::Actor& a) {
        return battle::viewObject<battle::ActionSprite>(a.view.get("body"));
    }
    static std::string motion(const battle::Actor& a) { return body(a)->motionName(); }
    static bool shielded(const battle::Actor& a) { return a.buff.count("buffbarrier") > 0; }
};

TEST_F(ZombieTurtleTest, ClassFields) {
    startQuiet();
    struct Row {
        const battle::ClassData* cls;
        const char* code;
        double health, speed, delta, gap;
        const char* sheet;
    };
    for (const Row& r :
         {Row{&ZombieTurtle::classData(), "MST_PIGZOM_N", 300, 1200, 20, 10, "entity_turtle"},
          Row{&ZombieTurtleElite::classData(), "MST_PIGZOM_S", 450, 400, 30, 5,
              "entity_turtle_sp"}}) {
        EXPECT_EQ(r.cls->codeField(), r.code);
        const auto& m = *r.cls->modelField();
        EXPECT_EQ(m.number("health"), r.health);
        EXPECT_EQ(m.number("attack"), 20);
        EXPECT_EQ(m.number("move_speed"), r.speed);
        EXPECT_EQ(m.number("move_delta"), r.delta);
        EXPECT_EQ(m.number("move_delta_gap"), r.gap);
        EXPECT_EQ(m.number("anti_knockback_percent"), 100);
        EXPECT_EQ(r.cls->spriteDataField()->filename, r.sheet);
        EXPECT_EQ(r.cls->stateField()->effect->filename, "entity_standard");
        EXPECT_EQ(r.cls->stateField()->effect->motion.sequence, "damage");
        auto z = turtle(*r.cls, 400, 150);
        EXPECT_EQ(body(*z)->group()->y, -30);
        EXPECT_EQ(z->group->game.xSize, 50);
        EXPECT_EQ(z->group->game.ySize, 60);
        EXPECT_EQ(z->group->game.yAdjust, 0);
        EXPECT_EQ(z->state.isAlive, true);
        // Life is recorded in the actor's own state, while the model's state has a separate field
        // of the same name that stays unset.
        EXPECT_FALSE(z->model->state.isAlive);
        EXPECT_EQ(motion(*z), "idle");
        z->remove();
    }
    // Both classes derive directly from the common actor, so a value changed in the plain turtle
    // does not carry over to the elite.
    EXPECT_EQ(ZombieTurtle::classData().base, &battle::ClassData::actor());
    EXPECT_EQ(ZombieTurtleElite::classData().base, &battle::ClassData::actor());
}

TEST_F(ZombieTurtleTest, StepsThenWaitsHalfASecondEvenThroughAHitMotion) {
    startQuiet();
    auto z = turtle(ZombieTurtle::classData(), 480, 150);
    ASSERT_TRUE(until([&] { return motion(*z) == "move"; }, 3000));
    const double x0 = z->group->x;
    ASSERT_TRUE(until([&] { return z->group->x != x0; }, 200));
    // The first shift comes with frame 1 of the motion, so the turtle stands still during frame 0.
    EXPECT_EQ(body(*z)->frame(), 1);
    // This is just longer than the move_speed of 1200, so one step has finished.
    harness.advance(1220);
    // A step covers the move_delta of 20 plus up to 10 from move_delta_gap.
    EXPECT_GE(x0 - z->group->x, 20);
    EXPECT_LE(x0 - z->group->x, 30);
    struct Case {
        bool hit;
    };
    // The wait is counted from the end of the step. In the second case a hit motion starts 100 ms
    // into it and must neither restart nor lengthen it.
    for (Case c : {Case{false}, Case{true}}) {
        // A finished step keeps the name "move" while the turtle waits, so ended() is needed to
        // tell a running step from a finished one.
        ASSERT_TRUE(until([&] { return !body(*z)->ended() && motion(*z) == "move"; }, 3000));
        ASSERT_TRUE(until([&] { return body(*z)->ended(); }, 3000));
        const auto exitAt = harness.now();
        if (c.hit) {
            harness.advance(100);
            hitWith(*z, 1, 10);
            EXPECT_EQ(motion(*z), "hit");
        }
        ASSERT_TRUE(until([&] { return motion(*z) == "move" && !body(*z)->ended(); }, 1000));
        EXPECT_GE(harness.now() - exitAt, 500) << c.hit;
        // The small margin is there because a change can only be noticed on a frame, never between
        // two.
        EXPECT_LE(harness.now() - exitAt, 500 + 34) << c.hit;
    }
}

TEST_F(ZombieTurtleTest, BlowsLandOnTheirOwnFrame) {
    startQuiet();
    for (const auto* cls : {&ZombieTurtle::classData(), &ZombieTurtleElite::classData()}) {
        // Close to the heroine and on her row, the turtle can attack without walking the whole
        // field first.
        auto z = turtle(*cls, 95, heroineY());
        z->model->inner.set("skill_barrier_cooltime_end", 1e12);
        ASSERT_TRUE(until([&] { return motion(*z) == "attack"; }, 10000)) << cls->name;
        const double before = heroineDamage();
        // The plain turtle's blow lands on frame 4 and the elite's on frame 2. The heroine must be
        // unhurt one frame earlier and have taken 20 on the frame itself.
        const int frame = cls == &ZombieTurtle::classData() ? 4 : 2;
        ASSERT_TRUE(until([&] { return body(*z)->frame() == frame - 1; }, 1000));
        EXPECT_EQ(heroineDamage(), before);
        ASSERT_TRUE(until([&] { return body(*z)->frame() == frame; }, 1000));
        EXPECT_EQ(heroineDamage(), before + 20) << cls->name;
        z->remove();
    }
}

TEST_F(ZombieTurtleTest, NeitherIsPushed) {
    startQuiet();
    for (const auto* cls : {&ZombieTurtle::classData(), &ZombieTurtleElite::classData()}) {
        auto z = turtle(*cls, 300, 150);
        z->model->inner.set("skill_barrier_cooltime_end", 1e12);
        harness.step();
        const double x = z->group->x;
        // A push can come with a hit or through the controller, and the anti_knockback_percent of
        // 100 has to cancel both.
        hitWith(*z, 1, 1, 40);
        // The wind pushes through the controller with a knockback of 100.
        auto wind = battle::StatModel::create(battle::StatBlock{{"knockback", 100}});
        z->controller->notify(*z, ActionEvent{"knockback", wind});
        harness.advance(150);
        EXPECT_LE(z->group->x, x + 2.5) << cls->name;  // only its own bob
        z->remove();
    }
}

TEST_F(ZombieTurtleTest, EliteRaisesItsBarrierOnTheBattleClock) {
    startQuiet();
    auto z = turtle<ZombieTurtleElite>(ZombieTurtleElite::classData(), 400, 150);
    ASSERT_TRUE(until([&] { return motion(*z) == "barrier"; }, 2000));
    const double decidedAt = static_cast<double>(world->selfTime());
    // The cooldown starts with the decision to raise the barrier and not when the barrier is up or
    // gone.
    EXPECT_NEAR(z->model->inner.numberOr("skill_barrier_cooltime_end", 0), decidedAt + 10000,
                100);
    harness.step();
    // The raising motion plays at a fifth of normal speed, and the speed has to be back at 1 once
    // the barrier stands.
    EXPECT_DOUBLE_EQ(z->body()->timeScale(), 0.2);
    ASSERT_TRUE(until([&] { return shielded(*z); }, 3000));
    EXPECT_EQ(motion(*z), "idle");
    EXPECT_DOUBLE_EQ(z->body()->timeScale(), 1);
    auto front = battle::viewObject<battle::ActionSprite>(z->view.get("effectbarrier"));
    ASSERT_TRUE(front);
    EXPECT_EQ(front->motion()->sequence, "barrierfront");
    // The mirroring may sit on the group or on the sprite inside it, so only the product of both
    // scales says which way the picture faces.
    EXPECT_DOUBLE_EQ(front->group()->xScale * front->sprite()->xScale, -1);
    EXPECT_DOUBLE_EQ(front->group()->x, -15);
    EXPECT_DOUBLE_EQ(front->group()->y, 0);
    // Despite its sequence name, this part has the lower index and is therefore drawn behind the
    // body.
    EXPECT_LT(z->group->indexOf(*front->group()), z->group->indexOf(*z->body()->group()));
    const auto raisedAt = world->selfTime();

    // Blocked: no damage, a spark at (0, 0), no element, no push.
    const double x = z->group->x;
    hitWith(*z, 50, 1, 40);
    EXPECT_EQ(z->model->state.health_damage, 0);
    // The spark of a blocked hit goes into the barrier's own group, where the newest child is the
    // last.
    auto& flashes = *z->buff.at("buffbarrier")->group;
    ASSERT_GT(flashes.numChildren(), 0u);
    EXPECT_EQ(flashes.children().back()->x, 0);
    EXPECT_EQ(flashes.children().back()->y, 0);
    battle::BuffParams ice;
    ice.actor = z;
    ice.world = world;
    // While the barrier stands, the ice effect is refused and nothing is created.
    EXPECT_FALSE(battle::newIceElemental(ice));
    harness.advance(150);
    EXPECT_LE(z->group->x, x + 0.5);

    // A 10 s pause does not shorten the barrier.
    world->pause();
    harness.advance(10000);
    world->resume();
    ASSERT_TRUE(until([&] { return !shielded(*z); }, 6000));
    // Both times come from the battle clock, so the pause adds nothing. A barrier raised at 3000
    // would be gone at about 8000.
    EXPECT_NEAR(static_cast<double>(world->selfTime() - raisedAt), 5000, 150);
    // The next one comes at the first standby end 10 s of battle after the decision.
    ASSERT_TRUE(until([&] { return motion(*z) == "barrier"; }, 12000));
    EXPECT_GT(static_cast<double>(world->selfTime()), decidedAt + 10000);
    // A cooldown that runs out during a standby has to wait for its end, which is what the extra
    // 2500 allows for.
    EXPECT_LT(static_cast<double>(world->selfTime()), decidedAt + 10000 + 2500);
}

TEST_F(ZombieTurtleTest, ADeadGoldTurtlesGlowFades) {
    startQuiet();
    auto z = turtle(ZombieTurtle::classData(), 400, 150);
    battle::BuffParams p;
    p.actor = z;
    p.world = world;
    p.time = 100;
    battle::newChangeGold(p);
    ASSERT_TRUE(until([&] { return z->view.get("effectGold") != nullptr; }, 1000));
    // The damage is far above the turtle's 300 health, so one hit kills it while it still glows.
    hitWith(*z, 10000);
    EXPECT_FALSE(z->isAlive());
    ASSERT_TRUE(until([&] { return z->view.get("effectGold") == nullptr; }, 3000));
}

}  // namespace
}  // namespace enemies
