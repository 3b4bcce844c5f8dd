/*
 * Steers one boss through its entrance, its deeds and its death on the harness clock, and checks
 * what it leaves in the world: bullets, minions, sounds, view objects and cooldown fields. A case
 * starts a quiet stage and fetches the king, then pins random draws with force(low, high, value)
 * before the deed that takes them. It then advances time with until() or advance() and reads the
 * events heard so far. Cooldown fields hold absolute times on the king's own clock, so writing a
 * huge number postpones a deed and writing 0 makes it due.
 */
#include "enemies/zombiegroundking.h"

#include <gtest/gtest.h>

#include "battle/battleevent.h"
#include "battle/bulletaxe.h"
#include "battle/bulletearthquake.h"
#include "enemies/bossfixture.h"
#include "enemies/zombieghoul.h"
#include "enemies/zombieskull.h"

#include <nlohmann/json.hpp>

namespace enemies {
namespace {

using battle::ActionEvent;

// Adds type filters over the world's groups, because those groups hand out base pointers while the
// checks need the concrete bullet or minion class.
class ZombieGroundKingTest : public testing::BossFixture {
  protected:
    // Casts a snapshot of the enemy bullets to T and keeps the matches in group order, so back()
    // is the last match in that order. Nothing matching gives an empty vector, hence the size
    // checks before indexing.
    template <class T>
    std::vector<std::shared_ptr<T>> shots() const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& s : world->enemyBulletGroup().snapshot())
            if (auto p = std::dynamic_pointer_cast<T>(s)) out.push_back(p);
        return out;
    }
    // Adds one for each enemy whose dynamic type is T or derives from it; the comparison with
    // nullptr yields the 0 or 1 that is added.
    template <class T>
    int countOf() const {
        int n = 0;
        for (auto& e : world->enemyGroup().snapshot()) n += dynamic_cast<T*>(e.get()) != nullptr;
        return n;
    }
};

