/*
 * Drives the two rabbit kings, Bull and Rich, through a simulated battle, from arrival and pet
 * calls through charges and hops to death. Random draws are fixed with force ahead of the decision
 * that uses them, then until runs the clock to a motion or a reported phase. The moveAttack report
 * links motion to harm: it sends out a shock wave, which kills other zombies near the Bull King
 * and hurts the Rich King himself. Reports are counted from the start of a test, so a later check
 * compares totals.
 */
#include <gtest/gtest.h>

#include "battle/battleevent.h"
#include "battle/bulletshockwave.h"
#include "enemies/bossfixture.h"
#include "enemies/zombierabbit.h"
#include "enemies/zombierabbitbullking.h"
#include "enemies/zombierabbitrichking.h"
#include "enemies/zombiestandard.h"

namespace enemies {
namespace {

using battle::ActionEvent;

class RabbitKingFixture : public testing::BossFixture {
  protected:
    std::string motion(const BossActor& k) const { return k.body()->motionName(); }
    // Gives the last shock wave in the group's order, or null when there is none, so callers
    // assert on it first.
    std::shared_ptr<battle::BulletShockWave> lastShockWave() const {
        std::shared_ptr<battle::BulletShockWave> last;
        for (auto& s : world->enemyBulletGroup().snapshot())
            if (auto w = std::dynamic_pointer_cast<battle::BulletShockWave>(s)) last = w;
        return last;
    }
};

using ZombieRabbitBullKingTest = RabbitKingFixture;
using ZombieRabbitRichKingTest = RabbitKingFixture;

// Follows one full attack: a pet is called, the dash starts on the spot, the charge ends at the
// heroine's row, and a single blow lands.
TEST_F(ZombieRabbitBullKingTest, ArrivesCallsRabbitsThenChargesTheHeroinesRowAndStrikes) {
    startQuiet();
    force(1, 2, 1);   // one pet
    force(1, 10, 3);  // not an elite
    auto k = kingNamed<ZombieRabbitBullKing>("ZombieRabbitBullKing");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->group->x, 480);
    EXPECT_EQ(k->group->y, 150);
    EXPECT_EQ(k->model->inner.number("health"), 1500);
    EXPECT_EQ(k->model->inner.number("attack"), 20);
    EXPECT_EQ(k->body()->group()->y, -50);
    EXPECT_EQ(k->group->game.xSize, 60);
    EXPECT_EQ(k->group->game.ySize, 80);

    // A push of 300 does not move a king that is never pushed.
    k->action(hitOf(0, 300));
    harness.advance(200);
    EXPECT_EQ(k->group->x, 480);

    force(2, 8, 4);  // the charge starts at dash frame 4: 600 ms
    ASSERT_TRUE(until([&] { return motion(*k) == "dash"; }, 500));
    EXPECT_EQ(heardCount("summonPet"), 1);
    // The dash's first frame trampled its own new pet at the start point.
    ASSERT_EQ(k->pets.summonPetGroup.size(), 1u);
    // The pet list holds weak pointers; the lock keeps the dead pet readable for the checks below.
    auto pet = k->pets.summonPetGroup.begin()->second.lock();
    ASSERT_TRUE(pet);
    EXPECT_FALSE(pet->isAlive());
    ASSERT_TRUE(pet->model->state.indemnity);
    // A pet trampled by its own king pays nothing, so the kill cannot be used to earn drops.
    EXPECT_TRUE(pet->model->state.indemnity->isNone());
    std::vector<std::shared_ptr<battle::Actor>> pets{pet};
    EXPECT_EQ(pets[0]->classData().name, "zombierabbit");
    EXPECT_TRUE(k->view.get("effectAttackReady"));
    auto heroine = world->player();
    const double hy = heroine->base()->y;
    const double before = heroine->model->state.health_damage;
    ASSERT_TRUE(until([&] { return heardCount("attack") == 1; }, 2000));
    EXPECT_EQ(motion(*k), "attack");
    // The charge ends at x 100 on the heroine's own row, whatever row the king came from.
    EXPECT_DOUBLE_EQ(k->group->x, 100);
    EXPECT_DOUBLE_EQ(k->group->y, hy);
    // Frames 1-3 stood at the start point, frame 4 charged, frames 5-8 and the close ran on.
    EXPECT_GE(heardCount("moveAttack"), 3);
    EXPECT_EQ(heardCount("attack"), 1);
    // One blow of the king's attack value, 20, measured against the damage she already had.
    EXPECT_EQ(heroine->model->state.health_damage, before + 20);
    EXPECT_EQ(soundCount("rabbitboss_skill.wav"), 1);

