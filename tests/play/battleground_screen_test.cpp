// Pictures of a battle for people to look at: zombies on the field, then the game-over banner
// (build/screenshots/battleground/).
#include <gtest/gtest.h>

#include "battle/services.h"
#include "battle/spritecache.h"
#include "foundation/random.h"
#include "platform/sdl/sdltestwindow.h"
#include "play/battleground.h"
#include "play/playfixture.h"

namespace play::battleground {
namespace {

using foundation::TempPreference;

TEST(BattlegroundScreen, ZombiesOnTheFieldAndTheBanner) {
    battle::SpriteCache::reset();
    platform::sdl::SdlTestWindow window({.width = 960, .height = 640, .suite = "battleground"});
    foundation::seedRandom(9);
    TempPreference.clearAll();
    testing::installCodeTables();
    nlohmann::json stage = testing::stageRaw();
    stage["wave"]["capacity"] = {"6", "6", "6", "6", "6"};
    for (auto& row : stage["wave"]["rows"]) row = {"1", "1"};
    foundation::gamedata::install(testing::sceneCatalogue("STAGE_ZOMBIEHILL_01", stage));
    TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
    TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
    battle::setSoundSink([](const std::string&) {});
    create(foundation::Delegate([](foundation::NotifyEvent&) {}));
    ASSERT_TRUE(IS_RUNNING);
    window.advance(6000);
    EXPECT_FALSE(world()->enemyGroup().empty() && world()->enemyDeathActorGroup().empty());
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("field")));

    foundation::NotifyEvent end;
    end.name = "world";
    end.phase = "gameend";
    end.target = world();
    world()->pause();
    notify(end);
    window.advance(300);
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("gameover_banner")));
    remove();
    battle::setSoundSink({});
    battle::SpriteCache::reset();
}

}  // namespace
}  // namespace play::battleground
