/*
 * Places rabbits of two classes in a stepped battle and checks what shows from outside: fields,
 * motions, positions, damage, drops and the battle record. A test starts the battle, summons
 * through the fixture, then advances the harness clock until a motion, a move or a death appears.
 * The life checked here runs from idle to move to a blast that kills the rabbit itself and pays no
 * drop, while a rabbit shot dead does pay one. Random draws that matter are pinned with force().
 */
#include "enemies/zombierabbit.h"

#include <gtest/gtest.h>

#include <set>

#include "enemies/wavefixture.h"
#include "enemies/zombierabbitelite.h"

namespace enemies {
namespace {

using battle::ActionEvent;

class ZombieRabbitTest : public testing::WaveFixture {
  protected:
    // The class data picks the kind while the returned type stays ZombieRabbit, so the same helper
    // serves the normal and the elite rabbit.
    std::shared_ptr<ZombieRabbit> rabbit(const battle::ClassData& cls, double x, double y,
                                         foundation::Delegate d = {}) {
        return summonAt<ZombieRabbit>(cls, x, y, std::move(d));
    }
    static std::string motion(const ZombieRabbit& r) { return r.body()->motionName(); }
};

TEST_F(ZombieRabbitTest, ClassFields) {
    startQuiet();
    struct Row {
        const battle::ClassData* cls;
        const char* code;
        double health, speed, delta, gap, ySize, yAdjust;
        platform::Easing easing;
    };
    // Only the values that differ between the kinds are in the table; attack 30 and attack_range
    // 30 are shared and checked as plain numbers below.
    for (const Row& r :
         {Row{&ZombieRabbit::classData(), "MST_RABBIT_N", 60, 300, 60, 30, 40, 20,
              platform::Easing::InOutQuad},
          Row{&ZombieRabbitElite::classData(), "MST_RABBIT_S", 120, 400, 100, 20, 60, 0,
              platform::Easing::Linear}}) {
        EXPECT_EQ(r.cls->codeField(), r.code);
        const auto& m = *r.cls->modelField();
        EXPECT_EQ(m.number("health"), r.health);
        EXPECT_EQ(m.number("attack"), 30);
        EXPECT_EQ(m.number("attack_range"), 30);
        EXPECT_EQ(m.number("move_speed"), r.speed);
        EXPECT_EQ(m.number("move_delta"), r.delta);
        EXPECT_EQ(m.number("move_delta_gap"), r.gap);
        EXPECT_EQ(r.cls->stateField()->easing, r.easing);
        EXPECT_FALSE(r.cls->stateField()->effect);
        auto z = rabbit(*r.cls, 400, 150);
        EXPECT_EQ(z->model->state.attack_type, "bomb");
        EXPECT_EQ(z->model->state.move_type, "straight");
        EXPECT_EQ(z->group->game.xSize, 40);
        EXPECT_EQ(z->group->game.ySize, r.ySize);
        EXPECT_EQ(z->group->game.yAdjust, r.yAdjust);
        EXPECT_EQ(motion(*z), "idle");
        z->remove();
    }
}

TEST_F(ZombieRabbitTest, CrouchSkipsToTheLandingFrameThenDecides) {
    startQuiet();
    auto z = rabbit(ZombieRabbit::classData(), 400, 150);
    std::set<int> frames;
    std::set<double> scales;
    while (motion(*z) == "idle") {
        harness.step();
        // The step just taken may be the one that leaves idle. Without this second check, a frame
        // and a time scale of the move motion would end up in the sets.
        if (motion(*z) != "idle") break;
        frames.insert(z->body()->frame());
        // Scales are gathered from frame 2 on. The set must come out as exactly {2}, so a single
        // step at another speed fails the test.
        if (z->body()->frame() >= 2) scales.insert(z->body()->timeScale());
    }
    EXPECT_EQ(frames.count(4) + frames.count(5) + frames.count(6), 0u);
    EXPECT_EQ(scales, (std::set<double>{2}));
    EXPECT_EQ(motion(*z), "move");
    EXPECT_DOUBLE_EQ(z->body()->timeScale(), 1);
}

TEST_F(ZombieRabbitTest, RunsStraightAlongItsRow) {
    startQuiet();
    auto z = rabbit(ZombieRabbit::classData(), 480, 70);
    ASSERT_TRUE(until([&] { return z->group->x != 480; }, 3000));
    EXPECT_EQ(motion(*z), "move");
    // The position first changes on frame 2 of the motion, so the run hangs on a frame and not on
    // the motion's start.
    EXPECT_EQ(z->body()->frame(), 2);
    harness.advance(320);
    // A step is move_delta 60 plus at most move_delta_gap 30, so from 480 the rabbit must stand
    // between 390 and 420.
    EXPECT_GE(480 - z->group->x, 60);
    EXPECT_LE(480 - z->group->x, 90);
    bool level = true;
    ASSERT_TRUE(until(
        [&] {
            // Sampled on each poll while the rabbit lives, so a drift off the row that is later
            // made good still fails.
            if (z->isAlive()) level &= z->group->y == 70;
            return !z->isAlive();
        },
        30000));
    EXPECT_TRUE(level);
    EXPECT_EQ(z->group->y, 70);
}

TEST_F(ZombieRabbitTest, BlowsUpAtThirtyWhereverTheHeroineIs) {
    startQuiet();
    const double before = heroineDamage();
    // At x 30 the rabbit is already at the blast line. Row 250 keeps the heroine out of the blast,
    // so her damage must not change.
    auto z = rabbit(ZombieRabbit::classData(), 30, 250);
    ASSERT_TRUE(until([&] { return !z->isAlive(); }, 2000));
    EXPECT_EQ(heroineDamage(), before);
    EXPECT_FALSE(world->enemyGroup().contains(*z));
}

TEST_F(ZombieRabbitTest, BlastTakesThirtyAndLeavesNothing) {
    startQuiet();
    struct Case {
        bool pet;
        // How many wave death checks the blast adds: 1 for a rabbit of its own, 0 for one with a
        // master.
        int waveDeaths;
    };
    for (Case c : {Case{false, 1}, Case{true, 0}}) {
        // A boss's minion is known by its master.
        auto master = summonAt<battle::Actor>(ZombieRabbit::classData(), 450, 250);
        // Both passes share one world, so the counters are compared as differences from these
        // readings and not as totals.
        const int checks = waveDeathChecks();
        const int dropsBefore = drops();
        const double before = heroineDamage();
        auto z = rabbit(ZombieRabbit::classData(), 100, heroineY() - 20);
        // Set before the blast, because the master decides whether the death counts for the wave.
        if (c.pet) z->state.masterActor = master;
        const double x0 = z->group->x;
        ASSERT_TRUE(until([&] { return motion(*z) == "attack" || !z->isAlive(); }, 5000));
        ASSERT_TRUE(until([&] { return !z->isAlive(); }, 500));
        EXPECT_EQ(heroineDamage(), before + 30) << c.pet;
        EXPECT_EQ(sparks("damage"), 0);
        EXPECT_FALSE(world->enemyGroup().contains(*z));
        ASSERT_TRUE(z->model->state.indemnity);
        // The indemnity has to be present and none at once: the blast leaves an explicit empty
        // reward, and the drop count stays where it was.
        EXPECT_TRUE(z->model->state.indemnity->isNone());
        EXPECT_EQ(drops(), dropsBefore);
        EXPECT_EQ(waveDeathChecks() - checks, c.waveDeaths) << c.pet;
        EXPECT_FALSE(world->record().actor.at(z).phase.count("death"));
        ASSERT_TRUE(z->dumy());
        EXPECT_EQ(z->dumy()->group()->x, 0);
        EXPECT_EQ(z->dumy()->group()->y, 0);
        // No slide: the body stays where it blew up, the head flies its own arc.
        const double x1 = z->group->x;
        // Forced only now, after the death, because the head still lies at 0, 0 and makes this
        // draw when its flight begins. A draw of 1 adds 2 to x and 1 to y, which gives 47 and 13.
        force(-3, 3, 1);
        harness.advance(700);
        EXPECT_EQ(z->group->x, x1);
        EXPECT_LE(x1, x0);
        EXPECT_EQ(z->dumy()->group()->x, 15 + 30 + 2);
        EXPECT_EQ(z->dumy()->group()->y, -8 + 20 + 1);
        z->remove();
        master->remove();
    }
}

TEST_F(ZombieRabbitTest, ShotDeadDropsAndScores) {
    startQuiet();
    auto z = rabbit(ZombieRabbit::classData(), 400, 150);
    harness.step();
    const int dropsBefore = drops();
    // 1000 is far above the health of 60, so one hit kills.
    hitWith(*z, 1000);
    EXPECT_FALSE(z->isAlive());
    EXPECT_EQ(drops(), dropsBefore + 1);
    EXPECT_EQ(world->record().actor.at(z).phase.at("death").size(), 1u);
}

TEST_F(ZombieRabbitTest, EliteSprintsWithoutStandingUntilAHitMotion) {
    startQuiet();
    auto z = rabbit(ZombieRabbitElite::classData(), 480, 200);
    ASSERT_TRUE(until([&] { return motion(*z) == "move"; }, 3000));
    // A cycle is shorter than a step: each cycle's start begins the next step, so the sprint
    // never stops; between two cycle starts it covers most of a 100-120 px step.
    std::vector<double> starts{z->group->x};
    int lastFrame = z->body()->frame();
    for (int i = 0; i < 60 * 2 && starts.size() < 3; ++i) {
        const double before = z->group->x;
        harness.step();
        ASSERT_EQ(motion(*z), "move");
        EXPECT_DOUBLE_EQ(z->body()->timeScale(), 3);
        // The first four steps are exempt, since the run may not have begun yet; after them x must
        // fall on every step.
        if (i > 3) EXPECT_LT(z->group->x, before) << i;
        // Catches the change to frame 1, not the frame itself, which can last several steps and
        // would otherwise be counted more than once.
        if (z->body()->frame() == 1 && lastFrame != 1) starts.push_back(z->group->x);
        lastFrame = z->body()->frame();
    }
    ASSERT_EQ(starts.size(), 3u);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i - 1] - starts[i], 100 * 0.9) << i;
        EXPECT_LE(starts[i - 1] - starts[i], 120) << i;
    }
    // One point of damage leaves the elite alive, so the hit motion is what breaks the sprint.
    hitWith(*z, 1, 10);
    EXPECT_EQ(motion(*z), "hit");
    ASSERT_TRUE(until([&] { return motion(*z) == "idle"; }, 1000));
    ASSERT_TRUE(until([&] { return motion(*z) == "move"; }, 2000));
    // The time scale is read only after x has changed, when the new sprint is really under way.
    const double x = z->group->x;
    ASSERT_TRUE(until([&] { return z->group->x != x; }, 500));
    EXPECT_DOUBLE_EQ(z->body()->timeScale(), 3);
}

}  // namespace
}  // namespace enemies
