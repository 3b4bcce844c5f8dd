/*
 * Plays a boss through a simulated battle world on a stepped clock and checks how it is built,
 * chooses its deeds, takes hits, dies and keeps count of its pets. A typical test starts a quiet
 * world, queues random results with force, and then steps the clock with until. Others write
 * cooldown end times straight into the model so that one chosen deed is due and the rest are not.
 * Results are read from the motion name, the reported events, the sounds and the world's groups.
 * Forced results must be queued before the frame that draws them, and those for one range are used
 * in the order given.
 */
#include "enemies/zombiestandardking.h"

#include <gtest/gtest.h>

#include "battle/battleevent.h"
#include "battle/projectile.h"
#include "enemies/bossfixture.h"
#include "enemies/zombieghoul.h"
#include "enemies/zombiestandard.h"

namespace enemies {
namespace {

using battle::ActionEvent;

class KingTest : public testing::BossFixture {
  protected:
    std::string motion(const BossActor& k) const { return k.body()->motionName(); }
    // The world has to be started before king() can put a boss into it.
    std::shared_ptr<ZombieStandardKing> quietKing() {
        startQuiet();
        return king();
    }
};

TEST_F(KingTest, DirectorBuildsTheKingFromItsRow) {
    startQuiet();
    world->wave().design.health = 2;
    std::vector<std::string> order;
    auto k = ZombieKingCollection::createKing(
        {world, "ZombieStandardKing", foundation::Delegate([&](foundation::NotifyEvent& e) {
             if (e.phase != "new") return;
             auto a = std::dynamic_pointer_cast<battle::Actor>(e.target);
             // The caller hears "new" before the health factor and before the world files it.
             EXPECT_EQ(a->model->inner.number("health"), 1500);
             EXPECT_FALSE(world->enemyGroup().contains(*a));
             EXPECT_FALSE(world->ui()->bossBar());
             order.push_back("caller");
         })});
    ASSERT_TRUE(k);
    auto* sk = dynamic_cast<ZombieStandardKing*>(k.get());
    ASSERT_TRUE(sk);
    // One entry proves that the callback met the "new" phase exactly once, so the expectations
    // inside it did run.
    EXPECT_EQ(order.size(), 1u);
    EXPECT_EQ(k->group->x, 480);
    EXPECT_EQ(k->group->y, 150);
    EXPECT_EQ(k->classData().codeField(), "MST_BOSS_ZOMBIE");
    EXPECT_EQ(k->model->inner.number("health"), 3000);
    EXPECT_EQ(k->model->inner.number("attack"), 10);
    EXPECT_EQ(k->model->inner.number("immunity"), 100);
    EXPECT_EQ(k->model->inner.number("anti_knockback"), 100);
    EXPECT_EQ(sk->pets.summonPetCountNow, 0);
    EXPECT_EQ(sk->pets.summonPetCountMax, 40);
    EXPECT_TRUE(world->enemyGroup().contains(*k));
    ASSERT_TRUE(world->ui()->bossBar());
    // The bar shows the share of health left, so it is full at 3000 just as it would be at 1500.
    EXPECT_DOUBLE_EQ(world->ui()->bossBar()->object("hp")->xScale, 1.0);
    EXPECT_TRUE(k->isAlive());
    EXPECT_EQ(k->state.isAlive, true);

    auto hp = world->ui()->bossBar()->object("hp");
    EXPECT_DOUBLE_EQ(hp->contentBounds().xMin, 190);

    // 150 of 1500 lost at health factor 1 is a bar of 0.9.
    world->wave().design.health = 1;
    // The first king and its bar go before the next king is made, so that the new one takes its
    // health at factor 1 and gets a bar of its own.
    k->remove();
    world->ui()->bossHpRemove();
    auto k3 = king();
    k3->model->state.health_damage = 150;
    auto e = battle::makeEvent("actor", "hit", k3);
    // The event is handed straight to the delegate, so the bar is redrawn from health_damage as
    // set above and no hit changes that number on the way.
    ZombieKingCollection::commonDelegate(e);
    EXPECT_NEAR(world->ui()->bossBar()->object("hp")->xScale, 0.9, 1e-9);
}

TEST_F(KingTest, TableRowsAndNamesWithoutAKing) {
    struct Row {
        const char* name;
        double x, y, health;
        int cap;
    };
    for (const Row& r :
         {Row{"ZombieGroundKing", 400, 150, 3000, 50}, Row{"ZombieSkullKing", 400, 200, 1500, 40},
          Row{"ZombieRabbitRichKing", 480, 150, 1500, 40}}) {
        const KingBranch* b = kingBranch(r.name);
        ASSERT_TRUE(b) << r.name;
        EXPECT_EQ(b->x, r.x) << r.name;
        EXPECT_EQ(b->y, r.y) << r.name;
        EXPECT_EQ(b->health, r.health) << r.name;
        EXPECT_EQ(b->petCap, r.cap) << r.name;
    }
    EXPECT_TRUE(kingBranch("ZombieRabbitBullKing")->knockbackForbidden);
    EXPECT_TRUE(kingBranch("ZombieMushroomGasKing")->sweepWithoutMark);
    EXPECT_FALSE(kingBranch("ZombieStandardKing")->sweepWithoutMark);
    // Comparing addresses shows that the lookup returns the class's own data object and not a
    // copy, and that it also knows actors that are not kings.
    EXPECT_EQ(ZombieKingCollection::requireActor("ZombieGhoul"), &ZombieGhoul::classData());

    startQuiet();
    const auto before = world->enemyGroup().size();
    // The second name differs from a table row only in case, so names must match exactly. A failed
    // lookup has to return null before it reports anything, adds an enemy or shows a bar, which
    // the checks after the loop confirm.
    for (const char* name : {"ZombieNobody", "zombiegroundking", ""}) {
        EXPECT_FALSE(ZombieKingCollection::createKing({world, name, caller()})) << name;
    }
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(world->enemyGroup().size(), before);
    EXPECT_FALSE(world->ui()->bossBar());
}

TEST_F(KingTest, WorldWithoutHudKeepsTableHealthAndNoBar) {
    battle::kit::ConfigOptions options;
    options.summon = {{}};
    auto config = battle::kit::battleConfig(options);
    config.ui = nullptr;
    // Applied to the table's 1500 this factor would give 4500. The 1500 expected below shows that
    // the factor is left out when there is no HUD.
    config.wave.health = 3;
    start(std::move(config));
    harness.advance(100);
    auto k = king();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->model->inner.number("health"), 1500);
}

TEST_F(KingTest, FirstIdleFrameSummonsPetsAndGhoulsThenChargesAndStrikes) {
    auto k = quietKing();
    // The arguments of force are the lower bound, the upper bound and the result to hand out for
    // that range.
    force(1, 2, 2);   // two pets
    force(1, 10, 2);  // the first an elite
    force(1, 10, 3);  // the second not
    ASSERT_TRUE(until([&] { return heardCount("summonPet") > 0; }, 500));
    // The king is already in its ghoul motion when the pets are reported, because both summons
    // fall in the same idle frame.
    EXPECT_EQ(motion(*k), "summonGhoul");
    auto pets = others(*k);
    ASSERT_EQ(pets.size(), 2u);
    EXPECT_EQ(pets[0]->classData().name, "zombiestandardelite");
    EXPECT_EQ(pets[1]->classData().name, "zombiestandard");
    for (auto& p : pets) {
        // Pets start in the king's column at x 480. Their row is not forced here, so only its
        // range can be checked.
        EXPECT_EQ(p->group->x, 480);
        EXPECT_GE(p->group->y, 60);
        EXPECT_LE(p->group->y, 240);
        // The pet reaches its master through a weak pointer, which has to be locked for the
        // comparison and does not keep the king alive.
        EXPECT_EQ(p->state.masterActor.lock(), k);
    }
    EXPECT_EQ(k->pets.summonPetCountNow, 2);

    // The ghouls come at the end of two passes of the attack sequence.
    force(1, 4, 3);
    ASSERT_TRUE(until([&] { return heardCount("summonGhoul") > 0; }, 3000));
    // The skill sound plays once in each pass, so two sounds mean that the ghouls did not come
    // after the first pass.
    EXPECT_EQ(soundCount("standardboss_skill.wav"), 2);
    int ghouls = 0;
    for (auto& e : others(*k))
        if (auto g = std::dynamic_pointer_cast<ZombieGhoul>(e)) {
            ++ghouls;
            // The x range lies within 30 of the king's column at 480, and the y range is 10 to 60
            // beyond its starting row of 150.
            EXPECT_GE(g->group->x, 450);
            EXPECT_LE(g->group->x, 510);
            EXPECT_GE(g->group->y, 160);
            EXPECT_LE(g->group->y, 210);
        }
    EXPECT_EQ(ghouls, 3);

    // Next idle frame: the ghoul cooldown has not run out, the charge is due.
    ASSERT_TRUE(until([&] { return k->view.get("effectShockWave") != nullptr; }, 500));
    // The pointer is kept so that the strike can later be shown to use this same object and not a
    // new one.
    auto flash = battle::viewObject<battle::ActionSprite>(k->view.get("effectAttackReady"));
    ASSERT_TRUE(flash);
    EXPECT_EQ(flash->group()->x, 0);
    EXPECT_EQ(flash->group()->y, 0);
    ASSERT_TRUE(until([&] { return motion(*k) == "dash"; }, 400));
    // The rush may change x only, so the row is remembered here and compared once the king has
    // arrived.
    const double row = k->group->y;
    ASSERT_TRUE(until([&] { return motion(*k) == "attack"; }, 400));
    EXPECT_EQ(soundCount("skill_dash.wav"), 1);
    // The rush ends exactly at x 100, without overshooting by part of a frame.
    EXPECT_DOUBLE_EQ(k->group->x, 100);
    EXPECT_DOUBLE_EQ(k->group->y, row);
    // The strike reuses the one flash view, now at (-20, -30), scale 1.
    ASSERT_TRUE(until([&] { return flash->group()->x == -20; }, 200));
    EXPECT_EQ(battle::viewObject<battle::ActionSprite>(k->view.get("effectAttackReady")), flash);
    EXPECT_EQ(flash->group()->y, -30);
    EXPECT_EQ(flash->group()->xScale, 1);
    ASSERT_TRUE(until([&] { return heardCount("attack") > 0; }, 1000));
    // The strike is reported from within its motion, so the motion still has to end afterwards and
    // leave the king free to decide again.
    ASSERT_TRUE(until([&] { return motion(*k) != "attack"; }, 1000));
}

TEST_F(KingTest, StrikeSendsAPowerWaveAlongItsRow) {
    auto k = quietKing();
    auto heroine = world->player();
    const double hx = heroine->base()->x, hy = heroine->base()->y;
    struct Case {
        double x, time;
    };
    // From 420 away the wave flies for 1000 ms. From 99 away, and from 50 on the other side of the
    // heroine, it takes 200, so a near or passed target still gets a positive time.
    for (const Case& c : {Case{hx + 420, 1000}, Case{hx + 99, 200}, Case{hx - 50, 200}}) {
        k->group->x = c.x;
        k->group->y = 150;
        auto e = battle::makeEvent("actor", "attack", k);
        // The qualified call runs Actor's own notify, which sends the wave without the attack
        // motion having to play first.
        k->Actor::notify(e);
        auto shots = world->enemyBulletGroup().snapshot();
        ASSERT_FALSE(shots.empty()) << c.x;
        auto wave = std::dynamic_pointer_cast<battle::BossProjectile>(shots.back());
        ASSERT_TRUE(wave);
        EXPECT_EQ(wave->opt().time, c.time) << c.x;
        EXPECT_EQ(wave->position().start.x, c.x);
        EXPECT_EQ(wave->position().start.y, 150);
        EXPECT_EQ(wave->position().destination.x, hx);
        // The wave aims at the heroine's x but stays on the king's row, so it can miss her when
        // she stands on another one.
        EXPECT_EQ(wave->position().destination.y, 150);
        // The wave carries twice the king's own attack of 10.
        EXPECT_EQ(wave->model->inner.number("attack"), 20);
        // Each wave is taken out before the next case, so that it neither flies on nor mixes with
        // the next snapshot.
        wave->remove();
    }

    // On the heroine's row the wave lands: 20 damage and her own spark.
    k->group->x = 100;
    k->group->y = hy;
    const double before = heroine->model->state.health_damage;
    auto e = battle::makeEvent("actor", "attack", k);
    k->Actor::notify(e);
    // The flight from x 100 has to be over within this time for the damage to be seen.
    harness.advance(400);
    EXPECT_EQ(heroine->model->state.health_damage, before + 20);
}

TEST_F(KingTest, HopEndsExactlyOnTheTarget) {
    auto k = quietKing();
    // Nothing due at x 480 except a hop: the ghoul and charge cooldowns are far off.
    k->model->inner.set("skill_summon_pet_cooltime_end", 1e9);
    // Cooldown ends are times on the battle clock, and 1e9 lies far beyond anything this test
    // reaches.
    k->model->inner.set("skill_summon_ghoul_cooltime_end", 1e9);
    k->model->inner.set("skill_dash_cooltime_end", 1e9);
    // The two draws are the target's x, from 120 to 400, and its y, from 80 to 250. The values
    // chosen are the 123 and 240 checked at the end.
    force(120, 400, 123);
    force(80, 250, 240);
    ASSERT_TRUE(until([&] { return motion(*k) == "move"; }, 500));
    // Idle returns only when the whole hop is done. The way from 480 to 123 takes many steps, and
    // the last must land on the target itself, which is why the comparison is exact.
    ASSERT_TRUE(until([&] { return motion(*k) == "idle"; }, 10000));
    EXPECT_DOUBLE_EQ(k->group->x, 123);
    EXPECT_DOUBLE_EQ(k->group->y, 240);
}

TEST_F(KingTest, PositionLimitsAreStrict) {
    auto k = quietKing();
    harness.advance(50);
    k->model->inner.set("skill_summon_pet_cooltime_end", 1e9);
    struct Case {
        double x;
        bool ghoulDue, attackDue, dashDue;
        std::string expected;
    };
    // At 200 neither the ghouls nor the strike start although both are due, and at 300 neither the
    // strike nor the charge does, so the king hops. At 301 the charge is taken instead of a hop,
    // and the king still shows idle while it waits to rush.
    for (const Case& c :
         {Case{200, true, true, false, "move"}, Case{300, false, true, true, "move"},
          Case{301, false, false, true, "idle"}}) {
        // Each case starts from a fresh idle state, whatever the case before left running.
        k->action(ActionEvent{"idle"});
        k->group->x = c.x;
        // An end of 0 has already passed and makes a deed due, while 1e6 past the present time
        // keeps it out of the choice.
        const double t = static_cast<double>(world->selfTime());
        k->model->inner.set("skill_summon_ghoul_cooltime_end", c.ghoulDue ? 0 : t + 1e6);
        k->model->inner.set("skill_attack_cooltime_end", c.attackDue ? 0 : t + 1e6);
        k->model->inner.set("skill_dash_cooltime_end", c.dashDue ? 0 : t + 1e6);
        harness.step();
        harness.step();
        EXPECT_EQ(motion(*k), c.expected) << c.x;
        k->transition({});  // stop a hop step
    }
}

TEST_F(KingTest, HitBleedsAndReportsWithoutStoppingTheDeed) {
    auto k = quietKing();
    harness.step();
    const std::string running = motion(*k);
    const double x = k->group->x;
    // The burst is appended to the background group, so the old child count is also the index at
    // which it will be found.
    const std::size_t groundBefore = world->backgroundGroup()->numChildren();
    // The draws of 7 and 9 become the scales 0.7 and 0.9 on each piece, and the 3 drawn from 1 to
    // 5 is the number of pieces.
    force(5, 10, 7);
    force(5, 10, 9);
    force(1, 5, 3);
    heard.clear();
    k->action(hitOf(10, 15));
    EXPECT_EQ(soundCount("standardboss_damaged.wav"), 1);
    ASSERT_EQ(world->backgroundGroup()->numChildren(), groundBefore + 1);
    auto burst =
        std::dynamic_pointer_cast<platform::Group>(world->backgroundGroup()->child(groundBefore));
    ASSERT_TRUE(burst);
    ASSERT_EQ(burst->numChildren(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto s = burst->child(i);
        EXPECT_NEAR(s->xScale, 0.7, 1e-9);
        EXPECT_NEAR(s->yScale, 0.9, 1e-9);
        // The rotation is not forced, so only its limits can be checked.
        EXPECT_GE(s->rotation, -30);
        EXPECT_LE(s->rotation, 30);
    }
    EXPECT_EQ(heard, std::vector<std::string>{"hit"});
    EXPECT_EQ(motion(*k), running);
    harness.advance(300);
    EXPECT_DOUBLE_EQ(k->group->x, x);
    // Together with the 300 ms above, the blood has 2100 ms to disappear.
    harness.advance(1800);
    EXPECT_EQ(world->backgroundGroup()->numChildren(), groundBefore);
}

TEST_F(KingTest, KillingHitDiesOnceWithHeadBloodAndSweep) {
    auto k = quietKing();
    // Two ordinary zombies stand by to show that the king's death takes them along.
    auto z1 = world->summonBasic(&ZombieStandard::classData(), 300, 100);
    auto z2 = world->summonBasic(&ZombieStandard::classData(), 300, 200);
    harness.step();
    heard.clear();
    // This leaves 1 of 1500 health, so the next hit is the one that kills.
    k->model->state.health_damage = 1499;
    k->action(hitOf(10));
    // The death is handled inside the hit, so both death reports come before the hit's own.
    EXPECT_EQ(heard, (std::vector<std::string>{"death", "deathKing", "hit"}));
    EXPECT_FALSE(world->ui()->bossBar());
    EXPECT_EQ(k->state.isAlive, false);
    EXPECT_FALSE(k->isAlive());
    EXPECT_EQ(motion(*k), "death");
    EXPECT_EQ(soundCount("standardboss_dead.wav"), 0);  // the motion's sound plays on its frame
    for (auto& z : {z1, z2}) {
        EXPECT_FALSE(z->isAlive());
        // The swept zombies carry an indemnity that is set and says none, which is not the same as
        // having no indemnity set.
        ASSERT_TRUE(z->model->state.indemnity);
        EXPECT_TRUE(z->model->state.indemnity->isNone());
    }
    ASSERT_TRUE(k->dumy());
    EXPECT_EQ(k->dumy()->group()->x, 10);
    EXPECT_EQ(k->dumy()->group()->y, -50);
    // Five riding bursts of five, behind the body.
    std::size_t blood = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        auto burst = std::dynamic_pointer_cast<platform::Group>(k->group->child(i));
        ASSERT_TRUE(burst);
        EXPECT_EQ(burst->numChildren(), 5u);
        blood += burst->numChildren();
    }
    EXPECT_EQ(blood, 25u);
    // The bursts fill the places 0 to 4, which moves the body to 5, and later children are drawn
    // over earlier ones.
    EXPECT_EQ(k->group->child(5).get(), k->body()->group().get());

    // A second request changes nothing.
    k->action(ActionEvent{"death"});
    EXPECT_EQ(heardCount("death"), 1);
    const double x = k->group->x;
    harness.advance(500);
    // The dying king slides between 20 and 40 to the right, even after the repeated request.
    EXPECT_GE(k->group->x, x + 20);
    EXPECT_LE(k->group->x, x + 40);
    EXPECT_EQ(soundCount("standardboss_dead.wav"), 1);
}

TEST_F(KingTest, DeathDuringTheRushSlidesWithoutStrike) {
    auto k = quietKing();
    k->model->inner.set("skill_summon_pet_cooltime_end", 1e9);
    k->model->inner.set("skill_summon_ghoul_cooltime_end", 1e9);
    ASSERT_TRUE(until([&] { return motion(*k) == "dash"; }, 1000));
    harness.advance(100);
    const double x = k->group->x;
    k->action(ActionEvent{"death"});
    harness.advance(1000);
    EXPECT_GT(k->group->x, x);
    // A rush that reaches its end normally turns into a strike. Once the king is dead, its arrival
    // must not start one.
    EXPECT_EQ(heardCount("attack"), 0);
    EXPECT_EQ(motion(*k), "death");
}

TEST_F(KingTest, GhoulSummonDuringTheChargeWaitIsCutShort) {
    auto k = quietKing();
    k->model->inner.set("skill_summon_pet_cooltime_end", 1e9);
    k->model->inner.set("skill_summon_ghoul_cooltime_end", 1e9);
    ASSERT_TRUE(until([&] { return k->view.get("effectShockWave") != nullptr; }, 500));
    // The ghoul summon becomes due while the charge is already waiting on its timer, so the two
    // overlap.
    k->model->inner.set("skill_summon_ghoul_cooltime_end", static_cast<double>(world->selfTime()));
    ASSERT_TRUE(until([&] { return motion(*k) == "summonGhoul"; }, 300));
    ASSERT_TRUE(until([&] { return motion(*k) == "dash"; }, 400));
    harness.advance(1000);
    // The ghouls are reported only after two passes of the motion. The rush replaces the motion
    // before that, so this summon brings nothing.
    EXPECT_EQ(heardCount("summonGhoul"), 0);
}

TEST_F(KingTest, ChargeTimerAfterDeathDoesNothing) {
    auto k = quietKing();
    k->model->inner.set("skill_summon_pet_cooltime_end", 1e9);
    k->model->inner.set("skill_summon_ghoul_cooltime_end", 1e9);
    ASSERT_TRUE(until([&] { return k->view.get("effectShockWave") != nullptr; }, 500));
    k->action(ActionEvent{"death"});
    // In the other tests the rush follows the shock wave within 400 ms, so 600 ms is enough for
    // the timer to have run out.
    harness.advance(600);
    EXPECT_EQ(motion(*k), "death");
}

TEST_F(KingTest, PetsCountUntilRemovedAndTheCapDropsSummons) {
    auto k = quietKing();
    ASSERT_TRUE(until([&] { return heardCount("summonPet") > 0; }, 500));
    // The batch size is not forced here, so the count is read and the later checks are relative to
    // it.
    const int now = *k->pets.summonPetCountNow;
    ASSERT_GT(now, 0);
    auto pet = others(*k).front();
    pet->action(ActionEvent{"death"});
    EXPECT_EQ(k->pets.summonPetCountNow, now);  // a dead pet counts until removed
    pet->remove();
    EXPECT_EQ(k->pets.summonPetCountNow, now - 1);
    EXPECT_EQ(k->pets.summonPetGroup.count(pet->base()), 0u);

    // At the cap nothing comes; one below it a batch of two passes it.
    auto e = battle::makeEvent("actor", "summonPet", k);
    const auto before = world->enemyGroup().size();
    k->pets.summonPetCountNow = 40;
    k->Actor::notify(e);
    EXPECT_EQ(world->enemyGroup().size(), before);
    k->pets.summonPetCountNow = 39;
    // The cap is compared once for the batch and not for each pet, so 39 plus 2 gives 41.
    force(1, 2, 2);
    k->Actor::notify(e);
    EXPECT_EQ(k->pets.summonPetCountNow, 41);

    // Pets outliving their boss, and requests to a removed king, change nothing.
    auto left = others(*k);
    k->remove();
    // The pets go after their master, so their removal has to manage without a king to count them
    // down.
    for (auto& p : left) p->remove();
    EXPECT_EQ(k->action(hitOf(10)), std::nullopt);
    EXPECT_FALSE(k->dumy());
}

TEST_F(KingTest, PauseHoldsDecisionsAndCooldowns) {
    auto k = quietKing();
    ASSERT_TRUE(until([&] { return motion(*k) == "summonGhoul"; }, 500));
    ASSERT_TRUE(until([&] { return k->view.get("effectShockWave") != nullptr; }, 3000));
    const double x = k->group->x;
    world->pause();
    const auto t = world->selfTime();
    // Ten seconds pass for the harness while the battle clock stands still, so neither the charge
    // timer nor a cooldown may move.
    harness.advance(10000);
    EXPECT_EQ(world->selfTime(), t);
    EXPECT_EQ(k->group->x, x);
    EXPECT_NE(motion(*k), "dash");
    world->resume();
    ASSERT_TRUE(until([&] { return motion(*k) == "dash"; }, 400));
}

}  // namespace
}  // namespace enemies
