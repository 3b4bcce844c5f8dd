// Pictures of the effects on an enemy, over the generated stand-in sheets, for people to look at.
#include <gtest/gtest.h>

#include "battle/buffcollection.h"
#include "battle/buffer.h"
#include "battle/spritecache.h"
#include "foundation/random.h"
#include "platform/display.h"
#include "platform/sdl/sdltestwindow.h"

namespace battle {
namespace {

// An enemy standing at (x, y) with a body over a generated sheet.
class PictureEnemy : public Actor {
  public:
    static const ClassData& classData() {
        // Built on first use and kept for the whole run, so the reference passed to Actor::create
        // never dangles.
        static const ClassData data = [] {
            ClassData d;
            d.name = "pictureenemy";
            d.base = &ClassData::actor();
            d.make = [] { return std::make_shared<PictureEnemy>(); };
            d.model = StatBlock{{"health", 100}, {"move_delta", 30}, {"move_speed", 400}};
            return d;
        }();
        return data;
    }
    void onNew(const ActorParams& params) override {
        // Has to come first: the lines below already use the model and the group.
        Actor::onNew(params);
        model->state.isAlive = true;
        ActionSpriteParams p;
        p.filename = "entity_varoz";
        p.motion = std::vector<MotionRow>{{"idle", "standby", 0}};
        p.parent = group.get();
        p.xScale = -1;
        auto body = newSprite(p);
        // Registered as a view so that the actor's removal takes the body along.
        view.set("body", makeView(body));
        body->play("idle");
        group->x = x;
        group->y = y;
    }
};

class EffectScreens : public ::testing::Test {
  protected:
    // The window must exist before anything is drawn, which is why it is declared ahead of the
    // background. The tests place things in a space of 480 by 320, half the window's size each
    // way.
    EffectScreens() : window({.width = 960, .height = 640, .suite = "battle"}) {
        SpriteCache::reset();
        foundation::seedRandom(5);
        background = platform::newRect(240, 160, 480, 320);
        background->setFillColor(60, 70, 60);
    }
    ~EffectScreens() override { SpriteCache::reset(); }
    std::shared_ptr<Actor> enemy(double x, double y) {
        ActorParams p;
        p.x = x;
        p.y = y;
        return Actor::create(PictureEnemy::classData(), p);
    }
    static BuffParams on(std::shared_ptr<Actor> a) {
        BuffParams p;
        p.actor = std::move(a);
        return p;
    }

    platform::sdl::SdlTestWindow window;
    std::shared_ptr<platform::Rect> background;
};

TEST_F(EffectScreens, IcedBurningAndGoldEnemies) {
    auto iced = enemy(120, 160);
    auto burning = enemy(240, 160);
    auto gold = enemy(360, 160);
    BuffParams ice = on(iced);
    // Ice and fire last 5000 ms and are still running when the picture is taken at 700 ms. The
    // change to gold takes 100 ms, so the picture shows its result.
    ice.time = 5000;
    ASSERT_TRUE(newIceElemental(ice));
    BuffParams fire = on(burning);
    fire.time = 5000;
    ASSERT_TRUE(newFireElemental(fire));
    BuffParams change = on(gold);
    change.time = 100;
    newChangeGold(change);
    window.advance(700);
    EXPECT_TRUE(iced->model->outer.count("iceElemental"));
    EXPECT_TRUE(burning->view.get("fireElemental"));
    EXPECT_TRUE(gold->view.get("effectGold"));
    // Checks just that a picture was written; how it looks is left to the viewer.
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("elementals_and_gold")));
}

TEST_F(EffectScreens, BarrierWithAHitFlash) {
    auto holder = enemy(240, 160);
    BuffParams p = on(holder);
    p.time = 5000;
    barrier(p);
    window.advance(200);
    holder->action({"hit", StatModel::create({{"attack", 10}})});
    // Short enough for the flash to be still on show, as the one child of the barrier's group.
    window.advance(100);
    // at() throws if the barrier is not registered under this key, so the test fails here rather
    // than on a null pointer.
    auto modifier = std::static_pointer_cast<Buffer>(holder->buff.at("buffbarrier"));
    EXPECT_EQ(modifier->group->childCount(), 1u);
    // The blow of 10 was absorbed whole.
    EXPECT_EQ(holder->model->state.health_damage, 0);
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("barrier_hit")));
}

}  // namespace
}  // namespace battle
