/*
 * Sends touches to an image button and checks which phases its handler receives and which of its
 * two images shows. The fixture's make() builds a button that appends each phase to events, and
 * touch() sends one touch and steps the harness, so a test reads as a list of touches followed by
 * the expected phases. A press binds the button to one touch id; later moves and lifts count only
 * for that id, and only while it still holds the focus.
 */
#include "foundation/custombutton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/viewmanager.h"
#include "platform/runtime.h"
#include "platform/testing/harness.h"

namespace {

using foundation::ButtonEvent;
using foundation::ButtonParams;
using foundation::CustomButton;
using foundation::ViewManager;
using foundation::ViewSpec;
using platform::TouchPhase;

struct ButtonFixture : ::testing::Test {
    platform::testing::Harness h;
    std::vector<std::string> events;

    // A 100×40 button with its top-left corner at (100, 100).
    std::shared_ptr<CustomButton> make(bool withOver) {
        ButtonParams p;
        p.none = "resource/image/btn_ok_109x40.png";
        if (withOver) p.over = "resource/image/btn_ok_over_109x40.png";
        p.x = 100;
        p.y = 100;
        p.w = 100;
        p.h = 40;
        p.id = 7;
        p.onEvent = [this](const ButtonEvent& e) {
            events.push_back(e.phase);
            EXPECT_EQ(e.id, 7);
        };
        return CustomButton::create(std::move(p));
    }
    // The step after each touch lets the harness run before the caller looks at events or at the
    // images.
    void touch(TouchPhase phase, double x, double y, platform::TouchId id = 1) {
        h.touch(phase, x, y, id);
        h.step();
    }
};

TEST_F(ButtonFixture, Gestures) {
    using V = std::vector<std::string>;
    // The button spans x 100 to 200 and y 100 to 140, so x 300 is outside. Each move outside
    // reports "pressover", which is why two of them give it twice. A lift outside gives no
    // "release", whereas a cancel inside does.
    struct Case {
        const char* what;
        bool withOver;
        std::vector<std::tuple<TouchPhase, double, double>> touches;
        V expected;
    } cases[] = {
        {"out and back in",
         true,
         {{TouchPhase::Began, 150, 120},
          {TouchPhase::Moved, 300, 120},
          {TouchPhase::Moved, 310, 120},
          {TouchPhase::Moved, 160, 120},
          {TouchPhase::Ended, 160, 120}},
         V{"press", "pressover", "pressover", "pressin", "release"}},
        {"lifted outside",
         true,
         {{TouchPhase::Began, 150, 120},
          {TouchPhase::Moved, 300, 120},
          {TouchPhase::Ended, 300, 120}},
         V{"press", "pressover"}},
        {"cancelled inside",
         true,
         {{TouchPhase::Began, 150, 120}, {TouchPhase::Cancelled, 150, 120}},
         V{"press", "release"}},
        {"no pressed image",
         false,
         {{TouchPhase::Began, 150, 120},
          {TouchPhase::Moved, 155, 121},
          {TouchPhase::Ended, 155, 121}},
         V{"press", "release"}},
        {"edge counts as inside",
         true,
         {{TouchPhase::Began, 100, 100}, {TouchPhase::Ended, 200, 140}},
         V{"press", "release"}},
        {"ended without began", true, {{TouchPhase::Ended, 150, 120}}, V{}},
        {"moved without began", true, {{TouchPhase::Moved, 150, 120}}, V{}},
    };
    for (const auto& c : cases) {
        events.clear();
        auto b = make(c.withOver);
        for (auto [phase, x, y] : c.touches) touch(phase, x, y);
        EXPECT_EQ(events, c.expected) << c.what;
        ASSERT_TRUE(b->noneImage());
        // However the gesture ended, even outside, the button must be back to its released look.
        EXPECT_TRUE(b->noneImage()->isVisible) << c.what;
        if (b->overImage()) EXPECT_FALSE(b->overImage()->isVisible) << c.what;
        // The handlers share one events list and touches pass through to lower objects, so a
        // button left over from an earlier case could add its own phases to the next one.
        b->remove();
    }
}

TEST_F(ButtonFixture, PressedImageShowsWhileInside) {
    auto b = make(true);
    touch(TouchPhase::Began, 150, 120);
    EXPECT_TRUE(b->overImage()->isVisible);
    EXPECT_FALSE(b->noneImage()->isVisible);
    touch(TouchPhase::Moved, 300, 120);
    EXPECT_FALSE(b->overImage()->isVisible);
    EXPECT_TRUE(b->noneImage()->isVisible);
}

// Touch 2 is ignored for both its press and its lift, because touch 1 holds the button. The final
// lift gives "release" although the last move was outside: the place of the lift decides, and no
// "pressin" is needed first.
TEST_F(ButtonFixture, OnlyTheFocusingTouchCounts) {
    auto b = make(true);
    touch(TouchPhase::Began, 150, 120, 1);
    touch(TouchPhase::Began, 160, 120, 2);
    touch(TouchPhase::Ended, 160, 120, 2);
    touch(TouchPhase::Moved, 300, 120, 1);
    touch(TouchPhase::Ended, 150, 120, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"press", "pressover", "release"}));
}

