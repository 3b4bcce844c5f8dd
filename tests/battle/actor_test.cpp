/*
 * Checks the rules of Actor and of a test zombie built on it: moving, attacking, being hit,
 * knockback, skills, regeneration and removal. Each zombie chases one heroine standing at (100,
 * 200), so its starting position decides whether it steps or attacks. Actions are sent as events,
 * the simulated clock is advanced, and the test reads back the model, the position, the current
 * motion and the reported phases. Effects and buffers land in a recording world, where they can be
 * counted.
 */
#include "battle/actor.h"

#include <gtest/gtest.h>

#include "battle/services.h"
#include "battle/spritecache.h"
#include "foundation/random.h"
#include "kit/sheets.h"
#include "kit/testzombie.h"

namespace battle {
namespace {

using kit::TestZombie;

class ActorTest : public ::testing::Test {
  protected:
    ActorTest() : folder(harness) {
        SpriteCache::reset();
        // A fixed seed makes the random steps, shots and barriers repeat from run to run, so the
        // bounds below cannot fail by chance now and then.
        foundation::seedRandom(7);
        kit::addZombieSheet(folder);
        world = std::make_shared<kit::RecordingWorld>();
        heroine = Actor::create(ClassData::actor(), ActorParams{});
        heroine->group->x = 100;
        heroine->group->y = 200;
    }
    ~ActorTest() override { SpriteCache::reset(); }

    // The given stats are laid over those of the zombie's class. All zombies of a test report into
    // the same list, so its last entry belongs to whichever reported last.
    std::shared_ptr<TestZombie> zombie(double x, double y, StatBlock model = {},
                                       ActorState state = {}) {
        ActorParams p;
        p.model = model;
        p.state = state;
        p.x = x;
        p.y = y;
        p.world = world;
        p.chase = heroine;
        p.delegate =
            foundation::Delegate([this](foundation::NotifyEvent& e) { heard.push_back(e.phase); });
        return std::static_pointer_cast<TestZombie>(Actor::create(TestZombie::classData(), p));
    }
    static std::shared_ptr<StatModel> attacker(StatBlock stats) { return StatModel::create(stats); }

