// A sheet of progress lines on real pixels, for people to look at
// (build/screenshots/stage/progress_lines.png): the four directions at 60 %, drawn and image
// parts, a "null" overlay and the 0.1 % floor.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/sdl/sdltestwindow.h"
#include "stage/customprogressline.h"
#include "stage/tablebuilder.h"

namespace stage {
namespace {

TEST(KingScreens, ASheetOfProgressLines) {
    platform::sdl::SdlTestWindow window({.width = 480, .height = 320, .suite = "stage"});
    auto back = platform::newRect(240, 160, 480, 320);
    back->setFillColor(40, 40, 60);
    std::vector<std::shared_ptr<customprogressline::ProgressLine>> lines;
    auto add = [&](T params, double value) {
        auto line = customprogressline::ProgressLine::create(params);
        line->setValue(value);
        lines.push_back(line);
    };
    add(T{{"x", 20}, {"y", 20}, {"width", 200}, {"height", 30}, {"direction", "Left"}}, 60);
    add(T{{"x", 20}, {"y", 70}, {"width", 200}, {"height", 30}, {"direction", "Right"}}, 60);
    add(T{{"x", 250}, {"y", 20}, {"width", 40}, {"height", 120}, {"direction", "Top"}}, 60);
    add(T{{"x", 310}, {"y", 20}, {"width", 40}, {"height", 120}, {"direction", "Bottom"}}, 60);
    add(T{{"x", 20}, {"y", 120}, {"width", 200}, {"height", 30}, {"objectOverlay", "null"}}, 60);
    add(T{{"x", 20}, {"y", 170}, {"width", 200}, {"height", 30}}, 0);
    add(T{{"x", 20}, {"y", 220}, {"width", 150}, {"height", 30},
          {"objectBackground", "resource/image/ui_gauge_hp_back.png"},
          {"objectProgress", "resource/image/ui_gauge_hp_bar.png"}, {"objectOverlay", "null"}},
        60);
    window.advance(50);
    EXPECT_TRUE(std::filesystem::exists(window.screenshot("progress_lines")));
    for (auto& l : lines) l->removeSelf();
}

}  // namespace
}  // namespace stage
