// The class skills, the wind and the bomb in the real world, against standing test zombies.
#include <gtest/gtest.h>

#include "battle/bulletsuperbomb.h"
#include "battle/laser.h"
#include "battle/meteo.h"
#include "battle/multishot.h"
#include "enemies/zombiestandard.h"
#include "enemies/zombiestandardelite.h"
#include "heroinefixture.h"

namespace battle {
namespace {

using platform::TouchPhase;

// Each test drives her through touches or builds the skill by hand, moves the clock with the
// harness, and then reads damage back from targets planted with target(). Targets never die, so
// damage piles up and hits() can turn it into a count of hits.
class SkillsTest : public HeroineFixture {
  protected:
    // A zombie that never dies; its damage counts the hits of a known attack.
    std::shared_ptr<Actor> target(double x, double y, double height = 60) {
        // The health of 1e9 outlasts the few hundred points a hit deals here. The height sets the
        // collision box: 10 makes a target thin enough to stand between two lanes, while the
        // default 60 suits tests where lanes do not matter.
        auto z = zombieAt(x, y);
        z->model->inner.set("health", 1e9);
        z->group->game.ySize = height;
        return z;
    }
    // Damage divided by one hit's attack: 900 at an attack of 300 gives 3. The attack passed must
    // be the skill's own, since damage from another source would leave a fraction and fail the
    // exact comparison.
    static double hits(const std::shared_ptr<Actor>& z, double attack) {
        return z->model->state.health_damage / attack;
    }
};

TEST_F(SkillsTest, GunnerFiresOneBeamPerReleaseWhileTheTouchIsHeld) {
    auto cfg = config("gunner");
    // Three releases cost 120. With the class's usual mana the out-of-mana test below gets no
    // further than two, so this one raises the pool before she is created.
    cfg.player.model.set("mana", 1000);
    startHeroine(cfg);
    harness.advance(600);
    auto h = her();
    // Off the lane of the tap's shot, inside the beam's box.
    auto far = target(450, 130, 10);
    harness.touch(TouchPhase::Began, 300, 100);
    harness.advance(250);
    // skillRef is a variant: monostate without a skill, a weak_ptr for this laser, a vector of
    // weak_ptrs for meteors. std::get throws on the wrong alternative, and lock() gives null once
    // the actor is gone, which the ASSERT catches.
    auto laser =
        std::dynamic_pointer_cast<LaserActor>(std::get<std::weak_ptr<Actor>>(h->skillRef).lock());
    ASSERT_TRUE(laser);
    // The charge: no beam yet, nothing paid.
    harness.advance(600);
    EXPECT_EQ(h->model->state.mana_damage, 0);
    EXPECT_EQ(h->bodyMotion(), "ready");
    int releases = 0;
    double paid = 0;
    // A release shows as a step in which the mana spent rises above the last value seen. The cap
    // of 400 steps makes a laser that never fires fail the count below instead of looping forever.
    for (int i = 0; i < 400 && releases < 3; ++i) {
        harness.step();
        if (h->model->state.mana_damage > paid) {
            paid = h->model->state.mana_damage;
            ++releases;
        }
    }
    ASSERT_EQ(releases, 3);
    // The loop stops on the very step that pays for the third beam, so a little more time is given
    // for its hit before counting: 3 x 40 mana paid, 900 damage / 300 = 3 hits.
    harness.advance(50);
    EXPECT_EQ(paid, 120);
    EXPECT_EQ(hits(far, 300), 3);

    harness.touch(TouchPhase::Ended, 300, 100);
    harness.advance(50);
    // The lift clears her reference first; the laser itself may still be fading. The test's own
    // shared_ptr keeps the object readable, so alive() can be asked after the fade, and the
    // unchanged hit count shows that the fade deals no damage.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(h->skillRef));
    harness.advance(600);
    EXPECT_FALSE(laser->alive());
    EXPECT_EQ(hits(far, 300), 3);
}

TEST_F(SkillsTest, ArcherFanHitsEachLaneOnceAndMissesBetweenThem) {
    startClass("archer");
    auto h = her();
    // With a height of 10 the targets at y 150 and y 100 are each hit, while the one at y 125 fits
    // between those lanes and is missed. The far target at x 470 also shows that the arrows carry
    // that far.
    auto onLane = target(300, 150, 10);
    auto between = target(300, 125, 10);
    auto farLane = target(470, 100, 10);
    auto fan = MultishotActor::create(
        [&] {
            // The parameters are filled in by hand because no touch starts this fan. The attack of
            // 300 must match the one given to hits(), and the delegate passes the fan's reports to
            // the world, which the count of two collision entries below relies on.
            ActorParams p;
            p.world = world;
            p.model = StatBlock{{"attack", 300}};
            ActorState s;
            s.type = "bullet";
            s.camp = "player";
            s.name = "skill";
            s.manualCollision = true;
            p.state = s;
            p.delegate = foundation::Delegate([](foundation::NotifyEvent& e) { passToWorld(e); });
            return p;
        }(),
        h);
    ASSERT_TRUE(fan);
    fan->bullet();
    // Six members are the fan itself plus its five arrows. The fan sits in the same group, so the
    // loop below has to leave it out before looking at the starting points.
    EXPECT_EQ(world->playerBulletGroup().size(), 6u);
    std::vector<std::pair<double, double>> starts;
    for (auto& a : world->playerBulletGroup().snapshot())
        if (a != fan) starts.push_back({a->base()->x, a->base()->y});
    ASSERT_EQ(starts.size(), 5u);
    for (auto& [x, y] : starts) EXPECT_EQ(x, 150);
    // Taps fire nothing while the fan is out.
    harness.touch(TouchPhase::Began, 300, 100);
    harness.step();
    EXPECT_EQ(world->playerBulletGroup().size(), 6u);
    harness.touch(TouchPhase::Ended, 300, 100);
    harness.advance(450);
    EXPECT_EQ(hits(onLane, 300), 1);
    // A skill hit reaches the world's record twice: its own test and the passed-on report.
    auto entry = world->record().actor.find(onLane);
    // The iterator is checked before it is read, as find() returns end() for an actor without a
    // record.
    ASSERT_NE(entry, world->record().actor.end());
    EXPECT_EQ(entry->second.phase.at("collision").size(), 2u);
    EXPECT_EQ(hits(between, 300), 0);
    EXPECT_EQ(hits(farLane, 300), 1);
    fan->remove();
}

TEST_F(SkillsTest, MeteorFallsOnTheMarkAndACastCanBeTakenBack) {
    startClass("mage");
    auto h = her();
    // A touch at y 200 puts the marker at y 150, as checked further down, so this target stands
    // under the fall and the one at y 260 well outside it.
    auto mark = target(300, 150, 10);
    auto off = target(300, 260, 10);
    // Lifted while still being cast: gone, no fall, no payment.
    harness.touch(TouchPhase::Began, 300, 200);
    harness.advance(500);
    // This points into her skillRef and holds just as long as the variant keeps its vector. The
    // meteor is therefore locked into a shared_ptr before the lift, and the list is not read
    // afterwards.
    auto* list = std::get_if<std::vector<std::weak_ptr<MeteoActor>>>(&h->skillRef);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    auto first = (*list)[0].lock();
    ASSERT_TRUE(first);
    harness.touch(TouchPhase::Ended, 300, 200);
    harness.advance(50);
    EXPECT_FALSE(first->alive());
    // Long enough for a meteor that had gone on casting to fall and land, so zero mana and zero
    // hits mean the cast was really taken back.
    harness.advance(2500);
    EXPECT_EQ(h->model->state.mana_damage, 0);
    EXPECT_EQ(hits(mark, 400), 0);

    // Held: the first meteor casts with "before", falls and lands once at the marker.
    harness.touch(TouchPhase::Began, 300, 200);
    harness.advance(400);
    auto meteor = std::get<std::vector<std::weak_ptr<MeteoActor>>>(h->skillRef)[0].lock();
    ASSERT_TRUE(meteor);
    EXPECT_EQ(meteor->sprite("bottom")->motionName(), "before");
    EXPECT_EQ(meteor->sprite("bullet")->group()->x, 300);
    EXPECT_EQ(meteor->sprite("bullet")->group()->y, 150);
    // Waiting for falling() rather than for a fixed time keeps the test free of the cast's exact
    // length; the 700 ms after it cover the fall and the landing.
    for (int i = 0; i < 200 && !meteor->falling(); ++i) harness.step();
    ASSERT_TRUE(meteor->falling());
    harness.advance(700);
    EXPECT_FALSE(meteor->alive());
    EXPECT_EQ(h->model->state.mana_damage, 40);
    EXPECT_EQ(hits(mark, 400), 1);
    EXPECT_EQ(hits(off, 400), 0);
    // The next meteor of the same touch casts the short way.
    std::shared_ptr<MeteoActor> second;
    // The list is fetched anew after every step, because a step may change the variant and leave
    // an older pointer dangling.
    for (int i = 0; i < 200 && !second; ++i) {
        harness.step();
        auto* again = std::get_if<std::vector<std::weak_ptr<MeteoActor>>>(&h->skillRef);
        ASSERT_TRUE(again);
        if (again->size() >= 2) second = (*again)[1].lock();
    }
    ASSERT_TRUE(second);
    EXPECT_EQ(second->sprite("bottom")->motionName(), "active");
    harness.touch(TouchPhase::Ended, 300, 200);
    harness.advance(50);
}

TEST_F(SkillsTest, WindPushesEveryEnemyLeftOfTheEdgeOnce) {
    startClass("gunner");
    // The push is 100: the first target goes from 200 to 300. The second stands at the edge, x
    // 480, and the third has knockback forced off, so both keep their place.
    auto near = target(200, 200), edge = target(480, 200), steady = target(300, 230);
    steady->model->inner.set("anti_knockback_chance_force", true);
    // A quick swipe of 100 to the right, lifted after 50 ms. Held for 300 ms, as in the long swipe
    // test below, the same touch would have started the laser first.
    harness.touch(TouchPhase::Began, 100, 100);
    harness.advance(50);
    harness.touch(TouchPhase::Ended, 200, 100);
    harness.advance(50);
    auto wind = her()->skill_wind.lock();
    ASSERT_TRUE(wind);
    // This one arrives after the wind began and stays at 100, which shows that the push happens
    // once at the start and is not repeated for newcomers.
    auto late = target(100, 200);
    harness.advance(300);
    EXPECT_EQ(near->group->x, 300);
    EXPECT_EQ(edge->group->x, 480);
    EXPECT_EQ(steady->group->x, 300);
    EXPECT_EQ(late->group->x, 100);
    std::vector<double> ys;
    for (const char* n : {"wind_top", "wind_mid", "wind_bottom"}) {
        auto gust = viewObject<ActionSprite>(wind->view.get(n));
        ASSERT_TRUE(gust);
        EXPECT_TRUE(gust->group()->isVisible);
        // The gusts are checked against ranges, not fixed points: x between 270 and 510, and for y
        // three bands that meet at 80 and 240, so top, middle and bottom keep their order.
        EXPECT_GE(gust->group()->x, 120 + 150);
        EXPECT_LE(gust->group()->x, 360 + 150);
        ys.push_back(gust->group()->y);
    }
    EXPECT_TRUE(ys[0] >= 30 && ys[0] <= 80);
    EXPECT_TRUE(ys[1] >= 80 && ys[1] <= 240);
    EXPECT_TRUE(ys[2] >= 240 && ys[2] <= 450);
    harness.advance(1500);
    EXPECT_FALSE(wind->alive());
}

// The real zombies' own `action` knows no push: the wind must go through their controller.
TEST_F(SkillsTest, WindPushesRealZombiesResolvedAgainstTheirAntiKnockback) {
    const std::vector<std::pair<std::string, int>> seqs{
        {"attack", 5}, {"standby", 4}, {"move", 4},  {"hit", 1},
        {"body", 5},   {"head", 7},    {"damage", 4}};
    folder.add("resource/sprite/entity_standard", kit::SheetFolder::names("entity_standard", seqs));
    folder.add("resource/sprite/entity_standard_sp",
               kit::SheetFolder::names("entity_standard_sp", seqs));
    folder.add("resource/sprite/effect_charge",
               kit::SheetFolder::names("effect_charge", {{"back", 1}}));
    startClass("gunner");
    // One row per zombie. An empty tune converts to false and is skipped, so rows without special
    // values can pass {}.
    struct Case {
        const char* what;
        const ClassData* kind;
        double x, y;
        std::function<void(Actor&)> tune;
        double expectedX;
    };
    // The plain push is 100 and the standard zombie takes half of it: 200 + 50 = 250, and for the
    // elite 260 + 50 = 310. The row at x 480 and the one with knockback forced off keep their x.
    const std::vector<Case> cases{
        {"standard: 100 less its 50 %", &enemies::ZombieStandard::classData(), 200, 200, {}, 250},
        {"elite: the same share", &enemies::ZombieStandardElite::classData(), 260, 150, {}, 310},
        {"a flat anti value first, then the share, rounded down",
         &enemies::ZombieStandard::classData(), 150, 260,
         [](Actor& a) { a.model->inner.set("anti_knockback", 33); }, 150 + 17},
        {"at the edge: left alone", &enemies::ZombieStandard::classData(), 480, 200, {}, 480},
        {"forced out of every push", &enemies::ZombieStandardElite::classData(), 300, 230,
         [](Actor& a) { a.model->inner.set("anti_knockback_chance_force", true); }, 300},
    };
    std::vector<std::shared_ptr<Actor>> zombies;
    for (const auto& c : cases) {
        auto z = world->summonBasic(c.kind, c.x, c.y);
        ASSERT_TRUE(z) << c.what;
        // Real zombies walk by themselves. Without an emptied chase their own steps would mix with
        // the push and spoil the exact x compared at the end.
        z->setChase({});
        z->model->inner.set("health", 1e9);
        if (c.tune) c.tune(*z);
        zombies.push_back(z);
    }
    harness.touch(TouchPhase::Began, 100, 100);
    harness.advance(50);
    harness.touch(TouchPhase::Ended, 200, 100);
    harness.advance(350);
    // Zombies were added in the order of the rows, and a failed summon ends the test at its
    // ASSERT, so one index fits both lists.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(zombies[i]->group->x, cases[i].expectedX) << cases[i].what;
}

TEST_F(SkillsTest, BombHitsEveryEnemyAliveAtTheBlastOnce) {
    startClass("gunner");
    auto a = target(100, 100), b = target(460, 250);
    ActorParams p;
    p.world = world;
    p.model = StatBlock{{"attack", 500}};
    // Built straight from its class data, without an item or a touch; the default event passed to
    // action() sets it going.
    auto bomb = Actor::create(BulletSuperBomb::classData(), p);
    bomb->action(ActionEvent{});
    auto sprite = viewObject<ActionSprite>(bomb->view.get("bullet"));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->group()->xScale, 5);
    // The battle's pause does not stop the fall.
    world->pause();
    // By 520 ms the bomb has come down to y 160, shrunk from scale 5 to 4, and hit both targets.
    // This is checked while the world is still paused.
    harness.advance(520);
    EXPECT_EQ(sprite->group()->y, 160);
    EXPECT_EQ(sprite->group()->xScale, 4);
    EXPECT_EQ(hits(a, 500), 1);
    EXPECT_EQ(hits(b, 500), 1);
    EXPECT_EQ(world->effectGroup().size(), 10u);
    world->resume();
    // Placed after the blast, so any damage to it would mean that the bomb goes on hitting. The 3
    // seconds that follow also let the bomb and its ten effects clear themselves away.
    auto late = target(200, 200);
    harness.advance(3000);
    EXPECT_EQ(hits(a, 500), 1);
    EXPECT_EQ(hits(late, 500), 0);
    EXPECT_FALSE(bomb->alive());
    EXPECT_TRUE(world->effectGroup().empty());
}

}  // namespace
}  // namespace battle

