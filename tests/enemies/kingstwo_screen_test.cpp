// The gas kings, the turtle kings and their gold defenders mid-pattern, each with its bar,
// drawn on real pixels for people to look at.
#include <gtest/gtest.h>

#include "battle/bulletearthquake.h"
#include "battle/bulletsmoke.h"
#include "battle/bulletspore.h"
#include "enemies/kingscreenfixture.h"
#include "enemies/zombiemushroomgasking.h"
#include "enemies/zombiemushroomgoldgasking.h"
#include "enemies/zombieturtlegolddefender.h"
#include "enemies/zombieturtlegoldpigking.h"
#include "enemies/zombieturtlesobukking.h"

namespace enemies {
namespace {

using KingsTwoScreen = testing::KingScreenFixture;

// Steers the king so that spores and smoke are in the air together, which its own clocks would
// seldom line up.
TEST_F(KingsTwoScreen, MushroomGasKing) {
    startWith("ZombieMushroomGasKing");
    // Makes the release below happen once; without it each later poll would make the smoke due
    // again.
    bool released = false;
    shoot("mushroom_gas_king", [&] {
        auto k = find<ZombieMushroomGasKing>();
        if (!k) return false;
        auto& inner = k->model->inner;
        // Its row shot first, off the edge; the smoke once the spores fly.
        if (inner.numberOr("attack_row_shot_cooltime_end", 0) == 0) {
            // At its entry x of 480 the king only advances, so it is moved left to where it may
            // shoot.
            k->group->x = 430;
            inner.set("attack_mushroom_smoke_shot_cooltime_end", 1e12);
            inner.set("attack_gold_smoke_shot_cooltime_end", 1e12);
            inner.set("attack_column_shot_cooltime_end", 1e12);
            inner.set("attack_row_shot_cooltime_end", 1.0);
        }
        if (!released && count<battle::BulletSpore>(world->enemyBulletGroup()) > 0) {
            released = true;
            inner.set("attack_mushroom_smoke_shot_cooltime_end", 0.0);
        }
        return world->enemyGroup().size() >= 3 &&
               count<battle::BulletSmoke>(world->enemyBulletGroup()) > 0 &&
               count<battle::BulletSpore>(world->enemyBulletGroup()) > 0;
    });
}

TEST_F(KingsTwoScreen, GoldGasKingInItsTwoTints) {
    startWith("ZombieMushroomGoldGasKing");
    // Asks for phase and tint together, because the phase can change before the sprite shows its
    // colour. The sprite is tested before its tint is read.
    auto tinted = [&](const char* feature, int red) {
        auto k = find<ZombieMushroomGoldGasKing>();
        return k && k->model->state.feature == std::optional<std::string>(feature) &&
               k->body()->sprite() && k->body()->sprite()->tint.r == red;
    };
    shoot("gold_gas_king_gold", [&] { return tinted("gold", 255) && world->enemyGroup().size() >= 2; });
    // Continues the same battle, so it has to follow the gold shot: the king starts in gold and
    // turns to elite later.
    shoot("gold_gas_king_elite", [&] { return tinted("elite", 100); });
}

TEST_F(KingsTwoScreen, SobukKing) {
    startWith("ZombieTurtleSobukKing");
    shoot("sobuk_king", [&] {
        // Each defender left of 470 adds one. The picture needs exactly five of them, and three
        // earthquakes in the same poll.
        int inView = 0;
        for (auto& e : world->enemyGroup().snapshot())
            if (auto d = std::dynamic_pointer_cast<ZombieTurtleGoldDefender>(e))
                inView += d->group->x < 470;
        return inView == 5 && count<battle::BulletEarthquake>(world->enemyBulletGroup()) == 3;
    });
}

TEST_F(KingsTwoScreen, GoldPigKing) {
    startWith("ZombieTurtleGoldPigKing");
    shoot("gold_pig_king", [&] {
        auto k = find<ZombieTurtleGoldPigKing>();
        // Counts only defenders that carry the barrier and have walked in past 400, so the shield
        // can be seen clear of the edge.
        int shielded = 0;
        for (auto& e : world->enemyGroup().snapshot())
            if (auto d = std::dynamic_pointer_cast<ZombieTurtleGoldDefender>(e))
                shielded += d->buff.count("buffbarrier") > 0 && d->group->x < 400;
        return k && k->view.get("effectGold") && shielded > 0;
    });
}

}  // namespace
}  // namespace enemies
