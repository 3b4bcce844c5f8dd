#pragma once
// A king's battle drawn on real pixels: a battle with no waves whose boss call brings the named
// king through the real director, and a shot taken once a condition holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "battle/spritecache.h"
#include "battle/world.h"
#include "enemies/zombiekingcollection.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "kit/battlekit.h"
#include "platform/sdl/sdltestwindow.h"

namespace enemies::testing {

class KingScreenFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        battle::SpriteCache::reset();
        foundation::seedRandom(7);
        foundation::TempPreference.clearAll();
        registerBossDirector();
    }
    void TearDown() override {
        if (world) world->remove();
        world.reset();
        battle::SpriteCache::reset();
    }
    void startWith(const std::string& king) {
        battle::kit::ConfigOptions o;
        o.summon = {};
        auto config = battle::kit::battleConfig(o);
        config.wave.bossLast = {king};
        config.player.view.body.filename = "entity_varoz_gunner";
        config.player.view.body.motion = {
            {"idle", "idle", 0}, {"attack", "attack", 1}, {"death", "die", 1}};
        // Her spark on a sheet the art has, so a blow on her shows no missing-sheet alert.
        if (config.player.state.effect) {
            config.player.state.effect->filename = "entity_standard";
            config.player.state.effect->motion = {"effect", "damage", 1};
        }
        config.delegate = scene.delegate();
        battle::WorldOptions options;
        options.makePlayer = battle::kit::StandInHeroine::make;
        options.bossDirector = std::make_shared<ZombieKingCollection>();
        world = battle::World::create(config, options);
    }
    template <class T>
    int count(const battle::ActorSet& set) const {
        int n = 0;
        for (auto& a : set.snapshot()) n += dynamic_cast<T*>(a.get()) != nullptr;
        return n;
    }
    template <class T>
    std::shared_ptr<T> find() const {
        for (auto& e : world->enemyGroup().snapshot())
            if (auto k = std::dynamic_pointer_cast<T>(e)) return k;
        return nullptr;
    }
    void shoot(const std::string& name, const std::function<bool()>& ready, int ms = 20000) {
        for (int t = 0; t < ms && !ready(); t += 20) window.advance(20);
        EXPECT_TRUE(ready()) << name;
        EXPECT_TRUE(world->ui()->bossBar()) << name;
        window.frame();
        EXPECT_TRUE(std::filesystem::exists(window.screenshot(name)));
    }

    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "enemies"}};
    battle::kit::RecordingScene scene;
    std::shared_ptr<battle::World> world;
};

}  // namespace enemies::testing