// Follows one full round in order: hidden body during the entrance, earthquake, summoning, then
// rest. The draws are pinned step by step because the ranges are reused by different deeds.
TEST_F(ZombieGroundKingTest, EntersThenQuakesThreeLanesAndCallsItsMinions) {
    startQuiet();
    auto k = kingNamed<ZombieGroundKing>("ZombieGroundKing");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->group->x, 400);
    EXPECT_EQ(k->group->y, 150);
    EXPECT_EQ(k->model->inner.number("health"), 3000);
    EXPECT_EQ(k->model->inner.number("attack"), 20);
    EXPECT_EQ(k->pets.summonPetCountMax, 50);
    EXPECT_EQ(k->body()->group()->xScale, 1.5);
    EXPECT_EQ(k->body()->group()->y, -50);
    EXPECT_EQ(k->group->game.xSize, 200);
    EXPECT_EQ(k->group->game.ySize, 300);
    for (const char* key : {"actionIntro", "attackThrowAxe", "attackEarthQuake",
                            "actionDeathUnderBody", "actionDeathBody"})
        EXPECT_TRUE(k->overlay(key)) << key;
    // The real body stays hidden while an overlay plays in its place; it must be visible again
    // once the king is idle.
    EXPECT_FALSE(k->body()->group()->isVisible);
    EXPECT_EQ(soundCount("butcher_start.wav"), 0);

    force(1, 4, 2);  // the second lane is left out
    // understudy() is the overlay now standing in for the body, and null when the body itself is
    // playing.
    ASSERT_TRUE(until([&] { return k->understudy() != nullptr; }, 3000));
    EXPECT_EQ(soundCount("butcher_start.wav"), 1);
    EXPECT_EQ(soundCount("butcher_summon.wav"), 1);
    EXPECT_EQ(k->understudy(), k->overlay("attackEarthQuake"));
    // The cooldown end was set a little before this check as king time plus 6000. It therefore
    // exceeds 6000, yet cannot lie more than 6000 ahead of the clock read now.
    const double quakeEnd = k->model->inner.numberOr("skill_earthquake_cooltime_end", 0);
    EXPECT_GT(quakeEnd, 6000);
    EXPECT_LE(quakeEnd, k->selfTime() + 6000);

    // The overlay starts before the event is sent, so the bullets are looked up only once the
    // event has been heard.
    ASSERT_TRUE(until([&] { return heardCount("attackEarthQuake") == 1; }, 1000));
    auto quakes = shots<battle::BulletEarthquake>();
    // An ASSERT, since the loop below indexes three elements.
    ASSERT_EQ(quakes.size(), 3u);
    // The lanes lie 55 apart from 100 to 265. With the second one, 155, left out, 100, 210 and 265
    // remain.
    const double lanes[] = {100, 210, 265};
    for (std::size_t i = 0; i < 3; ++i) {
        // The start is offset from the king's place: 400 - 100 = 300 and 150 + 50 = 200.
        EXPECT_EQ(quakes[i]->position().start.x, 300);
        EXPECT_EQ(quakes[i]->position().start.y, 200);
        EXPECT_EQ(quakes[i]->position().destination.x, world->player()->base()->x);
        EXPECT_EQ(quakes[i]->position().destination.y, lanes[i]);
        // The quakes share one travel time, so they arrive together; only their destination y
        // differs.
        EXPECT_EQ(quakes[i]->opt().time, quakes[0]->opt().time);
        EXPECT_EQ(quakes[i]->model->inner.number("attack"), 20);
    }
    EXPECT_GE(*quakes[0]->opt().time, 1000);
    EXPECT_LE(*quakes[0]->opt().time, 1500);
    EXPECT_EQ(soundCount("skill_shockwave.wav"), 1);
    EXPECT_TRUE(k->view.get("effectShockWave_1"));
    EXPECT_TRUE(k->view.get("effectShockWave_2"));

    force(1, 10, 5);  // ghouls, not a stampede
    // Three ghouls from the range 2 to 4. The next line's range, 1 to 4, now gives the number of
    // skulls, though the earthquake used the same range to choose its empty lane.
    force(2, 4, 3);
    force(1, 4, 2);
    ASSERT_TRUE(until([&] { return heardCount("summonPet") == 1; }, 1500));
    EXPECT_EQ(countOf<ZombieGhoul>(), 3);
    EXPECT_EQ(countOf<ZombieSkull>(), 2);
    EXPECT_FALSE(k->understudy());
    EXPECT_TRUE(k->body()->group()->isVisible);
    EXPECT_EQ(k->body()->motionName(), "idle");
    // The field is an absolute time, so the king's clock is subtracted to get the rest still left
    // after the deed.
    const double rest = k->model->inner.numberOr("action_cooltime_end", 0) - k->selfTime();
    EXPECT_GE(rest, 400);
    EXPECT_LE(rest, 1000);
    EXPECT_EQ(k->group->x, 400);
}

// The first turn of the axe branch only sets its cooldown; the throw comes on a later turn. Both
// halves are checked, then the geometry of mark and axe.
TEST_F(ZombieGroundKingTest, TheAxeCycleArmsThenThrowsAtItsMark) {
    startQuiet();
    auto k = kingNamed<ZombieGroundKing>("ZombieGroundKing");
    ASSERT_TRUE(k);
    // No earthquake due for a while; the axe branch arms at its first turn.
    ASSERT_TRUE(until([&] { return k->body()->motionName() == "idle"; }, 3000));
    // Far beyond the test's running time, so the earthquake cannot take the turn meant for the
    // axe.
    k->model->inner.set("skill_earthquake_cooltime_end", 1e9);
    // A missing field reads as 0, so this waits until the branch has written its cooldown for the
    // first time.
    ASSERT_TRUE(until([&] { return k->model->inner.numberOr("skill_attack_cooltime_end", 0) > 0; },
                      3000));
    EXPECT_EQ(heardCount("attackThrowAxe"), 0);
    EXPECT_EQ(k->model->inner.number("skill_attack_combo_count_turn_now"), 0);

    force(1, 3, 1);  // a combo of one
    ASSERT_TRUE(until([&] { return k->understudy() != nullptr; }, 3000));
    EXPECT_EQ(soundCount("butcher_throwing.wav"), 1);
    ASSERT_TRUE(until([&] { return heardCount("attackThrowAxe") == 1; }, 2000));
    // The aim is the heroine's place plus a random offset of up to 50 in x and 25 in y, unpinned
    // here, so only its bounds are checked.
    const auto aim = k->aimPoint();
    auto heroine = world->player();
    EXPECT_LE(std::abs(aim.x - heroine->base()->x), 50);
    EXPECT_LE(std::abs(aim.y - heroine->base()->y), 25);
    auto mark = battle::viewObject<battle::ActionSprite>(k->view.get("effctAlarm"));
    ASSERT_TRUE(mark);
    // The mark hangs in the king's view and uses coordinates relative to him at (400, 150), with
    // 20 added to y. An aim of (100, 150) would put it at (-300, 20).
    EXPECT_DOUBLE_EQ(mark->group()->x, aim.x - 400);
    EXPECT_DOUBLE_EQ(mark->group()->y, aim.y - 150 + 20);
    auto axes = shots<battle::BulletAxe>();
    ASSERT_EQ(axes.size(), 1u);
    // The axe leaves from 400 - 70 = 330 and 150 - 20 = 130.
    EXPECT_EQ(axes[0]->position().start.x, 330);
    EXPECT_EQ(axes[0]->position().start.y, 130);
    EXPECT_EQ(axes[0]->position().destination.x, aim.x);
    EXPECT_EQ(axes[0]->position().destination.y, aim.y);
    ASSERT_TRUE(until([&] { return !k->understudy(); }, 2000));
    EXPECT_EQ(soundCount("skill_axe.wav"), 1);
}