namespace battle {
namespace {

TEST_F(SkillsTest, GunnerOutOfManaCastsNothingMoreUntilTheTouchEnds) {
    startClass("gunner");
    auto h = her();
    auto far = target(450, 130, 10);
    harness.touch(TouchPhase::Began, 300, 100);
    double paid = 0;
    int releases = 0;
    // Runs through all 400 steps instead of stopping at the second release, because the point is
    // that no third one follows.
    for (int i = 0; i < 400; ++i) {
        harness.step();
        if (h->model->state.mana_damage > paid) {
            paid = h->model->state.mana_damage;
            ++releases;
        }
        // Once cancelled for want of mana, mana that comes back changes nothing.
        if (releases == 2 && i > 300) h->model->state.mana_damage = 0;
    }
    EXPECT_EQ(releases, 2);
    // While mana is being reset above, the amount spent stays below the 80 already noted, so a
    // late beam would not count as a release. It would show here, as a third hit.
    EXPECT_EQ(hits(far, 300), 2);
    // Running dry does not clear the reference: it keeps the weak_ptr alternative until the lift,
    // and just then becomes monostate.
    EXPECT_TRUE(std::holds_alternative<std::weak_ptr<Actor>>(h->skillRef));
    harness.touch(TouchPhase::Ended, 300, 100);
    harness.advance(100);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(h->skillRef));
}

TEST_F(SkillsTest, ALongSwipeStartsTheSkillAndItsLiftCancelsItBeforeTheWind) {
    startClass("gunner");
    auto h = her();
    harness.touch(TouchPhase::Began, 100, 100);
    harness.advance(300);
    auto laser = std::get<std::weak_ptr<Actor>>(h->skillRef).lock();
    ASSERT_TRUE(laser);
    // A lift 150 to the right after 300 ms is both the end of a held skill and a swipe. One step
    // later the laser is in its "after" motion and no wind exists yet; the wind follows within 50
    // ms.
    harness.touch(TouchPhase::Ended, 250, 100);
    harness.step();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(h->skillRef));
    EXPECT_EQ(std::static_pointer_cast<LaserActor>(laser)->sprite("light")->motionName(), "after");
    EXPECT_TRUE(h->skill_wind.expired());
    harness.advance(50);
    EXPECT_FALSE(h->skill_wind.expired());
    // The laser was lifted during its charge, before any payment, so these 40 are the price of the
    // wind.
    EXPECT_EQ(h->model->state.mana_damage, 40);
}