TEST_F(ButtonFixture, ATouchThatLostTheFocusElsewhereFreesTheButton) {
    auto b = make(true);
    touch(TouchPhase::Began, 150, 120, 1);
    auto thief = platform::newRect(0, 0, 1, 1);
    // With the focus moved to another object, the lift of touch 1 brings no "release". The button
    // must still let go of touch 1, or the press of touch 2 would be ignored as a second finger.
    h.rt().setFocus(thief, 1);
    touch(TouchPhase::Ended, 150, 120, 1);
    touch(TouchPhase::Began, 150, 120, 2);
    touch(TouchPhase::Ended, 150, 120, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"press", "press", "release"}));
}

TEST_F(ButtonFixture, TouchAlsoReachesWhatLiesBeneath) {
    auto under = platform::newRect(240, 160, 480, 320);
    int heard = 0;
    under->addTouchListener([&](const platform::TouchEvent&) {
        ++heard;
        return true;
    });
    // Created after the rectangle, so it lies on top; one press must reach both of them.
    auto b = make(true);
    touch(TouchPhase::Began, 150, 120);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(ButtonFixture, RemoveTwiceAndRemovalInsideTheHandler) {
    ButtonParams p;
    p.none = "resource/image/btn_ok_109x40.png";
    p.w = 100;
    p.h = 40;
    std::shared_ptr<CustomButton> b;
    p.onEvent = [&](const ButtonEvent& e) {
        events.push_back(e.phase);
        // The button is removed while its own "press" is being delivered. The lift that follows
        // finds no button, so no "release" is recorded, and a second remove() does nothing more.
        e.target->remove();
    };
    b = CustomButton::create(std::move(p));
    touch(TouchPhase::Began, 10, 10);
    touch(TouchPhase::Ended, 10, 10);
    EXPECT_EQ(events, (std::vector<std::string>{"press"}));
    EXPECT_TRUE(b->isRemoved());
    b->remove();
    EXPECT_TRUE(h.drawNow().empty());
}

// An image that fails to load leaves noneImage() null. The swap needs both images, so the pressed
// one stays hidden even though its own file was found.
TEST_F(ButtonFixture, MissingReleasedImageNeverSwaps) {
    ButtonParams p;
    p.none = "resource/image/none.png";
    p.over = "resource/image/btn_ok_over_109x40.png";
    p.w = 100;
    p.h = 40;
    auto b = CustomButton::create(std::move(p));
    EXPECT_FALSE(b->noneImage());
    touch(TouchPhase::Began, 10, 10);
    EXPECT_FALSE(b->overImage()->isVisible);
}

TEST_F(ButtonFixture, BuilderButtonsCarryTheirNameAndTitle) {
    nlohmann::json got;
    ViewSpec s;
    s.type = "button";
    s.name = "ok";
    s.title = "OK";
    s.none = "resource/image/btn_ok.png";
    s.x = 20;
    s.y = 30;
    s.w = 100;
    s.h = 38;
    s.onEvent = [&](const ButtonEvent& e) { got = e.evt; };
    auto set = ViewManager.create({s});
    // The point (25, 35) is just inside the corner at (20, 30), which shows that x and y of a spec
    // give the top-left corner, as the bounds below confirm.
    touch(TouchPhase::Began, 25, 35);
    EXPECT_EQ(got, (nlohmann::json{{"name", "ok"}, {"title", "OK"}}));
    auto bounds = set->button("ok")->button()->contentBounds();
    EXPECT_DOUBLE_EQ(bounds.xMin, 20);
    EXPECT_DOUBLE_EQ(bounds.yMin, 30);
}

}  // namespace