// The order of events matters here: the king's death takes his minions with it before the hit that
// killed him is reported.
TEST_F(ZombieGroundKingTest, ItsDeathSweepsFirstThenLeavesTheLowerBody) {
    startQuiet();
    auto k = kingNamed<ZombieGroundKing>("ZombieGroundKing");
    ASSERT_TRUE(k);
    ASSERT_TRUE(until([&] { return k->body()->motionName() == "idle"; }, 3000));
    // A bystander at full health that no blow touches, so only the king's death can account for
    // its own.
    auto ghoul = world->summonBasic(&ZombieGhoul::classData(), 250, 150);
    harness.advance(300);
    // Damage taken is counted up against the 3000 health, so one point is left and the next hit
    // kills.
    k->model->state.health_damage = 2999;
    k->action(hitOf(100));
    EXPECT_FALSE(k->isAlive());
    EXPECT_FALSE(ghoul->isAlive());
    // "death" and its sweep come first, the killing hit's report last.
    const auto death = std::find(heard.begin(), heard.end(), "death");
    ASSERT_NE(death, heard.end());
    // The search starts at "death", so the first "hit" after it must also be the very last entry
    // heard.
    EXPECT_EQ(std::find(death, heard.end(), "hit"), heard.end() - 1);
    EXPECT_EQ(soundCount("butcher_dead.wav"), 1);
    ASSERT_TRUE(until([&] { return !k->overlay("actionDeathBody"); }, 2000));
    auto under = k->overlay("actionDeathUnderBody");
    ASSERT_TRUE(under);
    EXPECT_TRUE(under->group()->isVisible);
    EXPECT_FALSE(k->body()->group()->isVisible);
    // Still asked for deeds, the dead king does none.
    const auto quakes = heardCount("attackEarthQuake"), axes = heardCount("attackThrowAxe");
    // Overdue from now on, so a living king would quake; only his death holds the deed back.
    k->model->inner.set("skill_earthquake_cooltime_end", 0.0);
    harness.advance(3000);
    EXPECT_EQ(heardCount("attackEarthQuake"), quakes);
    EXPECT_EQ(heardCount("attackThrowAxe"), axes);
    EXPECT_EQ(soundCount("butcher_summon.wav"), 1);
}

}  // namespace
}  // namespace enemies

