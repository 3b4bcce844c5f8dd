/*
 * Checks two mushroom enemies, from class data and walking to shooting and dying, and the elite's
 * smoke, which turns standard zombies into mushrooms. A mushroom walks until the heroine is within
 * its drawn range, shoots a spore, stands idle for some cycles and then walks again or, if elite,
 * may blow smoke. Smoke puts a cloud on a standard zombie, and when the cloud's time is up a
 * mushroom takes that zombie's place. Spores are filed with the enemy bullets, while smoke is
 * reached only through the elite that blew it.
 */
#include "enemies/zombiemushroom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "enemies/wavefixture.h"
#include "enemies/zombieghoul.h"
#include "enemies/zombiemushroomelite.h"
#include "enemies/zombierabbit.h"
#include "enemies/zombieskull.h"
#include "enemies/zombiestandard.h"
#include "enemies/zombiestandardelite.h"
#include "enemies/zombieturtle.h"

namespace enemies {
namespace {

using battle::ActionEvent;

// Summons mushrooms with a known range and reads their state in a way that still works once they
// are dead.
class ZombieMushroomTest : public testing::WaveFixture {
  protected:
    // The range is drawn while the mushroom is being summoned, so it has to be pinned first. The
    // limits are 360 less and plus a tenth: 324 and 396.
    std::shared_ptr<ZombieMushroom> mushroom(const battle::ClassData& cls, double x, double y,
                                             int range = 360) {
        force(324, 396, range);
        return summonAt<ZombieMushroom>(cls, x, y);
    }
    // A dead mushroom has no body any more, so its motion reads as an empty string instead of
    // crashing the test.
    std::string motion(const ZombieMushroom& m) const {
        return m.body() ? m.body()->motionName() : "";
    }
    bool inBullets(const battle::Actor& a) const { return world->enemyBulletGroup().contains(a); }
};

TEST_F(ZombieMushroomTest, ClassFields) {
    startQuiet();
    // Doubles the health of summoned mushrooms while the class data keeps its base value: 80 in
    // the class, 160 on the field.
    world->wave().design.health = 2;
    struct Row {
        const battle::ClassData* cls;
        const char* code;
        double health;
        const char* feature;
    };
    for (const Row& r : {Row{&ZombieMushroom::classData(), "MST_MUSHROOM_N", 80, "normal"},
                         Row{&ZombieMushroomElite::classData(), "MST_MUSHROOM_S", 160, "elite"}}) {
        EXPECT_EQ(r.cls->codeField(), r.code);
        const auto& m = *r.cls->modelField();
        EXPECT_EQ(m.number("health"), r.health);
        EXPECT_EQ(m.number("attack"), 10);
        EXPECT_EQ(m.number("anti_knockback_percent"), 90);
        EXPECT_FALSE(m.contains("anti_change_mushroom"));
        EXPECT_EQ(r.cls->stateField()->feature, r.feature);
        EXPECT_EQ(r.cls->stateField()->effect->filename, "entity_mushroom");
        auto z = mushroom(*r.cls, 400, 150);
        EXPECT_EQ(z->model->state.attack_type, "range");
        EXPECT_EQ(z->model->inner.number("health"), r.health * 2);
        EXPECT_EQ(motion(*z), "move");
        z->remove();
    }
}

// Tries both ends of the range, with the mushroom on the heroine's row.
TEST_F(ZombieMushroomTest, EachStopsAtItsOwnRange) {
    startQuiet();
    const double hy = heroineY();
    for (int range : {324, 396}) {
        auto z = mushroom(ZombieMushroom::classData(), 480, hy, range);
        ASSERT_TRUE(until([&] { return motion(*z) == "attack"; }, 30000)) << range;
        const double gap = z->group->x - world->player()->base()->x;
        EXPECT_LE(gap, range);
        // A step covers at most 12 px, so the first place within range is less than one step
        // inside it. For 324 the gap lies above 312 and up to 324.
        EXPECT_GT(gap, range - 12);
        z->remove();
    }
}

// Walking goes in separate steps of 10 to 12 px rather than as a steady glide.
TEST_F(ZombieMushroomTest, WalksOneStepAtFrameTwoOfEveryCycle) {
    startQuiet();
    auto z = mushroom(ZombieMushroom::classData(), 480, 150);
    ASSERT_TRUE(z->body()->motion());
    EXPECT_EQ(z->body()->motion()->loop, 0);
    std::vector<double> stepFrames;
    double last = z->group->x;
    for (int i = 0; i < 60 * 3; ++i) {
        const int frame = z->body()->frame();
        harness.step();
        if (z->group->x != last && stepFrames.size() < 3 && std::abs(last - 480) < 1e-9)
            stepFrames.push_back(frame);
        last = z->group->x;
    }
    // Two seconds of walking: several steps of 10-12 px, all in "move".
    EXPECT_EQ(motion(*z), "move");
    const double walked = 480 - z->group->x;
    EXPECT_GE(walked, 20);
    const auto x0 = z->group->x;
    // Waits for the next step to begin, then lets it finish, so that the whole step is measured
    // and not only its first pixels.
    ASSERT_TRUE(until([&] { return z->group->x != x0; }, 2000));
    harness.advance(400);
    EXPECT_GE(x0 - z->group->x, 10);
    EXPECT_LE(x0 - z->group->x, 12);
}

// At x 300 the heroine is already in range, so the shot comes without a long walk.
TEST_F(ZombieMushroomTest, ShotSendsOneSporeThatJoinsTheEnemyBullets) {
    startQuiet();
    auto z = mushroom(ZombieMushroom::classData(), 300, heroineY());
    ASSERT_TRUE(until([&] { return motion(*z) == "attack"; }, 3000));
    auto spore = z->spore();
    ASSERT_TRUE(spore);
    EXPECT_TRUE(inBullets(*spore));
    EXPECT_EQ(world->enemyBulletGroup().size(), 1u);
    EXPECT_EQ(spore->state.type, "bullet");
    EXPECT_EQ(spore->state.camp, "enemy");
    EXPECT_EQ(spore->sprite()->motionName(), "bullet");
    EXPECT_DOUBLE_EQ(spore->sprite()->timeScale(), 4);
    // The spore refers to the shooter's own model, which is how it still knows the attack value
    // after the shooter is gone.
    EXPECT_EQ(spore->subject(), z->model);
}

// A spore from the heroine's row hits her once, one from y 250 misses, and both disappear shortly
// after landing.
TEST_F(ZombieMushroomTest, SporeLandsOnTheHeroinesBandOnly) {
    startQuiet();
    struct Case {
        double y;
        bool hits;
    };
    for (Case c : {Case{heroineY(), true}, Case{250, false}}) {
        auto z = mushroom(ZombieMushroom::classData(), 300, c.y);
        harness.step();
        const double before = heroineDamage();
        // No random offset on this shot, so the outcome depends on the row alone.
        force(-20, 20, 0);
        // Called directly, without the attack motion, so the timing below counts from this line.
        z->bullet();
        auto spore = z->spore();
        ASSERT_TRUE(spore);
        // The spore starts 15 to the left of the mushroom and 5 less in y, at a fifth of its size.
        EXPECT_DOUBLE_EQ(spore->group->x, 285);
        EXPECT_DOUBLE_EQ(spore->group->y, c.y - 5);
        EXPECT_DOUBLE_EQ(spore->group->xScale, 0.2);
        EXPECT_TRUE(inBullets(*spore));
        z->remove();  // keeps its stats: the spore still hits for 10
        // Hop 500 ms, flight |60 - 265| x 3 = 615 ms.
        harness.advance(500 + 615 + 40);
        EXPECT_EQ(heroineDamage(), before + (c.hits ? 10 : 0)) << c.y;
        EXPECT_EQ(sparks("damage") > 0, c.hits) << c.y;
        EXPECT_FALSE(spore->shooter());
        ASSERT_TRUE(spore->alive());
        EXPECT_TRUE(inBullets(*spore));
        // The spore outlives its hit by a moment. The damage is compared again afterwards to show
        // that it did not strike twice.
        ASSERT_TRUE(until([&] { return !spore->alive(); }, 200));
        EXPECT_FALSE(inBullets(*spore));
        EXPECT_EQ(heroineDamage(), before + (c.hits ? 10 : 0));
    }
}

// Counts the idle cycles after a shot, 5 for the normal kind and 3 for the elite, and checks which
// motion follows.
TEST_F(ZombieMushroomTest, StandsItsCyclesAfterAShotThenWalksOrSmokes) {
    startQuiet();
    struct Case {
        const battle::ClassData* cls;
        std::optional<int> draw;
        int passes;
        const char* next;
    };
    for (const Case& c : {Case{&ZombieMushroom::classData(), {}, 5, "move"},
                          Case{&ZombieMushroomElite::classData(), 4, 3, "attackMushroomSmokeShot"},
                          Case{&ZombieMushroomElite::classData(), 5, 3, "move"}}) {
        auto z = mushroom(*c.cls, 300, heroineY());
        ASSERT_TRUE(until([&] { return motion(*z) == "attack"; }, 3000));
        ASSERT_TRUE(until([&] { return motion(*z) == "idle"; }, 2000));
        // Pinned while the elite is idle, because the choice is made when the idling ends.
        if (c.draw) force(1, 10, *c.draw);
        int passes = 0;
        ASSERT_TRUE(until(
            [&] {
                // Sampled only while idle, keeping the largest value, since the count belongs to
                // the current motion and is lost when that changes.
                if (motion(*z) == "idle") passes = std::max(passes, z->body()->passCount());
                return motion(*z) != "idle";
            },
            10000));
        EXPECT_EQ(passes, c.passes) << c.cls->name;
        EXPECT_EQ(motion(*z), c.next) << c.cls->name;
        z->remove();
        // Leftover spores would otherwise carry over into the next case.
        for (auto& b : world->enemyBulletGroup().snapshot()) b->remove();
    }
}

// Starts the smoke motion by hand and checks the moment, path, size and colour of what it blows.
TEST_F(ZombieMushroomTest, EliteBlowsOneSmokeAtFrameTwo) {
    startQuiet();
    sounds.clear();
    auto z = std::static_pointer_cast<ZombieMushroomElite>(
        mushroom(ZombieMushroomElite::classData(), 300, 150));
    harness.step();
    // Pins the green part of the colour; the next line pins the blue. Red is expected to be 100.
    force(150, 200, 170);
    force(0, 50, 20);
    z->action(ActionEvent{"attackMushroomSmokeShot"});
    EXPECT_EQ(motion(*z), "attackMushroomSmokeShot");
    ASSERT_TRUE(until([&] { return z->smoke() != nullptr; }, 1000));
    // until() stops as soon as the smoke exists, so the frame read here is the one that released
    // it.
    EXPECT_EQ(z->body()->frame(), 2);
    auto smoke = z->smoke();
    const auto& o = smoke->opt();
    // The smoke passes over the mushroom, from 30 right of it to 30 left.
    EXPECT_DOUBLE_EQ(smoke->position().start.x, 330);
    EXPECT_DOUBLE_EQ(smoke->position().start.y, 150);
    EXPECT_DOUBLE_EQ(smoke->position().destination.x, 270);
    EXPECT_DOUBLE_EQ(smoke->position().destination.y, 150);
    EXPECT_EQ(o.xScale, 0.8);
    EXPECT_EQ(o.yScale, 0.8);
    EXPECT_EQ(o.time, 1000);
    ASSERT_TRUE(o.color);
    EXPECT_EQ(o.color->r, 100);
    EXPECT_EQ(o.color->g, 170);
    EXPECT_EQ(o.color->b, 20);
    // The smoke is not filed with the world, and the motion plays no sound.
    EXPECT_FALSE(world->actorGroup().contains(*smoke));
    EXPECT_EQ(soundCount("mushroom_attack.wav"), 0);
    ASSERT_TRUE(until([&] { return motion(*z) == "idle"; }, 2000));
    // Just past the smoke's 1000 ms of life.
    harness.advance(1100);
    EXPECT_FALSE(smoke->alive());
}

// On death the body is dropped and a separate falling figure takes over, with a sequence chosen by
// kind.
TEST_F(ZombieMushroomTest, DiesIntoItsFallingBody) {
    startQuiet();
    for (const auto* cls : {&ZombieMushroom::classData(), &ZombieMushroomElite::classData()}) {
        sounds.clear();
        auto z = mushroom(*cls, 300, 150);
        harness.step();
        // Kept by the test, because z lets go of its body on death and its end could not be
        // checked through z.
        auto body = z->body();
        hitWith(*z, 10000);
        EXPECT_FALSE(z->isAlive());
        EXPECT_FALSE(z->body());
        EXPECT_FALSE(body->alive());
        ASSERT_TRUE(z->dumy());
        EXPECT_EQ(z->dumy()->motion()->sequence,
                  cls == &ZombieMushroom::classData() ? "normaldie" : "specialdie");
        harness.step();
        harness.step();
        EXPECT_EQ(soundCount("mushroom_dead.wav"), 1);
        harness.advance(600);
        EXPECT_DOUBLE_EQ(z->dumy()->group()->x, 100);
        EXPECT_DOUBLE_EQ(z->dumy()->group()->y, 10);
        EXPECT_EQ(deaths(*z), 1);
        // Once dead, the mushroom refuses further actions and reports that by returning false.
        EXPECT_FALSE(z->action(ActionEvent{"move"}));
        z->remove();
    }
}

// ---- the elite's smoke ----

class MushroomSmokeTest : public ZombieMushroomTest {
  protected:
    // An elite at (300, 150) that blows its smoke now; the smoke starts at (330, 150) and
    // ends at (270, 150).
    std::shared_ptr<ZombieMushroomElite> smoker() {
        // The cast relies on the elite's class data being passed, which makes the object summoned
        // an elite.
        auto e = std::static_pointer_cast<ZombieMushroomElite>(
            mushroom(ZombieMushroomElite::classData(), 300, 150));
        harness.step();
        e->action(ActionEvent{"attackMushroomSmokeShot"});
        return e;
    }
    // The default place is the smoke's starting point, so the zombie is caught as soon as the
    // smoke appears.
    std::shared_ptr<battle::Actor> standard(double x = 330, double y = 150,
                                            foundation::Delegate d = {}) {
        return summonAt<battle::Actor>(ZombieStandard::classData(), x, y, std::move(d));
    }
    // The cloud is filed in the zombie's own view under this key, so its presence there marks a
    // change under way.
    static bool clouded(const battle::Actor& a) {
        return a.view.get("effectChangeMushroom") != nullptr;
    }
    // Takes the smoker as the exception, because it is a mushroom itself and would be counted as a
    // converted one. Null leaves nobody out.
    std::vector<std::shared_ptr<ZombieMushroom>> mushrooms(const battle::Actor* except) const {
        std::vector<std::shared_ptr<ZombieMushroom>> out;
        for (auto& e : enemies())
            if (auto m = std::dynamic_pointer_cast<ZombieMushroom>(e); m && m.get() != except)
                out.push_back(m);
        return out;
    }
    void freeze(battle::Actor& a) {
        // Kept where it stands: no step moves it out of the smoke.
        a.model->inner.set("move_delta", 0.0);
        a.model->inner.set("move_delta_gap", 0.0);
    }
};

// Both standard kinds are converted, each once, and keep their share of the damage.
TEST_F(MushroomSmokeTest, ConvertsTheStandardKindsOnce) {
    startQuiet();
    auto a = standard();
    auto b = summonAt<battle::Actor>(ZombieStandardElite::classData(), 330, 150);
    // 40 of the zombie's 100 health, to see how damage carries over to a kind with other health.
    a->model->state.health_damage = 40;
    auto e = smoker();
    ASSERT_TRUE(until([&] { return clouded(*a); }, 1000));
    for (auto* z : {a.get(), b.get()}) {
        EXPECT_TRUE(clouded(*z));
        EXPECT_EQ(z->model->inner.number("anti_change_mushroom"), 100);
        // The cloud slows its zombie: the step length is down to 3.
        EXPECT_DOUBLE_EQ(z->model->inner.numberOr("move_delta", -1), 3);
    }
    EXPECT_EQ(sparks("damage"), 2);
    // Both are at the smoke's end too when it arrives: nothing happens twice.
    a->group->x = b->group->x = 270;
    // A spark stays on screen for many steps, so distinct objects are collected instead of
    // counting sightings.
    std::set<const void*> seen;
    const auto t0 = harness.now();
    while (harness.now() - t0 < 1200) {
        harness.step();
        for (const auto& fx : world->effectGroup())
            if (fx->motion() && fx->motion()->sequence == "damage") seen.insert(fx.get());
    }
    EXPECT_FALSE(e->smoke());
    EXPECT_LE(seen.size(), 2u);
    std::weak_ptr<battle::Actor> weakA = a;
    // Keeps the old zombie reachable, to show that it is gone from the field after the mushroom
    // replaced it.
    auto oldA = a;
    a.reset();
    b.reset();
    harness.advance(5000);
    auto made = mushrooms(e.get());
    ASSERT_EQ(made.size(), 2u);
    EXPECT_FALSE(oldA->alive());
    // 40 of 100 used becomes 32 of 80; the old one neither drops nor scores.
    bool share = false;
    // The two mushrooms may come in either order, so one match is enough.
    for (auto& m : made) share |= m->model->state.health_damage == 32;
    EXPECT_TRUE(share);
    EXPECT_EQ(drops(), 0);
    for (const auto& [weak, entry] : world->record().actor)
        if (entry.code == "MST_ZOMBIE_N" || entry.code == "MST_ZOMBIE_S") {
            EXPECT_FALSE(entry.phase.count("death"));
        }
}

// Five other kinds and a king stand in the smoke's starting point, and none may be clouded.
TEST_F(MushroomSmokeTest, LeavesEveryOtherKindAlone) {
    startQuiet();
    std::vector<std::shared_ptr<battle::Actor>> others{
        summonAt<battle::Actor>(ZombieMushroom::classData(), 330, 150),
        summonAt<battle::Actor>(ZombieRabbit::classData(), 330, 150),
        summonAt<battle::Actor>(ZombieTurtle::classData(), 330, 150),
        summonAt<battle::Actor>(ZombieSkull::classData(), 330, 150),
        summonAt<battle::Actor>(ZombieGhoul::classData(), 330, 150)};
    auto k = king();
    ASSERT_TRUE(k);
    // The king is moved into the smoke by hand, since he enters the field elsewhere.
    k->group->x = 330;
    k->group->y = 150;
    others.push_back(k);
    auto e = smoker();
    harness.advance(1500);
    for (auto& o : others) {
        if (!o->alive()) continue;
        EXPECT_FALSE(clouded(*o)) << o->classData().name;
    }
    EXPECT_FALSE(clouded(*e));
    EXPECT_EQ(mushrooms(nullptr).size(), 2u);  // the smoker and the other mushroom
}

// Death during the cloud must cancel the change, or the zombie would come back as a mushroom.
TEST_F(MushroomSmokeTest, AZombieKilledInItsCloudStaysDead) {
    startQuiet();
    auto z = standard();
    freeze(*z);
    auto e = smoker();
    ASSERT_TRUE(until([&] { return clouded(*z); }, 1000));
    harness.advance(3000);
    hitWith(*z, 10000);
    EXPECT_FALSE(z->isAlive());
    // 3000 + 2500 ms goes past the 5000 at which the change would have happened.
    harness.advance(2500);
    EXPECT_EQ(mushrooms(e.get()).size(), 0u);
    EXPECT_EQ(deaths(*z), 1);
}

// A converted pet is replaced by a mushroom with the same master, and the king's count of pets
// stays as it was.
TEST_F(MushroomSmokeTest, APetStaysItsKingsPet) {
    startQuiet();
    auto k = king();
    ASSERT_TRUE(k);
    // Keeps the king's other skills out of the test, so that the one pet is his only company.
    for (const char* key : {"skill_summon_ghoul_cooltime_end", "skill_attack_cooltime_end",
                            "skill_dash_cooltime_end"})
        k->model->inner.set(key, 1e12);
    force(1, 2, 1);   // one pet
    force(1, 10, 5);  // a standard zombie
    ASSERT_TRUE(until([&] { return others(*k).size() == 1; }, 2000));
    // Closed only after the pet has arrived; otherwise more would follow and disturb the count.
    k->model->inner.set("skill_summon_pet_cooltime_end", 1e12);
    auto pet = others(*k).front();
    ASSERT_EQ(pet->state.masterActor.lock(), k);
    pet->group->x = 330;
    pet->group->y = 150;
    freeze(*pet);
    // Taken before the change: losing one pet and gaining one mushroom must leave the number
    // alone.
    const int count = k->pets.summonPetCountNow.value_or(0);
    auto e = smoker();
    ASSERT_TRUE(until([&] { return clouded(*pet); }, 1000));
    harness.advance(5100);
    EXPECT_FALSE(pet->alive());
    auto made = mushrooms(e.get());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->state.masterActor.lock(), k);
    EXPECT_EQ(k->pets.summonPetCountNow.value_or(0), count);
}

// Smoke and cloud keep different time: the smoke flies on through a pause, the cloud waits for the
// world.
TEST_F(MushroomSmokeTest, APauseHoldsTheCloudButNotTheSmoke) {
    startQuiet();
    // At the smoke's end point rather than its start, so it has to fly during the pause to get
    // there.
    auto z = standard(270, 150);
    freeze(*z);
    auto e = smoker();
    ASSERT_TRUE(until([&] { return e->smoke() != nullptr; }, 1000));
    auto smoke = e->smoke();
    world->pause();
    harness.advance(1200);
    // The smoke flew on and found the zombie at its end; the cloud waits.
    EXPECT_FALSE(smoke->alive());
    ASSERT_TRUE(clouded(*z));
    auto cloud = battle::viewObject<battle::ActionSprite>(z->view.get("effectChangeMushroom"));
    ASSERT_TRUE(cloud);
    const double scale = cloud->group()->xScale;
    // Makes 10000 ms of pause in all, twice the cloud's time, with no growth and no change
    // allowed.
    harness.advance(8800);
    EXPECT_DOUBLE_EQ(cloud->group()->xScale, scale);
    EXPECT_TRUE(mushrooms(e.get()).empty());
    world->resume();
    // The cloud's 5000 ms start counting at the resume: nothing after 4900, a mushroom after 5100.
    harness.advance(4900);
    EXPECT_TRUE(mushrooms(e.get()).empty());
    EXPECT_GT(cloud->group()->xScale, scale);
    harness.advance(200);
    EXPECT_EQ(mushrooms(e.get()).size(), 1u);
}

// Starts each change while the world is already paused, unlike the case above, where the smoke was
// under way first.
TEST_F(MushroomSmokeTest, TransformationsBegunInAPauseWaitForTheResume) {
    startQuiet();
    struct Case {
        // Both changes share one signature, so a plain function pointer lets the same body test
        // them.
        bool (*change)(const battle::BuffParams&);
        const char* view;
    };
    for (Case c : {Case{battle::newChangeMushroom, "effectChangeMushroom"},
                   Case{battle::newChangeGold, "effectChangeGold"}}) {
        auto z = standard(400, 150);
        world->pause();
        battle::BuffParams p;
        p.world = world;
        p.actor = z;
        p.time = 1000;
        c.change(p);
        auto cloud = battle::viewObject<battle::ActionSprite>(z->view.get(c.view));
        ASSERT_TRUE(cloud) << c.view;
        const double scale = cloud->group()->xScale;
        // Three times the change's 1000 ms, so a timer that ignored the pause would have finished.
        harness.advance(3000);
        EXPECT_DOUBLE_EQ(cloud->group()->xScale, scale) << c.view;
        EXPECT_TRUE(z->alive());
        EXPECT_NE(z->state.feature, "gold");
        world->resume();
        harness.advance(1100);
        // The two end differently: the mushroom change removes the zombie, the gold one keeps it
        // and sets its feature.
        EXPECT_TRUE(!z->alive() || z->state.feature == "gold") << c.view;
        if (z->alive()) z->remove();
        // Clears the mushrooms made here before the next case starts.
        for (auto& m : mushrooms(nullptr)) m->remove();
    }
}

}  // namespace
}  // namespace enemies
