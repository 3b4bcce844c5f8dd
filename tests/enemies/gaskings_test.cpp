/*
 * Runs the two gas kings, the Mushroom and the Gold one, through a simulated battle and checks
 * their numbers, decisions, shots, phase changes and deaths. A test calls a king by name and then
 * steers it in one of two ways: it pushes cooltime ends far off so the king's own decisions stay
 * out of the way, or it rewrites the king's state and waits with until for a motion or a reported
 * phase. Sending a phase with say skips the motion and its timing, so a shot can be checked alone.
 * The reports and sounds pile up over a whole test, so a loop that counts them clears them before
 * each pass.
 */
#include <gtest/gtest.h>

#include "enemies/kingstwofixture.h"
#include "enemies/zombiemushroom.h"
#include "enemies/zombiemushroomgasking.h"
#include "enemies/zombiemushroomgoldgasking.h"
#include "enemies/zombiestandard.h"
#include "enemies/zombieturtle.h"

namespace enemies {
namespace {

using battle::ActionEvent;

class GasKingsTest : public testing::KingsTwoFixture {
  protected:
    // Both kings are reached through their shared GasKing type, so one test body can serve either
    // name.
    std::shared_ptr<GasKing> gasKing(const std::string& name) {
        return kingNamed<GasKing>(name);
    }
    // These are key stems: holdAll appends "_cooltime_end" to each. The phase change,
    // skill_changeFeature, is not in the list, so a Gold king held with it keeps that clock as it
    // was.
    static constexpr std::initializer_list<const char*> kDeeds{
        "skill_spawn_pet", "attack_mushroom_smoke_shot", "attack_gold_smoke_shot",
        "attack_column_shot", "attack_row_shot"};
};

TEST_F(GasKingsTest, ArriveAtTheRightEdgeWithTheirOwnNumbers) {
    startQuiet();
    struct Row {
        const char* name;
        const char* code;
        bool gold;
        double column, row;
    };
    // The two shot clocks tell the kings apart: 4000 and 8000 for the Mushroom king, 3000 and 6000
    // for the faster Gold one.
    for (const Row& r : {Row{"ZombieMushroomGasKing", "MST_BOSS_MUSHROOM", false, 4000, 8000},
                         Row{"ZombieMushroomGoldGasKing", "MST_RBOSS_GMUSHROOM", true, 3000, 6000}}) {
        auto k = gasKing(r.name);
        ASSERT_TRUE(k) << r.name;
        // The class name is the same for both kings; the code field is what differs.
        EXPECT_EQ(k->classData().name, "zombiemushroomgasking");
        EXPECT_EQ(k->classData().codeField(), r.code);
        EXPECT_EQ(k->group->x, 480);
        EXPECT_EQ(k->group->y, 150);
        EXPECT_EQ(k->model->inner.number("health"), 1500);
        EXPECT_EQ(k->model->inner.number("attack"), 0);
        EXPECT_EQ(k->group->game.xSize, 80);
        EXPECT_EQ(k->group->game.ySize, 120);
        EXPECT_EQ(k->body()->group()->xScale, 1.2);
        EXPECT_EQ(k->body()->group()->x, 0);
        EXPECT_EQ(k->body()->group()->y, 0);
        EXPECT_EQ(k->model->inner.number("attack_column_shot_cooltime"), r.column);
        EXPECT_EQ(k->model->inner.number("attack_row_shot_cooltime"), r.row);
        auto aura = viewOf(*k, "effectGold");
        // Checks both directions at once: the aura must exist for the gold row and must be absent
        // for the other.
        EXPECT_EQ(aura != nullptr, r.gold);
        if (r.gold) {
            EXPECT_EQ(k->model->state.feature, "gold");
            EXPECT_EQ(k->model->state.indemnityGoldType, "goldking");
            EXPECT_EQ(k->model->inner.number("force_damage_percent"), 1);
            EXPECT_EQ(aura->group()->x, 0);
            EXPECT_EQ(aura->group()->y, -20);
            EXPECT_DOUBLE_EQ(aura->group()->xScale, 1.6);
            EXPECT_DOUBLE_EQ(aura->group()->yScale, 1.5);
        } else {
            // The reward type has to be unset here, not merely something other than "goldking".
            EXPECT_FALSE(k->model->state.indemnityGoldType);
        }
        k->remove();
    }
}

// Follows the opening script in order: pets at the first decision, a one-turn wait, then ready
// flash, smoke report and return to idle. Each until begins where the last one stopped, so the
// order of the waits is part of what is tested.
TEST_F(GasKingsTest, FirstDecisionCallsPetsAndWaitsOneTurnForItsFirstSmoke) {
    startQuiet();
    struct Row {
        const char* name;
        const char* smoke;
        int flashSounds;
    };
    for (const Row& r : {Row{"ZombieMushroomGasKing", "attackMushroomSmokeShot", 1},
                         Row{"ZombieMushroomGoldGasKing", "attackGoldSmokeShot", 0}}) {
        heard.clear();
        sounds.clear();
        // With both draws fixed, the call brings exactly one pet, and it is a zombiestandard.
        force(1, 4, 1);
        force(1, 10, 9);
        auto k = gasKing(r.name);
        ASSERT_TRUE(until([&] { return heardCount("summonPet") == 1; }, 200)) << r.name;
        EXPECT_TRUE(k->oneTurnWaiting());
        ASSERT_EQ(k->pets.summonPetGroup.size(), 1u);
        EXPECT_EQ(k->pets.summonPetGroup.begin()->second.lock()->classData().name, "zombiestandard");
        // Taken as soon as the pet call is heard, so the smoke motion can be timed from it: not
        // before 1000 have passed, and within about 1200.
        const auto decided = harness.now();
        ASSERT_TRUE(until([&] { return motion(*k) == r.smoke; }, 1200)) << r.name;
        EXPECT_GE(harness.now() - decided, 1000);
        // The flash has to be looked up before the smoke report, since it belongs to the wind-up
        // of the shot.
        ASSERT_TRUE(until([&] { return viewOf(*k, "effectAttackReady") != nullptr; }, 200));
        auto flash = viewOf(*k, "effectAttackReady");
        EXPECT_EQ(flash->group()->x, -30);
        EXPECT_EQ(flash->group()->y, -10);
        ASSERT_TRUE(until([&] { return heardCount(r.smoke) == 1; }, 1000)) << r.name;
        auto wave = viewOf(*k, "effectShockWave");
        ASSERT_TRUE(wave);
        EXPECT_EQ(wave->group()->x, 0);
        EXPECT_EQ(wave->group()->y, 5);
        auto smokes = bullets<battle::BulletSmoke>();
        ASSERT_EQ(smokes.size(), 1u);
        // The smoke crosses the king from behind to in front: with the king at 480 it flies from
        // 510 to 450.
        EXPECT_EQ(smokes[0]->position().start.x, k->group->x + 30);
        EXPECT_EQ(smokes[0]->position().destination.x, k->group->x - 30);
        EXPECT_EQ(smokes[0]->opt().xScale, 1.5);
        EXPECT_EQ(smokes[0]->opt().time, 1000);
        const auto& c = *smokes[0]->opt().color;
        // The sound count doubles as the switch between the kings: 1 means the Mushroom king with
        // its green smoke, 0 the Gold king with its yellow one. Red is exact, while green and blue
        // are only held to a range.
        if (r.flashSounds) {
            EXPECT_EQ(c.r, 100);
            EXPECT_TRUE(c.g >= 150 && c.g <= 200 && c.b <= 50);
        } else {
            EXPECT_EQ(c.r, 255);
            EXPECT_TRUE(c.g >= 200 && c.g <= 250 && c.b >= 100 && c.b <= 150);
        }
        // The Mushroom Gas King's flash sounds; the Gold Gas King's gold-smoke motion does.
        EXPECT_EQ(soundCount("mushroomboss_skill.wav"), 1) << r.name;
        EXPECT_EQ(soundCount("skill_infection.wav"), r.flashSounds) << r.name;
        ASSERT_TRUE(until([&] { return motion(*k) == "idle"; }, 1000));
        k->remove();
        // Longer than the smoke's flight of 1000, so the next pass finds only its own bullet when
        // it expects one.
        harness.advance(1200);
    }
}

// Puts three kinds of zombie on the very spot where the smoke starts and looks at which of them it
// changes. Gold smoke takes all three; mushroom smoke takes the standard zombie but not the
// mushroom or the turtle.
TEST_F(GasKingsTest, SmokeTurnsOtherZombiesByItsRuleAndNeverTheKing) {
    startQuiet();
    struct Row {
        const char* phase;
        bool standard, mushroom, turtle;
    };
    for (const Row& r : {Row{"attackGoldSmokeShot", true, true, true},
                         Row{"attackMushroomSmokeShot", true, false, false}}) {
        // The Mushroom king serves both rows, because a phase sent with say does not depend on
        // which smoke the king would choose itself.
        auto k = gasKing("ZombieMushroomGasKing");
        holdAll(*k, kDeeds);
        // The smoke starts 30 to the right of the king, so zombies placed here are touched at
        // once.
        const double x = k->group->x + 30, y = k->group->y;
        auto s = summonAt<battle::Actor>(ZombieStandard::classData(), x, y);
        auto m = summonAt<battle::Actor>(ZombieMushroom::classData(), x, y);
        auto t = summonAt<battle::Actor>(ZombieTurtle::classData(), x, y);
        for (auto* a : {s.get(), m.get(), t.get()}) freeze(*a);
        harness.advance(300);
        for (auto* a : {s.get(), m.get(), t.get()}) {
            // Set back on the exact point after the 300 have run, so the outcome rests on the
            // smoke's rule and not on where they ended up.
            a->group->x = x;
            a->group->y = y;
        }
        say(*k, r.phase);
        // A single step is enough for the contact; the flight itself goes on for much longer.
        harness.step();
        const bool gold = std::string(r.phase) == "attackGoldSmokeShot";
        auto turned = [&](const battle::Actor& a) {
            // Each smoke leaves its mark under its own key, with the value 100. A missing key
            // reads as 0 and so counts as not turned.
            const char* key = gold ? "anti_gold_chance" : "anti_change_mushroom";
            return a.model && a.model->inner.numberOr(key, 0) == 100;
        };
        EXPECT_EQ(turned(*s), r.standard) << r.phase;
        EXPECT_EQ(turned(*m), r.mushroom) << r.phase;
        EXPECT_EQ(turned(*t), r.turtle) << r.phase;
        EXPECT_FALSE(turned(*k)) << r.phase;
        if (!gold) EXPECT_TRUE(s->view.get("effectChangeMushroom"));
        // The smoke flies among the enemy bullets and ends on arrival.
        EXPECT_EQ(bullets<battle::BulletSmoke>().size(), 1u);
        harness.advance(1200);
        EXPECT_EQ(bullets<battle::BulletSmoke>().size(), 0u);
        harness.advance(3000);
        // Clears the king together with the three zombies, so the next row starts on an empty
        // field.
        for (auto& e : enemies()) e->remove();
    }
}

// First lets the king run the whole row shot for two drawn lengths, then sends one pass by hand to
// follow a single spore to the heroine.
TEST_F(GasKingsTest, RowShotReplaysItsPassesAndEachSporeHitsOnce) {
    startQuiet();
    auto k = gasKing("ZombieMushroomGasKing");
    holdAll(*k, kDeeds);
    k->group->x = 200;  // where it only pauses, so no advance cuts the shot
    world->player()->model->inner.set("health", 1e9);  // she outlasts every spore
    harness.advance(1100);
    // The draw counts the repeats after the first pass, so 5 gives 6 reports and 7 gives 8, with
    // one sound for each report.
    for (int draw : {5, 7}) {
        heard.clear();
        sounds.clear();
        force(5, 7, draw);
        k->action(ActionEvent{"attackRowShot"});
        ASSERT_TRUE(until([&] { return motion(*k) == "idle"; }, 8000));
        EXPECT_EQ(heardCount("attackRowShot"), draw + 1);
        EXPECT_EQ(soundCount("mushroomboss_skill.wav"), draw + 1);
        // Both counters must be back at 0 after the last pass, or the next row shot would start in
        // the middle of a count.
        EXPECT_EQ(k->model->inner.number("attack_row_shot_combo_turn_now"), 0);
        EXPECT_EQ(k->model->inner.number("attack_row_shot_combo_turn_max"), 0);
        harness.advance(3000);
    }
    // One spore at her band: 10 health and one spark, then it is gone.
    for (auto& s : bullets<battle::BulletSpore>()) s->remove();
    // The full shots above may already have hurt her, so the check below uses the difference and
    // not the total.
    const double before = heroineDamage();
    say(*k, "attackRowShot");
    auto spores = bullets<battle::BulletSpore>();
    ASSERT_EQ(spores.size(), 1u);
    // From the king at (200, 150) the spore leaves at (175, 175), and it aims 40 beyond the
    // heroine's x.
    EXPECT_EQ(spores[0]->position().start.x, 200 - 25);
    EXPECT_EQ(spores[0]->position().start.y, 150 + 25);
    EXPECT_EQ(spores[0]->position().destination.x, heroineX() + 40);
    EXPECT_EQ(spores[0]->position().destination.y, heroineBaseY());
    EXPECT_EQ(spores[0]->opt().time, 500 * (1 + 1));
    EXPECT_EQ(spores[0]->opt().xScale, 2);
    // Only a weak pointer is kept and the vector is emptied, so the test itself does not hold the
    // spore alive. Afterwards it may be gone or merely dead; both pass.
    std::weak_ptr<battle::BulletSpore> weak = spores[0];
    spores.clear();
    // Much longer than the flight of 1000, which leaves time for a second hit to show if one could
    // happen.
    harness.advance(2500);
    EXPECT_EQ(heroineDamage(), before + 10);
    auto left = weak.lock();
    EXPECT_TRUE(!left || !left->alive());
}

// The aims lie at -25, 0 and 25 from the heroine's base, and the draw names the one left out: 1
// drops -25 and leaves 0 and 25, while 2 drops 0 and leaves -25 and 25. The aim at +25 is struck
// in both rows.
TEST_F(GasKingsTest, ColumnShotSparesTheDrawnAimPoint) {
    startQuiet();
    auto k = gasKing("ZombieMushroomGoldGasKing");
    holdAll(*k, kDeeds);
    struct Row {
        int safe;
        double first, second;
    };
    for (const Row& r : {Row{1, 0, 25}, Row{2, -25, 25}}) {
        // Spores from the previous row would still be in flight, since no time passes between
        // rows, and would break the count of two.
        for (auto& s : bullets<battle::BulletSpore>()) s->remove();
        force(1, 2, r.safe);
        say(*k, "attackColumnShot");
        auto spores = bullets<battle::BulletSpore>();
        ASSERT_EQ(spores.size(), 2u);
        EXPECT_EQ(spores[0]->position().destination.y, heroineBaseY() + r.first);
        EXPECT_EQ(spores[1]->position().destination.y, heroineBaseY() + r.second);
        EXPECT_EQ(spores[0]->position().destination.x, heroineX() + 40);
        EXPECT_EQ(spores[1]->opt().time, 1000);
    }
}

TEST_F(GasKingsTest, ShotsWaitTillItHasLeftTheEdgeAndAdvancesCreep) {
    startQuiet();
    struct Row {
        const char* name;
        double step;
    };
    for (const Row& r : {Row{"ZombieMushroomGasKing", 15}, Row{"ZombieMushroomGoldGasKing", 7.5}}) {
        heard.clear();
        auto k = gasKing(r.name);
        // Row and column shots are left open on purpose. The phase change is held as well, so the
        // Gold king stays in one phase throughout.
        holdAll(*k, {"skill_spawn_pet", "attack_mushroom_smoke_shot", "attack_gold_smoke_shot",
                     "skill_changeFeature"});
        // Off the 150 line, so the advance has a vertical part to measure: half of the way from
        // 170 to 150 ends at 160.
        k->group->y = 170;
        // At x 480 no shot: it advances, half-way to (x - 2 step, 150).
        ASSERT_TRUE(until([&] { return motion(*k) == "move"; }, 1500)) << r.name;
        ASSERT_TRUE(until([&] { return motion(*k) != "move"; }, 1500)) << r.name;
        // The Mushroom king aims at 480 - 30 = 450 and covers half, which gives 465. The Gold king
        // aims at 465 and stops at 472.5.
        EXPECT_DOUBLE_EQ(k->group->x, 480 - r.step);
        EXPECT_DOUBLE_EQ(k->group->y, 160);
        // Left of 480 the column shot comes first, then the row shot.
        ASSERT_TRUE(until([&] { return heardCount("attackColumnShot") == 1; }, 3000)) << r.name;
        // At least one, because a row shot reports once for each pass and may have made several by
        // the time it is seen.
        ASSERT_TRUE(until([&] { return heardCount("attackRowShot") >= 1; }, 3000)) << r.name;
        k->remove();
    }
}

TEST_F(GasKingsTest, AtTheLineItPausesAndTheMushroomKingsGoldTurnIsAWait) {
    startQuiet();
    auto k = gasKing("ZombieMushroomGasKing");
    holdAll(*k, kDeeds);
    // Far enough left that the king no longer advances; with its deeds held, pausing is what
    // remains.
    k->group->x = 200;
    harness.advance(5000);
    EXPECT_EQ(motion(*k), "idle");
    EXPECT_EQ(k->group->x, 200);
    // Its gold smoke falls due: a one-turn wait, no motion, no report.
    k->model->inner.set("attack_gold_smoke_shot_cooltime_end", 0.0);
    // The test has just set this end to 0, so a value above 0 means the king took the deed up and
    // armed its clock again.
    ASSERT_TRUE(until(
        [&] { return k->model->inner.numberOr("attack_gold_smoke_shot_cooltime_end", 0) > 0; },
        2500));
    EXPECT_TRUE(k->oneTurnWaiting());
    // Outlasts the one-turn wait, so a smoke that was merely delayed would show up here.
    harness.advance(1100);
    EXPECT_EQ(motion(*k), "idle");
    EXPECT_EQ(heardCount("attackGoldSmokeShot"), 0);
    EXPECT_TRUE(bullets<battle::BulletSmoke>().empty());
}

TEST_F(GasKingsTest, TheGoldKingFlipsPhasesOnItsClock) {
    startQuiet();
    auto k = gasKing("ZombieMushroomGoldGasKing");
    // Both smokes and the phase change stay open, which lets the smoke reveal the phase the king
    // is in.
    holdAll(*k, {"skill_spawn_pet", "attack_column_shot", "attack_row_shot"});
    k->group->x = 150;  // no advance: every decision is a deed or a pause
    harness.advance(100);
    // The end time is read before the flip and kept, so the test can show that the king did not
    // change before its clock ran out.
    const double armed = k->model->inner.numberOr("skill_changeFeature_cooltime_end", 0);
    EXPECT_GT(armed, 0);
    EXPECT_EQ(k->model->state.feature, "gold");
    ASSERT_TRUE(until([&] { return k->model->state.feature == std::optional<std::string>("elite"); },
                      7000));
    EXPECT_GT(static_cast<double>(world->selfTime()), armed);
    // The gold reward belongs to the gold phase alone: it is dropped here and must be back after
    // the second flip.
    EXPECT_FALSE(k->model->state.indemnityGoldType);
    // In green it smokes mushrooms and tints green.
    ASSERT_TRUE(until([&] { return heardCount("attackMushroomSmokeShot") == 1; }, 2500));
    // This one was fired in the gold phase. The count staying at 1 shows that no second gold smoke
    // came in green.
    EXPECT_EQ(heardCount("attackGoldSmokeShot"), 1);
    ASSERT_TRUE(until([&] { return k->body()->sprite()->tint.r == 100; }, 1000));
    ASSERT_TRUE(until([&] { return k->model->state.feature == std::optional<std::string>("gold"); },
                      6000));
    EXPECT_EQ(k->model->state.indemnityGoldType, "goldking");
}

// Covers a hit that must name its shooter, then a killing hit that takes the zombies on the field
// with it and still lets them drop.
TEST_F(GasKingsTest, TheGoldKingsHitsCarryTheirSourceAndItsDeathClearsAFieldThatScores) {
    startQuiet();
    // The records outlive the test body: the king reports its "exit" at the world's end.
    auto shooterRecord = std::make_shared<const battle::Actor*>(nullptr);
    auto orderRecord = std::make_shared<std::vector<std::string>>();
    const battle::Actor*& shooter = *shooterRecord;
    std::vector<std::string>& order = *orderRecord;
    // Built directly through the collection so that the test can pass its own delegate and see the
    // order of the reports and the shooter.
    auto k = std::dynamic_pointer_cast<GasKing>(ZombieKingCollection::createKing(
        {world, "ZombieMushroomGoldGasKing",
         foundation::Delegate([shooterRecord, orderRecord](foundation::NotifyEvent& e) {
             if (e.name != "actor") return;
             orderRecord->push_back(e.phase);
             if (e.phase == "hit")
                 if (const auto* f = battle::findBattleFields(e))
                     *shooterRecord = f->shooter.lock().get();
         })}));
    ASSERT_TRUE(k);
    holdAll(*k, kDeeds);
    auto hit = hitOf(10);
    hit.shooter = world->player();
    k->action(hit);
    // Only the address is compared; the recorded pointer is not followed.
    EXPECT_EQ(shooter, world->player().get());
    EXPECT_EQ(soundCount("mushroomboss_damaged.wav"), 1);

    std::vector<std::shared_ptr<battle::Actor>> field;
    for (double y : {80.0, 150.0, 220.0})
        field.push_back(summonAt<battle::Actor>(ZombieStandard::classData(), 300, y));
    harness.advance(300);
    const int dropsBefore = drops();
    // Leaves one point of health: with 1500 the damage stands at 1499, and the hit of 10 takes it
    // past the limit.
    k->model->state.health_damage = k->model->inner.numberOr("health", 0) - 1;
    order.clear();
    k->action(hitOf(10));
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "death");
    EXPECT_EQ(order[1], "deathKing");
    // The death is reported while the hit is still being handled, so "hit" closes the list instead
    // of opening it.
    EXPECT_EQ(order.back(), "hit");
    EXPECT_FALSE(k->dumy());
    EXPECT_EQ(motion(*k), "death");
    for (auto& z : field) {
        EXPECT_FALSE(z->isAlive());
        // These deaths must not be marked as paying nothing: the indemnity is either unset or
        // something other than none.
        EXPECT_FALSE(z->model->state.indemnity && z->model->state.indemnity->isNone());
        EXPECT_EQ(deaths(*z), 1);
    }
    // At least one drop for each of the three zombies; the king may add more.
    EXPECT_GE(drops() - dropsBefore, 3);
    harness.advance(100);
    EXPECT_EQ(soundCount("mushroomboss_dead.wav"), 1);
}

// Kills the king while it is moving, then checks that neither the end of the advance nor a late
// action brings it out of its death motion.
TEST_F(GasKingsTest, DeathDuringAnAdvanceSendsNoIdleAndLateWaitsDoNothing) {
    startQuiet();
    auto k = gasKing("ZombieMushroomGasKing");
    holdAll(*k, kDeeds);
    ASSERT_TRUE(until([&] { return motion(*k) == "move"; }, 1500));
    harness.advance(100);
    k->model->state.health_damage = k->model->inner.numberOr("health", 0) - 1;
    k->action(hitOf(10));
    // A wait that was pending at the death performs nothing.
    k->doOneActionCooltime("attackColumnShot");
    harness.advance(3000);
    // An advance that still finished would have put "idle" here.
    EXPECT_EQ(motion(*k), "death");
    EXPECT_EQ(heardCount("attackColumnShot"), 0);
    EXPECT_EQ(heardCount("death"), 1);
}

}  // namespace
}  // namespace enemies
