// The framework's widgets on real pixels, for people to look at (build/screenshots/stage/):
// image numbers, the status panel, sub-mission banners and a scenery sprite.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "battle/spritecache.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "platform/sdl/sdltestwindow.h"
#include "stage/backgroundobject.h"
#include "stage/customdisplayobject.h"
#include "stage/functionfactory.h"
#include "stage/missionmanager.h"
#include "stage/stagemanager.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"
#include "stage/uibattlecharacterstatus.h"

namespace stage {
namespace {

// Draws widgets into a 480 × 320 SDL window and saves pictures for people to judge; beyond a few
// setup checks, the tests assert only that the picture files exist. A test opens the window first,
// since everything else draws into it, then lays the backdrop, builds its widgets, advances the
// clock to the moment worth seeing and takes the screenshot. Widgets and stages are taken down
// before the window closes. Rectangles are placed by their centre, so (240, 160) fills the window.
std::shared_ptr<platform::Rect> backdrop() {
    auto back = platform::newRect(240, 160, 480, 320);
    back->setFillColor(50, 60, 80);
    back->toBack();
    return back;
}

TEST(WidgetScreens, ImageNumbersByGravityWithADecorationAndMidRoll) {
    platform::sdl::SdlTestWindow window({.width = 480, .height = 320, .suite = "stage"});
    auto back = backdrop();
    std::vector<std::shared_ptr<customimagenumber::ImageNumber>> numbers;
    // Adds the sheet and digit size that the numbers here share to the caller's table, and keeps
    // each number for the removal at the end.
    auto add = [&](T params) {
        params.ptr()->set(Key("fileNumberSheet"), "resource/sprite/number_small");
        params.ptr()->set(Key("aNumberWidth"), 22);
        params.ptr()->set(Key("aNumberHeight"), 28);
        numbers.push_back(customdisplayobject::newImageNumber(params));
        return numbers.back();
    };
    // Each origin marked with a small cross.
    for (auto [x, y] : {std::pair{40.0, 60.0}, {300.0, 60.0}, {420.0, 300.0}}) {
        platform::newRect(x, y, 9, 1)->setFillColor(255, 80, 80);
        platform::newRect(x, y, 1, 9)->setFillColor(255, 80, 80);
    }
    add(T{{"x", 40}, {"y", 60}, {"gravity", "Left"}})->showValue(123);
    add(T{{"x", 300}, {"y", 60}, {"gravity", "Right"}})->showValue(123);
    add(T{{"x", 420}, {"y", 300}, {"gravity", "Bottom"}})->showValue(123);
    // The picture is attached while the number has one digit and the value then grows to three, so
    // the screenshot shows where the decoration stands after a change of width.
    auto decorated = add(T{{"x", 40}, {"y", 160}, {"value", 5}});
    decorated->createAroundImage(T{{"object", "resource/image/ic_gold.png"}, {"direction", "Left"}, {"paddingX", -4}});
    decorated->showValue(123);
    // From 19 to 20 both digits change; 20 ms later they are caught in mid-roll.
    auto rolling = add(T{{"x", 200}, {"y", 160}, {"value", 19}});
    rolling->showAnimationPush(20);
    window.advance(20);
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("image_numbers")));
    for (auto& n : numbers) n->removeSelf();
}

TEST(WidgetScreens, AScenerySprite) {
    // Starts without sheets cached by an earlier test in the same process.
    battle::SpriteCache::reset();
    // A fixed seed keeps the random choices, and so the picture, the same from run to run.
    foundation::seedRandom(3);
    platform::sdl::SdlTestWindow window({.width = 480, .height = 320, .suite = "stage"});
    auto back = backdrop();
    backgroundobject::SceneryParams p;
    p.fileName = "resource/sprite/effect_gold";
    p.state = "move";
    p.name = "gold";
    p.objSpeed = 400;
    p.x = 420;
    p.y = 60;
    p.params = backgroundobject::createParams({.count = 4});
    auto scenery = backgroundobject::SceneryObject::create(p);
    ASSERT_TRUE(scenery->sprite());
    scenery->isPlay();
    window.advance(300);
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("scenery")));
    scenery->remove();
}

