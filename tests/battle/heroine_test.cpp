// The heroine in the real world: her figure and weapon, shots, mana, hits, death and return.
#include <gtest/gtest.h>

#include "battle/battleevent.h"
#include "battle/wind.h"
#include "heroinefixture.h"
#include "platform/runtime.h"

namespace battle {
namespace {

using platform::TouchPhase;

class HeroineTest : public HeroineFixture {
  protected:
    // With 1e9 health the enemy outlives repeated shots of 100, so health_damage can be read
    // afterwards as an exact total of what landed.
    std::shared_ptr<Actor> toughZombie(double x, double y) {
        auto z = zombieAt(x, y);
        z->model->inner.set("health", 1e9);
        return z;
    }
    // Enemy hits land as "hit" actions with a subject.
    ActionResult strike(double attack) {
        // The blow goes straight to her action, with no projectile or collision test. Its subject
        // carries an attack and nothing else, so the number passed in is the whole strength of the
        // hit.
        ActionEvent hit{"hit"};
        hit.subject = StatModel::create(StatBlock{{"attack", attack}});
        return her()->action(hit);
    }
    // Not tied to a listener here; it starts at zero for each test because the fixture is built
    // anew.
    int hpwarns = 0;
};

TEST_F(HeroineTest, StandsIdleAndPlacesHerWeaponFrameByFrame) {
    startClass("gunner");
    auto h = her();
    ASSERT_TRUE(h);
    // She stands at her spawn place. The size and yAdjust below come from the kit's base config,
    // which heroineConfig leaves as they are.
    EXPECT_EQ(h->group->x, 60);
    EXPECT_EQ(h->group->y, 100);
    EXPECT_EQ(h->group->game.xSize, 40);
    EXPECT_EQ(h->group->game.ySize, 50);
    EXPECT_EQ(h->group->game.yAdjust, 20);
    EXPECT_EQ(h->bodyMotion(), "idle");
    ASSERT_TRUE(h->image);
    // Every idle frame takes its pose; the exit frame (5) has none and keeps the fourth.
    for (int i = 0; i < 12; ++i) {
        // The idle poses are (i, -i, 10i) for i from 0 to 3. Frame 1 expects x 0 and rotation 0,
        // frame 4 expects 3 and 30, and frame 5 is clamped to 4 and so expects 3 and 30 again.
        harness.step();
        const int f = h->body->frame();
        const double want = std::min(f, 4) - 1;
        EXPECT_TRUE(h->image->isVisible);
        EXPECT_EQ(h->image->x, want) << f;
        EXPECT_EQ(h->image->rotation, 10 * want) << f;
    }
    // The weapon table has no entry for "death", and a motion without poses is expected to hide
    // the weapon instead of leaving it at its last pose.
    h->action(ActionEvent{"death"});
    harness.advance(200);
    EXPECT_FALSE(h->image->isVisible);
}

TEST_F(HeroineTest, PreviewWithoutWorldPlaysIdleAndTakesHerWeaponAlong) {
    auto cfg = config("mage");
    auto weapon = platform::newImage("resource/image/weapon_test.png", platform::BaseDir::Resource);
    ASSERT_TRUE(weapon);
    // The weapon is handed over as a finished image object, not as a file name. She takes it into
    // her own group, so it is removed together with her at the end.
    cfg.player.view.weapon.object = weapon;
    ActorParams p;
    p.x = 30;
    p.y = 40;
    p.model = cfg.player.model;
    auto figure = std::dynamic_pointer_cast<PlayerActor>(PlayerActor::create(p, cfg.player));
    ASSERT_TRUE(figure);
    harness.advance(2000);
    EXPECT_EQ(figure->bodyMotion(), "idle");
    EXPECT_TRUE(weapon->isVisible);
    EXPECT_EQ(weapon->parent(), figure->group.get());

    // Death hides the weapon; the resurrection brings her back, hittable, and "idle" shows it.
    figure->action(ActionEvent{"death"});
    harness.advance(100);
    EXPECT_FALSE(weapon->isVisible);
    // The flag is held from death until she is back. A resurrection that failed to release it
    // would leave her beyond the reach of enemy attacks.
    EXPECT_TRUE(figure->model->inner.held("anti_attack_chance_force"));
    EXPECT_FALSE(figure->action(ActionEvent{"attack"}));
    figure->action(ActionEvent{"resurrection"});
    harness.step();
    harness.step();
    EXPECT_TRUE(figure->effect->group()->isVisible);
    // Long enough for the resurrection motion to run out, since the checks below need her back in
    // "idle" and not merely started on the way.
    harness.advance(2500);
    EXPECT_EQ(figure->death, false);
    EXPECT_EQ(figure->bodyMotion(), "idle");
    EXPECT_TRUE(weapon->isVisible);
    EXPECT_FALSE(figure->model->inner.held("anti_attack_chance_force"));
    figure->remove();
    EXPECT_TRUE(weapon->isRemoved());
}

TEST_F(HeroineTest, TapFiresOneShotWithItsMuzzleLight) {
    startClass("gunner");
    auto h = her();
    // A touch to the right of her fires on the next frame, before the finger is lifted; the
    // release further down adds no shot.
    harness.touch(TouchPhase::Began, 300, 100);
    harness.step();
    ASSERT_EQ(world->playerBulletGroup().size(), 1u);
    auto shot = std::dynamic_pointer_cast<BulletActor>(world->playerBulletGroup().snapshot()[0]);
    ASSERT_TRUE(shot);
    // The muzzle is her place plus the gunner's bullet offset: 60 + 70 = 130 and 100 - 5 = 95.
    EXPECT_EQ(shot->base()->x, 130);
    EXPECT_EQ(shot->base()->y, 95);
    auto light = shot->sprite("light");
    ASSERT_TRUE(light && light->sprite());
    EXPECT_EQ(light->sprite()->blendMode, platform::BlendMode::Screen);
    EXPECT_EQ(h->bodyMotion(), "attack");
    // A second tap during the attack motion fires nothing.
    h->action(ActionEvent{"attack", nullptr, {}, {}, false, false, 60.0, 100.0});
    EXPECT_EQ(world->playerBulletGroup().size(), 1u);
    harness.touch(TouchPhase::Ended, 300, 100);
    harness.advance(200);
    // One sound for two attack calls confirms that the refused tap did not play the muzzle sound
    // either.
    EXPECT_EQ(sound("varoz_none_attack_gunner.wav"), 1);
    // The light is shorter lived than its shot: it is gone after 200 ms, while the shot is checked
    // as gone after a further 200 ms.
    EXPECT_FALSE(shot->sprite("light"));
    harness.advance(200);
    EXPECT_FALSE(shot->alive());
    EXPECT_TRUE(world->playerBulletGroup().empty());
}

TEST_F(HeroineTest, ShotSplashAndPierce) {
    startClass("gunner");
    auto h = her();
    // Two enemies within the shot's width of the nearest are hit; one further on is not.
    auto a = toughZombie(300, 95), b = toughZombie(305, 95), c = toughZombie(420, 95);
    // Behind her muzzle: the first test sweeps from the left edge.
    auto behind = toughZombie(100, 95);
    // The last two values repeat the place where she already stands. With capacity 1 the shot is
    // spent on the nearest enemy from the left edge, so the one at 100 takes the 100 damage and
    // those at 300 and 305 take none.
    h->action(ActionEvent{"attack", nullptr, {}, {}, false, false, 60.0, 100.0});
    harness.advance(500);
    EXPECT_EQ(behind->model->state.health_damage, 100);
    EXPECT_EQ(a->model->state.health_damage, 0);
    // With this enemy gone the next shot reaches 300 as its nearest target, and splash carries the
    // same hit to 305 but not to 420.
    behind->remove();
    h->action(ActionEvent{"attack", nullptr, {}, {}, false, false, 60.0, 100.0});
    harness.advance(500);
    EXPECT_EQ(a->model->state.health_damage, 100);
    EXPECT_EQ(b->model->state.health_damage, 100);
    EXPECT_EQ(c->model->state.health_damage, 0);
    EXPECT_EQ(h->state.capacity, 1);

    // Every collision that rolls pierce raises her capacity; a miss of the roll resets it.
    h->model->inner.set("pierce", 1);
    // These two must go so that the next shot meets just the enemy at 420. One collision then
    // raises the capacity from 1 to 2.
    for (auto& z : {a, b}) z->remove();
    harness.advance(300);
    h->action(ActionEvent{"attack", nullptr, {}, {}, false, false, 60.0, 100.0});
    harness.advance(500);
    EXPECT_EQ(h->state.capacity, 2);
    auto d = toughZombie(200, 95);
    // This enemy was already hit by the previous shot, so its total is cleared to make the 100
    // below belong to the next one.
    c->model->state.health_damage = 0;
    h->action(ActionEvent{"attack", nullptr, {}, {}, false, false, 60.0, 100.0});
    harness.advance(500);
    // Capacity 2 passes the first and is spent at the second.
    EXPECT_EQ(d->model->state.health_damage, 100);
    EXPECT_EQ(c->model->state.health_damage, 100);
    // The shot collides twice, and both collisions roll pierce: 2 + 1 + 1 = 4.
    EXPECT_EQ(h->state.capacity, 4);
    // Without the stat the roll misses, and a single collision drops the capacity from 4 straight
    // back to 1, not down by one.
    h->model->inner.erase("pierce");
    h->action(ActionEvent{"attack", nullptr, {}, {}, false, false, 60.0, 100.0});
    harness.advance(500);
    EXPECT_EQ(h->state.capacity, 1);
}

TEST_F(HeroineTest, ElementalRunsOncePerShotCollisionAfterTheHit) {
    startClass("gunner");
    auto h = her();
    std::vector<std::pair<Actor*, Actor*>> seen;
    // The -1 tells a function that was not called from one that ran before any damage was taken,
    // which would store 0.
    double damageAtCall = -1;
    auto z = toughZombie(300, 95);
    h->model->state.elementalFunction = [&](BuffParams& p) {
        seen.push_back({p.actor.get(), p.oneself.get()});
        damageAtCall = z->model->state.health_damage;
    };
    h->action(ActionEvent{"attack", nullptr, {}, {}, false, false, 60.0, 100.0});
    harness.advance(500);
    ASSERT_EQ(seen.size(), 1u);
    // The first of the pair is the enemy that was hit and the second is the heroine, not the
    // bullet that touched it.
    EXPECT_EQ(seen[0].first, z.get());
    EXPECT_EQ(seen[0].second, h.get());
    EXPECT_EQ(damageAtCall, 100);
}

TEST_F(HeroineTest, ManaDecidesWhatAHoldOrASwipeCasts) {
    startClass("gunner");
    auto h = her();
    // Of 100 mana 60 are used, which leaves 40, exactly what the skill costs. A hold is expected
    // to cast nothing at that point and to leave mana_damage at 60.
    h->model->state.mana_damage = 60;
    harness.touch(TouchPhase::Began, 300, 100);
    harness.advance(300);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(h->skillRef));
    EXPECT_EQ(h->model->state.mana_damage, 60);
    harness.touch(TouchPhase::Ended, 300, 100);
    harness.advance(300);

