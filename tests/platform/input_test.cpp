/*
 * Feeds touches, taps, keys and application events into a harness-driven runtime and checks which
 * listeners hear them, in what order and how often. Calls such as touch and key queue input, and a
 * later step runs the frame that delivers it, so the checks on listeners come after the loop has
 * run. Most touch tests share one fixture whose listeners append to a common log, which turns
 * delivery order into a plain comparison of strings. Direct calls to hitTest look at the hit walk
 * alone, without any delivery.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/testing/harness.h"

using namespace platform;
using platform::testing::Harness;

namespace {

// Two overlapping rectangles, the front one inside a group:
//   back  (100..200 × 100..200)   front (150..250 × 150..250) in `layer`.
struct Overlap {
    // Must stay the first member: the display objects below are created without naming a runtime,
    // and members are destroyed in reverse order, so the harness outlives them.
    Harness h;
    // Position is the centre and then comes the size, so 150 with width 100 spans 100..200.
    std::shared_ptr<Rect> back = newRect(150, 150, 100, 100);
    std::shared_ptr<Group> layer = newGroup();
    std::shared_ptr<Rect> front = newRect(200, 200, 100, 100, layer.get());
    std::vector<std::string> log;

    Overlap() {
        back->name = "back";
        front->name = "front";
        layer->name = "layer";
    }
    // The callback keeps references to this fixture and to o, so both must stay alive and in place
    // while events can arrive. The name is read at delivery, and stop is the listener's answer:
    // true ends delivery there, false lets it go on.
    void listen(DisplayObject& o, bool stop) {
        o.addTouchListener([this, &o, stop](const TouchEvent& e) {
            log.push_back(o.name + ":" + toString(e.phase));
            return stop;
        });
    }
};

}  // namespace

TEST(Touch, DeliveredFrontToBackThroughGroups) {
    Overlap f;
    f.listen(*f.back, false);
    f.listen(*f.front, false);
    f.listen(*f.layer, false);
    f.h.rt().addTouchListener([&](const TouchEvent& e) {
        f.log.push_back(std::string("runtime:") + toString(e.phase));
        return false;
    });
    // 175 lies in both rectangles, 100..200 and 150..250. The group has no area of its own and is
    // hit through its child, after the child and before whatever lies behind.
    f.h.touch(TouchPhase::Began, 175, 175);
    f.h.step();
    EXPECT_EQ(f.log, (std::vector<std::string>{"front:began", "layer:began", "back:began",
                                               "runtime:began"}));
    f.log.clear();
    f.h.touch(TouchPhase::Moved, 120, 120);  // only the back one is here
    f.h.step();
    EXPECT_EQ(f.log, (std::vector<std::string>{"back:moved", "runtime:moved"}));
}

TEST(Touch, ReturningTrueStopsDelivery) {
    Overlap f;
    f.listen(*f.back, false);
    f.listen(*f.front, true);
    f.h.touch(TouchPhase::Began, 175, 175);
    f.h.step();
    EXPECT_EQ(f.log, (std::vector<std::string>{"front:began"}));
}

TEST(Touch, FocusSendsTheRestOfTheTouchToOneObject) {
    Overlap f;
    f.listen(*f.back, false);
    std::vector<TouchEvent> got;
    f.front->addTouchListener([&](const TouchEvent& e) {
        got.push_back(e);
        // Focus is bound to the touch id, here 7, and is taken while the first event is still
        // being delivered, so it already covers the moves that follow.
        if (e.phase == TouchPhase::Began) f.h.rt().setFocus(f.front, e.id);
        return true;
    });
    // 240 is inside the front rectangle alone, because the back one ends at 200.
    f.h.touch(TouchPhase::Began, 240, 240, 7);
    f.h.step();
    f.h.touch(TouchPhase::Moved, 110, 110, 7);  // over `back`, but focus holds
    f.h.touch(TouchPhase::Ended, 5, 5, 7);      // outside everything
    f.h.step();
    ASSERT_EQ(got.size(), 3u);
    // The move to 110 was over the back rectangle, so an empty log shows that focus replaces hit
    // testing instead of adding to it.
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(got[2].phase, TouchPhase::Ended);
    // The start position stays where the touch began, 240, while x follows the finger to 5.
    EXPECT_EQ(got[2].xStart, 240);
    EXPECT_EQ(got[2].yStart, 240);
    EXPECT_EQ(got[2].x, 5);
    EXPECT_EQ(got[2].id, 7);
    // The focus ended with its touch: the next touch is hit-tested again.
    f.h.touch(TouchPhase::Began, 110, 110, 7);
    f.h.step();
    EXPECT_EQ(f.log, (std::vector<std::string>{"back:began"}));
}

TEST(Touch, TouchWhoseFocusedObjectIsRemovedIsDropped) {
    Overlap f;
    f.listen(*f.back, false);
    int frontEvents = 0;
    f.front->addTouchListener([&](const TouchEvent& e) {
        ++frontEvents;
        f.h.rt().setFocus(f.front, e.id);
        return true;
    });
    f.h.touch(TouchPhase::Began, 240, 240);
    f.h.step();
    // Removed between frames, with the touch still down and focused.
    f.front->removeSelf();
    // 120 is inside the back rectangle, so a touch that fell back to hit testing would show up in
    // the log.
    f.h.touch(TouchPhase::Moved, 120, 120);
    f.h.touch(TouchPhase::Ended, 120, 120);
    f.h.step();
    EXPECT_EQ(frontEvents, 1);
    EXPECT_TRUE(f.log.empty());
}

TEST(Touch, VisibilityAlphaAndHitTestSwitches) {
    Harness h;
    auto r = newRect(50, 50, 20, 20);
    int hits = 0;
    r->addTouchListener([&](const TouchEvent&) { return ++hits, true; });
    struct Case {
        bool visible;
        double alpha;
        bool hitTestable;
        int expect;
    };
    // Zero alpha or a hidden object gives no hit, while an alpha as low as 0.01 still does.
    // Setting isHitTestable overrides both: the last two cases hit although the object cannot be
    // seen.
    const Case cases[] = {{true, 1, false, 1},  {true, 0.01, false, 1}, {true, 0, false, 0},
                          {false, 1, false, 0}, {false, 1, true, 1},    {true, 0, true, 1}};
    for (const auto& c : cases) {
        hits = 0;
        r->isVisible = c.visible;
        r->alpha = c.alpha;
        r->isHitTestable = c.hitTestable;
        h.touch(TouchPhase::Began, 50, 50);
        h.step();
        EXPECT_EQ(hits, c.expect) << c.visible << " " << c.alpha << " " << c.hitTestable;
    }
    // A hidden group hides its children from touches too.
    r->isVisible = true;
    r->alpha = 1;
    // The last case left this on, which would let the rectangle be hit unseen. With it off, the
    // hidden group is the one remaining reason for a miss.
    r->isHitTestable = false;
    auto g = newGroup();
    g->insert(r);
    g->isVisible = false;
    hits = 0;
    h.touch(TouchPhase::Began, 50, 50);
    h.step();
    EXPECT_EQ(hits, 0);
}

TEST(Touch, MaskLimitsHitsAndMovesWithItsOffset) {
    Harness h;
    h.addImage("mask.png", BaseDir::Resource, 20, 20);
    auto r = newRect(100, 100, 100, 100);
    r->setMask(newMask("mask.png"));
    ASSERT_TRUE(r->mask());
    // The 20 wide mask is centred on the rectangle and covers 90..110. So 100 hits, while 130
    // misses although the rectangle itself reaches to 150.
    EXPECT_EQ(h.rt().hitTest(100, 100).size(), 1u);
    EXPECT_TRUE(h.rt().hitTest(130, 100).empty());
    // Shifts the mask to 120..140, which now takes in 130.
    r->maskX = 30;
    EXPECT_EQ(h.rt().hitTest(130, 100).size(), 1u);
    r->isHitTestMasked = false;
    // 60 is outside the mask but inside the rectangle's 50..150, so it hits once the mask no
    // longer counts.
    EXPECT_EQ(h.rt().hitTest(60, 60).size(), 1u);
    EXPECT_EQ(newMask("absent.png"), nullptr);
}

// Delivery skips the branches where nothing listens; these cases hold the hits of the
// branches that are walked to what the whole tree gives.
TEST(Touch, GroupsHearTheirSilentChildrenWhereverTheListenersMove) {
    Overlap f;
    // Joins the layer after the front rectangle and so lies before it.
    auto deep = newGroup(f.layer.get());
    deep->name = "deep";
    auto inner = newRect(180, 180, 10, 10, deep.get());  // over `front`, silent
    // Clears the log first and returns a copy of it, so each result holds the events of one touch.
    auto touchAt = [&](double x, double y) {
        f.log.clear();
        f.h.touch(TouchPhase::Began, x, y);
        f.h.step();
        return f.log;
    };
    using Log = std::vector<std::string>;
    // A listening group is hit through a child that hears nothing, a hidden one does not count.
    f.listen(*f.layer, false);
    EXPECT_EQ(touchAt(240, 240), (Log{"layer:began"}));
    inner->isVisible = false;
    f.front->isVisible = false;
    // With both descendants hidden the layer has nothing to be hit through. The back rectangle is
    // under the point but has no listener yet.
    EXPECT_EQ(touchAt(180, 180), (Log{}));
    inner->isVisible = true;
    f.front->isVisible = true;
    // A listener added below nodes already in the tree, and the back one seen through.
    f.listen(*deep, false);
    f.listen(*f.back, false);
    EXPECT_EQ(touchAt(180, 180), (Log{"deep:began", "layer:began", "back:began"}));
    // 240 is outside the inner rectangle's 175..185 and the back one's 100..200, which leaves the
    // layer, hit through the silent front rectangle.
    EXPECT_EQ(touchAt(240, 240), (Log{"layer:began"}));
    // A listening branch moved to another group hears there, and the old group is silent
    // where only it was hit.
    auto other = newGroup();
    other->name = "other";
    // Inserting takes the group out of its old parent. The layer still hears the next touch
    // because the front rectangle also covers 180.
    other->insert(deep);
    EXPECT_EQ(touchAt(180, 180), (Log{"deep:began", "layer:began", "back:began"}));
    f.front->removeSelf();
    // The layer is now empty and falls silent, while the moved branch is still heard under its new
    // parent.
    EXPECT_EQ(touchAt(180, 180), (Log{"deep:began", "back:began"}));
    deep->removeSelf();
    EXPECT_EQ(touchAt(180, 180), (Log{"back:began"}));
    // Taps take the same walk.
    int taps = 0;
    other->insert(newRect(300, 300, 10, 10));
    other->addTapListener([&](const TapEvent&) { return ++taps, true; });
    f.h.touch(TouchPhase::Began, 300, 300);
    f.h.touch(TouchPhase::Ended, 300, 300);
    f.h.step();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(f.h.rt().hitTest(300, 300).size(), 2u);  // the public walk still lists them all
}

TEST(Touch, RemovedObjectsGetNoMoreEventsEvenLaterInTheSameDispatch) {
    Overlap f;
    f.front->addTouchListener([&](const TouchEvent&) {
        // Both rectangles were hit at 175 and the front one is served first. It returns false, so
        // nothing but the removal can keep the event from the back one.
        f.back->removeSelf();
        return false;
    });
    f.listen(*f.back, false);
    f.h.touch(TouchPhase::Began, 175, 175);
    f.h.step();
    EXPECT_TRUE(f.log.empty());
}

TEST(Tap, QuickTouchMakesTapsAndCountsThem) {
    Harness h;
    auto r = newRect(50, 50, 40, 40);
    std::vector<int> taps;
    r->addTapListener([&](const TapEvent& e) { return taps.push_back(e.numTaps), true; });
    h.press(50, 50, 30);
    h.advance(100);
    // A second press soon after and 2 units away counts as a repeat, so numTaps goes to 2.
    h.press(52, 51, 30);
    h.advance(100);
    EXPECT_EQ(taps, (std::vector<int>{1, 2}));
    h.advance(1000);
    h.tap(50, 50);
    h.step();
    // After a pause of 1000 the count starts over at 1.
    EXPECT_EQ(taps.back(), 1);
    // A drag is no tap.
    h.drag(50, 50, 80, 50, 100);
    h.advance(300);
    EXPECT_EQ(taps.size(), 3u);
}

TEST(Events, KeysAndApplicationEvents) {
    Harness h;
    std::vector<std::string> log;
    h.rt().addKeyListener([&](const KeyEvent& k) {
        log.push_back(k.keyName + (k.phase == KeyPhase::Down ? " down" : " up"));
        return true;
    });
    h.rt().addApplicationListener(
        [&](const ApplicationEvent& e) { log.push_back(toString(e.type)); });
    h.key("back");
    h.key("back", KeyPhase::Up);
    h.application(ApplicationEventType::Suspend);
    EXPECT_TRUE(log.empty());  // delivered by the loop
    h.step();
    EXPECT_EQ(log, (std::vector<std::string>{"back down", "back up", "applicationSuspend"}));
}

TEST(Events, EnterFrameListenersMayBeAddedAndRemovedWhileDispatching) {
    Harness h;
    std::vector<std::string> log;
    // Declared ahead of the listeners, which capture them by reference and read them when they
    // run, by which time both ids are assigned.
    ListenerId a = 0, b = 0;
    a = h.rt().addEnterFrameListener([&](const EnterFrameEvent&) {
        log.push_back("a");
        h.rt().removeListener(a);
        h.rt().removeListener(b);  // b is later in this same dispatch: it must not run
        h.rt().addEnterFrameListener([&](const EnterFrameEvent&) { log.push_back("c"); });
    });
    b = h.rt().addEnterFrameListener([&](const EnterFrameEvent&) { log.push_back("b"); });
    h.step();
    h.step();
    // The first step logs a and the second c. If a listener added during a dispatch joined that
    // same dispatch, c would appear twice.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
}

TEST(Events, ExceptionInAListenerBecomesTheUnhandledErrorEventAndTheLoopGoesOn) {
    Harness h;
    auto r = newRect(10, 10, 10, 10);
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void, not bool.
    r->addTouchListener(
        [](const TouchEvent&) -> bool { throw std::runtime_error("listener failed"); });
    int frames = 0;
    h.rt().addEnterFrameListener([&](const EnterFrameEvent&) { ++frames; });
    h.touch(TouchPhase::Began, 10, 10);
    h.step();
    h.step();
    ASSERT_EQ(h.errors().size(), 1u);
    EXPECT_EQ(h.errors()[0].message, "listener failed");
    // The trace names the kind of listener that threw.
    EXPECT_NE(h.errors()[0].stackTrace.find("touch listener"), std::string::npos);
    // Both frames reached this listener, including the one in which the touch listener threw.
    EXPECT_EQ(frames, 2);
}
