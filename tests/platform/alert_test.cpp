/*
 * Drives alerts, the activity indicator, the overlay, key filters and display metrics through a
 * harness that stands in for the platform. A test injects touches or keys, runs frames with step
 * or advance, and only then checks what the listeners recorded. Alerts and the scene compete for
 * the same input, so most checks count what got through to the scene as well as what was answered.
 */
#include "platform/alert.h"

#include <gtest/gtest.h>

#include "platform/testing/harness.h"

namespace platform {
namespace {

using testing::Harness;

struct Answers {
    std::vector<AlertEvent> events;
    // The returned listener captures this, so the Answers object has to stay at the same address
    // for as long as the alert may still call it.
    AlertListener listener() {
        return [this](const AlertEvent& e) { events.push_back(e); };
    }
};

// A scene button under the alert's place, counting what reaches it.
struct SceneButton {
    std::shared_ptr<Rect> rect;
    std::vector<TouchPhase> touches;
    int taps = 0;
    // Both listeners capture this too, so a SceneButton must not be copied or moved once it is
    // built.
    SceneButton() {
        rect = newRect(240, 160, 480, 320);
        rect->addTouchListener([this](const TouchEvent& e) {
            touches.push_back(e.phase);
            return true;
        });
        rect->addTapListener([this](const TapEvent&) {
            ++taps;
            return true;
        });
    }
};

// Gives the middle of a named node's content bounds, as the point to press: xMin 100 and xMax 180
// give x 140. An unknown name fails the test but still returns a default Point, so the caller
// carries on.
Point centreOf(Harness& h, const std::string& name) {
    auto node = h.find(name);
    if (!node) {
        // The fallback goes exactly one level down: it looks at the children of groups that sit
        // directly in the overlay. If several share the name, the last one wins, since the loop
        // does not stop at a match.
        for (auto& c : h.rt().overlay().children()) {
            if (auto g = std::dynamic_pointer_cast<Group>(c)) {
                for (auto& d : g->children()) {
                    if (d->name == name) node = d;
                }
            }
        }
    }
    EXPECT_TRUE(node) << name;
    if (!node) return {};
    const Bounds b = node->contentBounds();
    return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

TEST(AlertTest, ATapOnAButtonAnswersOnALaterFrameAndTheSceneGetsNothing) {
    Harness h;
    SceneButton scene;
    Answers a;
    auto& alerts = Alerts::of(h.rt());
    alerts.showAlert("Network error", "Try again?", {"Retry", "Exit"}, a.listener());
    // showAlert must return before its listener is ever called.
    EXPECT_TRUE(a.events.empty());
    h.step();
    const Point exit = centreOf(h, "alert button Exit");
    h.press(exit.x, exit.y);
    h.advance(200);
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_EQ(a.events[0].action, "clicked");
    // Button indices count from 1, so "Exit", second in the list, answers 2.
    EXPECT_EQ(a.events[0].index, 2);
    // The scene's rectangle lies under the button as well, so an empty list shows that the alert
    // kept the whole press, not just the tap.
    EXPECT_TRUE(scene.touches.empty());
    EXPECT_EQ(scene.taps, 0);
    EXPECT_TRUE(alerts.openAlerts().empty());
    // Closed, the scene hears touches again.
    h.press(10, 10);
    h.advance(200);
    EXPECT_FALSE(scene.touches.empty());
}

TEST(AlertTest, TheBackKeyDismissesAndTheGameHearsNeitherHalf) {
    Harness h;
    Answers a;
    int keys = 0;
    h.rt().addKeyListener([&](const KeyEvent&) {
        ++keys;
        return false;
    });
    Alerts::of(h.rt()).showAlert("t", "m", {"OK"}, a.listener());
    h.key("back", KeyPhase::Down);
    h.step();
    // The down half alone must not answer; the alert closes on the up half.
    EXPECT_TRUE(a.events.empty());
    h.key("back", KeyPhase::Up);
    h.advance(50);
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_EQ(a.events[0].action, "cancelled");
    EXPECT_EQ(keys, 0);
    // With the alert gone, the same key reaches the game's listener again, which shows the zero
    // above came from the alert.
    h.key("back", KeyPhase::Down);
    h.step();
    EXPECT_EQ(keys, 1);
}

TEST(AlertTest, StackedAlertsAnswerNewestFirstAndOpeningCancelsTouches) {
    Harness h;
    SceneButton scene;
    // This touch is still held when the alerts open, so the scene is owed an end to it.
    h.touch(TouchPhase::Began, 50, 50);
    h.step();
    Answers first, second;
    auto& alerts = Alerts::of(h.rt());
    alerts.showAlert("first", "", {"A"}, first.listener());
    alerts.showAlert("second", "", {"B", "C"}, second.listener());
    h.step();
    // Began plus one Cancelled: opening a second alert does not cancel the same touch twice.
    ASSERT_EQ(scene.touches.size(), 2u);
    EXPECT_EQ(scene.touches[1], TouchPhase::Cancelled);
    // The finger lifts after its touch was cancelled. The scene must not hear this, so its count
    // is still 2 after the next frame.
    h.touch(TouchPhase::Ended, 50, 50);
    // The call names a button but no alert, so it goes to the newest: index 2 is "C" of the second
    // alert, and the first stays open.
    alerts.answer(2);
    h.step();
    EXPECT_EQ(scene.touches.size(), 2u);
    ASSERT_EQ(second.events.size(), 1u);
    EXPECT_EQ(second.events[0].index, 2);
    EXPECT_TRUE(first.events.empty());
    ASSERT_EQ(alerts.openAlerts().size(), 1u);
    EXPECT_EQ(alerts.openAlerts()[0].title, "first");
    alerts.dismiss();
    h.step();
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_EQ(first.events[0].action, "cancelled");
}

TEST(AlertTest, ScriptsAnswerByTextAndListenerErrorsAreReported) {
    Harness h;
    auto& alerts = Alerts::of(h.rt());
    // The rules match on part of a text: "Network" is found in the title "Network error" and picks
    // "Retry", index 1, while "bye" is found in the message "good bye" and that alert ends as
    // cancelled.
    alerts.setScript({{"Network", "", "Retry"}, {"", "bye", ""}});
    Answers a, b;
    alerts.showAlert("Network error", "lost", {"Retry", "Exit"}, a.listener());
    alerts.showAlert("Notice", "good bye", {"OK"}, b.listener());
    alerts.showAlert("Broken", "", {}, [](const AlertEvent&) { throw std::runtime_error("x"); });
    h.advance(100);
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_EQ(a.events[0].index, 1);
    ASSERT_EQ(b.events.size(), 1u);
    EXPECT_EQ(b.events[0].action, "cancelled");
    // No rule matches the third: it stays, with zero buttons.
    ASSERT_EQ(alerts.openAlerts().size(), 1u);
    // Dismissing calls the listener that throws. The exception must end up in the harness's error
    // list instead of escaping from advance.
    alerts.dismiss();
    h.advance(50);
    EXPECT_EQ(h.errors().size(), 1u);
}

TEST(AlertTest, TheIndicatorSwallowsSceneTapsButNotTheBackKeyOrAlerts) {
    Harness h;
    SceneButton scene;
    int keys = 0;
    h.rt().addKeyListener([&](const KeyEvent&) {
        ++keys;
        return false;
    });
    auto& alerts = Alerts::of(h.rt());
    alerts.setActivityIndicator(true);
    h.press(100, 100);
    h.key("back");
    h.advance(200);
    EXPECT_TRUE(scene.touches.empty());
    EXPECT_EQ(scene.taps, 0);
    EXPECT_EQ(keys, 1);
    Answers a;
    // An alert opened while the indicator is showing must still take taps.
    alerts.showAlert("t", "", {"OK"}, a.listener());
    h.step();
    const Point ok = centreOf(h, "alert button OK");
    h.press(ok.x, ok.y);
    h.advance(200);
    EXPECT_EQ(a.events.size(), 1u);
    alerts.setActivityIndicator(false);
    h.press(100, 100);
    h.advance(200);
    // A count of 1 means that only this last press got through; the one made under the indicator
    // was dropped, not held back for later.
    EXPECT_EQ(scene.taps, 1);
}

TEST(OverlayTest, DrawnAboveTheStageAndHitFirst) {
    Harness h;
    auto under = newRect(100, 100, 50, 50);
    under->name = "scene";
    auto over = newRect(100, 100, 50, 50, &h.rt().overlay());
    over->name = "overlay";
    // Created last, yet still in the stage, so creation order must not lift it over the overlay.
    auto late = newRect(100, 100, 50, 50);
    late->name = "raised later";
    h.step();
    const auto names = h.drawnNames();
    ASSERT_EQ(names.size(), 3u);
    // Names come in drawing order, so the topmost is at the back, while hit results list the
    // topmost first.
    EXPECT_EQ(names.back(), "overlay");
    const auto hits = h.rt().hitTest(100, 100);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().get(), over.get());
}

TEST(OverlayTest, CancelledTouchesEndOnceAndTheirRestIsDropped) {
    Harness h;
    std::vector<TouchEvent> seen;
    h.rt().addTouchListener([&](const TouchEvent& e) {
        seen.push_back(e);
        return false;
    });
    h.touch(TouchPhase::Began, 10, 10);
    h.touch(TouchPhase::Moved, 20, 10);
    h.step();
    h.rt().cancelTouches();
    // The repeated call has no touch left to end and must add no second Cancelled.
    h.rt().cancelTouches();
    h.touch(TouchPhase::Moved, 30, 10);
    h.touch(TouchPhase::Ended, 30, 10);
    h.step();
    h.touch(TouchPhase::Began, 40, 10);
    h.step();
    // The four are Began, Moved, Cancelled and the new Began; the Moved and Ended at x 30 belong
    // to the cancelled touch and vanish.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].phase, TouchPhase::Cancelled);
    // Cancelled carries the last position heard, 20, not the starting 10.
    EXPECT_EQ(seen[2].x, 20);
    EXPECT_EQ(seen[3].phase, TouchPhase::Began);
    EXPECT_EQ(seen[3].xStart, 40);
}

TEST(OverlayTest, AKeyFilterSwallowsBeforeListeners) {
    Harness h;
    int heard = 0;
    h.rt().addKeyListener([&](const KeyEvent&) {
        ++heard;
        return false;
    });
    // A filter that returns true swallows the key: "back" stops here and "menu" goes on, so one
    // key is heard. The id is kept because removeListener takes filters out as well.
    const auto id = h.rt().addKeyFilter([](const KeyEvent& k) { return k.keyName == "back"; });
    h.key("back");
    h.key("menu");
    h.step();
    EXPECT_EQ(heard, 1);
    h.rt().removeListener(id);
    h.key("back");
    h.step();
    EXPECT_EQ(heard, 2);
}

TEST(DisplayMetricsTest, TheNullBackendIsAPlainContentWindow) {
    Harness h;
    const DisplayMetrics& m = h.rt().displayMetrics();
    EXPECT_EQ(m.contentScaleX, 1);
    EXPECT_EQ(m.screenOriginX, 0);
    EXPECT_EQ(m.screenOriginY, 0);
    EXPECT_EQ(m.pixelWidth, 480);
    EXPECT_EQ(h.rt().textureMemoryBytes(), 0u);
    // The values are positional; -10 is the one read back as screenOriginX.
    h.rt().setDisplayMetrics({0.5, 0.5, -10, 0, "@2x", 1060, 640});
    EXPECT_EQ(h.rt().displayMetrics().screenOriginX, -10);
}

}  // namespace
}  // namespace platform