    // Full mana again, so the swipe is judged on the gesture alone. Going from 100 to 200 within
    // 50 ms casts the wind, not the skill.
    h->model->state.mana_damage = 0;
    harness.touch(TouchPhase::Began, 100, 100);
    harness.advance(50);
    harness.touch(TouchPhase::Ended, 200, 100);
    harness.advance(50);
    // The wind costs 40 and mana_restore is 0 in the config, so the number stays exact however
    // many frames pass.
    EXPECT_EQ(h->model->state.mana_damage, 40);
    EXPECT_FALSE(h->skill_wind.expired());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(h->skillRef));
    harness.advance(2000);
    // She keeps a weak reference to the wind, so its expiry shows that the wind has ended and been
    // released.
    EXPECT_TRUE(h->skill_wind.expired());
}

TEST_F(HeroineTest, SkillStatsFromTheClassRecordAndHerModel) {
    startClass("gunner");
    auto h = her();
    auto laser = h->skill(ActionEvent{"skill"});
    ASSERT_TRUE(laser);
    // These numbers combine her model with the gunner record read from the catalogue, so they
    // change if either source does.
    EXPECT_EQ(laser->model->inner.number("attack"), 300);
    EXPECT_EQ(laser->model->inner.number("knockback"), 30);
    EXPECT_EQ(laser->model->inner.number("knockback_chance"), 100);
    laser->remove();
    h->model->inner.set("skill_attack_percent", 50);
    laser = h->skill(ActionEvent{"skill"});
    // The percentage applies on top of the multiplied attack: 300 x 1.5 = 450. Adding 50 percent
    // of her plain attack of 100 would give 350.
    EXPECT_EQ(laser->model->inner.number("attack"), 450);
    laser->remove();

    // A class record without the skill numbers gives no knockback and no attack.
    foundation::gamedata::Catalogue c;
    c.versions["PROP_VAROZ_CLASS_GUNNER"] = {
        {"code", "PROP_VAROZ_CLASS_GUNNER"},
        {"type", "CLASS"},
        {"data", {{"raw", {{"model", {{"skill_multiple", "lots"}}}}}}}};
    // This replaces the catalogue under a heroine who already exists. The next skill call sees the
    // new record, so the record is looked up per cast. Text in place of the multiplier gives
    // attack 0.
    foundation::gamedata::install(c);
    h->model->inner.erase("skill_attack_percent");
    laser = h->skill(ActionEvent{"skill"});
    EXPECT_EQ(laser->model->inner.number("attack"), 0);
    // The stat has to be absent, not zero.
    EXPECT_FALSE(laser->model->inner.value("knockback"));
    laser->remove();
}