namespace enemies {
namespace {

// Sends the king's events straight to the relay instead of waiting for his turns, which lets the
// draws and the bullet data be chosen exactly.
TEST_F(ZombieGroundKingTest, DirectorRowsForItsAxeAndItsMinions) {
    startQuiet();
    auto k = kingNamed<ZombieGroundKing>("ZombieGroundKing");
    ASSERT_TRUE(k);
    auto heroine = world->player();
    const double hx = heroine->base()->x, hy = heroine->base()->y;
    // Without a carried position, and with one that is not two numeric points, the relay
    // computes both ends.
    for (const nlohmann::json& bullet :
         {nlohmann::json(), nlohmann::json{{"position", {{"start", {{"x", "a"}, {"y", 1}}}}}}}) {
        // Offsets at the edge of their ranges: the axe must land at the heroine's x + 50 and y -
        // 25.
        force(-50, 50, 50);
        force(-25, 25, -25);
        auto e = battle::makeEvent("actor", "attackThrowAxe", k);
        if (!bullet.is_null()) battle::battleFields(e).bullet = bullet;
        // The qualified name calls the base class version directly, without virtual dispatch.
        k->Actor::notify(e);
        auto axes = shots<battle::BulletAxe>();
        ASSERT_FALSE(axes.empty());
        EXPECT_EQ(axes.back()->position().start.x, 330);
        EXPECT_EQ(axes.back()->position().start.y, 130);
        EXPECT_EQ(axes.back()->position().destination.x, hx + 50);
        EXPECT_EQ(axes.back()->position().destination.y, hy - 25);
        EXPECT_EQ(axes.back()->model->inner.number("attack"), 20);
        // Removed so that back() in the second round cannot be the axe of the first.
        axes.back()->remove();
    }

    // A stampede: n columns of two rabbits, then the skulls.
    force(1, 10, 2);
    force(10, 20, 10);
    force(1, 4, 1);
    auto e = battle::makeEvent("actor", "summonPet", k);
    k->Actor::notify(e);
    std::vector<std::pair<double, double>> rabbits;
    for (auto& a : world->enemyGroup().snapshot())
        if (a->classData().name == "zombierabbit") rabbits.emplace_back(a->group->x, a->group->y);
    ASSERT_EQ(rabbits.size(), 20u);
    // Columns stand 25 apart with a rabbit at y 70 and one at 250: the tenth column is at 525 + 9
    // x 25 = 750.
    EXPECT_EQ(rabbits[0], std::make_pair(525.0, 70.0));
    EXPECT_EQ(rabbits[1], std::make_pair(525.0, 250.0));
    EXPECT_EQ(rabbits[19], std::make_pair(750.0, 250.0));
    EXPECT_EQ(countOf<ZombieSkull>(), 1);
    // 10 x 2 rabbits and 1 skull, all counted against the cap.
    EXPECT_EQ(k->pets.summonPetCountNow, 21);

    // At the cap of 50 nothing comes.
    k->pets.summonPetCountNow = 50;
    const auto before = world->enemyGroup().size();
    k->Actor::notify(e);
    EXPECT_EQ(world->enemyGroup().size(), before);
}

// A hit during the earthquake must not interrupt or move the king, and a pause must stop his clock
// along with his deeds.
TEST_F(ZombieGroundKingTest, AHitBleedsOnTheGroundAndAPauseHoldsEveryDeed) {
    startQuiet();
    auto k = kingNamed<ZombieGroundKing>("ZombieGroundKing");
    ASSERT_TRUE(k);
    ASSERT_TRUE(until([&] { return heardCount("attackEarthQuake") == 1; }, 3000));
    // Baseline for the background layer: the hit adds one child there, which is gone again 2200 ms
    // later.
    const auto layer = world->backgroundGroup()->numChildren();
    k->action(hitOf(10, 100));  // a push its anti_knockback takes whole
    EXPECT_EQ(soundCount("butcher_damaged.wav"), 1);
    EXPECT_EQ(world->backgroundGroup()->numChildren(), layer + 1);
    EXPECT_EQ(heardCount("hit"), 1);
    // Neither the quake nor the king's place changes.
    EXPECT_EQ(k->understudy(), k->overlay("attackEarthQuake"));
    harness.advance(200);
    EXPECT_EQ(k->group->x, 400);
    harness.advance(2000);
    EXPECT_EQ(world->backgroundGroup()->numChildren(), layer);

    const auto summons = heardCount("summonPet"), quakes = heardCount("attackEarthQuake");
    const double clock = k->selfTime();
    world->pause();
    // Longer than the 6000 ms earthquake cooldown, so a clock that kept running would bring
    // another quake.
    harness.advance(10000);
    EXPECT_EQ(k->selfTime(), clock);
    EXPECT_EQ(heardCount("summonPet"), summons);
    EXPECT_EQ(heardCount("attackEarthQuake"), quakes);
    world->resume();
}

// Traces the combo counter through a combo of one and a combo of two, with an earthquake between
// the two throws of the second.
TEST_F(ZombieGroundKingTest, AComboOfOneThenAQuakeDueMidComboComesFirst) {
    startQuiet();
    auto k = kingNamed<ZombieGroundKing>("ZombieGroundKing");
    ASSERT_TRUE(k);
    ASSERT_TRUE(until([&] { return k->body()->motionName() == "idle"; }, 3000));
    auto& m = k->model->inner;
    m.set("skill_earthquake_cooltime_end", 1e9);
    // Ends the current rest at once, so the arming turn is not kept waiting.
    m.set("action_cooltime_end", 0.0);
    ASSERT_TRUE(until([&] { return m.numberOr("skill_attack_cooltime_end", 0) > 0; }, 3000));
    // The first combo: one throw.
    force(1, 3, 1);
    // Pins the pause that follows a throw to 1200 ms, which the next calculation relies on.
    force(1000, 1500, 1200);
    ASSERT_TRUE(until([&] { return heardCount("attackThrowAxe") == 1; }, 4000));
    // The throw set the cooldown to its own time plus 1200, so subtracting gives the throw time.
    // An end of 6200 means a throw at 5000, and the next combo is then expected between 7500 and
    // 8500.
    const double thrownAt = m.numberOr("skill_attack_cooltime_end", 0) - 1200;
    EXPECT_EQ(m.number("skill_attack_combo_count_turn_now"), 1);
    EXPECT_EQ(m.number("skill_attack_combo_count_turn_max"), 1);
    // The closing turn throws nothing and sets the next combo 2500 ms after the throw.
    ASSERT_TRUE(until([&] { return m.numberOr("skill_attack_combo_count_turn_now", 1) == 0; }, 4000));
    EXPECT_EQ(heardCount("attackThrowAxe"), 1);
    EXPECT_GE(m.numberOr("skill_attack_cooltime_end", 0), thrownAt + 2500);
    EXPECT_LE(m.numberOr("skill_attack_cooltime_end", 0), thrownAt + 2500 + 1000);

    // A combo of two, with the quake falling due after its first throw.
    force(1, 3, 2);
    ASSERT_TRUE(until([&] { return heardCount("attackThrowAxe") == 2; }, 5000));
    // The first throw has to finish before the earthquake is made due, so the quake falls between
    // two throws.
    ASSERT_TRUE(until([&] { return !k->understudy(); }, 3000));
    m.set("skill_earthquake_cooltime_end", 0.0);
    ASSERT_TRUE(until([&] { return heardCount("attackEarthQuake") == 1; }, 4000));
    EXPECT_EQ(heardCount("attackThrowAxe"), 2);
    // The earthquake does not use up a turn of the combo: the counter stays at 1 and the second
    // throw later raises it to 2.
    EXPECT_EQ(m.number("skill_attack_combo_count_turn_now"), 1);
    ASSERT_TRUE(until([&] { return heardCount("attackThrowAxe") == 3; }, 6000));
    EXPECT_EQ(m.number("skill_attack_combo_count_turn_now"), 2);
}

// The mark appears before the axe is released. Killing the king in that gap must cancel the
// release, while the mark, already started, runs to its end.
TEST_F(ZombieGroundKingTest, AThrowCutByDeathSendsNothingButItsMarkPlaysOn) {
    startQuiet();
    auto k = kingNamed<ZombieGroundKing>("ZombieGroundKing");
    ASSERT_TRUE(k);
    ASSERT_TRUE(until([&] { return k->body()->motionName() == "idle"; }, 3000));
    k->model->inner.set("skill_earthquake_cooltime_end", 1e9);
    force(1, 3, 1);
    ASSERT_TRUE(until([&] { return k->view.get("effctAlarm") != nullptr; }, 6000));
    auto mark = battle::viewObject<battle::ActionSprite>(k->view.get("effctAlarm"));
    ASSERT_TRUE(mark);
    // Confirms the kill lands inside the gap; after a throw the later count of 0 would mean
    // nothing.
    ASSERT_EQ(heardCount("attackThrowAxe"), 0);
    k->model->state.health_damage = 2999;
    k->action(hitOf(10));
    ASSERT_FALSE(k->isAlive());
    harness.advance(2000);
    EXPECT_EQ(heardCount("attackThrowAxe"), 0);
    EXPECT_EQ(soundCount("skill_axe.wav"), 0);
    // The overlay object still exists after death and is only hidden, so it can be dereferenced
    // here.
    EXPECT_FALSE(k->overlay("attackThrowAxe")->group()->isVisible);
    EXPECT_TRUE(mark->ended());
}

}  // namespace
}  // namespace enemies
