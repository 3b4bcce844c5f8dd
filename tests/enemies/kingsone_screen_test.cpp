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
#include "platform/sdl/sdltestwindow.h"

namespace enemies {
namespace {

class KingsOneScreen : public ::testing::Test {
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

TEST_F(KingsOneScreen, GroundKingEarthquake) {
    startWith("ZombieGroundKing");
    shoot("ground_king_earthquake", [&] {
        auto k = find<ZombieGroundKing>();
        return k && k->understudy() && count<battle::BulletEarthquake>(world->enemyBulletGroup()) == 3;
    });
}

TEST_F(KingsOneScreen, GroundKingAxe) {
    startWith("ZombieGroundKing");
    shoot("ground_king_axe", [&] {
        auto k = find<ZombieGroundKing>();
        if (k) k->model->inner.set("skill_earthquake_cooltime_end", 1e9);
        auto mark = k ? battle::viewObject<battle::ActionSprite>(k->view.get("effctAlarm")) : nullptr;
        return mark && mark->group()->isVisible &&
               count<battle::BulletAxe>(world->enemyBulletGroup()) > 0;
    });
}

TEST_F(KingsOneScreen, RabbitBullKing) {
    startWith("ZombieRabbitBullKing");
    shoot("rabbit_bull_king", [&] {
        auto k = find<ZombieRabbitBullKing>();
        return k && k->body()->motionName() == "dash" && k->group->x < 400 &&
               k->view.get("effectDash") &&
               count<battle::BulletShockWave>(world->enemyBulletGroup()) > 0;
    });
}

TEST_F(KingsOneScreen, RabbitRichKing) {
    startWith("ZombieRabbitRichKing");
    shoot("rabbit_rich_king", [&] {
        return find<BossActor>() && world->enemyGroup().size() >= 3 &&
               count<battle::BulletShockWave>(world->enemyBulletGroup()) > 0;
    });
}

TEST_F(KingsOneScreen, SkullKingVolley) {
    startWith("ZombieSkullKing");
    shoot("skull_king", [&] { return count<ZombieSkull>(world->enemyGroup()) >= 3; });
}

}  // namespace
}  // namespace enemies