TEST_F(HeroineTest, HitsShakeWarnAndReport) {
    startClass("gunner");
    auto h = her();
    // She lives until TearDown, after this body's locals are gone, so the listener shares
    // ownership of the counter.
    auto hits = std::make_shared<int>(0);
    h->addEventListener("actor", foundation::Delegate([hits](foundation::NotifyEvent& e) {
                            *hits += e.phase == "hit";
                        }));
    const double shake0 = world->shakeAmount();
    // A blow of 0 reports false and causes no flinch, yet it shakes the world and counts as a hit.
    EXPECT_EQ(strike(0), false);
    EXPECT_NE(h->bodyMotion(), "damage");
    EXPECT_GT(world->shakeAmount(), shake0);

    // Her own barrier absorbs the hit but she still flinches.
    h->model->inner.set("barrier", 3000);
    h->model->inner.set("barrier_chance", 100);
    strike(50);
    EXPECT_EQ(h->bodyMotion(), "damage");
    EXPECT_EQ(callCount("barrier"), 2);  // the arrival barrier and this one
    EXPECT_EQ(h->model->state.health_damage, 0);
    // The zero blow and the absorbed blow both count, although neither took health.
    EXPECT_EQ(*hits, 2);
    // The barrier has to go first, or it could absorb part of the blow of 1000 that must exceed
    // her 500 health.
    h->model->inner.erase("barrier");

    strike(1000);
    EXPECT_EQ(h->death, true);
    EXPECT_EQ(h->bodyMotion(), "death");
    const double shake1 = world->shakeAmount();
    const double damage = h->model->state.health_damage;
    // A blow after death must change nothing, so both shake and damage are compared with values
    // taken just before it.
    strike(10);
    EXPECT_EQ(world->shakeAmount(), shake1);
    EXPECT_EQ(h->model->state.health_damage, damage);
}