    // After the blow, at x 100, it hops.
    ASSERT_TRUE(until([&] { return motion(*k) == "move"; }, 2000));
}

TEST_F(ZombieRabbitBullKingTest, AtExactlyTheDashLineItHopsOntoItsTarget) {
    startQuiet();
    auto k = kingNamed<ZombieRabbitBullKing>("ZombieRabbitBullKing");
    ASSERT_TRUE(k);
    // At 350 the king hops instead of charging, which fixes the side of the boundary that this
    // exact value falls on.
    k->group->x = 350;
    force(1, 2, 1);
    force(1, 10, 5);
    // These two draws become the landing point, x 333 and y 77, which the final checks read back.
    force(120, 450, 333);
    force(70, 250, 77);
    ASSERT_TRUE(until([&] { return motion(*k) == "move"; }, 500));
    ASSERT_TRUE(until([&] { return motion(*k) == "idle"; }, 1000));
    EXPECT_DOUBLE_EQ(k->group->x, 333);
    EXPECT_DOUBLE_EQ(k->group->y, 77);
}

TEST_F(ZombieRabbitBullKingTest, ItsShockWaveKillsOthersWithoutDropAndSparesTheKing) {
    startQuiet();
    auto k = kingNamed<ZombieRabbitBullKing>("ZombieRabbitBullKing");
    ASSERT_TRUE(k);
    auto victim = world->summonBasic(&ZombieStandard::classData(), 480, 130);
    auto far = world->summonBasic(&ZombieStandard::classData(), 200, 250);
    harness.advance(300);
    // Placed after the 300 have run, so the victim stands 20 above the king at the moment of the
    // wave and only 10 from the wave's line.
    victim->group->x = k->group->x;
    victim->group->y = k->group->y - 20;
    auto e = battle::makeEvent("actor", "moveAttack", k);
    // The qualified call runs Actor's own notify and not an override, so the wave is sent without
    // a dash.
    k->Actor::notify(e);
    auto wave = lastShockWave();
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->position().start.x, k->group->x);
    EXPECT_EQ(wave->position().start.y, k->group->y - 30);
    EXPECT_EQ(wave->position().destination.y, k->group->y - 30);
    EXPECT_EQ(wave->opt().time, 500);
    // A tenth of the wave's flight of 500 is enough to reach the victim beside the king, while the
    // far zombie is untouched.
    harness.advance(50);
    EXPECT_FALSE(victim->isAlive());
    ASSERT_TRUE(victim->model->state.indemnity);
    EXPECT_TRUE(victim->model->state.indemnity->isNone());
    EXPECT_TRUE(far->isAlive());
    EXPECT_TRUE(k->isAlive());
    // The Bull King takes nothing from his own wave, unlike the Rich King below.
    EXPECT_EQ(k->model->state.health_damage, 0);
}

