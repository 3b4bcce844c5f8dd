// A running battle drawn on real pixels, for people to look at.
#include <gtest/gtest.h>

#include "battle/battleevent.h"
#include "battle/spritecache.h"
#include "battle/world.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "kit/battlekit.h"
#include "platform/sdl/sdltestwindow.h"

namespace battle {
namespace {

// A zombie over a built-in sheet that walks slowly to the left.
class ScreenZombie : public Actor {
  public:
    // The class data is built once and shared, so every zombie of this kind refers to the same
    // object.
    static const ClassData& classData() {
        static const ClassData data = [] {
            ClassData d;
            d.name = "screenzombie";
            d.base = &ClassData::actor();
            d.make = [] { return std::make_shared<ScreenZombie>(); };
            d.code = "MST_SCREEN";
            d.model = StatBlock{{"health", 100}};
            return d;
        }();
        return data;
    }
    // The base runs first, since the lines below already use the group and the start position. The
    // sprite hangs on the group, so moving the group carries the body along.
    void onNew(const ActorParams& params) override {
        Actor::onNew(params);
        ActionSpriteParams p;
        p.filename = "entity_standard";
        p.motion = std::vector<MotionRow>{{"idle", "body", 0}};
        p.parent = group.get();
        body = newSprite(p);
        view.set("body", makeView(body));
        group->x = x;
        group->y = y;
        group->game.xSize = 40;
        group->game.ySize = 60;
        body->play("idle");
        // The walk to x 120 takes 20 seconds, so the enemies are still under way when the picture
        // is taken at five.
        platform::TransitionParams walk;
        walk.x = 120;
        walk.time = 20000;
        transition(walk);
    }
    std::shared_ptr<ActionSprite> body;
};

// Plays five seconds of battle in an SDL window and saves a screenshot. Sheet cache, random seed
// and preferences are reset first, so earlier tests do not influence the picture.
TEST(WorldScreen, BattleAtFiveSeconds) {
    platform::sdl::SdlTestWindow window({.width = 960, .height = 640, .suite = "battle"});
    SpriteCache::reset();
    foundation::seedRandom(3);
    foundation::TempPreference.clearAll();

    kit::ConfigOptions o;
    // One summon list holding eight zombies.
    o.summon = {std::vector<const ClassData*>(8, &ScreenZombie::classData())};
    o.weaponImage = "resource/image/ico_weapon_crossbow.png";
    auto config = kit::battleConfig(o);
    config.player.view.body.filename = "entity_varoz_gunner";
    config.player.view.body.motion = {
        {"idle", "idle", 0}, {"attack", "attack", 1}, {"death", "die", 1}};
    EffectData spark;
    spark.filename = "effect_elemental_damage";
    spark.motion = MotionRow{"none", "nonedamage", 1};
    config.player.state.effect = spark;
    HudData hud = kit::hudData(2, true);
    hud.elements["portrait"].img = "ico_class_gunner.png";
    hud.elements["reward_1"].img = "btn_box_1_none.png";
    hud.elements["reward_2"].img = "btn_box_2_none.png";
    hud.slot =
        std::vector<std::optional<std::string>>{std::string("ico_equip_fire.png"), std::nullopt};
    config.ui = UiManager::create({hud, {}, {}});
    kit::RecordingScene scene;
    config.delegate = scene.delegate();
    WorldOptions options;
    options.makePlayer = kit::StandInHeroine::make;
    options.bossDirector = std::make_shared<kit::StandInDirector>();
    auto world = World::create(config, options);

    // Each pass advances 250 ms, whether or not it taps, so 20 passes make the full 5000 ms. Taps
    // fall on every half second from 2000 to 4500, six in all.
    for (int ms = 0; ms < 5000; ms += 250) {
        if (ms > 1500 && ms % 500 == 0) {
            // Both touches carry the same id and position, forming one press held for 50 ms.
            window.rt().postTouch({platform::TouchPhase::Began, 300, 150, 1});
            window.advance(50);
            window.rt().postTouch({platform::TouchPhase::Ended, 300, 150, 1});
            window.advance(200);
        } else {
            window.advance(250);
        }
    }
    window.frame();
    auto file = window.screenshot("battle_5s");
    // Only the file's existence is tested; judging the picture is left to the viewer.
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(world->enemyGroup().empty());
    EXPECT_TRUE(world->isRun());
    // The world and the cached sheets are released while the window is still in scope.
    world->remove();
    SpriteCache::reset();
}

}  // namespace
}  // namespace battle