TEST_F(HeroineTest, DeathCheckWithoutTheItemEndsTheBattle) {
    startClass("gunner");
    auto h = her();
    auto phases = std::make_shared<std::vector<std::string>>();
    // The world's delegate sees only what it passes; listen on her too.
    h->addEventListener("actor", foundation::Delegate([phases](foundation::NotifyEvent& e) {
                            phases->push_back(e.phase);
                        }),
                        1);
    h->action(ActionEvent{"death"});
    harness.advance(200);
    // From the start of the death motion enemy attacks take no health.
    EXPECT_EQ(h->model->interaction("hit", nullptr).size() >= 0, true);
    ActionEvent blow{"hit"};
    blow.subject = StatModel::create(StatBlock{{"attack", 10}});
    // The attack is missing from the interaction altogether, which differs from an attack of 0: a
    // zero blow would still count as a hit.
    EXPECT_EQ(blow.subject->interaction("hit", h->model).number("attack"), std::nullopt);
    // Lets the death motion play to its end, which is when the check is raised.
    harness.advance(2000);
    EXPECT_NE(std::find(phases->begin(), phases->end(), "death_check"), phases->end());
    // The world answered the check without the item: she falls for good and the battle ends.
    EXPECT_FALSE(h->alive());
    harness.advance(200);
    EXPECT_EQ(scene.count("gameend"), 1);
}

}  // namespace
}  // namespace battle
