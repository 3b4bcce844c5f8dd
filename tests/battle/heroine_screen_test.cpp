// The class skills at their release and an earthquake in flight, drawn on real pixels over
// the generated sheets, for people to look at.
#include <gtest/gtest.h>

#include "battle/bulletearthquake.h"
#include "battle/spritecache.h"
#include "foundation/random.h"
#include "heroinefixture.h"
#include "platform/sdl/sdltestwindow.h"

namespace battle {
namespace {

// A zombie over a generated sheet that stands where it is put.
class StandingZombie : public Actor {
  public:
    // Built once and returned by reference, so its address stays valid for the actors made from
    // it.
    static const ClassData& classData() {
        static const ClassData data = [] {
            ClassData d;
            d.name = "standingzombie";
            d.base = &ClassData::actor();
            d.make = [] { return std::make_shared<StandingZombie>(); };
            d.code = "MST_SCREEN";
            // Enough health to stay standing through the skill that is being drawn.
            d.model = StatBlock{{"health", 1e9}};
            return d;
        }();
        return data;
    }
    // The base goes first, since the group and the view it works with are used right after. The
    // sprite is attached to the actor's group, so moving the group moves the body.
    void onNew(const ActorParams& params) override {
        Actor::onNew(params);
        ActionSpriteParams p;
        p.filename = "entity_standard";
        p.motion = std::vector<MotionRow>{{"idle", "standby", 0}};
        p.parent = group.get();
        auto body = newSprite(p);
        view.set("body", makeView(body));
        group->x = x;
        group->y = y;
        // The collision size is set by hand and does not follow from the sprite.
        group->game.xSize = 40;
        group->game.ySize = 60;
        body->play("idle");
    }
};

// Sets up a complete battle for one class. The window is the first member and so is destroyed
// last, after the world and its sprites.
struct Screen {
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "battle"}};
    kit::RecordingScene scene;
    std::shared_ptr<World> world;

    explicit Screen(const std::string& cls) {
        // Cache, seed and preferences are shared by the process, so they are reset before the
        // configuration and the world are built from them.
        SpriteCache::reset();
        foundation::seedRandom(5);
        foundation::TempPreference.clearAll();
        installHeroineClasses();
        kit::ConfigOptions o;
        o.weaponImage = "resource/image/ico_weapon_crossbow.png";
        auto config = heroineConfig(cls, o);
        HudData hud = kit::hudData(1, false);
        hud.elements["portrait"].img = "ico_class_" + cls + ".png";
        config.ui = UiManager::create({hud, {}, {}});
        config.delegate = scene.delegate();
        WorldOptions options;
        options.bossDirector = std::make_shared<kit::StandInDirector>();
        world = World::create(config, options);
        // The world gets 600 ms to settle before three zombies are put in a column at x 380, to
        // the right of the point the skill is aimed at.
        window.advance(600);
        for (double y : {110.0, 160.0, 210.0}) {
            world->summonBasic(&StandingZombie::classData(), 380, y);
        }
    }
    ~Screen() {
        // The world goes first, while the game data and sprites it uses are still in place.
        if (world) world->remove();
        foundation::gamedata::install({});
        SpriteCache::reset();
    }
    // Casts her skill as a hold does and runs until it is paid for: the moment of its release.
    // (The window's shell owns the pointer, so the hold is asked of her directly.)
    bool holdUntilRelease(double x, double y) {
        auto h = std::dynamic_pointer_cast<PlayerActor>(world->player());
        if (!h) return false;
        ActionEvent cast{"skill"};
        cast.x = x;
        cast.y = y;
        h->action(cast);
        // At most 300 frames at 60 a second, or five seconds. Mana damage above zero is the sign
        // that the skill was paid for; if it does not come, the caller's ASSERT fails.
        for (int i = 0; i < 300; ++i) {
            window.advance(1000.0 / 60);
            if (h->model->state.mana_damage > 0) return true;
        }
        return false;
    }
};

TEST(HeroineScreen, EachClassAtItsSkillsRelease) {
    for (const char* cls : {"gunner", "archer", "mage"}) {
        Screen s(cls);
        ASSERT_TRUE(s.holdUntilRelease(300, 160)) << cls;
        // A short moment more lets the released skill come into view, and the frame call draws it
        // before the picture is taken.
        s.window.advance(50);
        s.window.frame();
        EXPECT_TRUE(std::filesystem::exists(s.window.screenshot(std::string("skill_") + cls)));
    }
}

TEST(HeroineScreen, EarthquakeInFlight) {
    Screen s("gunner");
    ProjectileParams p;
    p.world = s.world;
    p.position = ProjectilePosition{{400, 200}, {60, 100}};
    // The flight is set to 1200 ms and the picture is taken at 700, while the quake is still under
    // way.
    p.time = 1200;
    ActorState st;
    st.type = "bullet";
    st.camp = "enemy";
    st.collisionType = "y";
    p.state = st;
    p.delegate =
        foundation::Delegate([w = std::weak_ptr<World>(s.world)](foundation::NotifyEvent& e) {
            if (auto world = w.lock(); world && e.name == "actor") world->notify(e);
        });
    auto quake = BossProjectile::make<BulletEarthquake>(p);
    ASSERT_TRUE(quake);
    quake->action(ActionEvent{});
    s.window.advance(700);
    s.window.frame();
    EXPECT_TRUE(std::filesystem::exists(s.window.screenshot("earthquake")));
}

}  // namespace
}  // namespace battle
