// The send-heart countdown on the virtual clock: its texts, one tick, one zero report.
#include <gtest/gtest.h>

#include <vector>

#include "lobby/heartcount.h"
#include "platform/testing/harness.h"

namespace lobby {
namespace {

// Checks the countdown in two layers: the pure function that turns seconds left into text, then
// the object that redraws that text from a repeating tick. The fixture builds one countdown on a
// harness whose clock moves when a test advances it, and collects its zero reports in a vector. A
// test gives heartCount() an absolute wall time, moves the clock, then reads the text, the tick
// handle and the reports.
TEST(HeartCountText, TableOfSteps) {
    struct Row {
        double left;
        const char* text;
    };
    // Fractions are cut, not rounded, so 59.9 gives "59sec". An exact multiple of sixty reads one
    // step down: 120 is "1m59s" and 3600 is "59m0s". Zero and below give no text.
    const Row rows[] = {
        {45, "45sec"},      {60, "59sec"},        {61, "1m1s"},    {120, "1m59s"},
        {3599, "59m59s"},   {3600, "59m0s"},      {3661, "1h1m"},  {7200, "1h59m"},
        {0.5, "0sec"},      {59.9, "59sec"},      {0, ""},         {-3, ""},
        {86400 + 60, "24h0m"},
    };
    for (const auto& r : rows) EXPECT_EQ(heartCountText(r.left), r.text) << r.left;
}

struct HeartCountClock : ::testing::Test {
    platform::testing::Harness harness;
    std::vector<HeartCountReport> reports;
    std::shared_ptr<HeartCount> count = HeartCount::create(
        {[this](const HeartCountReport& r) { reports.push_back(r); }, 120, 40, 7});

    double now() { return harness.rt().wallSeconds(); }
    std::string text() const { return count->time()->text(); }
};

TEST_F(HeartCountClock, TicksOncePerSecondAndReportsZeroOnce) {
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(count->isTicking());
    count->heartCount(now() + 3.5);
    EXPECT_EQ(text(), "3sec");
    std::vector<std::string> seen{text()};
    // Six seconds in tenths outlast the 3.5 second target, and keeping just the changes gives the
    // exact sequence. Ticks see 2.5, 1.5, 0.5 and then -0.5 seconds left, so "0sec" shows before
    // the empty text.
    for (int i = 0; i < 60; ++i) {
        harness.advance(100);
        if (seen.back() != text()) seen.push_back(text());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"3sec", "2sec", "1sec", "0sec", ""}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].target, count);
    EXPECT_EQ(reports[0].index, 7);
    EXPECT_FALSE(count->tick().isActive());
    harness.advance(5000);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(HeartCountClock, TextChangesOnlyOnTheSecondTick) {
    count->heartCount(now() + 125);
    EXPECT_EQ(text(), "2m5s");
    harness.advance(990);
    EXPECT_EQ(text(), "2m5s");
    // 990 ms is just short of the tick and 1010 ms just past it.
    harness.advance(20);
    EXPECT_EQ(text(), "2m4s");
    EXPECT_EQ(count->minute(), 2);
    EXPECT_EQ(count->second(), 4);
}

TEST_F(HeartCountClock, PastTargetReportsBeforeReturning) {
    count->heartCount(now() - 10);
    EXPECT_EQ(text(), "");
    // No time has passed since the call, so the report came from inside heartCount() itself.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(count->tick().isActive());
    harness.advance(3000);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(HeartCountClock, SecondCallWithinASecondLeavesOneTickOnTheNewTarget) {
    count->heartCount(now() + 100);
    auto first = count->tick();
    harness.advance(400);
    count->heartCount(now() + 10);
    // The old handle must be dead, or two ticks would run and the count could report twice.
    EXPECT_FALSE(first.isActive());
    EXPECT_TRUE(count->isTicking());
    EXPECT_EQ(text(), "10sec");
    harness.advance(1000);
    EXPECT_EQ(text(), "9sec");
    harness.advance(10000);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(HeartCountClock, RemoveEndsEverythingAndStopPauses) {
    count->heartCount(now() + 5);
    count->stop();
    EXPECT_FALSE(count->isTicking());
    harness.advance(3000);
    EXPECT_EQ(text(), "5sec");
    EXPECT_TRUE(reports.empty());

    count->heartCount(now() + 2);
    auto tick = count->tick();
    // Held here because remove() drops the countdown's own reference to the text.
    auto shown = count->time();
    count->remove();
    EXPECT_FALSE(tick.isActive());
    EXPECT_FALSE(count->time());
    harness.advance(5000);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(shown->text(), "2sec");
    // Removed for good: a new target starts nothing.
    count->heartCount(now() - 1);
    EXPECT_TRUE(reports.empty());
    count->remove();
}

TEST_F(HeartCountClock, PlainTextCentredOnItsPlace) {
    count->heartCount(now() + 50);
    auto t = count->time();
    EXPECT_EQ(t->font().name, "default");
    EXPECT_EQ(t->x, 120);
    EXPECT_EQ(t->y, 40);
    EXPECT_EQ(t->anchorX, 0.5);
    EXPECT_EQ(t->anchorY, 0.5);
    EXPECT_EQ(t->align, platform::TextAlign::Center);
}

}  // namespace
}  // namespace lobby
