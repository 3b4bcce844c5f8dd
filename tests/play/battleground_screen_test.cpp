// Pictures of a battle for people to look at: zombies on the field, then the game-over banner
// (build/screenshots/battleground/).
#include <gtest/gtest.h>

#include "battle/services.h"
#include "battle/spritecache.h"
#include "foundation/random.h"
#include "platform/sdl/sdltestwindow.h"
#include "play/battleground.h"
#include "play/imagecachemanager.h"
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

// With the loading screen's sheets in the sprite cache, the battle scene decodes its kinds'
// pictures before its first frame, and its frames then decode fewer pictures. What is drawn is
// the same, pixel for pixel; with an empty sprite cache (no loading screen ran) nothing is
// decoded ahead.
TEST(BattlegroundScreen, TheStagesPicturesAreDecodedBehindTheLoadingScreen) {
    struct Run {
        std::size_t ahead = 0, inFrames = 0;
        std::vector<std::uint32_t> pixels;
    };
    auto play = [](bool loaded) {
        Run out;
        battle::SpriteCache::reset();
        platform::sdl::SdlTestWindow window({.width = 960, .height = 640});
        auto& textures = window.painter().textures();
        foundation::seedRandom(9);
        TempPreference.clearAll();
        testing::installCodeTables();
        foundation::gamedata::install(testing::serverCatalogue());
        TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
        TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
        battle::setSoundSink([](const std::string&) {});
        if (loaded)
            for (const auto& sheet : imagecachemanager::sheetList())
                battle::SpriteCache::imageSheetFromFilePath(sheet);
        const std::size_t start = textures.decodes();
        create(foundation::Delegate([](foundation::NotifyEvent&) {}));
        EXPECT_TRUE(IS_RUNNING);
        out.ahead = textures.decodes() - start;
        window.advance(8000);
        EXPECT_FALSE(world()->enemyGroup().empty());
        out.inFrames = textures.decodes() - start - out.ahead;
        for (int y = 0; y < 640; y += 4)
            for (int x = 0; x < 960; x += 4) {
                const SDL_Color c = window.pixel(x, y);
                out.pixels.push_back(std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
            }
        remove();
        battle::setSoundSink({});
        battle::SpriteCache::reset();
        return out;
    };
    const Run cold = play(false), loaded = play(true);
    EXPECT_EQ(cold.ahead, 0u);
    // At least the heroine, her shot and the standard zombie.
    EXPECT_GE(loaded.ahead, 3u);
    EXPECT_LT(loaded.inFrames, cold.inFrames);
    EXPECT_TRUE(loaded.pixels == cold.pixels);
}

}  // namespace
}  // namespace play::battleground
