/*
 * Checks the runtime's clock, frame order, error reports and random numbers, and the harness that
 * drives them. Each test builds its own Harness, and simulated time moves when step runs one frame
 * or advance runs the whole frames that fit in its milliseconds. Listeners and hooks write to
 * local variables, which the assertions read once the frames have run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/sprite.h"
#include "platform/testing/harness.h"

using namespace platform;
using platform::testing::Harness;

TEST(Clock, AdvanceStepsWholeFramesAndMstimeIsTheFloor) {
    Harness h;
    // A frame at 60 per second lasts about 16.67 ms, so 10 ms runs none. The next 10 make 20,
    // enough for one frame with about 3.33 ms left.
    h.advance(10);
    EXPECT_EQ(h.rt().frameNumber(), 0);
    EXPECT_EQ(h.now(), 0);
    h.advance(10);  // the remainder carries over
    EXPECT_EQ(h.rt().frameNumber(), 1);
    EXPECT_EQ(h.now(), 16);
    std::int64_t last = h.now();
    for (int i = 0; i < 120; ++i) {
        h.step();
        EXPECT_GE(h.now(), last);
        last = h.now();
    }
    EXPECT_EQ(h.rt().frameNumber(), 121);
    // The time follows from the frame number, 121000 / 60 = 2016 in whole milliseconds. Adding 16
    // per frame would drift to 1936.
    EXPECT_EQ(h.now(), 121 * 1000 / 60);
    h.advance(1000);
    EXPECT_EQ(h.rt().frameNumber(), 181);
}

TEST(Clock, WallClockAndLocalTimeCanBeSet) {
    platform::testing::HarnessOptions o;
    o.wallSeconds = 1704067200;  // 2024-01-01 00:00:00 UTC
    o.utcOffsetSeconds = 9 * 3600;
    Harness h(o);
    h.advance(2000);
    // 2000 ms is 120 frames. The tolerance of 0.02 s is a little more than one frame.
    EXPECT_NEAR(h.rt().wallSeconds(), 1704067202, 0.02);
    LocalDateTime t = h.rt().localTime();
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    // Midnight UTC plus the nine-hour offset and two seconds is 09:00:02 local time, on a Monday.
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.second, 2);
    EXPECT_EQ(t.weekday, 1);
}

TEST(Runtime, FrameOrderIsFixed) {
    Harness h;
    Runtime& rt = h.rt();
    std::vector<std::string> log;
    h.addImage("s.png", BaseDir::Resource, 20, 10);
    auto sheet = newImageSheet(
        "s.png", BaseDir::Resource,
        {.frames = {{.width = 10, .height = 10}, {.x = 10, .width = 10, .height = 10}}});
    auto sprite = newSprite(sheet, {{.name = "a", .frames = {1, 2}, .time = 100}});
    sprite->addSpriteListener([&](const SpriteEvent&) { log.push_back("sprite"); });
    auto r = newRect(10, 10, 10, 10);
    // The comma operator logs the touch and then makes the listener return true.
    r->addTouchListener([&](const TouchEvent&) { return log.push_back("touch"), true; });
    rt.addApplicationListener([&](const ApplicationEvent&) { log.push_back("app"); });
    const char* names[] = {"hook:input",      "hook:network",     "hook:audio",
                           "hook:timers",     "hook:transitions", "hook:sprites",
                           "hook:enterFrame", "hook:release",     "hook:draw"};
    // names and the phase list below are read in step through i, so a phase added to one needs its
    // name at the same place in the other.
    int i = 0;
    for (FramePhase p : {FramePhase::Input, FramePhase::Network, FramePhase::Audio,
                         FramePhase::Timers, FramePhase::Transitions, FramePhase::Sprites,
                         FramePhase::EnterFrame, FramePhase::Release, FramePhase::Draw}) {
        std::string n = names[i++];
        rt.addFrameHook(p, [&log, n] { log.push_back(n); });
    }
    // A delay of 0 here and a transition time of 0 below let both finish within the single step
    // this test runs.
    performWithDelay(0, [&](const TimerEvent&) { log.push_back("timer"); });
    transitionTo(r, {.x = 20, .time = 0, .onComplete = [&] { log.push_back("transition"); }});
    rt.addEnterFrameListener([&](const EnterFrameEvent&) { log.push_back("enterFrame"); });
    sprite->play();
    h.touch(TouchPhase::Began, 10, 10);
    h.application(ApplicationEventType::Start);
    h.step();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "touch", "app", "hook:input", "hook:network", "hook:audio", "timer",
                       "hook:timers", "transition", "hook:transitions", "sprite", "hook:sprites",
                       "enterFrame", "hook:enterFrame", "hook:release", "hook:draw"}));
}

TEST(Runtime, FrameHooksCanRemoveThemselves) {
    Harness h;
    int runs = 0;
    FrameHookId id = 0;
    // id is captured by reference because it gets its value only after the lambda has been made.
    // The hook reads it later, when the frame runs.
    id = h.rt().addFrameHook(FramePhase::Network, [&] {
        ++runs;
        h.rt().removeFrameHook(id);
    });
    h.advance(100);
    EXPECT_EQ(runs, 1);
}

TEST(Runtime, ErrorInAnErrorListenerDoesNotRecurse) {
    Harness h;
    h.rt().addUnhandledErrorListener(
        [](const UnhandledErrorEvent&) -> bool { throw std::runtime_error("again"); });
    h.rt().addEnterFrameListener([](const EnterFrameEvent&) { throw 42; });
    h.advance(50);
    // 50 ms is three frames, and each throws 42 once. A count of three means the error listener's
    // own exception adds no entry.
    ASSERT_EQ(h.errors().size(), 3u);
    EXPECT_EQ(h.errors()[0].message, "unknown exception");
}

TEST(Runtime, SeededRandomIsRepeatable) {
    platform::testing::HarnessOptions o;
    o.seed = 42;
    std::uint64_t a, b;
    {
        // The block destroys the first harness before the second is built, so the two never exist
        // together.
        Harness h(o);
        a = h.rt().random()();
    }
    {
        Harness h(o);
        b = h.rt().random()();
    }
    EXPECT_EQ(a, b);
}

TEST(Harness, FindsNodesAndReadsWhatWasDrawn) {
    Harness h;
    auto g = newGroup();
    g->name = "panel";
    auto bg = newRect(50, 50, 100, 40, g.get());
    bg->name = "bg";
    auto label = newText({.text = "ok", .x = 50, .y = 50, .fontSize = 10, .parent = g.get()});
    label->name = "label";
    auto hidden = newRect(0, 0, 5, 5);
    hidden->name = "hidden";
    hidden->isVisible = false;
    h.step();
    EXPECT_EQ(h.find("label"), label);
    EXPECT_EQ(h.findAs<Text>("label")->text(), "ok");
    // The search counts bg and the invisible rectangle alike, whereas drawn below leaves the
    // invisible one out.
    EXPECT_EQ(h.findAll(NodeType::Rect).size(), 2u);
    EXPECT_EQ(h.find("nothing"), nullptr);
    auto drawn = h.drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].name, "bg");
    EXPECT_EQ(drawn[1].name, "label");
    // Position is the centre: 50 less half the width of 100 gives 0, and 50 plus half gives 100.
    EXPECT_EQ(drawn[0].bounds.xMin, 0);
    EXPECT_EQ(drawn[0].bounds.xMax, 100);
    // Two letters at font size 10 measure 10, so the harness counts half the font size for each.
    EXPECT_EQ(drawn[1].bounds.width(), 10);
}

TEST(Harness, ScheduledInputLandsAtItsTime) {
    Harness h;
    auto r = newRect(50, 50, 20, 20);
    std::vector<std::int64_t> at;
    r->addTouchListener([&](const TouchEvent& e) { return at.push_back(e.time), true; });
    // Scheduled out of order on purpose: the touches must arrive by time, 200 before 500, each
    // within one frame of about 17 ms.
    h.at(500, [&] { h.touch(TouchPhase::Began, 50, 50); });
    h.at(200, [&] { h.touch(TouchPhase::Began, 50, 50); });
    h.advance(1000);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[0], 200, 17);
    EXPECT_NEAR(at[1], 500, 17);
}
