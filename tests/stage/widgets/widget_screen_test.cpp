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
#include "stage/tablebuilder.h"

namespace stage {
namespace {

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
    auto decorated = add(T{{"x", 40}, {"y", 160}, {"value", 5}});
    decorated->createAroundImage(T{{"object", "resource/image/ic_gold.png"}, {"direction", "Left"}, {"paddingX", -4}});
    decorated->showValue(123);
    auto rolling = add(T{{"x", 200}, {"y", 160}, {"value", 19}});
    rolling->showAnimationPush(20);
    window.advance(20);
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("image_numbers")));
    for (auto& n : numbers) n->removeSelf();
}

TEST(WidgetScreens, AScenerySprite) {
    battle::SpriteCache::reset();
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

}  // namespace
}  // namespace stage