TEST(WidgetScreens, TheStatusPanelWithItsBarsAndTheShadeAtHalf) {
    platform::sdl::SdlTestWindow window({.width = 480, .height = 320, .suite = "stage"});
    auto back = backdrop();
    // Centred at (390, 130) and 100 × 60 in size, it covers x 340 to 440 and y 100 to 160. The
    // skill shade below starts at (340, 100) with the same size, so it lies exactly over it.
    auto portrait = platform::newRect(390, 130, 100, 60);
    portrait->setFillColor(200, 170, 90);
    // Drawn larger than the default 62 × 8 so that the shares read on the picture.
    auto panel = uibattlecharacterstatus::create(T{{"x", 60}, {"width", 248}, {"height", 32}});
    panel->createProgressHP(T{{"now", 80}, {"max", 100}});
    panel->createProgressAttackDelay(T{{"now", 4}, {"max", 10}, {"y", 150}});
    // 50 of 100 is the half shade; the bars above stand at 80 % and 40 %.
    panel->createProgressSkillDelay(T{{"now", 50}, {"max", 100}, {"x", 340}, {"y", 100}, {"width", 100}, {"height", 60}});
    panel->doFocusOn();
    window.advance(20);
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("status_panel")));
    panel->removeSelf();
}

// A stage with its display and registry, as the banner needs them.
class BannerStage {
  public:
    // Order matters: the registry and the view are made on a freshly reset stage, and the display
    // is stored under "display" before its group is hung into the stage's own group.
    BannerStage() {
        stageManager().reset();
        stageManager().f = functionfactory::make();
        display = stageview::create();
        stageManager().v->set(Key("display"), display);
        // The stage's own group holds the display, so that the teardown takes it away.
        displayAs<platform::Group>(stageManager().v->get("displayGroup"))
            ->insert(displayOf(display["displayGroup"]));
        // Standard and mushroom deaths begin at 3 + 1 = 4, so a banner for five kills starts from
        // a count that is not zero.
        stageManager().v->path({"entity", "enemy"}).table()->set(
            Key("deathGroup"), T{{"standard_normal", 3}, {"mushroom_normal", 1}});
    }
    ~BannerStage() { stageManager().remove(); }
    Value display;
};

TEST(WidgetScreens, SubMissionBannersEnteringShrunkAndPaying) {
    battle::SpriteCache::reset();
    foundation::TempPreference.set("game", "score", 0);
    platform::sdl::SdlTestWindow window({.width = 480, .height = 320, .suite = "stage"});
    auto back = backdrop();
    {
        // One stage per block: its destructor clears the stage before the next banner is built,
        // and while the window is still open.
        BannerStage stage;
        missionmanager::doShowSubMission(T{{"what", L{"standard_normal", "mushroom_normal", "skull"}},
                                           {"how", T{{"kill", 5}}},
                                           {"why", T{{"money", 300}}},
                                           {"when", T{{"time", 45000}}}});
        // Within the first 260 ms, while the banner is still coming in.
        window.advance(120);
        EXPECT_TRUE(std::filesystem::exists(window.screenshot("mission_entering")));
        // 1620 ms in all, past the entrance, the hold and the shrink, which together take about
        // 1520.
        window.advance(1500);
        EXPECT_TRUE(std::filesystem::exists(window.screenshot("mission_shrunk")));
    }
    {
        BannerStage stage;
        // 125000 ms gives the display in minutes and seconds, "2 : 5".
        missionmanager::doShowSubMission(T{{"what", L{"Score"}},
                                           {"how", T{{"score", 500}}},
                                           {"why", T{{"score", 1000}}},
                                           {"when", T{{"time", 125000}}}});
        window.advance(20);
        EXPECT_TRUE(std::filesystem::exists(window.screenshot("mission_minutes")));
    }
    {
        BannerStage stage;
        // The icon comes from "what" and the goal from "how"; they need not agree, so a money icon
        // stands over a score goal here.
        missionmanager::doShowSubMission(T{{"what", L{"money"}},
                                           {"how", T{{"score", 100}}},
                                           {"why", T{{"money", 300}, {"score", 50}}}});
        window.advance(400);
        foundation::TempPreference.set("game", "score", 100);
        // 200 ms for the banner to notice the score, then 150 to catch the reward on its way to
        // the middle.
        window.advance(200 + 150);
        EXPECT_TRUE(std::filesystem::exists(window.screenshot("mission_reward")));
    }
    foundation::TempPreference.set("game", "score", nullptr);
    battle::SpriteCache::reset();
}

}  // namespace
}  // namespace stage
