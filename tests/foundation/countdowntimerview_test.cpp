/*
 * Runs a countdown label through simulated time and checks its text, whether it ticks and how
 * often its listener is called. The fixture holds one view whose listener counts calls; a test
 * sets a target, advances the harness and reads the text. countDown takes an absolute wall-clock
 * time, hence the targets built on now(), while hourCountDown takes a length in seconds.
 */
#include "foundation/countdowntimerview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/runtime.h"
#include "platform/testing/harness.h"

namespace {

using foundation::countdownText;
using foundation::CountdownTimerView;

// Numbers are not padded, so 125 gives "2 : 5". Whole minutes show one second less: 120 gives "1 :
// 59", and 60 reads the same as 59. Zero and below give an empty text.
TEST(Countdown, TextForSecondsLeft) {
    struct Case {
        long long r;
        const char* text;
    } cases[] = {{125, "2 : 5"}, {120, "1 : 59"}, {61, "1 : 1"}, {60, "59 sec"},   {59, "59 sec"},
                 {1, "1 sec"},   {0, ""},         {-5, ""},      {3600, "59 : 59"}};
    for (const auto& c : cases) EXPECT_EQ(countdownText(c.r), c.text) << c.r;
}

struct CountdownFixture : ::testing::Test {
    // Declared before the view, so the view is destroyed while the harness still exists.
    platform::testing::Harness h;
    int calls = 0;
    std::vector<std::string> seen;
    std::shared_ptr<CountdownTimerView> view;

    void SetUp() override {
        foundation::CountdownParams p;
        p.x = 100;
        p.y = 50;
        p.listener = [this] { ++calls; };
        view = CountdownTimerView::create(p);
    }
    double now() { return std::floor(h.rt().wallSeconds()); }
    // Text after each of n seconds.
    void record(int n) {
        for (int i = 0; i < n; ++i) {
            h.advance(1000);
            seen.push_back(view->time()->text());
        }
    }
};

TEST_F(CountdownFixture, ThreeSecondsAhead) {
    view->countDown(now() + 3);
    EXPECT_EQ(view->time()->text(), "3 sec");
    record(2);
    EXPECT_EQ(calls, 0);
    record(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"2 sec", "1 sec", "", ""}));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(view->isTicking());
}

TEST_F(CountdownFixture, PastOrUnreadableTargetCallsAfterOneSecond) {
    for (nlohmann::json target :
         {nlohmann::json(now() - 100), nlohmann::json("soon"), nlohmann::json(nullptr)}) {
        calls = 0;
        // The call does not come from inside countDown: there is none at 900 ms, one by 1100 ms,
        // and 3000 ms more add no second one.
        view->countDown(target);
        EXPECT_EQ(view->time()->text(), "") << target;
        h.advance(900);
        EXPECT_EQ(calls, 0) << target;
        h.advance(200);
        EXPECT_EQ(calls, 1) << target;
        h.advance(3000);
        EXPECT_EQ(calls, 1) << target;
    }
    view->countDown(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(view->time()->text(), "");
}

TEST_F(CountdownFixture, FarTargetShowsMinutes) {
    view->countDown(now() + 1e12);
    EXPECT_NE(view->time()->text().find(" : "), std::string::npos);
}

TEST_F(CountdownFixture, NewTargetOnATickingViewReplacesTheOld) {
    view->countDown(now() + 2);
    h.advance(1000);
    view->countDown(now() + 4);
    h.advance(10000);
    EXPECT_EQ(calls, 1);
}

TEST_F(CountdownFixture, ListenerMayStartTheNextCountdown) {
    int rounds = 0;
    foundation::CountdownParams p;
    std::shared_ptr<CountdownTimerView> v;
    // The view is captured by reference because it does not exist yet. Rounds one and two each
    // start another 2-second countdown and round three does not, so three calls fit into the 10
    // seconds.
    p.listener = [&] {
        if (++rounds < 3) v->countDown(std::floor(h.rt().wallSeconds()) + 2);
    };
    v = CountdownTimerView::create(p);
    v->countDown(now() + 2);
    h.advance(10000);
    EXPECT_EQ(rounds, 3);
}

TEST_F(CountdownFixture, StopAndRemove) {
    view->countDown(now() + 10);
    h.advance(1000);
    view->stop();
    view->stop();
    const std::string at = view->time()->text();
    h.advance(5000);
    EXPECT_EQ(view->time()->text(), at);
    auto text = view->time();
    view->remove();
    EXPECT_TRUE(text->isRemoved());
    view->remove();
    view->countDown(now() + 2);
    h.advance(5000);
    EXPECT_EQ(calls, 0);
}

TEST_F(CountdownFixture, WithoutListenerItStopsAtZero) {
    auto quiet = CountdownTimerView::create({});
    quiet->countDown(now() + 1);
    h.advance(3000);
    EXPECT_EQ(quiet->time()->text(), "");
    EXPECT_FALSE(quiet->isTicking());
}

TEST_F(CountdownFixture, HourCountDownTakesAMinuteEveryTenthOfASecond) {
    // 3720 seconds are 62 minutes. After 250 ms two ticks have passed (1h0m), after 350 ms three
    // (0h59m); by 6350 ms the minutes have run out, and the text stays at 0h0m with a single call.
    view->hourCountDown(3600 + 120);
    EXPECT_EQ(view->time()->text(), "1h2m");
    h.advance(250);
    EXPECT_EQ(view->time()->text(), "1h0m");
    h.advance(100);
    EXPECT_EQ(view->time()->text(), "0h59m");
    h.advance(6000);
    EXPECT_EQ(view->time()->text(), "0h0m");
    EXPECT_EQ(calls, 1);
}

TEST_F(CountdownFixture, CountUpClockCarries) {
    view->show();
    h.advance(61000);
    EXPECT_EQ(view->minute(), 1);
    EXPECT_EQ(view->second(), 1);
    EXPECT_EQ(view->time()->text(), "1 : 1");
    EXPECT_EQ(h.findAll(platform::NodeType::Text).size(), 1u);
}

}  // namespace
