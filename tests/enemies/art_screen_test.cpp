// The Standard King among its rising ghouls, drawn with the stand-in art, for people to look
// at (build/screenshots/art/): heroine, zombies and king should differ in shape and colour.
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

TEST(ArtScreen, StandardKingAndItsGhouls) {
    platform::sdl::SdlTestWindow window({.width = 960, .height = 640, .suite = "art"});
    battle::SpriteCache::reset();
    foundation::seedRandom(5);
    foundation::TempPreference.clearAll();
    registerBossDirector();

    battle::kit::ConfigOptions o;
    o.summon = {};
    o.weaponImage = "resource/image/weapon_basic_rifle_lv0.png";
    auto config = battle::kit::battleConfig(o);
    // The kit's own test sheets are not in the generated tree: the game's are.
    config.player.view.bullet.sprite.filename = "effect_bullet_none";
    config.player.view.light.filename = "effect_bullet_none";
    battle::EffectData spark;
    spark.filename = "effect_elemental_damage";
    spark.motion = battle::MotionRow{"none", "nonedamage", 1};
    config.player.state.effect = spark;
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

    auto ghouls = [&] {
        int n = 0;
        for (auto& e : world->enemyGroup().snapshot())
            if (std::dynamic_pointer_cast<ZombieGhoul>(e)) ++n;
        return n;
    };
    // As the first ghouls climb out of the ground, and a moment later.
    for (int ms = 0; ms < 15000 && ghouls() == 0; ms += 50) window.advance(50);
    EXPECT_GT(ghouls(), 0);
    window.advance(400);
    window.frame();
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("standard_king_ghouls")));
    window.advance(900);
    window.frame();
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("standard_king_ghouls_walking")));
    world->remove();
    battle::SpriteCache::reset();
}

}  // namespace
}  // namespace enemies