    // The sheet folder is built from the harness, so it has to be declared, and thus initialised,
    // after it.
    platform::testing::Harness harness;
    kit::SheetFolder folder;
    std::shared_ptr<kit::RecordingWorld> world;
    std::shared_ptr<Actor> heroine;
    std::vector<std::string> heard;
};

TEST_F(ActorTest, RecordOverClassAndTimeScale) {
    auto z = zombie(300, 200, {{"health", 300}});
    EXPECT_EQ(z->model->inner.number("health"), 300.0);
    EXPECT_EQ(z->model->inner.number("attack"), 10.0);
    // The override of 300 belongs to this one zombie; the class record keeps its 100 for the next.
    EXPECT_EQ(TestZombie::classData().modelField()->number("health"), 100.0);
    EXPECT_EQ(z->classData().codeField(), "MST_TEST_N");
    EXPECT_EQ(z->state.feature, "normal");

    ActorParams p;
    p.timeScale = 1;
    p.state = ActorState{};
    p.state->timeScale = 2;
    // The time scale in the state wins over the one in the parameters, which applies once the
    // state is absent.
    EXPECT_EQ(Actor::create(ClassData::actor(), p)->timeScale, 2.0);
    p.state.reset();
    EXPECT_EQ(Actor::create(ClassData::actor(), p)->timeScale, 1.0);
    // Just the zombie is heard: the two plain actors were created without a delegate.
    EXPECT_EQ(heard, (std::vector<std::string>{"new"}));
}

TEST_F(ActorTest, RemovalTakesItsViewsWhileTheModelStands) {
    auto z = zombie(300, 200);
    struct Modifier : ViewHandle {
        // Weak, because the zombie's view list owns this object; a shared pointer back would keep
        // both alive.
        std::weak_ptr<TestZombie> target;
        bool modelSeen = false, removed = false;
        void pause() override {}
        void resume() override {}
        void cancel() override {}
        void remove() override {
            removed = true;
            if (auto t = target.lock()) modelSeen = t->model != nullptr;
        }
    };
    auto modifier = std::make_shared<Modifier>();
    modifier->target = z;
    z->view.set(modifier.get(), modifier);
    // Held separately, since the zombie drops its own pointer on removal and the stats are still
    // read afterwards.
    auto model = z->model;
    z->remove();
    EXPECT_TRUE(modifier->removed);
    EXPECT_TRUE(modifier->modelSeen);
    EXPECT_EQ(heard.back(), "exit");
    // Late calls on a removed actor must be harmless: the timer is refused, and pausing or moving
    // has no effect.
    EXPECT_FALSE(z->timer(10, [](const auto&) {}));
    z->pause();
    z->action(ActionEvent{"move"});
    EXPECT_EQ(z->model, nullptr);
    EXPECT_EQ(model->inner.number("health"), 100.0) << "a projectile's subject model stays";
}

TEST_F(ActorTest, MoveStepsOrAttacks) {
    auto near = zombie(130, 200);
    near->action(ActionEvent{"move"});
    EXPECT_EQ(near->body->motionName(), "attack");

    // The step length has a random part, hence the repeats: from 150 a step of 30 to 35 ends
    // between 115 and 120.
    for (int i = 0; i < 20; ++i) {
        auto far = zombie(150, 200);
        far->action(ActionEvent{"move"});
        harness.advance(417);
        const double x = far->group->x;
        EXPECT_GE(x, 115);
        EXPECT_LE(x, 120);
        far->remove();
    }

    auto shooter = zombie(130, 240);
    shooter->model->state.attack_type = "range";
    int attacks = 0;
    for (int i = 0; i < 1000; ++i) {
        // Puts the motion back, or an attack from the previous round would be counted again.
        shooter->body->play("move");
        shooter->action(ActionEvent{"move"});
        attacks += shooter->body->motionName() == "attack";
    }
    // Expects an attack about every second time. For 1000 even chances the standard deviation is
    // about 16, so the margin of 50 is roughly three of them.
    EXPECT_GE(attacks, 450);
    EXPECT_LE(attacks, 550);

    auto straight = zombie(400, 150);
    straight->model->state.move_type = "straight";
    for (int i = 0; i < 5; ++i) {
        straight->action(ActionEvent{"move", nullptr, {}, {}, true});
        harness.advance(417);
        EXPECT_EQ(straight->group->y, 150);
    }

    auto low = zombie(160, 250);
    // The heroine is now 150 away in y, but a single step changes y by no more than 10, from 250
    // to 260.
    heroine->group->y = 400;
    low->action(ActionEvent{"move"});
    harness.advance(417);
    EXPECT_EQ(low->group->y, 260);
}

TEST_F(ActorTest, ShortStraightStepIsQuickerAndEndsInAnAttack) {
    auto rabbit = zombie(140, 200, {{"attack_range", 30}, {"move_delta", 60}});
    rabbit->model->state.move_type = "straight";
    rabbit->action(ActionEvent{"move"});
    // The loop below gives up after 1000 ms, so a missing attack fails the checks instead of
    // hanging the test.
    const auto start = harness.now();
    while (rabbit->body->motionName() != "attack" && harness.now() - start < 1000) harness.step();
    EXPECT_EQ(rabbit->group->x, 100);
    const double took = static_cast<double>(harness.now() - start);
    // The gap of 40 is shorter than the full step of 60, so the time shrinks in proportion: 400 *
    // 40 / 60 is about 267 ms.
    EXPECT_GE(took, 400.0 * 40 / 60 - 1);  // mstime is the frame time's whole ms
    EXPECT_LT(took, 400.0 * 40 / 60 + 34);
}

TEST_F(ActorTest, HitRules) {
    auto z = zombie(300, 200);
    EXPECT_EQ(z->action(ActionEvent{"hit", attacker({{"attack", 10}, {"attack_strong", 3}})}),
              std::nullopt);
    // 10 attack times 3 for the strong blow. The later blow of 80 brings the total to 110, over
    // the health of 100, and kills.
    EXPECT_EQ(z->model->state.health_damage, 30);
    ASSERT_EQ(world->effects.size(), 1u);
    EXPECT_EQ(world->effects[0].data.filename, "effect_damage_critical");
    EXPECT_EQ(world->effects[0].data.motion.sequence, "critical");
    EXPECT_GE(world->effects[0].scale, 0.3);
    EXPECT_LE(world->effects[0].scale, 0.7);

    auto tough = zombie(300, 200, {{"health", 5000}, {"force_damage_percent", 2}});
    tough->action(ActionEvent{"hit", attacker({{"attack", 1}})});
    tough->action(ActionEvent{"hit", attacker({{"attack", 999}})});
    // With force_damage_percent each hit costs 2 percent of 5000, that is 100, whether the attack
    // is 1 or 999.
    EXPECT_EQ(tough->model->state.health_damage, 200);

    // The huge health keeps it alive through 10000 blows. A chance of 20 percent should absorb
    // about 2000 of them; the others cost 1 each, so damage and absorbed blows must add up to
    // exactly 10000.
    auto guarded = zombie(300, 200, {{"health", 1e9}, {"barrier", 3000}, {"barrier_chance", 20}});
    world->buffers.clear();
    auto blow = attacker({{"attack", 1}});
    for (int i = 0; i < 10000; ++i) guarded->action(ActionEvent{"hit", blow});
    const double absorbed = static_cast<double>(world->buffers.size());
    EXPECT_GE(absorbed, 1800);
    EXPECT_LE(absorbed, 2200);
    EXPECT_EQ(world->buffers[0].name, "barrier");
    EXPECT_EQ(world->buffers[0].time, 3000);
    EXPECT_EQ(guarded->model->state.health_damage, 10000 - absorbed);

    EXPECT_EQ(z->action(ActionEvent{"hit", attacker({{"attack", 80}})}), false);
    EXPECT_TRUE(z->dead());
    EXPECT_EQ(z->body->motionName(), "death");
    EXPECT_EQ(heard.back(), "death");
}

TEST_F(ActorTest, KnockbackAndItsCancelledStep) {
    auto edge = zombie(480, 200, {{"health", 1000}});
    edge->action(ActionEvent{"knockback", attacker({{"knockback", 15}})});
    harness.advance(200);
    EXPECT_EQ(edge->group->x, 480);
    edge->action(ActionEvent{"hit", attacker({{"attack", 1}, {"knockback", 15.7}})});
    harness.advance(200);
    // A knockback of 15.7 ends at 495 and not at 495.7, so positions stay whole.
    EXPECT_EQ(edge->group->x, 495);

    auto rabbit = zombie(140, 200, {{"attack_range", 30}, {"move_delta", 60}});
    rabbit->model->state.move_type = "straight";
    rabbit->action(ActionEvent{"move"});
    // The short step would take about 267 ms and end in an attack; the knockback comes in the
    // middle of it. The long wait afterwards gives a leftover end of the step time to show itself.
    harness.advance(100);
    rabbit->action(ActionEvent{"knockback", attacker({{"knockback", 20}})});
    harness.advance(1000);
    EXPECT_NE(rabbit->body->motionName(), "attack");
}

TEST_F(ActorTest, SkillPaysOnlyWhatItHas) {
    ActorParams params;
    params.model = StatBlock{{"mana", 100}, {"skill_mana_cost", 40}};
    auto caster = Actor::create(ClassData::actor(), params);
    // Leaves 40 mana for a cost of 40, which is refused: there must be more than the cost. With 59
    // spent, 41 remain and the skill goes through, leaving 1.
    caster->model->state.mana_damage = 60;
    EXPECT_EQ(caster->action(ActionEvent{"skill"}), false);
    caster->model->state.mana_damage = 59;
    ActionEvent check{"skill"};
    // Asks whether the skill is possible without paying for it.
    check.check = true;
    EXPECT_EQ(caster->action(check), true);
    EXPECT_EQ(caster->model->state.mana_damage, 59);
    EXPECT_EQ(caster->action(ActionEvent{"skill"}), std::nullopt);
    EXPECT_EQ(caster->model->state.mana_damage, 99);
}

TEST_F(ActorTest, RegenerationStepsAndCatchesUp) {
    auto z = zombie(300, 200, {{"health_restore", 10}});
    z->action(ActionEvent{"hit", attacker({{"attack", 35}})});
    EXPECT_EQ(z->model->state.health_damage, 35);
    harness.advance(1017);
    EXPECT_NEAR(z->model->state.health_damage, 25, 1.01);
    z->pause();
    harness.advance(500);
    z->resume();
    const double before = z->model->state.health_damage;
    harness.advance(117);
    // 500 ms of pause and 117 ms of running at 10 per second make about 6; without catching up it
    // would be about 1.
    EXPECT_NEAR(before - z->model->state.health_damage, 6, 1.01) << "missed steps made up";
    harness.advance(5000);
    // Healing stops at exactly zero damage and then switches itself off.
    EXPECT_EQ(z->model->state.health_damage, 0);
    EXPECT_FALSE(z->model->state.health_restore);
}

TEST_F(ActorTest, ZombieWalksAfterIdleAndReportsItsAttackFrame) {
    auto z = zombie(300, 200);
    z->action(ActionEvent{"idle"});
    harness.advance(700);
    EXPECT_TRUE(z->group->runningTransition().isActive()) << "an idle loop asks for a move";
    auto close = zombie(120, 200);
    close->action(ActionEvent{"attack"});
    harness.advance(1000);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "attack"), heard.end());
    close->action(ActionEvent{"death"});
    // Death is final: an attack asked for afterwards must not replace its motion.
    close->action(ActionEvent{"attack"});
    EXPECT_EQ(close->body->motionName(), "death");
}

}  // namespace
}  // namespace battle
