/*
 * Runs transitions on rectangles under a Harness, reading the object's fields and the handle
 * between advances, then checks the easing curves on their own. A transition passes from an
 * optional delay to its start, where the start values are read, and to an end that writes the
 * exact target and calls onComplete once. Cancelling it or removing its object ends it without
 * that call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/runtime.h"
#include "platform/testing/harness.h"

using namespace platform;
using platform::testing::Harness;

TEST(Transition, MovesToTargetAndCompletesExactlyOnce) {
    Harness h;
    auto r = newRect(0, 0, 10, 10);
    int done = 0;
    auto t = transitionTo(r, {.x = 100, .alpha = 0.5, .time = 500, .onComplete = [&] { ++done; }});
    h.advance(250);
    // Halfway x should be 50; one 16.7 ms frame moves it by about 3.3, so 3.5 allows for a frame
    // either way. The final values are compared exactly because the end must leave no rounding
    // error.
    EXPECT_NEAR(r->x, 50, 3.5);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(t.isActive());
    h.advance(1000);
    EXPECT_EQ(r->x, 100);
    EXPECT_EQ(r->alpha, 0.5);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(t.isActive());
    t.cancel();  // after completion: harmless
    h.advance(1000);
    EXPECT_EQ(done, 1);
}

TEST(Transition, CancelledNeverCompletes) {
    Harness h;
    auto r = newRect(0, 0, 10, 10);
    int done = 0;
    auto t = transitionTo(r, {.x = 100, .time = 300, .onComplete = [&] { ++done; }});
    h.advance(100);
    t.cancel();
    const double stopped = r->x;
    h.advance(1000);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(r->x, stopped);
}

TEST(Transition, RelativeMovePausedHalfWayResumesToExactTarget) {
    Harness h;
    auto r = newRect(10, 0, 10, 10);
    int done = 0;
    // With delta, 100 is a distance: from 10 the end is 110. About 500 ms remain at the pause, so
    // 400 after resuming is too early and 600 is enough; the 2000 ms spent paused must not count.
    auto t =
        transitionTo(r, {.x = 100, .time = 1000, .delta = true, .onComplete = [&] { ++done; }});
    h.advance(500);
    t.pause();
    EXPECT_TRUE(t.isPaused());
    const double mid = r->x;
    const double progress = t.progress();
    EXPECT_NEAR(progress, 0.5, 0.02);
    h.advance(2000);
    EXPECT_EQ(r->x, mid);
    EXPECT_EQ(t.progress(), progress);
    t.resume();
    h.advance(400);
    EXPECT_EQ(done, 0);
    h.advance(200);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(r->x, 110);
    EXPECT_EQ(t.endValue(Property::X), std::nullopt);  // no longer active
}

TEST(Transition, DelayReadsStartValuesWhenItStarts) {
    Harness h;
    auto r = newRect(0, 0, 10, 10);
    int started = 0;
    auto t = transitionTo(
        r, {.x = 10, .time = 100, .delay = 200, .delta = true, .onStart = [&] { ++started; }});
    h.advance(100);
    EXPECT_EQ(t.progress(), 0);
    r->x = 50;  // moved during the delay: the relative move starts from here
    // At 250 ms the 200 ms delay is over. x was 50 by then, so the delta of 10 ends at 60; reading
    // the start at creation would have given 10.
    h.advance(150);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(t.startValue(Property::X), 50);
    EXPECT_EQ(t.endValue(Property::X), 60);
    h.advance(200);
    EXPECT_EQ(r->x, 60);
}

TEST(Transition, SeveralOnOneObjectApplyInTheOrderTheyStarted) {
    Harness h;
    auto r = newRect(0, 0, 10, 10);
    transitionTo(r, {.x = 100, .time = 200});
    transitionTo(r, {.x = -100, .time = 400});
    transitionTo(r, {.y = 50, .rotation = 90, .time = 200});
    h.advance(50);
    EXPECT_LT(r->x, 0);  // the later one writes last
    h.advance(1000);
    EXPECT_EQ(r->x, -100);
    EXPECT_EQ(r->y, 50);
    EXPECT_EQ(r->rotation, 90);
}

TEST(Transition, CompletionMayChainAndMayRemoveItsObject) {
    Harness h;
    std::weak_ptr<DisplayObject> watch;
    int blinks = 0;
    std::function<void()> blink;
    {
        auto r = newRect(0, 0, 10, 10);
        watch = r;
        // A blink that restarts itself in its completion, then a fade that removes the object.
        blink = [&, raw = r.get()] {
            ++blinks;
            // r is out of scope by now, so a strong pointer is taken from the object itself, which
            // needs some other owner still to hold it.
            auto self = std::static_pointer_cast<Rect>(raw->shared_from_this());
            if (blinks < 3)
                transitionTo(self,
                             {.alpha = blinks % 2 ? 0.0 : 1.0, .time = 100, .onComplete = blink});
            else
                transitionTo(self,
                             {.alpha = 0, .time = 100, .onComplete = [raw] { raw->removeSelf(); }});
        };
        transitionTo(r, {.alpha = 0, .time = 100, .onComplete = blink});
        transitionTo(r, {.x = 500, .time = 5000});  // dropped with its object
    }
    h.advance(1000);
    EXPECT_EQ(blinks, 3);
    EXPECT_TRUE(watch.expired());  // freed after the dispatch; clean under AddressSanitizer
    EXPECT_EQ(h.rt().activeTransitionCount(), 0u);
}

TEST(Transition, RemovedTargetStopsAtOnceWithoutCompleting) {
    Harness h;
    auto r = newRect(0, 0, 10, 10);
    int done = 0;
    auto t = transitionTo(r, {.x = 100, .time = 300, .onComplete = [&] { ++done; }});
    h.advance(100);
    r->removeSelf();
    // The handle turns inactive with the removal itself, before another frame has run.
    EXPECT_FALSE(t.isActive());
    h.advance(1000);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(transitionTo(r, {.x = 1}).isActive(), false);
}

TEST(Transition, ARuntimeEndsWithTheTargetOfARunningOneJustRemoved) {
    // Held by pointer so the runtime can be destroyed at a chosen moment while r still exists.
    // Getting past the reset without a crash is the whole check.
    auto h = std::make_unique<Harness>();
    auto r = newRect(0, 0, 10, 10);
    transitionTo(r, {.x = 100, .time = 300});
    h->advance(50);
    r->removeSelf();  // let go only at the next frame, which never comes
    h.reset();
    SUCCEED();
}

TEST(Transition, SizeMaskAndFromTransitions) {
    Harness h;
    auto r = newRect(0, 0, 10, 10);
    transitionTo(r, {.width = 40, .height = 20, .maskX = 8, .time = 100});
    // The current alpha of 1 becomes the end value, and the given 0 is written at once, before the
    // first frame.
    transitionFrom(r, {.alpha = 0, .time = 100});
    EXPECT_EQ(r->alpha, 0);
    h.advance(200);
    EXPECT_EQ(r->width(), 40);
    EXPECT_EQ(r->height(), 20);
    EXPECT_EQ(r->maskX, 8);
    EXPECT_EQ(r->alpha, 1);
}

TEST(Transition, ReadBack) {
    Harness h;
    auto r = newRect(0, 0, 10, 10);
    h.advance(100);
    auto t = transitionTo(
        r, TransitionParams{.time = 400, .easing = Easing::OutQuad}.to(Property::Y, 80));
    ASSERT_NE(t.params(), nullptr);
    EXPECT_EQ(t.params()->easing, Easing::OutQuad);
    EXPECT_EQ(t.params()->target(Property::Y), 80);
    EXPECT_EQ(t.duration(), 400);
    EXPECT_NEAR(t.startTime(), 100, 0.01);
    EXPECT_EQ(t.target(), r);
    h.advance(200);
    // 200 of 400 ms is 0.5: progress measures time, not the eased value, which for OutQuad would
    // be 0.75 here.
    EXPECT_NEAR(t.progress(), 0.5, 0.05);
}

TEST(Easing, ValuesAtStartMiddleAndEnd) {
    struct Case {
        Easing e;
        double mid;
    };
    // An out curve mirrors its in curve, so their middles add up to 1, as 0.25 and 0.75 do for
    // quad. The back curves leave the range from 0 to 1 on the way, so an animated value may
    // overshoot its target.
    const Case cases[] = {
        {Easing::Linear, 0.5},
        {Easing::InQuad, 0.25},
        {Easing::OutQuad, 0.75},
        {Easing::InOutQuad, 0.5},
        {Easing::InCubic, 0.125},
        {Easing::OutCubic, 0.875},
        {Easing::InQuart, 0.0625},
        {Easing::OutQuart, 0.9375},
        {Easing::InQuint, 0.03125},
        {Easing::OutQuint, 0.96875},
        {Easing::InSine, 1 - std::sqrt(0.5)},
        {Easing::OutSine, std::sqrt(0.5)},
        {Easing::InOutSine, 0.5},
        {Easing::InExpo, 0.03125},
        {Easing::OutExpo, 0.96875},
        {Easing::InOutExpo, 0.5},
        {Easing::InCirc, 1 - std::sqrt(0.75)},
        {Easing::OutCirc, std::sqrt(0.75)},
        {Easing::InOutCirc, 0.5},
        {Easing::InBack, -0.0876975},
        {Easing::OutBack, 1.0876975},
        {Easing::InOutBounce, 0.5},
        {Easing::OutBounce, 0.765625},
        {Easing::InBounce, 0.234375},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.e));
        // The ends are compared exactly: a plain 2^(10(t-1)) gives about 0.001 at 0, so such a
        // curve needs its ends pinned.
        EXPECT_EQ(ease(c.e, 0), 0);
        EXPECT_EQ(ease(c.e, 1), 1);
        EXPECT_NEAR(ease(c.e, 0.5), c.mid, 1e-4);
    }
    // Elastic curves overshoot in between but still land exactly.
    for (Easing e : {Easing::InElastic, Easing::OutElastic, Easing::InOutElastic}) {
        EXPECT_EQ(ease(e, 0), 0);
        EXPECT_EQ(ease(e, 1), 1);
    }
    EXPECT_EQ(easingFromName("inOutQuad"), Easing::InOutQuad);
    // Names match without regard to case, and an unknown one gives no value instead of a default
    // curve.
    EXPECT_EQ(easingFromName("OUTEXPO"), Easing::OutExpo);
    EXPECT_EQ(easingFromName("wobble"), std::nullopt);
}