TEST_F(SkillsTest, MeteorAimedStraightDownAndOffTheScreenStillLands) {
    startClass("mage");
    auto h = her();
    for (auto [x, y] : {std::pair{-100.0, 50.0}, std::pair{700.0, 400.0}}) {
        // The skill is called directly instead of by touch, so that the mark can lie outside the
        // screen, where no finger could put it.
        auto meteor = std::dynamic_pointer_cast<MeteoActor>(h->skill(ActionEvent{"skill"}));
        ASSERT_TRUE(meteor);
        ActionEvent cast{"before"};
        cast.x = x;
        cast.y = y;
        meteor->action(cast);
        for (int i = 0; i < 200 && !meteor->falling(); ++i) harness.step();
        ASSERT_TRUE(meteor->falling());
        auto fall = meteor->sprite("bottom");
        // A fall straight down has no sideways distance, and an angle worked out by dividing by it
        // could become infinite or NaN. The check runs for both marks; the exact 72 degrees belong
        // to the mark at x -100.
        EXPECT_TRUE(std::isfinite(fall->group()->rotation));
        if (x == -100) EXPECT_DOUBLE_EQ(fall->group()->rotation, 72);
        harness.advance(600);
        EXPECT_FALSE(meteor->alive());
        harness.advance(1200);
    }
}

