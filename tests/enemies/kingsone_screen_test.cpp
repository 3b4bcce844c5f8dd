// The Ground King, the rabbit kings and the Skull King at their showiest moments, each with
// its bar, drawn on real pixels for people to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "battle/bulletaxe.h"
#include "battle/bulletearthquake.h"
#include "battle/bulletshockwave.h"
#include "battle/spritecache.h"
#include "battle/world.h"
#include "enemies/zombiegroundking.h"
#include "enemies/zombiekingcollection.h"
#include "enemies/zombierabbitbullking.h"
#include "enemies/zombieskull.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "kit/battlekit.h"
#include "enemies/kingscreenfixture.h"

namespace enemies {
namespace {

using KingsOneScreen = testing::KingScreenFixture;

// Needs the understudy and exactly three earthquakes at the same poll. The shot polls in steps of
// 20, so the scene has to last at least that long to be caught.
TEST_F(KingsOneScreen, GroundKingEarthquake) {
    startWith("ZombieGroundKing");
    shoot("ground_king_earthquake", [&] {
        // Looked up again at each poll, since the king is not on the field from the start and the
        // result may be null.
        auto k = find<ZombieGroundKing>();
        return k && k->understudy() && count<battle::BulletEarthquake>(world->enemyBulletGroup()) == 3;
    });
}

TEST_F(KingsOneScreen, GroundKingAxe) {
    startWith("ZombieGroundKing");
    shoot("ground_king_axe", [&] {
        auto k = find<ZombieGroundKing>();
        // Pushes the earthquake far off at each poll, so the king turns to its axe instead.
        if (k) k->model->inner.set("skill_earthquake_cooltime_end", 1e9);
        auto mark = k ? battle::viewObject<battle::ActionSprite>(k->view.get("effctAlarm")) : nullptr;
        // The alarm mark may exist while hidden, so its visibility is checked too, together with
        // an axe in flight.
        return mark && mark->group()->isVisible &&
               count<battle::BulletAxe>(world->enemyBulletGroup()) > 0;
    });
}

TEST_F(KingsOneScreen, RabbitBullKing) {
    startWith("ZombieRabbitBullKing");
    shoot("rabbit_bull_king", [&] {
        auto k = find<ZombieRabbitBullKing>();
        // Below 400 the dash is well clear of the right edge, where the king enters.
        return k && k->body()->motionName() == "dash" && k->group->x < 400 &&
               k->view.get("effectDash") &&
               count<battle::BulletShockWave>(world->enemyBulletGroup()) > 0;
    });
}

TEST_F(KingsOneScreen, RabbitRichKing) {
    startWith("ZombieRabbitRichKing");
    shoot("rabbit_rich_king", [&] {
        // The king itself counts as an enemy, so 3 means at least two others stand beside it.
        return find<BossActor>() && world->enemyGroup().size() >= 3 &&
               count<battle::BulletShockWave>(world->enemyBulletGroup()) > 0;
    });
}

TEST_F(KingsOneScreen, SkullKingVolley) {
    startWith("ZombieSkullKing");
    // Counts the ZombieSkull actors by type, and waits for at least three at once.
    shoot("skull_king", [&] { return count<ZombieSkull>(world->enemyGroup()) >= 3; });
}

}  // namespace
}  // namespace enemies
