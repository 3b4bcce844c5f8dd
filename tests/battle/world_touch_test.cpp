// Touch input, the collision pass, attack frames, effects, shake and depth order.
#include <gtest/gtest.h>

#include "battle/battleevent.h"
#include "battle/collision.h"
#include "platform/runtime.h"
#include "worldfixture.h"

namespace battle {
namespace {

using platform::TouchPhase;

// Starts a battle, lets half a second pass and then empties the heroine's action list, so a test
// sees only the actions its own touches cause.
class TouchTest : public WorldFixture {
  protected:
    void SetUp() override {
        start();
        harness.advance(500);
        heroine()->actions.clear();
    }
    std::vector<std::string> names() const { return heroine()->actionNames(); }
    int count(const std::string& name) const {
        auto n = names();
        return static_cast<int>(std::count(n.begin(), n.end(), name));
    }
};

// A touch attacks at once and casts only if it is held. Lifting it after about 100 ms sends
// cancel, and 400 ms more bring no cast. The attack carries the touch's height, but its x is 60,
// not 200.
TEST_F(TouchTest, TapFiresAndCancelsHoldCasts) {
    harness.touch(TouchPhase::Began, 200, 100);
    harness.step();
    ASSERT_EQ(names(), std::vector<std::string>{"attack"});
    EXPECT_EQ(heroine()->actions[0].x, 60.0);
    EXPECT_EQ(heroine()->actions[0].y, 100.0);
    EXPECT_EQ(world->playerBulletGroup().size(), 1u);
    harness.advance(100);
    harness.touch(TouchPhase::Ended, 200, 100);
    harness.advance(400);
    EXPECT_EQ(names(), (std::vector<std::string>{"attack", "cancel"}));

    harness.touch(TouchPhase::Began, 220, 102);
    harness.advance(100);
    // The finger moves while the cast is still pending, and the cast uses the newest point, (230,
    // 103), not the one where the touch began.
    harness.touch(TouchPhase::Moved, 230, 103);
    harness.advance(150);
    ASSERT_EQ(count("skill"), 1);
    const auto& cast = heroine()->actions.back();
    EXPECT_EQ(cast.name, "skill");
    EXPECT_FALSE(cast.state);
    EXPECT_EQ(cast.x, 230.0);
    EXPECT_EQ(cast.y, 103.0);
}

// Two limits are tested apart. A second touch 150 ms after the first is too early for another
// attack. Later, five projectiles on the field block attacks, and the 300 ms wait before that
// touch rules out the spacing as the cause.
TEST_F(TouchTest, ShotsAreSpacedAndCapped) {
    harness.touch(TouchPhase::Began, 200, 100);
    harness.advance(150);
    harness.touch(TouchPhase::Began, 200, 100);
    harness.step();
    EXPECT_EQ(count("attack"), 1);
    harness.touch(TouchPhase::Ended, 200, 100);
    harness.advance(100);

    heroine()->actions.clear();
    for (int i = 0; i < 5; ++i) {
        kit::ShotOptions o;
        o.toX.reset();
        o.y = 300;
        kit::makeShot(*world, o);
    }
    harness.advance(300);
    harness.touch(TouchPhase::Began, 200, 100);
    harness.advance(250);
    EXPECT_EQ(count("attack"), 0);
    EXPECT_EQ(count("skill"), 1);  // the hold still casts
}

// A touch in the corner at (30, 50) does nothing, even when held. Elsewhere heights are held
// between 80 and 260: 50 becomes 80 and 400 becomes 260.
TEST_F(TouchTest, HeightRulesAndThePauseCorner) {
    harness.touch(TouchPhase::Began, 30, 50);
    harness.advance(300);
    EXPECT_TRUE(names().empty());

    harness.touch(TouchPhase::Moved, 200, 50);
    harness.step();
    ASSERT_EQ(names(), std::vector<std::string>{"move"});
    EXPECT_EQ(heroine()->actions[0].y, 80.0);
    EXPECT_EQ(heroine()->group->y, 80.0);

    heroine()->actions.clear();
    // She stands at 80 and the touch is at 83. Three points are too few for a move, so there is
    // only the attack.
    harness.touch(TouchPhase::Began, 200, 83);
    harness.step();
    EXPECT_EQ(names(), std::vector<std::string>{"attack"});
    harness.touch(TouchPhase::Ended, 200, 83);
    harness.step();

    heroine()->actions.clear();
    harness.touch(TouchPhase::Moved, 300, 400);
    harness.step();
    ASSERT_EQ(names(), std::vector<std::string>{"move"});
    EXPECT_EQ(heroine()->actions[0].y, 260.0);
}

// A quick stroke of 40 points to the right casts the wind, and one of 39 does not. The cancel from
// lifting comes first and the cast one frame later, so the order of the two checks matters.
TEST_F(TouchTest, SwipeRightCastsTheWind) {
    harness.touch(TouchPhase::Began, 100, 100);
    harness.advance(50);
    harness.touch(TouchPhase::Ended, 140, 100);
    harness.step();
    EXPECT_EQ(names().back(), "cancel");
    harness.step();
    ASSERT_EQ(names().back(), "skill");
    EXPECT_EQ(heroine()->actions.back().state, "wind");

    harness.advance(300);
    heroine()->actions.clear();
    harness.touch(TouchPhase::Began, 100, 100);
    harness.advance(50);
    harness.touch(TouchPhase::Ended, 139, 100);
    harness.advance(300);
    EXPECT_EQ(count("skill"), 0);
}

// A cancelled touch ends like a lifted one, with a single cancel action. It travelled 60 points,
// more than the 40 a swipe needs, and still casts no wind.
TEST_F(TouchTest, CancelledTouchIsLiftedWithoutWind) {
    harness.touch(TouchPhase::Began, 100, 100);
    harness.advance(150);
    harness.touch(TouchPhase::Cancelled, 160, 100);
    harness.advance(400);
    EXPECT_EQ(count("cancel"), 1);
    EXPECT_EQ(count("skill"), 0);
    // A skill projectile leaving afterwards re-arms nothing.
    kit::ShotOptions o;
    o.name = "skill";
    o.y = 300;
    o.toX.reset();
    kit::makeShot(*world, o)->remove();
    harness.advance(400);
    EXPECT_EQ(count("skill"), 0);
}

// While the finger stays down, a skill projectile that leaves the field arms another cast. Two
// leaving together arm one, so the count goes from 1 to 2, not 3.
TEST_F(TouchTest, HeldTouchRecastsOnLeavingSkillProjectiles) {
    harness.touch(TouchPhase::Began, 100, 100);
    harness.advance(250);
    ASSERT_EQ(count("skill"), 1);
    kit::ShotOptions o;
    o.name = "skill";
    o.y = 300;
    o.toX.reset();
    auto a = kit::makeShot(*world, o);
    auto b = kit::makeShot(*world, o);
    a->remove();
    b->remove();
    harness.advance(250);
    EXPECT_EQ(count("skill"), 2);
}

// A touch made during the pause is dropped and does not come back after resume(). Clearing the
// list after her death leaves only what the next touch would add.
TEST_F(TouchTest, NothingWhilePausedOrDying) {
    world->pause();
    harness.touch(TouchPhase::Began, 200, 150);
    harness.advance(300);
    EXPECT_TRUE(names().empty());
    world->resume();
    heroine()->action(ActionEvent{"death"});
    heroine()->actions.clear();
    harness.touch(TouchPhase::Began, 200, 150);
    harness.step();
    EXPECT_TRUE(names().empty());
}

// The hold time stands still during a pause. The 100 ms before it and the 120 ms after it add up
// to enough for the cast, while the 1000 ms in between count for nothing.
TEST_F(TouchTest, PendingCastFiresAfterResume) {
    harness.touch(TouchPhase::Began, 200, 100);
    harness.advance(100);
    world->pause();
    harness.advance(1000);
    EXPECT_EQ(count("skill"), 0);
    world->resume();
    harness.advance(120);
    EXPECT_EQ(count("skill"), 1);
}

// An end, a move and a cancel arrive with no touch begun, at points far off the screen. The world
// has to take them and go on.
TEST_F(TouchTest, TouchesWithOddFieldsDoNotCrash) {
    harness.touch(TouchPhase::Ended, 1e9, -1e9);
    harness.touch(TouchPhase::Moved, -5, 5000);
    harness.touch(TouchPhase::Cancelled, 0, 0);
    harness.advance(300);
    EXPECT_TRUE(world->alive());
}

// An empty field for collision tests: the enemies and shots are placed by hand, so their positions
// and sizes are known exactly.
class CollisionPassTest : public WorldFixture {
  protected:
    void SetUp() override {
        kit::ConfigOptions o;
        o.summon = {};
        auto config = kit::battleConfig(o);
        config.wave.wave_init_time = 1e9;  // no waves: the field is the test's
        start(config);
    }
    // Summons a zombie and then sets its size to 10 by 40, so hits depend on these numbers and not
    // on the class data. The default height of 150 matches most shots below.
    std::shared_ptr<Actor> enemyAt(double x, double y = 150) {
        auto e = world->summonBasic(&kit::TestZombie::classData(), x, y);
        e->group->game.xSize = 10;
        e->group->game.ySize = 40;
        return e;
    }
    static double damage(const std::shared_ptr<Actor>& e) { return e->model->state.health_damage; }
};

// The splash is measured from the enemy that is hit, not from the shot. With a width of 30, b is
// 15 from a and is hit as well; c is 100 from a and is spared, although it stands only 10 from the
// shot's x of 310.
TEST_F(CollisionPassTest, SplashHitsWithinOneWidthThenStops) {
    auto a = enemyAt(200), b = enemyAt(215), c = enemyAt(300);
    kit::ShotOptions o;
    o.x = 310;
    o.y = 150;
    o.toX.reset();
    o.width = 30;
    auto shot = kit::makeShot(*world, o);
    harness.advance(110);
    EXPECT_GT(damage(a), 0);
    EXPECT_GT(damage(b), 0);
    EXPECT_EQ(damage(c), 0);
    EXPECT_FALSE(shot->alive());
    EXPECT_TRUE(world->playerBulletGroup().empty());
}

// Capacity limits how many enemies a shot can hit, and count is set to 5 so that it does not
// interfere. After the second enemy the capacity is used up and the shot is removed.
TEST_F(CollisionPassTest, CapacityTwoHitsTwoEnemiesOverTwoTicks) {
    auto a = enemyAt(200), b = enemyAt(300);
    kit::ShotOptions o;
    o.x = 200;
    o.y = 150;
    o.toX.reset();
    o.capacity = 2;
    o.count = 5;
    o.width = 20;
    auto shot = kit::makeShot(*world, o);
    // The last x is set by hand along with the position, which keeps the stretch the shot covers
    // short: at 200 it cannot reach b, and from 290 to 300 it cannot reach a again.
    setLastX(*shot->group, 200);
    harness.advance(100);
    EXPECT_GT(damage(a), 0);
    EXPECT_TRUE(shot->alive());
    shot->group->x = 300;
    setLastX(*shot->group, 290);
    harness.advance(100);
    EXPECT_GT(damage(b), 0);
    EXPECT_FALSE(shot->alive());
}

// With no capacity set, the shot stays on the field, and count = 1 allows one damaging hit. The
// next pass still finds the contact but adds only an effect.
TEST_F(CollisionPassTest, TouchBeyondCountShowsTheEffectOnly) {
    auto a = enemyAt(200);
    kit::ShotOptions o;
    o.x = 200;
    o.y = 150;
    o.toX.reset();
    o.capacity.reset();
    o.count = 1;
    auto shot = kit::makeShot(*world, o);
    harness.advance(100);
    double first = damage(a);
    ASSERT_GT(first, 0);
    auto effects = world->effectGroup().size();
    harness.advance(100);
    EXPECT_EQ(damage(a), first);
    EXPECT_EQ(world->effectGroup().size(), effects + 1);  // a new spark, no new hit
    EXPECT_TRUE(shot->alive());
}

// Both shots sit on the same spot, and the heroine's shot has ignoreBullet set, so the collision
// pass takes the enemy's shot off the field.
TEST_F(CollisionPassTest, IgnoreBulletRemovesEnemyProjectiles) {
    auto enemyShot = kit::TestEnemyShot::make(*world, 200, 150, {}, std::nullopt);
    kit::ShotOptions o;
    o.x = 200;
    o.y = 150;
    o.toX.reset();
    o.ignoreBullet = true;
    kit::makeShot(*world, o);
    harness.advance(100);
    EXPECT_FALSE(enemyShot->alive());
    EXPECT_TRUE(world->enemyBulletGroup().empty());
}

// An enemy shot carries its own list of targets and is tested when its hit event arrives, without
// waiting for a pass. In the y mode used here, the shot at x = 300 touches her because it is on
// her height; the one at y = 300 does not.
TEST_F(CollisionPassTest, EnemyProjectileTestedAgainstItsOwnSet) {
    auto her = world->player();
    auto shot = kit::TestEnemyShot::make(*world, 300, her->group->y, {her}, std::string("y"));
    auto hit = makeEvent("actor", "hit", shot);
    world->notify(hit);
    ASSERT_EQ(shot->touched.size(), 1u);
    EXPECT_EQ(shot->touched[0].lock(), her);
    auto far = kit::TestEnemyShot::make(*world, 300, 300, {her}, std::string("y"));
    auto miss = makeEvent("actor", "hit", far);
    world->notify(miss);
    EXPECT_TRUE(far->touched.empty());
}

// An attack event is resolved at once against the heroine's height. The enemy level with her lands
// a hit that names it as shooter; the one 200 lower misses.
TEST_F(CollisionPassTest, AttackFramesResolveOnTheHeroinesBand) {
    auto heroine = this->heroine();
    auto near = enemyAt(120, heroine->group->y);
    heroine->actions.clear();
    auto attack = makeEvent("actor", "attack", near);
    world->notify(attack);
    ASSERT_EQ(heroine->actionNames(), std::vector<std::string>{"hit"});
    EXPECT_EQ(heroine->actions[0].shooter.lock(), near);
    EXPECT_FALSE(world->effectGroup().empty());

    heroine->actions.clear();
    auto off = enemyAt(70, heroine->group->y + 200);
    auto miss = makeEvent("actor", "attack", off);
    world->notify(miss);
    EXPECT_TRUE(heroine->actions.empty());

    // The event refers to the actor, so changing the attack type is enough to send it again. A
    // bomb enemy leaves the field even when its attack misses her.
    off->model->state.attack_type = "bomb";
    world->notify(miss);
    EXPECT_FALSE(world->enemyGroup().contains(*off));
}

// Children are ordered by height, so the enemy at 200 is drawn after the one at 100. An effect
// goes behind neither: placed on the higher enemy, it is still the last child.
TEST_F(CollisionPassTest, LowerEnemiesAndEffectsDrawInFront) {
    auto high = enemyAt(300, 100), low = enemyAt(300, 200);
    EffectData spark;
    spark.filename = "effect_test";
    spark.motion = MotionRow{"none", "spark", 0};
    world->effect(spark, *high->group);
    harness.advance(100);
    auto* field = world->group();
    EXPECT_LT(field->indexOf(*high->group), field->indexOf(*low->group));
    ASSERT_EQ(world->effectGroup().size(), 1u);
    EXPECT_EQ(field->children().back().get(), world->effectGroup()[0]->group().get());
}

// The effect is placed at 300 + 5 = 305, as the target's xAdjust is added to its x. Without a
// given scale it takes one of 0.9, 1.0 and 1.1; a scale passed in, such as 2.0, is used as it is.
TEST_F(CollisionPassTest, EffectPlaysOnceAdditivelyAndLeaves) {
    auto e = enemyAt(300, 100);
    e->group->game.xAdjust = 5;
    EffectData spark;
    spark.filename = "effect_test";
    spark.motion = MotionRow{"none", "spark", 1};
    spark.rotation = 45;
    world->effect(spark, *e->group);
    ASSERT_EQ(world->effectGroup().size(), 1u);
    auto fx = world->effectGroup()[0];
    EXPECT_DOUBLE_EQ(fx->group()->x, 305);
    // Reads 0 when there is no sprite, so the scale check fails without touching a null pointer,
    // and the assertion after it then stops the test.
    double scale = fx->sprite() ? fx->sprite()->xScale : 0;
    EXPECT_TRUE(scale == 0.9 || scale == 1.0 || scale == 1.1);
    ASSERT_TRUE(fx->sprite());
    EXPECT_EQ(fx->sprite()->blendMode, platform::BlendMode::Add);
    harness.step();
    EXPECT_DOUBLE_EQ(fx->group()->rotation, 45);
    harness.advance(1000);
    EXPECT_TRUE(world->effectGroup().empty());
    world->effect(spark, *e->group, 2.0);
    EXPECT_DOUBLE_EQ(world->effectGroup()[0]->sprite()->xScale, 2.0);
}

TEST_F(CollisionPassTest, ShakeMovesTheFieldLayersOnly) {
    auto shake = makeEvent("animation", "shake", world);
    shake.data = 10;
    world->notify(shake);
    auto* hud = world->ui()->group();
    int moved = 0;
    // Twelve frames are more than the shake needs. The amount falls on exactly seven of them, so
    // one that never settled would be noticed.
    for (int i = 0; i < 12; ++i) {
        double before = world->shakeAmount();
        harness.step();
        if (world->shakeAmount() < before) ++moved;
        EXPECT_DOUBLE_EQ(hud->x, 0);
        EXPECT_DOUBLE_EQ(hud->y, 0);
    }
    EXPECT_EQ(moved, 7);
    for (auto* layer : {static_cast<platform::Group*>(world->backgroundGroup()),
                        static_cast<platform::Group*>(world->enemyDeathViewGroup()),
                        static_cast<platform::Group*>(world->group())}) {
        EXPECT_LE(std::abs(layer->x), 2);
        EXPECT_LE(std::abs(layer->y), 2);
    }
    // The strength may also come as text. Values above 20 are cut to 20, and the 500 ms between
    // the two shakes lets the first die down.
    shake.data = "16";
    world->notify(shake);
    EXPECT_DOUBLE_EQ(world->shakeAmount(), 16);
    harness.advance(500);
    shake.data = 50;
    world->notify(shake);
    EXPECT_DOUBLE_EQ(world->shakeAmount(), 20);
}

// An effect marked for the player becomes a child of her group and moves with her, so it is not
// entered among the world's effects. Its y of -60 is therefore measured from her.
TEST_F(CollisionPassTest, HeroineAnimationsRideOnHer) {
    world->ui()->item("ITEM_NONE", {});
    auto sprite = ActionSprite::create([] {
        ActionSpriteParams p;
        p.filename = "effect_test";
        p.motion = std::vector<MotionRow>{{"none", "spark", 0}};
        return p;
    }());
    auto e = makeEvent("effect", "new", sprite);
    e.set("position", std::string("player"));
    world->notify(e);
    EXPECT_EQ(sprite->group()->parent(), world->player()->group.get());
    EXPECT_TRUE(world->effectGroup().empty());
    harness.advance(120);
    EXPECT_DOUBLE_EQ(sprite->group()->y, -60);
}

}  // namespace
}  // namespace battle