TEST_F(SkillsTest, RemovingHerTakesHerWeaponAndLiveSkillsAlong) {
    startClass("gunner");
    auto h = her();
    harness.touch(TouchPhase::Began, 300, 100);
    harness.advance(300);
    auto laser = std::get<std::weak_ptr<Actor>>(h->skillRef).lock();
    ASSERT_TRUE(laser);
    // Weapon and laser are held here so that their state can be read after she is gone. The last
    // 100 ms give timers left behind by the removal a chance to fire and show up as a failure.
    auto weapon = h->image;
    h->remove();
    EXPECT_FALSE(laser->alive());
    EXPECT_TRUE(weapon->isRemoved());
    harness.advance(100);
}

}  // namespace
}  // namespace battle

namespace battle {
namespace {

TEST_F(SkillsTest, LaserLiftedDuringItsChargeFadesOutWithoutTheBeamsEnd) {
    startClass("gunner");
    auto h = her();
    harness.touch(TouchPhase::Began, 300, 100);
    harness.advance(400);
    auto laser =
        std::static_pointer_cast<LaserActor>(std::get<std::weak_ptr<Actor>>(h->skillRef).lock());
    ASSERT_TRUE(laser);
    EXPECT_EQ(laser->currentPlay, "before");
    harness.touch(TouchPhase::Ended, 300, 100);
    harness.step();
    EXPECT_EQ(laser->sprite("light")->motionName(), "after");
    // The beam never started, so its sprite must still be in "ready": the lift plays "after" on
    // the light alone.
    EXPECT_EQ(laser->sprite("bullet")->motionName(), "ready");
    EXPECT_EQ(h->model->state.mana_damage, 0);
    // Gone 500 ms after its "after" began.
    harness.advance(480);
    EXPECT_TRUE(laser->alive());
    harness.advance(60);
    EXPECT_FALSE(laser->alive());
}

}  // namespace
}  // namespace battle
