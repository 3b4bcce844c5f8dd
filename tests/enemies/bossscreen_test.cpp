// The Standard King with its bar and its rising ghouls, drawn on real pixels for people to
// look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "battle/spritecache.h"
#include "battle/world.h"
#include "enemies/zombieghoul.h"
#include "enemies/zombiekingcollection.h"
#include "enemies/zombiestandardking.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "kit/battlekit.h"
#include "platform/sdl/sdltestwindow.h"

namespace enemies {
namespace {

TEST(BossScreen, KingWithBarAndRisingGhouls) {
    platform::sdl::SdlTestWindow window({.width = 960, .height = 640, .suite = "enemies"});
    battle::SpriteCache::reset();
    // A fixed seed and cleared preferences keep earlier tests in the same process from changing
    // what this picture shows.
    foundation::seedRandom(5);
    foundation::TempPreference.clearAll();
    registerBossDirector();

    battle::kit::ConfigOptions o;
    // No wave enemies are listed, so the config asks for the king in bossLast alone.
    o.summon = {};
    auto config = battle::kit::battleConfig(o);
    config.wave.bossLast = {"ZombieStandardKing"};
    config.player.view.body.filename = "entity_varoz_gunner";
    config.player.view.body.motion = {
        {"idle", "idle", 0}, {"attack", "attack", 1}, {"death", "die", 1}};
    battle::kit::RecordingScene scene;
    config.delegate = scene.delegate();
    battle::WorldOptions options;
    options.makePlayer = battle::kit::StandInHeroine::make;
    options.bossDirector = std::make_shared<ZombieKingCollection>();
    auto world = battle::World::create(config, options);

    // True only while a ghoul's intro sprite exists and is visible. The null check comes first
    // because a ghoul may have no such sprite.
    auto rising = [&] {
        for (auto& e : world->enemyGroup().snapshot())
            if (auto g = std::dynamic_pointer_cast<ZombieGhoul>(e);
                g && g->actionIntro() && g->actionIntro()->group()->isVisible)
                return true;
        return false;
    };
    // Looks every 50 ms for at most 12 s and stops at the first sight, so the picture catches the
    // ghoul still rising. On a timeout the check below fails, but the picture is still taken.
    for (int ms = 0; ms < 12000 && !rising(); ms += 50) window.advance(50);
    EXPECT_TRUE(rising());
    EXPECT_TRUE(world->ui()->bossBar());
    window.frame();
    auto file = window.screenshot("standard_king_ghouls");
    EXPECT_TRUE(std::filesystem::exists(file));
    // The world goes before the sprite cache, and both before the window, which is destroyed last
    // at the end of the test.
    world->remove();
    battle::SpriteCache::reset();
}

}  // namespace
}  // namespace enemies
