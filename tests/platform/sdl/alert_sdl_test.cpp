/*
 * Runs alerts, the activity indicator and embossed text in a real SDL window and judges them by
 * pixels read back and by counted callbacks. Mouse and key input is fed to the window in pixels,
 * then frames are run so that it reaches the scene or the overlay. Alerts live in the runtime's
 * overlay, so a helper searches there and another turns a node's position into a window pixel.
 */
#include <gtest/gtest.h>

#include "platform/alert.h"
#include "platform/sdl/sdltestwindow.h"

namespace platform::sdl {
namespace {

// Looks at the overlay's direct children and one level inside groups, no deeper. The first match
// wins, and null means no such name was found.
std::shared_ptr<DisplayObject> overlayNode(Runtime& rt, const std::string& name) {
    for (auto& c : rt.overlay().children()) {
        if (c->name == name) return c;
        if (auto g = std::dynamic_pointer_cast<Group>(c)) {
            for (auto& d : g->children()) {
                if (d->name == name) return d;
            }
        }
    }
    return nullptr;
}

// Takes the middle of the node's bounds in content units and maps it to window pixels, cutting off
// fractions.
SDL_Point pixelOf(SdlTestWindow& w, const DisplayObject& node) {
    const Bounds b = node.contentBounds();
    const auto& t = w.shell().transform();
    return {static_cast<int>(t.toPixelX((b.xMin + b.xMax) / 2)),
            static_cast<int>(t.toPixelY((b.yMin + b.yMax) / 2))};
}

TEST(SdlAlertTest, DrawnAboveTheSceneAndAnsweredByMouseAndKeys) {
    SdlTestWindow w({1280, 720});
    auto& alerts = Alerts::of(w.rt());
    std::vector<AlertEvent> answers;
    int keys = 0, sceneTouches = 0;
    w.rt().addKeyListener([&](const KeyEvent&) {
        ++keys;
        return false;
    });
    alerts.showAlert("네트워크 오류", "通信に失敗しました。もう一度お試しください。",
                     {"Retry", "Exit"}, [&](const AlertEvent& e) { answers.push_back(e); });
    // Made after the alert opened, and on top of the stage: still beneath the alert.
    auto raised = newRect(240, 160, 480, 320);
    raised->fill = {0, 160, 0, 255};
    raised->addTouchListener([&](const TouchEvent&) {
        ++sceneTouches;
        return true;
    });
    w.frame();
    w.screenshot("alert");
    const SDL_Color centre = w.pixel(640, 360);
    EXPECT_FALSE(centre.r == 0 && centre.g == 160 && centre.b == 0);
    // The veil darkens the scene outside the box.
    const SDL_Color corner = w.pixel(120, 20);
    // The veil halves the scene's green, 160 to 80, with 1 allowed for rounding.
    EXPECT_NEAR(corner.g, 80, 1);

    auto exit = overlayNode(w.rt(), "alert button Exit");
    ASSERT_TRUE(exit);
    const SDL_Point p = pixelOf(w, *exit);
    w.mouseDown(p.x, p.y);
    w.mouseUp(p.x, p.y);
    w.frame();
    w.frame();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].action, "clicked");
    // Button indexes count from 1, so Exit, the second label, is 2.
    EXPECT_EQ(answers[0].index, 2);
    EXPECT_EQ(sceneTouches, 0);

    alerts.showAlert("second", "", {"OK"}, [&](const AlertEvent& e) { answers.push_back(e); });
    w.frame();
    w.key(SDLK_ESCAPE, true);
    w.key(SDLK_ESCAPE, false);
    w.frame();
    w.frame();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].action, "cancelled");
    // Neither the press nor the release of Escape reached the runtime's listener, since the open
    // alert took them.
    EXPECT_EQ(keys, 0);
}

TEST(SdlAlertTest, TheIndicatorHoldsTapsBackButNotTheBackKey) {
    SdlTestWindow w({960, 640});
    auto& alerts = Alerts::of(w.rt());
    int taps = 0, keys = 0;
    auto button = newRect(100, 100, 60, 30);
    button->addTapListener([&](const TapEvent&) {
        ++taps;
        return true;
    });
    w.rt().addKeyListener([&](const KeyEvent&) {
        ++keys;
        return false;
    });
    alerts.setActivityIndicator(true);
    // This window shows two pixels per content unit, so (200, 200) is the button's centre at (100,
    // 100).
    w.mouseDown(200, 200);
    w.mouseUp(200, 200);
    w.key(SDLK_ESCAPE, true);
    w.frame();
    w.screenshot("activity_indicator");
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(keys, 1);
    alerts.setActivityIndicator(false);
    w.mouseDown(200, 200);
    w.mouseUp(200, 200);
    w.frame();
    // Exactly one tap also shows that the press held back earlier was dropped, not delivered late.
    EXPECT_EQ(taps, 1);
}

TEST(SdlTextEmbossTest, ReliefUnderTheText) {
    SdlTestWindow w({960, 640});
    auto bg = newRect(240, 160, 480, 320);
    bg->fill = {128, 128, 128, 255};
    auto t = newText({.text = "Embossed", .x = 240, .y = 160, .fontSize = 30});
    // Text and background share the same grey, so any pixel well above or below 128 must come from
    // the relief.
    t->setTextColor(128, 128, 128);
    t->embossed = true;
    w.frame();
    w.screenshot("embossed");
    int light = 0, dark = 0;
    const Bounds b = t->contentBounds();
    // Bounds are doubled to get pixels. The extra 4 rows above and below catch relief that falls
    // outside the text's own box.
    for (int y = static_cast<int>(b.yMin * 2) - 4; y < b.yMax * 2 + 4; ++y) {
        for (int x = static_cast<int>(b.xMin * 2); x < b.xMax * 2; x += 2) {
            const SDL_Color c = w.pixel(x, y);
            light += c.r > 150;
            dark += c.r < 100;
        }
    }
    EXPECT_GT(light, 10);
    EXPECT_GT(dark, 10);
}

}  // namespace
}  // namespace platform::sdl
