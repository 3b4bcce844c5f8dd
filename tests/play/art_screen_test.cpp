// The battlefield five seconds in, drawn with the stand-in art, for people to look at
// (build/screenshots/art/): the heroine and the zombies should be told apart at a glance.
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

TEST(ArtScreen, BattlefieldAtFiveSeconds) {
    battle::SpriteCache::reset();
    platform::sdl::SdlTestWindow window({.width = 960, .height = 640, .suite = "art"});
    foundation::seedRandom(3);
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
    window.advance(5000);
    EXPECT_FALSE(world()->enemyGroup().empty());
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("battlefield_5s")));
    remove();
    battle::setSoundSink({});
    battle::SpriteCache::reset();
}

}  // namespace
}  // namespace play::battleground
