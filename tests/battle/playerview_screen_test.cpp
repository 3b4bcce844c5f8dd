// The heroine preview of each class, on the normal and the big sheet, at content scales 1 and
// 2, for people to look at (build/screenshots/playerview/<class>_<normal|big>_<scale>.png).
#include <gtest/gtest.h>

#include <filesystem>

#include "battle/playerview.h"
#include "battle/spritecache.h"
#include "platform/display.h"
#include "platform/sdl/sdltestwindow.h"

namespace battle {
namespace {

// Makes twelve pictures: two scales, three classes, two sizes, each in a window of its own. The
// checks prove that a picture was written and that something covers the figure's place; whether it
// looks right is left to the viewer.
TEST(PlayerViewScreens, EachClassNormalAndBigAtBothScales) {
    // `weapon` holds the picture for the big figure. The normal one is built from `name`, so
    // "archer" gives weapon_basic_crossbow_lv0.png.
    struct Class {
        const char* code;
        const char* name;
        const char* weapon;
    };
    const Class classes[] = {
        {"PROP_VAROZ_CLASS_ARCHER", "archer", "resource/image/weapon_big_crossbow.png"},
        {"PROP_VAROZ_CLASS_GUNNER", "gunner", "resource/image/weapon_big_rifle.png"},
        {"PROP_VAROZ_CLASS_MAGE", "mage", "resource/image/weapon_big_staff.png"},
    };
    for (int scale : {1, 2}) {
        for (const auto& c : classes) {
            for (bool big : {false, true}) {
                // The cache outlives the window, so it is emptied before each new one, whose scale
                // may differ.
                SpriteCache::reset();
                platform::sdl::SdlTestWindow window(
                    {.width = 480 * scale, .height = 320 * scale, .suite = "playerview"});
                auto back = platform::newRect(240, 160, 480, 320);
                back->setFillColor(90, 110, 130);
                auto preview = PlayerView::init({.flip = false, .big = big});
                // Normal weapon pictures are the small ones of the battle.
                const std::string weapon =
                    big ? c.weapon
                        : std::string("resource/image/weapon_basic_") +
                              (std::string(c.name) == "archer"   ? "crossbow"
                               : std::string(c.name) == "gunner" ? "rifle"
                                                                 : "staff") +
                              "_lv0.png";
                auto figure = preview->create({c.code, weapon, 240, 170});
                ASSERT_TRUE(figure) << c.name;
                window.advance(300);
                const std::string name = std::string(c.name) + (big ? "_big_" : "_normal_") +
                                         std::to_string(scale);
                EXPECT_TRUE(std::filesystem::exists(window.screenshot(name)));
                // The body stands on the figure's place.
                auto px = window.pixel(240 * scale, 170 * scale);
                // The pixel is read in window pixels, so the place (240, 170) is (480, 340) at
                // scale 2. One channel that differs from the backdrop is enough to pass.
                EXPECT_FALSE(px.r == 90 && px.g == 110 && px.b == 130) << name;
                preview->remove();
                // The backdrop was put on the stage by the test, not by the preview, so it has to
                // be removed separately.
                back->removeSelf();
            }
        }
    }
    SpriteCache::reset();
}

}  // namespace
}  // namespace battle