TEST_F(ZombieRabbitRichKingTest, HopsInItsAuraAndHurtsItselfWithItsOwnShockWaves) {
    startQuiet();
    std::vector<bool> selfHit;
    force(1, 2, 1);
    force(1, 10, 3);
    // The hop's landing point: x 300 and y 200. The y range differs from the Bull King's, so the
    // draw has to be fixed with this king's own limits.
    force(120, 450, 300);
    force(50, 260, 200);
    // Created directly with a delegate that notes for each hit whether the shooter is the target
    // itself. It must also fill heard, since the counts below read from there.
    auto k = std::dynamic_pointer_cast<ZombieRabbitRichKing>(ZombieKingCollection::createKing(
        {world, "ZombieRabbitRichKing", foundation::Delegate([&](foundation::NotifyEvent& e) {
             if (e.phase == "hit") {
                 const auto* f = battle::findBattleFields(e);
                 auto self = std::dynamic_pointer_cast<battle::Actor>(e.target);
                 selfHit.push_back(f && f->shooter.lock() == self);
             }
             if (e.name == "actor") heard.push_back(e.phase);
         })}));
    ASSERT_TRUE(k);
    EXPECT_EQ(k->model->state.indemnityGoldType, "goldking");
    EXPECT_EQ(k->model->inner.number("force_damage_percent"), 1);
    EXPECT_EQ(k->body()->group()->xScale, 1.5);
    EXPECT_EQ(k->body()->group()->y, -50);
    auto aura = battle::viewObject<battle::ActionSprite>(k->view.get("effectGold"));
    ASSERT_TRUE(aura);
    EXPECT_EQ(aura->group()->x, 0);
    EXPECT_EQ(aura->group()->y, -10);

    // No decision before the idle's end; then pets and a hop with a shockwave at each end.
    harness.advance(100);
    EXPECT_EQ(heardCount("summonPet"), 0);
    ASSERT_TRUE(until([&] { return motion(*k) == "move"; }, 1500));
    EXPECT_EQ(heardCount("summonPet"), 1);
    ASSERT_TRUE(until([&] { return heardCount("moveAttack") == 2; }, 1500));
    EXPECT_DOUBLE_EQ(k->group->x, 300);
    EXPECT_DOUBLE_EQ(k->group->y, 200);
    EXPECT_EQ(soundCount("skill_jump.wav"), 1);
    // Both waves touched it: two self-hits, each with itself as the shooter.
    ASSERT_TRUE(until([&] { return selfHit.size() == 2; }, 200));
    EXPECT_TRUE(selfHit[0] && selfHit[1]);
    // Two waves, one at each end of the hop, cost 15 each, so 30 in total.
    EXPECT_DOUBLE_EQ(k->model->state.health_damage, 2 * 15);
    EXPECT_EQ(soundCount("rabbitboss_damaged.wav"), 2);
}

TEST_F(ZombieRabbitBullKingTest, DeathInTheChargeSlidesAndStrikesNoBlow) {
    startQuiet();
    auto k = kingNamed<ZombieRabbitBullKing>("ZombieRabbitBullKing");
    ASSERT_TRUE(k);
    force(2, 8, 2);
    // Below 470 the king has left its start at 480, so the death falls inside the charge and not
    // in the run-up.
    ASSERT_TRUE(until([&] { return motion(*k) == "dash" && k->group->x < 470; }, 1000));
    const int moveAttacks = heardCount("moveAttack");
    // One short of the full 1500, so the hit of 10 kills.
    k->model->state.health_damage = 1499;
    k->action(hitOf(10));
    EXPECT_FALSE(k->isAlive());
    EXPECT_EQ(motion(*k), "death");
    ASSERT_TRUE(k->dumy());
    EXPECT_EQ(k->dumy()->group()->x, 10);
    EXPECT_EQ(k->dumy()->group()->y, -50);
    harness.advance(1500);
    EXPECT_EQ(heardCount("attack"), 0);
    EXPECT_EQ(heardCount("moveAttack"), moveAttacks);
    // The charge would have ended at 100; stopping to the right of it shows that it was cut short.
    EXPECT_GT(k->group->x, 100);
    EXPECT_EQ(heardCount("death"), 1);
}

TEST_F(ZombieRabbitRichKingTest, DeathInAHopSendsNoLandingWaveAndTheAuraFades) {
    startQuiet();
    auto k = kingNamed<ZombieRabbitRichKing>("ZombieRabbitRichKing");
    ASSERT_TRUE(k);
    // The first report is the take-off, so the king is in the air when it is killed.
    ASSERT_TRUE(until([&] { return heardCount("moveAttack") == 1; }, 2000));
    k->model->state.health_damage = k->model->inner.numberOr("health", 0) - 1;
    k->action(hitOf(10));
    ASSERT_FALSE(k->isAlive());
    ASSERT_TRUE(k->view.get("effectGold"));
    harness.advance(2500);
    // Still 1 after 2500: the landing, which would have made it 2, sent nothing.
    EXPECT_EQ(heardCount("moveAttack"), 1);
    // The aura was still there right after the death and has to be gone by now.
    EXPECT_FALSE(k->view.get("effectGold"));
}

}  // namespace
}  // namespace enemies
